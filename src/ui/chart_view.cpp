/*
 * Turns mouse, wheel and key events into changes of a chart's axis ranges, and renders widgets
 * with charts to picture files. Event positions are mapped from view to scene to chart before they
 * are compared with the plotting rectangle. The view keeps three pieces of state: the optional
 * fixed margins, the remembered ranges and the last position of a running pan. RememberRanges has
 * to be called once the axes have their ranges, or the reset does nothing. The picture functions
 * stand apart and work on whatever charts they are given.
 */
#include "ui/chart_view.h"

#include <QAbstractAxis>
#include <QBuffer>
#include <QChart>
#include <QImage>
#include <QKeyEvent>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPainter>
#include <QSvgGenerator>
#include <QWheelEvent>

#include <cmath>

#include "base/error.h"
#include "io/file_bytes.h"

namespace vor::ui {

namespace {

// How much one wheel notch or one +/- press zooms.
constexpr double kZoomStep = 1.25;
// The marker picture of a point series, kept while the series draws vector shapes.
constexpr const char* kMarkerProperty = "vorLightMarker";

}  // namespace

ChartView::ChartView(QChart* chart, QWidget* parent) : QChartView(chart, parent) {
  setRenderHint(QPainter::Antialiasing);
  setRubberBand(QChartView::RectangleRubberBand);
  // Without tracking, moves would arrive only with a button held, and the read-out under the
  // cursor would stay silent.
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
}

void ChartView::SetPlotMargins(const QMargins& margins) {
  margins_ = margins;
  PlacePlotArea();
}

// A rectangle given to setPlotArea is fixed, so it has to be worked out again from the view's size
// after each resize. Margins of 60, 10, 20 and 40 (left, top, right, bottom) in a view of 800 by
// 400 give a rectangle at (60, 10) of 720 by 350.
void ChartView::PlacePlotArea() {
  if (!margins_) return;
  const QRectF whole(QPointF(0, 0), QSizeF(size()));
  chart()->setPlotArea(whole.adjusted(margins_->left(), margins_->top(), -margins_->right(), -margins_->bottom()));
}

// The order matters: the base class fits the chart to the view first, then the plotting rectangle
// is placed, and only then do listeners of Resized hear of it, so they read the final geometry.
void ChartView::resizeEvent(QResizeEvent* event) {
  QChartView::resizeEvent(event);
  PlacePlotArea();
  emit Resized();
}

// Replaces the earlier list. The limits are read as properties, so they are stored as variants
// whatever the kind of axis, and the QPointer turns null if an axis is deleted before the reset.
void ChartView::RememberRanges() {
  remembered_.clear();
  for (QAbstractAxis* axis : chart()->axes())
    remembered_.append({QPointer<QAbstractAxis>(axis), {axis->property("min"), axis->property("max")}});
}

void ChartView::ResetZoom() {
  for (const auto& [axis, range] : remembered_)
    if (axis) axis->setRange(range.first, range.second);
}

// Zooming in shows a rectangle 1/factor the size, placed so that the centre keeps its relative
// position. With a plot from 0 to 800, the cursor at 200 and factor 2, it runs from 100 to 500,
// and 200 is still a quarter of the way in. Zero, negative and NaN factors are ignored.
void ChartView::ZoomBy(double factor, std::optional<QPointF> centre) {
  if (!(factor > 0)) return;
  const QRectF area = chart()->plotArea();
  const QPointF c = centre ? chart()->mapFromScene(mapToScene(centre->toPoint())) : area.center();
  // The point under the cursor stays where it is.
  const QRectF zoomed(c.x() - (c.x() - area.left()) / factor, c.y() - (c.y() - area.top()) / factor,
                      area.width() / factor, area.height() / factor);
  chart()->zoomIn(zoomed);
}

void ChartView::Pan(QPointF pixels) { chart()->scroll(pixels.x(), pixels.y()); }

void ChartView::wheelEvent(QWheelEvent* event) {
  // Qt reports 120 units per ordinary notch, and finer wheels send fractions: 60 units zoom by the
  // square root of 1.25, about 1.118. The power makes equal turns in opposite directions cancel
  // out.
  const double notches = event->angleDelta().y() / 120.0;
  if (notches == 0) return;
  ZoomBy(std::pow(kZoomStep, notches), event->position());
  event->accept();
}

// Pan is tested first so that Shift + left never reaches the base class, which would start a
// rubber band.
void ChartView::mousePressEvent(QMouseEvent* event) {
  const bool pan = event->button() == Qt::MiddleButton ||
                   (event->button() == Qt::LeftButton && (event->modifiers() & Qt::ShiftModifier));
  if (pan) {
    panFrom_ = event->position();
    setCursor(Qt::ClosedHandCursor);
    event->accept();
    return;
  }
  if (event->button() == Qt::RightButton) {
    event->accept();  // the reset comes with the release; the base class would zoom out
    return;
  }
  QChartView::mousePressEvent(event);
}

void ChartView::mouseMoveEvent(QMouseEvent* event) {
  // Each move pans by the distance since the previous one and then stores the new position, so the
  // steps add up to the whole drag. The pointer is not reported meanwhile.
  if (panFrom_) {
    const QPointF d = event->position() - *panFrom_;
    panFrom_ = event->position();
    // Dragging the picture right shows earlier times.
    Pan(QPointF(-d.x(), d.y()));
    event->accept();
    return;
  }
  ReportPointer(event->position());
  QChartView::mouseMoveEvent(event);
}

void ChartView::mouseReleaseEvent(QMouseEvent* event) {
  // The release of any button ends a running pan; it is tested before the right button so that
  // such a release does not also reset the zoom.
  if (panFrom_) {
    panFrom_.reset();
    unsetCursor();
    event->accept();
    return;
  }
  if (event->button() == Qt::RightButton) {
    ResetZoom();
    event->accept();
    return;
  }
  QChartView::mouseReleaseEvent(event);
}

void ChartView::mouseDoubleClickEvent(QMouseEvent* event) {
  ResetZoom();
  event->accept();
}

// An arrow moves the view by a tenth of the plotting rectangle. Qt::Key_Equal is accepted because
// plus shares its key on many keyboards. Other keys return early, leaving the base class to decide
// whether the event is accepted.
void ChartView::keyPressEvent(QKeyEvent* event) {
  const double step = 0.1;
  const QRectF area = chart()->plotArea();
  switch (event->key()) {
    case Qt::Key_Home: ResetZoom(); break;
    case Qt::Key_Plus:
    case Qt::Key_Equal: ZoomBy(kZoomStep); break;
    case Qt::Key_Minus: ZoomBy(1 / kZoomStep); break;
    case Qt::Key_Left: Pan(QPointF(-step * area.width(), 0)); break;
    case Qt::Key_Right: Pan(QPointF(step * area.width(), 0)); break;
    case Qt::Key_Up: Pan(QPointF(0, step * area.height())); break;
    case Qt::Key_Down: Pan(QPointF(0, -step * area.height())); break;
    default: QChartView::keyPressEvent(event); return;
  }
  event->accept();
}

void ChartView::leaveEvent(QEvent* event) {
  emit PointerLeft();
  QChartView::leaveEvent(event);
}

// mapToValue needs a series to know which axes to use, so a chart without one counts as outside.
// PointerLeft is emitted for every move outside the rectangle, not just the first, so its
// receivers must bear repeats.
void ChartView::ReportPointer(QPointF at) {
  const QPointF inChart = chart()->mapFromScene(mapToScene(at.toPoint()));
  if (chart()->series().isEmpty() || !chart()->plotArea().contains(inChart)) {
    emit PointerLeft();
    return;
  }
  emit PointerAt(chart()->mapToValue(inChart, chart()->series().front()));
}

// Repeated calls do no harm: once the picture is stored the marker is null, so a second "on" does
// not overwrite the stored one, and "off" without a stored picture changes nothing.
void UseVectorMarkers(QChart* chart, bool on) {
  for (QAbstractSeries* s : chart->series()) {
    auto* xy = qobject_cast<QXYSeries*>(s);
    if (!xy) continue;
    if (on && !xy->lightMarker().isNull()) {
      xy->setProperty(kMarkerProperty, xy->lightMarker());
      xy->setLightMarker(QImage());
    } else if (!on && xy->property(kMarkerProperty).isValid()) {
      xy->setLightMarker(xy->property(kMarkerProperty).value<QImage>());
      xy->setProperty(kMarkerProperty, QVariant());
    }
  }
}

bool SaveWidgetPicture(QWidget& widget, const QList<QChart*>& charts, const QString& path, PictureFormat format,
                       const QString& title, QString& error) {
  // Rendered into memory first, so that a failed write leaves an older picture whole.
  QBuffer bytes;
  bytes.open(QIODevice::WriteOnly);
  bool rendered = false;
  if (format != PictureFormat::Svg) {
    QImage image(widget.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    {
      // The inner block ends the painter before the image is saved.
      QPainter painter(&image);
      widget.render(&painter);
    }
    rendered = image.save(&bytes, PictureFormatName(format));
  } else {
    QSvgGenerator svg;
    svg.setOutputDevice(&bytes);
    svg.setSize(widget.size());
    svg.setViewBox(QRect(QPoint(0, 0), widget.size()));
    svg.setTitle(title);
    for (QChart* c : charts) UseVectorMarkers(c, true);
    QPainter painter;
    rendered = painter.begin(&svg);
    if (rendered) {
      widget.render(&painter);
      painter.end();
    }
    // Runs also when the painter could not begin, so the charts on screen get their point pictures
    // back either way.
    for (QChart* c : charts) UseVectorMarkers(c, false);
  }
  if (!rendered) {
    error = path + ": the picture cannot be written";
    return false;
  }
  try {
    // The view borrows the buffer's memory, which outlives the call. Only a VorError becomes a
    // false result; other exceptions pass on to the caller.
    WriteFileBytes(path.toStdString(), std::string_view(bytes.data().constData(), static_cast<std::size_t>(bytes.size())));
  } catch (const VorError& e) {
    error = QString::fromStdString(e.what());
    return false;
  }
  return true;
}

}  // namespace vor::ui
