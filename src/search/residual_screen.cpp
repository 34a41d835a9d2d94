// The score tests of one more component and of a second resolution Gaussian.

#include "search/residual_screen.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "fit/parameter_table.h"
#include "fit/result_checks.h"
#include "search/auto_search.h"

namespace vor {

namespace {

int SampleCount(const TParamRecord& r) { return std::clamp(static_cast<int>(r.NbComp), 0, 9); }

// The Cholesky factor of a symmetric positive semi-definite matrix, leaving
// out each direction that the ones before it already span (a curve that a
// clamp made equal to another, a slope of 0): its unknown is 0 in a solve.
// Factored once for the many curves a screen projects.
class SymmetricFactor {
 public:
  SymmetricFactor() = default;
  SymmetricFactor(std::vector<double> a, int n) : a_(std::move(a)), used_(static_cast<std::size_t>(n), true), n_(n) {
    for (int j = 0; j < n; ++j) {
      const double diagonal = a_[j * n + j];
      double d = diagonal;
      for (int k = 0; k < j; ++k) d -= a_[j * n + k] * a_[j * n + k];
      if (!(d > 1e-10 * diagonal) || !(diagonal > 0)) {
        used_[j] = false;
        for (int i = j; i < n; ++i) a_[i * n + j] = 0;
        continue;
      }
      d = std::sqrt(d);
      a_[j * n + j] = d;
      for (int i = j + 1; i < n; ++i) {
        double v = a_[i * n + j];
        for (int k = 0; k < j; ++k) v -= a_[i * n + k] * a_[j * n + k];
        a_[i * n + j] = v / d;
      }
    }
  }

  // b becomes the solution x of a x = b.
  void Solve(std::vector<double>& b) const {
    const int n = n_;
    for (int i = 0; i < n; ++i) {
      if (!used_[i]) {
        b[i] = 0;
        continue;
      }
      for (int k = 0; k < i; ++k) b[i] -= a_[i * n + k] * b[k];
      b[i] /= a_[i * n + i];
    }
    for (int i = n - 1; i >= 0; --i) {
      if (!used_[i]) continue;
      for (int k = i + 1; k < n; ++k) b[i] -= a_[k * n + i] * b[k];
      b[i] /= a_[i * n + i];
    }
  }

 private:
  std::vector<double> a_;
  std::vector<bool> used_;
  int n_ = 0;
};

// The residuals of a fitted set and the curves its fit moves, over the
// analysed channels; Project gives the first-order decrease of chi^2 of one
// more curve and its coefficient.
class Screen {
 public:
  // `lastChannel` (when below the set's last) ends the channels screened.
  Screen(const TParamRecord& r, const TSpectrumFit& fit, SpectrumVectors& spectrum, TSpectrumFit* probe,
         int lastChannel = 0)
      : r_(r), own_(probe ? nullptr : std::make_unique<TSpectrumFit>()), probe_(probe ? *probe : *own_) {
    TParamRecord shortened = r;
    if (lastChannel > r.FirstChan + 20 && lastChannel < r.LastChan) shortened.LastChan = lastChannel;
    LoadModelContext(probe_, shortened, spectrum);
    TModelContext& ctx = probe_.Model;
    first_ = ctx.FirstChan;
    last_ = ctx.LastChan;
    const VecType& y = spectrum.CountsCopy;
    const VecType& theory = fit.Model.Theory;
    if (last_ <= first_ || static_cast<int>(theory.size()) <= last_ || static_cast<int>(y.size()) <= last_) return;
    usable_ = true;
    m_ = static_cast<std::size_t>(last_ - first_ + 1);
    w_.resize(m_);
    resid_.resize(m_);
    net_.resize(m_);
    for (std::size_t i = 0; i < m_; ++i) {
      const double yi = y[first_ + static_cast<int>(i)];
      w_[i] = 1 / (fit.VarianceFactor * std::max(std::fabs(yi), 1.0));
      resid_[i] = yi - theory[first_ + static_cast<int>(i)];
      net_[i] = theory[first_ + static_cast<int>(i)] - r.Backgr;
      sampleCounts_ += yi - r.Backgr;
    }
    if (r.NbSource > 0) sampleCounts_ *= 1 - r.SourceContr / 100;
    curve_.assign(ctx.Theory.size(), 0.0);
    sourceShare_ = r.NbSource > 0 ? std::clamp(r.SourceContr / 100, 0.0, 1.0) : 0.0;

    // Each found component's curve and its change with its lifetime: the found
    // lifetimes move to make room for a new component in a fit.
    for (int k = 1; k <= SampleCount(r); ++k) {
      const double tau = std::fabs(r.Tau[k]);
      basis_.push_back(UnitCurve(tau));
      const std::vector<double> up = UnitCurve(tau * 1.01), down = UnitCurve(tau / 1.01);
      std::vector<double> slope(m_);
      for (std::size_t i = 0; i < m_; ++i) slope[i] = up[i] - down[i];
      basis_.push_back(std::move(slope));
    }
    // The source's curve, and how the whole curve changes with the zero and
    // with each resolution component: a fit moves them too.
    auto slopeOf = [&](auto&& change) {
      change(+1);
      const std::vector<double> up = WholeCurve();
      change(-2);
      const std::vector<double> down = WholeCurve();
      change(+1);
      std::vector<double> slope(m_);
      for (std::size_t i = 0; i < m_; ++i) slope[i] = up[i] - down[i];
      basis_.push_back(std::move(slope));
    };
    if (sourceShare_ > 0) basis_.push_back(SourceCurve());
    slopeOf([&](int d) { ctx.ZeroChan += 0.05 * d; });
    for (int k = 1; k <= std::clamp(ctx.NbESG, 1, kMaxEsg); ++k) {
      TEsgComponent& g = ctx.Esg[k];
      slopeOf([&](int d) { g.FWHM *= std::pow(1.01, d); });
      if (k == 1) continue;
      slopeOf([&](int d) { g.Shift += 0.05 * d; });
      slopeOf([&](int d) {
        g.FractionPct += 0.5 * d;
        ctx.Esg[1].FractionPct -= 0.5 * d;
      });
    }
    if (!r.FixBackgr) basis_.push_back(std::vector<double>(m_, 1.0));
    nb_ = static_cast<int>(basis_.size());
    // w times each curve, by channel: formed once for the sums here and for
    // every curve projected.
    const std::size_t nb = static_cast<std::size_t>(nb_);
    weighted_.resize(m_ * nb);
    for (std::size_t i = 0; i < nb; ++i)
      for (std::size_t k = 0; k < m_; ++k) weighted_[k * nb + i] = w_[k] * basis_[i][k];
    std::vector<double> gram(nb * nb);
    h_.resize(nb);
    for (std::size_t i = 0; i < nb; ++i) {
      for (std::size_t j = 0; j <= i; ++j) {
        double s = 0;
        for (std::size_t k = 0; k < m_; ++k) s += weighted_[k * nb + i] * basis_[j][k];
        gram[i * nb + j] = gram[j * nb + i] = s;
      }
      double s = 0;
      for (std::size_t k = 0; k < m_; ++k) s += weighted_[k * nb + i] * resid_[k];
      h_[i] = s;
    }
    factor_ = SymmetricFactor(std::move(gram), nb_);
  }

  bool Usable() const { return usable_; }
  double SampleCounts() const { return sampleCounts_; }
  TModelContext& Context() { return probe_.Model; }

  // The unit-area curve of one lifetime through the set's resolution.
  std::vector<double> UnitCurve(double tau) {
    std::fill(curve_.begin(), curve_.end(), 0.0);
    ModelUnitCurve(probe_.Model, tau, first_, last_, curve_);
    return std::vector<double>(curve_.begin() + first_, curve_.begin() + last_ + 1);
  }

  // The set's sample and source curve of unit area, through the context's
  // resolution as it now stands.
  std::vector<double> WholeCurve() {
    std::vector<double> whole(m_, 0.0);
    for (int k = 1; k <= SampleCount(r_); ++k) {
      const std::vector<double> c = UnitCurve(std::fabs(r_.Tau[k]));
      for (std::size_t i = 0; i < m_; ++i) whole[i] += (1 - sourceShare_) * r_.Ints[k] / 100 * c[i];
    }
    if (sourceShare_ > 0) {
      const std::vector<double> c = SourceCurve();
      for (std::size_t i = 0; i < m_; ++i) whole[i] += sourceShare_ * c[i];
    }
    return whole;
  }

  // The fitted curve without its background.
  const std::vector<double>& Net() const { return net_; }
  double Weighted(const std::vector<double>& a, const std::vector<double>& b) const {
    double s = 0;
    for (std::size_t k = 0; k < m_; ++k) s += w_[k] * a[k] * b[k];
    return s;
  }

  struct Projection {
    double Gain = 0;         // first-order decrease of chi^2
    double Coefficient = 0;  // of `c` in that step
  };
  Projection Project(const std::vector<double>& c) const {
    std::vector<double> g(static_cast<std::size_t>(nb_));
    double cc = 0, cr = 0;
    for (std::size_t k = 0; k < m_; ++k) {
      cc += w_[k] * c[k] * c[k];
      cr += w_[k] * c[k] * resid_[k];
    }
    // Channel by channel over all the curves at once: each sum keeps its
    // order, and the curves' loop runs side by side.
    const std::size_t nb = static_cast<std::size_t>(nb_);
    for (std::size_t k = 0; k < m_; ++k) {
      const double ck = c[k];
      const double* row = &weighted_[k * nb];
      for (std::size_t i = 0; i < nb; ++i) g[i] += row[i] * ck;
    }
    std::vector<double> proj = g;
    factor_.Solve(proj);
    double norm = cc, num = cr;
    for (int i = 0; i < nb_; ++i) {
      norm -= g[i] * proj[i];
      num -= h_[i] * proj[i];
    }
    if (!(norm > 0)) return {};
    return {num * num / norm, num / norm};
  }

 private:
  std::vector<double> SourceCurve() {
    std::vector<double> source(m_, 0.0);
    for (int k = 1; k <= std::clamp(static_cast<int>(r_.NbSource), 0, 5); ++k) {
      const std::vector<double> c = UnitCurve(std::fabs(r_.SourceTau[k]));
      for (std::size_t i = 0; i < m_; ++i) source[i] += r_.SourceInts[k] / 100 * c[i];
    }
    return source;
  }

  const TParamRecord& r_;
  std::unique_ptr<TSpectrumFit> own_;
  TSpectrumFit& probe_;  // a context at the fitted values draws the curves
  bool usable_ = false;
  int first_ = 0, last_ = 0;
  std::size_t m_ = 0;
  std::vector<double> w_, resid_, net_;
  double sampleCounts_ = 0;
  double sourceShare_ = 0;
  VecType curve_;
  std::vector<std::vector<double>> basis_;
  int nb_ = 0;
  std::vector<double> weighted_;  // w times basis_, channel by channel
  std::vector<double> h_;
  SymmetricFactor factor_;
};

}  // namespace

AddScreen ScreenAddedComponent(const TParamRecord& r, const TSpectrumFit& fit, SpectrumVectors& spectrum,
                               TSpectrumFit* probe) {
  AddScreen out;
  Screen screen(r, fit, spectrum, probe);
  if (!screen.Usable()) return out;
  // Lifetimes from a fifth of the resolution's width (half a channel, 20 ps
  // at least; shorter ones mimic a change of the peak's shape, which measured
  // resolutions are not free of) to four times the longest found, 8 per
  // factor e, away from those found.
  double longest = 0;
  for (int k = 1; k <= SampleCount(r); ++k) longest = std::max(longest, std::fabs(r.Tau[k]));
  const double lo = std::max({r.Calibr / 2, std::fabs(r.FWHM[1]) / 5, 0.02});
  const double hi = std::min(4 * longest, kLongestLifetime);
  for (double tau = lo; tau <= hi; tau *= std::exp(1.0 / 8)) {
    bool near = false;
    for (int k = 1; k <= SampleCount(r); ++k) near = near || std::fabs(tau / std::fabs(r.Tau[k]) - 1) < 0.15;
    if (near) continue;
    const Screen::Projection p = screen.Project(screen.UnitCurve(tau));
    if (!(p.Coefficient > 0)) continue;  // only a positive intensity is a component
    if (p.Gain > out.Gain) {
      out.Gain = p.Gain;
      out.Tau = tau;
      const double sampleCounts = screen.SampleCounts();
      out.Share = sampleCounts > 0 ? std::clamp(100 * p.Coefficient / sampleCounts, 1.0, 50.0) : 10;
    }
  }
  return out;
}

GaussianScreen ScreenSecondGaussian(const TParamRecord& r, const TSpectrumFit& fit, SpectrumVectors& spectrum,
                                    TSpectrumFit* probe) {
  GaussianScreen out;
  if (r.NbESG != 1 || !(r.Calibr > 0)) return out;
  // The resolution's shape shows at the peak: the channels up to 8 FWHM and 3
  // mean lifetimes after time zero hold what the score test needs, at a
  // fraction of the cost of the whole range.
  double mean = 0, sum = 0;
  for (int k = 1; k <= SampleCount(r); ++k) {
    mean += std::fabs(r.Ints[k]) * std::fabs(r.Tau[k]);
    sum += std::fabs(r.Ints[k]);
  }
  mean = sum > 0 ? mean / sum : 0;
  const double reach = (8 * std::fabs(r.FWHM[1]) + 3 * std::min(mean, kLongestLifetime)) / r.Calibr;
  const int lastChannel = static_cast<int>(std::min(r.Zero + reach, 1e9));
  Screen screen(r, fit, spectrum, probe, lastChannel);
  if (!screen.Usable()) return out;
  TModelContext& ctx = screen.Context();
  const TEsgComponent first = ctx.Esg[1];
  const double fwhm = std::fabs(first.FWHM);
  if (!(fwhm > 0)) return out;
  const std::vector<double> one = screen.WholeCurve();
  // The fitted curve's scale: a share f of the counts moved to the second
  // Gaussian changes the curve by f * scale * (second - first).
  const double oo = screen.Weighted(one, one);
  if (!(oo > 0)) return out;
  const double scale = screen.Weighted(screen.Net(), one) / oo;
  // Widths from half to two and a half times the fitted one, shifts to either
  // side by up to half of it: where a measured resolution's second part lies.
  // One close to the first Gaussian is only its own change, which the fit
  // already has.
  for (double ratio : {0.5, 0.7, 1.4, 1.8, 2.5})
    for (double offset : {-0.5, -0.25, 0.0, 0.25, 0.5}) {
      const double shift = offset * fwhm / r.Calibr;
      ctx.Esg[1].FWHM = ratio * fwhm;
      ctx.Esg[1].Shift = first.Shift + shift;
      ctx.Esg[1].FractionPct = 100;
      const std::vector<double> two = screen.WholeCurve();
      ctx.Esg[1] = first;
      std::vector<double> change(one.size());
      for (std::size_t i = 0; i < one.size(); ++i) change[i] = scale * (two[i] - one[i]);
      const Screen::Projection p = screen.Project(change);
      if (!(p.Coefficient > 0) || !(p.Gain > out.Gain)) continue;  // only a positive share is a Gaussian
      out.Gain = p.Gain;
      out.Fwhm = ratio * fwhm;
      out.Shift = shift;
      out.Share = std::clamp(100 * p.Coefficient, 5.0, 50.0);
    }
  return out;
}

}  // namespace vor
