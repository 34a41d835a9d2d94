#include "ui/chart_parts.h"

#include <QImage>
#include <QLineSeries>
#include <QPainter>

#include <cmath>

namespace vor::ui {

QLineSeries* PointSeries(const QColor& colour, qreal diameter) {
  auto* s = new QLineSeries;
  // No pen, so no line joins the points; the brush fills the points when they
  // are drawn as shapes (UseVectorMarkers).
  QPen none(colour);
  none.setStyle(Qt::NoPen);
  s->setPen(none);
  s->setBrush(colour);
  const int side = static_cast<int>(std::ceil(diameter)) + 1;
  QImage marker(side, side, QImage::Format_ARGB32_Premultiplied);
  marker.fill(Qt::transparent);
  QPainter paint(&marker);
  paint.setRenderHint(QPainter::Antialiasing);
  paint.setPen(Qt::NoPen);
  paint.setBrush(colour);
  paint.drawEllipse(QRectF(0.5, 0.5, diameter, diameter));
  paint.end();
  s->setLightMarker(marker);
  s->setMarkerSize(diameter);
  s->setPointsVisible(true);
  return s;
}

}  // namespace vor::ui
