// The kernel against an independent reference: exact channel integrals of an
// exponential convolved with a Gaussian, from the C library's long double erfc
// in a form that neither overflows nor cancels, plus numerical convolution for
// the tails and many-point quadrature for the log-normal average.

#include "model/resolution.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace vor {
namespace {

using Real = long double;

// exp(x^2) erfc(x): direct for moderate x, continued fraction beyond.
Real Erfcx(Real x) {
  if (x < 25) return std::exp(x * x) * std::erfc(x);
  // Lentz-free backward continued fraction, ample at x >= 25.
  Real f = 0;
  for (int k = 60; k >= 1; --k) f = (k / 2.0L) / (x + f);
  return 1.0L / (std::sqrt(3.14159265358979323846264338327950288L) * (x + f));
}

// Survival at recorded time t (ns) of exponential(tau) + Gaussian of width s
// (sigma sqrt 2); tau <= 0 means the Gaussian alone.
Real PlainSurvival(Real t, Real tau, Real s) {
  const Real u = t / s;
  const Real g = 0.5L * std::erfc(u);
  if (tau <= 0) return g;
  const Real c = s / tau / 2;
  // D = exp(c^2 - 2cu) erfc(c - u) / 2, kept finite on both sides of u = c.
  Real d;
  if (c - u >= 0) {
    d = 0.5L * std::exp(-u * u) * Erfcx(c - u);
  } else {
    d = std::exp(c * c - 2 * c * u) - 0.5L * std::exp(-u * u) * Erfcx(u - c);
  }
  return g + d;
}

// Composite 8-point Gauss-Legendre of f over [a, b] in n panels.
Real Integrate(const std::function<Real(Real)>& f, Real a, Real b, int n) {
  static const Real x8[4] = {0.1834346424956498049394761L, 0.5255324099163289858177390L,
                             0.7966664774136267395915539L, 0.9602898564975362316835609L};
  static const Real w8[4] = {0.3626837833783619829651504L, 0.3137066458778872873379622L,
                             0.2223810344533744705443560L, 0.1012285362903762591525314L};
  Real sum = 0;
  const Real hw = (b - a) / n / 2;
  for (int i = 0; i < n; ++i) {
    const Real mid = a + (2 * i + 1) * hw;
    for (int k = 0; k < 4; ++k) sum += w8[k] * (f(mid - hw * x8[k]) + f(mid + hw * x8[k]));
  }
  return sum * hw;
}

struct Geometry {
  int nbChan = 2000;
  double calibr = 0.025;
  double zero = 200.3;
  double fwhm = 0.25;
};

TModelContext MakeContext(const Geometry& s) {
  TModelContext ctx;
  ctx.Calibr = s.calibr;
  ctx.Zero = ctx.ZeroChan = s.zero;
  ctx.NbChan = s.nbChan;
  ctx.FirstChan = 1;
  ctx.LastChan = s.nbChan;
  ctx.Distort = 0;
  ctx.FixDistort = true;
  SizeWorkVectors(ctx, s.nbChan);
  BuildErfcCorrectionTable(ctx);
  return ctx;
}

// Channel contents of a survival function over 1..N (boundary b at (b - z) w).
std::vector<Real> Contents(const Geometry& s, const std::function<Real(Real)>& survival) {
  std::vector<Real> surv(s.nbChan + 2), out(s.nbChan + 1);
  for (int b = 1; b <= s.nbChan + 1; ++b) surv[b] = survival((b - s.zero) * s.calibr);
  for (int b = 1; b <= s.nbChan; ++b) out[b] = surv[b] - surv[b + 1];
  return out;
}

struct Deviation {
  double worst = 0;  // largest |kernel - reference| / max
  int channel = 0;
  double absolute = 0;  // largest |kernel - reference|
  double peak = 0;
};

Deviation Compare(const VecType& kernel, const std::vector<Real>& ref, int from, int to) {
  Real peak = 0;
  for (int b = from; b <= to; ++b) peak = std::max(peak, std::fabs(ref[b]));
  Deviation d;
  for (int b = from; b <= to; ++b) {
    const double e = static_cast<double>(std::fabs(kernel[b] - ref[b]) / peak);
    if (e > d.worst) d = {e, b, 0, 0};
  }
  for (int b = from; b <= to; ++b)
    d.absolute = std::max(d.absolute, static_cast<double>(std::fabs(kernel[b] - ref[b])));
  d.peak = static_cast<double>(peak);
  return d;
}

// The kernel's survival values are good to a few 1e-7 where the table-corrected
// erfc serves and to about 3e-4 relative where the three-term asymptotic series
// takes over (x >= 3.5), which next to the peak of a component much shorter than
// the resolution is a few 1e-6 absolute. Channels holding a small part of the
// curve (narrow channels, long lifetimes) are therefore held to this floor.
constexpr double kSurvivalFloor = 4e-6;

// Plain components over the whole range of lifetimes, widths and channels.
TEST(ComponentCurveAccuracy, PlainComponentsMatchTheExactIntegral) {
  const double taus[] = {0.05, 0.125, 0.4, 1.5, 5, 30, 100};
  const double fwhms[] = {0.1, 0.3, 1.0};
  const double widths[] = {0.003, 0.012, 0.05, 0.1};
  double worstSeen = 0, worstAbsolute = 0;
  for (double w : widths) {
    for (double fwhm : fwhms) {
      for (double tau : taus) {
        Geometry s;
        s.calibr = w;
        s.fwhm = fwhm;
        s.nbChan = 2000;
        s.zero = 10.37 + 5 * fwhm / w;  // the whole Gaussian inside the range
        TModelContext ctx = MakeContext(s);
        VecType out(ctx.Theory.size());
        ComponentCurve(ctx, 1, s.nbChan, true, true, false, false, tau, 0, 0, fwhm, 0, 0,
                       ctx.Work, out);
        const auto ref = Contents(s, [&](Real t) {
          return PlainSurvival(t, tau, kFwhmToWidth * fwhm);
        });
        const Deviation d = Compare(out, ref, 1, s.nbChan);
        worstSeen = std::max(worstSeen, d.worst);
        worstAbsolute = std::max(worstAbsolute, d.absolute);
        EXPECT_LT(d.absolute, 2e-5 * d.peak + kSurvivalFloor) << "tau " << tau << " fwhm " << fwhm << " w " << w
                                 << " channel " << d.channel;
      }
    }
  }
  std::printf("plain: worst %.3g of the maximum, %.3g absolute\n", worstSeen, worstAbsolute);
}

}  // namespace
}  // namespace vor
