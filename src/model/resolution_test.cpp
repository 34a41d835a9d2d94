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


VecType Kernel(const TModelContext& ctx, double tau, double sigma, double fwhm, bool left = false,
               double tauLeft = 0, bool right = false, double tauRight = 0) {
  KernelWork work = ctx.Work;
  VecType out(ctx.Theory.size());
  ComponentCurve(ctx, 1, ctx.NbChan, true, true, right, left, tau, sigma, 0, fwhm, tauLeft,
                 tauRight, work, out);
  return out;
}

// Exponential tails by brute-force convolution of the plain survival with the
// tail's density: the recorded time gains the right tail and loses the left.
struct TailCase {
  double tau, fwhm, calibr;
  bool left;
  double tauLeft;
  bool right;
  double tauRight;
};

Real TailIntegral(const std::function<Real(Real)>& f, Real mean, Real s) {
  const Real upper = 40 * mean;
  const int panels = static_cast<int>(std::ceil(upper / (std::min(mean, s) / 3)));
  return Integrate([&](Real y) { return std::exp(-y / mean) / mean * f(y); }, 0, upper, panels);
}

TEST(ComponentCurveAccuracy, TailsMatchNumericalConvolution) {
  const TailCase cases[] = {
      {0.4, 0.25, 0.025, false, 0, true, 0.1},   {2.0, 0.3, 0.05, false, 0, true, 0.5},
      {0.4, 0.25, 0.025, true, 0.08, false, 0},  {0.16, 0.2, 0.012, true, 0.3, false, 0},
      {0.4, 0.25, 0.025, true, 0.06, true, 0.15}, {1.2, 0.4, 0.025, true, 0.1, true, 0.3},
      {0.2, 0.25, 0.025, false, 0, true, 0.2},  // tau equal to the right-tail mean
  };
  // With tau == tauR the kernel takes a divided difference over 1e-5 ns, which
  // turns the erfc's error of a few 1e-7 into one of about 1e-4 of the maximum.
  auto tolerance = [](const TailCase& c) {
    return std::fabs(c.tau - c.tauRight) < 1e-5 ? 3e-3 : 3e-5;
  };
  double worstSeen = 0;
  for (const TailCase& c : cases) {
    Geometry g;
    g.calibr = c.calibr;
    g.fwhm = c.fwhm;
    g.nbChan = 500;
    g.zero = 120.4;
    TModelContext ctx = MakeContext(g);
    const VecType out = Kernel(ctx, c.tau, 0, c.fwhm, c.left, c.tauLeft, c.right, c.tauRight);
    const Real s = kFwhmToWidth * c.fwhm;
    const Real tau = c.tau, tr = c.tauRight;
    // Decay + Gaussian + right tail, the hypoexponential survival in closed form
    // (the integral covers the case tau == tauR).
    auto rightSurvival = [&](Real t) -> Real {
      if (!c.right) return PlainSurvival(t, tau, s);
      if (std::fabs(tau - tr) > 1e-3L) {
        const Real gs = PlainSurvival(t, 0, s);
        return gs + (tau * (PlainSurvival(t, tau, s) - gs) - tr * (PlainSurvival(t, tr, s) - gs)) /
                        (tau - tr);
      }
      return TailIntegral([&](Real y) { return PlainSurvival(t - y, tau, s); }, tr, s);
    };
    const auto ref = Contents(g, [&](Real t) {
      if (!c.left) return rightSurvival(t);
      return TailIntegral([&](Real y) { return rightSurvival(t + y); }, c.tauLeft, s);
    });
    const Deviation d = Compare(out, ref, 1, g.nbChan - 10);
    if (tolerance(c) < 1e-4) worstSeen = std::max(worstSeen, d.worst);
    for (int b = 1; b <= g.nbChan; ++b) ASSERT_TRUE(std::isfinite(out[b])) << b;
    EXPECT_LT(d.absolute, tolerance(c) * d.peak + kSurvivalFloor)
        << "tau " << c.tau << " left " << c.tauLeft << " right " << c.tauRight << " channel "
        << d.channel;
  }
  std::printf("tails: worst %.3g of the maximum\n", worstSeen);
}

// ln(1/tau) normal about ln(1/tau0): the exact curves averaged over many nodes.
TEST(ComponentCurveAccuracy, DispersionMatchesTheLogNormalAverage) {
  struct Case {
    double tau0, sigma;
  };
  const Case cases[] = {{0.4, 0.1}, {0.4, 0.3}, {2.0, 0.2}, {2.0, 0.6}, {0.15, 0.4}};
  double worstSeen = 0;
  for (const Case& c : cases) {
    Geometry g;
    g.nbChan = 1200;
    g.zero = 120.4;
    TModelContext ctx = MakeContext(g);
    const VecType out = Kernel(ctx, c.tau0, c.sigma, g.fwhm);
    const Real s = kFwhmToWidth * g.fwhm;
    const Real mu = std::log(1.0L / c.tau0), sg = c.sigma;
    const auto ref = Contents(g, [&](Real t) {
      return Integrate(
          [&](Real y) {
            const Real q = (y - mu) / sg;
            return std::exp(-q * q / 2) / (sg * std::sqrt(2 * 3.14159265358979323846L)) *
                   PlainSurvival(t, std::exp(-y), s);
          },
          mu - 8 * sg, mu + 8 * sg, 48);
    });
    const Deviation d = Compare(out, ref, 1, g.nbChan - 10);
    worstSeen = std::max(worstSeen, d.worst);
    EXPECT_LT(d.absolute, 1e-4 * d.peak + kSurvivalFloor)
        << "tau0 " << c.tau0 << " sigma " << c.sigma << " channel " << d.channel;
  }
  std::printf("dispersion: worst %.3g of the maximum\n", worstSeen);
}

}  // namespace
}  // namespace vor
