// The intensity parametrisation: which amplitudes are linear parameters, how
// the others follow from them, and the curves and spectrum built on them.

#include "model/components.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "model/resolution.h"

namespace vor {
namespace {

constexpr int kChannels = 600;

struct Comp {
  double Tau, Ints;
  bool FixInts = false;
};

TModelContext Context(const std::vector<Comp>& source, const std::vector<Comp>& sample,
                      double contribution, bool fixContribution) {
  TModelContext ctx;
  ctx.Calibr = 0.025;
  ctx.Zero = ctx.ZeroChan = 80.4;
  ctx.NbChan = kChannels;
  ctx.FirstChan = 1;
  ctx.LastChan = kChannels;
  ctx.FixDistort = true;
  ctx.NbESG = 1;
  ctx.Esg[1] = {.FWHM = 0.25, .Fraction = 100, .FractionPct = 100};
  ctx.TotalArea = 1e6;
  auto fill = [](TComponentGroup& g, const std::vector<Comp>& list) {
    g.Count = static_cast<int>(list.size());
    for (int k = 1; k <= g.Count; ++k) {
      g.Tau[k] = list[k - 1].Tau;
      g.Ints[k] = list[k - 1].Ints;
      g.FixInts[k] = list[k - 1].FixInts;
    }
  };
  fill(ctx.Source, source);
  fill(ctx.Sample, sample);
  ctx.SourceContr = contribution;
  ctx.FixSourceContr = fixContribution;
  SizeWorkVectors(ctx, kChannels);
  BuildErfcCorrectionTable(ctx);
  return ctx;
}

double SourceShare(const TModelContext& ctx) {
  double a = 0, b = 0;
  for (int k = 1; k <= ctx.Source.Count; ++k) a += ctx.Source.Ints[k];
  for (int k = 1; k <= ctx.Sample.Count; ++k) b += ctx.Sample.Ints[k];
  return a / (a + b);
}

TEST(StartAmplitudes, FractionsOfTheAreaAndTheLinearParametersOfEachMode) {
  struct Case {
    const char* Name;
    std::vector<Comp> Source, Sample;
    bool FixContribution;
    int Linear;
  };
  const Case cases[] = {
      {"free, all fixed groups", {{0.4, 100, true}}, {{0.2, 70, true}, {1, 30, true}}, false, 2},
      {"free, free components", {{0.4, 60}, {2, 40, true}}, {{0.2, 70}, {1, 30}}, false, 3},
      {"fixed, both all fixed", {{0.4, 100, true}}, {{0.2, 100, true}}, true, 1},
      {"fixed, source all fixed", {{0.4, 100, true}}, {{0.2, 70}, {1, 30, true}}, true, 1},
      {"fixed, sample all fixed", {{0.4, 50}, {2, 50}}, {{0.2, 100, true}}, true, 2},
      {"fixed, both free", {{0.4, 50}, {2, 50}}, {{0.2, 70}, {1, 30}}, true, 3},
  };
  for (const Case& c : cases) {
    TModelContext ctx = Context(c.Source, c.Sample, 20, c.FixContribution);
    StartAmplitudes(ctx);
    EXPECT_EQ(ctx.NbLinear, c.Linear) << c.Name;
    EXPECT_DOUBLE_EQ(ctx.SourceContr, 0.2) << c.Name;
    EXPECT_NEAR(SourceShare(ctx), 0.2, 1e-15) << c.Name;
    for (int k = 1; k <= ctx.Sample.Count; ++k) {
      EXPECT_NEAR(ctx.Sample.Ints[k], 0.8e6 * c.Sample[k - 1].Ints / 100, 1e-6) << c.Name;
    }
    // The constraints reproduce the start from its own linear parameters.
    const TComponentGroup src = ctx.Source, smp = ctx.Sample;
    UnpackLinearParameters(ctx, {ctx.Linear.begin(), static_cast<std::size_t>(ctx.NbLinear)});
    ApplyIntensityConstraints(ctx);
    for (int k = 1; k <= src.Count; ++k) EXPECT_NEAR(ctx.Source.Ints[k], src.Ints[k], 1e-6) << c.Name;
    for (int k = 1; k <= smp.Count; ++k) EXPECT_NEAR(ctx.Sample.Ints[k], smp.Ints[k], 1e-6) << c.Name;

    // The spectrum sum_j x_j B_j carries the amplitudes the constraints give
    // for x: row j of the coefficients is the amplitudes of x = e_j.
    IntensityCoefficients(ctx);
    std::vector<double> x;
    for (int j = 1; j <= ctx.NbLinear; ++j) x.push_back(1000.0 * j + 17);
    UnpackLinearParameters(ctx, x);
    ApplyIntensityConstraints(ctx);
    for (int k = 1; k <= src.Count + smp.Count; ++k) {
      const bool source = k <= src.Count;
      const int column = source ? k : SampleColumn(k - src.Count);
      double sum = 0;
      for (int j = 1; j <= ctx.NbLinear; ++j) sum += x[j - 1] * ctx.Coefficients[j][column];
      const double amplitude = source ? ctx.Source.Ints[k] : ctx.Sample.Ints[k - src.Count];
      EXPECT_NEAR(amplitude, sum, 1e-9 * std::fabs(sum)) << c.Name << " column " << column;
    }
  }
}

TEST(StartAmplitudes, AMissingGroupForcesTheContributionFree) {
  TModelContext none = Context({}, {{0.2, 100}}, 15, true);
  StartAmplitudes(none);
  EXPECT_EQ(none.SourceContr, 0);
  EXPECT_FALSE(none.Source.Present);
  EXPECT_FALSE(none.FixedContribution);
  EXPECT_EQ(none.NbLinear, 1);

  TModelContext zero = Context({{0.4, 100, true}}, {{0.2, 100}}, 0, true);
  StartAmplitudes(zero);
  EXPECT_FALSE(zero.Source.Present);
  EXPECT_EQ(zero.Source.Ints[1], 0);
  EXPECT_EQ(zero.NbLinear, 1);
}

// One source and one sample component, contribution fixed at 20 %, each
// group's intensity fixed: one parameter, and the source always carries 20 %.
TEST(IntensityConstraints, FixedContributionWithBothGroupsFixed) {
  TModelContext ctx = Context({{0.4, 100, true}}, {{0.2, 100, true}}, 20, true);
  StartAmplitudes(ctx);
  ASSERT_EQ(ctx.NbLinear, 1);
  for (double x : {1.0, 12345.0, 3e7}) {
    UnpackLinearParameters(ctx, std::vector<double>{x});
    ApplyIntensityConstraints(ctx);
    EXPECT_DOUBLE_EQ(ctx.Source.Ints[1], 0.2 * x);
    EXPECT_DOUBLE_EQ(ctx.Sample.Ints[1], 0.8 * x);
  }
}

// Two free source components and one free sample component with the
// contribution fixed: the first source component is dependent.
TEST(IntensityConstraints, FixedContributionMakesTheFirstFreeSourceDependent) {
  TModelContext ctx = Context({{0.4, 50}, {2, 50}}, {{0.2, 100}}, 20, true);
  StartAmplitudes(ctx);
  ASSERT_EQ(ctx.NbLinear, 2);  // sample 1, then source 2
  EXPECT_EQ(ctx.DependentSource, 1);
  UnpackLinearParameters(ctx, std::vector<double>{1000, 70});
  ApplyIntensityConstraints(ctx);
  EXPECT_DOUBLE_EQ(ctx.Source.Ints[1], 0.25 * 1000 - 70);
  EXPECT_DOUBLE_EQ(ctx.Source.Ints[2], 70);
  EXPECT_NEAR(SourceShare(ctx), 0.2, 1e-15);

  IntensityCoefficients(ctx);
  EXPECT_DOUBLE_EQ(ctx.Coefficients[1][SampleColumn(1)], 1);
  EXPECT_DOUBLE_EQ(ctx.Coefficients[1][1], 0.25);
  EXPECT_DOUBLE_EQ(ctx.Coefficients[2][1], -1);
  EXPECT_DOUBLE_EQ(ctx.Coefficients[2][2], 1);
  EXPECT_DOUBLE_EQ(ctx.Source.Ints[2], 70);  // the amplitudes are left alone

  // The basis curve of the second source amplitude: its curve minus the
  // dependent one's.
  BuildBasisCurves(ctx);
  for (int ch = 1; ch <= kChannels; ++ch) {
    EXPECT_DOUBLE_EQ(ctx.Basis[1][ch], ctx.SourceCurves[2][ch] - ctx.SourceCurves[1][ch]);
  }
}

TEST(IntensityConstraints, FixedComponentsFollowTheFreeSum) {
  // Free mode: S = sum of the free amplitudes, fixed = S f / (1 - F).
  TModelContext ctx = Context({}, {{0.2, 50}, {0.4, 30, true}, {1.5, 20, true}}, 0, false);
  StartAmplitudes(ctx);
  ASSERT_EQ(ctx.NbLinear, 1);
  UnpackLinearParameters(ctx, std::vector<double>{-500});  // taken as |x|
  ApplyIntensityConstraints(ctx);
  EXPECT_DOUBLE_EQ(ctx.Sample.Ints[1], 500);
  EXPECT_DOUBLE_EQ(ctx.Sample.Ints[2], 500 * 0.3 / 0.5);
  EXPECT_DOUBLE_EQ(ctx.Sample.Ints[3], 500 * 0.2 / 0.5);
}

TEST(BuildBasisCurves, ZeroIntensityCostsNoCurveAndSpectrumIsTheWeightedSum) {
  TModelContext ctx =
      Context({{0.385, 100, true}}, {{0.16, 60}, {0.42, 40}, {3.0, 0, true}}, 10, false);
  ctx.Backgr = 7;
  StartAmplitudes(ctx);
  ctx.SampleCurves[3].assign(ctx.SampleCurves[3].size(), 99.0);
  EvaluateModel(ctx);
  for (int ch = 1; ch <= kChannels; ++ch) ASSERT_EQ(ctx.SampleCurves[3][ch], 0.0) << ch;

  VecType c(ctx.Theory.size());
  std::vector<VecType> unit;
  for (double tau : {0.385, 0.16, 0.42}) {
    ResolutionSum(ctx, 1, kChannels, tau, 0, false, c);
    unit.push_back(c);
  }
  double area = 0;
  for (int ch = 1; ch <= kChannels; ++ch) {
    const double expected = 1e5 * unit[0][ch] + 0.9e6 * (0.6 * unit[1][ch] + 0.4 * unit[2][ch]) + 7;
    EXPECT_NEAR(ctx.Theory[ch], expected, 1e-7 * expected) << ch;
    area += ctx.Theory[ch] - 7;
  }
  EXPECT_NEAR(area, 1e6, 1.0);
}

TEST(BuildBasisCurves, HugeBasisValuesAreHeldAt1e200) {
  TModelContext ctx = Context({}, {{0.2, 50}, {0.4, 50}}, 0, false);
  StartAmplitudes(ctx);
  IntensityCoefficients(ctx);
  ctx.Coefficients[1][SampleColumn(2)] = 1e300;  // both components into B_1
  BuildBasisCurves(ctx);
  const int peak = 82;
  EXPECT_GT(ctx.SampleCurves[1][peak], 0);
  // B_1 = C_1 + 1e300 C_2 exceeds 1e200 after the second term only: no guard.
  EXPECT_DOUBLE_EQ(ctx.Basis[0][peak],
                   ctx.SampleCurves[1][peak] + 1e300 * ctx.SampleCurves[2][peak]);
  ctx.Linear[1] = 1e10;
  ctx.NbLinear = 1;
  TheoreticalSpectrum(ctx);
  EXPECT_DOUBLE_EQ(ctx.Theory[peak], 1e10 * 1e200 + ctx.Backgr);
}

// A basis curve of many component curves is their sum taken in list order
// (sources, then samples), each value held at +-1e200 once the running sum is
// beyond it, whatever number of them is formed in one pass. The last-but-one
// coefficient is 1e300, so the last curve comes after the guard.
TEST(BuildBasisCurves, ManyCurvesSumInListOrderWithTheGuard) {
  struct Case {
    int Sources, Samples;
  };
  for (const Case c : {Case{1, 2}, Case{2, 2}, Case{2, 3}, Case{2, 4}, Case{3, 5}}) {
    SCOPED_TRACE(testing::Message() << c.Sources << " + " << c.Samples);
    std::vector<Comp> source, sample;
    for (int k = 0; k < c.Sources; ++k) source.push_back({0.3 + 0.5 * k, 100.0 / c.Sources, true});
    for (int k = 0; k < c.Samples; ++k) sample.push_back({0.15 + 0.4 * k, 100.0 / c.Samples, true});
    TModelContext ctx = Context(source, sample, 20, true);
    StartAmplitudes(ctx);
    ASSERT_EQ(ctx.NbLinear, 1);  // both groups all fixed: the total amplitude alone
    IntensityCoefficients(ctx);
    ctx.Coefficients[1][SampleColumn(c.Samples - 1)] = 1e300;
    BuildBasisCurves(ctx);
    std::vector<std::pair<const VecType*, double>> terms;
    for (int k = 1; k <= c.Sources; ++k) terms.push_back({&ctx.SourceCurves[k], ctx.Coefficients[1][k]});
    for (int k = 1; k <= c.Samples; ++k)
      terms.push_back({&ctx.SampleCurves[k], ctx.Coefficients[1][SampleColumn(k)]});
    int guarded = 0;
    for (int ch = 1; ch <= kChannels; ++ch) {
      double sum = 0;
      for (const auto& [curve, coef] : terms) {
        double v = (*curve)[ch];
        if (std::fabs(sum) > 1e200) {
          v = v < 0 ? -1e200 : 1e200;
          ++guarded;
        }
        sum += coef * v;
      }
      ASSERT_EQ(ctx.Basis[0][ch], sum) << ch;
    }
    EXPECT_GT(guarded, 0);
  }
}

// The complex component: raw fractions 30, 50, 40, none fixed, give 25, 41.667
// and 33.333 %; its curve is the weighted sum of the sub-components'.
TEST(ComponentCurves, ComplexComponentSumsItsSubComponents) {
  TModelContext ctx = Context({}, {{0.15, 80}, {0.5, 0, true}, {2.0, 0, true}, {1.1, 20}}, 0, false);
  ctx.Complex.On = true;
  ctx.Complex.NbCompx = 3;
  ctx.Complex.Fract[1] = 30;
  ctx.Complex.Fract[2] = 50;
  ctx.Complex.Fract[3] = 40;
  ctx.Sample.SigmaOn[3] = true;
  ctx.Sample.Sigma[3] = 0.2;
  StartAmplitudes(ctx);
  IntensityCoefficients(ctx);
  ComponentCurves(ctx);
  EXPECT_NEAR(ctx.Complex.FractPct[1], 25, 1e-12);
  EXPECT_NEAR(ctx.Complex.FractPct[2], 41.666666666666667, 1e-12);
  EXPECT_NEAR(ctx.Complex.FractPct[3], 33.333333333333333, 1e-12);

  VecType a(ctx.Theory.size()), b(a.size()), c(a.size());
  ResolutionSum(ctx, 1, kChannels, 0.15, 0, false, a);
  ResolutionSum(ctx, 1, kChannels, 0.5, 0, false, b);
  ResolutionSum(ctx, 1, kChannels, 2.0, 0.2, false, c);
  for (int ch = 1; ch <= kChannels; ++ch) {
    EXPECT_NEAR(ctx.SampleCurves[1][ch], 0.25 * a[ch] + (0.5 / 1.2) * b[ch] + (0.4 / 1.2) * c[ch],
                1e-15);
    EXPECT_EQ(ctx.SampleCurves[2][ch], 0.0);
  }
}

// A fit moves one parameter per evaluation; with the cache, every evaluation
// still gives the bits a fresh computation gives, also on returning to an
// earlier value.
TEST(BuildBasisCurves, CachedCurvesAreBitForBitTheFreshOnes) {
  TModelContext cached = Context({{0.385, 100, true}},
                                 {{0.15, 60}, {0.9, 0, true}, {0.42, 30}, {2.4, 10}}, 12, false);
  cached.Complex.On = true;
  cached.Complex.NbCompx = 2;
  cached.Complex.Fract[1] = 70;
  cached.Complex.Fract[2] = 30;
  cached.Sample.SigmaOn[2] = cached.Sample.SigmaOn[4] = true;
  cached.Sample.Sigma[2] = 0.15;
  cached.Sample.Sigma[4] = 0.3;
  cached.NbESG = 2;
  cached.Esg[1] = {.FWHM = 0.24, .Fraction = 85, .TauLeft = 0.04, .LeftTailOn = true};
  cached.Esg[2] = {.FWHM = 0.35, .Shift = 1.5, .Fraction = 15, .TauRight = 0.2, .RightTailOn = true};
  NormalizeEsgFractions(cached);
  cached.FixDistort = false;
  StartAmplitudes(cached);
  TModelContext fresh = cached;
  fresh.UseCurveCache = false;

  using Change = void (*)(TModelContext&);
  const Change changes[] = {
      [](TModelContext&) {},
      [](TModelContext& c) { c.Sample.Tau[3] = 0.43; },
      [](TModelContext& c) { c.Sample.Tau[3] = 0.42; },
      [](TModelContext& c) { c.Source.Tau[1] = 0.39; },
      [](TModelContext& c) { c.Sample.Sigma[4] = 0.31; },
      [](TModelContext& c) { c.Sample.Tau[2] = 0.95; },
      [](TModelContext& c) { c.Complex.Fract[1] = 60; },
      [](TModelContext& c) { c.Esg[1].FWHM = 0.241; },
      [](TModelContext& c) { c.Esg[2].Shift = 1.6; },
      [](TModelContext& c) { c.Esg[1].TauLeft = 0.05; },
      [](TModelContext& c) { c.Esg[2].TauRight = 0.21; },
      [](TModelContext& c) { c.Esg[1].Fraction = 80, NormalizeEsgFractions(c); },
      [](TModelContext& c) { c.ZeroShift = 0.003; },
      [](TModelContext& c) { c.Distort = 0.02; },
      [](TModelContext& c) { c.Sample.Ints[1] *= 1.1; },
      [](TModelContext& c) { c.Esg[1].FWHM = 0.24; c.ZeroShift = 0; c.Distort = 0; },
  };
  for (std::size_t step = 0; step < std::size(changes); ++step) {
    for (TModelContext* c : {&cached, &fresh}) {
      changes[step](*c);
      EvaluateModel(*c);
    }
    ASSERT_EQ(cached.Theory, fresh.Theory) << "step " << step;
    for (int j = 0; j < kMaxBasis; ++j) ASSERT_EQ(cached.Basis[j], fresh.Basis[j]) << step;
  }
}

TEST(IntensitiesToPercent, BackToPercentOfEachGroupAndTheShare) {
  TModelContext ctx = Context({{0.4, 70}, {2, 30, true}}, {{0.2, 60}, {1, 40}}, 25, false);
  StartAmplitudes(ctx);
  for (int k = 1; k <= 2; ++k) ctx.Sample.Ints[k] *= 3;  // the fit moved the sample group
  IntensitiesToPercent(ctx, true);
  EXPECT_NEAR(ctx.SourceContr, 0.25 / (0.25 + 3 * 0.75), 1e-15);
  EXPECT_NEAR(ctx.Source.Ints[1], 70, 1e-12);
  EXPECT_NEAR(ctx.Sample.Ints[2], 40, 1e-12);

  TModelContext keep = Context({{0.4, 100}}, {{0.2, 100}}, 25, false);
  StartAmplitudes(keep);
  keep.Sample.Ints[1] *= 2;
  IntensitiesToPercent(keep, false);
  EXPECT_DOUBLE_EQ(keep.SourceContr, 0.25);
}

// A contribution of 0 % (or 100 %) leaves one group out of the spectrum; its
// intensities come back as they went in, not as zeros.
TEST(IntensitiesToPercent, AGroupWithoutAreaKeepsItsPercentages) {
  struct Case {
    double Contribution;
    std::vector<double> Absent;  // percentages of the group left out
  };
  for (const Case& c : {Case{0, {60, 40}}, Case{100, {50, 30, 20}}}) {
    std::vector<Comp> out, in = {{0.2, 70}, {1.1, 30, true}};
    for (double p : c.Absent) out.push_back({0.5, p});
    const bool sourceOut = c.Contribution == 0;
    TModelContext ctx = sourceOut ? Context(out, in, c.Contribution, true)
                                  : Context(in, out, c.Contribution, true);
    StartAmplitudes(ctx);
    TComponentGroup& absent = sourceOut ? ctx.Source : ctx.Sample;
    EXPECT_FALSE(absent.Present);
    EvaluateModel(ctx);
    for (int k = 1; k <= absent.Count; ++k) EXPECT_EQ(absent.Ints[k], 0) << k;  // no area
    IntensitiesToPercent(ctx, true);
    EXPECT_DOUBLE_EQ(ctx.SourceContr, c.Contribution / 100);
    for (int k = 1; k <= absent.Count; ++k) {
      EXPECT_NEAR(absent.Ints[k], c.Absent[k - 1], 1e-12) << c.Contribution << " " << k;
    }
  }
}

TEST(Dispersion, LogNormalFormAndBack) {
  TComponentGroup g;
  g.Count = 2;
  g.Tau[1] = 2.0;
  g.Sigma[1] = 0.5;
  g.SigmaOn[1] = true;
  g.Tau[2] = 0.4;
  g.Sigma[2] = 0.1;  // not dispersed: left alone
  DispersionToLogNormal(g);
  const double sigma = std::sqrt(std::log(1 + 0.0625));
  EXPECT_DOUBLE_EQ(g.Sigma[1], sigma);
  EXPECT_DOUBLE_EQ(g.Tau[1], 2.0 * std::exp(-sigma * sigma / 2));
  EXPECT_EQ(g.Tau[2], 0.4);
  EXPECT_EQ(g.Sigma[2], 0.1);
  DispersionFromLogNormal(g);
  EXPECT_NEAR(g.Tau[1], 2.0, 1e-14);
  EXPECT_NEAR(g.Sigma[1], 0.5, 1e-14);
}

}  // namespace
}  // namespace vor
