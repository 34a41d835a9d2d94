// Resolution estimate: a Gaussian-times-exponential fit of the peak's rising
// flank and top.

#include "io/resolution_estimate.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "base/text.h"

namespace vor {

namespace {

constexpr double kFwhmPerSigma = 2.3548200450309493;  // 2 sqrt(2 ln 2)
constexpr double kSqrt2 = 1.4142135623730951;
constexpr double kSqrtPi = 1.7724538509055159;
constexpr double kInvSqrt2Pi = 0.3989422804014327;

// exp(x^2) erfc(x) for x >= 0, without the overflow of either factor.
double ErfcScaled(double x) {
  if (x < 20) return std::exp(x * x) * std::erfc(x);
  const double x2 = x * x;
  double term = 1, sum = 1;
  for (int k = 1; k <= 5; ++k) {
    term *= -(2.0 * k - 1) / (2 * x2);
    sum += term;
  }
  return sum / (x * kSqrtPi);
}

// P(T > t) for T = an exponential of lifetime tau plus a Gaussian error of
// standard deviation sigma (all in ns).
double ExpGaussSurvival(double t, double sigma, double tau) {
  const double prompt = 0.5 * std::erfc(t / (sigma * kSqrt2));
  const double x = (sigma / tau - t / sigma) / kSqrt2;
  const double decay = x < 0 ? 0.5 * std::exp(0.5 * (sigma / tau) * (sigma / tau) - t / tau) * std::erfc(x)
                             : 0.5 * std::exp(-0.5 * (t / sigma) * (t / sigma)) * ErfcScaled(x);
  return prompt + decay;
}

// Integral of the standard normal distribution function up to u.
double IntegratedNormal(double u) {
  return u * 0.5 * std::erfc(-u / kSqrt2) + kInvSqrt2Pi * std::exp(-0.5 * u * u);
}

// The fitted window and what each trial of the shape gives.
class PeakFit {
 public:
  PeakFit(const VecType& counts, int first, int last, double background, double width)
      : first_(first), last_(last), w_(width) {
    const std::size_t m = static_cast<std::size_t>(last - first + 1);
    net_.resize(m);
    weight_.resize(m);
    for (std::size_t i = 0; i < m; ++i) {
      const double y = counts[first + static_cast<int>(i)];
      net_[i] = y - background;
      weight_[i] = 1 / std::sqrt(std::max(y, 1.0));
    }
    exp_.resize(m);
    step_.resize(m);
    residual_.resize(m);
  }

  std::size_t Size() const { return net_.size(); }
  const std::vector<double>& Residuals() const { return residual_; }

  // theta = (centre in channels, ln sigma, ln tau); fills the residuals and
  // gives their sum of squares (infinite for a shape that does not compute).
  double Evaluate(const std::array<double, 3>& theta) {
    const double x0 = theta[0], sigma = std::exp(theta[1]), tau = std::exp(theta[2]);
    if (!std::isfinite(x0) || !(sigma > 0) || !(tau > 0) || !std::isfinite(sigma) || !std::isfinite(tau))
      return kInfinite;
    const std::size_t m = Size();
    double sLo = ExpGaussSurvival((first_ - x0) * w_, sigma, tau);
    double hLo = IntegratedNormal((first_ - x0) * w_ / sigma);
    const double stepScale = sigma / w_;  // the step's level: 1 per channel far after the centre
    for (std::size_t i = 0; i < m; ++i) {
      const double tHi = (first_ + static_cast<double>(i) + 1 - x0) * w_;
      const double sHi = ExpGaussSurvival(tHi, sigma, tau);
      const double hHi = IntegratedNormal(tHi / sigma);
      exp_[i] = sLo - sHi;
      step_[i] = stepScale * (hHi - hLo);
      sLo = sHi;
      hLo = hHi;
    }
    // Amplitudes by weighted linear least squares; a negative step is no
    // slow component and is left out.
    double see = 0, ses = 0, sss = 0, sez = 0, ssz = 0;
    for (std::size_t i = 0; i < m; ++i) {
      const double g = weight_[i] * weight_[i];
      see += g * exp_[i] * exp_[i];
      ses += g * exp_[i] * step_[i];
      sss += g * step_[i] * step_[i];
      sez += g * exp_[i] * net_[i];
      ssz += g * step_[i] * net_[i];
    }
    if (!(see > 0)) return kInfinite;
    double a = sez / see, c = 0;
    const double det = see * sss - ses * ses;
    if (det > 1e-12 * see * sss) {
      const double a2 = (sez * sss - ssz * ses) / det;
      const double c2 = (see * ssz - ses * sez) / det;
      if (c2 > 0) {
        a = a2;
        c = c2;
      }
    }
    double ss = 0;
    for (std::size_t i = 0; i < m; ++i) {
      residual_[i] = (net_[i] - a * exp_[i] - c * step_[i]) * weight_[i];
      ss += residual_[i] * residual_[i];
    }
    return std::isfinite(ss) ? ss : kInfinite;
  }

  static constexpr double kInfinite = std::numeric_limits<double>::infinity();

 private:
  int first_, last_;
  double w_;
  std::vector<double> net_, weight_, exp_, step_, residual_;
};

// Solves the 3 x 3 system a x = b in place by elimination with partial
// pivoting; false when it is singular.
bool Solve3(std::array<std::array<double, 3>, 3> a, std::array<double, 3>& b) {
  for (int i = 0; i < 3; ++i) {
    int p = i;
    for (int r = i + 1; r < 3; ++r)
      if (std::fabs(a[r][i]) > std::fabs(a[p][i])) p = r;
    if (!(std::fabs(a[p][i]) > 0)) return false;
    std::swap(a[p], a[i]);
    std::swap(b[p], b[i]);
    for (int r = i + 1; r < 3; ++r) {
      const double f = a[r][i] / a[i][i];
      for (int c = i; c < 3; ++c) a[r][c] -= f * a[i][c];
      b[r] -= f * b[i];
    }
  }
  for (int i = 2; i >= 0; --i) {
    for (int c = i + 1; c < 3; ++c) b[i] -= a[i][c] * b[c];
    b[i] /= a[i][i];
  }
  return true;
}

// Levenberg-Marquardt from `theta`; gives the final sum of squares.
double Minimize(PeakFit& fit, std::array<double, 3>& theta) {
  double ss = fit.Evaluate(theta);
  if (!std::isfinite(ss)) return ss;
  const std::size_t m = fit.Size();
  const std::array<double, 3> h = {0.01, 1e-3, 1e-3};
  std::vector<double> r0(m);
  std::vector<std::array<double, 3>> jac(m);
  double mu = 1e-3;
  for (int iteration = 0; iteration < 200; ++iteration) {
    r0 = fit.Residuals();
    for (int j = 0; j < 3; ++j) {
      std::array<double, 3> t = theta;
      t[j] += h[j];
      if (!std::isfinite(fit.Evaluate(t))) return ss;
      const std::vector<double>& r = fit.Residuals();
      for (std::size_t i = 0; i < m; ++i) jac[i][j] = (r[i] - r0[i]) / h[j];
    }
    std::array<std::array<double, 3>, 3> jtj{};
    std::array<double, 3> jtr{};
    for (std::size_t i = 0; i < m; ++i)
      for (int j = 0; j < 3; ++j) {
        jtr[j] += jac[i][j] * r0[i];
        for (int k = 0; k < 3; ++k) jtj[j][k] += jac[i][j] * jac[i][k];
      }
    bool improved = false;
    while (mu < 1e12) {
      std::array<std::array<double, 3>, 3> a = jtj;
      for (int j = 0; j < 3; ++j) a[j][j] += mu * (jtj[j][j] + 1e-12);
      std::array<double, 3> step = {-jtr[0], -jtr[1], -jtr[2]};
      if (!Solve3(a, step)) {
        mu *= 10;
        continue;
      }
      // Keep each trial step moderate: the width and lifetime by a factor of
      // at most e, the centre by a few channels.
      std::array<double, 3> t = theta;
      t[0] += std::clamp(step[0], -5.0, 5.0);
      t[1] += std::clamp(step[1], -1.0, 1.0);
      t[2] += std::clamp(step[2], -1.0, 1.0);
      const double trial = fit.Evaluate(t);
      if (trial < ss) {
        const double gain = ss - trial;
        theta = t;
        ss = trial;
        mu = std::max(mu / 3, 1e-9);
        improved = true;
        if (gain < 1e-9 * ss) return ss;
        break;
      }
      mu *= 4;
    }
    if (!improved) break;
  }
  fit.Evaluate(theta);
  return ss;
}

// Where `net` falls below `level` first, going from `from` by `dir` (-1 left,
// +1 right); the last channel inside 1..n when it never does.
int CrossingChannel(const VecType& counts, int n, int from, int dir, double background, double level) {
  int k = from;
  while (k + dir >= 1 && k + dir <= n) {
    k += dir;
    if (counts[k] - background < level) return k;
  }
  return k;
}

// The fractional channel position (channel centres at k + 0.5) where the
// counts cross `level` between channels k and k - dir.
double CrossingPosition(const VecType& counts, int k, int dir, double level) {
  const double inner = counts[k - dir], outer = counts[k];
  const double f = inner != outer ? (inner - level) / (inner - outer) : 0.5;
  return k - dir + 0.5 + dir * std::clamp(f, 0.0, 1.0);
}

double Mean(const VecType& counts, int from, int to) {
  double s = 0;
  for (int k = from; k <= to; ++k) s += counts[k];
  return s / (to - from + 1);
}

// The highest peak and the level it stands on, or why there is none.
struct Peak {
  int Channel = 1;
  double Top = 0;         // count + 1
  double Background = 0;  // count + 1 per channel under the peak
  std::string NoPeak;
};

Peak FindPeak(const VecType& counts, int n) {
  Peak p;
  if (n < 1) {
    p.NoPeak = "the spectrum has no channels";
    return p;
  }
  for (int k = 2; k <= n; ++k)
    if (counts[k] > counts[p.Channel]) p.Channel = k;
  p.Top = counts[p.Channel];
  // Counts are held plus 1: a file of zeros and negative counts holds at most 1.
  if (!(p.Top > 1)) {
    p.NoPeak = "every count is 0 or below";
    return p;
  }
  const double tail = Mean(counts, std::max(1, n - 19), n);

  // The background under the peak: before the flank when the file has room
  // there (the end of a file may be an ADC roll-off), else the tail's.
  p.Background = tail;
  const int flank = CrossingChannel(counts, n, p.Channel, -1, tail, 0.01 * (p.Top - tail));
  const int before = flank - (p.Channel - flank);
  if (before >= 10) p.Background = Mean(counts, std::max(1, before - 199), before);

  // A flat spectrum's highest channel is a few standard deviations of its
  // level high; a peak stands far above that.
  if (!(p.Top - p.Background > 10 * std::sqrt(std::max(p.Background, 1.0)))) {
    p.NoPeak = "the highest count (" + Str(p.Top - 1, 0, 0) + ") does not stand out of the background (" +
               Str(p.Background - 1, 0, 1) + " per channel)";
  }
  return p;
}

}  // namespace

std::string NoPeakReason(const VecType& counts, int n) {
  return FindPeak(counts, std::min<int>(n, static_cast<int>(counts.size()) - 1)).NoPeak;
}

ResolutionEstimate EstimateResolution(const VecType& counts, int n, double calibration) {
  ResolutionEstimate e;
  n = std::min<int>(n, static_cast<int>(counts.size()) - 1);
  const Peak found = FindPeak(counts, n);
  e.NoPeak = found.NoPeak;
  e.Background = found.Background;
  if (!e.NoPeak.empty()) return e;
  const int peak = found.Channel;
  const double background = found.Background;
  const double height = found.Top - background;

  // Half-height crossings on both sides give the starting shape.
  const double half = background + height / 2;
  const int leftHalf = CrossingChannel(counts, n, peak, -1, 0, half);
  const int rightHalf = CrossingChannel(counts, n, peak, +1, 0, half);
  const double xl = counts[leftHalf] < half ? CrossingPosition(counts, leftHalf, -1, half) : leftHalf;
  const double xr = counts[rightHalf] < half ? CrossingPosition(counts, rightHalf, +1, half) : rightHalf + 1.0;
  const double centre = peak + 0.5;
  const double hl = std::max(centre - xl, 0.3), hr = std::max(xr - centre, 0.3);

  // The window: from well below the flank to where the decay has fallen to a
  // third of the height.
  int first = CrossingChannel(counts, n, peak, -1, background, 0.005 * height);
  int last = CrossingChannel(counts, n, peak, +1, background, 0.3 * height);
  first = std::max(1, first - 1);
  while (last - first + 1 < 8 && last < n) ++last;
  while (last - first + 1 < 8 && first > 1) --first;

  PeakFit fit(counts, first, last, background, calibration);
  const double sigma0 = hl * calibration / 1.1774;
  const double tauRise = std::max(hr - hl, 0.3 * hl) * calibration;
  double best = PeakFit::kInfinite;
  std::array<double, 3> bestTheta{};
  // Two starts: a peak whose rise is the Gaussian's, and one whose rise is
  // sharpened by a lifetime long against the width.
  const std::array<std::array<double, 3>, 2> starts = {{
      {xl + 1.1774 * sigma0 / calibration, std::log(sigma0), std::log(tauRise)},
      {xl + 0.5 * sigma0 / calibration, std::log(0.7 * sigma0), std::log(4 * tauRise)},
  }};
  for (std::array<double, 3> theta : starts) {
    const double ss = Minimize(fit, theta);
    if (ss < best) {
      best = ss;
      bestTheta = theta;
    }
  }
  const double sigma = std::exp(bestTheta[1]);
  // A shape that did not compute leaves the half-height width of the rise.
  e.Fwhm = std::isfinite(best) && std::isfinite(sigma) ? kFwhmPerSigma * sigma : 2 * hl * calibration;
  return e;
}

}  // namespace vor
