// The lifetime distribution window (distribution_window.h).

#include "ui/distribution_window.h"

#include <QAreaSeries>
#include <QChart>
#include <QChartView>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QPushButton>
#include <QScatterSeries>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "distribution/distribution_text.h"
#include "ui/dialog_parts.h"
#include "ui/prompts.h"

namespace vor::ui {

namespace {

QLogValueAxis* LifetimeAxis() {
  auto* axis = new QLogValueAxis;
  axis->setTitleText("lifetime (ns)");
  axis->setBase(10);
  axis->setLabelFormat("%g");
  axis->setMinorTickCount(8);
  return axis;
}

QChartView* DistributionChart(const DistributionResult& d, const TParamRecord& set) {
  auto* chart = new QChart;
  chart->setTitle("Lifetime distribution (% of the sample per unit of ln tau)");
  auto* x = LifetimeAxis();
  auto* y = new QValueAxis;
  y->setTitleText("density (% per ln tau)");
  chart->addAxis(x, Qt::AlignBottom);
  chart->addAxis(y, Qt::AlignLeft);
  double top = 0;
  for (double v : d.BandHigh) top = std::max(top, v);
  for (double v : d.Density) top = std::max(top, v);
  top = top > 0 ? 1.1 * top : 1.0;

  auto* low = new QLineSeries;
  auto* high = new QLineSeries;
  auto* line = new QLineSeries;
  for (std::size_t j = 0; j < d.Tau.size(); ++j) {
    low->append(d.Tau[j], d.BandLow[j]);
    high->append(d.Tau[j], d.BandHigh[j]);
    line->append(d.Tau[j], d.Density[j]);
  }
  auto* band = new QAreaSeries(high, low);
  // The area series draws its edges but does not own them.
  high->setParent(band);
  low->setParent(band);
  band->setName(QString("band of %1 resamplings (16-84 %)").arg(d.Resamplings));
  band->setColor(QColor(120, 160, 230, 110));
  band->setBorderColor(QColor(120, 160, 230, 0));
  line->setName("distribution");
  line->setPen(QPen(QColor(20, 50, 160), 2));

  // The discrete fit's sample components: bars of height proportional to
  // their intensities, 100 % at the chart's top.
  auto* bars = new QLineSeries;
  bars->setName("discrete fit (bar height: intensity)");
  bars->setPen(QPen(QColor(200, 40, 40), 2));
  const int count = std::clamp(static_cast<int>(set.NbComp), 0, 15);
  for (int k = 1; k <= count; ++k) {
    const double tau = set.Tau[k];
    if (!(tau >= d.Tau.front() && tau <= d.Tau.back())) continue;
    bars->append(tau, 0);
    bars->append(tau, top * set.Ints[k] / 100.0);
    bars->append(tau, 0);
  }
  auto* peaks = new QScatterSeries;
  peaks->setName("peaks (centroid)");
  peaks->setMarkerSize(9);
  peaks->setColor(QColor(20, 140, 60));
  for (const DistributionPeak& p : d.Peaks) {
    // The density at the grid point next to the centroid.
    std::size_t at = 0;
    for (std::size_t j = 0; j < d.Tau.size(); ++j)
      if (std::abs(std::log(d.Tau[j] / p.Centroid)) < std::abs(std::log(d.Tau[at] / p.Centroid))) at = j;
    peaks->append(p.Centroid, d.Density[at]);
  }
  for (QAbstractSeries* s : std::initializer_list<QAbstractSeries*>{band, bars, line, peaks}) {
    chart->addSeries(s);
    s->attachAxis(x);
    s->attachAxis(y);
  }
  x->setRange(d.Tau.front(), d.Tau.back());
  y->setRange(0, top);
  chart->legend()->setAlignment(Qt::AlignTop);
  auto* view = new QChartView(chart);
  view->setObjectName("distributionChart");
  view->setRenderHint(QPainter::Antialiasing);
  view->setRubberBand(QChartView::RectangleRubberBand);
  view->setMinimumSize(760, 380);
  return view;
}

QChartView* ResidualsChart(const DistributionResult& d) {
  auto* chart = new QChart;
  chart->setTitle("Residuals per channel (standard deviations)");
  chart->setMargins(QMargins(4, 0, 4, 0));
  chart->legend()->hide();
  auto* x = new QValueAxis;
  x->setLabelFormat("%d");
  x->setTickCount(9);
  auto* y = new QValueAxis;
  chart->addAxis(x, Qt::AlignBottom);
  chart->addAxis(y, Qt::AlignLeft);
  auto* points = new QScatterSeries;
  points->setMarkerSize(3);
  points->setBorderColor(Qt::transparent);
  points->setColor(QColor(60, 60, 60));
  double extent = 1;
  for (std::size_t i = 0; i < d.Residuals.size(); ++i) {
    points->append(d.FirstChan + static_cast<double>(i), d.Residuals[i]);
    extent = std::max(extent, std::abs(d.Residuals[i]));
  }
  chart->addSeries(points);
  points->attachAxis(x);
  points->attachAxis(y);
  x->setRange(d.FirstChan, d.LastChan);
  y->setRange(-std::min(extent, 6.0), std::min(extent, 6.0));
  auto* view = new QChartView(chart);
  view->setObjectName("residualChart");
  view->setRubberBand(QChartView::HorizontalRubberBand);
  view->setMinimumSize(760, 200);
  return view;
}

}  // namespace

DistributionWindow::DistributionWindow(Prompts& prompts, const DistributionResult& result, const TParamRecord& set,
                                       QString exportFolder, QWidget* parent)
    : QDialog(parent), prompts_(prompts), exportFolder_(std::move(exportFolder)) {
  setObjectName("DistributionWindow");
  setWindowTitle("Lifetime distribution: " + ToQt(set.SpectrumTitle.text()));
  auto* layout = new QVBoxLayout(this);
  chart_ = DistributionChart(result, set);
  residuals_ = ResidualsChart(result);
  layout->addWidget(chart_, 3);
  layout->addWidget(residuals_, 1);
  QString text;
  for (const std::string& line : DistributionReportLines(result)) text += ToQt(line) + '\n';
  auto* summary = new QLabel(text.trimmed());
  summary->setObjectName("summary");
  summary->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(summary);
  auto* buttons = new QHBoxLayout;
  auto* reset = new QPushButton("&Reset zoom");
  reset->setObjectName("reset");
  auto* exportButton = new QPushButton("&Export...");
  exportButton->setObjectName("export");
  auto* close = new QPushButton("&Close");
  close->setObjectName("close");
  buttons->addWidget(reset);
  buttons->addWidget(exportButton);
  buttons->addStretch();
  buttons->addWidget(close);
  layout->addLayout(buttons);
  connect(reset, &QPushButton::clicked, this, [this] {
    chart_->chart()->zoomReset();
    residuals_->chart()->zoomReset();
  });
  connect(exportButton, &QPushButton::clicked, this, [this] { ExportPicture(); });
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
}

bool DistributionWindow::ExportPicture() {
  FileRequest request;
  request.Caption = "Export the distribution";
  request.Folder = exportFolder_;
  request.Proposed = "distribution.png";
  request.Filter = "PNG picture (*.png)";
  request.DefaultSuffix = "png";
  const QString path = prompts_.SaveFileName(this, request);
  if (path.isEmpty()) return false;
  if (chart_->grab().save(path, "PNG")) return true;
  prompts_.Message(this, Tone::Error, "The picture could not be written to " + path, Buttons::Ok);
  return false;
}

}  // namespace vor::ui
