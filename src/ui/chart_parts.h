#pragma once
// Pieces the charts of the program share.

#include <QColor>

class QLineSeries;

namespace vor::ui {

// A series of points drawn as one small round image each, without a line: a
// scatter series makes a graphics item per point, which takes hundreds of
// milliseconds for the 8000 channels of a digital spectrometer's spectrum.
QLineSeries* PointSeries(const QColor& colour, qreal diameter = 4);

}  // namespace vor::ui
