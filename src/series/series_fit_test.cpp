#include "series/series_fit.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "base/testing/test_folder.h"
#include "params/pdb.h"
#include "search/testing/test_spectra.h"
#include "series/testing/series_test_support.h"

namespace vor {
namespace {

using testing::LineCollector;

constexpr double kTau1 = testing::kSeriesTau1, kTau2 = testing::kSeriesTau2;

// Intensity of the first component in file j; the lifetimes are shared.
double FirstIntensity(int j) { return 30 + 6 * j; }

testing::McSetup Setup(int j, int channels) { return testing::SeriesMember(j, channels, 30, 6, 400'000); }

std::string WriteSpectrum(const TestFolder& dir, int j, int channels) {
  const std::string path = dir / ("mc" + std::to_string(j) + ".dat");
  testing::WriteSeriesMember(path, Setup(j, channels), "simulated " + std::to_string(j), 100 + 10 * j);
  return path;
}

struct McSeries {
  TestFolder Dir;
  std::string Base = Dir / "SERIES.PDB";
  SeriesRunSetup Setup;
  TParamRecord R;
  TParamRecord AtOk;  // the working record as the settings left it, before the run
  SeriesSettings Settings;
  ModelSeriesFitter Fitter;
  LineCollector Out;
  RunControl Control;

  McSeries(int files, int channels, int jobs, const std::vector<std::string>& globals) {
    CreateBase(Base);
    for (int j = 0; j < files; ++j) Setup.Files.push_back(WriteSpectrum(Dir, j, channels));
    Setup.Base = Base;
    Setup.TempFolder = (Dir.path() / "").string();
    Setup.Jobs = jobs;
    testing::McTruth truth;
    truth.Sample = {{kTau1, 50}, {kTau2, 50}};
    R = testing::TruthRecord(vor::Setup(0, channels), truth);
    // Start away from the truth.
    R.Tau[1] = 0.23, R.Tau[2] = 0.45;
    R.FirstChan = 100;
    R.LastChan = channels - 10;
    R.CalcMode = CalcMode::Series;
    Settings.Show(R);
    for (const std::string& key : globals) Settings.ClickGlobal(Settings.RowOfKey(key));
    EXPECT_EQ(Settings.Ok(R), std::nullopt);
    AtOk = R;
  }
  SeriesRunResult Run() { return RunSeries(R, Settings, Fitter, Setup, Out, Control); }

  // The standard deviations of the globals at x from the profile of the sum of
  // squares (every file's locals refitted): (J^T J)^-1 of central differences.
  std::vector<double> ProfileDeviations(const std::vector<double>& x) {
    TParamRecord w = AtOk;
    SeriesGlobals g = PackGlobals(w, Settings);
    SeriesObjective objective(w, Settings, g, Fitter, Setup, Out, Control);
    const int m = objective.FunctionCount(), n = static_cast<int>(x.size());
    std::vector<double> f(m), fp(m), fm(m);
    SeriesEvalRequest first;
    first.Mode = 1;
    first.Save = true;
    objective.Evaluate(x, f, first);
    SeriesEvalRequest later;
    later.Restore = true;
    std::vector<std::vector<double>> jac(n, std::vector<double>(m));
    for (int k = 0; k < n; ++k) {
      const double h = 2 * g.E[k];
      std::vector<double> xp = x, xm = x;
      xp[k] += h;
      xm[k] -= h;
      objective.Evaluate(xp, fp, later);
      objective.Evaluate(xm, fm, later);
      for (int i = 0; i < m; ++i) jac[k][i] = (fp[i] - fm[i]) / (2 * h);
    }
    if (n != 2) throw std::logic_error("two globals expected");
    double a00 = 0, a01 = 0, a11 = 0;
    for (int i = 0; i < m; ++i) {
      a00 += jac[0][i] * jac[0][i];
      a01 += jac[0][i] * jac[1][i];
      a11 += jac[1][i] * jac[1][i];
    }
    const double det = a00 * a11 - a01 * a01;
    return {std::sqrt(a11 / det), std::sqrt(a00 / det)};
  }
};

TEST(SeriesModelFit, SharedLifetimesAreFoundWithEveryFilesIntensities) {
  McSeries s(8, 1024, 2, {"tau1", "tau2"});
  const SeriesRunResult res = s.Run();
  ASSERT_TRUE(res.Simultaneous);
  ASSERT_EQ(res.Globals.N, 2);
  const double dev1 = std::sqrt(res.Globals.Deviations[0]), dev2 = std::sqrt(res.Globals.Deviations[1]);
  EXPECT_GT(dev1, 0);
  EXPECT_GT(dev2, 0);
  EXPECT_NEAR(res.Globals.X[0], kTau1, 3 * dev1);
  EXPECT_NEAR(res.Globals.X[1], kTau2, 3 * dev2);
  // The reported deviations are the statistical ones of the profile, not the
  // smaller ones that the last line search's close points would suggest.
  const std::vector<double> profile = s.ProfileDeviations({res.Globals.X[0], res.Globals.X[1]});
  EXPECT_NEAR(dev1 / profile[0], 1, 0.1);
  EXPECT_NEAR(dev2 / profile[1], 1, 0.1);
  const std::vector<TParamRecord> records = ReadAllRecords(s.Base);
  ASSERT_EQ(records.size(), 8u);
  for (int j = 0; j < 8; ++j) {
    EXPECT_EQ(records[j].Tau[1], res.Globals.X[0]);
    EXPECT_EQ(records[j].Tau[2], res.Globals.X[1]);
    EXPECT_GT(records[j].DevInts[1], 0);
    EXPECT_NEAR(records[j].Ints[1], FirstIntensity(j), 3 * records[j].DevInts[1] + 0.5) << j;
    EXPECT_EQ(records[j].KeyValue, 100 + 10 * j);
  }
}

// A Poisson series reaches every file's fit: the background comes out at the
// level as read (5 counts + the reader's 1), not 1 count below it. For one
// file, the globals' deviations from the outer differences (every local
// refitted) are the single fit's, from its Fisher information.
TEST(SeriesModelFit, PoissonSeriesFitsEveryFileWithTheLikelihood) {
  McSeries s(3, 1024, 1, {"tau1", "tau2"});
  s.Setup.Statistic = FitStatistic::Poisson;
  const SeriesRunResult res = s.Run();
  ASSERT_TRUE(res.Simultaneous);
  const std::vector<TParamRecord> records = ReadAllRecords(s.Base);
  ASSERT_EQ(records.size(), 3u);
  double meanBackground = 0;
  for (const TParamRecord& r : records) meanBackground += r.Backgr / 3;
  EXPECT_NEAR(meanBackground, 6, 3 * records[0].DevBackgr / std::sqrt(3.0));

  McSeries one(1, 1024, 1, {"tau1", "tau2"});
  one.Setup.Statistic = FitStatistic::Poisson;
  const SeriesRunResult series = one.Run();
  TParamRecord single = one.AtOk;
  single.FixTau[1] = single.FixTau[2] = 0;  // the globals are free in a fit of its own
  SeriesFitOptions options;
  options.Statistic = FitStatistic::Poisson;
  s.Fitter.Fit(one.Setup.Files[0], single, options, one.Control);
  EXPECT_NEAR(series.Globals.X[0], single.Tau[1], 0.3 * single.DevTau[1]);  // the outer accuracy
  EXPECT_NEAR(std::sqrt(series.Globals.Deviations[0]) / single.DevTau[1], 1, 0.03);
  EXPECT_NEAR(std::sqrt(series.Globals.Deviations[1]) / single.DevTau[2], 1, 0.03);
}

bool SameExceptPaths(TParamRecord a, TParamRecord b) {
  for (TParamRecord* r : {&a, &b}) r->DataFile = "", r->DataBase = "";
  return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(SeriesModelFit, FilesFittedSideBySideGiveTheSameBitsAsOneByOne) {
  McSeries one(4, 600, 1, {"tau2"}), three(4, 600, 3, {"tau2"});
  const SeriesRunResult a = one.Run(), b = three.Run();
  EXPECT_EQ(a.Globals.X[0], b.Globals.X[0]);
  EXPECT_EQ(a.Globals.Deviations[0], b.Globals.Deviations[0]);
  EXPECT_EQ(a.Search.Calls, b.Search.Calls);
  EXPECT_EQ(one.Out.Lines, three.Out.Lines);
  const auto ra = ReadAllRecords(one.Base), rb = ReadAllRecords(three.Base);
  ASSERT_EQ(ra.size(), 4u);
  ASSERT_EQ(rb.size(), 4u);
  for (int j = 0; j < 4; ++j) EXPECT_TRUE(SameExceptPaths(ra[j], rb[j])) << j;
  EXPECT_TRUE(SameExceptPaths(one.R, three.R));
}

TEST(SeriesModelFit, FileByFileRunWithTheModel) {
  McSeries s(3, 600, 1, {});
  const SeriesRunResult res = s.Run();
  EXPECT_FALSE(res.Simultaneous);
  const std::vector<TParamRecord> records = ReadAllRecords(s.Base);
  ASSERT_EQ(records.size(), 3u);
  for (int j = 0; j < 3; ++j) {
    EXPECT_NEAR(records[j].Tau[1], kTau1, 4 * records[j].DevTau[1]) << j;
    EXPECT_NEAR(records[j].Tau[2], kTau2, 4 * records[j].DevTau[2]) << j;
  }
  // Header, three rows, between the two lines of the run.
  EXPECT_EQ(s.Out.Lines.size(), 6u);
}

}  // namespace
}  // namespace vor
