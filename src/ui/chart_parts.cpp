#include "ui/chart_parts.h"

#include <QCategoryAxis>
#include <QChart>
#include <QFontMetrics>
#include <QImage>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QPainter>
#include <QValueAxis>

#include <algorithm>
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

QValueAxis* TitledAxis(const QString& title, const char* format) {
  auto* axis = new QValueAxis;
  axis->setTitleText(title);
  axis->setLabelFormat(format);
  return axis;
}

double NiceStep(double span, int parts) {
  if (!(span > 0) || parts < 1) return 1;
  const double raw = span / parts;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  for (double m : {1.0, 2.0, 5.0})
    if (m * power >= raw * (1 - 1e-12)) return m * power;
  return 10 * power;
}

namespace {

// m times 10^e, computed so that 3 x 10^-1 is the double nearest 0.3.
double Decimal(double m, int e) { return e < 0 ? m / std::pow(10.0, -e) : m * std::pow(10.0, e); }

std::vector<double> TicksOf(double low, double high, std::initializer_list<double> mantissas, int everyDecade) {
  std::vector<double> out;
  const double slack = 1e-9;
  const int first = static_cast<int>(std::floor(std::log10(low))) - 1;
  const int last = static_cast<int>(std::ceil(std::log10(high))) + 1;
  for (int e = first; e <= last; ++e) {
    if (((e % everyDecade) + everyDecade) % everyDecade != 0) continue;
    for (double m : mantissas) {
      const double v = Decimal(m, e);
      if (v >= low * (1 - slack) && v <= high * (1 + slack)) out.push_back(v);
    }
  }
  return out;
}

}  // namespace

std::vector<double> LogAxisTicks(double low, double high, int most) {
  if (!(low > 0) || !(high > low) || !std::isfinite(high) || most < 1) return {};
  std::vector<double> best;
  for (std::initializer_list<double> set : {std::initializer_list<double>{1}, {1, 2, 5}, {1, 2, 3, 5},
                                            {1, 2, 3, 4, 5, 6, 7, 8, 9}}) {
    std::vector<double> t = TicksOf(low, high, set, 1);
    if (static_cast<int>(t.size()) > most) break;
    best = std::move(t);
  }
  if (best.empty()) {
    // Too many decades for one label each.
    for (int every = 2; every < 1000; ++every) {
      std::vector<double> t = TicksOf(low, high, {1}, every);
      if (static_cast<int>(t.size()) <= most) return t;
    }
    return {};
  }
  if (best.size() <= 2) {
    // A narrow range: evenly spaced round values say more.
    const double step = NiceStep(high - low, std::max(1, most - 1));
    std::vector<double> even;
    for (double k = std::ceil(low / step * (1 - 1e-12)); k * step <= high * (1 + 1e-12); k += 1)
      even.push_back(k * step);
    if (even.size() > best.size() && static_cast<int>(even.size()) <= most) return even;
  }
  return best;
}

void AlignPlotUnder(const QChart* upper, QChart* lower) {
  const QRectF above = upper->plotArea(), below = lower->plotArea();
  if (above.width() <= 0 || below.width() <= 0) return;
  const double left = above.left() - below.left(), right = below.right() - above.right();
  // Within a pixel is aligned; a change of the margins lays the chart out again.
  if (std::abs(left) < 1 && std::abs(right) < 1) return;
  QMargins m = lower->margins();
  m.setLeft(std::max(0, m.left() + static_cast<int>(std::lround(left))));
  m.setRight(std::max(0, m.right() + static_cast<int>(std::lround(right))));
  if (m != lower->margins()) lower->setMargins(m);
}

void LabelLogAxis(QChart* chart, QLogValueAxis* axis, QCategoryAxis* labels) {
  axis->setLabelsVisible(false);
  axis->setTitleVisible(false);
  axis->setMinorTickCount(8);
  labels->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
  labels->setGridLineVisible(true);
  labels->setGridLinePen(axis->gridLinePen());
  labels->setMinorGridLineVisible(false);
  const auto rebuild = [chart, axis, labels] {
    const double lo = axis->min(), hi = axis->max();
    if (!(lo > 0) || !(hi > lo)) return;
    const QFontMetrics m(labels->labelsFont());
    // Room for a label such as "0.005" and a gap on either side.
    const int most =
        std::max(2, static_cast<int>(chart->plotArea().width() / (m.horizontalAdvance("0.005") + 2 * m.height())));
    QStringList names;
    QList<double> ends;
    for (double v : LogAxisTicks(lo, hi, most)) {
      names << QString::number(v, 'g', 6);
      ends << std::log10(v);
    }
    labels->setRange(std::log10(lo), std::log10(hi));
    // Laying the new labels out changes the plot's width: the same labels are
    // not put up again, or the two would chase each other.
    if (names == labels->categoriesLabels()) return;
    for (const QString& label : labels->categoriesLabels()) labels->remove(label);
    // Below the range, so that a label at its very start is kept.
    labels->setStartValue(std::log10(lo) - 1);
    for (qsizetype k = 0; k < names.size(); ++k) labels->append(names[k], ends[k]);
  };
  QObject::connect(axis, &QLogValueAxis::rangeChanged, labels, rebuild);
  QObject::connect(chart, &QChart::plotAreaChanged, labels, rebuild);
  rebuild();
}

}  // namespace vor::ui
