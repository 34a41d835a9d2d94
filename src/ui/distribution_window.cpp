// The lifetime distribution window (distribution_window.h).

#include "ui/distribution_window.h"

#include <QAction>
#include <QAreaSeries>
#include <QCategoryAxis>
#include <QChart>
#include <QClipboard>
#include <QFontDatabase>
#include <QGraphicsSimpleTextItem>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QPushButton>
#include <QScatterSeries>
#include <QScreen>
#include <QTableWidget>
#include <QTimer>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "app/result_tables.h"
#include "base/text.h"
#include "distribution/distribution_text.h"
#include "io/plot_view.h"
#include "ui/chart_parts.h"
#include "ui/chart_view.h"
#include "ui/dialog_parts.h"
#include "ui/prompts.h"
#include "ui/table_window.h"

namespace vor::ui {

namespace {

constexpr const char* kReadoutHint =
    "Drag a rectangle or turn the wheel to zoom, a middle or Shift drag to pan, Home or a double click for the whole "
    "range";

// The band is partly transparent (alpha 110 of 255), so grid lines and whatever lies beneath
// remain visible through it.
const QColor kBandColour(120, 160, 230, 110);
const QColor kDensityColour(20, 50, 160);
const QColor kBarColour(200, 40, 40);
const QColor kPeakColour(20, 140, 60);

// The order matters: Qt attaches an axis to a series only when both already belong to the same
// chart. The axes must therefore have been added before this call.
void Attach(QChart* chart, QAbstractSeries* series, QAbstractAxis* x, QAbstractAxis* y) {
  chart->addSeries(series);
  series->attachAxis(x);
  series->attachAxis(y);
}

// Only the first of several series drawn as one thing gets a legend entry.
void HideFromLegend(QChart* chart, QAbstractSeries* series) {
  for (QLegendMarker* m : chart->legend()->markers(series)) m->setVisible(false);
}

// The grid point nearest `tau` on the logarithmic grid.
std::size_t NearestPoint(const std::vector<double>& grid, double tau) {
  // Distances are ratios, not differences: with points at 1 and 4, a tau of 2.2 picks 4, since
  // 4/2.2 is about 1.8 and 2.2/1 is 2.2, although 1 is nearer in ns. A tie keeps the earlier
  // point. `tau` and the grid values must be positive, and the result is an index only if the grid
  // is not empty.
  std::size_t at = 0;
  for (std::size_t j = 1; j < grid.size(); ++j)
    if (std::abs(std::log(grid[j] / tau)) < std::abs(std::log(grid[at] / tau))) at = j;
  return at;
}

// The value axis's ticks at round steps that follow its range, about `parts` of them.
void RoundTicks(QValueAxis* axis, int parts) {
  axis->setTickType(QValueAxis::TicksDynamic);
  // Dynamic ticks stand at the anchor plus multiples of the interval; anchored at 0 they fall on
  // round values even when a zoomed range starts at an odd one.
  axis->setTickAnchor(0);
  axis->setTickInterval(NiceStep(axis->max() - axis->min(), parts));
  // Each zoom or pan works out the step again, for otherwise a deep zoom could leave no tick in
  // view. With the axis as context the connection ends with it.
  QObject::connect(axis, &QValueAxis::rangeChanged, axis,
                   [axis, parts](qreal lo, qreal hi) { axis->setTickInterval(NiceStep(hi - lo, parts)); });
}

QString Number(double x, int decimals) { return QString::number(x, 'f', decimals); }

// "1: 0.167 ns, 71.1 %": what a peak's mark says.
QString PeakLabel(std::size_t k, const DistributionPeak& p) {
  // Three decimals below 1 ns and two from there on: index 1 with centroid 1.853 and area 20.04
  // reads "2: 1.85 ns, 20.0 %".
  return QString("%1: %2 ns, %3 %").arg(k + 1).arg(Number(p.Centroid, p.Centroid < 1 ? 3 : 2)).arg(Number(p.Area, 1));
}

// The peaks' labels over their marks, each moved up as far as it would cover
// one placed before it (close peaks), hidden while its mark is out of view.
void PlacePeakLabels(QChart* chart, QScatterSeries* marks, const std::vector<QGraphicsSimpleTextItem*>& labels) {
  const QRectF area = chart->plotArea();
  std::vector<QRectF> placed;
  for (std::size_t k = 0; k < labels.size() && k < static_cast<std::size_t>(marks->count()); ++k) {
    // mapToPosition gives chart coordinates, and the labels are children of the chart, so the
    // point can be used for setPos as it is.
    const QPointF at = chart->mapToPosition(marks->at(static_cast<int>(k)), marks);
    QGraphicsSimpleTextItem* label = labels[k];
    label->setVisible(area.contains(at));
    // A hidden label is not added to `placed`, so it does not push visible ones upwards.
    if (!label->isVisible()) continue;
    const QRectF box = label->boundingRect();
    // Centred over the mark, with its lower edge 8 pixels above the mark's centre; the marks are 9
    // pixels wide, so this leaves a small gap.
    QRectF r(at.x() - box.width() / 2, at.y() - 8 - box.height(), box.width(), box.height());
    // Moving clear of one label can run into another that was already checked, so the pass repeats
    // until nothing moves. It ends because a label only goes up: over one whose top is at 100 its
    // lower edge goes to 99, and it cannot meet that one again.
    for (bool moved = true; moved;) {
      moved = false;
      for (const QRectF& other : placed)
        if (r.intersects(other)) {
          r.moveBottom(other.top() - 1);
          moved = true;
        }
    }
    label->setPos(r.topLeft());
    placed.push_back(r);
  }
}

QChart* DistributionChart(const DistributionResult& d, const TParamRecord& set) {
  auto* chart = new QChart;
  chart->setBackgroundRoundness(0);
  chart->setMargins(QMargins(4, 2, 4, 0));
  const QString title = ToQt(set.SpectrumTitle.text()).trimmed();
  chart->setTitle("Lifetime distribution" + (title.isEmpty() ? QString() : ": " + title));
  // Two axes share the bottom edge: the logarithmic one places the series, the category one
  // carries the title and is passed to LabelLogAxis for its labels.
  auto* x = new QLogValueAxis;
  x->setBase(10);
  auto* labels = new QCategoryAxis;
  labels->setTitleText("lifetime (ns)");
  auto* y = TitledAxis("% per unit of ln τ");
  auto* bars = TitledAxis("intensity (%)");
  bars->setGridLineVisible(false);
  bars->setLinePenColor(kBarColour);
  bars->setLabelsColor(kBarColour);
  chart->addAxis(x, Qt::AlignBottom);
  chart->addAxis(labels, Qt::AlignBottom);
  chart->addAxis(y, Qt::AlignLeft);
  chart->addAxis(bars, Qt::AlignRight);
  // The band can rise above the curve, so both count. A highest value of 50 gives an axis up to
  // 59; if all are zero the axis ends at 1, since a range from 0 to 0 could not be drawn.
  double top = 0;
  for (double v : d.BandHigh) top = std::max(top, v);
  for (double v : d.Density) top = std::max(top, v);
  // Room above the highest peak for its label.
  top = top > 0 ? 1.18 * top : 1.0;

  auto* low = new QLineSeries;
  auto* high = new QLineSeries;
  auto* line = new QLineSeries;
  // BandLow, BandHigh and Density are read at the indices of Tau and must be at least as long.
  for (std::size_t j = 0; j < d.Tau.size(); ++j) {
    low->append(d.Tau[j], d.BandLow[j]);
    high->append(d.Tau[j], d.BandHigh[j]);
    line->append(d.Tau[j], d.Density[j]);
  }
  auto* band = new QAreaSeries(high, low);
  // The area series draws its edges but does not own them.
  high->setParent(band);
  low->setParent(band);
  band->setName(d.Resamplings > 0 ? QString("band: 16-84 % of %1 resamplings").arg(d.Resamplings)
                                  : QString("band (no resamplings)"));
  band->setColor(kBandColour);
  band->setBorderColor(Qt::transparent);
  // Series are drawn in the order they are added, so the band comes first and the bars, the curve
  // and the marks lie over it.
  Attach(chart, band, x, y);

  // The discrete fit's sample components as bars on the right-hand intensity axis.
  const int count = std::clamp(static_cast<int>(set.NbComp), 0, 15);
  bool first = true;
  for (int k = 1; k <= count; ++k) {
    const double tau = set.Tau[k];
    // Components outside the grid get no bar, as it would lie beyond the axis. Written as a
    // negated range test, the condition also skips a lifetime that is not a number. front() and
    // back() need a grid with at least one point.
    if (!(tau >= d.Tau.front() && tau <= d.Tau.back())) continue;
    auto* bar = new QLineSeries;
    // A bar is a two-point line from zero to the intensity. Tau and Ints are read from index 1.
    bar->append(tau, 0);
    bar->append(tau, set.Ints[k]);
    bar->setPen(QPen(kBarColour, 3, Qt::SolidLine, Qt::FlatCap));
    bar->setName("discrete fit's components");
    Attach(chart, bar, x, bars);
    // The legend has markers for a series once it is in the chart, so this follows Attach. `first`
    // is about bars drawn, not about k: if component 1 is out of range, the next one drawn still
    // gets the legend entry.
    if (!first) HideFromLegend(chart, bar);
    first = false;
  }

  line->setName("distribution");
  line->setPen(QPen(kDensityColour, 2));
  Attach(chart, line, x, y);

  // One series per peak; their labels are placed by PlacePeakLabels.
  auto* marks = new QScatterSeries;
  marks->setName("peaks: centroid, area");
  // The window's constructor finds this series by its object name to place the labels; a change
  // here must be made there too.
  marks->setObjectName("peaks");
  marks->setMarkerSize(9);
  marks->setColor(kPeakColour);
  marks->setBorderColor(Qt::white);
  // The mark stands at the exact centroid, at the height of the nearest grid point, so between two
  // points it can lie slightly off the curve. Marks keep the order of d.Peaks, which pairs mark k
  // with label k.
  for (const DistributionPeak& p : d.Peaks) marks->append(p.Centroid, d.Density[NearestPoint(d.Tau, p.Centroid)]);
  Attach(chart, marks, x, y);

  // Ranges are set after all series are attached and before RoundTicks and LabelLogAxis, which are
  // given the axes with their final limits.
  x->setRange(d.Tau.front(), d.Tau.back());
  y->setRange(0, top);
  RoundTicks(y, 6);
  // The intensity axis keeps 0 to 100 % whatever the bars reach, with a tick every 20 %.
  bars->setRange(0, 100);
  bars->setTickType(QValueAxis::TicksDynamic);
  bars->setTickAnchor(0);
  bars->setTickInterval(20);
  LabelLogAxis(chart, x, labels);
  chart->legend()->setAlignment(Qt::AlignTop);
  return chart;
}

QChart* ResidualsChart(const DistributionResult& d) {
  auto* chart = new QChart;
  chart->setBackgroundRoundness(0);
  chart->setMargins(QMargins(4, 0, 4, 0));
  chart->legend()->hide();
  auto* x = TitledAxis("channel", "%d");
  auto* y = TitledAxis("resid. [SD]");
  chart->addAxis(x, Qt::AlignBottom);
  chart->addAxis(y, Qt::AlignLeft);
  QLineSeries* points = PointSeries(QColor(128, 0, 0), 3);
  // Both start at 0, so the limits always enclose the zero line, even if all residuals have the
  // same sign or there are none.
  double highest = 0, lowest = 0;
  for (std::size_t i = 0; i < d.Residuals.size(); ++i) {
    // Residual i belongs to channel FirstChan + i; ShowResidualAt uses the reverse of this.
    points->append(d.FirstChan + static_cast<double>(i), d.Residuals[i]);
    highest = std::max(highest, d.Residuals[i]);
    lowest = std::min(lowest, d.Residuals[i]);
  }
  Attach(chart, points, x, y);
  x->setRange(d.FirstChan, d.LastChan);
  RoundTicks(x, 10);
  const AxisLimits limits = ResidualAxisLimits(highest, lowest);
  y->setRange(limits.Minimum, limits.Maximum);
  y->setTickType(QValueAxis::TicksDynamic);
  y->setTickAnchor(0);
  y->setTickInterval(limits.Increment);
  return chart;
}

// The peaks' table heads, as copied; shown on two lines (see the window), so
// that the columns are as wide as their numbers.
const char* const kPeakHeads[] = {"peak",         "centroid (ns)",      "area (%)",    "sd(ln τ)",
                                  "sd(τ) (ns)",   "sd(τ) at ¼ and 4× weight (ns)", "mode (ns)",
                                  "R of centroid (nm)", "mean R (nm)", "sd R (nm)", "mean V (nm³)", "sd V (nm³)"};

QString TwoLineHead(const QString& head) {
  // The general rule would break this head just before "(ns)" and leave a long first line, so it
  // has its own break. Elsewhere the first line ends at a bracket that follows a space: "area (%)"
  // becomes "area" over "(%)", "sd(τ) (ns)" breaks before "(ns)", and "peak" stays on one line.
  if (head.startsWith("sd(τ) at ")) return "sd(τ) at ¼ and\n4× weight (ns)";
  return QString(head).replace(" (", "\n(");
}

// The peaks as a table: each peak's values with their deviations, its width
// at a quarter and four times the weight, and the hole sizes of the
// ortho-positronium ones.
TextTable PeakRows(const DistributionResult& d) {
  TextTable t;
  t.Heads.assign(std::begin(kPeakHeads), std::end(kPeakHeads));
  // Padding is stripped so that the cells, and the text copied from them, hold the bare values.
  const auto trimmed = [](const std::string& s) { return QString::fromStdString(s).trimmed().toStdString(); };
  for (std::size_t k = 0; k < d.Peaks.size(); ++k) {
    const DistributionPeak& p = d.Peaks[k];
    // The cells follow the order of kPeakHeads: seven here and five hole sizes below, twelve in
    // all. A new column needs a change in both places.
    std::vector<std::string> row{std::to_string(k + 1),
                                 trimmed(FormatWithDeviation(p.Centroid, p.DevCentroid)),
                                 trimmed(FormatWithDeviation(p.Area, p.DevArea)),
                                 trimmed(FormatWithDeviation(p.SdLogTau, p.DevSdLogTau)),
                                 trimmed(FormatWithDeviation(p.SdTau, p.DevSdTau)),
                                 PeakWidthRange(p),
                                 trimmed(Str(p.Mode, 0, 4))};
    // A peak that is not ortho-positronium gets five empty cells rather than none, so its row is
    // as long as the others.
    for (double v : {p.RadiusAtCentroid, p.MeanRadius, p.SdRadius, p.MeanVolume, p.SdVolume})
      row.push_back(p.OrthoPositronium ? trimmed(Str(v, 0, 4)) : std::string());
    t.Rows.push_back(std::move(row));
  }
  return t;
}

// The summary above the table: the report's opening lines, and the discrete
// fit the bars show.
QString SummaryText(const DistributionResult& d, const TParamRecord& set) {
  QStringList lines;
  for (const std::string& line : DistributionReportLines(d)) {
    // The first empty line of the report ends the part used here.
    if (line.empty()) break;
    lines << ToQt(line);
  }
  QStringList components;
  // Uses the same limit of 15 as the bars, but lists components outside the grid as well, which
  // the chart leaves out.
  for (int k = 1; k <= std::clamp(static_cast<int>(set.NbComp), 0, 15); ++k)
    components << QString("%1 ns %2 %").arg(Number(set.Tau[k], 4)).arg(Number(set.Ints[k], 2));
  if (!components.isEmpty()) lines << "Discrete fit (bars): " + components.join(", ");
  return lines.join('\n');
}

}  // namespace

DistributionWindow::DistributionWindow(Prompts& prompts, const DistributionResult& result, const TParamRecord& set,
                                       QString exportFolder, QWidget* parent)
    : QDialog(parent), prompts_(prompts), result_(result), exportFolder_(std::move(exportFolder)) {
  setObjectName("DistributionWindow");
  setWindowTitle("Lifetime distribution: " + ToQt(set.SpectrumTitle.text()));
  setWindowFlags(Qt::Window);
  setSizeGripEnabled(true);

  // Both charts sit in one widget of their own, so that SavePicture can write them as one picture
  // without the table and buttons.
  picture_ = new QWidget;
  picture_->setObjectName("picture");
  picture_->setAutoFillBackground(true);
  picture_->setPalette(QPalette(Qt::white));
  view_ = new ChartView(DistributionChart(result, set), picture_);
  view_->setObjectName("distributionChart");
  QScatterSeries* marks = nullptr;
  for (QAbstractSeries* series : Chart()->series())
    if (series->objectName() == "peaks") marks = qobject_cast<QScatterSeries*>(series);
  if (marks) {
    std::vector<QGraphicsSimpleTextItem*> labels;
    QFont font = Chart()->font();
    font.setBold(true);
    for (std::size_t k = 0; k < result.Peaks.size(); ++k) {
      // The chart is the label's parent: it owns the label and supplies the coordinates
      // PlacePeakLabels works in.
      auto* label = new QGraphicsSimpleTextItem(PeakLabel(k, result.Peaks[k]), Chart());
      label->setFont(font);
      label->setBrush(kPeakColour.darker(130));
      label->setZValue(10);
      labels.push_back(label);
    }
    // Placed once the chart has taken in a change of range: while an axis
    // tells of its new range the series may still map by the old one.
    auto* later = new QTimer(this);
    later->setSingleShot(true);
    // With a zero interval the timer fires once the pending events are handled. A zoom that
    // changes several axes restarts it each time and so ends in one placement.
    later->setInterval(0);
    connect(later, &QTimer::timeout, this, [chart = Chart(), marks, labels] { PlacePeakLabels(chart, marks, labels); });
    const auto place = [later] { later->start(); };
    connect(Chart(), &QChart::plotAreaChanged, this, place);
    // rangeChanged is declared in the concrete axis classes and not in QAbstractAxis, so each kind
    // is cast and connected separately. The category axis gets a redundant connection at most,
    // since it is a QValueAxis too.
    for (QAbstractAxis* axis : Chart()->axes()) {
      if (auto* v = qobject_cast<QValueAxis*>(axis)) connect(v, &QValueAxis::rangeChanged, this, place);
      if (auto* l = qobject_cast<QLogValueAxis*>(axis)) connect(l, &QLogValueAxis::rangeChanged, this, place);
    }
    place();
  }
  residualView_ = new ChartView(ResidualsChart(result), picture_);
  residualView_->setObjectName("residualChart");
  auto* panels = new QVBoxLayout(picture_);
  panels->setContentsMargins(0, 0, 0, 0);
  panels->setSpacing(0);
  panels->addWidget(view_, 5);
  panels->addWidget(residualView_, 3);
  // The residual panel's plotting rectangle as wide as the distribution's, under it.
  connect(Chart(), &QChart::plotAreaChanged, this, &DistributionWindow::AlignResidualPanel);
  // Either chart can change its margins by itself, for instance when its tick labels get wider, so
  // both trigger the alignment.
  connect(ResidualChart(), &QChart::plotAreaChanged, this, &DistributionWindow::AlignResidualPanel);
  for (ChartView* v : {view_, residualView_}) {
    v->setFrameShape(QFrame::NoFrame);
    v->setBackgroundBrush(Qt::white);
    v->RememberRanges();
  }
  view_->setMinimumHeight(260);
  residualView_->setMinimumHeight(130);

  readout_ = new QLabel(kReadoutHint);
  readout_->setObjectName("readout");

  auto* summary = new QLabel(SummaryText(result, set));
  summary->setObjectName("summary");
  summary->setWordWrap(true);
  summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
  peaks_ = new QTableWidget;
  peaks_->setObjectName("peaks");
  const TextTable rows = PeakRows(result);
  FillGrid(peaks_, rows);
  peaks_->verticalHeader()->hide();
  peaks_->setWordWrap(false);
  peaks_->setToolTip("Ctrl+C copies the selected rows (all when none is selected)");
  // The handler keeps its own copy of the rows. Copied text therefore has the one-line heads,
  // although the header items are given line breaks below.
  OnCopyKey(peaks_, [this, rows] {
    QGuiApplication::clipboard()->setText(QString::fromStdString(TabSeparated(rows, SelectedRows(peaks_))));
  });
  // Heads on two lines, so the columns are as wide as their numbers; the peak
  // numbers right-aligned under their head as every other column.
  for (int c = 0; c < peaks_->columnCount(); ++c) {
    QTableWidgetItem* head = peaks_->horizontalHeaderItem(c);
    head->setText(TwoLineHead(head->text()));
    head->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
  }
  for (int r = 0; r < peaks_->rowCount(); ++r) peaks_->item(r, 0)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
  peaks_->verticalHeader()->setDefaultSectionSize(peaks_->fontMetrics().height() + 6);
  peaks_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  // As tall as its rows (up to five), so the charts keep the rest.
  const int shown = std::clamp(peaks_->rowCount(), 1, 5);
  // Comes after the two-line heads and the row height are set, as it adds both up. With rows of 22
  // pixels, eight peaks get 5 x 22 = 110 pixels under the header and the rest is scrolled to; an
  // empty table keeps the room of one row.
  peaks_->setFixedHeight(peaks_->horizontalHeader()->sizeHint().height() +
                         shown * peaks_->verticalHeader()->defaultSectionSize() + 2 * peaks_->frameWidth());
  auto* info = new QWidget;
  auto* infoLayout = new QVBoxLayout(info);
  infoLayout->setContentsMargins(0, 0, 0, 0);
  infoLayout->addWidget(summary);
  infoLayout->addWidget(peaks_);

  auto* reset = new QPushButton("&Reset zoom");
  reset->setObjectName("reset");
  auto* exportButton = new QPushButton("&Export...");
  exportButton->setObjectName("export");
  exportButton->setToolTip("Both panels as a PNG, BMP or SVG picture");
  auto* close = new QPushButton("&Close");
  close->setObjectName("close");
  // Buttons in a dialog are auto-default, so Enter would otherwise press one of them, such as
  // Reset zoom.
  for (QPushButton* b : {reset, exportButton, close}) b->setAutoDefault(false);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(readout_, 1);
  buttons->addWidget(reset);
  buttons->addWidget(exportButton);
  buttons->addWidget(close);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 6, 6, 6);
  layout->addWidget(picture_, 1);
  layout->addWidget(info);
  layout->addLayout(buttons);

  // Home shows both panels whole, whichever has the focus, as in the fit plot.
  auto* whole = new QAction(this);
  whole->setShortcut(Qt::Key_Home);
  addAction(whole);
  connect(whole, &QAction::triggered, this, &DistributionWindow::ResetZoom);
  connect(reset, &QPushButton::clicked, this, &DistributionWindow::ResetZoom);
  connect(exportButton, &QPushButton::clicked, this, [this] { ExportPicture(); });
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  connect(view_, &ChartView::PointerAt, this, [this](QPointF v) { ShowDensityAt(v.x()); });
  connect(residualView_, &ChartView::PointerAt, this, [this](QPointF v) { ShowResidualAt(v.x()); });
  for (ChartView* v : {view_, residualView_})
    connect(v, &ChartView::PointerLeft, this, [this] { readout_->setText(kReadoutHint); });
  residualStep_ = ResidualAxisLimits(0, 0).Increment;
  // The interval is stored before FitResidualTicks is connected, because that method changes the
  // axis's interval and needs the first one as its smallest step.
  if (auto* y = qobject_cast<QValueAxis*>(ResidualChart()->axes(Qt::Vertical).value(0))) {
    residualStep_ = y->tickInterval();
    connect(y, &QValueAxis::rangeChanged, this, &DistributionWindow::FitResidualTicks);
  }
  connect(ResidualChart(), &QChart::plotAreaChanged, this, &DistributionWindow::FitResidualTicks);

  // 1100 x 780 where the screen has room, else nine tenths of it.
  QSize size(1100, 780);
  // Width and height are limited separately: 1280 x 800 available gives 1152 x 720, so the window
  // becomes 1100 x 720.
  if (const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
    size = size.boundedTo(screen->availableGeometry().size() * 0.9);
  resize(size);
}

void DistributionWindow::ResetZoom() {
  view_->ResetZoom();
  residualView_->ResetZoom();
}

QChart* DistributionWindow::Chart() const { return view_->chart(); }
QChart* DistributionWindow::ResidualChart() const { return residualView_->chart(); }
QString DistributionWindow::Readout() const { return readout_->text(); }

void DistributionWindow::ShowDensityAt(double tau) {
  const DistributionResult& d = result_;
  // The logarithm in NearestPoint needs a positive lifetime; the negated test also turns away a
  // value that is not a number. The readout then keeps its last text.
  if (d.Tau.empty() || !(tau > 0)) return;
  const std::size_t j = NearestPoint(d.Tau, tau);
  // Both the pointer's lifetime and that of the grid point are given, since the density is the
  // value at the point and is not interpolated.
  QString text = QString("τ = %1 ns   density %2 % per unit of ln τ at %3 ns").arg(QString::number(tau, 'g', 4))
                     .arg(QString::number(d.Density[j], 'g', 4))
                     .arg(QString::number(d.Tau[j], 'g', 4));
  if (d.Resamplings > 0)
    text += QString(" (band %1 to %2)").arg(QString::number(d.BandLow[j], 'g', 4), QString::number(d.BandHigh[j], 'g', 4));
  readout_->setText(text);
}

void DistributionWindow::ShowResidualAt(double channel) {
  const DistributionResult& d = result_;
  // The pointer is rounded to the nearest channel: with FirstChan 200, a position of 251.6 becomes
  // 252 and index 52. The index is signed so that a position left of the first channel gives a
  // negative number, which the next line rejects.
  const long long i = std::llround(channel) - d.FirstChan;
  if (i < 0 || i >= static_cast<long long>(d.Residuals.size())) return;
  const std::size_t k = static_cast<std::size_t>(i);
  // Measured and Theory are checked separately because they may be shorter than Residuals; a
  // missing value is shown as 0.
  readout_->setText(QString("channel %1   counts %2   model %3   residual %4 SD")
                        .arg(d.FirstChan + i)
                        .arg(QString::number(d.Measured.size() > k ? d.Measured[k] : 0, 'f', 0))
                        .arg(QString::number(d.Theory.size() > k ? d.Theory[k] : 0, 'f', 1))
                        .arg(QString::number(d.Residuals[k], 'f', 2)));
}

void DistributionWindow::AlignResidualPanel() { AlignPlotUnder(Chart(), ResidualChart()); }

// Widens the step between the residual axis's ticks until their labels fit the panel's height.
// Runs after each change of range or plotting area and starts from residualStep_ each time, so the
// ticks become closer again when the panel grows.
void DistributionWindow::FitResidualTicks() {
  // Labels closer than about 1.5 lines would be elided to "...".
  auto* y = qobject_cast<QValueAxis*>(ResidualChart()->axes(Qt::Vertical).value(0));
  const double height = ResidualChart()->plotArea().height();
  // There is no height before the first layout. A step of zero would stay zero when doubled, and
  // the loop below would not end.
  if (!y || !(height > 0) || !(residualStep_ > 0)) return;
  const QFontMetrics m(y->labelsFont());
  const double span = y->max() - y->min();
  // For a range of 10, a step of 1, a height of 130 and a font height of 16, a label needs 24
  // pixels and 5.4 of them fit. Step 1 would give 10, so it is doubled to 2, which gives 5.
  double step = std::max(residualStep_, NiceStep(span, 10));
  while (span / step > height / (1.5 * m.height())) step *= 2;
  // Setting the interval can change the plotting area and so call this method again; leaving an
  // equal step alone ends that round.
  if (step != y->tickInterval()) y->setTickInterval(step);
}

// Gives true once the picture is written. On failure the user has already been told when this
// gives false, so a caller need not report it again.
bool DistributionWindow::SavePicture(const QString& path, PictureFormat format) {
  QString error;
  if (SaveWidgetPicture(*picture_, {Chart(), ResidualChart()}, path, format, windowTitle(), error)) return true;
  prompts_.Message(this, Tone::Error, error);
  return false;
}

bool DistributionWindow::ExportPicture() {
  QString filter;
  FileRequest request;
  request.Caption = "Export the distribution";
  request.Folder = exportFolder_;
  request.Proposed = "distribution.png";
  request.Filter = "PNG pictures (*.png *.PNG);;Bitmaps (*.bmp *.BMP);;SVG pictures (*.svg *.SVG)";
  request.DefaultSuffix = "png";
  // Points at a local variable, so it may be written to only while SaveFileName runs; the filter
  // is read right after.
  request.ChosenFilter = &filter;
  const QString path = prompts_.SaveFileName(this, request);
  // An empty path means that no file was chosen, which ends the export without a message.
  if (path.isEmpty()) return false;
  // The format depends on the path and the chosen filter together, with PNG passed as the
  // fallback. The path saved to is the one returned, which may differ from the one typed.
  const PictureTarget t = PictureTargetFor(path.toStdString(), filter.toStdString(), PictureFormat::Png);
  return SavePicture(QString::fromStdString(t.Path), t.Format);
}

}  // namespace vor::ui
