// The kernel against an independent reference: exact channel integrals of an
// exponential convolved with a Gaussian, from the C library's long double erfc
// in a form that neither overflows nor cancels, plus numerical convolution for
// the tails and many-point quadrature for the log-normal average.

#include "model/resolution.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <thread>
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
  int NbChan = 2000;
  double Calibr = 0.025;
  double Zero = 200.3;
  double Fwhm = 0.25;
};

TModelContext MakeContext(const Geometry& s) {
  TModelContext ctx;
  ctx.Calibr = s.Calibr;
  ctx.Zero = ctx.ZeroChan = s.Zero;
  ctx.NbChan = s.NbChan;
  ctx.FirstChan = 1;
  ctx.LastChan = s.NbChan;
  ctx.Distort = 0;
  ctx.FixDistort = true;
  SizeWorkVectors(ctx, s.NbChan);
  BuildErfcCorrectionTable(ctx);
  return ctx;
}

// Channel contents of a survival function over 1..N (boundary b at (b - z) w).
std::vector<Real> Contents(const Geometry& s, const std::function<Real(Real)>& survival) {
  std::vector<Real> surv(s.NbChan + 2), out(s.NbChan + 1);
  for (int b = 1; b <= s.NbChan + 1; ++b) surv[b] = survival((b - s.Zero) * s.Calibr);
  for (int b = 1; b <= s.NbChan; ++b) out[b] = surv[b] - surv[b + 1];
  return out;
}

struct Deviation {
  double Worst = 0;  // largest |kernel - reference| / max
  int Channel = 0;
  double Absolute = 0;  // largest |kernel - reference|
  double Peak = 0;
};

Deviation Compare(const VecType& kernel, const std::vector<Real>& ref, int from, int to) {
  Real peak = 0;
  for (int b = from; b <= to; ++b) peak = std::max(peak, std::fabs(ref[b]));
  Deviation d;
  for (int b = from; b <= to; ++b) {
    const double e = static_cast<double>(std::fabs(kernel[b] - ref[b]) / peak);
    if (e > d.Worst) d = {e, b, 0, 0};
  }
  for (int b = from; b <= to; ++b)
    d.Absolute = std::max(d.Absolute, static_cast<double>(std::fabs(kernel[b] - ref[b])));
  d.Peak = static_cast<double>(peak);
  return d;
}

// The closed forms bound the kernel's survival values (RecurrencesReproduceTheDirectForms
// shows the kernel adds nothing to them), in two ways:
// - Near x = 3.5 both the grid form (2.3e-4 relative at 3.49, the linear
//   interpolation of the correction) and the asymptotic series (2.25e-4 at 3.5)
//   are off by about 2e-4 relative. Below its centre the decay part is
//   exp(-u^2) exp(x^2) erfc(x) / 2 (x = c - u, c = s / 2 tau), still 1e-2 to
//   8e-2 there when c is about 2, so it carries up to 5e-6 absolute (3.5e-6 in
//   a channel, tau 0.125 ns, FWHM 1 ns). This sets the floor.
// - Above its centre the decay part drops erfc(x) / 2 beyond x = 3.5, while the
//   prompt part keeps erfc(u) / 2 up to 3.7: a step of up to erfc(3.5) / 2 =
//   3.7e-7 in the survival. Where a channel holds little (tau 100 ns in 0.003 ns
//   channels, about 3e-5) that is 1.2e-2 of the maximum.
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
        s.Calibr = w;
        s.Fwhm = fwhm;
        s.NbChan = 2000;
        s.Zero = 10.37 + 5 * fwhm / w;  // the whole Gaussian inside the range
        TModelContext ctx = MakeContext(s);
        VecType out(ctx.Theory.size());
        ComponentCurve(ctx, {.Start = 1, .End = s.NbChan, .Tau = tau, .Fwhm = fwhm}, ctx.Work, out);
        const auto ref = Contents(s, [&](Real t) {
          return PlainSurvival(t, tau, kFwhmToWidth * fwhm);
        });
        const Deviation d = Compare(out, ref, 1, s.NbChan);
        worstSeen = std::max(worstSeen, d.Worst);
        worstAbsolute = std::max(worstAbsolute, d.Absolute);
        EXPECT_LT(d.Absolute, 2e-5 * d.Peak + kSurvivalFloor) << "tau " << tau << " fwhm " << fwhm << " w " << w
                                 << " channel " << d.Channel;
      }
    }
  }
  std::printf("plain: worst %.3g of the maximum, %.3g absolute\n", worstSeen, worstAbsolute);
}

// Channel contents of a plain component with every survival value taken
// straight from its closed form (one exp per boundary, no recurrence), each
// boundary in the region its index puts it in.
std::vector<double> DirectForms(const TModelContext& ctx, double tau, double fwhm) {
  const double w = ctx.Calibr, s = kFwhmToWidth * fwhm, h = w / s;
  const int last = ctx.LastChan;
  ChannelGrid g{.Zero = ctx.ZeroChan, .Calibr = w, .ZeroShift = 0, .Width = s, .Lower = 1,
                .Upper = last + 2};
  const int first = ChannelOfTime(g, -4.2) + 1;
  g.Lower = first;
  const int e = ChannelOfTime(g, 20 * tau / s + 10);
  const ErfcTable& t = ctx.ErfcTable;
  auto u = [&](int b) { return ((b - ctx.ZeroChan) * w) / s; };
  // The grid form with its exponential folded into `lead`, as exp(lead) erfc(x).
  auto grid = [&](double lead, double x) {
    return std::exp(lead - kGridAlpha * x - kGridBeta * x * x) * GridBracket(t, x);
  };
  auto asymptotic = [&](double lead, double x) {
    return std::exp(lead - x * x) * AsymptoticBracket(x);
  };
  const int i0 = ChannelOfTime(g, 0), i1 = ChannelOfTime(g, h - 3.5), i2 = ChannelOfTime(g, 3.7);
  double a = s / tau;
  if (a * h > 80) a = 80 / h;
  const double c = a / 2;
  const int j0 = ChannelOfTime(g, c), j3 = ChannelOfTime(g, 3.5 + c);
  int j1 = ChannelOfTime(g, c - 3.5 + h);
  if (!(4 - (j0 - j1 + 1) * h > c - u(j0 + 1))) j1 = j0 + 1;
  const bool below = c - u(j0) > 1e-12, decay = tau > 1e-4 * s;
  std::vector<double> surv(last + 2, 1.0), out(last + 1, 0.0);
  for (int b = first; b <= last + 1; ++b) {
    const double x = -u(b), y = c - u(b);
    double G = 0, D = 0;
    if (b <= i0) G = 1 - 0.5 * (b >= i1 ? grid(0, x) : asymptotic(0, x));
    if (b > i0 && b <= i2) G = 0.5 * grid(0, -x);
    if (decay && b <= j0 && below) D = 0.5 * (b >= j1 ? grid(a * y - c * c, y) : asymptotic(a * y - c * c, y));
    if (decay && b > j0 && b <= e) {
      D = std::exp(-c * c + a * y);
      if (b <= j3) D *= 1 - 0.5 * grid(0, -y);
    }
    surv[b] = G + D;
  }
  for (int b = 1; b <= last; ++b) out[b] = std::fabs(surv[b + 1]) <= 1e-20 ? 0 : surv[b] - surv[b + 1];
  return out;
}

// The recurrences and region rules reproduce the closed forms to rounding:
// what separates the kernel from the exact integral above is the forms alone.
TEST(ComponentCurve, RecurrencesReproduceTheDirectForms) {
  double worst = 0;
  for (double w : {0.003, 0.012, 0.05, 0.1}) {
    for (double fwhm : {0.1, 0.3, 1.0}) {
      for (double tau : {0.002, 0.05, 0.125, 0.4, 1.5, 5.0, 30.0, 100.0}) {
        Geometry s;
        s.Calibr = w;
        s.Fwhm = fwhm;
        s.Zero = 10.37 + 5 * fwhm / w;
        TModelContext ctx = MakeContext(s);
        VecType out(ctx.Theory.size());
        ComponentCurve(ctx, {.Start = 1, .End = s.NbChan, .Tau = tau, .Fwhm = fwhm}, ctx.Work, out);
        const std::vector<double> direct = DirectForms(ctx, tau, fwhm);
        for (int b = 1; b <= s.NbChan; ++b) {
          worst = std::max(worst, std::fabs(out[b] - direct[b]));
          ASSERT_NEAR(out[b], direct[b], 1e-11)
              << "tau " << tau << " fwhm " << fwhm << " w " << w << " channel " << b;
        }
      }
    }
  }
  std::printf("recurrences: %.3g from the direct forms\n", worst);
}


VecType Kernel(const TModelContext& ctx, double tau, double sigma, double fwhm, bool left = false,
               double tauLeft = 0, bool right = false, double tauRight = 0) {
  KernelWork work = ctx.Work;
  VecType out(ctx.Theory.size());
  ComponentCurve(ctx,
                 {.Start = 1,
                  .End = ctx.NbChan,
                  .RightTailOn = right,
                  .LeftTailOn = left,
                  .Tau = tau,
                  .Sigma = sigma,
                  .Fwhm = fwhm,
                  .TauLeft = tauLeft,
                  .TauRight = tauRight},
                 work, out);
  return out;
}

// Exponential tails by brute-force convolution of the plain survival with the
// tail's density: the recorded time gains the right tail and loses the left.
struct TailCase {
  double Tau, Fwhm, Calibr;
  bool Left;
  double TauLeft;
  bool Right;
  double TauRight;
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
  // differentiates the grid form's error (its slope jumps at every table
  // point) in the lifetime: 1.5e-3 of the maximum, where exact
  // erfc values would give 2.4e-5.
  auto tolerance = [](const TailCase& c) {
    return std::fabs(c.Tau - c.TauRight) < 1e-5 ? 3e-3 : 3e-5;
  };
  double worstSeen = 0;
  for (const TailCase& c : cases) {
    Geometry g;
    g.Calibr = c.Calibr;
    g.Fwhm = c.Fwhm;
    g.NbChan = 500;
    g.Zero = 120.4;
    TModelContext ctx = MakeContext(g);
    const VecType out = Kernel(ctx, c.Tau, 0, c.Fwhm, c.Left, c.TauLeft, c.Right, c.TauRight);
    const Real s = kFwhmToWidth * c.Fwhm;
    const Real tau = c.Tau, tr = c.TauRight;
    // Decay + Gaussian + right tail, the hypoexponential survival in closed form
    // (the integral covers the case tau == tauR).
    auto rightSurvival = [&](Real t) -> Real {
      if (!c.Right) return PlainSurvival(t, tau, s);
      if (std::fabs(tau - tr) > 1e-3L) {
        const Real gs = PlainSurvival(t, 0, s);
        return gs + (tau * (PlainSurvival(t, tau, s) - gs) - tr * (PlainSurvival(t, tr, s) - gs)) /
                        (tau - tr);
      }
      return TailIntegral([&](Real y) { return PlainSurvival(t - y, tau, s); }, tr, s);
    };
    const auto ref = Contents(g, [&](Real t) {
      if (!c.Left) return rightSurvival(t);
      return TailIntegral([&](Real y) { return rightSurvival(t + y); }, c.TauLeft, s);
    });
    const Deviation d = Compare(out, ref, 1, g.NbChan - 10);
    if (tolerance(c) < 1e-4) worstSeen = std::max(worstSeen, d.Worst);
    for (int b = 1; b <= g.NbChan; ++b) ASSERT_TRUE(std::isfinite(out[b])) << b;
    EXPECT_LT(d.Absolute, tolerance(c) * d.Peak + kSurvivalFloor)
        << "tau " << c.Tau << " left " << c.TauLeft << " right " << c.TauRight << " channel "
        << d.Channel;
  }
  std::printf("tails: worst %.3g of the maximum\n", worstSeen);
}

// ln(1/tau) normal about ln(1/tau0): the exact curves averaged over many nodes.
// The 20 weights integrate the normal density to 1 - 1.74e-5 only, while the
// prompt part keeps weight 1: that much of the area moves from the decay into
// the peak, 1.4e-4 of the maximum beside the peak of a 2 ns component whatever
// its width. The floor covers it.
TEST(ComponentCurveAccuracy, DispersionMatchesTheLogNormalAverage) {
  struct Case {
    double Tau0, Sigma, TauRight;  // TauRight 0: no tail
  };
  const Case cases[] = {{0.4, 0.1, 0},   {0.4, 0.3, 0},  {2.0, 0.2, 0},
                        {2.0, 0.6, 0},   {0.15, 0.4, 0}, {0.4, 0.3, 0.12}};
  double worstSeen = 0;
  for (const Case& c : cases) {
    Geometry g;
    g.NbChan = 1200;
    g.Zero = 120.4;
    TModelContext ctx = MakeContext(g);
    const VecType out = Kernel(ctx, c.Tau0, c.Sigma, g.Fwhm, false, 0, c.TauRight > 0, c.TauRight);
    const Real s = kFwhmToWidth * g.Fwhm;
    const Real mu = std::log(1.0L / c.Tau0), sg = c.Sigma, tr = c.TauRight;
    // The node's survival, with the right tail in closed form.
    auto survival = [&](Real t, Real tau) {
      if (tr == 0) return PlainSurvival(t, tau, s);
      const Real gs = PlainSurvival(t, 0, s);
      return gs + (tau * (PlainSurvival(t, tau, s) - gs) - tr * (PlainSurvival(t, tr, s) - gs)) /
                      (tau - tr);
    };
    const auto ref = Contents(g, [&](Real t) {
      return Integrate(
          [&](Real y) {
            const Real q = (y - mu) / sg;
            return std::exp(-q * q / 2) / (sg * std::sqrt(2 * 3.14159265358979323846L)) *
                   survival(t, std::exp(-y));
          },
          mu - 8 * sg, mu + 8 * sg, 48);
    });
    const Deviation d = Compare(out, ref, 1, g.NbChan - 10);
    worstSeen = std::max(worstSeen, d.Worst);
    EXPECT_LT(d.Absolute, 1e-4 * d.Peak + kSurvivalFloor)
        << "tau0 " << c.Tau0 << " sigma " << c.Sigma << " tail " << c.TauRight << " channel "
        << d.Channel;
  }
  std::printf("dispersion: worst %.3g of the maximum\n", worstSeen);
}

TEST(ComponentCurve, LifetimeBelowTheResolutionGivesTheGaussianContent) {
  Geometry g;
  TModelContext ctx = MakeContext(g);
  const VecType out = Kernel(ctx, 1e-6, 0, g.Fwhm);  // clamped to 1e-5, below 1e-4 s
  const auto ref = Contents(g, [&](Real t) { return PlainSurvival(t, 0, kFwhmToWidth * g.Fwhm); });
  const Deviation d = Compare(out, ref, 1, g.NbChan);
  EXPECT_LT(d.Absolute, 2e-5 * d.Peak + kSurvivalFloor);
}

TEST(ComponentCurve, ComponentInsideTheRangeSumsToOne) {
  struct Case {
    double Tau, Fwhm, Calibr;
  };
  const Case cases[] = {{0.05, 0.1, 0.003}, {0.4, 0.25, 0.025}, {2.5, 0.3, 0.05}, {12, 1.0, 0.1}};
  for (const Case& c : cases) {
    Geometry g;
    g.Calibr = c.Calibr;
    g.Fwhm = c.Fwhm;
    g.NbChan = 5000;
    g.Zero = 10 + 5 * c.Fwhm / c.Calibr;
    if ((g.NbChan - g.Zero) * c.Calibr < 25 * c.Tau) continue;
    TModelContext ctx = MakeContext(g);
    const VecType out = Kernel(ctx, c.Tau, 0, c.Fwhm);
    long double sum = 0;
    for (int b = 1; b <= g.NbChan; ++b) sum += out[b];
    EXPECT_NEAR(static_cast<double>(sum), 1.0, 1e-6) << "tau " << c.Tau;
  }
}

TEST(ComponentCurve, ZeroFarBeyondTheRangeGivesNothing) {
  Geometry g;
  g.Zero = 5000;
  TModelContext ctx = MakeContext(g);
  const VecType out = Kernel(ctx, 0.4, 0, g.Fwhm, true, 0.05, true, 0.1);
  for (int b = 0; b < static_cast<int>(out.size()); ++b) EXPECT_EQ(out[b], 0.0) << b;
}

TEST(ComponentCurve, DispersionSwitchesOnAt0_0049) {
  Geometry g;
  TModelContext ctx = MakeContext(g);
  const VecType plain = Kernel(ctx, 0.4, 0, g.Fwhm);
  const VecType below = Kernel(ctx, 0.4, 0.0048, g.Fwhm);
  const VecType at = Kernel(ctx, 0.4, 0.0049, g.Fwhm);
  EXPECT_EQ(plain, below);
  EXPECT_NE(plain, at);
  double diff = 0;
  for (int b = 1; b <= g.NbChan; ++b) diff = std::max(diff, std::fabs(at[b] - plain[b]));
  EXPECT_LT(diff, 1e-4);  // a narrow distribution is nearly the plain curve
}

TEST(ComponentCurve, LastChannelOfTheRangeHoldsItsContent) {
  // A long component still high at the end of the range: the last channel gets
  // its own content, not the rest of the curve and not nothing.
  Geometry g;
  g.NbChan = 400;
  TModelContext ctx = MakeContext(g);
  const VecType out = Kernel(ctx, 20, 0, g.Fwhm);
  const auto ref = Contents(g, [&](Real t) { return PlainSurvival(t, 20, kFwhmToWidth * g.Fwhm); });
  EXPECT_NEAR(out[g.NbChan], static_cast<double>(ref[g.NbChan]), 1e-8);
  EXPECT_NEAR(out[g.NbChan] / out[g.NbChan - 1], std::exp(-g.Calibr / 20), 1e-6);
}

TEST(ComponentCurve, WideChannelsKeepTheGaussianToItsEnd) {
  // Channels wider than the resolution: the boundary just inside 3.7 s still
  // carries the Gaussian's survival.
  Geometry g;
  g.Calibr = 0.1;
  g.Fwhm = 0.1;
  g.Zero = 40.37;
  TModelContext ctx = MakeContext(g);
  const VecType out = Kernel(ctx, 0.4, 0, g.Fwhm);
  const auto ref = Contents(g, [&](Real t) { return PlainSurvival(t, 0.4, kFwhmToWidth * g.Fwhm); });
  const Deviation d = Compare(out, ref, 1, g.NbChan);
  EXPECT_LT(d.Absolute, 2e-5 * d.Peak + kSurvivalFloor) << d.Channel;
}

TEST(ComponentCurve, VeryShortLifetimesKeepTheirDecayPart) {
  // Far below the resolution but above the pure-prompt limit: the decay part
  // lives where erfc is taken asymptotically, and its start value would
  // underflow if the run began at its far end.
  for (double tau : {0.005, 0.002}) {
    Geometry g;
    g.Fwhm = 0.3;
    TModelContext ctx = MakeContext(g);
    const VecType out = Kernel(ctx, tau, 0, g.Fwhm);
    const auto ref = Contents(g, [&](Real t) { return PlainSurvival(t, tau, kFwhmToWidth * g.Fwhm); });
    const Deviation d = Compare(out, ref, 1, g.NbChan);
    EXPECT_LT(d.Absolute, 2e-5 * d.Peak + kSurvivalFloor) << "tau " << tau << " channel " << d.Channel;
  }
}

TEST(ComponentCurve, ZeroWidthStaysFinite) {
  Geometry g;
  TModelContext ctx = MakeContext(g);
  const VecType out = Kernel(ctx, 0.4, 0, 0.0);
  double sum = 0;
  for (int b = 1; b <= g.NbChan; ++b) {
    ASSERT_TRUE(std::isfinite(out[b])) << b;
    sum += out[b];
  }
  EXPECT_NEAR(sum, 1.0, 1e-6);
}

// A channel's content does not depend on the window it is computed in: any
// start and end give the whole-range values there.
TEST(ComponentCurve, WindowsGiveTheWholeRangeValues) {
  Geometry g;
  g.NbChan = 1200;
  TModelContext ctx = MakeContext(g);
  struct Window {
    int Start, End;
  };
  for (bool tails : {false, true}) {
    const VecType whole = Kernel(ctx, 0.9, 0, g.Fwhm, tails, 0.04, tails, 0.15);
    for (const Window w : {Window{150, 800}, Window{205, 1195}, Window{1, 300}, Window{180, 200},
                          Window{240, 900}}) {
      VecType out(whole.size());
      ComponentCurve(ctx,
                     {.Start = w.Start,
                      .End = w.End,
                      .RightTailOn = tails,
                      .LeftTailOn = tails,
                      .Tau = 0.9,
                      .Fwhm = g.Fwhm,
                      .TauLeft = 0.04,
                      .TauRight = 0.15},
                     ctx.Work, out);
      for (int b = w.Start; b <= w.End; ++b) {
        ASSERT_NEAR(out[b], whole[b], 1e-12) << "window " << w.Start << ".." << w.End << " channel "
                                             << b << " tails " << tails;
      }
    }
  }
}

// The zero shift moves every boundary by Delta: the same as a zero channel
// moved by Delta / w, tails (and the mirrored left-tail axis) included.
TEST(ComponentCurve, ZeroShiftActsAsAMovedZero) {
  Geometry g;
  TModelContext shifted = MakeContext(g);
  Geometry moved = g;
  const double delta = 0.037;
  moved.Zero = g.Zero + delta / g.Calibr;
  TModelContext ref = MakeContext(moved);
  struct Tails {
    bool Left, Right;
  };
  for (const Tails t : {Tails{false, false}, Tails{true, false}, Tails{false, true}, Tails{true, true}}) {
    VecType a(shifted.Theory.size()), b(a.size());
    const ComponentCurveArgs args{.Start = 1,
                                  .End = g.NbChan,
                                  .RightTailOn = t.Right,
                                  .LeftTailOn = t.Left,
                                  .Tau = 0.7,
                                  .Fwhm = g.Fwhm,
                                  .TauLeft = 0.06,
                                  .TauRight = 0.2};
    ComponentCurveArgs shiftedArgs = args;
    shiftedArgs.ZeroShift = delta;
    ComponentCurve(shifted, shiftedArgs, shifted.Work, a);
    ComponentCurve(ref, args, ref.Work, b);
    for (int ch = 1; ch <= g.NbChan; ++ch) {
      ASSERT_NEAR(a[ch], b[ch], 1e-12) << "left " << t.Left << " right " << t.Right << " " << ch;
    }
  }
}

// The prompt part of each resolution component is kept in the work arrays from
// one run to the next while the window stays: a sequence of runs through one
// KernelWork gives bit for bit what each gives with work arrays of its own,
// whatever changes between them (lifetime, width, zero shift, range, a left
// tail whose mirrored run uses the same arrays, a dispersion).
TEST(ComponentCurve, KeptPromptPartIsBitForBitAFreshOne) {
  Geometry g;
  TModelContext shared = MakeContext(g);
  const ComponentCurveArgs base{.Start = 1, .End = g.NbChan, .Tau = 0.4, .Fwhm = g.Fwhm, .TauLeft = 0.06};
  std::vector<ComponentCurveArgs> runs;
  auto add = [&](auto change) {
    ComponentCurveArgs a = runs.empty() ? base : runs.back();
    change(a);
    runs.push_back(a);
  };
  add([](ComponentCurveArgs&) {});
  add([](ComponentCurveArgs& a) { a.Tau = 2.5; });  // another lifetime: prompt kept
  add([](ComponentCurveArgs& a) { a.Tau = 0.16; });
  // Width and zero shift by less than moves the window's first boundary.
  add([](ComponentCurveArgs& a) { a.Fwhm = 0.2501; });     // width
  add([](ComponentCurveArgs& a) { a.ZeroShift = 1e-4; });  // zero shift
  add([](ComponentCurveArgs& a) { a.PromptPart = false; }); // no prompt part, then again
  add([](ComponentCurveArgs& a) { a.PromptPart = true; });
  add([](ComponentCurveArgs& a) { a.Start = 150; });      // range
  add([](ComponentCurveArgs& a) { a.End = 1500; });
  add([](ComponentCurveArgs& a) { a.LeftTailOn = true; });  // the mirrored run in between
  add([](ComponentCurveArgs& a) { a.LeftTailOn = false; });
  add([](ComponentCurveArgs& a) { a.Fwhm = 0.3; });  // two resolution components in turn
  add([](ComponentCurveArgs& a) { a.Fwhm = 0.2501, a.Tau = 0.4; });
  add([](ComponentCurveArgs& a) { a.Fwhm = 0.3; });
  add([](ComponentCurveArgs& a) { a.Sigma = 0.2; });  // dispersion
  add([](ComponentCurveArgs& a) { a.Tau = 1.1; });
  VecType kept(shared.Theory.size()), fresh(kept.size());
  for (std::size_t i = 0; i < runs.size(); ++i) {
    ComponentCurve(shared, runs[i], shared.Work, kept);
    TModelContext own = MakeContext(g);
    ComponentCurve(own, runs[i], own.Work, fresh);
    ASSERT_EQ(kept, fresh) << "run " << i;
  }
}

TEST(ScaleDistortion, MovesATenthOfEveryEvenChannelOn) {
  struct Case {
    int Start, End;
  };
  for (const Case c : {Case{10, 19}, Case{11, 20}}) {
    VecType v(40, 1.0);
    ApplyScaleDistortion(0.1, false, c.Start, c.End, v);
    double sum = 0;
    for (int i = c.Start; i <= c.End; ++i) {
      EXPECT_DOUBLE_EQ(v[i], i % 2 == 0 ? 0.9 : 1.1) << i;
    }
    for (double x : v) sum += x;
    EXPECT_DOUBLE_EQ(sum, 40.0);
  }
  VecType v(10, 1.0);
  ApplyScaleDistortion(0.0, true, 1, 8, v);
  EXPECT_EQ(v, VecType(10, 1.0));
}

TEST(ScaleDistortion, AppliesToTheComponentCurve) {
  Geometry g;
  TModelContext ctx = MakeContext(g);
  const VecType plain = Kernel(ctx, 0.4, 0, g.Fwhm);
  ctx.Distort = 0.05;
  ctx.FixDistort = false;
  const VecType bent = Kernel(ctx, 0.4, 0, g.Fwhm);
  for (int b = 2; b <= 1000; b += 2) {
    EXPECT_DOUBLE_EQ(bent[b], 0.95 * plain[b]);
    EXPECT_DOUBLE_EQ(bent[b + 1], plain[b + 1] + 0.05 * plain[b]);
  }
}

TEST(ChannelOfTime, TruncatesAndClampsToTheWindow) {
  ChannelGrid grid;
  grid.Zero = 100.5;
  grid.Calibr = 0.02;
  grid.ZeroShift = 0.01;
  grid.Width = 0.15;
  grid.Lower = 50;
  grid.Upper = 300;
  // (x s + z w + Delta) / w truncated.
  EXPECT_EQ(ChannelOfTime(grid, 0), 101);
  EXPECT_EQ(ChannelOfTime(grid, 1), 108);
  EXPECT_EQ(ChannelOfTime(grid, -1), 93);
  EXPECT_EQ(ChannelOfTime(grid, -1e9), 49);
  EXPECT_EQ(ChannelOfTime(grid, 1e12), 300);
  grid.Lower = 0;
  grid.Zero = -10;
  EXPECT_EQ(ChannelOfTime(grid, -1), 0);
}

TEST(NormalizeFractions, FreeShareWhatFixedLeaveAndTheReferenceTakesTheRest) {
  struct Case {
    std::vector<double> Raw;
    std::vector<bool> Fixed;
    int Ref;
    std::vector<double> Expected;
  };
  const Case cases[] = {
      {{30, 10}, {false, false}, 1, {75, 25}},
      {{30, 50, 40}, {false, false, false}, 3, {25, 41.666666666666667, 33.333333333333333}},
      {{50, 20, 30}, {false, true, false}, 1, {50, 20, 30}},
      {{10, 20, -30}, {false, false, true}, 1, {70.0 / 3, 140.0 / 3, 30}},
      {{0, 0}, {false, false}, 1, {100, 0}},
  };
  for (const Case& c : cases) {
    const int n = static_cast<int>(c.Raw.size());
    OneBased<double, kMaxGroup> raw{}, out{};
    OneBased<bool, kMaxGroup> fixed{};
    for (int k = 1; k <= n; ++k) {
      raw[k] = c.Raw[static_cast<std::size_t>(k - 1)];
      fixed[k] = c.Fixed[static_cast<std::size_t>(k - 1)];
    }
    NormalizeFractions(n, c.Ref, raw, fixed, out);
    for (int k = 1; k <= n; ++k) EXPECT_NEAR(out[k], c.Expected[static_cast<std::size_t>(k - 1)], 1e-12) << k;
  }
}

// Two ESG components: the weighted sum of each one's curve at its own shifted
// zero, with the context's zero channel restored afterwards.
TEST(ResolutionSum, WeighsAndShiftsEachResolutionComponent) {
  Geometry g;
  TModelContext ctx = MakeContext(g);
  ctx.NbESG = 2;
  ctx.Esg[1] = {.FWHM = 0.25, .Shift = 0, .Fraction = 80};
  ctx.Esg[2] = {.FWHM = 0.4, .Shift = 3.5, .Fraction = 20, .TauRight = 0.2, .RightTailOn = true};
  NormalizeEsgFractions(ctx);
  EXPECT_DOUBLE_EQ(ctx.Esg[2].FractionPct, 20);
  VecType sum(ctx.Theory.size());
  ResolutionSum(ctx, 1, g.NbChan, 0.4, 0, false, sum);
  EXPECT_EQ(ctx.ZeroChan, g.Zero);

  VecType a(sum.size()), b(sum.size());
  ComponentCurve(ctx, 1, g.NbChan, 0.4, 0, ctx.Esg[1], ctx.InnerWork, a);
  ctx.ZeroChan = g.Zero + 3.5;
  ComponentCurve(ctx, 1, g.NbChan, 0.4, 0, ctx.Esg[2], ctx.InnerWork, b);
  for (int j = 1; j <= g.NbChan; ++j) EXPECT_DOUBLE_EQ(sum[j], 0.8 * a[j] + 0.2 * b[j]) << j;
}

// A per-ESG hook that counts its calls in the context, so the test sees
// which curves were computed.
void CountingHook(TModelContext& ctx, int start, int end, const TEsgComponent& esg,
                  KernelWork& work, VecType& out) {
  ctx.Trap.TrapFract1 += 1;
  ComponentCurve(ctx, start, end, ctx.Sample.Tau[1], 0, esg, work, out);
}

TEST(ResolutionSum, CacheReusesUnchangedCurvesBitForBit) {
  Geometry g;
  TModelContext cached = MakeContext(g);
  cached.NbESG = 2;
  cached.Esg[1] = {.FWHM = 0.25, .FractionPct = 70};
  cached.Esg[2] = {.FWHM = 0.3, .Shift = -1, .FractionPct = 30};
  cached.Sample.Tau[1] = 0.4;
  cached.TrapEsgCurve = &CountingHook;
  TModelContext fresh = cached;
  fresh.UseCurveCache = false;

  const int slot = CurveSlot(CurveSlotKind::Sample, 1);
  VecType a(cached.Theory.size()), b(a.size());
  auto step = [&](auto change, double expectCalls) {
    change(cached);
    change(fresh);
    cached.Trap.TrapFract1 = 0;
    ResolutionSum(cached, 1, g.NbChan, 0.4, 0, false, a, slot);
    ResolutionSum(fresh, 1, g.NbChan, 0.4, 0, false, b, slot);
    EXPECT_EQ(a, b);
    EXPECT_EQ(cached.Trap.TrapFract1, expectCalls);
  };
  step([](TModelContext&) {}, 2);                                      // first evaluation
  step([](TModelContext&) {}, 0);                                      // nothing changed
  step([](TModelContext& c) { c.Esg[2].FWHM = 0.31; }, 1);             // one ESG component
  step([](TModelContext& c) { c.Esg[1].FractionPct = 60; }, 0);        // weights only
  step([](TModelContext& c) { c.ZeroShift = 0.002; }, 2);              // geometry
  step([](TModelContext& c) { c.Sample.Tau[1] = 0.41; }, 2);           // model lifetime
  step([](TModelContext& c) { c.Distort = 0.01; c.FixDistort = false; }, 2);
}

// Every call works on its own context only: two threads computing at once get
// what each gets alone.
TEST(ResolutionSum, TwoContextsComputeSideBySide) {
  Geometry g1, g2;
  g2.Calibr = 0.012;
  g2.Fwhm = 0.2;
  TModelContext c1 = MakeContext(g1), c2 = MakeContext(g2);
  for (TModelContext* c : {&c1, &c2}) {
    c->NbESG = 1;
    c->Esg[1] = {.FWHM = 0.25, .FractionPct = 100, .TauLeft = 0.05, .LeftTailOn = true};
  }
  VecType alone1(c1.Theory.size()), alone2(c2.Theory.size());
  ResolutionSum(c1, 1, g1.NbChan, 0.4, 0.2, false, alone1);
  ResolutionSum(c2, 1, g2.NbChan, 1.3, 0, false, alone2);
  VecType both1(alone1.size()), both2(alone2.size());
  std::thread t1([&] {
    for (int i = 0; i < 20; ++i) ResolutionSum(c1, 1, g1.NbChan, 0.4, 0.2, false, both1);
  });
  std::thread t2([&] {
    for (int i = 0; i < 20; ++i) ResolutionSum(c2, 1, g2.NbChan, 1.3, 0, false, both2);
  });
  t1.join();
  t2.join();
  EXPECT_EQ(alone1, both1);
  EXPECT_EQ(alone2, both2);
}

TEST(Erfc, FormsAgreeWithTheLibrary) {
  ErfcTable table;
  BuildErfcCorrectionTable(table);
  EXPECT_EQ(table[0], table[1]);
  double grid = 0, reference = 0, asymptotic = 0;
  for (double x = 0; x < 3.95; x += 0.0013) {
    grid = std::max(grid, std::fabs(GridErfc(table, x) - std::erfc(x)));
    reference = std::max(reference, std::fabs(ReferenceErfc(x) - std::erfc(x)));
  }
  for (double x = 3.5; x < 9; x += 0.01) {
    asymptotic = std::max(asymptotic, std::fabs(AsymptoticErfc(x) / std::erfc(x) - 1));
  }
  EXPECT_LT(grid, 6e-7);
  EXPECT_LT(reference, 1.2e-7);
  EXPECT_LT(asymptotic, 3e-4);
  EXPECT_DOUBLE_EQ(ReferenceErfc(-0.7), 2 - ReferenceErfc(0.7));
  EXPECT_EQ(RationalErfc(3.9), 0.0);
  EXPECT_EQ(GridBracket(table, 3.99), 0.0);
  EXPECT_EQ(KernelExp(-86.5), 0.0);
  EXPECT_EQ(KernelExp(86.5), 0.0);
  EXPECT_DOUBLE_EQ(KernelExp(-86), std::exp(-86.0));
}
}  // namespace
}  // namespace vor
