/*
 * Checks the run-off verdict, the variance limit and the warnings against hand-built fit records,
 * plus one real fit. The table tests start from a valid record, let a small function spoil it, and
 * compare the verdict or the list of warning codes with the expected one. A case with an empty
 * reason or no codes pins the side of a limit where nothing may be reported. The last test runs
 * load, fit and write-back on a drawn spectrum, so there the warnings come from fitted values
 * rather than planted ones.
 */
#include "fit/result_checks.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "fit/testing/fit_test_support.h"

namespace vor {
namespace {

using ::testing::HasSubstr;
using testing::TruthRecord;

// Ordinary comparisons with NaN are false, so a check written only as "value > limit" would let it
// through; the cases using it pin that it is caught.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A fitted plain set: two free components, one fixed source, 1000 channels of
// 0.025 ns (an analysed time range of 25 ns).
TParamRecord Plain() {
  TParamRecord r = TruthRecord({{0.2, 60}, {0.5, 40}}, {{0.38, 100}}, 10, {{0.25, 100}}, 20);
  // Deviations that are neither 0 nor larger than their values (0.002 against 0.2 ns, 0.5 against
  // 40 %) keep the no-deviation and deviation-above-value warnings quiet.
  for (int k = 1; k <= 2; ++k) {
    r.DevTau[k] = 0.002;
    r.DevInts[k] = 0.5;
  }
  // Below the limit for the 990 degrees of freedom used further down: 1 + 5 sqrt(2 / 990) = 1.225.
  r.FitVariance = 1.01;
  return r;
}

TParamRecord WithModel(ModelKind kind) {
  TParamRecord r = Plain();
  SetModelFlags(r, kind);
  r.ModelPar1 = 1.0;
  // The field changes meaning with the model: L+ in nm for the diffusion model, kappa2 in 1/ns for
  // the three-state one.
  r.ModelPar2 = kind == ModelKind::Dtm ? 100 : 0.3;
  r.FreeTau = 0.15;
  // The radius is half of this, 2.5 um or 2500 nm, so L+/R = 100 / 2500 = 0.04 in the diffusion
  // cases.
  r.KeyValue = 5;  // grain diameter, um
  // The 100 and 0 % split matters to the model warning test: in a set without a model, a free
  // intensity of 0 is reported as at the edge of its range.
  r.Ints[1] = 100;
  r.Ints[2] = 0;
  return r;
}

// `reason` empty: the set is a result.
void ExpectRunOff(const TParamRecord& r, const std::string& reason) {
  const auto why = RunOffReason(r);
  if (reason.empty()) {
    // The streamed operand is evaluated only when the expectation fails, which is exactly when
    // there is a value to dereference.
    EXPECT_FALSE(why.has_value()) << *why;
  } else {
    // ASSERT leaves this helper before the dereference below when there is no reason; the calling
    // loop still goes on to its next case.
    ASSERT_TRUE(why.has_value());
    EXPECT_THAT(*why, HasSubstr(reason));
  }
}

TEST(RunOffReason, NamesTheFirstValueBeyondWhatTheModelComputes) {
  struct Case {
    const char* Name;
    std::function<void(TParamRecord&)> Change;
    const char* Reason;  // empty: a result
  };
  // Lifetimes are held against the kernel's 1000 ns, not the 25 ns range, so 999 ns still passes,
  // while resolution widths and tails are held against the range. The expected texts also fix the
  // rounding to four significant digits: 630873 is printed as 6.309e+05.
  const Case cases[] = {
      {"a clean set", [](TParamRecord&) {}, ""},
      {"a lifetime beyond the kernel", [](TParamRecord& r) { r.Tau[2] = 630873; },
       "lifetime 2 = 6.309e+05 ns, beyond the longest lifetime the model calculates (1000 ns)"},
      {"a lifetime just inside", [](TParamRecord& r) { r.Tau[2] = 999; }, ""},
      {"an intensity that is no number", [](TParamRecord& r) { r.Ints[1] = kNaN; }, "intensity 1 is not a number"},
      {"a source lifetime", [](TParamRecord& r) { r.SourceTau[1] = -2e3; }, "source lifetime 1 = -2000 ns"},
      {"the zero far beyond the spectrum", [](TParamRecord& r) { r.Zero = 3.8e16; },
       "the zero channel = 3.8e+16, outside the spectrum (channels 1..1000)"},
      {"the zero before it", [](TParamRecord& r) { r.Zero = -40; }, "the zero channel = -40, outside"},
      {"a resolution wider than the range", [](TParamRecord& r) { r.FWHM[1] = 2.7e14; },
       "the FWHM of resolution component 1 = 2.7e+14 ns, beyond the analysed time range (25 ns)"},
      {"a right tail longer than the range", [](TParamRecord& r) {
         r.RightTailOn(1) = 1;
         r.TauRight(1) = 30;
       },
       "the right tail of resolution component 1 = 30 ns, beyond the analysed time range (25 ns)"},
      {"a background that is no number", [](TParamRecord& r) { r.Backgr = kNaN; }, "the background is not a number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // A fresh record for each case, so that one change cannot leak into the next.
    TParamRecord r = Plain();
    c.Change(r);
    ExpectRunOff(r, c.Reason);
  }
}

TEST(RunOffReason, TrappingRatesBeyondAThousandPerNanosecond) {
  struct Case {
    const char* Name;
    ModelKind Kind;
    std::function<void(TParamRecord&)> Change;
    const char* Reason;
  };
  const Case cases[] = {
      {"two-state, defined", ModelKind::Stm, [](TParamRecord&) {}, ""},
      {"two-state runaway", ModelKind::Stm, [](TParamRecord& r) { r.ModelPar1 = 2.02e40; },
       "kappa1 = 2.02e+40 1/ns, beyond 1000 1/ns"},
      // The two-state model has no kappa2; what the field holds is not its rate.
      {"two-state ignores kappa2", ModelKind::Stm, [](TParamRecord& r) { r.ModelPar2 = 1e9; }, ""},
      {"three-state kappa2", ModelKind::ThreeStm, [](TParamRecord& r) { r.ModelPar2 = 5e3; }, "kappa2 = 5000 1/ns"},
      {"free lifetime", ModelKind::ThreeStm, [](TParamRecord& r) { r.FreeTau = 1e5; },
       "the free positron lifetime = 1e+05 ns"},
      {"diffusion, defined", ModelKind::Dtm, [](TParamRecord&) {}, ""},
      // alpha 1e6 with L+ 100 nm in grains of 2.5 um radius: 3 x 1e6 x 0.04^2 / 0.2 ns.
      {"diffusion runaway", ModelKind::Dtm, [](TParamRecord& r) { r.ModelPar1 = 1e9; },
       "the trapping rate 3 alpha (L+/R)^2 / tau(bulk) = 2.4e+04 1/ns"},
      {"diffusion, no number", ModelKind::Dtm, [](TParamRecord& r) { r.ModelPar2 = kNaN; }, "L+ is not a number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TParamRecord r = WithModel(c.Kind);
    c.Change(r);
    ExpectRunOff(r, c.Reason);
  }
}

// The limit itself still passes, and only values above it count as beyond. For 8000 degrees of
// freedom it is 1 + 5 sqrt(2 / 8000) = 1.079, so 1.1 is already too much there, though it would
// pass for 200.
TEST(VarianceLimit, FiveStandardDeviationsOfTheVariancesScatter) {
  // sqrt(2 / 200) = 0.1.
  EXPECT_DOUBLE_EQ(VarianceLimit(200), 1.5);
  EXPECT_FALSE(VarianceBeyondStatistics(1.5, 200));
  EXPECT_TRUE(VarianceBeyondStatistics(1.5001, 200));
  // A variance that is not a number counts as beyond the limit.
  EXPECT_TRUE(VarianceBeyondStatistics(kNaN, 200));
  // Thousands of channels allow far less.
  EXPECT_TRUE(VarianceBeyondStatistics(1.1, 8000));
  // With no degrees of freedom there is no scatter to judge by (2 / 0), so even a huge variance is
  // not flagged.
  EXPECT_FALSE(VarianceBeyondStatistics(1e9, 0));
}

// Keeps order and duplicates, so comparing two lists also checks the sequence of the warnings. As
// std::string the codes compare by text, not by pointer.
std::vector<std::string> Codes(const std::vector<FitWarning>& list) {
  std::vector<std::string> codes;
  for (const FitWarning& w : list) codes.push_back(w.Code);
  return codes;
}

// A second Gaussian of 0.2(99931) %.
void Sliver(TParamRecord& r, bool fixed) {
  r.NbESG = 2;
  r.FWHM[2] = 0.5;
  r.DevFWHM[2] = 0.01;
  r.ESGFract[1] = 99.8;
  r.ESGFract[2] = 0.2;
  // The flag is the only difference between the two uses; the huge deviation stays in both, so the
  // fixed case shows that a fixed fraction is not judged by it.
  r.FixESGFract[2] = fixed ? 1 : 0;
  r.DevESGFract[2] = 99931;
}

TEST(ResultWarnings, EachDoubtfulValueIsNamed) {
  struct Case {
    const char* Name;
    std::function<void(TParamRecord&, TSpectrumFit&)> Change;
    std::vector<std::string> Codes;
    const char* Text;  // part of the first warning
  };
  const Case cases[] = {
      {"a clean result", [](TParamRecord&, TSpectrumFit&) {}, {}, ""},
      {"stopped", [](TParamRecord&, TSpectrumFit& f) { f.StoppedAfterIteration = 4; }, {kWarnStopped},
       "the fit was stopped after iteration 4 and did not converge"},
      {"a variance beyond the statistics", [](TParamRecord& r, TSpectrumFit&) { r.FitVariance = 1.5; },
       {kWarnPoorFit}, "the fit variance 1.5 is beyond what the statistics allow for 990 degrees of freedom (at most 1.225)"},
      {"a lifetime below a tenth of a channel", [](TParamRecord& r, TSpectrumFit&) { r.Tau[1] = 0.002; },
       {kWarnShortLifetime, kWarnStandInResolution}, "lifetime 1 (0.002 ns) is below a tenth of a channel (0.0025 ns)"},
      {"a 35 ps component of 12 %", [](TParamRecord& r, TSpectrumFit&) { r.Tau[2] = 0.035, r.Ints[2] = 12; },
       {kWarnStandInResolution}, "lifetime 2 (0.035 ns, 12 %) is shorter than 0.06 ns: it stands in for the resolution's"},
      {"a 35 ps component of 4 %", [](TParamRecord& r, TSpectrumFit&) { r.Tau[2] = 0.035, r.Ints[2] = 4; }, {}, ""},
      {"a 150 ns component of 2 % in a range of 25 ns", [](TParamRecord& r, TSpectrumFit&) { r.Tau[2] = 150, r.Ints[2] = 2; },
       {kWarnStandInBackground}, "lifetime 2 (150 ns, 2 %) is longer than 25 ns: it stands in for the background"},
      {"a 30 ns component of 0.5 %", [](TParamRecord& r, TSpectrumFit&) { r.Tau[2] = 30, r.Ints[2] = 0.5; }, {}, ""},
      {"the same lifetime below a tenth, but fixed", [](TParamRecord& r, TSpectrumFit&) {
         r.Tau[1] = 0.002;
         r.FixTau[1] = 1;
       },
       {}, ""},
      {"two lifetimes within 5 %", [](TParamRecord& r, TSpectrumFit&) { r.Tau[2] = 0.21; }, {kWarnCloseLifetimes},
       "lifetime 1 and lifetime 2 (0.2 and 0.21 ns) are within 5 % of each other"},
      {"6 % apart", [](TParamRecord& r, TSpectrumFit&) { r.Tau[2] = 0.2128; }, {}, ""},
      {"an intensity below its deviation", [](TParamRecord& r, TSpectrumFit&) { r.DevInts[2] = 45; },
       {kWarnUncertain}, "intensity 2 (40 %) has a deviation (45) larger than itself"},
      {"a deviation that is no number", [](TParamRecord& r, TSpectrumFit&) { r.DevTau[1] = kNaN; },
       {kWarnZeroDeviation}, "lifetime 1 has no finite deviation"},
      {"an intensity at 0", [](TParamRecord& r, TSpectrumFit&) { r.Ints[2] = 0; }, {kWarnAtLimit},
       "intensity 2 is at 0 %, the edge of its range"},
      {"a lifetime at the kernel's limit", [](TParamRecord& r, TSpectrumFit&) { r.Tau[2] = 1000; },
       {kWarnAtLimit, kWarnStandInBackground},
       "lifetime 2 is at 1000 ns, the longest lifetime the model calculates"},
      {"a free source contribution at 0", [](TParamRecord& r, TSpectrumFit&) {
         // TruthRecord fixes the contribution, so it has to be freed before its 0 counts as a
         // fitted value at its edge.
         r.FixSourceContr = 0;
         r.SourceContr = 0;
       },
       {kWarnAtLimit}, "the source contribution is at 0 %"},
      // A second Gaussian held at its edges keeps a sliver of the resolution
      // that the spectrum does not determine (0.2(99931) % on a Zn spectrum).
      {"a resolution fraction below its deviation", [](TParamRecord& r, TSpectrumFit&) { Sliver(r, false); },
       {kWarnUncertain}, "the fraction of resolution component 2 (0.2 %) has a deviation (9.993e+04) larger than itself"},
      {"the same fraction, fixed", [](TParamRecord& r, TSpectrumFit&) { Sliver(r, true); }, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TParamRecord r = Plain();
    TSpectrumFit fit;
    fit.DegreesOfFreedom = 990;
    c.Change(r, fit);
    const std::vector<FitWarning> w = ResultWarnings(fit, r);
    EXPECT_EQ(Codes(w), c.Codes);
    // A case without warnings has no front element to read.
    if (!w.empty()) {
      EXPECT_THAT(w.front().Text, HasSubstr(c.Text));
    }
  }
}

TEST(ResultWarnings, ModelRatesAndTheirDeviations) {
  TParamRecord r = WithModel(ModelKind::ThreeStm);
  r.DevModelPar1 = 0.05;
  r.DevModelPar2 = 0.5;  // above kappa2 = 0.3
  TSpectrumFit fit;
  fit.DegreesOfFreedom = 990;
  // The model's intensities are the scale of its curve, not shares: no
  // warning for the component of 0 %.
  std::vector<FitWarning> w = ResultWarnings(fit, r);
  // ASSERT rather than EXPECT, because the next line indexes the list.
  ASSERT_EQ(Codes(w), std::vector<std::string>{kWarnUncertain});
  EXPECT_EQ(w[0].Text, "kappa2 (0.3 1/ns) has a deviation (0.5) larger than itself");

  // The deviation of 0.5 is still above the value, yet only the edge warning is expected: a rate
  // at 0 is reported once, not also as uncertain.
  r.ModelPar2 = 0;
  w = ResultWarnings(fit, r);
  ASSERT_EQ(Codes(w), std::vector<std::string>{kWarnAtLimit});
  EXPECT_THAT(w[0].Text, HasSubstr("kappa2 is at 0"));
}

TEST(ResultWarnings, AFitThatCannotTellTwoComponentsApartCarriesItsWarnings) {
  // One component of 0.3 ns, fitted as two starting 3 % apart.
  const TParamRecord truth = TruthRecord({{0.3, 100}}, {}, 0, {{0.25, 100}}, 10);
  const SpectrumVectors sv = testing::DrawSpectrum(truth, 1'000'000, 10, 3);
  // The second lifetime is already the true one, and the even split leaves the data nothing to
  // separate the two by.
  TParamRecord start = TruthRecord({{0.29, 50}, {0.30, 50}}, {}, 0, {{0.25, 100}}, 10);
  testing::FitRun run;
  // The fit keeps pointers to the output and control inside run, so run must stay in place while
  // the fit is in use.
  run.Run(start, sv);
  const std::vector<FitWarning> w = ResultWarnings(*run.Fit, run.Result);
  const std::vector<std::string> codes = Codes(w);
  // Whichever way the pair ends, the fit says it cannot tell the two apart.
  const bool degenerate = std::count(codes.begin(), codes.end(), kWarnCloseLifetimes) +
                              std::count(codes.begin(), codes.end(), kWarnUncertain) +
                              std::count(codes.begin(), codes.end(), kWarnAtLimit) >
                          0;
  EXPECT_TRUE(degenerate) << ::testing::PrintToString(codes);
  // Two nearly equal components can still reproduce the curve of one, so the ambiguity must show
  // in the parameters and not in the fit variance.
  EXPECT_EQ(std::count(codes.begin(), codes.end(), kWarnPoorFit), 0);
}

}  // namespace
}  // namespace vor
