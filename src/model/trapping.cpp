/*
 * Turns trapping rates and lifetimes into short lists of exponentials and sums them through the
 * channel kernel. SelectModelCurves installs a hook; the hook derives its terms from the context,
 * stores the fractions in ctx.Trap, and hands the terms to AddTermCurves. The rate models
 * recompute their terms on each call, while the diffusion model keeps its modes in ctx.Trap until
 * one of five inputs changes. UpdateTrapFractions takes the same route without drawing, so the
 * switches have to be tested in the same order there as in SelectModelCurves. Close rates are
 * moved apart before an intensity is computed, and the moved rate is also the one drawn.
 */
#include "model/trapping.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "model/etla.h"
#include "model/resolution.h"

namespace vor {

namespace {

using Real = long double;

// Lifetimes the kernel can compute; it clamps to the same range.
constexpr double kMinTau = 1e-5;
constexpr double kMaxTau = 1000;

// Two rates closer than this (relative) are moved apart to it. An intensity
// divides by their difference; at exact equality the limit is a t*exp(-t/tau)
// shape that two exponentials this close still draw to 1e-6, with amplitudes
// of about 1e6 whose rounding stays near 1e-10.
constexpr Real kRateGap = 1e-6L;

double KernelTau(double tau) {
  const double t = std::fabs(tau);
  if (!(t >= kMinTau)) return kMinTau;  // also NaN
  return t > kMaxTau ? kMaxTau : t;
}

// A trap rate that keeps its distance from the free-state rate `free`.
Real ApartFrom(Real free, Real rate) {
  const Real gap = kRateGap * std::max(std::fabs(free), std::fabs(rate));
  if (std::fabs(free - rate) >= gap || gap == 0) return rate;
  // The moved rate lands below `free` whichever side it came from: free = rate = 8 gives 7.999992.
  return free - gap;
}

// kappa/(free - rate) with the denominator kept away from zero.
double Fraction(Real kappa, Real free, Real rate) {
  // Returning before the division keeps an untrapped state at exactly 0, even when its lifetime is
  // 0 and its rate infinite.
  if (kappa == 0) return 0;
  Real d = free - rate;
  // Two infinite rates, from two zero lifetimes, have no difference to divide by.
  if (std::isnan(d)) return 0;
  const Real gap = kRateGap * std::max(std::fabs(free), std::fabs(rate));
  if (std::fabs(d) < gap) d = gap;
  if (d == 0) return 0;
  return static_cast<double>(kappa / d);
}

}  // namespace

// Works on the lifetimes as given, without the kernel's clamp, so extreme values can differ from
// what TrappingTerms returns.
TrapIntensities TrappingIntensities(double kappa2, double kappa1, double tauFree, double tau2,
                                    double tau1, bool threeState) {
  TrapIntensities r;
  const Real l1 = 1.0L / tau1;
  if (!threeState) {
    const Real lf = 1.0L / tauFree;
    r.I1 = Fraction(kappa1, kappa1 + lf, l1);
    return r;
  }
  // Only this branch drops the free rate for a lifetime of 0 or less; the two-state branch above
  // inverts tauFree whatever its sign.
  const Real lf = tauFree <= 0 ? 0.0L : 1.0L / tauFree;
  const Real k = Real{kappa1} + lf + kappa2;
  r.I1 = Fraction(kappa1, k, l1);
  r.I2 = Fraction(kappa2, k, 1.0L / tau2);
  return r;
}

// Five of the arguments are doubles, so a wrong order compiles: tauFree moves from first place to
// third here.
TrapIntensities EditorTrappingIntensities(double tauFree, double kappa2, double kappa1,
                                          double tau2, double tau1, bool threeState) {
  return TrappingIntensities(kappa2, kappa1, tauFree, tau2, tau1, threeState);
}

TrappingTermsResult TrappingTerms(double kappa1, double kappa2, double tauFree, double tau1,
                                  double tau2, bool threeState) {
  // The kernel's view: lifetimes as the kernel will clamp them, so the
  // intensities match the rates that are drawn.
  TrappingTermsResult r;
  // A kappa2 left over from another model would otherwise raise the free-state rate.
  if (!threeState) kappa2 = 0;
  const Real free = Real{kappa1} + kappa2 + 1.0L / KernelTau(tauFree);
  const Real l1 = ApartFrom(free, 1.0L / KernelTau(tau1));
  r.Intensities.I1 = Fraction(kappa1, free, l1);
  if (!threeState) {
    // The free state takes what is left of 1, so the area holds even when a share leaves 0..1.
    // With kappa1 = 3, tauFree = 0.2 and tau1 = 0.15 the rates are 8 and 6.667, I1 is 2.25 and the
    // free state gets -1.25.
    r.Terms = {FromRate(static_cast<double>(free), 1 - r.Intensities.I1),
               FromRate(static_cast<double>(l1), r.Intensities.I1)};
    return r;
  }
  const Real l2 = ApartFrom(free, 1.0L / KernelTau(tau2));
  r.Intensities.I2 = Fraction(kappa2, free, l2);
  r.Terms = {FromRate(static_cast<double>(free), 1 - r.Intensities.I1 - r.Intensities.I2),
             FromRate(static_cast<double>(l1), r.Intensities.I1),
             FromRate(static_cast<double>(l2), r.Intensities.I2)};
  return r;
}

namespace {

// Falls steadily between two multiples of pi towards minus infinity, starting from alpha near 0 or
// from plus infinity in later intervals; for alpha > 0 each interval therefore holds exactly one
// root.
Real RootFunction(Real x, Real alpha) { return x / std::tan(x) + alpha - 1; }

}  // namespace

double DiffusionRoot(int i, double alpha) {
  const Real pi = std::numbers::pi_v<Real>;
  const Real a = alpha;
  // The small offsets keep tan(x) off its zeros at the multiples of pi.
  Real lo = (i - 1) * pi + 1e-8L;
  Real hi = i * pi - 1e-9L;
  Real glo = RootFunction(lo, a);
  if (std::fabs(glo) < 1e-10L) return static_cast<double>(lo);
  if (std::fabs(RootFunction(hi, a)) < 1e-10L) return static_cast<double>(hi);
  Real mid;
  // An interval of pi needs about 35 halvings to fall below 1e-10. If the ends have the same sign,
  // as for a huge alpha, lo climbs and the result is a point next to hi.
  do {
    mid = (lo + hi) / 2;
    const Real gm = RootFunction(mid, a);
    if (std::fabs(gm) < 1e-10L) break;
    if (gm * glo >= 0) {
      lo = mid;
      glo = gm;
    } else {
      hi = mid;
    }
  } while (hi - lo >= 1e-10L);
  return static_cast<double>(mid);
}

DiffusionModesResult DiffusionModes(double lPlusNm, double alphaX1000, double tauTrap,
                                    double tauBulk, double grainDiameterUm) {
  DiffusionModesResult r;
  // Slot 0 belongs to the trapped state. Its amplitude needs the sum over all modes, so it is
  // filled in last.
  r.P.push_back(0);
  r.Lambda.push_back(0);
  const Real alpha = Real{alphaX1000} / 1000;
  const Real L = Real{lPlusNm} * 1e-9L;
  const Real R = Real{grainDiameterUm} / 2 * 1e-6L;
  const Real tb = Real{KernelTau(tauBulk)} * 1e-9L;
  const Real lt = 1 / (Real{KernelTau(tauTrap)} * 1e-9L);
  // Set before the early return, because DiffusionTrappingTerms divides by it even when N is 0.
  // Rates here are per second.
  r.Lambda[0] = static_cast<double>(lt);
  // A grain without size has no modes to draw: the curve is zero, as for
  // alpha = 0, rather than the 0 * inf of the formulas.
  if (!(R > 0) || !std::isfinite(static_cast<double>(R))) return r;
  const Real C = 3 * alpha * (L / R) * (L / R);
  const Real lb = 1 / tb;
  Real sumP = 0, sumT = 0;
  for (int i = 1; i <= kMaxDiffusionRoots; ++i) {
    const Real x = DiffusionRoot(i, static_cast<double>(alpha));
    const Real v = 1 + (L * x / R) * (L * x / R);
    Real p = 0;
    Real li = v / tb;
    // With alpha or L+ at 0, p stays 0 and the loop stops after its first mode, leaving N = 1.
    if (C != 0) {
      Real wd = x * x + alpha * (alpha - 1);
      if (wd == 0) wd = 1e-300L;
      const Real w = 2 * alpha / wd;
      li = ApartFrom(lt, li);
      const Real db = li - lb;
      if (db != 0) {
        // For L+ 200 nm, alpha 1, lifetimes 0.35 and 0.16 ns and a 0.5 um grain: C = 1.92, x =
        // pi/2, v = 2.579, w = 0.811, and the first p is about 0.252.
        p = C / v * w * (lb / db - lt / (li - lt));
      } else {
        // L+ so short against the grain that v rounds to 1: C lb/(li - lb)
        // tends to 3 alpha / x^2, where the formula gives 0 * inf.
        p = 3 * alpha * w / (v * x * x) - C / v * w * lt / (li - lt);
      }
      sumT += w * lb / (li - lt);
    }
    sumP += p;
    r.P.push_back(static_cast<double>(p));
    r.Lambda.push_back(static_cast<double>(li));
    r.N = i;
    // Tested after the mode is stored, so the last mode kept may be the one below the limit.
    if (std::fabs(p) < 1e-13L) break;
  }
  r.It = static_cast<double>(C * sumT);
  r.SumP = static_cast<double>(sumP);
  r.P[0] = r.It;
  return r;
}

std::vector<ExpTerm> DiffusionTrappingTerms(const DiffusionModesResult& modes) {
  std::vector<ExpTerm> terms;
  const int kept = modes.N > kDiffusionModesKept ? kDiffusionModesKept : modes.N;
  for (int j = 0; j <= kept; ++j) terms.push_back({1e9 / modes.Lambda[j], modes.P[j]});
  if (modes.N > kDiffusionModesKept) {
    // Modes of 0.02 at 1e11 and 0.01 at 2e11 give p = 0.03 and slow = 2.5e-13, hence a rate of
    // 1.2e11.
    Real p = 0, slow = 0;
    for (int i = kDiffusionModesKept + 1; i <= modes.N; ++i) {
      p += modes.P[i];
      slow += Real{modes.P[i]} / modes.Lambda[i];
    }
    // The rate keeps the combined modes' mean lifetime.
    Real rate = slow != 0 ? p / slow : Real{modes.Lambda[kDiffusionModesKept + 1]};
    if (!std::isfinite(static_cast<double>(rate))) rate = modes.Lambda[kDiffusionModesKept + 1];
    terms.push_back({static_cast<double>(1e9L / rate), static_cast<double>(p)});
  }
  return terms;
}

void AddTermCurves(const TModelContext& ctx, int start, int end, const TEsgComponent& esg,
                   const std::vector<ExpTerm>& terms, KernelWork& work, VecType& out) {
  // The size is cast before subtracting, so an empty `out` gives -1 and no channel is touched.
  const int last = std::min<int>(end, static_cast<int>(out.size()) - 1);
  for (int j = std::max(start, 0); j <= last; ++j) out[j] = 0;
  for (const ExpTerm& t : terms) {
    // A zero share adds nothing; a non-finite one would only spread NaN. An
    // infinite lifetime (rate 0) is the kernel's longest, as it clamps.
    if (t.Amplitude == 0 || !std::isfinite(t.Amplitude) || std::isnan(t.Tau)) continue;
    ComponentCurve(ctx, start, end, t.Tau, 0, esg, work, work.Term);
    for (int j = std::max(start, 0); j <= last; ++j) out[j] += t.Amplitude * work.Term[j];
  }
}

namespace {

// Trap with Dtm means three states; Dtm alone is the diffusion model.
TrappingTermsResult TermsOf(const TModelContext& ctx) {
  const TTrapModel& m = ctx.Trap;
  return TrappingTerms(m.ModelPar1, m.ModelPar2, m.FreeTau, ctx.Sample.Tau[1], ctx.Sample.Tau[2],
                       m.Trap && m.Dtm);
}

// The key follows the argument order of DiffusionModes: component 2 is the trapped lifetime,
// component 1 the bulk one. The reference points into ctx.Trap and its contents change with the
// next recomputation.
const DiffusionModesResult& ModesOf(TModelContext& ctx) {
  TTrapModel& m = ctx.Trap;
  const std::array<double, 5> key{m.ModelPar2, m.ModelPar1, ctx.Sample.Tau[2], ctx.Sample.Tau[1],
                                  m.GrainDiameter};
  if (!m.ModesValid || key != m.ModesKey) {
    m.Modes = DiffusionModes(key[0], key[1], key[2], key[3], key[4]);
    m.ModesKey = key;
    m.ModesValid = true;
  }
  return m.Modes;
}

}  // namespace

void TrappingCurve(TModelContext& ctx, int start, int end, const TEsgComponent& esg,
                   KernelWork& work, VecType& out) {
  const TrappingTermsResult r = TermsOf(ctx);
  ctx.Trap.TrapFract1 = r.Intensities.I1;
  ctx.Trap.TrapFract2 = r.Intensities.I2;
  AddTermCurves(ctx, start, end, esg, r.Terms, work, out);
}

void DiffusionTrappingCurve(TModelContext& ctx, int start, int end, const TEsgComponent& esg,
                            KernelWork& work, VecType& out) {
  const DiffusionModesResult& m = ModesOf(ctx);
  // TrapFract1 is the share of the diffusion modes here and TrapFract2 the trapped share; in the
  // rate models both are trapped shares.
  ctx.Trap.TrapFract1 = m.SumP;
  ctx.Trap.TrapFract2 = m.It;
  AddTermCurves(ctx, start, end, esg, DiffusionTrappingTerms(m), work, out);
}

void UpdateTrapFractions(TModelContext& ctx) {
  // ETLA takes precedence, and the fractions keep their old values.
  if (ctx.Etla.On) return;
  if (ctx.Trap.Trap) {
    const TrappingTermsResult r = TermsOf(ctx);
    ctx.Trap.TrapFract1 = r.Intensities.I1;
    ctx.Trap.TrapFract2 = r.Intensities.I2;
  } else if (ctx.Trap.Dtm) {
    const DiffusionModesResult& m = ModesOf(ctx);
    ctx.Trap.TrapFract1 = m.SumP;
    ctx.Trap.TrapFract2 = m.It;
  }
}

void SelectModelCurves(TModelContext& ctx) {
  // Cleared first so that a hook from an earlier selection cannot survive. Trap is tested before
  // Dtm because the three-state model sets both.
  ctx.TrapEsgCurve = nullptr;
  ctx.EtlaCurve = nullptr;
  if (ctx.Etla.On) {
    ctx.EtlaCurve = EtlaComponentCurve;
  } else if (ctx.Trap.Trap) {
    ctx.TrapEsgCurve = TrappingCurve;  // two- and three-state
  } else if (ctx.Trap.Dtm) {
    ctx.TrapEsgCurve = DiffusionTrappingCurve;
  }
}

// The limits are written as negated comparisons so that NaN is refused too.
std::optional<std::string> ValidateTrappingInput(const TrappingInput& in) {
  const bool trap = in.Model == ModelKind::Stm || in.Model == ModelKind::ThreeStm;
  if (trap) {
    if (!(std::fabs(in.FreeTau) > 0.0001))
      return std::string("The free positron lifetime has to be > 0.0001 ns");
    if (!(std::fabs(in.Tau1) > 0) || (in.Model == ModelKind::ThreeStm && !(std::fabs(in.Tau2) > 0)))
      return std::string("The lifetimes of the trapped positrons have to be > 0");
    const double kappa2 = in.Model == ModelKind::ThreeStm ? in.ModelPar2 : 0;
    const Real free = Real{in.ModelPar1} + kappa2 + 1.0L / std::fabs(in.FreeTau);
    auto clash = [free](double tau) {
      const Real l = 1.0L / std::fabs(tau);
      return std::fabs(free - l) < kRateGap * std::max(free, l);
    };
    // With kappa2 = 0 the second intensity is 0 whatever Tau2 is, so a coincidence there does no
    // harm.
    if (clash(in.Tau1) || (in.Model == ModelKind::ThreeStm && in.ModelPar2 != 0 && clash(in.Tau2)))
      return std::string(
          "kappa + 1/(free positron lifetime) equals 1/(trapped lifetime): the trapped "
          "intensity cannot be calculated");
  }
  if (in.Model == ModelKind::Dtm) {
    if (!(in.GrainDiameter > 0))
      return std::string("The grain diameter (key value of the spectrum) has to be > 0");
    if (!(std::fabs(in.Tau1) > 0) || !(std::fabs(in.Tau2) > 0))
      return std::string("The bulk and trapped lifetimes have to be > 0");
    // Either at 0 makes the whole model curve 0: nothing left to fit.
    if (in.ModelPar1 == 0 || in.ModelPar2 == 0)
      return std::string("alpha and L+ have to be different from 0 in the diffusion trapping model");
  }
  return std::nullopt;
}

}  // namespace vor
