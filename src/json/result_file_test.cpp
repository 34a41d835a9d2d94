/*
 * Checks the JSON made from a parameter record and the file written from it. FittedSet supplies a
 * record with distinct values, which the tests turn into JSON and compare key by key, directly or
 * after changing the model. The last two tests go through WriteResultFile, once to read the text
 * back and then to see how failures are reported and what they leave on disk.
 */
#include "json/result_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "base/error.h"
#include "base/testing/file_size_limit.h"
#include "base/testing/test_folder.h"

namespace vor {
namespace {

using nlohmann::json;

// Starts from a zeroed record with the defaults of a new set, so what is not assigned here, such
// as the key value, is expected as 0. Some entries are traps: values that lie beyond a count or
// belong to a tail that is off, and must not reach the JSON.
TParamRecord FittedSet() {
  TParamRecord r = ZeroRecord();
  NewParameterSet(r, false);
  r.DataFile = "/data/cu.dat";
  r.SpectrumTitle = "Cu annealed";
  r.FirstChan = 5;
  r.LastChan = 900;
  r.Calibr = 0.025;
  r.TotalCounts = 1.5e6;
  r.FitVariance = 1.03;
  r.CalcDate = "31.12.2026";
  r.CalcTime = "06:00:00";
  r.NbComp = 2;
  r.Ints[1] = 70, r.DevInts[1] = 0.5, r.Tau[1] = 0.16, r.DevTau[1] = 0.002;
  r.Ints[2] = 30, r.Tau[2] = 0.4, r.SigmaOn[2] = 1, r.Sigma[2] = 0.05, r.DevSigma[2] = 0.01;
  r.Ints[3] = 99;  // beyond the count
  r.ComplexOn = 1;
  r.CompxContr = 12, r.DevCompxContr = 1;
  r.NbCompx = 2;
  r.CompxFract[1] = 40, r.CompxFract[2] = 60, r.CompxTau[2] = 1.2, r.DevCompxTau[2] = 0.1;
  r.NbSource = 1;
  r.SourceContr = 11, r.SourceInts[1] = 100, r.SourceTau[1] = 0.38, r.DevSourceTau[1] = 0.01;
  r.NbESG = 2;
  r.FWHM[1] = 0.25, r.DevFWHM[1] = 0.003, r.ESGFract[2] = 10, r.FWHM[2] = 0.4;
  r.LeftTailOn(1) = 1, r.TauLeft(1) = 0.05, r.DevTauLeft(1) = 0.004;  // left tail of 1 on
  r.TauRight(2) = 0.3;  // right tail of 2 holds a value but is off
  r.Zero = 101.25, r.DevZero = 0.02, r.Backgr = 26, r.DevBackgr = 0.3;
  return r;
}

TEST(ResultFile, WarningsAreListedWithTheirCodes) {
  // Without warnings the key is still there, holding an empty array.
  EXPECT_EQ(ResultJson(FittedSet())["warnings"], json::array());
  const json j = ResultJson(FittedSet(), std::nullopt, {{"poor-fit", "the fit variance 5 is beyond ..."},
                                          {"close-lifetimes", "lifetime 1 and lifetime 2 ..."}});
  // Arrays compare element by element, so this checks the order of the warnings as well as their
  // content.
  EXPECT_EQ(j["warnings"], json::parse(R"([{"code": "poor-fit", "text": "the fit variance 5 is beyond ..."},
                                           {"code": "close-lifetimes", "text": "lifetime 1 and lifetime 2 ..."}])"));
}

TEST(ResultFile, ValuesAndDeviationsOfAnOrdinarySet) {
  const json j = ResultJson(FittedSet());
  // Comparing the whole object also catches a key too many or too few. Integers and doubles
  // compare by value here.
  EXPECT_EQ(j["spectrum"],
            json({{"file", "/data/cu.dat"}, {"title", "Cu annealed"}, {"first_channel", 5},
                  {"last_channel", 900}, {"calibration", 0.025}, {"key_value", 0.0}, {"total_counts", 1.5e6}}));
  EXPECT_EQ(j["model"], "none");
  EXPECT_EQ(j["date"], "31.12.2026");
  EXPECT_EQ(j["time"], "06:00:00");
  EXPECT_DOUBLE_EQ(j["fit_variance"].get<double>(), 1.03);
  // Two entries, although Ints[3] is filled. The size is asserted first because indexing a const
  // json array beyond its end is undefined.
  ASSERT_EQ(j["sample"].size(), 2u);
  EXPECT_EQ(j["sample"][0], json({{"intensity", 70.0}, {"dev_intensity", 0.5}, {"lifetime", 0.16},
                                  {"dev_lifetime", 0.002}, {"dispersion", 0.0}, {"dev_dispersion", 0.0}}));
  EXPECT_DOUBLE_EQ(j["sample"][1]["dev_dispersion"].get<double>(), 0.01);
  EXPECT_DOUBLE_EQ(j["complex"]["contribution"].get<double>(), 12);
  // The items hold "fraction" where the sample has "intensity"; their lifetimes and deviations use
  // the same keys as there.
  ASSERT_EQ(j["complex"]["items"].size(), 2u);
  EXPECT_DOUBLE_EQ(j["complex"]["items"][1]["fraction"].get<double>(), 60);
  EXPECT_DOUBLE_EQ(j["complex"]["items"][1]["dev_lifetime"].get<double>(), 0.1);
  EXPECT_DOUBLE_EQ(j["source"]["contribution"].get<double>(), 11);
  ASSERT_EQ(j["source"]["components"].size(), 1u);
  EXPECT_DOUBLE_EQ(j["source"]["components"][0]["dev_lifetime"].get<double>(), 0.01);
  ASSERT_EQ(j["resolution"].size(), 2u);
  EXPECT_DOUBLE_EQ(j["resolution"][0]["tau_left"].get<double>(), 0.05);
  EXPECT_DOUBLE_EQ(j["resolution"][0]["dev_tau_left"].get<double>(), 0.004);
  EXPECT_TRUE(j["resolution"][0]["tau_right"].is_null());
  // The record holds 0.3 for this tail, so the null must come from the switch being off and not
  // from a missing value.
  EXPECT_TRUE(j["resolution"][1]["tau_right"].is_null());
  EXPECT_DOUBLE_EQ(j["resolution"][1]["fwhm"].get<double>(), 0.4);
  EXPECT_EQ(j["zero"], json({{"value", 101.25}, {"dev", 0.02}}));
  EXPECT_EQ(j["background"], json({{"value", 26.0}, {"dev", 0.3}}));
  // The record's 26 less 1 gives 25. Taking off a constant leaves the deviation at 0.3.
  EXPECT_EQ(j["background_measured"], json({{"value", 25.0}, {"dev", 0.3}}));  // without the reader's +1
  EXPECT_FALSE(j.contains("trapping") || j.contains("diffusion") || j.contains("etla"));
  // A record does not say which statistic fitted it; the fit's caller does.
  EXPECT_FALSE(j.contains("statistic"));
  EXPECT_EQ(ResultJson(FittedSet(), FitStatistic::Poisson)["statistic"], "poisson");
  EXPECT_EQ(ResultJson(FittedSet(), FitStatistic::Neyman)["statistic"], "neyman");
}

TEST(ResultFile, ModelSetsCarryTheirBlock) {
  TParamRecord r = FittedSet();
  // With the complex switched off, "complex" is expected as null below.
  r.ComplexOn = 0;
  SetModelFlags(r, ModelKind::Stm);
  r.FreeTau = 0.15;
  json j = ResultJson(r);
  EXPECT_EQ(j["model"], "stm");
  EXPECT_TRUE(j["complex"].is_null());
  EXPECT_TRUE(j.contains("trapping"));

  TParamRecord e = ZeroRecord();
  SetModelFlags(e, ModelKind::Etla);
  NewParameterSet(e, true);
  // NbComp is 2, yet "sample" must stay empty: the ETLA flag decides, not the count.
  e.NbComp = 2;
  e.EtlaKind() = 0;
  e.StoredPsSlots() = 1;
  // This one stored slot is the single entry expected in the "plain" list.
  e.StoredPlainSlots() = 1;
  j = ResultJson(e);
  EXPECT_EQ(j["model"], "etla");
  EXPECT_TRUE(j["sample"].empty());  // the ETLA slots are in "etla"
  EXPECT_EQ(j["etla"]["plain"].size(), 1u);
}

TEST(ResultFile, WritesReadableJsonOrNamesTheFile) {
  TestFolder dir;
  const std::string path = dir / "r.json";
  WriteResultFile(ResultJson(FittedSet()), path);
  const std::string text = FileText(path);
  // dump writes doubles with enough digits to read back the same value, so exact equality holds
  // after the round trip.
  EXPECT_EQ(json::parse(text), ResultJson(FittedSet()));
  EXPECT_EQ(text.back(), '\n');

  // The parent folders do not exist, so the file cannot be opened for writing.
  const std::string bad = dir / "no/such/r.json";
  try {
    WriteResultFile(json::object(), bad);
    // Reached when nothing was thrown. It records the failure without throwing, so the catch below
    // cannot mistake it for the expected error.
    ADD_FAILURE() << "no error";
  } catch (const IoError& e) {
    EXPECT_EQ(e.path(), bad);
  }
}

// A result cut short would read as a broken (or, cut at a line end, a smaller)
// result: a failed write leaves no file behind.
TEST(ResultFile, AFailedWriteLeavesNoFile) {
  TestFolder dir;
  const std::string plain = dir / "plain";
  // The temporary stream closes at the end of this statement, so the file is in place before the
  // cases use it as if it were a folder.
  std::ofstream(plain) << "not a folder";
  json big = ResultJson(FittedSet());
  // 100000 characters take the text far past the 4096 bytes allowed below, so the write is cut off
  // partway.
  big["padding"] = std::string(100000, 'x');
  struct Case {
    std::string Path;
    bool CutShort;  // a real file, cut short by a file size limit
  };
  // Three ways to fail: a device that reports a full disk on writing, a path that runs through a
  // regular file, and a real file that hits the size limit.
  const Case cases[] = {{"/dev/full", false}, {plain + "/r.json", false}, {dir / "r.json", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Path);
    // /dev/full is not present on every system; the case is skipped where it is missing.
    if (c.Path == "/dev/full" && !std::filesystem::exists(c.Path)) continue;
    try {
      // Declared inside the try block, so the limit object is destroyed before the handler and the
      // checks after it run.
      std::optional<FileSizeLimit> limit;
      if (c.CutShort) limit.emplace(4096);
      WriteResultFile(big, c.Path);
      ADD_FAILURE() << "no error";
    } catch (const IoError& e) {
      EXPECT_EQ(e.path(), c.Path);
    }
    // The device exists before and after the write, so its presence says nothing about a leftover
    // file.
    if (c.Path != "/dev/full") {
      EXPECT_FALSE(std::filesystem::exists(c.Path));
    }
  }
}

}  // namespace
}  // namespace vor
