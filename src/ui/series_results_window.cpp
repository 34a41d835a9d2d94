/*
 * Puts a trend chart and its two choices under the table of a series' results. The combo boxes
 * carry the table column and the axis flag as item data; a change in either runs Replot, which
 * hands both to PlotColumn. That method discards the old series and axes and rebuilds the chart
 * from TrendOf, so nothing set on a series or an axis outlives a redraw.
 */
#include "ui/series_results_window.h"

#include <QChart>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QPen>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "ui/chart_parts.h"
#include "ui/chart_view.h"

namespace vor::ui {

namespace {

// The data's range widened by a twentieth each way, and by one unit when flat.
std::pair<double, double> Padded(double lo, double hi) {
  // Equal bounds of 5 and 5 give 4 to 6, so that a single point or a constant column still gets an
  // axis with some width.
  if (!(hi > lo)) return {lo - 1, hi + 1};
  const double pad = (hi - lo) / 20;
  return {lo - pad, hi + pad};
}

}  // namespace

SeriesResultsWindow::SeriesResultsWindow(Prompts& prompts, TextTable table, QString exportFolder, QWidget* parent)
    : TableWindow(prompts, "Results of the series", std::move(table), std::move(exportFolder), parent) {
  setObjectName("SeriesResults");
  columnChoice_ = new QComboBox(this);
  columnChoice_->setObjectName("trendColumn");
  // The item data holds the table's column index, which need not equal the position in the combo
  // box.
  for (int c : TrendColumns(Table()))
    columnChoice_->addItem(QString::fromStdString(Table().Heads[static_cast<std::size_t>(c)]), c);
  axisChoice_ = new QComboBox(this);
  axisChoice_->setObjectName("trendAxis");
  axisChoice_->addItem("against the file number", false);
  axisChoice_->addItem("against the key value", true);
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel("Plot", this));
  row->addWidget(columnChoice_);
  row->addWidget(axisChoice_);
  row->addStretch(1);

  chart_ = new QChart;
  chart_->legend()->hide();
  chart_->setBackgroundRoundness(0);
  view_ = new ChartView(chart_, this);
  view_->setObjectName("trendChart");
  view_->setMinimumHeight(240);
  Extras()->addLayout(row);
  Extras()->addWidget(view_, 1);
  // Connected only after the chart exists and the combo boxes are filled: adding the first item
  // already changes the current index and would call Replot too early.
  connect(columnChoice_, &QComboBox::currentIndexChanged, this, &SeriesResultsWindow::Replot);
  connect(axisChoice_, &QComboBox::currentIndexChanged, this, &SeriesResultsWindow::Replot);
  // The lifetime of the first component, if there is one, is what a series is most often about.
  for (int k = 0; k < columnChoice_->count(); ++k) {
    if (columnChoice_->itemText(k).startsWith("Lifetime")) {
      columnChoice_->setCurrentIndex(k);
      break;
    }
  }
  // Needed even after the loop: setCurrentIndex signals nothing when the match is already current
  // at index 0, or when no column matched.
  Replot();
  resize(std::max(width(), 760), height() + 300);
}

void SeriesResultsWindow::Replot() {
  // The index is -1 when the table offered no column to plot.
  if (columnChoice_->currentIndex() < 0) return;
  PlotColumn(columnChoice_->currentData().toInt(), axisChoice_->currentData().toBool());
}

void SeriesResultsWindow::PlotColumn(int column, bool byKeyValue) {
  chart_->removeAllSeries();
  // removeAxis hands ownership back to the caller, so each old axis is deleted here;
  // removeAllSeries deletes its series itself.
  for (QAbstractAxis* a : chart_->axes()) {
    chart_->removeAxis(a);
    delete a;
  }
  const TrendPoints p = TrendOf(Table(), column, byKeyValue);
  auto* x = TitledAxis(QString::fromStdString(p.XLabel));
  auto* y = TitledAxis(QString::fromStdString(p.YLabel));
  chart_->addAxis(x, Qt::AlignBottom);
  chart_->addAxis(y, Qt::AlignLeft);
  // Without points front() has nothing to return, so the chart stays with its titled axes alone.
  if (p.Y.empty()) {
    view_->RememberRanges();
    return;
  }
  double xlo = p.X.front(), xhi = xlo, ylo = p.Y.front(), yhi = ylo;
  for (std::size_t i = 0; i < p.Y.size(); ++i) {
    // Errors is either empty or read in step with Y. A value of 0.19 with deviation 0.004 widens
    // the range to 0.186 and 0.194.
    const double e = p.Errors.empty() ? 0 : std::abs(p.Errors[i]);
    xlo = std::min(xlo, p.X[i]);
    xhi = std::max(xhi, p.X[i]);
    ylo = std::min(ylo, p.Y[i] - e);
    yhi = std::max(yhi, p.Y[i] + e);
    if (e > 0) {
      // One short vertical line per point: a series seldom has more than some dozens of files.
      auto* bar = new QLineSeries;
      bar->setName("error bar");
      bar->append(p.X[i], p.Y[i] - e);
      bar->append(p.X[i], p.Y[i] + e);
      bar->setPen(QPen(QColor(0, 0, 128), 1.2));
      // A series has to be in the chart before an axis can be attached to it.
      chart_->addSeries(bar);
      bar->attachAxis(x);
      bar->attachAxis(y);
    }
  }
  QLineSeries* points = PointSeries(QColor(200, 0, 0), 7);
  points->setName("values");
  for (std::size_t i = 0; i < p.Y.size(); ++i) points->append(p.X[i], p.Y[i]);
  chart_->addSeries(points);
  points->attachAxis(x);
  points->attachAxis(y);
  const auto [x0, x1] = Padded(xlo, xhi);
  const auto [y0, y1] = Padded(ylo, yhi);
  x->setRange(x0, x1);
  y->setRange(y0, y1);
  y->applyNiceNumbers();
  if (byKeyValue) {
    x->applyNiceNumbers();
  } else {
    // Whole file numbers.
    x->setRange(0.5, p.X.back() + 0.5);
    x->setTickType(QValueAxis::TicksDynamic);
    x->setTickAnchor(1);
    x->setTickInterval(std::max(1.0, std::ceil(p.X.back() / 12)));
  }
  view_->RememberRanges();
}

}  // namespace vor::ui
