// "Auto" against "Main" from the truth, on Monte Carlo spectra.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "base/error.h"
#include "fit/fit_results.h"
#include "fit/fit_spectrum.h"
#include "fit/parameter_table.h"
#include "io/spectrum.h"
#include "search/auto_search.h"
#include "search/testing/test_spectra.h"

namespace vor {
namespace {

using testing::McSetup;
using testing::McTruth;
using testing::WorkspaceFor;

class Lines : public CalcOutput {
 public:
  void PostLine(std::string_view text) override { All.emplace_back(text); }
  std::vector<std::string> All;
};

struct Fitted {
  TParamRecord Record;
  std::vector<std::string> Lines;
};

// Fits a copy of the workspace, as the driver would, and gives the record.
Fitted Fit(Workspace ws, bool automatic) {
  auto fit = std::make_unique<TSpectrumFit>();
  Lines lines;
  LoadModelContext(*fit, ws.Working, ws.Spectrum);
  fit->Output = &lines;
  if (automatic) {
    AutoSearchAndFit(*fit);
  } else {
    PrepareAndFit(*fit);
  }
  WriteBackResults(*fit, ws.Working);
  return {ws.Working, lines.All};
}

struct AutoCase {
  const char* Name;
  McSetup Mc;
  McTruth Truth;
};

McSetup Setup(std::vector<testing::McGaussian> resolution, double background, std::uint64_t seed) {
  McSetup mc;
  mc.Channels = 1000;
  mc.Calibr = 0.025;
  mc.Zero = 150.3;
  mc.Resolution = std::move(resolution);
  mc.Events = 2'000'000;
  mc.Background = background;
  mc.Seed = seed;
  return mc;
}

std::vector<AutoCase> Cases() {
  return {
      {"one component", Setup({{1.0, 0.25}}, 5, 11), {{{0.40, 100}}, {}, 0}},
      {"two components", Setup({{1.0, 0.25}}, 5, 12), {{{0.18, 60}, {0.55, 40}}, {}, 0}},
      {"three with o-Ps", Setup({{1.0, 0.25}}, 5, 13), {{{0.15, 50}, {0.40, 35}, {2.5, 15}}, {}, 0}},
      {"source of fixed contribution", Setup({{1.0, 0.25}}, 5, 14),
       {{{0.22, 70}, {0.60, 30}}, {{0.38, 100}}, 10}},
      {"two resolution Gaussians", Setup({{0.8, 0.22}, {0.2, 0.45, 1.0}}, 5, 15),
       {{{0.20, 65}, {0.50, 35}}, {}, 0}},
  };
}

TEST(AutoSearchAndFit, FindsTheComponentsAndTheMinimumOfTheTruth) {
  for (const AutoCase& c : Cases()) {
    SCOPED_TRACE(c.Name);
    const Workspace ws = WorkspaceFor(c.Mc, c.Truth);
    const Fitted main = Fit(ws, false);

    // Auto ignores the user's sample list; give it a wrong one.
    Workspace start = ws;
    start.Working.NbComp = 1;
    start.Working.Tau[1] = 1.0;
    start.Working.Ints[1] = 100;
    const Fitted automatic = Fit(start, true);

    const int truthCount = static_cast<int>(c.Truth.Sample.size());
    EXPECT_LE(std::abs(automatic.Record.NbComp - truthCount), 1);
    ASSERT_FALSE(automatic.Lines.empty());
    EXPECT_EQ(automatic.Lines.front().rfind("corr=", 0), 0u);

    // The same minimum: as good a fit, and with the same number of components
    // the same parameters within a small part of their deviations.
    EXPECT_NEAR(automatic.Record.FitVariance, main.Record.FitVariance,
                0.01 * main.Record.FitVariance);
    if (automatic.Record.NbComp == main.Record.NbComp) {
      for (int k = 1; k <= main.Record.NbComp; ++k) {
        // Auto orders from the longest lifetime; Main keeps the truth's order.
        const int m = main.Record.NbComp + 1 - k;
        EXPECT_NEAR(automatic.Record.Tau[k], main.Record.Tau[m], 0.2 * main.Record.DevTau[m] + 1e-4)
            << k;
        EXPECT_NEAR(automatic.Record.Ints[k], main.Record.Ints[m], 0.2 * main.Record.DevInts[m] + 1e-3)
            << k;
      }
    }
    // The automatic mode ends with every sample lifetime and intensity free.
    for (int k = 1; k <= automatic.Record.NbComp; ++k) {
      EXPECT_EQ(automatic.Record.FixTau[k], 0) << k;
      EXPECT_EQ(automatic.Record.FixInts[k], 0) << k;
    }
  }
}

TEST(AutoSearchAndFit, FixedBackgroundIsKept) {
  const AutoCase c = Cases()[1];
  Workspace ws = WorkspaceFor(c.Mc, c.Truth);
  ws.Working.FixBackgr = 1;
  ws.Working.Backgr = c.Mc.Background + 1;
  const Fitted automatic = Fit(ws, true);
  EXPECT_EQ(automatic.Record.Backgr, c.Mc.Background + 1);
  EXPECT_EQ(automatic.Record.FixBackgr, 1);
  // The search lines print the background it used: the record's.
  EXPECT_NE(automatic.Lines.front().find("b.ground= 6.000"), std::string::npos);
}

TEST(AutoSearchAndFit, RefusesASetWithAPhysicalModel) {
  const AutoCase c = Cases()[1];
  const Workspace ws = WorkspaceFor(c.Mc, c.Truth);
  for (const char* model : {"STM", "DTM", "3STM", "ETLA"}) {
    SCOPED_TRACE(model);
    Workspace w = ws;
    const std::string m = model;
    w.Working.TrapModel = m == "STM" || m == "3STM";
    w.Working.DtmModel = m == "DTM" || m == "3STM";
    w.Working.EtlaModel = m == "ETLA";
    auto fit = std::make_unique<TSpectrumFit>();
    LoadModelContext(*fit, w.Working, w.Spectrum);
    const VecType counts = *fit->Counts;
    const int count = fit->Model.Sample.Count;
    EXPECT_THROW(AutoSearchAndFit(*fit), VorError);
    EXPECT_EQ(*fit->Counts, counts);  // nothing touched
    EXPECT_EQ(fit->Model.Sample.Count, count);
  }
}

TEST(AutoSearchAndFit, MeasuredSpectrum) {
  // One of the measured spectra kept beside the project, when it is there.
  const std::string path = "/work/shared/data/real-spectra/pascual_CPI_A_001.dat";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " is not here";
  Workspace ws;
  NewParameterSet(ws.Working, false);
  LoadSpectrumFile(ws, path);
  // The estimates a new set takes from the spectrum.
  TParamRecord& r = ws.Working;
  r.CalcMode = CalcMode::Auto;
  r.Zero = ws.Summary.ZeroEstimate;
  r.FWHM[1] = ws.Summary.FwhmEstimate;
  r.Backgr = ws.Summary.Background;
  r.NbComp = 1;
  r.Tau[1] = 0.3;
  r.Ints[1] = 100;
  r.FixSigma[1] = 1;
  const Fitted automatic = Fit(ws, true);
  EXPECT_GE(automatic.Record.NbComp, 2);
  EXPECT_GT(automatic.Record.FitVariance, 0.8);
  EXPECT_LT(automatic.Record.FitVariance, 1.2);

  // "Main" from a start a user would type, with as many components.
  Workspace user = ws;
  TParamRecord& u = user.Working;
  u.CalcMode = CalcMode::Main;
  u.NbComp = automatic.Record.NbComp;
  for (int k = 1; k <= u.NbComp; ++k) {
    u.Tau[k] = 0.15 * std::pow(3.0, k - 1);
    u.Ints[k] = 100.0 / u.NbComp;
    u.FixTau[k] = u.FixInts[k] = 0;
    u.FixSigma[k] = 1;
  }
  const Fitted main = Fit(user, false);
  EXPECT_NEAR(automatic.Record.FitVariance, main.Record.FitVariance, 0.01 * main.Record.FitVariance);
}

}  // namespace
}  // namespace vor
