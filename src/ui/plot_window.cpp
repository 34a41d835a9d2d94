/*
 * Runs a plot window with two stacked charts, the curves above and their residuals below, and the
 * title, save and print commands around them. The constructor builds the widgets with empty
 * charts; the first show queues Fill, which reads the curves into plot_ and creates axes and
 * series from it. After that the two time axes drive each other, and changes of the plotting
 * rectangles bring AlignResidualPanel and PlaceLegend back to lay out the parts Qt does not.
 * Saving a picture and printing both draw picture_, so they give the charts as they stand on
 * screen, while the value export works from the fit record and the composite file instead.
 */
#include "ui/plot_window.h"

#include <QAction>
#include <QChart>
#include <QGuiApplication>
#include <QLegend>
#include <QPalette>
#include <QScreen>
#include <QFrame>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QMenuBar>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

#include "base/error.h"
#include "io/plot_text.h"
#include "io/plot_view.h"
#include "ui/chart_parts.h"
#include "ui/chart_view.h"
#include "ui/printing.h"
#include "ui/prompts.h"

namespace vor::ui {

namespace {

// Pairs X and Y by index over the length of X, so Y must hold at least as many values.
QList<QPointF> Points(const PlotSeries& s) {
  QList<QPointF> points;
  points.reserve(static_cast<qsizetype>(s.X.size()));
  for (std::size_t i = 0; i < s.X.size(); ++i) points.append(QPointF(s.X[i], s.Y[i]));
  return points;
}

// The series comes back without an owner; handing it to Attach gives it to the chart.
QLineSeries* Line(const PlotSeries& s, const QColor& color, qreal width) {
  auto* line = new QLineSeries;
  line->replace(Points(s));
  QPen pen(color);
  pen.setWidthF(width);
  line->setPen(pen);
  return line;
}

QLineSeries* Dots(const PlotSeries& s, const QColor& color, qreal size) {
  QLineSeries* dots = PointSeries(color, size);
  dots->replace(Points(s));
  return dots;
}

// The order matters: a series can only be attached to an axis once it belongs to the chart, and
// both axes must already have been added to that same chart. addSeries also passes ownership of
// the series to the chart.
void Attach(QChart* chart, QAbstractSeries* series, QAbstractAxis* x, QAbstractAxis* y) {
  chart->addSeries(series);
  series->attachAxis(x);
  series->attachAxis(y);
}

// The range of the positive values of a curve, for a count axis drawn without
// the measured curve (a short composite file).
std::pair<double, double> PositiveRange(const PlotSeries& s) {
  // Zero stands for "none found yet", which works because zero and negative values are skipped.
  // For 0, 5, 2 lo goes 5 then 2 and hi stays 5, giving 2 to 5.
  double lo = 0, hi = 0;
  for (double y : s.Y) {
    if (y <= 0) continue;
    lo = lo > 0 ? std::min(lo, y) : y;
    hi = std::max(hi, y);
  }
  // A logarithmic axis needs a positive range of some width. With no positive value it gets 1 to
  // 10, and with a single level, say 7, it gets 7 to 70.
  if (hi <= 0) return {1, 10};
  return {lo, hi > lo ? hi : lo * 10};
}

constexpr const char* kChangeCaption = "C&hange...";
constexpr const char* kAddCaption = "Add...";
constexpr const char* kReadoutHint = "Drag a rectangle or turn the wheel to zoom, Home for the whole range";

}  // namespace

QColor ComponentColor(int index) {
  // Yellow, lime, silver and aqua darkened: the pure ones are faint on white.
  static const QColor kColors[] = {QColor(200, 160, 0), QColor(0, 0, 255),    QColor(0, 0, 0),     QColor(128, 128, 128),
                                   QColor(255, 0, 255), QColor(0, 128, 128),  QColor(0, 0, 128),   QColor(128, 0, 0),
                                   QColor(0, 170, 0),   QColor(128, 128, 0),  QColor(128, 0, 128), QColor(150, 150, 150),
                                   QColor(0, 170, 200)};
  constexpr int n = static_cast<int>(std::size(kColors));
  // The second remainder keeps negative indices in the table, since % in C++ takes the sign of the
  // dividend: -1 gives -1, then 12, the last colour. Index 13 gives 0, the first colour again.
  return kColors[((index % n) + n) % n];
}

TFormPlot::TFormPlot(Prompts& prompts, Printing& printing, const TParamRecord& previous, QString compositePath,
                     QString resultFolder, QWidget* parent)
    : QDialog(parent),
      prompts_(prompts),
      printing_(printing),
      previous_(previous),
      compositePath_(std::move(compositePath)),
      resultFolder_(std::move(resultFolder)) {
  setObjectName("PlotWindow");
  setWindowTitle("Experimental and theoretical curves");
  // A window of its own beside the main window, with its maximise button.
  setWindowFlags(Qt::Window);
  setSizeGripEnabled(true);

  chart_ = new QChart;
  chart_->setBackgroundRoundness(0);
  QFont titleFont = chart_->titleFont();
  titleFont.setBold(true);
  titleFont.setPointSizeF(titleFont.pointSizeF() * 1.2);
  chart_->setTitleFont(titleFont);
  // The legend sits inside the plotting rectangle, top right, where a decaying
  // spectrum leaves room.
  chart_->legend()->detachFromChart();
  chart_->legend()->setBackgroundVisible(true);
  chart_->legend()->setBrush(QColor(255, 255, 255, 225));
  chart_->legend()->setPen(QPen(QColor(160, 160, 160)));
  // Right alignment stacks the entries one below the other, which the height computed in
  // PlaceLegend, one row for each series, relies on.
  chart_->legend()->setAlignment(Qt::AlignRight);
  residualChart_ = new QChart;
  residualChart_->setBackgroundRoundness(0);
  residualChart_->legend()->hide();
  residualChart_->setMargins(QMargins(0, 4, 0, 2));

  // Common parent of both chart views and of nothing else, so drawing this one widget for a file
  // or the printer takes in both panels and leaves out the buttons and the read-out line.
  picture_ = new QWidget(this);
  picture_->setObjectName("picture");
  view_ = new ChartView(chart_, picture_);
  view_->setObjectName("chart");
  residualView_ = new ChartView(residualChart_, picture_);
  residualView_->setObjectName("residualChart");
  auto* panels = new QVBoxLayout(picture_);
  panels->setContentsMargins(0, 0, 0, 0);
  panels->setSpacing(0);
  // The stretch factors 5 and 2 share the height: of 700 pixels the spectrum gets about 500 and
  // the residuals about 200.
  panels->addWidget(view_, 5);
  panels->addWidget(residualView_, 2);
  for (ChartView* v : {view_, residualView_}) {
    v->setFrameShape(QFrame::NoFrame);
    v->setBackgroundBrush(Qt::white);
  }
  picture_->setAutoFillBackground(true);
  picture_->setPalette(QPalette(Qt::white));

  printButton_ = new QPushButton("Print the plott", this);
  printButton_->setObjectName("printButton");
  metafileButton_ = new QPushButton("Save the plott to Metafile", this);
  metafileButton_->setObjectName("metafileButton");
  closeButton_ = new QPushButton("Close", this);
  closeButton_->setObjectName("closeButton");
  auto* buttons = new QVBoxLayout;
  for (QPushButton* b : {printButton_, metafileButton_, closeButton_}) {
    // Enter in the title field must not press one of these.
    b->setAutoDefault(false);
    b->setDefault(false);
    buttons->addWidget(b);
  }
  buttons->addStretch(1);
  connect(printButton_, &QPushButton::clicked, this, &TFormPlot::PrintChart);
  connect(metafileButton_, &QPushButton::clicked, this, &TFormPlot::SaveMetafile);
  connect(closeButton_, &QPushButton::clicked, this, &QWidget::close);

  readout_ = new QLabel(this);
  readout_->setObjectName("readout");
  readout_->setText(kReadoutHint);
  auto* row = new QHBoxLayout;
  row->addWidget(picture_, 1);
  row->addLayout(buttons);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 6, 4);
  layout->addLayout(row, 1);
  layout->addWidget(readout_);
  // Must follow the creation of the window's layout, because BuildMenus hangs the menu bar on
  // layout().
  BuildMenus();
  BuildTitlePanel();

  // The spectrum's rectangle decides where both the residual panel and the legend go. The residual
  // chart reports its own changes too, since its height decides how many axis labels fit.
  connect(chart_, &QChart::plotAreaChanged, this, &TFormPlot::AlignResidualPanel);
  connect(chart_, &QChart::plotAreaChanged, this, &TFormPlot::PlaceLegend);
  connect(residualChart_, &QChart::plotAreaChanged, this, &TFormPlot::AlignResidualPanel);
  for (ChartView* v : {view_, residualView_}) {
    connect(v, &ChartView::PointerAt, this, &TFormPlot::ShowReadout);
    connect(v, &ChartView::PointerLeft, this, [this] { readout_->setText(kReadoutHint); });
  }

  // 1100 x 720 where the screen has room, else nine tenths of it.
  QSize size(1100, 720);
  // Width and height are limited separately: an available area of 1000 x 700 gives 900 x 630,
  // while 1920 x 1080 leaves 1100 x 720 as it is.
  if (const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
    size = size.boundedTo(screen->availableGeometry().size() * 0.9);
  resize(size);
}

void TFormPlot::BuildMenus() {
  auto* bar = new QMenuBar(this);
  layout()->setMenuBar(bar);
  QMenu* print = bar->addMenu("&Print");
  QAction* setup = print->addAction("Printing &Setup");
  setup->setObjectName("printSetup");
  QAction* printNow = print->addAction("&Print");
  printNow->setObjectName("print");
  QMenu* save = bar->addMenu("&Save ");
  // Qt menus do not show the tool tips of their actions unless this is switched on.
  save->setToolTipsVisible(true);
  QAction* bitmap = save->addAction("to &Bitmap");
  bitmap->setObjectName("saveBitmap");
  QAction* metafile = save->addAction("to &Metafile");
  metafile->setObjectName("saveMetafile");
  QAction* values = save->addAction("as values to a &TextFile");
  values->setObjectName("saveValues");
  values->setToolTip("Saves numerical values needed for making the plotting");
  QMenu* title = bar->addMenu("&Title");
  QAction* clear = title->addAction("&Clear");
  clear->setObjectName("titleClear");
  // Kept in a member because its caption changes: "Add..." when the title is empty, "Change..."
  // when there is one.
  changeTitle_ = title->addAction(kChangeCaption);
  changeTitle_->setObjectName("titleChange");
  QMenu* zoom = bar->addMenu("&Zoom");
  QAction* reset = zoom->addAction("&Whole range");
  reset->setObjectName("zoomReset");
  reset->setShortcut(Qt::Key_Home);
  reset->setToolTip("Drag a rectangle or turn the wheel to zoom; drag with the middle button or Shift to pan");
  zoom->setToolTipsVisible(true);

  connect(setup, &QAction::triggered, this, &TFormPlot::PrintingSetup);
  connect(printNow, &QAction::triggered, this, &TFormPlot::PrintChart);
  connect(bitmap, &QAction::triggered, this, &TFormPlot::SaveBitmap);
  connect(metafile, &QAction::triggered, this, &TFormPlot::SaveMetafile);
  connect(values, &QAction::triggered, this, &TFormPlot::SaveValues);
  connect(clear, &QAction::triggered, this, &TFormPlot::ClearTitle);
  connect(changeTitle_, &QAction::triggered, this, &TFormPlot::ChangeTitle);
  // Both views are reset, as the count axis and the residual axis are separate and only the time
  // axes follow each other.
  connect(reset, &QAction::triggered, this, [this] {
    view_->ResetZoom();
    residualView_->ResetZoom();
  });
}

void TFormPlot::BuildTitlePanel() {
  // The panel is a child of the window but in none of its layouts, so it floats over the chart and
  // PlaceTitlePanel has to position it by hand.
  titlePanel_ = new QFrame(this);
  titlePanel_->setObjectName("titlePanel");
  titlePanel_->setFrameShape(QFrame::StyledPanel);
  titlePanel_->setAutoFillBackground(true);
  auto* label = new QLabel("  New title", titlePanel_);
  titleEdit_ = new QLineEdit(titlePanel_);
  titleEdit_->setObjectName("titleEdit");
  titleEdit_->setMinimumWidth(std::min(560, width() / 2));
  auto* ok = new QPushButton("OK", titlePanel_);
  ok->setObjectName("titleOk");
  auto* cancel = new QPushButton("Cancel", titlePanel_);
  cancel->setObjectName("titleCancel");
  for (QPushButton* b : {ok, cancel}) b->setAutoDefault(false);
  auto* row = new QHBoxLayout(titlePanel_);
  row->addWidget(label);
  row->addWidget(titleEdit_, 1);
  row->addWidget(ok);
  row->addWidget(cancel);
  connect(ok, &QPushButton::clicked, this, &TFormPlot::AcceptTitle);
  connect(titleEdit_, &QLineEdit::returnPressed, this, &TFormPlot::AcceptTitle);
  connect(cancel, &QPushButton::clicked, this, &TFormPlot::CancelTitle);
  // Child widgets appear together with their window unless hidden explicitly, so without this the
  // panel would be open at the first show.
  titlePanel_->hide();
}

void TFormPlot::showEvent(QShowEvent* event) {
  // The zero timer runs Fill from the event loop, after this event is finished. Showing the window
  // twice before that queues two calls, and the check at the top of Fill drops the second.
  QDialog::showEvent(event);
  // Drawn once the window is up, so a message about the file has the chart
  // behind it with what could be drawn.
  if (!filled_) QTimer::singleShot(0, this, &TFormPlot::Fill);
}

void TFormPlot::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  PlaceTitlePanel();
}

void TFormPlot::Fill() {
  if (filled_) return;
  // Set before any work, so a call arriving while the error message below is open returns at once,
  // and a failed read is not repeated at the next show.
  filled_ = true;
  std::string error;
  try {
    // Problems arrive in two ways: through the error text, with curves still returned, or as an
    // exception, which leaves plot_ as default-constructed. Both end in the same string, and
    // drawing goes on with whatever plot_ holds.
    plot_ = BuildPlotView(previous_, ReadPlotCurves(compositePath_.toStdString(), previous_, error));
  } catch (const VorError& e) {
    error = e.what();
  }
  const PlotView& v = plot_;

  // The spectrum panel's time axis shares the grid and the zoom; its labels are
  // the residual panel's.
  auto* time = new QValueAxis;
  time->setLabelsVisible(false);
  chart_->addAxis(time, Qt::AlignBottom);
  auto* counts = new QLogValueAxis;
  counts->setTitleText("Counts");
  counts->setBase(10);
  counts->setLabelFormat("%g");
  counts->setMinorTickCount(8);
  chart_->addAxis(counts, Qt::AlignLeft);
  auto* residualTime = TitledAxis("time [ns]");
  residualChart_->addAxis(residualTime, Qt::AlignBottom);
  auto* residuals = TitledAxis("Residuals [SD]");
  residuals->setTickType(QValueAxis::TicksDynamic);
  // Dynamic ticks lie at the anchor plus multiples of the interval, so zero gets a tick whenever
  // it is in view. With an interval of 5, a range of -3 to 12 has ticks at 0, 5 and 10.
  residuals->setTickAnchor(0);
  residualChart_->addAxis(residuals, Qt::AlignLeft);

  // An empty or reversed time span sets neither range nor ticks, so NiceStep is given only
  // positive spans here.
  if (v.TimeLast > v.TimeFirst) {
    for (QValueAxis* axis : {time, residualTime}) {
      axis->setRange(v.TimeFirst, v.TimeLast);
      axis->setTickType(QValueAxis::TicksDynamic);
      axis->setTickAnchor(0);
      axis->setTickInterval(NiceStep(v.TimeLast - v.TimeFirst));
    }
  }
  // Zooming either panel moves the other's time axis with it; the tick step
  // follows the visible span.
  const auto follow = [](QValueAxis* to) {
    return [to](qreal lo, qreal hi) {
      // The comparison stops the two axes from setting each other in turn: the change comes back
      // to the axis that started it, finds the range already equal, and only the tick step is set.
      if (to->min() != lo || to->max() != hi) to->setRange(lo, hi);
      to->setTickInterval(NiceStep(hi - lo));
    };
  };
  // The axis a lambda writes to is also the context object of its connection, so Qt drops the
  // connection when that axis is destroyed. Connecting after the initial setRange calls keeps
  // those from triggering the lambdas.
  connect(time, &QValueAxis::rangeChanged, residualTime, follow(residualTime));
  connect(residualTime, &QValueAxis::rangeChanged, time, follow(time));

  // Drawn in this order, so the theory lies over the points and the components.
  for (std::size_t k = 0; k < v.Components.size(); ++k) {
    QLineSeries* line = Line(v.Components[k], ComponentColor(static_cast<int>(k)), 1.5);
    // Labels are matched to components by index, so ComponentLabels must be at least as long as
    // Components.
    line->setName(QString::fromStdString(v.ComponentLabels[k]));
    Attach(chart_, line, time, counts);
  }
  if (v.Measured) {
    QLineSeries* dots = Dots(*v.Measured, QColor(0, 128, 0), 4);
    dots->setName("measured");
    Attach(chart_, dots, time, counts);
  }
  if (v.Theory) {
    QLineSeries* line = Line(*v.Theory, Qt::red, 2.5);
    line->setName("theory");
    Attach(chart_, line, time, counts);
  }
  // The view's own count range takes precedence. Only without one is the range taken from the
  // theory, and with neither the axis keeps its default.
  if (v.CountAxis) {
    counts->setRange(v.CountAxis->Minimum, v.CountAxis->Maximum);
  } else if (v.Theory) {
    const auto [lo, hi] = PositiveRange(*v.Theory);
    counts->setRange(lo, hi);
  }
  if (v.Residuals) Attach(residualChart_, Dots(*v.Residuals, QColor(128, 0, 0), 3), residualTime, residuals);
  if (v.ResidualAxis) {
    residuals->setRange(v.ResidualAxis->Minimum, v.ResidualAxis->Maximum);
    residuals->setTickInterval(v.ResidualAxis->Increment);
  }
  for (const std::optional<double>& level : {v.Levels.Upper, v.Levels.Lower}) {
    if (!level) continue;
    // Each level that is present becomes a horizontal line of two points, from the first to the
    // last time at the same height.
    PlotSeries s{{v.TimeFirst, v.TimeLast}, {*level, *level}};
    Attach(residualChart_, Line(s, QColor(0, 0, 128), 1), residualTime, residuals);
  }
  // These calls come after every setRange above, so the ranges they find are those of the whole
  // curves.
  view_->RememberRanges();
  residualView_->RememberRanges();
  // The legend is sized from the names of the series, so it can only be placed once they have all
  // been added.
  PlaceLegend();
  AlignResidualPanel();

  // The message comes last so that the curves already drawn stand behind it. The return skips the
  // title, leaving plotTitle_ as it was.
  if (!error.empty()) {
    ShowError(QString::fromStdString(error));
    return;
  }
  plotTitle_ = QString::fromStdString(v.Title);
  chart_->setTitle(plotTitle_);
  titlePanel_->hide();
}

void TFormPlot::AlignResidualPanel() {
  // The residual panel's plotting rectangle under the spectrum's, so times line up.
  AlignPlotUnder(chart_, residualChart_);
  const double height = residualChart_->plotArea().height();
  // Without a laid-out plotting rectangle there is no height to fit labels into.
  if (height <= 0) return;
  const QFontMetrics m(residualChart_->font());
  // Labels closer than about 1.5 lines would be elided to "...".
  if (plot_.ResidualAxis) {
    // Before Fill has added the axes the list is empty; value(0) then gives a null pointer, and
    // the checks below leave the ticks alone.
    auto* axis = qobject_cast<QValueAxis*>(residualChart_->axes(Qt::Vertical).value(0));
    const double span = axis ? axis->max() - axis->min() : 0;
    // Starts from the view's increment each time, not from the current interval, so the step gets
    // finer again when the panel grows. With a height of 150 and a font height of 20, five steps
    // fit; a span of 10 with increment 1 has ten, so the step doubles to 2.
    double step = plot_.ResidualAxis->Increment;
    while (step > 0 && span / step > height / (1.5 * m.height())) step *= 2;
    // Set only when it differs, because a new interval can lay the chart out again and lead back
    // here through plotAreaChanged.
    if (axis && step > 0 && step != axis->tickInterval()) axis->setTickInterval(step);
  }
}

void TFormPlot::PlaceLegend() {
  QLegend* legend = chart_->legend();
  if (chart_->series().isEmpty()) {
    legend->hide();
    return;
  }
  legend->show();
  // Sized from its entries: a detached legend's own size hint lags behind them.
  const QFontMetrics m(legend->font());
  int widest = 0;
  for (QAbstractSeries* series : chart_->series()) widest = std::max(widest, m.horizontalAdvance(series->name()));
  const QRectF area = chart_->plotArea();
  // The width is the longest name plus room for marker and margins, at most half the plotting
  // rectangle; the height counts one row for each series. With a font height of 16, a longest name
  // of 80 pixels and five series this asks for 144 x 159.
  const QSizeF size(std::min<double>(widest + 3 * m.height() + 16, area.width() / 2),
                    std::min<double>(chart_->series().size() * (m.height() + 11) + 24, area.height()));
  legend->setGeometry(QRectF(area.right() - size.width() - 6, area.top() + 6, size.width(), size.height()));
  legend->update();
}

void TFormPlot::PlaceTitlePanel() {
  // A resize event can arrive before BuildTitlePanel has created the panel.
  if (!titlePanel_) return;
  titlePanel_->adjustSize();
  // The panel's parent is the window, so the corner of the picture is converted to window
  // coordinates first.
  const QPoint at = picture_->mapTo(this, QPoint(0, 0));
  // Centred over the picture: widths of 900 and 600 give an offset of 150. A panel wider than the
  // picture starts at its left edge.
  titlePanel_->move(at.x() + std::max(0, (picture_->width() - titlePanel_->width()) / 2), at.y() + 4);
}

QString TFormPlot::Readout() const { return readout_->text(); }

void TFormPlot::ShowReadout(QPointF value) {
  // Only the time is used, so the same lookup serves both panels, whatever their vertical scales.
  // Where there is nothing to read out, the hint returns.
  const std::optional<PlotReadout> r = ReadoutAt(plot_, value.x());
  readout_->setText(r ? QString::fromStdString(ReadoutText(*r)) : kReadoutHint);
}

void TFormPlot::ShowError(const QString& text) { prompts_.Message(this, Tone::Error, text); }

// --- title

void TFormPlot::ClearTitle() {
  chart_->setTitle(QString());
  changeTitle_->setText(kAddCaption);
  plotTitle_.clear();
}

void TFormPlot::ChangeTitle() {
  const QStringList lines = chart_->title().split('\n');
  // The edit field holds one line, so only the first line of a longer title is offered. split
  // gives at least one entry even for empty text, so front() has something to return. With no
  // title on the chart, plotTitle_ is offered as it stands.
  if (!chart_->title().isEmpty()) plotTitle_ = lines.front();
  titleEdit_->setText(plotTitle_);
  // Placed before it is shown, as no layout does it and the picture may have changed size since
  // the last time.
  PlaceTitlePanel();
  titlePanel_->show();
  titlePanel_->raise();
  titleEdit_->setFocus();
  titleEdit_->selectAll();
}

void TFormPlot::AcceptTitle() {
  const QString text = titleEdit_->text();
  // Replaces the whole title, so any further lines of the one read from the file are gone after
  // OK, even if the text was not edited.
  chart_->setTitle(text);
  plotTitle_ = text;
  changeTitle_->setText(text.isEmpty() ? kAddCaption : "Change...");
  titlePanel_->hide();
}

// The typed text is simply left behind; ChangeTitle fills the field again at the next opening.
void TFormPlot::CancelTitle() { titlePanel_->hide(); }

// --- saving

bool TFormPlot::SavePicture(const QString& path, PictureFormat format) {
  QString error;
  if (SaveWidgetPicture(*picture_, {chart_, residualChart_}, path, format, windowTitle(), error)) return true;
  ShowError(error);
  return false;
}

void TFormPlot::SaveBitmap() {
  QString filter;
  FileRequest request{"Save the plot to a bitmap",
                      resultFolder_,
                      {},
                      "Bitmaps  (*.BMP *.bmp);;PNG pictures (*.PNG *.png)",
                      "BMP",
                      true};
  // The request holds a pointer to the local filter, which therefore has to outlive the
  // SaveFileName call. The filter then takes part in choosing the format.
  request.ChosenFilter = &filter;
  const QString path = prompts_.SaveFileName(this, request);
  // An empty path means that no file was chosen, so nothing is written and no message appears.
  if (path.isEmpty()) return;
  // Path and format are settled together, and it is the returned path that gets written, which
  // need not be the one chosen in the dialog.
  const PictureTarget t = PictureTargetFor(path.toStdString(), filter.toStdString(), PictureFormat::Bmp);
  SavePicture(QString::fromStdString(t.Path), t.Format);
}

void TFormPlot::SaveMetafile() {
  // No Windows metafile writer exists here; SVG is the scalable picture that
  // word processors and drawing programs read.
  const QString path = prompts_.SaveFileName(
      this, {"Save the plot as a picture", resultFolder_, {}, "SVG pictures (*.SVG *.svg)", "SVG", true});
  // The format is fixed here, so a name with another extension still receives SVG content.
  if (!path.isEmpty()) SavePicture(path, PictureFormat::Svg);
}

void TFormPlot::SaveValues() {
  const QString path = prompts_.SaveFileName(
      this,
      {"Save the plotted values", resultFolder_, {}, "RESALT SPECTRUM POINTS (*.VORP)", kPlotTextExtension, true});
  if (path.isEmpty()) return;
  try {
    // The export gets the record, the current title and the composite path, not plot_, so zooming
    // does not change what is written but an edited title does.
    WritePlotText(path.toStdString(), previous_, plotTitle_.toStdString(), compositePath_.toStdString());
  } catch (const VorError& e) {
    ShowError(QString::fromStdString(e.what()));
  }
}

// --- printing

void TFormPlot::PrintingSetup() {
  // Only ever set to true: cancelling a later setup dialog does not bring the landscape default
  // back.
  if (printing_.ChoosePrinter(prompts_, this)) setupConfirmed_ = true;
}

void TFormPlot::PrintChart() {
  QPrinter& printer = printing_.Printer();
  // The printer belongs to printing_ and outlives this call, so its orientation is remembered here
  // and put back at the end. The change has to come before Begin, as a page already started keeps
  // its layout.
  const QPageLayout::Orientation kept = printer.pageLayout().orientation();
  // Until the setup was confirmed the chart goes across the page.
  if (!setupConfirmed_) printer.setPageOrientation(QPageLayout::Landscape);
  printer.setDocName(windowTitle());
  QPainter painter;
  if (printing_.Begin(prompts_, painter, this)) {
    // The smaller ratio keeps the proportions and fits the whole picture on the page: 3000 x 2000
    // for a picture of 1000 x 800 gives 3 and 2.5, so 2.5 is used.
    const double scale = std::min(static_cast<double>(printer.width()) / picture_->width(),
                                  static_cast<double>(printer.height()) / picture_->height());
    painter.scale(scale, scale);
    // Switched on only around the rendering and off again right after, since the same charts go on
    // being shown on screen.
    for (QChart* c : {chart_, residualChart_}) UseVectorMarkers(c, true);
    // DrawChildren alone draws the two panels without first painting the background of picture_
    // itself.
    picture_->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    for (QChart* c : {chart_, residualChart_}) UseVectorMarkers(c, false);
    painter.end();
  }
  // Runs whether or not Begin succeeded, so a cancelled print does not leave the printer in
  // landscape either.
  if (!setupConfirmed_) printing_.Printer().setPageOrientation(kept);
}

}  // namespace vor::ui
