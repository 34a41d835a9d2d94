#pragma once
// Pieces the charts of the program share.

#include <QColor>
#include <QString>

#include <vector>

class QCategoryAxis;
class QChart;
class QLineSeries;
class QLogValueAxis;
class QValueAxis;

namespace vor::ui {

// A series of points drawn as one small round image each, without a line: a
// scatter series makes a graphics item per point, which takes hundreds of
// milliseconds for the 8000 channels of a digital spectrometer's spectrum.
QLineSeries* PointSeries(const QColor& colour, qreal diameter = 4);

// A linear axis titled `title` whose labels are printed with `format`.
QValueAxis* TitledAxis(const QString& title, const char* format = "%g");

// A step of 1, 2 or 5 times a power of ten that divides `span` into at most
// about `parts` parts.
double NiceStep(double span, int parts = 10);

// Round values for the labels of a logarithmic axis from `low` to `high` (both
// > 0), at most `most` of them: the densest of 1, 1-2-5, 1-2-3-5 and 1 to 9
// times each power of ten that fits, every second (third...) power of ten over
// many decades, and evenly spaced round values (NiceStep) within a range too
// narrow for more than two of those. Ascending; empty for an empty range.
std::vector<double> LogAxisTicks(double low, double high, int most);

// Moves the plotting rectangle of `lower` (a chart shown under `upper`) left
// or right by its margins until it is as wide as `upper`'s and under it, so
// stacked panels read as one picture. Call it whenever either plotting
// rectangle changes. (Set by hand with setPlotArea, a rectangle would lose the
// label at the top of its vertical axis.)
void AlignPlotUnder(const QChart* upper, QChart* lower);

// Gives the logarithmic `axis` readable labels: the log axis keeps its grid
// (powers of ten, and 2 to 9 times them as the minor grid) but no labels, and
// `labels`, a category axis on the same side with no series of its own, shows
// LogAxisTicks at log10 of their values, rebuilt whenever the range or the
// plot's width changes. Both axes must already be on `chart`.
void LabelLogAxis(QChart* chart, QLogValueAxis* axis, QCategoryAxis* labels);

}  // namespace vor::ui
