/*
 * Prepares what the fit plot shows and the text of its cursor read-out. ReadPlotCurves loads as
 * many curves as the composite file yields, BuildPlotView turns them into time-based points, axes,
 * levels and labels, and ReadoutAt later maps a time back to a channel of that view for
 * ReadoutText. The view carries FirstChan, Zero and Calibr because the read-out rebuilds the
 * channel grid from them. Missing curves travel through as empty optionals, not as errors.
 */
#include "io/plot_view.h"

#include <algorithm>
#include <cmath>

#include "base/error.h"
#include "base/text.h"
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
  // The power of ten at or below d. A peak of 6250 gives d = 12500 and e = 10000, hence an
  // increment of 5000 and, as 2.5 steps round to 2, a maximum of 10000.
  const double e = std::pow(10.0, std::trunc(std::log10(d)));
  a.Increment = std::trunc(std::trunc(d / e) * e / 2);
  // Only a peak below 1 (never a spectrum of counts + 1) leaves no whole step.
  a.Maximum = a.Increment > 0 ? a.Increment * RoundEven(d / a.Increment) : d;
  constexpr double kLowestAt = 0.05;
  // Solves ln low = 0.95 ln min + 0.05 ln max for the minimum. With low 10 and maximum 20000 it
  // comes to about 6.70.
  a.Minimum = std::exp((std::log(std::max(low, 1.0)) - kLowestAt * std::log(a.Maximum)) / (1 - kLowestAt));
  return a;
}

AxisLimits ResidualAxisLimits(double high, double low) {
  AxisLimits a;
  double reach = std::max({std::fabs(high), std::fabs(low), 3.0});
  // A NaN or infinite reach would spoil every limit derived from it, so the smallest panel is used
  // instead.
  if (!std::isfinite(reach)) reach = 3;
  a.Maximum = std::ceil(reach);
  a.Minimum = -a.Maximum;
  a.Increment = 1;
  if (a.Maximum > 5) {
    const double raw = a.Maximum / 6;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    // Stays in force when even 5 x power is below raw: a maximum of 4000 gives raw 666.7 and power
    // 100, so the step becomes 1000.
    a.Increment = 10 * power;
    for (double m : {1.0, 2.0, 5.0}) {
      if (m * power >= raw) {
        a.Increment = m * power;
        break;
      }
    }
    // Widens the axis to a whole number of steps: 9 with step 2 becomes 10.
    a.Maximum = a.Increment * std::ceil(a.Maximum / a.Increment);
    a.Minimum = -a.Maximum;
  }
  return a;
}

ResidualLevels LevelsOf(const std::vector<double>& residuals) {
  double up = 0, down = 0;
  int nUp = 0, nDown = 0;
  for (double r : residuals) {
    // A NaN fails both comparisons and so enters neither mean; zero counts as non-negative.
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
    // Channel 0 is refused here, whereas PlotText accepts it. The check runs before any indexing,
    // which relies on it.
    if (first < 1 || last < first || static_cast<std::size_t>(last) >= c.size()) {
      throw VorError("channels " + std::to_string(first) + " to " + std::to_string(last) +
                     " lie outside the curves of the fit");
    }
  }
  PlotView v;
  v.Title = previous.SpectrumTitle.text();
  v.FirstChan = first;
  v.Zero = previous.Zero;
  v.Calibr = previous.Calibr;
  v.TimeFirst = (first - previous.Zero) * previous.Calibr;
  v.TimeLast = (last - previous.Zero) * previous.Calibr;
  // The spectra stop two channels short of the range's end; the residuals reach it.
  const int upper = last - 2;
  if (!curves.empty()) v.Theory = Series(curves[0], first, upper, previous);
  // With theory alone there are no residuals or count axis, and the labels stay empty too.
  if (curves.size() < 2) return v;

  const VecType& theory = curves[0];
  const VecType& measured = curves[1];
  v.Measured = Series(measured, first, upper, previous);
  // Seeding from the range's own ends gives valid start values even when the range is too short
  // for any plotted point. It also lets the last channel, which is not drawn as a count, lower the
  // axis.
  double peak = measured[static_cast<std::size_t>(first)];
  double low = measured[static_cast<std::size_t>(last)];
  for (double y : v.Measured->Y) {
    peak = std::max(peak, y);
    low = std::min(low, y);
  }
  v.CountAxis = CountAxisLimits(peak, low);

  for (std::size_t k = 2; k < curves.size(); ++k) v.Components.push_back(Series(curves[k], first, upper, previous));
  const std::vector<std::string> labels = ComponentLabels(previous);
  // The labels follow the record and the curves follow the file, so their numbers can differ;
  // surplus labels are dropped and unlabelled curves get a numbered name.
  for (std::size_t k = 0; k < v.Components.size(); ++k)
    v.ComponentLabels.push_back(k < labels.size() ? labels[k] : "component " + std::to_string(k + 1));

  PlotSeries res;
  for (int i = first; i <= last; ++i) {
    const auto k = static_cast<std::size_t>(i);
    const double r = (theory[k] - measured[k]) / std::sqrt(measured[k]);
    // Skipping a channel leaves a gap in both X and Y, so a position in this series no longer
    // tells the channel.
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

std::vector<std::string> ComponentLabels(const TParamRecord& previous) {
  const int n = PlotComponentCount(previous);
  // With ComplexOn off, NbCompx is ignored and does not upset the sum check below.
  const int complex = previous.ComplexOn ? std::max(previous.NbCompx, 0) : 0;
  const int plain = std::max(previous.NbComp, 0);
  const int source = std::max(previous.NbSource, 0);
  std::vector<std::string> labels;
  // 15: the slots of a record group.
  if (complex + plain + source != n || complex > 15 || plain > 15 || source > 15) {
    // For the ETLA model n is 0, so this loop adds nothing, whatever the other counts say.
    for (int k = 1; k <= n; ++k) labels.push_back("component " + std::to_string(k));
    return labels;
  }
  const auto text = [](double x, int decimals) { return Str(x, 0, decimals); };
  for (int k = 1; k <= complex; ++k)
    labels.push_back("complex " + std::to_string(k) + ": " + text(std::fabs(previous.CompxTau[k]), 3) + " ns, " +
                     text(previous.CompxFract[k], 1) + " % of it");
  for (int k = 1; k <= plain; ++k)
    labels.push_back("sample " + std::to_string(k) + ": " + text(std::fabs(previous.Tau[k]), 3) + " ns, " +
                     text(previous.Ints[k], 1) + " %");
  for (int k = 1; k <= source; ++k)
    labels.push_back("source " + std::to_string(k) + ": " + text(std::fabs(previous.SourceTau[k]), 3) + " ns, " +
                     text(previous.SourceInts[k], 1) + " %");
  return labels;
}

std::optional<PlotReadout> ReadoutAt(const PlotView& v, double time) {
  // Written as a negated comparison so that a NaN Calibr is turned away as well as zero and
  // negative ones.
  if (!(v.Calibr > 0) || !std::isfinite(time) || !v.Residuals) return std::nullopt;
  // Kept as a double until the range check has passed, since converting a far-off time to int
  // could overflow.
  const double at = std::round(time / v.Calibr + v.Zero);
  // Recovers the last channel from its time; rounding removes the floating-point error of the
  // division.
  const double last = std::round(v.TimeLast / v.Calibr + v.Zero);
  if (at < v.FirstChan || at > last) return std::nullopt;
  PlotReadout r;
  r.Channel = static_cast<int>(at);
  r.Time = (r.Channel - v.Zero) * v.Calibr;
  // The count series start at FirstChan without gaps, so the offset is the index. For channels 3
  // to 12 they hold 8 points, and channel 12 gives k = 9, past their end.
  const auto k = static_cast<std::size_t>(r.Channel - v.FirstChan);
  if (v.Measured && k < v.Measured->Y.size()) r.Counts = v.Measured->Y[k];
  if (v.Theory && k < v.Theory->Y.size()) r.Theory = v.Theory->Y[k];
  // Residuals that are not numbers were left out, so their index is not k.
  const std::vector<double>& xs = v.Residuals->X;
  // The binary search needs ascending times, which a positive Calibr ensures. Neighbouring
  // channels lie a whole Calibr apart, so a quarter either way absorbs rounding without matching
  // the wrong one.
  const auto hit = std::lower_bound(xs.begin(), xs.end(), r.Time - 0.25 * v.Calibr);
  if (hit != xs.end() && std::fabs(*hit - r.Time) < 0.25 * v.Calibr)
    r.Residual = v.Residuals->Y[static_cast<std::size_t>(hit - xs.begin())];
  return r;
}

std::string ReadoutText(const PlotReadout& r) {
  std::string s = "channel " + std::to_string(r.Channel) + "   t = " + Str(r.Time, 0, 3) + " ns";
  if (r.Counts) s += "   counts " + ShortNumber(*r.Counts);
  if (r.Theory) s += "   theory " + Str(*r.Theory, 0, 1);
  if (r.Residual) s += "   residual " + Str(*r.Residual, 0, 2);
  return s;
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
      // Keeps the reason from the first attempt, the one for the full set; it stays set even if a
      // smaller read then succeeds.
      if (error.empty()) error = e.what();
    }
  }
  return {};
}

}  // namespace vor
