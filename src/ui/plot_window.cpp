#include "ui/plot_window.h"

#include <QAction>
#include <QBuffer>
#include <QChart>
#include <QChartView>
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
#include <QSvgGenerator>
#include <QTimer>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

#include "base/error.h"
#include "io/file_bytes.h"
#include "io/plot_text.h"
#include "io/plot_view.h"
#include "ui/chart_parts.h"
#include "ui/printing.h"
#include "ui/prompts.h"

namespace vor::ui {

namespace {

QList<QPointF> Points(const PlotSeries& s) {
  QList<QPointF> points;
  points.reserve(static_cast<qsizetype>(s.X.size()));
  for (std::size_t i = 0; i < s.X.size(); ++i) points.append(QPointF(s.X[i], s.Y[i]));
  return points;
}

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

void Attach(QChart* chart, QAbstractSeries* series, QAbstractAxis* x, QAbstractAxis* y) {
  chart->addSeries(series);
  series->attachAxis(x);
  series->attachAxis(y);
}

// The range of the positive values of a curve, for a count axis drawn without
// the measured curve (a short composite file).
std::pair<double, double> PositiveRange(const PlotSeries& s) {
  double lo = 0, hi = 0;
  for (double y : s.Y) {
    if (y <= 0) continue;
    lo = lo > 0 ? std::min(lo, y) : y;
    hi = std::max(hi, y);
  }
  if (hi <= 0) return {1, 10};
  return {lo, hi > lo ? hi : lo * 10};
}

// A step of 1, 2 or 5 times a power of ten that divides `span` into at most
// about ten parts, for the time axis.
double NiceStep(double span) {
  if (!(span > 0)) return 1;
  const double raw = span / 10;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  for (double m : {1.0, 2.0, 5.0})
    if (m * power >= raw) return m * power;
  return 10 * power;
}

constexpr const char* kChangeCaption = "C&hange...";
constexpr const char* kAddCaption = "Add...";

}  // namespace

QColor ComponentColor(int index) {
  static const QColor kColors[] = {QColor(255, 255, 0), QColor(0, 0, 255),   QColor(0, 0, 0),     QColor(128, 128, 128),
                                   QColor(255, 0, 255), QColor(0, 128, 128), QColor(0, 0, 128),   QColor(128, 0, 0),
                                   QColor(0, 255, 0),   QColor(128, 128, 0), QColor(128, 0, 128), QColor(192, 192, 192),
                                   QColor(0, 255, 255)};
  constexpr int n = static_cast<int>(std::size(kColors));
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
  chart_ = new QChart;
  chart_->legend()->hide();
  chart_->setBackgroundRoundness(0);
  QFont titleFont = chart_->titleFont();
  titleFont.setBold(true);
  titleFont.setPointSizeF(titleFont.pointSizeF() * 1.2);
  chart_->setTitleFont(titleFont);
  view_ = new QChartView(chart_, this);
  view_->setObjectName("chart");
  view_->setRenderHint(QPainter::Antialiasing);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(view_);
  BuildMenus();
  BuildTitlePanel();

  printButton_ = new QPushButton("Print the plott", view_);
  printButton_->setObjectName("printButton");
  metafileButton_ = new QPushButton("Save the plott to Metafile", view_);
  metafileButton_->setObjectName("metafileButton");
  closeButton_ = new QPushButton("Close", view_);
  closeButton_->setObjectName("closeButton");
  connect(printButton_, &QPushButton::clicked, this, &TFormPlot::PrintChart);
  connect(metafileButton_, &QPushButton::clicked, this, &TFormPlot::SaveMetafile);
  connect(closeButton_, &QPushButton::clicked, this, &QDialog::accept);
  // The buttons follow the plotting rectangle, as the chart lays it out anew.
  connect(chart_, &QChart::plotAreaChanged, this, &TFormPlot::PlaceButtons);
  // Room right of the plotting rectangle for the residual axis and the buttons.
  chart_->setMargins(QMargins(8, 8, 8 + metafileButton_->sizeHint().width() + 10, 8));
  resize(1100, 720);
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
  changeTitle_ = title->addAction(kChangeCaption);
  changeTitle_->setObjectName("titleChange");

  connect(setup, &QAction::triggered, this, &TFormPlot::PrintingSetup);
  connect(printNow, &QAction::triggered, this, &TFormPlot::PrintChart);
  connect(bitmap, &QAction::triggered, this, &TFormPlot::SaveBitmap);
  connect(metafile, &QAction::triggered, this, &TFormPlot::SaveMetafile);
  connect(values, &QAction::triggered, this, &TFormPlot::SaveValues);
  connect(clear, &QAction::triggered, this, &TFormPlot::ClearTitle);
  connect(changeTitle_, &QAction::triggered, this, &TFormPlot::ChangeTitle);
}

void TFormPlot::BuildTitlePanel() {
  titlePanel_ = new QFrame(view_);
  titlePanel_->setObjectName("titlePanel");
  titlePanel_->setFrameShape(QFrame::StyledPanel);
  titlePanel_->setAutoFillBackground(true);
  auto* label = new QLabel("  New title", titlePanel_);
  titleEdit_ = new QLineEdit(titlePanel_);
  titleEdit_->setObjectName("titleEdit");
  titleEdit_->setMinimumWidth(560);
  auto* ok = new QPushButton("OK", titlePanel_);
  ok->setObjectName("titleOk");
  auto* cancel = new QPushButton("Cancel", titlePanel_);
  cancel->setObjectName("titleCancel");
  auto* row = new QHBoxLayout(titlePanel_);
  row->addWidget(label);
  row->addWidget(titleEdit_, 1);
  row->addWidget(ok);
  row->addWidget(cancel);
  connect(ok, &QPushButton::clicked, this, &TFormPlot::AcceptTitle);
  connect(titleEdit_, &QLineEdit::returnPressed, this, &TFormPlot::AcceptTitle);
  connect(cancel, &QPushButton::clicked, this, &TFormPlot::CancelTitle);
  titlePanel_->hide();
}

void TFormPlot::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Drawn once the window is up, so a message about the file has the chart
  // behind it with what could be drawn.
  if (!filled_) QTimer::singleShot(0, this, &TFormPlot::Fill);
}

void TFormPlot::Fill() {
  if (filled_) return;
  filled_ = true;
  std::string error;
  PlotView v;
  try {
    v = BuildPlotView(previous_, ReadPlotCurves(compositePath_.toStdString(), previous_, error));
  } catch (const VorError& e) {
    error = e.what();
  }

  auto* time = new QValueAxis;
  time->setTitleText("time [ns]");
  chart_->addAxis(time, Qt::AlignBottom);
  auto* counts = new QLogValueAxis;
  counts->setTitleText("Counts");
  counts->setBase(10);
  counts->setLabelFormat("%g");
  counts->setMinorTickCount(8);
  chart_->addAxis(counts, Qt::AlignLeft);
  auto* residuals = new QValueAxis;
  residuals->setTitleText(" Residuals");
  // The labels are drawn in no colour: hidden ones would leave the axis title
  // no room.
  residuals->setLabelsColor(Qt::transparent);
  residuals->setLabelFormat("%.0f");
  residuals->setGridLineVisible(false);
  residuals->setTickType(QValueAxis::TicksDynamic);
  chart_->addAxis(residuals, Qt::AlignRight);

  if (v.TimeLast > v.TimeFirst) {
    time->setRange(v.TimeFirst, v.TimeLast);
    time->setTickType(QValueAxis::TicksDynamic);
    time->setTickAnchor(0);
    time->setTickInterval(NiceStep(v.TimeLast - v.TimeFirst));
    time->setLabelFormat("%g");
  }
  if (v.Theory) Attach(chart_, Line(*v.Theory, Qt::red, 1.5), time, counts);
  if (v.Measured) Attach(chart_, Dots(*v.Measured, QColor(0, 128, 0), 4), time, counts);
  for (std::size_t k = 0; k < v.Components.size(); ++k)
    Attach(chart_, Line(v.Components[k], ComponentColor(static_cast<int>(k)), 1.2), time, counts);
  if (v.CountAxis) {
    counts->setRange(v.CountAxis->Minimum, v.CountAxis->Maximum);
  } else if (v.Theory) {
    const auto [lo, hi] = PositiveRange(*v.Theory);
    counts->setRange(lo, hi);
  }
  if (v.Residuals) Attach(chart_, Dots(*v.Residuals, QColor(128, 0, 0), 2.5), time, residuals);
  if (v.ResidualAxis) {
    residuals->setRange(v.ResidualAxis->Minimum, v.ResidualAxis->Maximum);
    // A tick per unit; a fit that ran off has residuals of thousands, whose
    // ticks would paint one grey bar, so then a tick per nice step.
    const double span = v.ResidualAxis->Maximum - v.ResidualAxis->Minimum;
    residuals->setTickInterval(span > 40 ? NiceStep(span) : v.ResidualAxis->Increment);
  }
  for (const std::optional<double>& level : {v.Levels.Upper, v.Levels.Lower}) {
    if (!level) continue;
    PlotSeries s{{v.TimeFirst, v.TimeLast}, {*level, *level}};
    Attach(chart_, Line(s, QColor(0, 0, 128), 1), time, residuals);
  }

  if (!error.empty()) {
    ShowError(QString::fromStdString(error));
    return;
  }
  plotTitle_ = QString::fromStdString(v.Title);
  chart_->setTitle(plotTitle_);
  titlePanel_->hide();
}

void TFormPlot::PlaceButtons() {
  const QRectF area = chart_->plotArea();
  // Past the residual axis and its title.
  const int x = static_cast<int>(area.right()) + 5 + 2 * fontMetrics().height() + 12;
  const int h = printButton_->sizeHint().height();
  const int w = metafileButton_->sizeHint().width();
  const int top = static_cast<int>(area.top());
  printButton_->setGeometry(x, top, w, h);
  metafileButton_->setGeometry(x, top + static_cast<int>(1.2 * h), w, h);
  closeButton_->setGeometry(x, top + static_cast<int>(2.4 * h), w, h);
  titlePanel_->adjustSize();
  titlePanel_->move(std::max(0, (view_->width() - titlePanel_->width()) / 2), 4);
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
  if (!chart_->title().isEmpty()) plotTitle_ = lines.front();
  titleEdit_->setText(plotTitle_);
  PlaceButtons();
  titlePanel_->show();
  titlePanel_->raise();
  titleEdit_->setFocus();
  titleEdit_->selectAll();
}

void TFormPlot::AcceptTitle() {
  const QString text = titleEdit_->text();
  chart_->setTitle(text);
  plotTitle_ = text;
  changeTitle_->setText(text.isEmpty() ? kAddCaption : "Change...");
  titlePanel_->hide();
}

void TFormPlot::CancelTitle() { titlePanel_->hide(); }

// --- saving

bool TFormPlot::SaveImage(const QString& path, const char* format) {
  QImage image(view_->size(), QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    QPainter painter(&image);
    view_->render(&painter);
  }
  // Rendered into memory first, so that a failed write leaves an older picture whole.
  QBuffer bytes;
  bytes.open(QIODevice::WriteOnly);
  if (image.save(&bytes, format)) return WritePicture(path, bytes.data());
  ShowError(path + ": the picture cannot be written");
  return false;
}

bool TFormPlot::WritePicture(const QString& path, const QByteArray& bytes) {
  try {
    WriteFileBytes(path.toStdString(), std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    return true;
  } catch (const VorError& e) {
    ShowError(QString::fromStdString(e.what()));
    return false;
  }
}

bool TFormPlot::SaveSvg(const QString& path) {
  QBuffer bytes;
  bytes.open(QIODevice::WriteOnly);
  QSvgGenerator svg;
  svg.setOutputDevice(&bytes);
  svg.setSize(view_->size());
  svg.setViewBox(QRect(QPoint(0, 0), view_->size()));
  svg.setTitle(windowTitle());
  QPainter painter;
  if (!painter.begin(&svg)) {
    ShowError(path + ": the picture cannot be written");
    return false;
  }
  view_->render(&painter);
  painter.end();
  return WritePicture(path, bytes.data());
}

void TFormPlot::SaveBitmap() {
  const QString path = prompts_.SaveFileName(this, {"Save the plot to a bitmap",
                                                    resultFolder_,
                                                    {},
                                                    "Bitmaps  (*.BMP *.bmp);;PNG pictures (*.PNG *.png)",
                                                    "BMP",
                                                    true});
  if (path.isEmpty()) return;
  SaveImage(path, path.endsWith(".png", Qt::CaseInsensitive) ? "PNG" : "BMP");
}

void TFormPlot::SaveMetafile() {
  // No Windows metafile writer exists here; SVG is the scalable picture that
  // word processors and drawing programs read.
  const QString path = prompts_.SaveFileName(
      this, {"Save the plot as a picture", resultFolder_, {}, "SVG pictures (*.SVG *.svg)", "SVG", true});
  if (!path.isEmpty()) SaveSvg(path);
}

void TFormPlot::SaveValues() {
  const QString path = prompts_.SaveFileName(
      this,
      {"Save the plotted values", resultFolder_, {}, "RESALT SPECTRUM POINTS (*.VORP)", kPlotTextExtension, true});
  if (path.isEmpty()) return;
  try {
    WritePlotText(path.toStdString(), previous_, plotTitle_.toStdString(), compositePath_.toStdString());
  } catch (const VorError& e) {
    ShowError(QString::fromStdString(e.what()));
  }
}

// --- printing

void TFormPlot::PrintingSetup() {
  if (printing_.ChoosePrinter(prompts_, this)) setupConfirmed_ = true;
}

void TFormPlot::PrintChart() {
  QPrinter& printer = printing_.Printer();
  const QPageLayout::Orientation kept = printer.pageLayout().orientation();
  // Until the setup was confirmed the chart goes across the page.
  if (!setupConfirmed_) printer.setPageOrientation(QPageLayout::Landscape);
  printer.setDocName(windowTitle());
  QPainter painter;
  if (printing_.Begin(prompts_, painter, this)) {
    const QRect page(0, 0, printer.width(), printer.height());
    view_->render(&painter, page, view_->rect(), Qt::KeepAspectRatio);
    painter.end();
  }
  if (!setupConfirmed_) printing_.Printer().setPageOrientation(kept);
}

}  // namespace vor::ui
