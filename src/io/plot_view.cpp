#include "io/plot_view.h"

#include <algorithm>
#include <cmath>

#include "base/error.h"
#include "io/composite.h"
#include "io/plot_text.h"

namespace vor {

namespace {

// Round of the chart rules: to the nearest whole number, halves to the even one
// (the default rounding mode).
double RoundEven(double x) { return std::nearbyint(x); }

PlotSeries Series(const VecType& curve, int first, int last, const TParamRecord& r) {
  PlotSeries s;
  for (int i = first; i <= last; ++i) {
    s.X.push_back((i - r.Zero) * r.Calibr);
    s.Y.push_back(curve[static_cast<std::size_t>(i)]);
  }
  return s;
}

}  // namespace

AxisLimits CountAxisLimits(double peak, double low) {
  AxisLimits a;
  const double d = 2 * peak;
  const double e = std::pow(10.0, std::trunc(std::log10(d)));
  a.Increment = std::trunc(std::trunc(d / e) * e / 2);
  // Only a peak below 1 (never a spectrum of counts + 1) leaves no whole step.
  a.Maximum = a.Increment > 0 ? a.Increment * RoundEven(d / a.Increment) : d;
  a.Minimum = std::exp((std::log(std::max(low, 1.0)) - 0.3 * std::log(a.Maximum)) / 0.7);
  return a;
}

AxisLimits ResidualAxisLimits(double high, double low) {
  AxisLimits a;
  const double t = std::trunc(low);
  a.Maximum = std::trunc((t * (0.21 - 1) + high) / 0.21 + 1);
  a.Minimum = t - 1;
  a.Increment = 1;
  return a;
}

ResidualLevels LevelsOf(const std::vector<double>& residuals) {
  double up = 0, down = 0;
  int nUp = 0, nDown = 0;
  for (double r : residuals) {
    if (r >= 0) {
      up += r;
      ++nUp;
    } else if (r < 0) {
      down += r;
      ++nDown;
    }
  }
  ResidualLevels l;
  if (nUp > 0) l.Upper = RoundEven(up / nUp) + 1;
  if (nDown > 0) l.Lower = RoundEven(down / nDown) - 1;
  return l;
}

PlotView BuildPlotView(const TParamRecord& previous, const std::vector<VecType>& curves) {
  const int first = previous.FirstChan;
  const int last = previous.LastChan;
  for (const VecType& c : curves) {
    if (first < 1 || last < first || static_cast<std::size_t>(last) >= c.size()) {
      throw VorError("channels " + std::to_string(first) + " to " + std::to_string(last) +
                     " lie outside the curves of the fit");
    }
  }
  PlotView v;
  v.Title = previous.SpectrumTitle.text();
  v.TimeFirst = (first - previous.Zero) * previous.Calibr;
  v.TimeLast = (last - previous.Zero) * previous.Calibr;
  // The spectra stop two channels short of the range's end; the residuals reach it.
  const int upper = last - 2;
  if (!curves.empty()) v.Theory = Series(curves[0], first, upper, previous);
  if (curves.size() < 2) return v;

  const VecType& theory = curves[0];
  const VecType& measured = curves[1];
  v.Measured = Series(measured, first, upper, previous);
  double peak = measured[static_cast<std::size_t>(first)];
  double low = measured[static_cast<std::size_t>(last)];
  for (double y : v.Measured->Y) {
    peak = std::max(peak, y);
    low = std::min(low, y);
  }
  v.CountAxis = CountAxisLimits(peak, low);

  for (std::size_t k = 2; k < curves.size(); ++k) v.Components.push_back(Series(curves[k], first, upper, previous));

  PlotSeries res;
  for (int i = first; i <= last; ++i) {
    const auto k = static_cast<std::size_t>(i);
    const double r = (theory[k] - measured[k]) / std::sqrt(measured[k]);
    if (!std::isfinite(r)) continue;
    res.X.push_back((i - previous.Zero) * previous.Calibr);
    res.Y.push_back(r);
  }
  if (!res.Y.empty()) {
    const auto [lo, hi] = std::minmax_element(res.Y.begin(), res.Y.end());
    v.ResidualAxis = ResidualAxisLimits(*hi, *lo);
  }
  v.Levels = LevelsOf(res.Y);
  v.Residuals = std::move(res);
  return v;
}

std::vector<VecType> ReadPlotCurves(const std::string& compositePath, const TParamRecord& previous,
                                    std::string& error) {
  error.clear();
  const int last = std::max(previous.LastChan, 0);
  // The whole set first; when the file is missing or short, as many curves as it
  // holds, in the order the chart draws them.
  for (int count = 2 + PlotComponentCount(previous); count > 0; --count) {
    try {
      return ReadCompositeCurves(compositePath, count, last);
    } catch (const IoError& e) {
      if (error.empty()) error = e.what();
    }
  }
  return {};
}

}  // namespace vor
