#pragma once
// What the fit plot draws, without the chart: the points of every curve, the two
// vertical axes and the residual levels, all from the record of the fit and the
// curves of the composite file. The window only hands these to the chart.
//
// The count axis is logarithmic and scaled so the smallest measured count sits
// just above its bottom; the residuals have a panel of their own under it, on a
// symmetric axis in standard deviations.

#include <optional>
#include <string>
#include <vector>

#include "params/record.h"
#include "params/workspace.h"

namespace vor {

// Limits and step of an axis that is not scaled automatically.
struct AxisLimits {
  double Minimum = 0;
  double Maximum = 0;
  double Increment = 0;
};

// The logarithmic count axis from the largest (`peak`) and smallest (`low`)
// measured counts: D = 2 peak; E = 10^Int(log10 D); increment =
// Int(Int(D / E) E / 2); maximum = increment Round(D / increment); minimum =
// exp((ln low - 0.05 ln maximum) / 0.95), so the smallest count sits at 5 % of
// the height (the residuals no longer share the chart). Int truncates towards zero, Round goes to
// the nearest whole number, halves to the even one. A `low` of 1 or less (a zero
// count is stored as 1) is taken as 1, so the axis keeps a positive minimum.
AxisLimits CountAxisLimits(double peak, double low);

// The residual panel's axis from the largest (`high`) and smallest (`low`)
// residuals: symmetric about 0, reaching the larger magnitude rounded up to a
// whole deviation (at least 3, so a good fit is not drawn as noise filling the
// panel); increment 1 up to 5 deviations, else a step of 1, 2 or 5 times a power
// of ten giving at most about 6 ticks each way.
AxisLimits ResidualAxisLimits(double high, double low);

// The level of the non-negative residuals, Round(mean) + 1, and of the negative
// ones, Round(mean) - 1; a level without residuals on its side is not drawn.
struct ResidualLevels {
  std::optional<double> Upper;
  std::optional<double> Lower;
};
ResidualLevels LevelsOf(const std::vector<double>& residuals);

// One curve as chart points.
struct PlotSeries {
  std::vector<double> X;
  std::vector<double> Y;
};

// Everything the plot window draws. Curves that the composite file did not hold
// (a short file) are absent: the plot shows what could be read.
struct PlotView {
  std::optional<PlotSeries> Theory;     // channels FirstChan..LastChan - 2
  std::optional<PlotSeries> Measured;   // channels FirstChan..LastChan - 2
  std::vector<PlotSeries> Components;   // one per component record, same channels
  std::optional<PlotSeries> Residuals;  // (theory - measured) / sqrt(measured), FirstChan..LastChan
  std::optional<AxisLimits> CountAxis;  // with the measured curve
  std::optional<AxisLimits> ResidualAxis;
  ResidualLevels Levels;
  double TimeFirst = 0;  // t of FirstChan and LastChan: the level lines' ends
  double TimeLast = 0;
  std::string Title;  // the record's spectrum title
  // One legend entry per curve of Components, in the same order.
  std::vector<std::string> ComponentLabels;
  // The channel grid of the curves, for the read-out: t = (i - Zero) Calibr.
  int FirstChan = 0;
  double Zero = 0;
  double Calibr = 0;
};

// The legend entries of the component curves of `previous`, in the order of the
// composite file: the complex component's entries (lifetime and share of the
// complex component), the plain sample components (lifetime and intensity), then
// the source components. Counts that do not add up to PlotComponentCount (a
// record edited by hand) give plain "component k" entries.
std::vector<std::string> ComponentLabels(const TParamRecord& previous);

// What the plot shows at one channel, for the read-out under the cursor.
struct PlotReadout {
  int Channel = 0;
  double Time = 0;                  // ns, of the channel's lower edge
  std::optional<double> Counts;     // measured (count + 1, as stored)
  std::optional<double> Theory;
  std::optional<double> Residual;   // in standard deviations
};

// The channel nearest to `time` within the plotted range; none when the view
// has no channel grid or `time` lies outside the range.
std::optional<PlotReadout> ReadoutAt(const PlotView& v, double time);

// One line for the status bar: "channel 812   t = 1.234 ns   counts 10234   theory
// 10198.3   residual -0.36"; absent values are left out.
std::string ReadoutText(const PlotReadout& r);

// Builds the view from the record of the fit and the curves read from the
// composite file in file order (theory, measured, components), each holding
// elements 0..LastChan; fewer curves than the record calls for give a partial
// view. The time of channel i is (i - Zero) Calibr. A residual that is not a
// number (a measured value of 0 or less) is left out. Raises VorError when the
// record's range lies outside the curves.
PlotView BuildPlotView(const TParamRecord& previous, const std::vector<VecType>& curves);

// The curves of the composite file that the plot of `previous` needs, as far as
// the file holds them: theory, measured, then PlotComponentCount components.
// `error` receives the reason when the file is missing or ends early (the
// curves read before that point are still returned); it is empty otherwise.
std::vector<VecType> ReadPlotCurves(const std::string& compositePath, const TParamRecord& previous, std::string& error);

}  // namespace vor
