/*
 * Draws one point per channel and turns mouse presses back into channels. SetCounts and SetRange
 * store their input and let Recolour deal the points out to three series: before, inside and after
 * the range. The marker lines are computed from the count axis and channel number held at the time
 * of the call, so SetCountAxis and SetCounts must come first, and the markers must be set again
 * after either changes.
 */
#include "ui/spectrum_chart.h"

#include <QLineSeries>
#include <QLogValueAxis>
#include <QMouseEvent>
#include <QPainter>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

#include "ui/chart_parts.h"

namespace vor::ui {

namespace {

// A press this close to a point (in pixels) is a press on it.
constexpr double kHitPixels = 6;

// The qualified call reaches the shared helper, which this function's own name hides here. The
// chart takes ownership of the series.
QXYSeries* PointSeries(QChart* chart, QColor colour) {
  QLineSeries* s = vor::ui::PointSeries(colour);
  chart->addSeries(s);
  return s;
}

// Starts hidden, since it has no points until SetLine gives it a position.
QLineSeries* MarkerLine(QChart* chart, QColor colour) {
  auto* s = new QLineSeries(chart);
  s->setPen(QPen(colour, 1.5, Qt::DashLine));
  s->setVisible(false);
  chart->addSeries(s);
  return s;
}

}  // namespace

// Built with its chart: a view made without one makes its own, which setChart
// would release but never delete.
SpectrumChart::SpectrumChart(bool logCounts, QWidget* parent) : QChartView(new QChart, parent) {
  setObjectName("spectrumChart");
  QChart* chart = this->chart();
  chart->legend()->hide();
  chart->setBackgroundBrush(Qt::white);
  chart->setMargins(QMargins(4, 4, 4, 4));
  before_ = PointSeries(chart, Qt::gray);
  inside_ = PointSeries(chart, Qt::red);
  after_ = PointSeries(chart, Qt::gray);
  zeroLine_ = MarkerLine(chart, Qt::blue);
  backgrLine_ = MarkerLine(chart, Qt::blue);

  channelAxis_ = new QValueAxis(chart);
  channelAxis_->setLabelFormat("%d");
  channelAxis_->setGridLineVisible(false);
  if (logCounts) {
    auto* axis = new QLogValueAxis(chart);
    axis->setBase(10);
    axis->setLabelFormat("%g");
    axis->setGridLineVisible(false);
    axis->setMinorGridLineVisible(false);
    // Held by the base class, as the axis may be linear or logarithmic; SetCountAxis finds out
    // which by a cast.
    countAxis_ = axis;
  } else {
    auto* axis = new QValueAxis(chart);
    axis->setLabelFormat("%.0f");
    axis->setGridLineVisible(false);
    countAxis_ = axis;
  }
  chart->addAxis(channelAxis_, Qt::AlignBottom);
  chart->addAxis(countAxis_, Qt::AlignLeft);
  // The axes are already in the chart at this point, which attachAxis requires. Without attachment
  // the series would not follow the axis ranges.
  for (QAbstractSeries* s : chart->series()) {
    s->attachAxis(channelAxis_);
    s->attachAxis(countAxis_);
  }
  setRenderHint(QPainter::Antialiasing, false);
  // Queued: the view places the chart in its scene after the chart has laid
  // out its axes.
  connect(
      chart, &QChart::plotAreaChanged, this, [this] { emit PlotAreaChanged(PlotArea()); }, Qt::QueuedConnection);
}

void SpectrumChart::SetCounts(const VecType& counts, int n) {
  // Element 0 counts towards the size, so 1025 elements allow at most channel 1024, even when n is
  // 2000.
  n_ = std::clamp(n, 0, static_cast<int>(counts.size()) - 1);
  counts_.assign(counts.begin(), counts.begin() + n_ + 1);
  // The upper end is at least 2, so that a single channel still leaves the axis some width.
  channelAxis_->setRange(1, std::max(2, n_));
  Recolour();
}

void SpectrumChart::SetRange(int first, int last) {
  first_ = first;
  last_ = last;
  Recolour();
}

void SpectrumChart::SetTitle(const QStringList& lines) {
  QStringList escaped;
  // The chart title is read as HTML; escaping keeps a "<" in a line visible as typed.
  for (const QString& line : lines) escaped << line.toHtmlEscaped();
  chart()->setTitle("<center>" + escaped.join("<br>") + "</center>");
}

void SpectrumChart::SetCountAxis(double low, double high) {
  low_ = low;
  // Keeps the range from collapsing: 100 to 100 becomes 100 to about 101, and the small constant
  // does the same when both are 0.
  high_ = std::max(high, low * 1.01 + 1e-9);
  countAxis_->setRange(low_, high_);
  // The range stays as asked (the zero page's is 1.1 x the peak, its slider's
  // span); the ticks fall on round numbers inside it.
  if (auto* linear = qobject_cast<QValueAxis*>(countAxis_)) {
    // Aims at about four intervals, rounded down to 1, 2 or 5 times a power of ten. For 0 to 1100,
    // raw is 275 and unit 100, the ratio 2.75 picks 200, and the ticks fall on 0, 200 up to 1000.
    const double raw = (high_ - low_) / 4;
    const double unit = std::pow(10.0, std::floor(std::log10(raw)));
    const double step = raw / unit < 2 ? unit : raw / unit < 5 ? 2 * unit : 5 * unit;
    linear->setTickType(QValueAxis::TicksDynamic);
    linear->setTickAnchor(0);
    linear->setTickInterval(step);
  }
}

void SpectrumChart::resizeEvent(QResizeEvent* event) {
  QChartView::resizeEvent(event);
  emit PlotAreaChanged(PlotArea());
}

QRect SpectrumChart::PlotArea() const { return mapFromScene(chart()->plotArea()).boundingRect(); }

void SpectrumChart::Recolour() {
  QList<QPointF> before, inside, after;
  // Both ends belong to the range: with first 3, last 5 and 7 channels, 1 and 2 go before, 3 to 5
  // inside, 6 and 7 after.
  for (int c = 1; c <= n_; ++c) {
    const QPointF p(c, counts_[static_cast<std::size_t>(c)]);
    (c < first_ ? before : c > last_ ? after : inside).append(p);
  }
  before_->replace(before);
  inside_->replace(inside);
  after_->replace(after);
}

void SpectrumChart::SetLine(QLineSeries* line, std::optional<QLineF> at) {
  line->setVisible(at.has_value());
  if (at) line->replace(QList<QPointF>{at->p1(), at->p2()});
}

void SpectrumChart::SetZeroMarker(std::optional<int> channel) {
  if (!channel) return SetLine(zeroLine_, std::nullopt);
  SetLine(zeroLine_, QLineF(*channel, low_, *channel, high_));
}

void SpectrumChart::SetBackgroundLine(std::optional<double> count) {
  if (!count) return SetLine(backgrLine_, std::nullopt);
  // Spans the same channels as the axis set in SetCounts.
  SetLine(backgrLine_, QLineF(1, *count, std::max(2, n_), *count));
}

QPoint SpectrumChart::PointPosition(int channel) const {
  const QPointF value(channel, counts_.at(static_cast<std::size_t>(channel)));
  // inside_ only supplies the axes for the mapping, so this works for grey points as well.
  const QPointF inChart = chart()->mapToPosition(value, inside_);
  return mapFromScene(chart()->mapToScene(inChart));
}

void SpectrumChart::mousePressEvent(QMouseEvent* event) {
  QChartView::mousePressEvent(event);
  event->accept();
  if (n_ < 1) return;
  const QPointF inChart = chart()->mapFromScene(mapToScene(event->position().toPoint()));
  const QPointF value = chart()->mapToValue(inChart, inside_);
  // A press beside the plot is taken to the nearest end channel; the distance test below still
  // decides whether it hits.
  const int channel = std::clamp(static_cast<int>(std::lround(value.x())), 1, n_);
  // The nearest point among the channels drawn within reach of the press.
  const double perPixel = n_ / std::max(1.0, chart()->plotArea().width());
  // With 1000 channels on 500 pixels, 6 pixels cover 12 channels, so 13 on each side are tested.
  const int reach = static_cast<int>(std::ceil(kHitPixels * perPixel)) + 1;
  int best = 0;
  double bestDistance = kHitPixels;
  for (int c = std::max(1, channel - reach); c <= std::min(n_, channel + reach); ++c) {
    const QPointF d = QPointF(PointPosition(c)) - event->position();
    const double distance = std::hypot(d.x(), d.y());
    // Exactly 6 pixels still counts as a hit, and of two equally near points the higher channel
    // wins.
    if (distance <= bestDistance) {
      best = c;
      bestDistance = distance;
    }
  }
  // Channels start at 1, so 0 means that no point was near enough.
  if (best > 0) emit PointPressed(best, event->button());
}

void SpectrumChart::mouseDoubleClickEvent(QMouseEvent* event) {
  QChartView::mouseDoubleClickEvent(event);
  // Taken here: the window behind the chart reads a double click as Cancel.
  event->accept();
  emit ChartDoubleClicked();
}

}  // namespace vor::ui
