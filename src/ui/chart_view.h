#pragma once
// A chart view for result charts: zoom, pan, reset, a read-out of the value under
// the cursor, and saving the picture. The plot window shows two of them stacked;
// any other chart of results can use one alone.
//
// Mouse and keys: a rubber band (left drag) zooms into its rectangle, the wheel
// zooms in and out around the cursor, a middle drag or Shift + left drag and the
// arrow keys pan, +/- zoom, Home, a double click or a right click return to the
// ranges the chart was first shown with (RememberRanges).

#include <QChartView>
#include <QList>
#include <QMargins>
#include <QPair>
#include <QPointer>

#include <optional>

#include "io/picture_file.h"

class QAbstractAxis;
class QXYSeries;

namespace vor::ui {

class ChartView : public QChartView {
  Q_OBJECT
 public:
  explicit ChartView(QChart* chart, QWidget* parent = nullptr);

  // Keeps the plotting rectangle at these distances from the view's edges (so
  // that stacked charts line up); without it the chart lays itself out.
  void SetPlotMargins(const QMargins& margins);

  // The ranges the reset returns to: every axis's range now.
  void RememberRanges();
  void ResetZoom();
  // factor > 1 zooms in, about `centre` (view coordinates; the plot's middle
  // when none).
  void ZoomBy(double factor, std::optional<QPointF> centre = std::nullopt);
  // Moves the visible part by `pixels` (positive x: later times come into view).
  void Pan(QPointF pixels);

 signals:
  // The cursor at `value` (axis coordinates of the first series) inside the
  // plotting rectangle; PointerLeft when it leaves it.
  void PointerAt(QPointF value);
  void PointerLeft();
  void Resized();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void PlacePlotArea();
  void ReportPointer(QPointF at);

  std::optional<QMargins> margins_;
  QList<QPair<QPointer<QAbstractAxis>, QPair<QVariant, QVariant>>> remembered_;
  std::optional<QPointF> panFrom_;
};

// The points of the chart's point series drawn as vector shapes instead of one
// small picture each (which is fast on screen, but a picture file would hold a
// bitmap per point), or back.
void UseVectorMarkers(QChart* chart, bool on);

// Draws `widget` on a white picture of its size and saves it as BMP or PNG, or
// as an SVG of vector paths (`charts` drawn with vector markers meanwhile); the
// file is replaced whole or not at all. False with the reason in `error`.
bool SaveWidgetPicture(QWidget& widget, const QList<QChart*>& charts, const QString& path, PictureFormat format,
                       const QString& title, QString& error);

}  // namespace vor::ui
