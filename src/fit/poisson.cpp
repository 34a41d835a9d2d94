// The Poisson statistic: deviance residuals, reweighted amplitudes, Fisher
// covariance.

#include "fit/poisson.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <span>
#include <string>

#include "base/text.h"
#include "base/error.h"
#include "fit/fit_limits.h"
#include "fit/fit_spectrum.h"
#include "fit/minimizer.h"

namespace vor {

namespace {

// Expected counts below this are weighted as this: a channel the model leaves
// (nearly) empty would otherwise take a weight without bound.
constexpr double kLeastMean = 1e-3;

// The passes and tolerances of the amplitude solve (see FitLimits).
constexpr int kMaxPasses = kFitLimits.PoissonPasses;
constexpr double kPassTolerance = kFitLimits.PoissonPassTolerance;
constexpr double kNewtonTolerance = kFitLimits.PoissonNewtonTolerance;
constexpr double kNewtonFrom = kFitLimits.PoissonNewtonFrom;

int RangeLength(const TModelContext& c) { return std::max(0, c.LastChan - c.FirstChan + 1); }

// Two channels in one register (the vector extension of GCC and Clang): the
// loops below compute the same operations on both lanes as on one channel.
using Pair = double __attribute__((vector_size(16)));
using PairMask = std::int64_t __attribute__((vector_size(16)));

inline Pair LoadPair(const double* p) {
  Pair v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline void StorePair(double* p, Pair v) { std::memcpy(p, &v, sizeof v); }

double RelativeChange(double before, double after, double scale) {
  return std::abs(after - before) / std::max(std::abs(after), scale);
}

// Inverts the symmetric positive definite matrix a (n x n, row-major) in place,
// scaled to a unit diagonal first so that parameters of any unit compare.
// False when it is not positive definite to working precision.
bool InvertSymmetric(std::vector<double>& a, int n) {
  std::vector<double> s(n);
  for (int i = 0; i < n; ++i) {
    const double d = a[i * n + i];
    if (!(d > 0) || !std::isfinite(d)) return false;
    s[i] = 1 / std::sqrt(d);
  }
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) a[i * n + j] *= s[i] * s[j];
  // Cholesky a = L L^T, L in the lower triangle.
  for (int j = 0; j < n; ++j) {
    double d = a[j * n + j];
    for (int k = 0; k < j; ++k) d -= a[j * n + k] * a[j * n + k];
    if (!(d > 1e-13)) return false;
    const double l = std::sqrt(d);
    a[j * n + j] = l;
    for (int i = j + 1; i < n; ++i) {
      double v = a[i * n + j];
      for (int k = 0; k < j; ++k) v -= a[i * n + k] * a[j * n + k];
      a[i * n + j] = v / l;
    }
  }
  // L^-1 column by column, then a^-1 = L^-T L^-1.
  std::vector<double> inv(static_cast<std::size_t>(n) * n, 0.0);
  for (int c = 0; c < n; ++c) {
    for (int i = c; i < n; ++i) {
      double v = i == c ? 1.0 : 0.0;
      for (int k = c; k < i; ++k) v -= a[i * n + k] * inv[k * n + c];
      inv[i * n + c] = v / a[i * n + i];
    }
  }
  for (int i = 0; i < n; ++i)
    for (int j = 0; j <= i; ++j) {
      double v = 0;
      for (int k = i; k < n; ++k) v += inv[k * n + i] * inv[k * n + j];
      a[i * n + j] = a[j * n + i] = v * s[i] * s[j];
    }
  return true;
}

// Beyond this a model value is no count (an infinity, or a model run off).
constexpr double kHugeCount = 1e300;

// Below |d| = 0.02, d - ln(1 + d) as the series sum_k>=2 (-d)^k / k, whose
// terms to k = 11 leave an error below 1e-17 of the sum.
constexpr double kSeriesBelow = 0.02;
inline double SmallDevianceOverCounts(double d) {
  double s = 1.0 / 11;
  s = 1.0 / 10 - d * s;
  s = 1.0 / 9 - d * s;
  s = 1.0 / 8 - d * s;
  s = 1.0 / 7 - d * s;
  s = 1.0 / 6 - d * s;
  s = 1.0 / 5 - d * s;
  s = 1.0 / 4 - d * s;
  s = 1.0 / 3 - d * s;
  s = 1.0 / 2 - d * s;
  return d * d * s;
}

// h = d - ln(1 + d) with d = (mu - n)/n and lnRatio = ln(mu/n), so that
// mu - n + n ln(n/mu) = n h. Where mu is close to n the difference would lose
// the digits the ratio's rounding leaves (2e-16 / d^2 of h); the series does not.
inline double DevianceOverCounts(double d, double lnRatio) {
  return std::abs(d) < kSeriesBelow ? SmallDevianceOverCounts(d) : d - lnRatio;
}

// PoissonResidual with 1/n given (any value when n = 0).
inline double DevianceResidual(double n, double inverseN, double mu, double rv) {
  if (n > 0) {
    if (!(mu > 0 && mu <= kHugeCount)) return kResidualGuard;
    const double d = (mu - n) * inverseN;
    const double h = DevianceOverCounts(d, std::abs(d) < kSeriesBelow ? 0.0 : std::log(mu * inverseN));
    return std::copysign(std::min(std::sqrt(std::max(0.0, 2 * n * h)) * rv, kResidualGuard), mu - n);
  }
  if (std::isnan(mu)) return kResidualGuard;
  return std::copysign(std::min(std::sqrt(2 * std::abs(mu)) * rv, kResidualGuard), mu);
}

}  // namespace

double PoissonResidual(double n, double mu, double rv) {
  return DevianceResidual(n, n > 0 ? 1 / n : 0.0, mu, rv);
}

void PoissonResiduals(TSpectrumFit& fit, std::span<double> f) {
  const TModelContext& c = fit.Model;
  const double rv = 1.0 / std::sqrt(fit.VarianceFactor);
  const int m = std::min<int>(RangeLength(c), static_cast<int>(f.size()));
  if (m <= 0) return;
  const double* n = fit.Measured.data() + c.FirstChan;
  const double* inverse = fit.MeasuredInverse.data() + c.FirstChan;
  const double* t = c.Theory.data() + c.FirstChan;
  // DevianceResidual in loops without branches, which run in vector
  // registers, around one loop of the logarithms alone (calls, which no vector
  // loop takes). Every channel takes a logarithm; where none is needed, of 2
  // (quick to take, and its value is not used). The channels the series
  // serves (kept together by the peak's counts) get their residual again
  // afterwards, and so do those outside the model's domain, which are rare.
  // The model holds the reader's 1 per channel in its background.
  fit.LogWork.resize(static_cast<std::size_t>(m));
  double* d = f.data();
  double* h = fit.LogWork.data();
  auto outside = [&](int ch) {
    const double mu = t[ch] - 1;
    return n[ch] > 0 ? !(mu > 0 && mu <= kHugeCount) : std::isnan(mu);
  };
  PairMask anyOutside{};
  int pair = 0;
  for (; pair + 1 < m; pair += 2) {
    const Pair mu = LoadPair(t + pair) - 1.0, nk = LoadPair(n + pair), inv = LoadPair(inverse + pair);
    const Pair dk = (mu - nk) * inv, ratio = mu * inv;
    const PairMask counted = nk > 0, inside = (mu > 0) & (mu <= kHugeCount);
    const PairMask near = (dk < kSeriesBelow) & (dk > -kSeriesBelow);  // |d| below, not NaN
    StorePair(d + pair, dk);
    StorePair(h + pair, (counted & inside & ~near) ? ratio : Pair{2.0, 2.0});
    anyOutside |= (counted & ~inside) | (~counted & (mu != mu));
  }
  bool someOutside = (anyOutside[0] | anyOutside[1]) != 0;
  if (pair < m) {
    const double mu = t[pair] - 1, nk = n[pair], dk = (mu - nk) * inverse[pair];
    d[pair] = dk;
    h[pair] = nk > 0 && mu > 0 && mu <= kHugeCount && !(std::abs(dk) < kSeriesBelow) ? mu * inverse[pair] : 2.0;
    someOutside |= outside(pair);
  }
  for (int k = 0; k < m; ++k) h[k] = std::log(h[k]);
  // The sign of mu - n is that of mu where nothing was counted.
  auto residual = [&](int k, double hk) {
    const double mu = t[k] - 1, nk = n[k];
    const double r = std::sqrt(nk > 0 ? 2 * nk * std::max(0.0, hk) : 2 * std::abs(mu)) * rv;
    return std::copysign(std::min(r, kResidualGuard), mu - nk);
  };
  for (int k = 0; k < m; ++k) {
    const double dk = d[k], lk = h[k];
    f[k] = residual(k, dk - lk);
    h[k] = dk;
  }
  // The series' channels, looked for two at a time.
  auto series = [&](int ch) {
    if (std::abs(h[ch]) < kSeriesBelow) f[ch] = residual(ch, SmallDevianceOverCounts(h[ch]));
  };
  for (pair = 0; pair + 1 < m; pair += 2) {
    const Pair dk = LoadPair(h + pair);
    const PairMask near = (dk < kSeriesBelow) & (dk > -kSeriesBelow);
    if ((near[0] | near[1]) == 0) continue;
    series(pair);
    series(pair + 1);
  }
  if (pair < m) series(pair);
  if (!someOutside) return;
  for (int k = 0; k < m; ++k)
    if (outside(k)) f[k] = kResidualGuard;
}

double LinearisedPoissonResidual(double t, double y, double tReference, double v) {
  return (t - y) / std::sqrt(v * std::max(tReference - 1, kLeastMean));
}

void PrepareMeasuredCounts(TSpectrumFit& fit) {
  fit.Measured.clear();
  fit.MeasuredInverse.clear();
  if (fit.Statistic != FitStatistic::Poisson) return;
  const VecType& y = *fit.Counts;
  fit.Measured.resize(y.size(), 0.0);
  fit.MeasuredInverse.resize(y.size(), 0.0);
  for (std::size_t ch = 1; ch < y.size(); ++ch) {
    fit.Measured[ch] = y[ch] - 1;
    if (fit.Measured[ch] > 0) fit.MeasuredInverse[ch] = 1 / fit.Measured[ch];
  }
  const TModelContext& c = fit.Model;
  const int last = std::min<int>(c.LastChan, static_cast<int>(y.size()) - 1);
  for (int ch = std::max(1, c.FirstChan); ch <= last; ++ch) {
    if (fit.Measured[ch] >= 0) continue;
    const std::string count = GeneralNumber(fit.Measured[ch], 6);
    throw VorError("channel " + std::to_string(ch) + " holds the count " + count +
                   ": the poisson statistic needs counts of at least 0 (a spectrum whose background was "
                   "subtracted can be fitted with the neyman statistic)");
  }
}

namespace {

// How a pass of the reweighted solve weights the channels: by the counts
// (weights 1/y, before any model exists), by scoring (weights 1/mu, target y)
// or by Newton's observed information (weights n/mu^2).
enum class PassKind : std::uint8_t { FromCounts, Scoring, Newton };

// A channel's (or a pair's) weight w and weighted target wz from its counts n
// and expected counts mu (FromCounts: from the counts alone).
template <PassKind K, class V>
inline void ChannelWeights(V n, V mu, V& w, V& wz) {
  if constexpr (K == PassKind::FromCounts) {
    w = 1 / (n + 1);
    wz = (n + 1) * w;
  } else if constexpr (K == PassKind::Newton) {
    // Normal equations sum B (w (T' - T) + 1 - n/mu) = 0 with w = n/mu^2.
    const V inverse = 1 / mu;
    const V q = n * inverse;
    w = q * inverse;
    wz = w * (mu + 1) - (1 - q);
  } else {
    const V least = V{} + kLeastMean;
    w = 1 / (mu < least ? least : mu);  // std::max(mu, kLeastMean)
    wz = (n + 1) * w;
  }
}

// The sums of the normal equations over every fourth pair of channels, one
// partial sum per lane: lanes (s0, s1) of the four partial sums over the
// pairs at 0, 4, 8, ..., lanes (s2, s3) over those at 2, 6, 10, ...
template <int L>
struct PairSums {
  std::array<Pair, L*(L + 1) / 2 + 1> A{};  // l >= j, row by row
  std::array<Pair, L + 1> Rhs{}, Cross{};
  Pair Weights{}, Targets{};
  PairMask NotPositive{};  // where mu > 0 failed: the domain needs a closer look
};

template <int L, PassKind K>
void SweepPairs(const double* n, const std::array<const double*, L + 1>& b, const std::array<double, L + 1>& x,
                double backgroundLess1, int from, int blocks, PairSums<L>& out) {
  // Locals, so that the sums stay in registers through the loop.
  std::array<Pair, L*(L + 1) / 2 + 1> sa{};
  std::array<Pair, L + 1> sb{}, sc{};
  Pair sw{}, st{};
  PairMask notPositive{};
  for (int i = 0; i < blocks; ++i) {
    const int ch = from + 4 * i;
    const Pair nv = LoadPair(n + ch);
    Pair mu = {backgroundLess1, backgroundLess1}, w, wz;
    if constexpr (K != PassKind::FromCounts) {
      for (int j = 0; j < L; ++j) mu += x[j] * LoadPair(b[j] + ch);
      notPositive |= ~(mu > 0);
    }
    ChannelWeights<K>(nv, mu, w, wz);
    sw += w;
    st += wz;
    int p = 0;
    for (int j = 0; j < L; ++j) {
      const Pair bj = LoadPair(b[j] + ch), u = bj * w;
      sc[j] += u;
      sb[j] += bj * wz;
      for (int l = j; l < L; ++l, ++p) sa[p] += u * LoadPair(b[l] + ch);
    }
  }
  out.A = sa;
  out.Rhs = sb;
  out.Cross = sc;
  out.Weights = sw;
  out.Targets = st;
  out.NotPositive = notPositive;
}

// One pass over the range for L amplitudes: the expected counts of the current
// amplitudes and background (mu = background - 1 + sum_j x_j B_j), each
// channel's weight w and weighted target w z, and the sums of the normal
// equations, without a vector per quantity. Each sum is kept in four partial
// sums (channel k in s[k % 4]), the channels after the last whole block of
// four added to s0, combined as (s0 + s1) + (s2 + s3). Returns whether mu
// can have given every channel's counts (false for FromCounts, which computes
// no mu): above 0 where counts were measured, at least 0 elsewhere.
template <int L, PassKind K>
bool PassEquations(const TSpectrumFit& fit, NormalEquations& e) {
  const TModelContext& c = fit.Model;
  const int first = c.FirstChan, m = RangeLength(c);
  const double* n = fit.Measured.data() + first;
  std::array<const double*, L + 1> b{};
  std::array<double, L + 1> x{};
  for (int j = 0; j < L; ++j) {
    b[j] = c.Basis[j].data() + first;
    x[j] = fit.X[j];
  }
  const double backgroundLess1 = c.Backgr - 1;
  const int blocks = m / 4;
  PairSums<L> low, high;
  SweepPairs<L, K>(n, b, x, backgroundLess1, 0, blocks, low);
  SweepPairs<L, K>(n, b, x, backgroundLess1, 2, blocks, high);
  bool outside = false;
  for (int k = 4 * blocks; k < m; ++k) {
    double mu = backgroundLess1, w, wz;
    if constexpr (K != PassKind::FromCounts) {
      for (int j = 0; j < L; ++j) mu += x[j] * b[j][k];
      outside |= n[k] > 0 ? !(mu > 0) : !(mu >= 0);
    }
    ChannelWeights<K>(n[k], mu, w, wz);
    low.Weights[0] += w;
    low.Targets[0] += wz;
    int p = 0;
    for (int j = 0; j < L; ++j) {
      const double u = b[j][k] * w;
      low.Cross[j][0] += u;
      low.Rhs[j][0] += b[j][k] * wz;
      for (int l = j; l < L; ++l, ++p) low.A[p][0] += u * b[l][k];
    }
  }
  auto combined = [](Pair s01, Pair s23) { return (s01[0] + s01[1]) + (s23[0] + s23[1]); };

  e = NormalEquations{};
  int p = 0;
  for (int j = 0; j < L; ++j) {
    for (int l = j; l < L; ++l, ++p)
      if (c.BasisUsed[j] || c.BasisUsed[l]) e.A[j][l] = e.A[l][j] = combined(low.A[p], high.A[p]);
    if (!c.BasisUsed[j]) continue;
    e.Rhs[j] = combined(low.Rhs[j], high.Rhs[j]);
    e.Cross[j] = combined(low.Cross[j], high.Cross[j]);
  }
  e.SumWeights = combined(low.Weights, high.Weights);
  e.SumTargets = combined(low.Targets, high.Targets);
  if constexpr (K == PassKind::FromCounts) return false;
  const PairMask any = low.NotPositive | high.NotPositive;
  if (outside || (any[0] | any[1]) == 0) return !outside;
  // Some mu is not above 0: allowed (at 0) only where nothing was counted.
  for (int ch = 0; ch < 4 * blocks; ++ch) {
    double mu = backgroundLess1;
    for (int j = 0; j < L; ++j) mu += x[j] * b[j][ch];
    if (n[ch] > 0 ? !(mu > 0) : !(mu >= 0)) return false;
  }
  return true;
}

template <PassKind K>
bool PassEquationsOf(const TSpectrumFit& fit, NormalEquations& e) {
  switch (fit.NbLinear) {
    case 0: return PassEquations<0, K>(fit, e);
    case 1: return PassEquations<1, K>(fit, e);
    case 2: return PassEquations<2, K>(fit, e);
    case 3: return PassEquations<3, K>(fit, e);
    case 4: return PassEquations<4, K>(fit, e);
    case 5: return PassEquations<5, K>(fit, e);
    case 6: return PassEquations<6, K>(fit, e);
    case 7: return PassEquations<7, K>(fit, e);
    default: return PassEquations<kMaxLinear, K>(fit, e);
  }
}

bool Pass(const TSpectrumFit& fit, PassKind kind, NormalEquations& e) {
  switch (kind) {
    case PassKind::FromCounts: return PassEquationsOf<PassKind::FromCounts>(fit, e);
    case PassKind::Scoring: return PassEquationsOf<PassKind::Scoring>(fit, e);
    default: return PassEquationsOf<PassKind::Newton>(fit, e);
  }
}

}  // namespace

void SolvePoissonAmplitudes(TSpectrumFit& fit) {
  TModelContext& c = fit.Model;
  const int nl = fit.NbLinear;
  if (fit.Measured.size() <= static_cast<std::size_t>(c.LastChan))
    throw std::logic_error("Poisson fit without measured counts");
  if (nl > kMaxLinear) throw std::logic_error("more amplitudes than the linear solve holds");

  const bool warm = fit.PoissonStart.size() == static_cast<std::size_t>(nl) + 1;
  if (warm) {
    std::copy_n(fit.PoissonStart.begin(), nl, fit.X.begin());
    if (!c.FixBackgr) c.Backgr = fit.PoissonStart[nl];
  }
  std::vector<double> before(static_cast<std::size_t>(nl) + 1);
  auto keep = [&] {
    std::copy_n(fit.X.begin(), nl, before.begin());
    before[nl] = c.Backgr;
  };
  auto restore = [&] {
    std::copy_n(before.begin(), nl, fit.X.begin());
    if (!c.FixBackgr) c.Backgr = before[nl];
  };
  // Scoring steps (weights 1/mu, target y) approach the optimum from anywhere,
  // but only linearly; Newton steps (the observed information n/mu^2) square
  // the error once close. A Newton step that leaves the likelihood's domain is
  // taken back and replaced by a scoring step.
  bool newton = warm;
  bool scoringOnly = false;
  bool newtonStep = false;
  NormalEquations e;
  for (int pass = 0; pass < kMaxPasses; ++pass) {
    // Without a solution to start from, the first pass weights by y = n + 1,
    // which every channel has.
    const bool fromModel = warm || pass > 0;
    const PassKind kind =
        !fromModel ? PassKind::FromCounts : newton && !scoringOnly ? PassKind::Newton : PassKind::Scoring;
    const bool inside = Pass(fit, kind, e);
    if (newtonStep && !inside) {
      // The last Newton step left the domain.
      restore();
      scoringOnly = true;
      Pass(fit, PassKind::Scoring, e);
    } else if (kind == PassKind::Newton && !inside) {
      Pass(fit, PassKind::Scoring, e);
    }
    newtonStep = kind == PassKind::Newton && inside;
    keep();
    SolveNormalEquations(fit, e, 1);  // an unknown it cannot determine is held at 0
    double change = RelativeChange(before[nl], c.Backgr, 1.0);
    for (int j = 0; j < nl; ++j)
      change = std::max(change, RelativeChange(before[j], fit.X[j], 1e-12 * std::abs(c.TotalArea)));
    if (newtonStep ? change <= kNewtonTolerance : fromModel && change <= kPassTolerance) break;
    if (change < kNewtonFrom) newton = true;
  }
  // The next solve starts from the likelihood's own optimum, before the rule
  // for negative amplitudes changes it.
  fit.PoissonStart.assign(fit.X.begin(), fit.X.begin() + nl);
  fit.PoissonStart.push_back(c.Backgr);
  ReplaceNegativeAmplitudes(fit);
}

namespace {

// The first channel whose residual is the guard, or 0.
int GuardedChannel(const TSpectrumFit& fit, std::span<const double> f) {
  for (std::size_t k = 0; k < f.size(); ++k)
    if (f[k] == kResidualGuard) return fit.Model.FirstChan + static_cast<int>(k);
  return 0;
}

}  // namespace

void StartInsideDomain(TSpectrumFit& fit) {
  const TModelContext& c = fit.Model;
  std::vector<double> f(static_cast<std::size_t>(RangeLength(c)));
  FitFunction(fit, fit.X, f);
  if (GuardedChannel(fit, f) == 0) return;
  fit.FirstStage = true;
  const std::vector<double> x(fit.X.begin() + fit.NbLinear, fit.X.end());
  FitFunction(fit, x, f);
  fit.FirstStage = false;
}

void CheckInsideDomain(const TSpectrumFit& fit) {
  const int ch = GuardedChannel(fit, fit.Residuals);
  if (ch == 0) return;
  const std::string text = "channel " + std::to_string(ch) + " holds " +
                           GeneralNumber(fit.Measured[static_cast<std::size_t>(ch)], 6) +
                           " counts where the fitted model gives " +
                           GeneralNumber(fit.Model.Theory[static_cast<std::size_t>(ch)] - 1, 6);
  throw VorError(text +
                 ": no poisson fit can end there (a fixed background or lifetime may hold the model down)");
}

namespace {

// The covariance (J^T W J)^-1 of the free parameters at the optimum, J the
// model's change per parameter, W the weight of each channel of the range
// (index 0 = the first channel); empty when the information is singular.
template <class Weight>
void JacobianCovariance(TSpectrumFit& fit, Weight weightOf) {
  fit.Covariance.clear();
  const std::size_t np = fit.X.size();
  const MinimizerResult& run = fit.LastRun;
  if (run.Variances.size() != np || np == 0) return;
  TModelContext& c = fit.Model;
  const int first = c.FirstChan, m = RangeLength(c);
  // The minimiser's final evaluation has left the model at fit.X.
  const std::vector<double> x0 = fit.X;
  std::vector<double> t0(c.Theory.begin() + first, c.Theory.begin() + first + m);

  std::vector<std::size_t> active;
  for (std::size_t k = 0; k < np; ++k)
    if (run.Variances[k] > 0) active.push_back(k);
  const int na = static_cast<int>(active.size());
  if (na == 0) return;
  // The model is linear in the amplitudes and the background (taken by their
  // absolute values); every other parameter by a difference step.
  std::vector<std::vector<double>> jac(active.size(), std::vector<double>(static_cast<std::size_t>(m)));
  std::vector<std::size_t> stepped;
  for (std::size_t a = 0; a < active.size(); ++a) {
    const std::size_t k = active[a];
    const double sign = x0[k] < 0 ? -1.0 : 1.0;
    const FitEntry& e = fit.Entries[k];
    if (e.Kind == FitEntryKind::Linear) {
      const VecType& b = c.Basis[static_cast<std::size_t>(e.Index - 1)];
      for (int i = 0; i < m; ++i) jac[a][i] = sign * b[first + i];
    } else if (e.Kind == FitEntryKind::Background) {
      std::fill(jac[a].begin(), jac[a].end(), sign);
    } else {
      stepped.push_back(a);
    }
  }
  std::vector<double> x = x0;
  for (std::size_t a : stepped) {
    const std::size_t k = active[a];
    // Away from 0, where the parameters taken by their absolute value fold.
    const double h = x0[k] < 0 ? -fit.Steps[k] : fit.Steps[k];
    x[k] = x0[k] + h;
    EvaluateTheory(fit, x);
    x[k] = x0[k];
    for (int i = 0; i < m; ++i) jac[a][i] = (c.Theory[first + i] - t0[i]) / h;
  }
  if (!stepped.empty()) EvaluateTheory(fit, x0);

  std::vector<double> info(static_cast<std::size_t>(na) * na, 0.0);
  std::vector<double> weight(static_cast<std::size_t>(m));
  for (int i = 0; i < m; ++i) weight[i] = weightOf(i, t0[i]);
  // Each sum in channel order; four of them at a time, so that their
  // additions need not wait on each other.
  for (int a = 0; a < na; ++a)
    for (int b0 = 0; b0 <= a; b0 += 4) {
      const int nb = std::min(4, a + 1 - b0);
      const double* ja = jac[a].data();
      const double* jb[4];
      for (int q = 0; q < 4; ++q) jb[q] = jac[b0 + std::min(q, nb - 1)].data();
      double s[4] = {0, 0, 0, 0};
      for (int i = 0; i < m; ++i)
        for (int q = 0; q < 4; ++q) s[q] += ja[i] * jb[q][i] * weight[i];
      for (int q = 0; q < nb; ++q) info[a * na + b0 + q] = info[(b0 + q) * na + a] = s[q];
    }
  if (!InvertSymmetric(info, na)) return;
  fit.Covariance.assign(np * np, 0.0);
  for (int a = 0; a < na; ++a)
    for (int b = 0; b < na; ++b) fit.Covariance[active[a] * np + active[b]] = info[a * na + b];
}

}  // namespace

void ComputePoissonCovariance(TSpectrumFit& fit) {
  const double v = fit.VarianceFactor;
  JacobianCovariance(fit, [v](int, double t) { return 1 / (v * std::max(t - 1, kLeastMean)); });
}

void ComputeNeymanCovarianceWhereNeeded(TSpectrumFit& fit) {
  fit.Covariance.clear();
  const MinimizerResult& run = fit.LastRun;
  const std::size_t np = fit.X.size();
  if (run.Variances.size() != np || np == 0) return;
  std::vector<std::size_t> active;
  for (std::size_t k = 0; k < np; ++k)
    if (run.Variances[k] > 0) active.push_back(k);
  const int na = static_cast<int>(active.size());
  if (na == 0) return;
  const std::vector<double> cov = MinimizerCovariance(run, static_cast<int>(np));
  std::vector<double> block(static_cast<std::size_t>(na) * na);
  for (int a = 0; a < na; ++a)
    for (int b = 0; b < na; ++b) block[a * na + b] = cov[active[a] * np + active[b]];
  // A log-normal width within its deviation of 0 moves the model by its
  // square only: the directions' covariance of the quantities derived with it
  // (the mean lifetime) is then no measure, though positive definite.
  bool widthAtZero = false;
  for (std::size_t k : active)
    if (fit.Entries[k].Kind == FitEntryKind::SampleSigma && std::abs(fit.X[k]) < std::sqrt(cov[k * np + k]))
      widthAtZero = true;
  if (!widthAtZero && InvertSymmetric(block, na)) return;
  // The counts are held as sqrt(y) here.
  const int first = fit.Model.FirstChan;
  const double v = fit.VarianceFactor;
  JacobianCovariance(fit, [&fit, first, v](int i, double) {
    const double s = (*fit.Counts)[static_cast<std::size_t>(first + i)];
    return 1 / (v * (s > 0 ? s * s : 1.0));
  });
}

}  // namespace vor
