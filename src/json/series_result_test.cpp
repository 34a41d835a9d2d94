/*
 * Checks the series document on a hand-made run, with no fitting involved. The settings and packed
 * globals come from the real classes, while the covariance and the stored sets are filled in by
 * hand, so the expected numbers can be worked out on paper.
 */
#include "json/series_result.h"

#include <gtest/gtest.h>

namespace vor {
namespace {

using nlohmann::json;

// Two components with free lifetimes, both made global; the source's lifetimes fixed.
TParamRecord TwoLifetimes() {
  TParamRecord r = ZeroRecord();
  NewParameterSet(r, false);
  r.NbComp = 2;
  r.Ints[1] = 70, r.Ints[2] = 30, r.Tau[1] = 0.2, r.Tau[2] = 0.5;
  // The fixed flag on the source lifetime is what puts "src_tau1" in the fixed list; the test
  // never clicks Fixed.
  r.NbSource = 1, r.SourceContr = 10, r.SourceInts[1] = 100, r.SourceTau[1] = 0.38, r.FixSourceTau[1] = 1;
  r.NbESG = 1, r.FWHM[1] = 0.25, r.ESGFract[1] = 100;
  return r;
}

TEST(SeriesResult, GlobalsComeFromTheStoredSetsAndTheCorrelationFromTheSearch) {
  TParamRecord r = TwoLifetimes();
  SeriesSettings s;
  s.Show(r);
  // Clicked in reverse, so that the expected tau1, tau2 shows the order comes from the rows.
  s.ClickGlobal(s.RowOfKey("tau2"));
  s.ClickGlobal(s.RowOfKey("tau1"));
  // Ok returns a value when it refuses the settings.
  ASSERT_FALSE(s.Ok(r).has_value());
  SeriesRunResult run;
  run.Simultaneous = true;
  run.Globals = PackGlobals(r, s);
  ASSERT_EQ(run.Globals.N, 2);
  // tau1 and tau2 (packing order) with variances 4 and 9, covariance -3.
  run.Globals.HasCovariance = true;
  const double cov[] = {4, -3, -3, 9};
  std::copy(std::begin(cov), std::end(cov), run.Globals.Covariance.begin());

  std::vector<TParamRecord> stored(2, r);
  for (int j = 0; j < 2; ++j) {
    // These differ from the starting 0.2 and 0.5, which shows that the globals are read from the
    // stored sets.
    stored[j].Tau[1] = 0.201, stored[j].DevTau[1] = 0.002;
    stored[j].Tau[2] = 0.498, stored[j].DevTau[2] = 0.003;
    // Key values 20 and 21 tell the two files apart.
    stored[j].KeyValue = 20 + j;
  }
  const json doc = SeriesResultJson(s, run, stored);
  EXPECT_EQ(doc["settings"]["global"], json({"tau1", "tau2"}));
  EXPECT_EQ(doc["settings"]["fixed"], json({"src_tau1"}));
  EXPECT_EQ(doc["globals"], json::parse(R"([
      {"key": "tau1", "name": "LIFETIME of sample comp. no. 1", "value": 0.201, "dev": 0.002},
      {"key": "tau2", "name": "LIFETIME of sample comp. no. 2", "value": 0.498, "dev": 0.003}])"));
  EXPECT_EQ(doc["correlation"]["parameters"], json({"tau1", "tau2"}));
  EXPECT_EQ(doc["correlation"]["matrix"], json::parse("[[1.0, -0.5], [-0.5, 1.0]]"));
  ASSERT_EQ(doc["files"].size(), 2u);
  EXPECT_EQ(doc["files"][1]["spectrum"]["key_value"], 21.0);

  // A global without influence has no variance: it correlates with nothing.
  const double flat[] = {4, 0, 0, 0};
  std::copy(std::begin(flat), std::end(flat), run.Globals.Covariance.begin());
  // The second diagonal element is 0 too: 1 is given for a positive variance.
  EXPECT_EQ(SeriesResultJson(s, run, stored)["correlation"]["matrix"], json::parse("[[1.0, 0.0], [0.0, 0.0]]"));
}

}  // namespace
}  // namespace vor
