// The lifetime distribution of a spectrum (see distribution.h): the kernel
// matrix from the model's own curves, the zero and FWHM refined on the
// distribution's own objective, the regularised NNLS with its weight chosen
// automatically, the peaks and the Poisson resamplings.

#include "distribution/distribution.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <random>
#include <sstream>
#include <thread>

#include <Eigen/Dense>

#include "distribution/nnls.h"
#include "distribution/tao_eldrup.h"
#include "fit/fit_state.h"
#include "fit/parameter_table.h"
#include "fit/poisson.h"
#include "model/resolution.h"

namespace vor {

namespace {

std::string Number(double v) {
  std::ostringstream s;
  s.precision(6);
  s << v;
  return s.str();
}

// Everything the solves share: the kernel, the data after the background, the
// smoothing matrix.
struct Problem {
  // channels x (grid + 1 with a free background): unit-area curve + the
  // source's share per lifetime, then a constant 1 for the background.
  Eigen::MatrixXd K;
  Eigen::VectorXd Data;    // y, less the background when it is held
  Eigen::VectorXd Counts;  // y (count + 1) per channel
  Eigen::MatrixXd Omega;   // L^T L of the second differences
  int Points = 0;
  bool FreeBackground = true;
  double Background = 0;   // the held background (counts per channel, reader's 1 included)
  double Variance = 1;     // the spectrum's variance factor v
  FitStatistic Statistic = FitStatistic::Neyman;
};

struct Solution {
  Eigen::VectorXd X;       // the unknowns: the grid's amounts, then a free background
  Eigen::VectorXd A;       // the grid's amounts
  double Background = 0;
  Eigen::VectorXd Theory;  // K a + background
  double Chisq = 0;
  double Effective = 0;
  int Iterations = 0;
};

// Second differences over the grid, with a zero beyond each end, so that the
// distribution is pulled towards 0 at the grid's edges rather than piling up.
// A free background is not smoothed (its row and column stay 0).
Eigen::MatrixXd SmoothingMatrix(int n, int unknowns, const Eigen::VectorXd& rowWeights = {}) {
  Eigen::MatrixXd l = Eigen::MatrixXd::Zero(unknowns, unknowns);
  for (int i = 0; i < n; ++i) {
    const double w = rowWeights.size() == n ? std::sqrt(rowWeights(i)) : 1.0;
    if (i > 0) l(i, i - 1) = w;
    l(i, i) = -2 * w;
    if (i + 1 < n) l(i, i + 1) = w;
  }
  return l.transpose() * l;
}

constexpr double kRelativePower = 2;
// The relative weights stop at (1/0.1)^2 = 100 times the top's: with no cap
// (the floor at 1e-3 gave up to 1e6) the feet of a peak are held to straight
// lines that run on for a factor 2 in lifetime and inflate its width; at 0.15
// and above the broad o-Ps peaks of the validation begin to split.
constexpr double kEnvelopeFloor = 0.1;
// The geometry is refined on the objective at this fraction of the
// automatic weight: nearly the data's own chi^2, so that the smoothing of the
// short components (broad in ln tau) shifts the zero and widens the FWHM far
// less (for 0.2 + 0.5 ns at 1e6 counts: 0.15 channel and 1 % at the full
// weight, which moved the 0.5 ns peak 6 % short; 0.05 channel and 0.3 % at
// this fraction), yet enough to keep the solves well posed.
constexpr double kGeometryWeight = 1e-4;

// Row weights of the smoothing from a first solution: (top / m_j)^power with
// m_j its envelope (a Gaussian smoothing over about three grid points, at
// least `floor` of its top), so that a small peak is smoothed as much, for
// its size, as a large one.
Eigen::VectorXd RelativeWeights(const Eigen::VectorXd& a, double power, double floor) {
  const Eigen::Index n = a.size();
  Eigen::VectorXd m(n);
  for (Eigen::Index j = 0; j < n; ++j) {
    double sum = 0, weight = 0;
    for (Eigen::Index k = std::max<Eigen::Index>(0, j - 9); k <= std::min(n - 1, j + 9); ++k) {
      const double d = static_cast<double>(k - j) / 3.0;
      const double g = std::exp(-0.5 * d * d);
      sum += g * a(k);
      weight += g;
    }
    m(j) = sum / weight;
  }
  const double top = m.maxCoeff();
  Eigen::VectorXd w(n);
  for (Eigen::Index j = 0; j < n; ++j) w(j) = top > 0 ? std::pow(top / std::max(m(j), floor * top), power) : 1.0;
  return w;
}

// Per-channel weights: Neyman 1/(v y) of the counts; Poisson 1/(v mu) of the
// model's expected counts mu = T - 1 (the reader's 1 per channel aside), which
// at the fixed point of the reweighting are the likelihood's own equations.
Eigen::VectorXd Weights(const Problem& p, const Eigen::VectorXd& counts, const Eigen::VectorXd* theory) {
  Eigen::VectorXd w(counts.size());
  for (Eigen::Index i = 0; i < counts.size(); ++i) {
    const double base = theory ? std::max((*theory)(i) - 1.0, 1e-3) : std::max(counts(i), 1.0);
    w(i) = 1.0 / (p.Variance * base);
  }
  return w;
}

double SumOfSquares(const Problem& p, const Eigen::VectorXd& counts, const Eigen::VectorXd& theory) {
  const double rv = 1.0 / std::sqrt(p.Variance);
  double ss = 0;
  for (Eigen::Index i = 0; i < counts.size(); ++i) {
    double f;
    if (p.Statistic == FitStatistic::Poisson)
      f = PoissonResidual(counts(i) - 1.0, theory(i) - 1.0, rv);
    else
      f = (theory(i) - counts(i)) * rv / std::sqrt(std::max(counts(i), 1.0));
    ss += f * f;
  }
  return ss;
}

// The spectrum of the unknowns x.
Eigen::VectorXd Model(const Problem& p, const Eigen::VectorXd& x) {
  Eigen::VectorXd t = p.K * x;
  if (!p.FreeBackground) t.array() += p.Background;
  return t;
}

struct NormalEquations {
  Eigen::MatrixXd H;
  Eigen::VectorXd B;
};

NormalEquations Normal(const Problem& p, const Eigen::VectorXd& data, const Eigen::VectorXd& w) {
  const Eigen::VectorXd sw = w.cwiseSqrt();
  const Eigen::MatrixXd kw = sw.asDiagonal() * p.K;
  NormalEquations e;
  e.H = Eigen::MatrixXd(p.K.cols(), p.K.cols());
  e.H.setZero();
  e.H.selfadjointView<Eigen::Lower>().rankUpdate(kw.transpose());
  e.H = e.H.selfadjointView<Eigen::Lower>();
  e.B = kw.transpose() * sw.cwiseProduct(data);
  return e;
}

// tr[(H + alpha Omega)^-1 H] over the positive grid points: the number of
// parameters the data determine at this weight.
double EffectiveParameters(const NormalEquations& e, const Eigen::MatrixXd& omega, double alpha,
                           const Eigen::VectorXd& a) {
  std::vector<Eigen::Index> pos;
  for (Eigen::Index j = 0; j < a.size(); ++j)
    if (a(j) > 0) pos.push_back(j);
  const auto m = static_cast<Eigen::Index>(pos.size());
  if (m == 0) return 0;
  Eigen::MatrixXd h(m, m), g(m, m);
  for (Eigen::Index i = 0; i < m; ++i)
    for (Eigen::Index j = 0; j < m; ++j) {
      h(i, j) = e.H(pos[i], pos[j]);
      g(i, j) = h(i, j) + alpha * omega(pos[i], pos[j]);
    }
  return g.ldlt().solve(h).trace();
}

// One solve at the absolute weight alpha: with Poisson weights, reweighted
// from the model until the amplitudes settle (at most 20 passes).
Solution Solve(const Problem& p, const Eigen::VectorXd& counts, const Eigen::VectorXd& data, double alpha,
               const Eigen::VectorXd& start, bool reweight) {
  Solution s;
  Eigen::VectorXd w = Weights(p, counts, nullptr);
  Eigen::VectorXd a = start;
  NormalEquations e;
  const int passes = reweight && p.Statistic == FitStatistic::Poisson ? 20 : 1;
  for (int pass = 0; pass < passes; ++pass) {
    e = Normal(p, data, w);
    const NnlsResult r = SolveNnls(e.H + alpha * p.Omega, e.B, a);
    const double change = a.size() == r.X.size() ? (r.X - a).cwiseAbs().maxCoeff() : INFINITY;
    a = r.X;
    s.Iterations = r.Iterations;
    if (pass + 1 == passes) break;
    const Eigen::VectorXd theory = Model(p, a);
    w = Weights(p, counts, &theory);
    if (pass > 0 && change <= 1e-8 * std::max(1.0, a.cwiseAbs().maxCoeff())) break;
  }
  s.X = a;
  s.A = a.head(p.Points);
  s.Background = p.FreeBackground ? a(p.Points) : p.Background;
  s.Theory = Model(p, a);
  s.Chisq = SumOfSquares(p, counts, s.Theory);
  s.Effective = EffectiveParameters(e, p.Omega, alpha, a);
  return s;
}

// The automatic weight: the largest whose sum of squares exceeds that of the
// nearly unregularised solve, chi0 with n0 effective parameters, by one
// standard deviation of a chi-square of M - n0 degrees of freedom,
// sqrt(2 (M - n0)): the smoothest distribution that fits the spectrum as well
// as the sharpest one within the statistics. Measured from chi0 rather than
// from M (the plain discrepancy principle), so that a slight misfit of the
// resolution or the source does not drive the weight to either end. The
// F-test rule (CONTIN's PROB1 = 0.5, an increase of about n0) left the
// dispersed o-Ps peaks of the validation split in two.
double AutomaticWeight(const Problem& p, double scale, double& chi0) {
  const Eigen::VectorXd empty;
  constexpr double kLowest = 1e-10, kHighest = 1e6;
  const Solution base = Solve(p, p.Counts, p.Data, kLowest * scale, empty, false);
  chi0 = base.Chisq;
  const double m = static_cast<double>(p.Counts.size());
  const double n0 = std::clamp(base.Effective, 1.0, m - 2.0);
  const double target = chi0 + std::sqrt(2.0 * (m - n0));
  double lo = std::log(kLowest), hi = std::log(kHighest);
  Eigen::VectorXd warm = base.X;
  if (Solve(p, p.Counts, p.Data, kHighest * scale, warm, false).Chisq <= target) return kHighest;
  for (int step = 0; step < 40 && hi - lo > 0.02; ++step) {
    const double mid = 0.5 * (lo + hi);
    const Solution s = Solve(p, p.Counts, p.Data, std::exp(mid) * scale, warm, false);
    if (s.Chisq > target) {
      hi = mid;
    } else {
      lo = mid;
      warm = s.X;
    }
  }
  return std::exp(lo);
}

// The resolution's geometry the kernel is formed with: the zero channel and
// a common factor on every Gaussian's FWHM (their ratios, shifts and tails
// held).
struct Geometry {
  double Zero = 0;
  double FwhmScale = 1;
};

// Forms the kernel's grid columns for the geometry g: the unit-area curve of
// every grid lifetime plus the source curve carrying c/(1 - c) of each unit of
// sample area, as a fixed contribution does in a fit.
void FillKernel(TModelContext& ctx, const std::vector<double>& fwhm, const Geometry& g,
                const std::vector<double>& tau, double c, Problem& p) {
  ctx.Zero = ctx.ZeroChan = g.Zero;
  for (int k = 1; k <= ctx.NbESG; ++k) ctx.Esg[k].FWHM = fwhm[static_cast<std::size_t>(k)] * g.FwhmScale;
  const int first = ctx.FirstChan, last = ctx.LastChan, channels = last - first + 1;
  VecType curve(ctx.Theory.size(), 0.0);
  std::vector<double> source(static_cast<std::size_t>(channels), 0.0);
  if (c > 0) {
    double sumInts = 0;
    for (int k = 1; k <= ctx.Source.Count; ++k) sumInts += std::abs(ctx.Source.Ints[k]);
    for (int k = 1; k <= ctx.Source.Count && sumInts > 0; ++k) {
      ResolutionSum(ctx, first, last, ctx.Source.Tau[k], 0.0, true, curve);
      const double f = std::abs(ctx.Source.Ints[k]) / sumInts * c / (1 - c);
      for (int i = 0; i < channels; ++i) source[static_cast<std::size_t>(i)] += f * curve[first + i];
    }
  }
  for (int j = 0; j < p.Points; ++j) {
    ResolutionSum(ctx, first, last, tau[static_cast<std::size_t>(j)], 0.0, false, curve);
    for (int i = 0; i < channels; ++i) p.K(i, j) = curve[first + i] + source[static_cast<std::size_t>(i)];
  }
}

// The regularised objective chi^2 + alpha |L a|^2 at its minimum over a >= 0
// for the kernel as it stands (the initial weights of the statistic).
double ProfileObjective(const Problem& p, double alpha, Eigen::VectorXd& warm) {
  const Eigen::VectorXd w = Weights(p, p.Counts, nullptr);
  const NormalEquations e = Normal(p, p.Data, w);
  const NnlsResult r = SolveNnls(e.H + alpha * p.Omega, e.B, warm);
  warm = r.X;
  const Eigen::VectorXd residual = p.K * r.X - p.Data;
  return residual.cwiseProduct(w).dot(residual) + alpha * r.X.dot(p.Omega * r.X);
}

// The zero and FWHM factor that minimise the objective with the amounts
// solved inside: a discrete fit with one o-Ps lifetime for a broad o-Ps
// distribution misplaces both (by 0.05 channel and 0.4 % in the validation),
// enough to split the distribution's peak in two. A quadratic model of the
// objective on a 3 x 3 stencil and its Newton step, repeated with the stencil
// halved; moves are held within a quarter of the FWHM and 20 % of its width.
Geometry RefineGeometry(TModelContext& ctx, const std::vector<double>& fwhm, const Geometry& start,
                        const std::vector<double>& tau, double c, double alpha, Problem& p, int& evaluations) {
  double meanFwhm = 0;
  for (int k = 1; k <= ctx.NbESG; ++k) meanFwhm += ctx.Esg[k].FractionPct / 100.0 * fwhm[static_cast<std::size_t>(k)];
  const double zeroRange = 0.25 * meanFwhm / ctx.Calibr, scaleRange = 0.2;
  double hz = 0.02 * meanFwhm / ctx.Calibr, hs = 0.02;
  Geometry at = start;
  Eigen::VectorXd warm;
  auto value = [&](const Geometry& g) {
    ++evaluations;
    FillKernel(ctx, fwhm, g, tau, c, p);
    return ProfileObjective(p, alpha, warm);
  };
  auto clampGeometry = [&](Geometry g) {
    g.Zero = std::clamp(g.Zero, start.Zero - zeroRange, start.Zero + zeroRange);
    g.FwhmScale = std::clamp(g.FwhmScale, start.FwhmScale * (1 - scaleRange), start.FwhmScale * (1 + scaleRange));
    return g;
  };
  double atValue = value(at);
  for (int round = 0; round < 6; ++round) {
    // f(u, v) = c0 + c1 u + c2 v + c3 u^2 + c4 v^2 + c5 u v on u, v in {-1, 0, 1}.
    double f[3][3];
    for (int i = 0; i < 3; ++i)
      for (int k = 0; k < 3; ++k)
        f[i][k] = i == 1 && k == 1 ? atValue
                                   : value({at.Zero + (i - 1) * hz, at.FwhmScale + (k - 1) * hs});
    const double c1 = (f[2][1] - f[0][1]) / 2, c2 = (f[1][2] - f[1][0]) / 2;
    const double c3 = (f[2][1] + f[0][1]) / 2 - f[1][1], c4 = (f[1][2] + f[1][0]) / 2 - f[1][1];
    const double c5 = (f[2][2] - f[2][0] - f[0][2] + f[0][0]) / 4;
    const double det = 4 * c3 * c4 - c5 * c5;
    double u = 0, v = 0;
    if (c3 > 0 && c4 > 0 && det > 0) {
      u = (-2 * c4 * c1 + c5 * c2) / det;
      v = (-2 * c3 * c2 + c5 * c1) / det;
    }
    // Not convex here, or the step leaves the stencil far behind: the best
    // stencil point instead.
    int bi = 1, bk = 1;
    for (int i = 0; i < 3; ++i)
      for (int k = 0; k < 3; ++k)
        if (f[i][k] < f[bi][bk]) bi = i, bk = k;
    if (!(c3 > 0 && c4 > 0 && det > 0) || std::abs(u) > 2 || std::abs(v) > 2) {
      u = bi - 1;
      v = bk - 1;
    }
    Geometry next = clampGeometry({at.Zero + u * hz, at.FwhmScale + v * hs});
    double nextValue = value(next);
    if (nextValue > f[bi][bk]) {
      next = {at.Zero + (bi - 1) * hz, at.FwhmScale + (bk - 1) * hs};
      nextValue = f[bi][bk];
    }
    // A step inside the stencil, or none that helps: the quadratic model is
    // trusted on a smaller scale only.
    const bool improved = nextValue < atValue;
    if (improved) {
      at = next;
      atValue = nextValue;
    }
    if (!improved || (std::abs(u) < 1 && std::abs(v) < 1)) {
      hz /= 2;
      hs /= 2;
      if (hs < 0.002) break;
    }
  }
  FillKernel(ctx, fwhm, at, tau, c, p);
  return at;
}

struct PeakMoments {
  double Area = 0, Centroid = 0, SdLogTau = 0, SdTau = 0;
};

PeakMoments Moments(const std::vector<double>& tau, const Eigen::VectorXd& a, int first, int last, double total) {
  PeakMoments m;
  double sum = 0, st = 0, sl = 0;
  for (int j = first; j <= last; ++j) {
    sum += a(j);
    st += a(j) * tau[j];
    sl += a(j) * std::log(tau[j]);
  }
  if (!(sum > 0)) return m;
  m.Area = 100.0 * sum / total;
  m.Centroid = st / sum;
  const double meanLog = sl / sum;
  double vt = 0, vl = 0;
  for (int j = first; j <= last; ++j) {
    vt += a(j) * (tau[j] - m.Centroid) * (tau[j] - m.Centroid);
    vl += a(j) * (std::log(tau[j]) - meanLog) * (std::log(tau[j]) - meanLog);
  }
  m.SdTau = std::sqrt(vt / sum);
  m.SdLogTau = std::sqrt(vl / sum);
  return m;
}

// Extents of the peaks: runs of positive amounts, split at a valley that
// falls below 80 % of the lower of its two maxima (a shallower dip is a
// wiggle of one peak). Runs smaller than kMinPeakArea are left out.
std::vector<std::pair<int, int>> PeakExtents(const Eigen::VectorXd& a, double total) {
  const int n = static_cast<int>(a.size());
  std::vector<std::pair<int, int>> runs;
  for (int j = 0; j < n;) {
    if (!(a(j) > 0)) {
      ++j;
      continue;
    }
    int k = j;
    while (k + 1 < n && a(k + 1) > 0) ++k;
    // Split the run at deep valleys.
    int start = j;
    int peakAt = j;
    for (int i = j; i <= k; ++i) {
      if (a(i) > a(peakAt)) peakAt = i;
      // A valley at i: a later maximum that rises above it by enough.
      if (i > start && i < k && a(i) <= a(i - 1) && a(i) < a(i + 1)) {
        int next = i + 1;
        while (next < k && a(next + 1) >= a(next)) ++next;
        if (a(i) < 0.8 * std::min(a(peakAt), a(next))) {
          runs.emplace_back(start, i);
          start = i + 1;
          peakAt = i + 1;
        }
      }
    }
    runs.emplace_back(start, k);
    j = k + 1;
  }
  std::vector<std::pair<int, int>> kept;
  for (const auto& [f, l] : runs) {
    double s = 0;
    for (int j = f; j <= l; ++j) s += a(j);
    if (100.0 * s / total >= kMinPeakArea) kept.emplace_back(f, l);
  }
  return kept;
}

void CheckOptions(const DistributionOptions& o) {
  if (o.Points < kMinDistributionPoints || o.Points > kMaxDistributionPoints)
    throw DistributionError("the grid needs " + std::to_string(kMinDistributionPoints) + " to " +
                            std::to_string(kMaxDistributionPoints) + " points, got " + std::to_string(o.Points));
  if (o.Regularization && !(*o.Regularization >= 0 && std::isfinite(*o.Regularization)))
    throw DistributionError("the regularisation weight must be 0 or above, got " + Number(*o.Regularization));
  if (o.Resamplings < 0 || o.Resamplings > kMaxResamplings)
    throw DistributionError("the resamplings must number 0 to " + std::to_string(kMaxResamplings) + ", got " +
                            std::to_string(o.Resamplings));
}

double Percentile(std::vector<double> v, double q) {
  std::sort(v.begin(), v.end());
  const double at = q * static_cast<double>(v.size() - 1);
  const auto i = static_cast<std::size_t>(at);
  const double f = at - static_cast<double>(i);
  return i + 1 < v.size() ? v[i] * (1 - f) + v[i + 1] * f : v[i];
}

double Spread(const std::vector<double>& v) {
  if (v.size() < 2) return 0;
  double mean = 0;
  for (double x : v) mean += x;
  mean /= static_cast<double>(v.size());
  double s = 0;
  for (double x : v) s += (x - mean) * (x - mean);
  return std::sqrt(s / static_cast<double>(v.size() - 1));
}

}  // namespace

DistributionResult ComputeDistribution(const TParamRecord& r, const SpectrumVectors& spectrum,
                                       const DistributionOptions& o) {
  CheckOptions(o);
  const int available = std::max(0, static_cast<int>(spectrum.Counts.size()) - 1);
  const int nbChan = std::min<int>(r.NbChan, available);
  if (nbChan <= 0 || r.FirstChan < 1 || r.LastChan > nbChan || r.LastChan < r.FirstChan)
    throw DistributionError("the spectrum has no analysed range");
  const int channels = r.LastChan - r.FirstChan + 1;
  if (channels < 2 * o.Points)
    throw DistributionError("the analysed range of " + std::to_string(channels) +
                            " channels is too short for a grid of " + std::to_string(o.Points) +
                            " points (it needs twice as many channels)");
  if (!(r.Calibr > 0)) throw DistributionError("the channel width must be above 0");

  SpectrumVectors copy = spectrum;
  TSpectrumFit fit;
  LoadModelContext(fit, r, copy);
  TModelContext& ctx = fit.Model;
  // Plain exponentials per grid point: a physical model's curves play no part.
  ctx.TrapEsgCurve = nullptr;
  ctx.EtlaCurve = nullptr;
  ctx.UseCurveCache = false;
  NormalizeEsgFractions(ctx);
  const int first = ctx.FirstChan, last = ctx.LastChan;

  const double window = (last - ctx.Zero) * ctx.Calibr;
  if (!(window > 0)) throw DistributionError("the analysed range ends before time zero");
  double fwhm = 0;
  for (int k = 1; k <= ctx.NbESG; ++k) fwhm += ctx.Esg[k].FractionPct / 100.0 * ctx.Esg[k].FWHM;
  const double tauMin = o.TauMin > 0 ? o.TauMin : std::max(0.25 * fwhm, ctx.Calibr);
  const double tauMax = o.TauMax > 0 ? o.TauMax : window;
  if (!(o.TauMin >= 0 && o.TauMax >= 0 && tauMin > 0 && tauMax > tauMin && tauMax <= window * (1 + 1e-9)))
    throw DistributionError("the grid's lifetimes must lie in the analysed window, above 0 and up to " +
                            Number(window) + " ns (the window's length after time zero); got " + Number(tauMin) +
                            " to " + Number(tauMax) + " ns");

  DistributionResult res;
  const int n = o.Points;
  res.Tau.resize(static_cast<std::size_t>(n));
  const double step = std::log(tauMax / tauMin) / (n - 1);
  for (int j = 0; j < n; ++j) res.Tau[static_cast<std::size_t>(j)] = tauMin * std::exp(step * j);

  Problem p;
  p.Statistic = o.Statistic;
  p.Variance = fit.VarianceFactor;
  p.Points = n;
  p.FreeBackground = !o.FixBackground;
  p.Background = ctx.Backgr;
  const int unknowns = n + (p.FreeBackground ? 1 : 0);
  p.K.resize(channels, unknowns);
  p.Counts.resize(channels);
  p.Data.resize(channels);
  for (int i = 0; i < channels; ++i) {
    p.Counts(i) = spectrum.Counts[static_cast<std::size_t>(first + i)];
    p.Data(i) = p.FreeBackground ? p.Counts(i) : p.Counts(i) - p.Background;
    if (p.FreeBackground) p.K(i, n) = 1.0;
  }

  const double c = ctx.Source.Count > 0 ? ctx.SourceContr / 100.0 : 0.0;
  if (c >= 1) throw DistributionError("the source contribution leaves no sample");
  std::vector<double> fwhms(static_cast<std::size_t>(ctx.NbESG + 1), 0.0);
  for (int k = 1; k <= ctx.NbESG; ++k) fwhms[static_cast<std::size_t>(k)] = ctx.Esg[k].FWHM;
  const Geometry held{ctx.Zero, 1.0};
  FillKernel(ctx, fwhms, held, res.Tau, c, p);
  p.Omega = SmoothingMatrix(n, unknowns);

  // The weight is relative to the data's: alpha = lambda tr(H)/tr(Omega), so
  // that one lambda means alike for any number of counts or channels.
  const NormalEquations first0 = Normal(p, p.Data, Weights(p, p.Counts, nullptr));
  const double scale = first0.H.topLeftCorner(n, n).trace() / p.Omega.trace();
  double chi0 = 0;
  res.AutomaticRegularization = !o.Regularization.has_value();
  res.Regularization = o.Regularization ? *o.Regularization : AutomaticWeight(p, scale, chi0);
  res.Weight = res.Regularization * scale;
  Geometry geometry = held;
  if (!o.FixResolution) {
    geometry = RefineGeometry(ctx, fwhms, held, res.Tau, c, kGeometryWeight * res.Weight, p, res.GeometryEvaluations);
    if (!o.Regularization) res.Regularization = AutomaticWeight(p, scale, chi0);
    res.Weight = res.Regularization * scale;
  }
  res.Zero = geometry.Zero;
  res.FwhmScale = geometry.FwhmScale;
  res.FreeResolution = !o.FixResolution;
  // One uniform smoothing is set by the largest peak: a 0.16 ns peak of 75 %
  // leaves an o-Ps peak of a few % practically unsmoothed, split into spikes.
  // The second solve weights each second difference by (top/envelope)^2 of
  // the first, which smooths every peak alike relative to its height (the
  // quadratic form of maximum entropy about the first solution, to the power
  // 2); the floor caps the weights of the empty stretches.
  Solution s = Solve(p, p.Counts, p.Data, res.Weight, Eigen::VectorXd(), true);
  p.Omega = SmoothingMatrix(n, unknowns, RelativeWeights(s.A, kRelativePower, kEnvelopeFloor));
  if (!o.Regularization) res.Regularization = AutomaticWeight(p, scale, chi0);
  res.Weight = res.Regularization * scale;
  s = Solve(p, p.Counts, p.Data, res.Weight, Eigen::VectorXd(), true);
  res.UnregularisedChisq = chi0;

  res.Statistic = o.Statistic;
  res.FirstChan = first;
  res.LastChan = last;
  res.Chisq = s.Chisq;
  res.EffectiveParameters = s.Effective;
  res.FitVariance = s.Chisq / std::max(1.0, channels - s.Effective);
  res.Iterations = s.Iterations;
  res.Background = s.Background;
  res.FreeBackground = p.FreeBackground;
  res.SourceContr = 100.0 * c;
  res.SampleArea = s.A.sum();
  const double rv = 1.0 / std::sqrt(p.Variance);
  for (int i = 0; i < channels; ++i) {
    res.Theory.push_back(s.Theory(i));
    res.Measured.push_back(p.Counts(i));
    res.Residuals.push_back(o.Statistic == FitStatistic::Poisson
                                ? PoissonResidual(p.Counts(i) - 1.0, s.Theory(i) - 1.0, rv)
                                : (s.Theory(i) - p.Counts(i)) * rv / std::sqrt(std::max(p.Counts(i), 1.0)));
  }
  const double total = res.SampleArea > 0 ? res.SampleArea : 1.0;
  auto density = [&](const Eigen::VectorXd& a, double sum) {
    std::vector<double> d(static_cast<std::size_t>(n));
    for (int j = 0; j < n; ++j) d[static_cast<std::size_t>(j)] = sum > 0 ? 100.0 * a(j) / (sum * step) : 0.0;
    return d;
  };
  for (int j = 0; j < n; ++j) res.Amplitude.push_back(s.A(j));
  res.Density = density(s.A, res.SampleArea);

  const auto extents = PeakExtents(s.A, total);
  // The same solve at a quarter and four times the weight, for how far the
  // peaks' widths follow the smoothing.
  const Solution quarter = Solve(p, p.Counts, p.Data, res.Weight / 4, s.X, true);
  const Solution fourfold = Solve(p, p.Counts, p.Data, res.Weight * 4, s.X, true);
  for (const auto& [f, l] : extents) {
    DistributionPeak pk;
    pk.First = f;
    pk.Last = l;
    const PeakMoments m = Moments(res.Tau, s.A, f, l, total);
    pk.Area = m.Area;
    pk.Centroid = m.Centroid;
    pk.SdLogTau = m.SdLogTau;
    pk.SdTau = m.SdTau;
    pk.SdTauQuarterWeight = Moments(res.Tau, quarter.A, f, l, total).SdTau;
    pk.SdTauFourfoldWeight = Moments(res.Tau, fourfold.A, f, l, total).SdTau;
    int at = f;
    for (int j = f; j <= l; ++j)
      if (s.A(j) > s.A(at)) at = j;
    pk.Mode = res.Tau[static_cast<std::size_t>(at)];
    pk.OrthoPositronium = pk.Centroid > kOrthoPositroniumTau;
    if (pk.OrthoPositronium) {
      pk.RadiusAtCentroid = TaoEldrupRadius(pk.Centroid);
      double sum = 0, sr = 0, sv = 0;
      for (int j = f; j <= l; ++j) {
        const double rad = TaoEldrupRadius(res.Tau[static_cast<std::size_t>(j)]);
        sum += s.A(j);
        sr += s.A(j) * rad;
        sv += s.A(j) * SphereVolume(rad);
      }
      pk.MeanRadius = sr / sum;
      pk.MeanVolume = sv / sum;
      double vr = 0, vv = 0;
      for (int j = f; j <= l; ++j) {
        const double rad = TaoEldrupRadius(res.Tau[static_cast<std::size_t>(j)]);
        vr += s.A(j) * (rad - pk.MeanRadius) * (rad - pk.MeanRadius);
        vv += s.A(j) * (SphereVolume(rad) - pk.MeanVolume) * (SphereVolume(rad) - pk.MeanVolume);
      }
      pk.SdRadius = std::sqrt(vr / sum);
      pk.SdVolume = std::sqrt(vv / sum);
    }
    res.Peaks.push_back(pk);
  }

  // Resamplings: Poisson counts around the fitted spectrum, each solved at the
  // same weight; the peaks are measured over the same extents, so their spread
  // is that of the statistics, not of a changed peak search.
  res.Resamplings = o.Resamplings;
  std::vector<std::vector<double>> densities(static_cast<std::size_t>(o.Resamplings));
  std::vector<std::vector<PeakMoments>> peakDraws(static_cast<std::size_t>(o.Resamplings));
  std::atomic<int> next{0};
  auto worker = [&] {
    for (int k = next++; k < o.Resamplings; k = next++) {
      std::mt19937_64 random(o.Seed + 0x9E3779B97F4A7C15ULL * static_cast<std::uint64_t>(k + 1));
      Eigen::VectorXd counts(channels), data(channels);
      for (int i = 0; i < channels; ++i) {
        const double mean = (s.Theory(i) - 1.0) * p.Variance;
        const double drawn = mean > 0 ? static_cast<double>(std::poisson_distribution<long long>(mean)(random)) : 0.0;
        counts(i) = drawn / p.Variance + 1.0;
        data(i) = p.FreeBackground ? counts(i) : counts(i) - p.Background;
      }
      const Solution d = Solve(p, counts, data, res.Weight, s.X, true);
      const double sum = d.A.sum();
      densities[static_cast<std::size_t>(k)] = density(d.A, sum);
      for (const auto& [f, l] : extents)
        peakDraws[static_cast<std::size_t>(k)].push_back(Moments(res.Tau, d.A, f, l, sum > 0 ? sum : 1.0));
    }
  };
  const unsigned threads =
      std::max(1u, std::min<unsigned>(o.Threads ? o.Threads : std::thread::hardware_concurrency(),
                                      static_cast<unsigned>(std::max(o.Resamplings, 1))));
  if (o.Resamplings > 0) {
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t) pool.emplace_back(worker);
    worker();
    for (std::thread& t : pool) t.join();
  }
  res.BandLow = res.Density;
  res.BandHigh = res.Density;
  res.BandSd.assign(static_cast<std::size_t>(n), 0.0);
  if (o.Resamplings > 1) {
    for (int j = 0; j < n; ++j) {
      std::vector<double> v;
      for (const auto& d : densities) v.push_back(d[static_cast<std::size_t>(j)]);
      // The resampled spectra are drawn around the smoothed fit, so their
      // solutions are smoother still: the band keeps their spread about
      // their median, placed about the estimate (never below 0).
      const double median = Percentile(v, 0.5);
      const double estimate = res.Density[static_cast<std::size_t>(j)];
      res.BandLow[static_cast<std::size_t>(j)] = std::max(0.0, estimate + Percentile(v, 0.16) - median);
      res.BandHigh[static_cast<std::size_t>(j)] = estimate + Percentile(v, 0.84) - median;
      res.BandSd[static_cast<std::size_t>(j)] = Spread(v);
    }
    for (std::size_t q = 0; q < res.Peaks.size(); ++q) {
      std::vector<double> area, centroid, sdLog, sdTau;
      for (const auto& draw : peakDraws) {
        area.push_back(draw[q].Area);
        centroid.push_back(draw[q].Centroid);
        sdLog.push_back(draw[q].SdLogTau);
        sdTau.push_back(draw[q].SdTau);
      }
      res.Peaks[q].DevArea = Spread(area);
      res.Peaks[q].DevCentroid = Spread(centroid);
      res.Peaks[q].DevSdLogTau = Spread(sdLog);
      res.Peaks[q].DevSdTau = Spread(sdTau);
    }
  }

  for (int j = 0; j < n; ++j) {
    const double tau = res.Tau[static_cast<std::size_t>(j)];
    if (!(tau > kOrthoPositroniumTau)) continue;
    const double rad = TaoEldrupRadius(tau);
    res.Radius.push_back(rad);
    res.RadiusDensity.push_back(LogTauDensityToRadius(res.Density[static_cast<std::size_t>(j)], rad));
    res.BandLowRadius.push_back(LogTauDensityToRadius(res.BandLow[static_cast<std::size_t>(j)], rad));
    res.BandHighRadius.push_back(LogTauDensityToRadius(res.BandHigh[static_cast<std::size_t>(j)], rad));
    res.Volume.push_back(SphereVolume(rad));
    res.VolumeDensity.push_back(LogTauDensityToVolume(res.Density[static_cast<std::size_t>(j)], rad));
  }
  return res;
}

}  // namespace vor
