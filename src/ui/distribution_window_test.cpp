// The lifetime distribution window over a simulated spectrum's distribution:
// what it draws, its lifetime axis's labels, zoom and reset by mouse and keys,
// the read-out, and its export.
#include <QAreaSeries>
#include <QCategoryAxis>
#include <QChart>
#include <QClipboard>
#include <QGraphicsSimpleTextItem>
#include <QHeaderView>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QPushButton>
#include <QScatterSeries>
#include <QScrollBar>
#include <QSvgRenderer>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QValueAxis>
#include <QWheelEvent>
#include <QtTest>

#include "base/text.h"
#include "distribution/distribution.h"
#include "json/testing/simulated_workspace.h"
#include "ui/chart_parts.h"
#include "ui/chart_view.h"
#include "ui/distribution_window.h"
#include "ui/testing/chart_test_support.h"
#include "ui/testing/prompts_test_support.h"

using namespace vor;
using namespace vor::ui;
using vor::ui::test::ScriptedPrompts;
using vor::ui::test::ShowsText;

namespace {

struct Shown {
  Workspace Ws;
  DistributionResult Result;
};

// A discrete 0.16 ns component and a dispersed o-Ps one; the set's own
// lifetimes are the bars.
const Shown& Simulated() {
  static const Shown s = [] {
    vor::testing::SimulatedCase c;
    c.Sample = {{{"intensity", 75}, {"lifetime", 0.16}},
                {{"intensity", 25}, {"lifetime", 2.5}, {"dispersion", 0.5}}};
    Shown shown{vor::testing::SimulatedWorkspace(c), {}};
    DistributionOptions o;
    o.Points = 60;
    o.Resamplings = 4;
    shown.Result = ComputeDistribution(shown.Ws.Working, shown.Ws.Spectrum, o);
    return shown;
  }();
  return s;
}

template <class Axis>
Axis* AxisOf(QChart* chart, Qt::Alignment side) {
  for (QAbstractAxis* a : chart->axes())
    if (a->alignment() == side)
      if (auto* axis = qobject_cast<Axis*>(a)) return axis;
  return nullptr;
}

QPoint InView(ChartView* view, QPointF inPlot) {
  const QRectF area = view->chart()->plotArea();
  return view->mapFromScene(
      view->chart()->mapToScene(area.topLeft() + QPointF(area.width() * inPlot.x(), area.height() * inPlot.y())));
}

void Drag(ChartView* view, QPointF from, QPointF to) {
  QTest::mousePress(view->viewport(), Qt::LeftButton, {}, InView(view, from));
  QTest::mouseMove(view->viewport(), InView(view, to));
  QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, InView(view, to));
}

struct ShownWindow {
  ScriptedPrompts Prompts;
  DistributionWindow Window;
  ShownWindow() : Window(Prompts, Simulated().Result, Simulated().Ws.Working, QDir::tempPath()) {
    Window.show();
    if (!QTest::qWaitForWindowExposed(&Window)) qWarning("the window was not shown");
    QTest::qWait(20);
  }
};

// Where the window shows each peak's label "k: centroid ns, area %" (chart
// coordinates); an empty box for a label not shown.
std::vector<QRectF> PeakLabelBoxes(ChartView* view, const std::vector<DistributionPeak>& peaks) {
  std::vector<QRectF> boxes(peaks.size());
  for (QGraphicsItem* item : view->scene()->items()) {
    auto* t = dynamic_cast<QGraphicsSimpleTextItem*>(item);
    if (!t || !t->isVisible()) continue;
    for (std::size_t k = 0; k < peaks.size(); ++k) {
      const QString expected = QString("%1: %2 ns, %3 %")
                                   .arg(k + 1)
                                   .arg(QString::number(peaks[k].Centroid, 'f', peaks[k].Centroid < 1 ? 3 : 2))
                                   .arg(QString::number(peaks[k].Area, 'f', 1));
      if (t->text() == expected) boxes[k] = t->mapRectToItem(view->chart(), t->boundingRect());
    }
  }
  return boxes;
}

bool Round(double v) {
  // 1, 2, 3, 5 (or 4, 6..9) times a power of ten, to the label's digits.
  const double m = v / std::pow(10.0, std::floor(std::log10(v) + 1e-9));
  return std::abs(m - std::round(m)) < 1e-6;
}

}  // namespace

class DistributionWindowTest : public QObject {
  Q_OBJECT
 private slots:
  void RoundTicksOfALogarithmicAxis() {
    struct Case {
      double Low, High;
      int Most;
      std::vector<double> Ticks;
    };
    const Case cases[] = {
        // The default grid of a polymer spectrum: 1-2-3-5 per decade, or 1-2-5, or decades only.
        {0.0624, 20.6, 12, {0.1, 0.2, 0.3, 0.5, 1, 2, 3, 5, 10, 20}},
        {0.0624, 20.6, 9, {0.1, 0.2, 0.5, 1, 2, 5, 10, 20}},
        {0.0624, 20.6, 4, {0.1, 1, 10}},
        // Within one decade every whole multiple.
        {0.15, 0.95, 9, {0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9}},
        // Too narrow for more than two round multiples: evenly spaced steps.
        {0.31, 0.49, 10, {0.32, 0.34, 0.36, 0.38, 0.4, 0.42, 0.44, 0.46, 0.48}},
        {0.31, 0.49, 5, {0.35, 0.4, 0.45}},
        // Many decades: every second one.
        {1e-3, 1e5, 5, {1e-2, 1, 1e2, 1e4}},
        // The ends themselves.
        {0.1, 10, 3, {0.1, 1, 10}},
        // Nothing to label.
        {1, 1, 5, {}},
        {-1, 5, 5, {}},
    };
    for (const Case& c : cases) {
      const std::vector<double> got = LogAxisTicks(c.Low, c.High, c.Most);
      QString text;
      for (double v : got) text += QString::number(v, 'g', 6) + ' ';
      QCOMPARE(got.size(), c.Ticks.size());
      for (std::size_t k = 0; k < got.size(); ++k)
        QVERIFY2(std::abs(got[k] - c.Ticks[k]) <= 1e-12 * c.Ticks[k], qPrintable(text));
      QVERIFY(static_cast<int>(got.size()) <= c.Most);
    }
  }

  void DrawsTheBandPeaksBarsAndResiduals() {
    const Shown& s = Simulated();
    const DistributionResult& d = s.Result;
    QVERIFY(d.Peaks.size() >= 2);
    ShownWindow shown;
    DistributionWindow& w = shown.Window;
    QChart* chart = w.Chart();
    auto* lifetime = AxisOf<QLogValueAxis>(chart, Qt::AlignBottom);
    auto* intensity = AxisOf<QValueAxis>(chart, Qt::AlignRight);
    QVERIFY(lifetime && intensity);
    int areas = 0;
    std::vector<QPointF> peakMarks, barTops;
    QScatterSeries* marks = nullptr;
    for (QAbstractSeries* series : chart->series()) {
      if (qobject_cast<QAreaSeries*>(series)) ++areas;
      if (auto* p = qobject_cast<QScatterSeries*>(series)) {
        marks = p;
        for (int k = 0; k < p->count(); ++k) peakMarks.push_back(p->at(k));
      } else if (auto* l = qobject_cast<QLineSeries*>(series); l && series->attachedAxes().contains(intensity)) {
        QCOMPARE(l->count(), 2);
        QCOMPARE(l->at(0), QPointF(l->at(1).x(), 0));
        barTops.push_back(l->at(1));
      }
    }
    QCOMPARE(areas, 1);
    // Each peak at its centroid, labelled with it and its area just above its mark.
    QCOMPARE(peakMarks.size(), d.Peaks.size());
    QTRY_VERIFY(!PeakLabelBoxes(w.View(), d.Peaks).front().isEmpty());
    const std::vector<QRectF> labels = PeakLabelBoxes(w.View(), d.Peaks);
    for (std::size_t k = 0; k < d.Peaks.size(); ++k) {
      QCOMPARE(peakMarks[k].x(), d.Peaks[k].Centroid);
      const QPointF at = chart->mapToPosition(peakMarks[k], marks);
      QVERIFY2(labels[k].bottom() < at.y() && labels[k].bottom() > at.y() - 20 &&
                   std::abs(labels[k].center().x() - at.x()) < 1,
               qPrintable(QString("%1: %2 %3").arg(k).arg(labels[k].bottom()).arg(at.y())));
    }
    // The discrete set's components as bars of their intensities.
    const TParamRecord& set = s.Ws.Working;
    QCOMPARE(static_cast<int>(barTops.size()), static_cast<int>(set.NbComp));
    for (int k = 1; k <= set.NbComp; ++k)
      QVERIFY(std::find(barTops.begin(), barTops.end(), QPointF(set.Tau[k], set.Ints[k])) != barTops.end());
    // One legend entry per kind of thing drawn.
    int entries = 0;
    for (QLegendMarker* m : chart->legend()->markers()) entries += m->isVisible() ? 1 : 0;
    QCOMPARE(entries, 4);

    // The residual panel under the distribution, its plotting area as wide.
    QTRY_VERIFY(std::abs(w.ResidualChart()->plotArea().left() - chart->plotArea().left()) < 1.5);
    QVERIFY(std::abs(w.ResidualChart()->plotArea().right() - chart->plotArea().right()) < 1.5);
    // Every axis labelled to its ends, its title whole.
    auto* level = AxisOf<QValueAxis>(w.ResidualChart(), Qt::AlignLeft);
    // (its ticks are whole steps from 0)
    const double outer = std::floor(level->max() / level->tickInterval() + 1e-9) * level->tickInterval();
    QVERIFY(outer > 0);
    QTRY_VERIFY(ShowsText(w.ResidualView(), QString::number(outer)));
    QVERIFY(ShowsText(w.ResidualView(), QString::number(-outer)));
    QVERIFY(ShowsText(w.ResidualView(), level->titleText()));
    for (QAbstractAxis* axis : chart->axes())
      if (!axis->titleText().isEmpty()) QVERIFY2(ShowsText(w.View(), axis->titleText()), qPrintable(axis->titleText()));
    QVERIFY(ShowsText(w.View(), "100"));  // the intensity axis's top
    QCOMPARE(w.ResidualChart()->series().size(), 1);
    auto* residuals = qobject_cast<QXYSeries*>(w.ResidualChart()->series().front());
    QCOMPARE(static_cast<std::size_t>(residuals->count()), d.Residuals.size());
    QCOMPARE(residuals->at(0), QPointF(d.FirstChan, d.Residuals.front()));

    const QString summary = w.findChild<QLabel*>("summary")->text();
    QVERIFY(summary.contains("Fit variance: "));
    // The zero and FWHM the distribution refined on its own fit.
    QVERIFY(d.FreeResolution);
    QVERIFY2(summary.contains(QString("Zero %1 channels, FWHM x %2 (refined)")
                                  .arg(QString::number(d.Zero, 'f', 4), QString::number(d.FwhmScale, 'f', 5))),
             qPrintable(summary));
    // The peaks' table: one row each, the values with their deviations, the
    // width at a quarter and four times the weight, the hole sizes for the
    // o-Ps peaks only.
    QTableWidget* table = w.PeakTable();
    QCOMPARE(table->rowCount(), static_cast<int>(d.Peaks.size()));
    QCOMPARE(table->horizontalHeaderItem(5)->text(), QString("sd(τ) at ¼ and\n4× weight (ns)"));
    for (int r = 0; r < table->rowCount(); ++r) {
      const DistributionPeak& p = d.Peaks[static_cast<std::size_t>(r)];
      QCOMPARE(table->item(r, 1)->text(),
               QString::fromStdString(FormatWithDeviation(p.Centroid, p.DevCentroid)).trimmed());
      QVERIFY(p.SdTauQuarterWeight > 0 && p.SdTauFourfoldWeight > 0);
      const QStringList range = table->item(r, 5)->text().split(" to ");
      QCOMPARE(range.size(), 2);
      QVERIFY(std::abs(range[0].toDouble() - p.SdTauQuarterWeight) <= 0.005 * p.SdTauQuarterWeight);
      QVERIFY(std::abs(range[1].toDouble() - p.SdTauFourfoldWeight) <= 0.005 * p.SdTauFourfoldWeight);
      QCOMPARE(table->item(r, 7)->text().isEmpty(), !p.OrthoPositronium);
    }
    QVERIFY(d.Peaks.back().OrthoPositronium);
    // Ctrl+C copies the rows with their heads.
    table->setFocus();
    QTest::keyClick(table, Qt::Key_C, Qt::ControlModifier);
    const QString copied = QGuiApplication::clipboard()->text();
    QVERIFY2(copied.startsWith("peak\tcentroid (ns)\t"), qPrintable(copied));
    QCOMPARE(copied.count('\n'), table->rowCount() + 1);
  }

  // At the size it opens with, and on a 1280 x 720 screen (nine tenths of
  // it), every head and cell of the peaks' table and every summary line shows
  // whole, and the charts keep their titles.
  void NothingIsCutAtItsOpeningSizes() {
    const DistributionResult& d = Simulated().Result;
    for (const QSize size : {QSize(1100, 780), QSize(1100, 648)}) {
      ShownWindow shown;
      DistributionWindow& w = shown.Window;
      w.resize(size);
      QTRY_COMPARE(w.size(), size);
      QTest::qWait(20);
      const QString at = QString("%1 x %2").arg(size.width()).arg(size.height());
      QTableWidget* table = w.PeakTable();
      QHeaderView* heads = table->horizontalHeader();
      QVERIFY2(heads->length() <= table->viewport()->width(), qPrintable(at));
      QVERIFY2(table->verticalHeader()->length() <= table->viewport()->height(), qPrintable(at));
      QVERIFY(!table->horizontalScrollBar()->isVisible() && !table->verticalScrollBar()->isVisible());
      const QFontMetrics cells(table->font()), headFont(heads->font());
      for (int c = 0; c < table->columnCount(); ++c) {
        for (const QString& line : table->horizontalHeaderItem(c)->text().split('\n'))
          QVERIFY2(headFont.horizontalAdvance(line) < heads->sectionSize(c), qPrintable(at + ": " + line));
        for (int r = 0; r < table->rowCount(); ++r)
          QVERIFY2(cells.horizontalAdvance(table->item(r, c)->text()) < table->columnWidth(c),
                   qPrintable(at + ": " + table->item(r, c)->text()));
      }
      auto* summary = w.findChild<QLabel*>("summary");
      QVERIFY2(summary->height() >= summary->heightForWidth(summary->width()), qPrintable(at));
      QVERIFY(summary->text().count('\n') >= 6);
      for (QChart* chart : {w.Chart(), w.ResidualChart()})
        for (QAbstractAxis* axis : chart->axes())
          if (!axis->titleText().isEmpty())
            QVERIFY2(ShowsText(chart == w.Chart() ? w.View() : w.ResidualView(), axis->titleText()),
                     qPrintable(at + ": " + axis->titleText()));
      QVERIFY(w.ResidualChart()->plotArea().height() > 60);
      QCOMPARE(table->rowCount(), static_cast<int>(d.Peaks.size()));
    }
  }

  // Labels of peaks close together are stacked, not drawn over each other;
  // a label whose peak is zoomed out of view goes with it.
  void LabelsOfClosePeaksDoNotCoverEachOther() {
    const Shown& s = Simulated();
    DistributionResult d = s.Result;
    QVERIFY(d.Peaks.size() >= 2);
    d.Peaks.resize(3, d.Peaks.front());
    d.Peaks[0].Centroid = 0.150;
    d.Peaks[1].Centroid = 0.158;
    d.Peaks[2].Centroid = 0.166;
    ScriptedPrompts prompts;
    DistributionWindow w(prompts, d, s.Ws.Working, QDir::tempPath());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTRY_VERIFY(!PeakLabelBoxes(w.View(), d.Peaks).back().isEmpty());
    const std::vector<QRectF> boxes = PeakLabelBoxes(w.View(), d.Peaks);
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      QVERIFY(!boxes[i].isEmpty());
      for (std::size_t j = i + 1; j < boxes.size(); ++j) QVERIFY(!boxes[i].intersects(boxes[j]));
    }
    // Zoomed onto the longer lifetimes the three are out of view, and so are their labels.
    Drag(w.View(), {0.7, 0.0}, {1.0, 1.0});
    QTRY_VERIFY(PeakLabelBoxes(w.View(), d.Peaks).front().isEmpty());
    for (const QRectF& box : PeakLabelBoxes(w.View(), d.Peaks)) QVERIFY(box.isEmpty());
    w.ResetZoom();
    QTRY_VERIFY(!PeakLabelBoxes(w.View(), d.Peaks).front().isEmpty());
  }

  // The lifetime axis is labelled at round lifetimes, and its labels follow a zoom.
  void LifetimeLabelsAreRoundAndFollowTheZoom() {
    ShownWindow shown;
    DistributionWindow& w = shown.Window;
    auto* lifetime = AxisOf<QLogValueAxis>(w.Chart(), Qt::AlignBottom);
    auto* labels = AxisOf<QCategoryAxis>(w.Chart(), Qt::AlignBottom);
    QVERIFY(lifetime && labels);
    QVERIFY(!lifetime->labelsVisible());
    const auto check = [&] {
      const QStringList names = labels->categoriesLabels();
      QVERIFY2(names.size() >= 3, qPrintable(names.join(' ')));
      for (const QString& name : names) {
        const double v = name.toDouble();
        QVERIFY2(Round(v) || Round(v * 2) || Round(v * 5), qPrintable(names.join(' ')));
        QVERIFY(v >= lifetime->min() * (1 - 1e-9) && v <= lifetime->max() * (1 + 1e-9));
        // Placed where the log axis has that lifetime.
        QVERIFY(std::abs(labels->endValue(name) - std::log10(v)) < 1e-12);
      }
      QVERIFY(std::abs(labels->min() - std::log10(lifetime->min())) < 1e-9);
      QVERIFY(std::abs(labels->max() - std::log10(lifetime->max())) < 1e-9);
    };
    check();
    QVERIFY(labels->categoriesLabels().contains("0.1") && labels->categoriesLabels().contains("1"));
    Drag(w.View(), {0.4, 0.1}, {0.55, 0.9});
    QVERIFY(lifetime->max() / lifetime->min() < 5);
    check();
  }

  // Both panels zoom by a rubber band, the wheel and keys, pan with Shift,
  // and come back whole with Home, a right click or "Reset zoom".
  void ZoomsPansAndResetsAsTheFitPlot() {
    ShownWindow shown;
    DistributionWindow& w = shown.Window;
    auto* lifetime = AxisOf<QLogValueAxis>(w.Chart(), Qt::AlignBottom);
    auto* density = AxisOf<QValueAxis>(w.Chart(), Qt::AlignLeft);
    auto* channel = AxisOf<QValueAxis>(w.ResidualChart(), Qt::AlignBottom);
    const double t0 = lifetime->min(), t1 = lifetime->max(), y1 = density->max();
    const double c0 = channel->min(), c1 = channel->max();
    const auto whole = [&] {
      return lifetime->min() == t0 && lifetime->max() == t1 && density->max() == y1 && channel->min() == c0 &&
             channel->max() == c1;
    };

    Drag(w.View(), {0.2, 0.3}, {0.5, 1.0});
    QVERIFY(lifetime->min() > t0 && lifetime->max() < t1 && density->max() < y1);
    QTest::keyClick(w.View(), Qt::Key_Home);
    QVERIFY(whole());

    const QPoint centre = InView(w.View(), {0.5, 0.5});
    QWheelEvent wheel(centre, w.View()->viewport()->mapToGlobal(centre), QPoint(), QPoint(0, 240), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w.View()->viewport(), &wheel);
    const double ratio = lifetime->max() / lifetime->min();
    QVERIFY(ratio < t1 / t0 / 1.5);
    // A Shift drag to the left shows longer lifetimes, the zoom kept.
    const double before = lifetime->min();
    QTest::mousePress(w.View()->viewport(), Qt::LeftButton, Qt::ShiftModifier, InView(w.View(), {0.6, 0.5}));
    QTest::mouseMove(w.View()->viewport(), InView(w.View(), {0.4, 0.5}));
    QTest::mouseRelease(w.View()->viewport(), Qt::LeftButton, Qt::ShiftModifier, InView(w.View(), {0.4, 0.5}));
    QVERIFY(lifetime->min() > before);
    QVERIFY(std::abs(lifetime->max() / lifetime->min() / ratio - 1) < 1e-6);
    QTest::mouseClick(w.View()->viewport(), Qt::RightButton, {}, centre);
    QVERIFY(whole());

    // The residual panel on its own.
    Drag(w.ResidualView(), {0.25, 0.0}, {0.5, 1.0});
    QVERIFY(channel->min() > c0 + 100 && channel->max() < c1 - 100);
    QCOMPARE(lifetime->min(), t0);
    QTest::keyClick(w.ResidualView(), Qt::Key_Plus);
    QTest::keyClick(w.View(), Qt::Key_Plus);
    QVERIFY(!whole());
    w.findChild<QPushButton*>("reset")->click();
    QVERIFY(whole());
    // Home shows both whole, whichever panel has the focus.
    QTest::keyClick(w.ResidualView(), Qt::Key_Plus);
    QTest::keyClick(w.View(), Qt::Key_Minus);
    QVERIFY(channel->max() - channel->min() < c1 - c0 && lifetime->max() / lifetime->min() > t1 / t0);
    w.View()->setFocus();
    QTest::keyClick(w.View(), Qt::Key_Home);
    QVERIFY(whole());
  }

  void ReadsOutTheValueUnderTheCursor() {
    ShownWindow shown;
    DistributionWindow& w = shown.Window;
    const DistributionResult& d = Simulated().Result;
    const DistributionPeak& peak = d.Peaks.front();
    QChart* chart = w.Chart();
    const QPointF at = chart->mapToPosition(QPointF(peak.Centroid, 1), chart->series().front());
    QTest::mouseMove(w.View()->viewport(), w.View()->mapFromScene(chart->mapToScene(at)));
    QString text = w.Readout();
    QVERIFY2(text.startsWith("τ = ") && text.contains(" ns   density ") && text.contains("band "), qPrintable(text));
    const double tau = text.mid(4, text.indexOf(" ns") - 4).toDouble();
    QVERIFY2(std::abs(tau / peak.Centroid - 1) < 0.02, qPrintable(text));

    QTest::mouseMove(w.ResidualView()->viewport(), InView(w.ResidualView(), {0.5, 0.5}));
    text = w.Readout();
    QVERIFY2(text.startsWith("channel ") && text.contains("   residual "), qPrintable(text));
    const int channel = text.section(' ', 1, 1).toInt();
    QVERIFY(channel > d.FirstChan && channel < d.LastChan);
    const QString residual = QString::number(d.Residuals[static_cast<std::size_t>(channel - d.FirstChan)], 'f', 2);
    QVERIFY2(text.endsWith("residual " + residual + " SD"), qPrintable(text));
  }

  // Both panels as the user names them: the name's extension decides, else the
  // chosen filter's; an SVG of vector shapes; a cancelled dialog writes nothing.
  void ExportsBothPanelsWhereTheUserSays() {
    QTemporaryDir dir;
    ScriptedPrompts prompts;
    prompts.ExpectSaveAs(dir.filePath("plain"), "PNG pictures (*.png *.PNG)")
        .ExpectSave(dir.filePath("d.svg"))
        .ExpectSave(dir.filePath("d.bmp"))
        .ExpectSave(QString());
    const Shown& s = Simulated();
    DistributionWindow w(prompts, s.Result, s.Ws.Working, dir.path());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    for (int k = 0; k < 3; ++k) w.findChild<QPushButton*>("export")->click();
    QImage png(dir.filePath("plain.png"), "PNG");
    QCOMPARE(png.size(), w.Picture()->size());
    QVERIFY(w.Picture()->height() > w.View()->height() + w.ResidualView()->height() - 2);
    QVERIFY(QImage(dir.filePath("d.bmp"), "BMP").size() == w.Picture()->size());
    QFile svg(dir.filePath("d.svg"));
    QVERIFY(svg.open(QIODevice::ReadOnly));
    const QByteArray text = svg.readAll();
    QVERIFY(QSvgRenderer(text).isValid());
    QCOMPARE(text.count("<image"), 0);
    QVERIFY(!w.ExportPicture());
    QVERIFY(prompts.Unmet().isEmpty());
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 3);
  }
};

QTEST_MAIN(DistributionWindowTest)
#include "distribution_window_test.moc"
