// The model curves through the channel kernel: unit area, agreement with the
// closed form of the model's exponentials seen through a Gaussian, and the
// limits in which a model reduces to plain components.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "model/etla.h"
#include "model/resolution.h"
#include "model/testing/model_test_context.h"
#include "model/trapping.h"

namespace vor {
namespace {

using Real = long double;

constexpr int kChannels = 1200;
constexpr double kCalibr = 0.025;
// The zero lies inside a channel, not on a boundary. With this calibration channel 1190, the last
// one the tests draw, ends at (1191 - 150.4) x 0.025 = 26.0 ns, so lifetimes of a few tenths of a
// ns have fully decayed there.
constexpr double kZero = 150.4;
constexpr double kFwhm = 0.22;

TModelContext Context() {
  TModelContext ctx = GaussianTestContext(kChannels, kCalibr, kZero, kFwhm);
  ctx.Sample.Count = 2;
  return ctx;
}

// Survival at recorded time t of exponential(tau) + Gaussian with
// s = 0.6005612 FWHM; valid for t above a few s before zero.
Real Survival(Real t, Real tau) {
  // The product 2cu equals t / tau, so the second term tends to exp(c^2 - t / tau) long after
  // zero. Well before zero its exponential grows while the erfc factor shrinks, and long double
  // leaves room for both.
  const Real s = 0.6005612L * kFwhm, u = t / s, c = s / tau / 2;
  return 0.5L * std::erfc(u) + 0.5L * std::exp(c * c - 2 * c * u) * std::erfc(c - u);
}

// Channel contents of sum a_k exp(tau_k) through the Gaussian, closed form.
std::vector<double> Reference(const std::vector<ExpTerm>& terms) {
  // Indexed by channel number like the kernel's output, so entry 0 stays 0.
  std::vector<double> out(kChannels + kSpareChannels, 0.0);
  for (int b = 1; b <= kChannels; ++b) {
    // Channel b covers the time from boundary b to boundary b + 1, and its content is the drop in
    // survival between them. This matches the kernel's out_b = S_b - S_b+1.
    const Real t0 = (b - kZero) * kCalibr, t1 = t0 + kCalibr;
    Real v = 0;
    for (const ExpTerm& e : terms) v += e.Amplitude * (Survival(t0, e.Tau) - Survival(t1, e.Tau));
    out[b] = static_cast<double>(v);
  }
  return out;
}

double Area(const VecType& v, int from, int to) {
  double s = 0;
  for (int j = from; j <= to; ++j) s += v[j];
  return s;
}

// Largest difference over the channels from 3 s before zero to the end.
double MaxDiff(const VecType& a, const std::vector<double>& b) {
  double m = 0;
  // With the constants above this is 150.4 - 15.85 = 134.5, truncated to channel 134. Earlier
  // channels are left out because the closed form is not meant for them.
  const int first = static_cast<int>(kZero - 3 * 0.6005612 * kFwhm / kCalibr);
  for (int j = first; j <= kChannels - 10; ++j) m = std::max(m, std::fabs(a[j] - b[j]));
  return m;
}

// The hooks must be selected first, since ResolutionSum takes the model path only when
// TrapEsgCurve is set. On that path the lifetime passed here is not handed to the hook, which
// reads its parameters from ctx.
VecType ModelSum(TModelContext& ctx) {
  SelectModelCurves(ctx);
  VecType out(kChannels + kSpareChannels, 0.0);
  ResolutionSum(ctx, 1, kChannels - 10, ctx.Sample.Tau[1], 0, false, out);
  return out;
}

// Passing source = true makes ResolutionSum ignore the model hook, so a plain curve can be drawn
// from the same context that has just drawn a model.
VecType PlainSum(TModelContext& ctx, double tau) {
  VecType out(kChannels + kSpareChannels, 0.0);
  ResolutionSum(ctx, 1, kChannels - 10, tau, 0, true, out);
  return out;
}

// The flags are changed step by step on one context, so each selection must also replace or clear
// the hook left by the previous one.
TEST(SelectModelCurves, OneHookPerModel) {
  TModelContext ctx = Context();
  SelectModelCurves(ctx);
  EXPECT_EQ(ctx.TrapEsgCurve, nullptr);
  EXPECT_EQ(ctx.EtlaCurve, nullptr);
  ctx.Trap.Trap = true;
  SelectModelCurves(ctx);
  EXPECT_EQ(ctx.TrapEsgCurve, &TrappingCurve);
  ctx.Trap.Dtm = true;  // three-state
  SelectModelCurves(ctx);
  EXPECT_EQ(ctx.TrapEsgCurve, &TrappingCurve);
  // Dtm is still set: together with Trap it meant three-state trapping, alone it means diffusion
  // trapping.
  ctx.Trap.Trap = false;
  SelectModelCurves(ctx);
  EXPECT_EQ(ctx.TrapEsgCurve, &DiffusionTrappingCurve);
  // Dtm stays on here as well, so this also checks that Etla takes precedence and clears the
  // trapping hook.
  ctx.Etla.On = true;
  SelectModelCurves(ctx);
  EXPECT_EQ(ctx.TrapEsgCurve, nullptr);
  EXPECT_EQ(ctx.EtlaCurve, &EtlaComponentCurve);
}

TEST(TrappingCurve, MatchesTheClosedFormOfItsExponentials) {
  struct Case {
    double Kappa1, Kappa2, TauFree, Tau1, Tau2;
    bool Three;
  };
  // The cases are two-state trapping, two-state with a zero trapping rate, and three-state. Tau2
  // is 0 where there is no second trap.
  for (const Case& c : {Case{1, 0, 0.15, 0.25, 0, false}, Case{0, 0, 0.18, 0.3, 0, false},
                        Case{0.9, 2.1, 0.16, 0.26, 0.45, true}}) {
    TModelContext ctx = Context();
    ctx.Trap.Trap = true;
    ctx.Trap.Dtm = c.Three;
    ctx.Trap.ModelPar1 = c.Kappa1;
    ctx.Trap.ModelPar2 = c.Kappa2;
    ctx.Trap.FreeTau = c.TauFree;
    ctx.Sample.Tau[1] = c.Tau1;
    ctx.Sample.Tau[2] = c.Tau2;
    const VecType curve = ModelSum(ctx);
    // The model's own closed form: rates and intensities written out here.
    const double lf = 1 / c.TauFree, K = c.Kappa1 + c.Kappa2 + lf;
    // First case: K = 1 + 1 / 0.15 = 7.667, so i1 = 1 / (7.667 - 4) = 3/11. The remaining 8/11
    // decays with 1 / K = 0.130 ns.
    const double i1 = c.Kappa1 / (K - 1 / c.Tau1);
    const double i2 = c.Three ? c.Kappa2 / (K - 1 / c.Tau2) : 0;
    std::vector<ExpTerm> terms{{1 / K, 1 - i1 - i2}, {c.Tau1, i1}};
    if (c.Three) terms.push_back({c.Tau2, i2});
    EXPECT_LT(MaxDiff(curve, Reference(terms)), 2e-6) << c.Kappa1 << " " << c.Three;
    EXPECT_NEAR(Area(curve, 1, kChannels - 10), 1, 1e-5);
    // ModelSum must also leave the intensities in ctx.Trap, not just draw the curve.
    EXPECT_NEAR(ctx.Trap.TrapFract1, i1, 1e-12);
    EXPECT_NEAR(ctx.Trap.TrapFract2, i2, 1e-12);
  }
}

TEST(TrappingCurve, NoTrappingIsThePlainFreeComponent) {
  TModelContext ctx = Context();
  ctx.Trap.Trap = true;
  ctx.Trap.FreeTau = 0.2;
  // Deliberately different from FreeTau: without trapping this lifetime must leave no trace in the
  // curve.
  ctx.Sample.Tau[1] = 0.35;
  const VecType model = ModelSum(ctx);
  const VecType plain = PlainSum(ctx, 0.2);
  for (int j = 1; j <= kChannels - 10; ++j) EXPECT_NEAR(model[j], plain[j], 1e-15) << j;
}

// Diffusion trapping: bulk 0.16 ns, trapped 0.35 ns, in grains of `diameter`.
void SetDiffusion(TModelContext& ctx, double alphaX1000, double lPlus, double diameter) {
  // Trap has to be off, because Trap and Dtm together select three-state trapping. ModelPar1 and
  // ModelPar2 change meaning with the model: here they carry alpha and L+, in the trapping tests
  // the two rates.
  ctx.Trap.Trap = false;
  ctx.Trap.Dtm = true;
  ctx.Trap.ModelPar1 = alphaX1000;
  ctx.Trap.ModelPar2 = lPlus;
  ctx.Trap.GrainDiameter = diameter;
  ctx.Sample.Tau[1] = 0.16;
  ctx.Sample.Tau[2] = 0.35;
}

TEST(DiffusionTrappingCurve, CombinedModesDrawTheFullModeSum) {
  TModelContext ctx = Context();
  SetDiffusion(ctx, 1000, 200, 0.5);
  const VecType curve = ModelSum(ctx);
  const DiffusionModesResult m = DiffusionModes(200, 1000, 0.35, 0.16, 0.5);
  // Guards the test itself: with few modes the comparison would say little about combining them.
  ASSERT_GT(m.N, 10);
  std::vector<ExpTerm> all;
  // Modes run from 0 to N inclusive. Lambda is per second, so 1e9 / Lambda gives the lifetime in
  // ns.
  for (int j = 0; j <= m.N; ++j) all.push_back({1e9 / m.Lambda[j], m.P[j]});
  EXPECT_LT(MaxDiff(curve, Reference(all)), 2e-6);
  EXPECT_NEAR(Area(curve, 1, kChannels - 10), 1, 1e-5);
  EXPECT_DOUBLE_EQ(ctx.Trap.TrapFract1, m.SumP);
  EXPECT_DOUBLE_EQ(ctx.Trap.TrapFract2, m.It);
}

TEST(DiffusionTrappingCurve, DegenerateInputsGiveAZeroCurve) {
  for (double alpha : {0.0, 1000.0}) {
    TModelContext ctx = Context();
    // One input is degenerate at a time: alpha 0 with diameter 1, then alpha 1000 with diameter 0.
    // The exact comparison with 0 below also fails on NaN.
    SetDiffusion(ctx, alpha, 100, alpha == 0 ? 1 : 0);  // alpha 0, or a grain without size
    const VecType curve = ModelSum(ctx);
    for (int j = 1; j <= kChannels - 10; ++j) ASSERT_EQ(curve[j], 0) << j;
    EXPECT_EQ(ctx.Trap.TrapFract1, 0);
    EXPECT_EQ(ctx.Trap.TrapFract2, 0);
  }
}

TEST(UpdateTrapFractions, FollowsTheCurrentParameters) {
  TModelContext ctx = Context();
  ctx.Trap.Trap = true;
  ctx.Trap.ModelPar1 = 1;
  ctx.Trap.FreeTau = 0.15;
  ctx.Sample.Tau[1] = 0.25;
  UpdateTrapFractions(ctx);
  // K - 1 / Tau[1] = 23/3 - 4 = 11/3, and a rate of 1 over that gives 3/11.
  EXPECT_NEAR(ctx.Trap.TrapFract1, 3.0 / 11, 1e-15);
  // The same context switches model without a new SelectModelCurves call here, so the fractions
  // must follow the flags and parameters as they now stand.
  SetDiffusion(ctx, 1000, 200, 0.5);
  UpdateTrapFractions(ctx);
  const DiffusionModesResult m = DiffusionModes(200, 1000, 0.35, 0.16, 0.5);
  EXPECT_EQ(ctx.Trap.TrapFract1, m.SumP);
  EXPECT_EQ(ctx.Trap.TrapFract2, m.It);
}

TModelContext EtlaCurveContext(int kind) {
  TModelContext ctx = EtlaTestContext(kind, Context());
  SelectModelCurves(ctx);
  return ctx;
}

VecType EtlaCurve(TModelContext& ctx, int i) {
  VecType out(kChannels + kSpareChannels, 0.0);
  EtlaComponentCurve(ctx, i, 1, kChannels - 10, out);
  return out;
}

TEST(EtlaComponentCurve, UnrelaxedLocalizingPositronIsPlain) {
  TModelContext ctx = EtlaCurveContext(0);
  // g is R x InvGamma / tau, so R = 0 makes it 0 whatever InvGamma holds. The curve must then
  // equal the plain one exactly, not just within a tolerance.
  ctx.Etla.R[2] = 0;  // tau(0) = tau(inf): g = 0
  ctx.Etla.InvGamma[2] = 1e-6;
  const VecType loc = EtlaCurve(ctx, 2);
  const VecType plain = PlainSum(ctx, ctx.Sample.Tau[2]);
  for (int j = 1; j <= kChannels - 10; ++j) ASSERT_EQ(loc[j], plain[j]) << j;
}

TEST(EtlaComponentCurve, RelaxingCurvesMatchTheirSeriesAndHaveUnitArea) {
  for (int kind = 0; kind <= 4; ++kind) {
    TModelContext ctx = EtlaCurveContext(kind);
    for (int i = 1; i <= 4; ++i) {
      const VecType curve = EtlaCurve(ctx, i);
      // The reference uses the series from EtlaComponentTerms itself, so this checks how the terms
      // are drawn, not whether the series is right.
      EXPECT_LT(MaxDiff(curve, Reference(EtlaComponentTerms(ctx, i))), 2e-6) << kind << " " << i;
      // The slowest ortho-Ps term (2 ns) runs past the range by a few 1e-5.
      EXPECT_NEAR(Area(curve, 1, kChannels - 10), 1, 2e-4) << kind << " " << i;
    }
  }
}

TEST(EtlaComponentCurve, RisingRateWithAlternatingWeights) {
  // tau(0) = 2 tau(inf): lambda(0) < lambda(inf), g = -2.
  TModelContext ctx = EtlaCurveContext(kEtlaNone);
  ctx.Sample.Tau[1] = 0.3;
  ctx.Etla.R[1] = -0.5;
  ctx.Etla.InvGamma[1] = 1.2;
  const std::vector<ExpTerm> terms = EtlaComponentTerms(ctx, 1);
  // Without a negative weight the test would not exercise cancellation between terms.
  ASSERT_LT(terms[1].Amplitude, 0);
  const VecType curve = EtlaCurve(ctx, 1);
  // The weights' sizes add up to about exp(4): so do the kernel's errors.
  EXPECT_LT(MaxDiff(curve, Reference(terms)), 1e-5);
  EXPECT_NEAR(Area(curve, 1, kChannels - 10), 1, 1e-5);
}

TEST(EtlaComponentCurve, RisingRateHoldsDownToTheLowestGACalculationStartsFrom) {
  // g = kMinRelaxingG: the weights' sizes add up to exp(6), and the kernel's
  // errors with them.
  TModelContext ctx = EtlaCurveContext(kEtlaNone);
  ctx.Sample.Tau[1] = 0.3;
  ctx.Etla.R[1] = -0.5;
  // Solves g = R x InvGamma / tau for InvGamma, with tau = 0.3 and R = -0.5.
  ctx.Etla.InvGamma[1] = kMinRelaxingG * 0.3 / -0.5;
  const std::vector<RelaxingPopulation> p = EtlaPopulations(ctx);
  ASSERT_FALSE(p.empty());
  EXPECT_NEAR(p[0].G(), kMinRelaxingG, 1e-12);
  const VecType curve = EtlaCurve(ctx, 1);
  EXPECT_LT(MaxDiff(curve, Reference(EtlaComponentTerms(ctx, 1))), 3e-5);
  // Large terms of opposite sign cancel here, yet rounding must not push a channel below zero.
  for (int j = 1; j <= kChannels - 10; ++j) ASSERT_GE(curve[j], 0) << j;
  EXPECT_NEAR(Area(curve, 1, kChannels - 10), 1, 1e-5);
}

TEST(EtlaComponentCurve, KindNoneWithoutLocalizingIsPlainEverywhere) {
  TModelContext ctx = EtlaCurveContext(kEtlaNone);
  ctx.Etla.LocalizingSlots = 0;
  for (int i = 1; i <= 4; ++i) {
    const VecType curve = EtlaCurve(ctx, i);
    const VecType plain = PlainSum(ctx, ctx.Sample.Tau[i]);
    for (int j = 1; j <= kChannels - 10; ++j) ASSERT_EQ(curve[j], plain[j]) << i << " " << j;
  }
}

TEST(EtlaComponentCurve, TwoEsgComponentsWeighAndShift) {
  TModelContext ctx = EtlaCurveContext(2);
  ctx.NbESG = 2;
  ctx.Esg[1].FractionPct = 70;
  // Copied after the fraction is set, so the second component shares all other settings of the
  // first. FractionPct is written directly, since it is what ResolutionSum weighs with.
  ctx.Esg[2] = ctx.Esg[1];
  ctx.Esg[2].FractionPct = 30;
  ctx.Esg[2].Shift = 4;
  ctx.Esg[2].FWHM = 0.4;
  const VecType curve = EtlaCurve(ctx, 3);
  // Each component's Shift is added to ZeroChan while its curve is drawn, so the original zero
  // must be back afterwards.
  EXPECT_EQ(ctx.ZeroChan, kZero);
  // The same through the kernel's own ResolutionSum, one term at a time.
  VecType expect(kChannels + kSpareChannels, 0.0), one(kChannels + kSpareChannels, 0.0);
  for (const ExpTerm& t : EtlaComponentTerms(ctx, 3)) {
    ResolutionSum(ctx, 1, kChannels - 10, t.Tau, 0, true, one);
    for (int j = 1; j <= kChannels - 10; ++j) expect[j] += t.Amplitude * one[j];
  }
  // Terms and components are summed in a different order on the two sides, hence a rounding
  // tolerance instead of equality.
  for (int j = 1; j <= kChannels - 10; ++j) ASSERT_NEAR(curve[j], expect[j], 1e-15) << j;
}

}  // namespace
}  // namespace vor
