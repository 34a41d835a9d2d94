#pragma once
// A spectrum drawn as one point per channel, the analysed channels red and the
// others grey: the chart of the range window and of the editor's zero page.
// A press near a point reports its channel and mouse button.

#include <QChartView>

#include <optional>

#include "params/workspace.h"

class QLineSeries;
class QXYSeries;
class QValueAxis;
class QAbstractAxis;

namespace vor::ui {

class SpectrumChart : public QChartView {
  Q_OBJECT

 public:
  // `logCounts`: a logarithmic count axis (the counts hold count + 1, so >= 1).
  SpectrumChart(bool logCounts, QWidget* parent = nullptr);

  // Channels 1..n of `counts` (count + 1 per channel, element 0 unused).
  void SetCounts(const VecType& counts, int n);
  void SetRange(int first, int last);
  // Lines of plain text.
  void SetTitle(const QStringList& lines);
  // The count axis from `low` to `high`.
  void SetCountAxis(double low, double high);
  // A vertical marker at a channel and a horizontal line at a count; none hides them.
  void SetZeroMarker(std::optional<int> channel);
  void SetBackgroundLine(std::optional<double> count);

  // Where the point of `channel` is drawn, in this view's coordinates.
  QPoint PointPosition(int channel) const;
  // The rectangle the axes span, in this view's coordinates.
  QRect PlotArea() const;

 signals:
  // The axes moved (a resize, new labels): controls beside the chart follow.
  void PlotAreaChanged(const QRect& area);
  void PointPressed(int channel, Qt::MouseButton button);
  void ChartDoubleClicked();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Recolour();
  void SetLine(QLineSeries* line, std::optional<QLineF> at);

  VecType counts_;
  int n_ = 0;
  int first_ = 1, last_ = 1;
  double low_ = 1, high_ = 10;
  QXYSeries* before_ = nullptr;
  QXYSeries* inside_ = nullptr;
  QXYSeries* after_ = nullptr;
  QLineSeries* zeroLine_ = nullptr;
  QLineSeries* backgrLine_ = nullptr;
  QValueAxis* channelAxis_ = nullptr;
  QAbstractAxis* countAxis_ = nullptr;
};

}  // namespace vor::ui
