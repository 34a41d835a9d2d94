/*
 * Checks the trapping models against closed formulas, limiting cases and degenerate input. Most
 * tests look at term lists, mode tables or validation results and need no kernel; the last one
 * draws curves through a Gaussian context to show that kept diffusion modes follow their inputs.
 * Two properties recur: the amplitudes sum to 1, and lifetimes and amplitudes stay finite whatever
 * the arguments. Tolerances follow the size of the amplitudes involved, so they are looser where
 * two rates nearly coincide.
 */
#include "model/trapping.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <numbers>
#include <random>

#include "model/testing/model_test_context.h"

namespace vor {
namespace {

// True for an empty list as well, so tests that depend on the number of terms check the size
// separately.
bool AllFinite(const std::vector<ExpTerm>& terms) {
  for (const ExpTerm& t : terms)
    if (!std::isfinite(t.Tau) || !std::isfinite(t.Amplitude)) return false;
  return true;
}

// The trapped term stays in the list with amplitude exactly 0, since a zero kappa returns before
// any division; that is why exact comparison works here.
TEST(TrappingIntensities, TwoStateWithoutTrappingIsTheFreeLifetimeAlone) {
  const TrappingTermsResult r = TrappingTerms(0, 0, 0.18, 0.3, 0, false);
  EXPECT_EQ(r.Intensities.I1, 0);
  EXPECT_EQ(r.Intensities.I2, 0);
  ASSERT_EQ(r.Terms.size(), 2u);
  EXPECT_DOUBLE_EQ(r.Terms[0].Tau, 0.18);
  EXPECT_EQ(r.Terms[0].Amplitude, 1);
  EXPECT_EQ(r.Terms[1].Amplitude, 0);
}

TEST(TrappingIntensities, TwoStateExample) {
  // kappa1 = 1/ns, tau_f = 0.15 ns, tau1 = 0.25 ns: I1 = 1/(1 + 20/3 - 4) = 3/11.
  const TrapIntensities i = TrappingIntensities(0, 1, 0.15, 0, 0.25, false);
  EXPECT_NEAR(i.I1, 3.0 / 11, 1e-15);
  EXPECT_NEAR(i.I1, 0.2727, 1e-4);
  EXPECT_EQ(i.I2, 0);
  // TrappingTerms takes kappa1 first and TrappingIntensities kappa2 first, so the 0 and the 1
  // trade places between the two calls.
  const TrappingTermsResult r = TrappingTerms(1, 0, 0.15, 0.25, 0, false);
  ASSERT_EQ(r.Terms.size(), 2u);
  EXPECT_NEAR(r.Terms[0].Tau, 1 / (1 + 1 / 0.15), 1e-15);
  EXPECT_NEAR(r.Terms[0].Tau, 0.1304, 1e-4);
  EXPECT_NEAR(r.Terms[0].Amplitude, 8.0 / 11, 1e-15);
  EXPECT_NEAR(r.Terms[1].Tau, 0.25, 1e-15);
  EXPECT_NEAR(r.Terms[1].Amplitude, 3.0 / 11, 1e-15);
}

TEST(TrappingIntensities, ThreeState) {
  const double k1 = 0.8, k2 = 1.7, tf = 0.16, t1 = 0.28, t2 = 0.42;
  // K = 0.8 + 6.25 + 1.7 = 8.75 per ns. That makes I1 about 0.154 and I2 about 0.267, and leaves
  // 0.579 to the free state.
  const double K = k1 + 1 / tf + k2;
  const TrapIntensities i = TrappingIntensities(k2, k1, tf, t2, t1, true);
  EXPECT_NEAR(i.I1, k1 / (K - 1 / t1), 1e-14);
  EXPECT_NEAR(i.I2, k2 / (K - 1 / t2), 1e-14);
  const TrappingTermsResult r = TrappingTerms(k1, k2, tf, t1, t2, true);
  ASSERT_EQ(r.Terms.size(), 3u);
  EXPECT_NEAR(r.Terms[0].Tau, 1 / K, 1e-15);
  EXPECT_NEAR(r.Terms[0].Amplitude, 1 - i.I1 - i.I2, 1e-14);
  EXPECT_NEAR(r.Terms[1].Amplitude, i.I1, 1e-14);
  EXPECT_NEAR(r.Terms[2].Amplitude, i.I2, 1e-14);
  EXPECT_NEAR(AmplitudeSum(r.Terms), 1, 1e-14);
}

TEST(TrappingIntensities, ThreeStateTakesNoFreeRateForANonPositiveFreeLifetime) {
  for (double tf : {0.0, -0.2}) {
    // Only the kappas remain in the denominator: k = 3, so I1 = 2 / (3 - 3.333) = -6 and I2 = 1 /
    // (3 - 2.5) = 2. The test pins the formula, not a physically sensible share.
    const TrapIntensities i = TrappingIntensities(1, 2, tf, 0.4, 0.3, true);
    EXPECT_NEAR(i.I1, 2 / (3 - 1 / 0.3), 1e-14) << tf;
    EXPECT_NEAR(i.I2, 1 / (3 - 1 / 0.4), 1e-14) << tf;
  }
}

TEST(TrappingIntensities, EditorOrderAndTheTwoStateModelAsThreeState) {
  // The editor computes STM as the three-state model with kappa2 = 0 and a
  // second lifetime of 10000 ns; it must give the two-state I1.
  const TrapIntensities two = TrappingIntensities(0, 1.3, 0.17, 0, 0.31, false);
  const TrapIntensities three = EditorTrappingIntensities(0.17, 0, 1.3, 10000, 0.31, true);
  EXPECT_NEAR(three.I1, two.I1, 1e-15);
  // Exactly 0, because kappa2 = 0 returns before the 10000 ns lifetime enters the result.
  EXPECT_EQ(three.I2, 0);
}

TEST(TrappingIntensities, VanishingDenominatorStaysFinite) {
  // kappa1 + 1/tau_f = 1/tau1: the intensity formula divides by zero.
  const double tf = 0.2, t1 = 0.125, k1 = 1 / t1 - 1 / tf;  // = 3
  // The denominator is replaced by a gap of 8e-6, which makes I1 about 375000: large, but finite.
  const TrapIntensities i = TrappingIntensities(0, k1, tf, 0, t1, false);
  EXPECT_TRUE(std::isfinite(i.I1));
  for (bool three : {false, true}) {
    const TrappingTermsResult r = TrappingTerms(k1, 0, tf, t1, t1, three);
    EXPECT_TRUE(AllFinite(r.Terms)) << three;
    // Amplitudes near +375000 and -375000 have to cancel to 1 here, so rounding allows only 1e-9
    // instead of the 1e-14 used for well separated rates.
    EXPECT_NEAR(AmplitudeSum(r.Terms), 1, 1e-9) << three;
    // The two rates are kept apart by a relative 1e-6 at most.
    EXPECT_NEAR(r.Terms[1].Tau, t1, 2e-6 * t1);
    EXPECT_NE(r.Terms[1].Tau, r.Terms[0].Tau);
  }
}

TEST(TrappingIntensities, DegenerateLifetimesStayFinite) {
  struct Case {
    double Kappa1, Kappa2, TauFree, Tau1, Tau2;
  };
  // The cases cover a zero and a negative free lifetime, zero trapped lifetimes, everything at 0,
  // and values outside the kernel's range. The clamp turns 0 and 1e-9 into 1e-5 ns and 2000 into
  // 1000 ns, and -0.15 counts as 0.15. With everything at 0 both rates become 1e5 and have to be
  // moved apart.
  for (const Case& c : {Case{1, 0, 0, 0.3, 0}, Case{1, 0, -0.15, 0.3, 0}, Case{1, 1, 0.15, 0, 0},
                        Case{0, 0, 0, 0, 0}, Case{2, 3, 1e-9, 2000, 1e-9}}) {
    for (bool three : {false, true}) {
      const TrappingTermsResult r = TrappingTerms(c.Kappa1, c.Kappa2, c.TauFree, c.Tau1, c.Tau2, three);
      EXPECT_TRUE(AllFinite(r.Terms)) << c.TauFree << " " << c.Tau1 << " " << three;
      EXPECT_NEAR(AmplitudeSum(r.Terms), 1, 1e-12);
    }
  }
}

// g(x) = x/tan(x) + alpha - 1
double G(double x, double alpha) { return x / std::tan(x) + alpha - 1; }

TEST(DiffusionModes, RootsLieInTheirIntervals) {
  const double pi = std::numbers::pi;
  // A small alpha pushes the first root towards 0, since x is then about sqrt(3 alpha), or 0.017
  // for 1e-4. A large alpha pushes it towards the upper end. Index 2000 is the last root
  // DiffusionModes may ask for.
  for (double alpha : {1e-4, 0.05, 0.5, 1.0, 3.0, 40.0}) {
    for (int i : {1, 2, 3, 10, 500, 2000}) {
      // Near i = 2000, x is about 6280 and g changes by at least that much per unit of x. An error
      // of 1e-10 in x then moves g by 6e-7, so the check below also accepts a sign change around
      // x.
      const double x = DiffusionRoot(i, alpha);
      EXPECT_GT(x, (i - 1) * pi) << alpha << " " << i;
      EXPECT_LT(x, i * pi) << alpha << " " << i;
      // Bisection ends on |g| < 1e-10 or on an interval of 1e-10.
      EXPECT_TRUE(std::fabs(G(x, alpha)) < 1e-9 || G(x - 1e-9, alpha) * G(x + 1e-9, alpha) <= 0)
          << alpha << " " << i;
    }
  }
  // alpha = 1: x/tan(x) = 0 at odd multiples of pi/2.
  for (int i : {1, 2, 7}) EXPECT_NEAR(DiffusionRoot(i, 1.0), (i - 0.5) * pi, 1e-9);
}

TEST(DiffusionModes, AlphaZeroGivesAZeroModel) {
  // alpha = 0 makes the prefactor C zero, so the first mode has p = 0 and already meets the stop
  // rule. Slot 0 and that one mode give the two terms expected further down.
  const DiffusionModesResult m = DiffusionModes(100, 0, 0.35, 0.16, 1);
  EXPECT_EQ(m.N, 1);
  EXPECT_EQ(m.It, 0);
  EXPECT_EQ(m.SumP, 0);
  EXPECT_EQ(m.P[1], 0);
  // The first root is the lower end of the first interval.
  EXPECT_EQ(DiffusionRoot(1, 0), static_cast<double>(1e-8L));
  const std::vector<ExpTerm> terms = DiffusionTrappingTerms(m);
  ASSERT_EQ(terms.size(), 2u);
  EXPECT_EQ(AmplitudeSum(terms), 0);
  EXPECT_TRUE(AllFinite(terms));
}

// Fields in the argument order of DiffusionModes: nm, alpha times 1000, two lifetimes in ns, and
// um.
struct DtmCase {
  double LPlus, AlphaX1000, TauTrap, TauBulk, Diameter;
};
// L+ over the grain radius runs from 0.08 (200 nm in a 5 um grain) to 1.5 (150 nm in a 0.2 um
// grain), and alpha from 0.02 to 5, so slow and fast diffusion are both covered.
const DtmCase kDtmCases[] = {
    {50, 100, 0.35, 0.16, 0.5}, {200, 1000, 0.35, 0.16, 0.5}, {200, 5000, 0.4, 0.12, 5},
    {100, 1000, 0.25, 0.2, 2},  {150, 20, 0.30, 0.14, 0.2},
};

TEST(DiffusionModes, AmplitudesMakeAUnitAreaAndTheStopRuleHolds) {
  for (const DtmCase& c : kDtmCases) {
    const DiffusionModesResult m = DiffusionModes(c.LPlus, c.AlphaX1000, c.TauTrap, c.TauBulk, c.Diameter);
    ASSERT_GE(m.N, 1);
    ASSERT_EQ(m.P.size(), static_cast<std::size_t>(m.N + 1));
    // The modes left after the stop rule hold less than 1e-7 together.
    EXPECT_NEAR(m.It + m.SumP, 1, 1e-7) << c.AlphaX1000 << " " << c.Diameter;
    EXPECT_EQ(m.P[0], m.It);
    EXPECT_DOUBLE_EQ(m.Lambda[0], 1 / (c.TauTrap * 1e-9));
    // The mode that ends the loop is stored too, so the last amplitude lies below the limit and
    // each earlier one does not. A series cut off at 2000 roots without meeting the rule would
    // fail here.
    EXPECT_LT(std::fabs(m.P[m.N]), 1e-13);
    for (int i = 1; i < m.N; ++i) EXPECT_GE(std::fabs(m.P[i]), 1e-13) << i;
    // Diffusion to the surface adds to the bulk rate by the factor v > 1, so every mode decays
    // faster than the bulk.
    for (int i = 1; i <= m.N; ++i) EXPECT_GT(m.Lambda[i], 1 / (c.TauBulk * 1e-9));
  }
}

TEST(DiffusionModes, FastDiffusionBecomesTheTwoStateModel) {
  // With L+ much larger than the grain, the density stays uniform and the
  // surface traps at kappa = 3 alpha (L/R)^2 / tau_b.
  const double tb = 0.16, tt = 0.35, kappa = 2.0, R = 0.5e-6, L = 10000e-9;
  // L/R = 20, so alpha = 0.32 / 1200, about 2.67e-4. The first root then has x^2 near 3 alpha, and
  // (L x / R)^2 is about 0.32. Times the bulk rate of 6.25 that gives back kappa = 2.
  const double alpha = kappa * tb / (3 * (L / R) * (L / R));
  const DiffusionModesResult m = DiffusionModes(L * 1e9, alpha * 1000, tt, tb, 2 * R * 1e6);
  const TrapIntensities stm = TrappingIntensities(0, kappa, tb, 0, tt, false);
  EXPECT_NEAR(m.It, stm.I1, 1e-4);
  EXPECT_NEAR(m.Lambda[1] * 1e-9, kappa + 1 / tb, 1e-3);
}

TEST(DiffusionModes, ModesBeyondTheTenthAreCombinedIntoOne) {
  for (const DtmCase& c : kDtmCases) {
    const DiffusionModesResult m = DiffusionModes(c.LPlus, c.AlphaX1000, c.TauTrap, c.TauBulk, c.Diameter);
    // Fatal on purpose: with ten modes or fewer there is no combined term, and terms[11] would be
    // out of range.
    ASSERT_GT(m.N, 10);
    const std::vector<ExpTerm> terms = DiffusionTrappingTerms(m);
    ASSERT_EQ(terms.size(), 12u);
    // Starts at 0, so the trapped state is checked along with the ten modes that keep their own
    // term.
    for (int j = 0; j <= 10; ++j) {
      EXPECT_DOUBLE_EQ(terms[j].Tau, 1e9 / m.Lambda[j]);
      EXPECT_EQ(terms[j].Amplitude, m.P[j]);
    }
    double rest = 0, restTime = 0;
    for (int i = 11; i <= m.N; ++i) {
      rest += m.P[i];
      restTime += m.P[i] * 1e9 / m.Lambda[i];
    }
    EXPECT_NEAR(terms[11].Amplitude, rest, 1e-15);
    // The combined term keeps the mean lifetime of the modes it replaces.
    EXPECT_NEAR(terms[11].Amplitude * terms[11].Tau, restTime, 1e-12 * std::fabs(restTime));
  }
  // Ten modes or fewer are kept as they are.
  DiffusionModesResult few;
  // N counts the modes without slot 0, so a table built by hand needs N + 1 entries in both P and
  // Lambda.
  few.N = 3;
  few.P = {0.1, 0.6, 0.2, 0.1};
  few.Lambda = {2e9, 5e9, 9e9, 2e10};
  EXPECT_EQ(DiffusionTrappingTerms(few).size(), 4u);
}

TEST(DiffusionModes, GrainWithoutSizeOrDegenerateLifetimesStayFinite) {
  // A diameter of 0 or below returns before any root is sought, L+ = 0 ends at the first mode,
  // zero lifetimes are clamped, and the last case makes the trapped and bulk lifetimes equal.
  for (const DtmCase& c : {DtmCase{100, 1000, 0.35, 0.16, 0}, DtmCase{100, 1000, 0.35, 0.16, -1},
                           DtmCase{0, 1000, 0.35, 0.16, 1}, DtmCase{100, 1000, 0, 0.16, 1},
                           DtmCase{100, 1000, 0.35, 0, 1}, DtmCase{100, 1000, 0.16, 0.16, 1}}) {
    const DiffusionModesResult m = DiffusionModes(c.LPlus, c.AlphaX1000, c.TauTrap, c.TauBulk, c.Diameter);
    EXPECT_TRUE(std::isfinite(m.It)) << c.LPlus << " " << c.Diameter;
    EXPECT_TRUE(std::isfinite(m.SumP));
    EXPECT_TRUE(AllFinite(DiffusionTrappingTerms(m)));
  }
  // No mode at all, unlike L+ = 0 or alpha = 0, which still store one mode of amplitude 0.
  EXPECT_EQ(DiffusionModes(100, 1000, 0.35, 0.16, 0).N, 0);
}

TEST(ValidateTrappingInput, RefusesWhatCannotBeCalculated) {
  struct Case {
    TrappingInput In;
    bool Refused;
  };
  // Values follow the field order: FreeTau, ModelPar1, ModelPar2, Tau1, Tau2, GrainDiameter. In
  // the first ThreeStm row 1 + 3 + 1/0.2 = 9 equals 1/Tau2, so the second trap is the one that
  // clashes. The Dtm rows leave FreeTau at 0 because that model does not read it.
  const Case cases[] = {
      {{ModelKind::Stm, 0.15, 1, 0, 0.25, 0, 0}, false},
      {{ModelKind::Stm, 0, 1, 0, 0.25, 0, 0}, true},
      {{ModelKind::Stm, 0.00005, 1, 0, 0.25, 0, 0}, true},
      {{ModelKind::Stm, -0.15, 1, 0, 0.25, 0, 0}, false},  // shown and fitted as |tau_f|
      {{ModelKind::Stm, 0.2, 3, 0, 0.125, 0, 0}, true},    // kappa1 + 1/tau_f = 1/tau1
      {{ModelKind::Stm, 0.15, 1, 0, 0, 0, 0}, true},
      {{ModelKind::ThreeStm, 0.2, 1, 3, 0.3, 1 / 9.0, 0}, true},
      {{ModelKind::ThreeStm, 0.2, 1, 2, 0.3, 0.4, 0}, false},
      {{ModelKind::ThreeStm, 0, 1, 2, 0.3, 0.4, 0}, true},
      {{ModelKind::Dtm, 0, 1000, 100, 0.35, 0.16, 1}, false},
      {{ModelKind::Dtm, 0, 1000, 100, 0.35, 0.16, 0}, true},
      {{ModelKind::Dtm, 0, 1000, 100, 0.35, 0, 1}, true},
      {{ModelKind::Dtm, 0, 0, 100, 0.35, 0.16, 1}, true},  // alpha 0: no model curve
      {{ModelKind::Dtm, 0, 1000, 0, 0.35, 0.16, 1}, true},
      {{ModelKind::None, 0, 0, 0, 0, 0, 0}, false},
  };
  for (const Case& c : cases) {
    const auto msg = ValidateTrappingInput(c.In);
    EXPECT_EQ(msg.has_value(), c.Refused) << static_cast<int>(c.In.Model) << " tau_f " << c.In.FreeTau
                                          << " k1 " << c.In.ModelPar1 << " d " << c.In.GrainDiameter;
    if (msg) {
      EXPECT_FALSE(msg->empty());
    }
  }
}

// Whatever the minimiser or a parameter file hands in, the model's terms stay
// finite: zeros, signs, extremes and near-coincident rates in every argument.
TEST(TrappingModels, AnyInputGivesFiniteTerms) {
  // Some values can meet in a vanishing denominator, such as 3 + 1/0.2 = 1/0.125, so the draw
  // reaches coincident rates as well as extremes.
  const double special[] = {0, -0.0, 1e-300, 1e-9, 0.125, 0.2, 0.35, 1, 3, 8, 250, 1e6, 1e300, -0.2, -5};
  // The fixed seed repeats the same draws on each run with a given standard library, and a failure
  // prints the arguments that caused it.
  std::mt19937 rng(42);
  std::uniform_int_distribution<int> pick(0, static_cast<int>(std::size(special)) - 1);
  auto any = [&] { return special[pick(rng)]; };
  for (int n = 0; n < 3000; ++n) {
    // Separate declarators are evaluated from left to right, so the order of the draws is well
    // defined.
    const double k1 = any(), k2 = any(), tf = any(), t1 = any(), t2 = any();
    for (bool three : {false, true}) {
      const TrappingTermsResult r = TrappingTerms(k1, k2, tf, t1, t2, three);
      ASSERT_TRUE(AllFinite(r.Terms)) << k1 << " " << k2 << " " << tf << " " << t1 << " " << t2;
    }
  }
  // Fewer rounds than above: a single call may search up to 2000 roots by bisection.
  for (int n = 0; n < 300; ++n) {
    const double lp = any(), a = any(), tt = any(), tb = any(), d = any();
    const DiffusionModesResult m = DiffusionModes(lp, a, tt, tb, d);
    ASSERT_TRUE(std::isfinite(m.It) && std::isfinite(m.SumP)) << lp << " " << a << " " << tt << " " << tb << " " << d;
    ASSERT_TRUE(AllFinite(DiffusionTrappingTerms(m))) << lp << " " << a << " " << tt << " " << tb << " " << d;
  }
}

}  // namespace
}  // namespace vor

namespace vor {
namespace {

// The diffusion modes are kept between evaluations; a changed input must give
// the curve a fresh context gives, never the previous modes.
TEST(DiffusionTrappingCurve, KeptModesFollowEveryInput) {
  // Tau[1] is the bulk lifetime and Tau[2] the trapped one, and ModelPar1 = 1500 means alpha =
  // 1.5.
  auto setUp = [](TModelContext& ctx) {
    ctx.Trap.Dtm = true;
    ctx.Trap.ModelPar1 = 1500;
    ctx.Trap.ModelPar2 = 180;
    ctx.Trap.GrainDiameter = 0.6;
    ctx.Sample.Count = 2;
    ctx.Sample.Tau[1] = 0.15;
    ctx.Sample.Tau[2] = 0.34;
  };
  using Change = void (*)(TModelContext&);
  // One change for each of the five values in the key of the kept modes. An input missing from
  // that key would leave the old modes in use, and its case would fail.
  const Change changes[] = {
      [](TModelContext& c) { c.Trap.ModelPar1 = 900; },
      [](TModelContext& c) { c.Trap.ModelPar2 = 60; },
      [](TModelContext& c) { c.Sample.Tau[1] = 0.17; },
      [](TModelContext& c) { c.Sample.Tau[2] = 0.40; },
      [](TModelContext& c) { c.Trap.GrainDiameter = 2.0; },
  };
  for (std::size_t i = 0; i < std::size(changes); ++i) {
    TModelContext kept = GaussianTestContext(400, 0.025, 60.3, 0.25);
    setUp(kept);
    // Both start at zero, as `expected` does, so channels outside 1..390 compare equal and only
    // the drawn range matters.
    VecType before(kept.Theory.size(), 0.0), after(kept.Theory.size(), 0.0);
    DiffusionTrappingCurve(kept, 1, 390, kept.Esg[1], kept.Work, before);
    changes[i](kept);
    // The same context is used again without any reset, so the key comparison alone has to notice
    // the change.
    DiffusionTrappingCurve(kept, 1, 390, kept.Esg[1], kept.Work, after);

    TModelContext fresh = GaussianTestContext(400, 0.025, 60.3, 0.25);
    setUp(fresh);
    changes[i](fresh);
    VecType expected(fresh.Theory.size(), 0.0);
    DiffusionTrappingCurve(fresh, 1, 390, fresh.Esg[1], fresh.Work, expected);

    // Shows that the change alters the curve at all; without it, the equality below could hold
    // even with stale modes.
    EXPECT_NE(before, after) << "change " << i;
    // Exact equality is fair, since both contexts run the same arithmetic on the same inputs.
    EXPECT_EQ(after, expected) << "change " << i;
    EXPECT_EQ(kept.Trap.TrapFract2, fresh.Trap.TrapFract2) << "change " << i;
  }
}

}  // namespace
}  // namespace vor
