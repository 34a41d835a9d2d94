// The Poisson statistic: deviance residuals, reweighted amplitudes, Fisher
// covariance.

#include "fit/poisson.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <span>
#include <string>

#include "base/error.h"
#include "fit/fit_limits.h"
#include "fit/fit_spectrum.h"
#include "fit/pipelined_sum.h"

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

// mu = sum_j x_j B_j + background - 1 over the range, into mu[0..M-1].
void ExpectedCounts(const TSpectrumFit& fit, std::vector<double>& mu) {
  const TModelContext& c = fit.Model;
  const int first = c.FirstChan, m = RangeLength(c);
  mu.assign(static_cast<std::size_t>(m), c.Backgr - 1);  // keeps its capacity
  double* out = mu.data();
  for (int j = 0; j < fit.NbLinear; ++j) {
    const double* b = c.Basis[j].data() + first;
    const double a = fit.X[j];
    for (int k = 0; k < m; ++k) out[k] += a * b[k];
  }
}

// Whether every channel's expected count can have given its counts: above 0
// where counts were measured, at least 0 elsewhere.
bool InsideDomain(const double* mu, const double* n, int m) {
  for (int k = 0; k < m; ++k)
    if (n[k] > 0 ? !(mu[k] > 0) : !(mu[k] >= 0)) return false;
  return true;
}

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
  const double* n = fit.Measured.data() + c.FirstChan;
  const double* inverse = fit.MeasuredInverse.data() + c.FirstChan;
  const double* t = c.Theory.data() + c.FirstChan;
  // DevianceResidual in three passes, the logarithms (where the series does
  // not serve) in one of their own: the loops around them then have no calls.
  // The model holds the reader's 1 per channel in its background.
  std::vector<double>& lg = fit.LogWork;
  lg.resize(static_cast<std::size_t>(std::max(m, 0)));
  double* d = f.data();
  for (int k = 0; k < m; ++k) d[k] = (t[k] - 1 - n[k]) * inverse[k];
  for (int k = 0; k < m; ++k) {
    const double mu = t[k] - 1;
    const bool logged = n[k] > 0 && mu > 0 && mu <= kHugeCount && !(std::abs(d[k]) < kSeriesBelow);
    lg[k] = logged ? std::log(mu * inverse[k]) : 0.0;
  }
  for (int k = 0; k < m; ++k) {
    const double mu = t[k] - 1, nk = n[k];
    const double h = DevianceOverCounts(d[k], lg[k]);
    const bool counted = nk > 0;
    const double r = std::sqrt(counted ? 2 * nk * std::max(0.0, h) : 2 * std::abs(mu)) * rv;
    const double signedR = std::copysign(std::min(r, kResidualGuard), counted ? mu - nk : mu);
    const bool outside = counted ? !(mu > 0 && mu <= kHugeCount) : std::isnan(mu);
    f[k] = outside ? kResidualGuard : signedR;
  }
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
    char count[32];
    std::snprintf(count, sizeof count, "%.6g", fit.Measured[ch]);
    throw VorError("channel " + std::to_string(ch) + " holds the count " + count +
                   ": the poisson statistic needs counts of at least 0 (a spectrum whose background was "
                   "subtracted can be fitted with the neyman statistic)");
  }
}

void SolvePoissonAmplitudes(TSpectrumFit& fit) {
  TModelContext& c = fit.Model;
  const int nl = fit.NbLinear;
  const int first = c.FirstChan, m = RangeLength(c);
  if (fit.Measured.size() <= static_cast<std::size_t>(c.LastChan))
    throw std::logic_error("Poisson fit without measured counts");
  const double* n = fit.Measured.data() + first;

  const bool warm = fit.PoissonStart.size() == static_cast<std::size_t>(nl) + 1;
  if (warm) {
    std::copy_n(fit.PoissonStart.begin(), nl, fit.X.begin());
    if (!c.FixBackgr) c.Backgr = fit.PoissonStart[nl];
  }
  std::vector<double>& weights = fit.WeightWork;
  std::vector<double>& targets = fit.TargetWork;
  std::vector<double>& mu = fit.ModelWork;
  weights.resize(static_cast<std::size_t>(m));
  targets.resize(static_cast<std::size_t>(m));
  AmplitudeWeights w;
  w.Weight = weights;
  w.WeightedTarget = targets;
  w.BackgroundFloor = 1;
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
  for (int pass = 0; pass < kMaxPasses; ++pass) {
    // Without a solution to start from, the first pass weights by y = n + 1,
    // which every channel has.
    const bool fromModel = warm || pass > 0;
    if (fromModel) ExpectedCounts(fit, mu);
    const bool inside = fromModel && InsideDomain(mu.data(), n, m);
    if (newtonStep && !inside) {
      restore();
      ExpectedCounts(fit, mu);
      scoringOnly = true;
    }
    newtonStep = newton && inside && !scoringOnly;
    // Normal equations sum B (w (T' - T) + 1 - n/mu) = 0 with w = n/mu^2 for
    // Newton; weights 1/mu and the target y for scoring (T - y = mu - n).
    double* wk = weights.data();
    double* tk = targets.data();
    const double* mk = mu.data();
    if (newtonStep) {
      for (int k = 0; k < m; ++k) {
        const double inverse = 1 / mk[k];
        const double q = n[k] * inverse;
        wk[k] = q * inverse;
        tk[k] = wk[k] * (mk[k] + 1) - (1 - q);
      }
    } else {
      for (int k = 0; k < m; ++k) {
        wk[k] = 1 / (fromModel ? std::max(mk[k], kLeastMean) : n[k] + 1);
        tk[k] = (n[k] + 1) * wk[k];
      }
    }
    w.SumWeights = Sum4(wk, nullptr, m);
    w.SumTargets = Sum4(tk, nullptr, m);
    keep();
    if (!SolveWeightedAmplitudes(fit, w)) break;  // singular: the saved solution stands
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
  char text[160];
  std::snprintf(text, sizeof text, "channel %d holds %.6g counts where the fitted model gives %.6g", ch,
                fit.Measured[static_cast<std::size_t>(ch)], fit.Model.Theory[static_cast<std::size_t>(ch)] - 1);
  throw VorError(std::string(text) +
                 ": no poisson fit can end there (a fixed background or lifetime may hold the model down)");
}

void ComputePoissonCovariance(TSpectrumFit& fit) {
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
  for (int i = 0; i < m; ++i) weight[i] = 1 / (fit.VarianceFactor * std::max(t0[i] - 1, kLeastMean));
  for (int a = 0; a < na; ++a)
    for (int b = 0; b <= a; ++b) {
      double s = 0;
      for (int i = 0; i < m; ++i) s += jac[a][i] * jac[b][i] * weight[i];
      info[a * na + b] = info[b * na + a] = s;
    }
  if (!InvertSymmetric(info, na)) return;
  fit.Covariance.assign(np * np, 0.0);
  for (int a = 0; a < na; ++a)
    for (int b = 0; b < na; ++b) fit.Covariance[active[a] * np + active[b]] = info[a * na + b];
}

}  // namespace vor
