// Automatic search of the starting sample components: tail peeling and hand-over.

#include "search/auto_search.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/text.h"

namespace vor {

namespace {

// The search rounds halves to even (the default floating-point rounding mode).
// A degenerate spectrum can put a position far outside any channel; it stays
// far outside instead of overflowing the conversion and what follows it.
int RoundEven(double x) {
  if (std::isnan(x)) return 0;
  return static_cast<int>(std::clamp(std::nearbyint(x), -1e9, 1e9));
}

constexpr int kMaxFound = 9;
constexpr double kIntensityEnough = 90.0;  // percent found before the search stops

}  // namespace

bool WeightedLineFit(const VecType& x, const VecType& y, const VecType& g, int a, int b,
                     bool withDeviations, LineFit& fit) {
  RunningLineSums sums;
  sums.Add(x, y, g, a, b);
  if (sums.Sg == 0) return false;
  const double xm = sums.Sx / sums.Sg;
  double sxx = 0;
  for (int k = a; k <= b; ++k) sxx += g[k] * (x[k] - xm) * (x[k] - xm);
  if (sxx == 0) return false;
  fit = sums.Fit(x, y, g, a, b, withDeviations);
  return true;
}

void RunningLineSums::Add(const VecType& x, const VecType& y, const VecType& g, int from, int to) {
  for (int k = from; k <= to; ++k) {
    Sg += g[k];
    Sx += g[k] * x[k];
    Sy += g[k] * y[k];
  }
}

LineFit RunningLineSums::Fit(const VecType& x, const VecType& y, const VecType& g, int a, int b,
                             bool withDeviations) const {
  const double xm = Sx / Sg;
  const double ym = Sy / Sg;
  double sxx = 0, sxy = 0;
  for (int k = a; k <= b; ++k) {
    const double dx = x[k] - xm;
    sxx += g[k] * dx * dx;
    sxy += g[k] * dx * y[k];
  }
  LineFit fit;
  fit.Beta = sxy / sxx;
  fit.Alpha = ym - fit.Beta * xm;
  if (!withDeviations) return fit;
  fit.SigmaBeta = 1e-5;
  fit.SigmaAlpha = 0;
  const int m = b - a + 1;
  if (m <= 2) return fit;
  double ss = 0;
  for (int k = a; k <= b; ++k) {
    const double r = y[k] - fit.Beta * x[k] - fit.Alpha;
    ss += g[k] * r * r;
  }
  const double s2 = ss / (m - 2);
  fit.SigmaAlpha = std::sqrt(std::fabs((xm * xm / sxx + 1 / Sg) * s2));
  fit.SigmaBeta = std::sqrt(std::fabs(s2 / sxx));
  return fit;
}

double EstimateBackground(const VecType& counts, const VecType& time, int last) {
  // A spectrum of fewer than 101 channels gets the lines that fit above channel 1.
  VecType w(counts.size(), 0.0);
  for (int k = std::max(1, last - 100); k <= last; ++k) w[k] = std::sqrt(std::fabs(counts[k]));
  RunningLineSums sums;
  const int start = std::max(1, last - 20);
  sums.Add(time, counts, w, start, last);
  LineFit fit = sums.Fit(time, counts, w, start, last, false);
  double bestSlope = std::fabs(fit.Beta);
  double background = fit.Beta * time[last] + fit.Alpha;
  for (int s = last - 21; s >= std::max(1, last - 99); --s) {
    sums.Add(time, counts, w, s, s);
    fit = sums.Fit(time, counts, w, s, last, false);
    if (std::fabs(fit.Beta) < bestSlope) {
      bestSlope = std::fabs(fit.Beta);
      background = fit.Beta * time[last] + fit.Alpha;
    }
  }
  return background;
}

PeelingSearch::PeelingSearch(TModelContext& ctx, VecType& counts, UnitCurveFn unitCurve)
    : ctx_(ctx), counts_(counts), unitCurve_(std::move(unitCurve)) {
  const int first = ctx_.FirstChan;
  const int last = ctx_.LastChan;
  const double z = ctx_.Zero;
  const double w = ctx_.Calibr;
  // Local-slope windows reach five channels past La.
  const std::size_t size = std::max(counts_.size(), static_cast<std::size_t>(last) + 6);
  counts_.resize(size, 0.0);
  time_.assign(size, 0.0);
  curve_.assign(size, 0.0);
  w_.assign(size, 0.0);
  y_.assign(size, 0.0);
  q_.assign(size, 0.0);
  e_.assign(size, 0.0);
  a_.assign(size, 0.0);

  // Step 1. The search builds the whole sample list, so a complex component
  // loaded from the record would otherwise claim the first components found.
  ctx_.Complex.On = false;
  ctx_.Complex.NbCompx = 0;
  for (int k = 1; k <= kMaxFound; ++k) {
    ctx_.Sample.Sigma[k] = 0;
    ctx_.Sample.FixSigma[k] = true;
    ctx_.Sample.SigmaOn[k] = false;
  }
  lowerLimit_ = std::max(first, RoundEven(0.8 * ctx_.Esg[1].FWHM / w + z));
  // Outside [F, La] the windows see the natural time axis and the counts as read.
  for (std::size_t k = 0; k < size; ++k) time_[k] = (static_cast<double>(k) - z) * w;

  // Step 2.
  net_ = counts_;
  background_ = ctx_.FixBackgr ? ctx_.Backgr : EstimateBackground(counts_, time_, last);
  for (int k = first; k <= last; ++k) net_[k] -= background_;

  // Step 3.
  const int nch = ctx_.NbChan;
  double sum = 0;
  for (int k = 1; k <= nch; ++k) sum += counts_[k];
  ntot_ = sum - nch * background_;
  for (int k = 1; k <= nch; ++k) counts_[k] = std::sqrt(std::fabs(counts_[k]));
}

void PeelingSearch::SubtractComponent(double area, double tau) {
  const int first = ctx_.FirstChan;
  const int last = ctx_.LastChan;
  std::fill(curve_.begin(), curve_.end(), 0.0);
  unitCurve_(ctx_, std::fabs(tau), first, last, curve_);
  for (int k = first; k <= last; ++k) {
    net_[k] -= area * curve_[k];
    time_[k] = (k - ctx_.Zero) * ctx_.Calibr;
  }
}

void PeelingSearch::SubtractSource() {
  const double s = ctx_.SourceContr > 2 ? ctx_.SourceContr - 2 : ctx_.SourceContr;
  for (int i = 1; i <= ctx_.Source.Count; ++i) {
    const double tau = ctx_.Source.Tau[i];
    SubtractComponent(ntot_ * s * ctx_.Source.Ints[i] * 1e-4, tau);
    shortest_ = std::min(shortest_, tau);
  }
}

bool PeelingSearch::LocalSlope(int c) {
  if (c - 5 < 1) return false;
  for (int k = c - 5; k <= c + 5; ++k) {
    w_[k] = std::sqrt(std::fabs(net_[k]));
    y_[k] = std::log(std::fabs(net_[k]) + 1);
  }
  LineFit fit;
  if (!WeightedLineFit(time_, y_, w_, c - 5, c + 5, true, fit)) return false;
  q_[c] = -fit.Alpha / fit.Beta;
  e_[c] = fit.Beta * fit.Beta /
          (std::fabs(fit.Alpha) * fit.SigmaBeta + std::fabs(fit.Beta) * fit.SigmaAlpha);
  a_[c] = fit.Alpha;
  return true;
}

TailComponent PeelingSearch::FindTailComponent() {
  TailComponent found;
  const int last = ctx_.LastChan;
  const double w = ctx_.Calibr;
  const double z = ctx_.Zero;
  const int L = lowerLimit_;

  // Without net counts (a fixed background above the spectrum) there is no
  // tail to peel; the thresholds below would be NaN.
  if (!(ntot_ > 0)) {
    found.Failed = true;
    return found;
  }

  // 1. Tail end channel.
  const double factor = std::sqrt(std::sqrt(ntot_) / 1000);
  int r = last;
  for (int k = last; k >= std::max(1, RoundEven(z) + 10); --k)
    if (net_[k] <= factor * counts_[k]) r = k;
  if (ntot_ < 500000) r -= 10;

  // 2. Counted from the start of the analysed range: in absolute channel
  // numbers the test would depend on how many channels precede time zero, and
  // a spectrum whose zero sits near channel 2000 would stop after one tail.
  // With the whole spectrum analysed both readings agree.
  const int origin = ctx_.FirstChan - 1;
  if (r - origin <= RoundEven(1.2 * (L - origin))) {
    found.Exhausted = true;
    return found;
  }

  // 3. Local slopes around the tail end.
  for (int c = r - 5; c <= r; ++c) {
    if (!LocalSlope(c)) {
      found.Failed = true;
      return found;
    }
  }

  // 4. The window over which the intercept time is flattest.
  RunningLineSums sums;
  sums.Add(time_, q_, e_, r - 5, r);
  LineFit fit = sums.Fit(time_, q_, e_, r - 5, r, true);
  double best = std::fabs(fit.Beta * fit.SigmaBeta);
  int start = r - 5;
  for (int s = r - 6; s >= L + 7; --s) {
    if (!LocalSlope(s)) {
      found.Failed = true;
      return found;
    }
    sums.Add(time_, q_, e_, s, s);
    fit = sums.Fit(time_, q_, e_, s, r, true);
    if (best > std::fabs(fit.Beta * fit.SigmaBeta)) {
      best = std::fabs(fit.Beta * fit.SigmaBeta);
      start = s;
    }
  }

  // 5. Means over the window and the end of the straight part.
  double qm = 0, am = 0;
  for (int k = start; k <= r; ++k) {
    qm += q_[k];
    am += a_[k];
  }
  qm /= (r - start + 1);
  am /= (r - start + 1);
  int end = std::min(r, RoundEven(qm / w + z));
  // A local line near the noise floor can be almost flat, and its intercept
  // time then drags the plain mean far below the window: no trimmed window
  // would remain and the tail would be guessed from those same means. The
  // straight part then reaches to the tail end instead.
  if (end - start <= 2) end = r;
  double beta0 = -am / (qm + 1e-20);
  double alpha0 = am;

  // 6.
  for (int k = start; k <= end; ++k) {
    const double v = std::fabs(net_[k]);
    y_[k] = std::log(v + 1e-5);
    w_[k] = v > 1 ? v : 0;
  }

  // 7. Trimmed windows; the one with the smallest deviation product wins. A
  // degenerate window (all weights but one zero) offers no candidate and does
  // not end the search.
  double q = 1e25;
  for (int i = 0; i < 20; ++i) {
    const double f = i * 0.01;
    const int b = RoundEven((end - start) * f);
    const int lo = start + b;
    const int hi = end - RoundEven(2.5 * b);
    if (hi - lo <= 2) continue;
    LineFit trimmed;
    if (!WeightedLineFit(time_, y_, w_, lo, hi, true, trimmed)) continue;
    if (std::fabs(trimmed.SigmaBeta * trimmed.SigmaAlpha) < q) {
      q = trimmed.SigmaBeta * trimmed.SigmaAlpha;
      beta0 = trimmed.Beta;
      alpha0 = trimmed.Alpha;
    }
  }

  // 8. A flat or overflowing line gives no lifetime to subtract.
  found.Tau = std::fabs(1 / beta0);
  found.A0 = std::exp(alpha0);
  found.Quality = q;
  if (!std::isfinite(found.Tau) || !std::isfinite(found.A0) || found.Tau == 0) found.Failed = true;
  return found;
}

std::string AcceptedComponentLine(double quality, double tau, double area, double background,
                                  bool first) {
  return "corr=" + Str(quality, 10, 3) + "  life time=" + (first ? Str(tau, 10, 4) : Str(tau, 8, 2)) +
         "  intensity=" + Str(area, 8, 0) + "  b.ground=" + Str(background, 6, 3);
}

bool PeelingSearch::Run(CalcOutput& out) {
  SubtractSource();

  const double fwhm = ctx_.Esg[1].FWHM;
  double total = 0;
  int counter = 0;
  bool failed = false;
  double lastTau = 0;

  auto accept = [&](const TailComponent& c) {
    const double area =
        c.A0 * std::exp(-(fwhm / c.Tau) * (fwhm / c.Tau) / (16 * std::log(2.0))) * c.Tau / ctx_.Calibr;
    out.PostLine(AcceptedComponentLine(c.Quality, c.Tau, area, background_, counter == 1));
    SubtractComponent(area, c.Tau);
    ctx_.Sample.Tau[counter] = c.Tau;
    ctx_.Sample.Ints[counter] = 100 * area / ntot_;
    total += ctx_.Sample.Ints[counter];
    shortest_ = std::min(shortest_, c.Tau);
    lastTau = c.Tau;
    ++counter;
  };

  TailComponent c = FindTailComponent();
  counter = 1;
  failed = c.Failed;
  if (!c.Exhausted && !c.Failed) {
    accept(c);
    while (total < kIntensityEnough && counter < kMaxFound) {
      c = FindTailComponent();
      if (c.Failed) {
        failed = true;
        break;
      }
      if (c.Exhausted || c.Tau >= lastTau || c.Quality > 1.0) break;
      accept(c);
    }
  }

  // The counter points one beyond the last accepted component.
  bool remainderFlag = true;
  if (failed || total >= kIntensityEnough) {
    --counter;
  } else if (fwhm / 2 >= shortest_) {
    --counter;
  } else {
    ctx_.Sample.Tau[counter] = fwhm > ctx_.Calibr ? 0.6 * fwhm : shortest_ / 2;
    ctx_.Sample.Ints[counter] = 100 - total;
    remainderFlag = false;
  }

  ctx_.Sample.Count = counter;
  ctx_.Backgr = background_;
  return !remainderFlag;
}

void MergeCloseLifetimes(TComponentGroup& sample) {
  for (int p = 1; p + 1 <= sample.Count; ++p) {
    if (std::fabs(sample.Tau[p] - sample.Tau[p + 1]) / sample.Tau[p] >= 0.06) continue;
    sample.Tau[p] = sample.Tau[p + 1];
    sample.Ints[p] += sample.Ints[p + 1];
    sample.Remove(p + 1);
  }
}

void PrepareAutoFit(TModelContext& ctx, bool remainderAdded) {
  MergeCloseLifetimes(ctx.Sample);
  ctx.SavedFixBackgr = ctx.FixBackgr;
  ctx.FixBackgr = true;
  for (int i = 1; i <= ctx.Source.Count; ++i) {
    ctx.Source.FixTau[i] = true;
    ctx.Source.FixInts[i] = true;
  }
  for (int i = 1; i <= ctx.Sample.Count; ++i) {
    ctx.Sample.FixTau[i] = true;
    ctx.Sample.FixInts[i] = false;
  }
  if (remainderAdded && ctx.Sample.Count > 0) ctx.Sample.FixTau[ctx.Sample.Count] = false;
}

}  // namespace vor
