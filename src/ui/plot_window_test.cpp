// The plot window over the composite file of a real fit: what it draws, the
// title commands, saving and printing.
#include <QAction>
#include <QApplication>
#include <QLegend>
#include <QLegendMarker>
#include <QWheelEvent>
#include <QChart>
#include <QChartView>
#include <QFrame>
#include <QLineEdit>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QPrintDialog>
#include <QPushButton>
#include <QSvgRenderer>
#include <QValueAxis>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>

#include "base/text.h"
#include "io/composite.h"
#include "io/plot_view.h"
#include "ui/chart_view.h"
#include "ui/plot_window.h"
#include "ui/printing.h"
#include "ui/testing/chart_test_support.h"
#include "ui/testing/prompts_test_support.h"
#include "ui/testing/ui_test_support.h"

using namespace vor;
using namespace vor::ui;
using vor::ui::test::FitForTest;
using vor::ui::test::PdfPages;
using vor::ui::test::PrintToPdf;
using vor::ui::test::ScriptedPrompts;
using vor::ui::test::ShowsText;
using vor::ui::test::SourceFile;

namespace {

// Finds the axis on one side of a chart. Only AlignBottom asks for the horizontal axes; any other
// side is looked up among the vertical ones. The first axis on that side decides, so null means
// either that no axis is there or that the one there is of another class, as when a QLogValueAxis
// is asked for as a QValueAxis.
template <class Axis>
Axis* AxisAt(QChart* chart, Qt::Alignment where) {
  const QList<QAbstractAxis*> axes = chart->axes(where == Qt::AlignBottom ? Qt::Horizontal : Qt::Vertical);
  for (QAbstractAxis* a : axes)
    if (a->alignment() == where) return qobject_cast<Axis*>(a);
  return nullptr;
}

int CountOf(QChart* chart, QAbstractSeries::SeriesType type) {
  int n = 0;
  // The comparison adds 1 for a series of the wanted type and 0 for any other.
  for (QAbstractSeries* s : chart->series()) n += s->type() == type;
  return n;
}

// The series drawn as points only.
int PointCount(QChart* chart) {
  int n = 0;
  // Series that are not QXYSeries fail the cast and are passed over. A series that shows points as
  // well as a line is counted too, so the pen has to be checked apart from this.
  for (QAbstractSeries* s : chart->series())
    if (auto* xy = qobject_cast<QXYSeries*>(s)) n += xy->pointsVisible();
  return n;
}

struct LevelsOfTest {
  int Count = 0;
};
// The horizontal two-point lines of a chart: the residual levels.
LevelsOfTest Levels(QChart* chart) {
  LevelsOfTest l;
  // The count is tested first, so at(0) and at(1) are read only when both points exist. The
  // heights are compared exactly: a level must be given the very same y at both ends to be
  // counted.
  for (QAbstractSeries* s : chart->series())
    if (auto* line = qobject_cast<QLineSeries*>(s))
      l.Count += line->count() == 2 && line->at(0).y() == line->at(1).y() && !line->pointsVisible();
  return l;
}

// Page size of a PDF file as pdfinfo reports it ("842 x 595 pts").
QSizeF PdfPageSize(const QString& path) {
  // Runs the external program pdfinfo and waits at most a minute for it. Without the program, or
  // without a matching line in its output, the result is QSizeF(), whose sides are both -1.
  // Neither "wider than high" nor "higher than wide" holds for that, so an unmeasured page fails
  // the landscape check and the portrait check alike.
  QProcess p;
  p.start("pdfinfo", {path});
  p.waitForFinished(60000);
  const QRegularExpression size("Page size:\\s+([0-9.]+) x ([0-9.]+) pts");
  const auto m = size.match(QString::fromUtf8(p.readAllStandardOutput()));
  return m.hasMatch() ? QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble()) : QSizeF();
}

}  // namespace

// One fit, made in initTestCase, serves every test: ws_ keeps its record and spectrum, and the
// composite file lies under dir_. Each test opens its own windows on these with its own prompts
// and printer, so no title, zoom or page setup passes from one test to the next. A test that needs
// a damaged composite file writes it into a directory of its own, because the tests share the one
// in dir_.
class PlotWindowTest : public QObject {
  Q_OBJECT
 private:
  QTemporaryDir dir_;
  std::string temp_;
  Workspace ws_;

 private slots:
  void initTestCase() {
    // The closing slash matters: CompositeFilePath and FitForTest are given this text as a
    // directory prefix.
    temp_ = dir_.path().toStdString() + "/";
    FitForTest(ws_, SourceFile("examples/example.dat"), temp_);
  }

  void DrawsEveryCurveOfTheFitOnTheRulesAxes() {
    const TParamRecord& r = ws_.Previous;
    QVERIFY(r.NbAllComp >= 3);
    ScriptedPrompts prompts;
    Printing printing;
    TFormPlot w(prompts, printing, r, QString::fromStdString(CompositeFilePath(temp_)), dir_.path());
    w.Fill();
    QCOMPARE(w.windowTitle(), QString("Experimental and theoretical curves"));
    QVERIFY(prompts.Unmet().isEmpty());

    // The components, then the measured points, then the theory: drawn in this
    // order, so the theory lies on top.
    const QList<QAbstractSeries*> drawn = w.Chart()->series();
    // With 3 components the list has 5 series: 0 to 2 the components, 3 the measured points, 4 the
    // theory. The indexes below rest on this order.
    QCOMPARE(drawn.size(), r.NbAllComp + 2);
    // The measured points are a QLineSeries too, so all the series count as lines here; the point
    // count on the next line tells them apart.
    QCOMPARE(CountOf(w.Chart(), QAbstractSeries::SeriesTypeLine), r.NbAllComp + 2);
    QCOMPARE(PointCount(w.Chart()), 1);
    auto* measured = qobject_cast<QLineSeries*>(drawn[r.NbAllComp]);
    auto* theory = qobject_cast<QLineSeries*>(drawn.back());
    // The casts are tested before they are used, and a failed QVERIFY leaves the test, so the
    // lines below run only with both series found.
    QVERIFY(theory && measured && !theory->pointsVisible() && measured->pointsVisible());
    // Points without a line joining them; a theory line thick enough to see.
    QCOMPARE(measured->pen().style(), Qt::NoPen);
    QVERIFY(theory->pen().widthF() >= 2);
    // The theory is drawn from FirstChan up to two channels before LastChan. For channels 10 to
    // 100 that is 10 to 98, or 100 - 2 - 10 + 1 = 89 points.
    QCOMPARE(theory->count(), r.LastChan - 2 - r.FirstChan + 1);
    QCOMPARE(theory->color(), QColor(Qt::red));
    QCOMPARE(qobject_cast<QLineSeries*>(drawn[0])->color(), ComponentColor(0));
    // There are 13 component colours, numbered 0 to 12; number 13 starts again with the first.
    QCOMPARE(ComponentColor(13), ComponentColor(0));
    // No component colour is as faint on white as pure yellow.
    for (int k = 0; k < 13; ++k) QVERIFY2(ComponentColor(k).lightness() < 200, qPrintable(QString::number(k)));

    // The legend names every curve, each component by its lifetime and intensity.
    QVERIFY(w.Chart()->legend()->isVisible());
    QCOMPARE(theory->name(), QString("theory"));
    QCOMPARE(measured->name(), QString("measured"));
    const std::vector<std::string> labels = ComponentLabels(r);
    // Checked before the loop, which indexes labels by component.
    QCOMPARE(static_cast<int>(labels.size()), r.NbAllComp);
    for (int k = 0; k < r.NbAllComp; ++k) {
      QCOMPARE(drawn[k]->name(), QString::fromStdString(labels[k]));
      QVERIFY(drawn[k]->name().contains(" ns, "));
    }
    QCOMPARE(w.Chart()->legend()->markers().size(), r.NbAllComp + 2);

    // The count axis from the measured counts of the spectrum file, as read.
    const std::vector<VecType> curves = ReadCompositeCurves(CompositeFilePath(temp_), 2, r.LastChan);
    // The maximum starts from FirstChan and the minimum from LastChan, while the loop ends at
    // LastChan - 2. The count at LastChan can therefore lower the minimum but never raise the
    // maximum, and channel LastChan - 1 has no say in either. The limits expected of the count
    // axis depend on exactly this choice.
    double peak = curves[1][r.FirstChan], low = curves[1][r.LastChan];
    for (int i = r.FirstChan; i <= r.LastChan - 2; ++i) {
      peak = std::max(peak, curves[1][i]);
      low = std::min(low, curves[1][i]);
      // Point 0 of the series is channel FirstChan, hence the shift. The y values must equal the
      // counts held in the workspace, not just those read back from the composite file.
      QCOMPARE(measured->at(i - r.FirstChan).y(), ws_.Spectrum.CountsCopy[i]);
    }
    const AxisLimits expected = CountAxisLimits(peak, low);
    auto* counts = AxisAt<QLogValueAxis>(w.Chart(), Qt::AlignLeft);
    QVERIFY(counts);
    QCOMPARE(counts->max(), expected.Maximum);
    QCOMPARE(counts->min(), expected.Minimum);
    QCOMPARE(counts->titleText(), QString("Counts"));
    QVERIFY(AxisAt<QValueAxis>(w.Chart(), Qt::AlignRight) == nullptr);

    // The residuals in a panel of their own, on a labelled axis in deviations,
    // with the two level lines.
    double high = -1e300, lowest = 1e300;
    // Unlike the count limits, the residual limits take in every channel up to and including
    // LastChan.
    for (int i = r.FirstChan; i <= r.LastChan; ++i) {
      // Theory minus measured, in units of the square root of the measured count. A theory of 110
      // over 100 counts gives (110 - 100) / 10 = 1 deviation, so a positive value means the theory
      // lies above the point.
      const double res = (curves[0][i] - curves[1][i]) / std::sqrt(curves[1][i]);
      high = std::max(high, res);
      lowest = std::min(lowest, res);
    }
    // The residual points and the two level lines.
    QCOMPARE(w.ResidualChart()->series().size(), 3);
    QCOMPARE(PointCount(w.ResidualChart()), 1);
    auto* deviations = AxisAt<QValueAxis>(w.ResidualChart(), Qt::AlignLeft);
    QVERIFY(deviations);
    QCOMPARE(deviations->max(), ResidualAxisLimits(high, lowest).Maximum);
    // The axis is symmetric about zero, so one limit has to cover both signs. With residuals from
    // -3.1 to 2.5 the top must be at least 3.1, which is what the next line asks.
    QCOMPARE(deviations->min(), -deviations->max());
    QVERIFY(deviations->max() >= std::max(high, -lowest));
    QVERIFY(deviations->labelsVisible());
    // Labels in a fully transparent colour would still count as visible, so the colour is checked
    // as well.
    QVERIFY(deviations->labelsColor().alpha() > 0);
    QCOMPARE(deviations->titleText(), QString("Residuals [SD]"));
    const LevelsOfTest levels = Levels(w.ResidualChart());
    QCOMPARE(levels.Count, 2);
    QCOMPARE(AxisAt<QValueAxis>(w.ResidualChart(), Qt::AlignBottom)->titleText(), QString("time [ns]"));
    QCOMPARE(w.Chart()->title(), QString::fromStdString(r.SpectrumTitle.text()));
  }

  void PanelsLineUpAndZoomTogether() {
    ScriptedPrompts prompts;
    Printing printing;
    TFormPlot w(prompts, printing, ws_.Previous, QString::fromStdString(CompositeFilePath(temp_)), dir_.path());
    w.resize(1000, 700);
    w.show();
    w.Fill();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // A plot area gets its size from the layout, which runs in the event loop; QTRY_VERIFY keeps
    // that loop going until the condition holds or its time is up. Coordinates taken earlier would
    // be worthless.
    QTRY_VERIFY(w.ResidualChart()->plotArea().width() > 0);
    // One time scale for both panels, to the pixel (the margins that align them are whole pixels).
    QTRY_VERIFY(std::abs(w.ResidualChart()->plotArea().left() - w.Chart()->plotArea().left()) < 1);
    QVERIFY(std::abs(w.ResidualChart()->plotArea().right() - w.Chart()->plotArea().right()) < 1);
    // The residual axis labelled up to its top.
    auto* level = AxisAt<QValueAxis>(w.ResidualChart(), Qt::AlignLeft);
    // (its ticks are whole steps from 0)
    const double outer = std::floor(level->max() / level->tickInterval() + 1e-9) * level->tickInterval();
    QVERIFY(outer > 0);
    QTRY_VERIFY(ShowsText(w.ResidualView(), QString::number(outer)));
    QVERIFY(ShowsText(w.ResidualView(), QString::number(-outer)));
    QVERIFY(w.View()->geometry().bottom() < w.ResidualView()->geometry().top());

    auto* time = AxisAt<QValueAxis>(w.Chart(), Qt::AlignBottom);
    auto* residualTime = AxisAt<QValueAxis>(w.ResidualChart(), Qt::AlignBottom);
    auto* counts = AxisAt<QLogValueAxis>(w.Chart(), Qt::AlignLeft);
    // The full ranges, kept to compare with after the zoom is reset.
    const double t0 = time->min(), t1 = time->max(), c0 = counts->min(), c1 = counts->max();

    // A rubber band over the middle of the spectrum panel.
    QWidget* viewport = w.View()->viewport();
    const QRectF area = w.Chart()->plotArea();
    // Mouse events need viewport pixels, so the point goes from the chart to the scene and then to
    // the view. The band starts a quarter in from the left and top of the plot area and ends at
    // half its width and three quarters of its height.
    const QPoint from = w.View()->mapFromScene(w.Chart()->mapToScene(area.topLeft() + QPointF(area.width() * 0.25, area.height() * 0.25)));
    const QPoint to = w.View()->mapFromScene(w.Chart()->mapToScene(area.topLeft() + QPointF(area.width() * 0.5, area.height() * 0.75)));
    QTest::mousePress(viewport, Qt::LeftButton, {}, from);
    QTest::mouseMove(viewport, to);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, to);
    // The band lies inside the area on all sides, so both ends of the time range and of the count
    // range must move inwards.
    QVERIFY2(time->min() > t0 && time->max() < t1, qPrintable(QString("%1..%2").arg(time->min()).arg(time->max())));
    QVERIFY(counts->max() < c1 && counts->min() > c0);
    // The residual panel has a time axis object of its own, which has to be given the same range
    // after every zoom in the other panel.
    QCOMPARE(residualTime->min(), time->min());
    QCOMPARE(residualTime->max(), time->max());

    // The wheel over the residual panel zooms out again, the spectrum following.
    const double span = time->max() - time->min();
    QWidget* lower = w.ResidualView()->viewport();
    const QPointF centre = w.ResidualView()->mapFromScene(w.ResidualChart()->mapToScene(w.ResidualChart()->plotArea().center()));
    // An angle of -240 is two notches of an ordinary wheel, 120 each, turned towards the user. The
    // event is sent straight to the viewport and is handled before sendEvent returns.
    QWheelEvent wheel(centre, lower->mapToGlobal(centre), QPoint(), QPoint(0, -240), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(lower, &wheel);
    // The two notches together must widen the range by more than 1.4 times; the exact factor is
    // left open.
    QVERIFY(time->max() - time->min() > span * 1.4);
    QCOMPARE(residualTime->max() - residualTime->min(), time->max() - time->min());

    // Panning moves the time range without changing its span.
    const double before = time->min(), width = time->max() - time->min();
    w.View()->Pan(QPointF(50, 0));
    QVERIFY(time->min() > before);
    // Moving both ends can round them differently, so the span may differ by a tiny share of
    // itself.
    QVERIFY(std::abs((time->max() - time->min()) - width) < 1e-9 * width + 1e-12);

    // Home brings back the whole range of both panels.
    w.findChild<QAction*>("zoomReset")->trigger();
    QCOMPARE(time->min(), t0);
    QCOMPARE(time->max(), t1);
    QCOMPARE(counts->min(), c0);
    QCOMPARE(residualTime->max(), t1);
    QVERIFY(prompts.Unmet().isEmpty());
  }

  void ReadsOutTheChannelUnderTheCursor() {
    ScriptedPrompts prompts;
    Printing printing;
    const TParamRecord& r = ws_.Previous;
    TFormPlot w(prompts, printing, r, QString::fromStdString(CompositeFilePath(temp_)), dir_.path());
    w.resize(1000, 700);
    w.show();
    w.Fill();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTRY_VERIFY(w.Chart()->plotArea().width() > 0);
    // The point of a channel in the middle of the range.
    const int channel = (r.FirstChan + r.LastChan) / 2;
    // The time of a channel counts from the zero channel: with Zero 200 and Calibr 0.05, channel
    // 300 lies at 100 * 0.05 = 5 ns.
    const double t = (channel - r.Zero) * r.Calibr;
    auto* measured = qobject_cast<QXYSeries*>(w.Chart()->series()[r.NbAllComp]);
    // The 100 only picks a height on the count axis. The readout must give the channel's own
    // count, not the height of the cursor. Passing the series makes the mapping use the axes it is
    // attached to.
    const QPointF inChart = w.Chart()->mapToPosition(QPointF(t, 100), measured);
    const QPoint at = w.View()->mapFromScene(w.Chart()->mapToScene(inChart));
    QTest::mouseMove(w.View()->viewport(), at);
    const QString text = w.Readout();
    QVERIFY2(text.startsWith(QString("channel %1   t = ").arg(channel)), qPrintable(text));
    QVERIFY2(text.contains("counts ") && text.contains("theory ") && text.contains("residual "), qPrintable(text));
    const QString counts = QString::fromStdString(ShortNumber(ws_.Spectrum.CountsCopy[channel]));
    // The blanks after the number belong to the check: without them a count of 12 would also be
    // found in "123".
    QVERIFY2(text.contains("counts " + counts + "   "), qPrintable(text));
  }

  void TitleIsClearedAddedChangedAndKeptOnCancel() {
    ScriptedPrompts prompts;
    Printing printing;
    TFormPlot w(prompts, printing, ws_.Previous, QString::fromStdString(CompositeFilePath(temp_)), dir_.path());
    // isVisible() is true for a child only while its window is shown, so the panel checks below
    // need this.
    w.show();
    w.Fill();
    auto* change = w.findChild<QAction*>("titleChange");
    auto* panel = w.findChild<QFrame*>("titlePanel");
    auto* edit = w.findChild<QLineEdit*>("titleEdit");
    const QString original = w.Chart()->title();

    w.findChild<QAction*>("titleClear")->trigger();
    QCOMPARE(w.Chart()->title(), QString());
    QCOMPARE(w.PlotTitle(), QString());
    // The command's text follows the title: "Add..." while it is empty, "Change..." once there is
    // one.
    QCOMPARE(change->text(), QString("Add..."));

    change->trigger();
    QVERIFY(panel->isVisible());
    QCOMPARE(edit->text(), QString());
    QTest::keyClicks(edit, "PTFE at 20 C");
    w.findChild<QPushButton*>("titleOk")->click();
    QVERIFY(!panel->isVisible());
    QCOMPARE(w.Chart()->title(), QString("PTFE at 20 C"));
    QCOMPARE(w.PlotTitle(), QString("PTFE at 20 C"));
    QCOMPARE(change->text(), QString("Change..."));

    change->trigger();
    QCOMPARE(edit->text(), QString("PTFE at 20 C"));
    // The old title comes up selected, so the first key typed replaces it instead of adding to it.
    QCOMPARE(edit->selectedText(), QString("PTFE at 20 C"));
    QTest::keyClicks(edit, "something else");
    // Cancel drops what was typed; the chart keeps the title it had before the panel was opened.
    w.findChild<QPushButton*>("titleCancel")->click();
    QVERIFY(!panel->isVisible());
    QCOMPARE(w.Chart()->title(), QString("PTFE at 20 C"));
    QVERIFY(!w.Chart()->title().contains('\n'));

    change->trigger();
    // Confirming an empty field has the same effect as the clear command.
    edit->clear();
    w.findChild<QPushButton*>("titleOk")->click();
    QCOMPARE(w.Chart()->title(), QString());
    QCOMPARE(change->text(), QString("Add..."));
    // Had the title been empty from the start, the clearing check above would have passed without
    // anything being cleared.
    QVERIFY(original != QString());
  }

  void EnterInTheTitleFieldSetsTheTitleAndNeverPrints() {
    QTemporaryDir out;
    ScriptedPrompts prompts;
    Printing printing;
    TFormPlot w(prompts, printing, ws_.Previous, QString::fromStdString(CompositeFilePath(temp_)), dir_.path());
    w.show();
    w.Fill();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Were anything printed, it would land here.
    const QString pdf = PrintToPdf(printing, out, "printed.pdf");
    QSignalSpy printPressed(w.findChild<QPushButton*>("printButton"), &QPushButton::clicked);
    w.findChild<QAction*>("titleChange")->trigger();
    auto* edit = w.findChild<QLineEdit*>("titleEdit");
    // Opening the panel must put the cursor in the field; focus arrives through the event loop,
    // hence the waiting check.
    QTRY_VERIFY(edit->hasFocus());
    QTest::keyClicks(edit, "Fe, 2 h at 900 C");
    QTest::keyClick(edit, Qt::Key_Return);
    // By now the title panel is closed, so this key has no field to confirm.
    QTest::keyClick(&w, Qt::Key_Enter);  // and once more on the window itself
    QCOMPARE(w.Chart()->title(), QString("Fe, 2 h at 900 C"));
    QVERIFY(!w.findChild<QFrame*>("titlePanel")->isVisible());
    QCOMPARE(printPressed.count(), 0);
    QVERIFY(!QFile::exists(pdf));
    // In a QDialog, Enter presses the default button, and an autoDefault button becomes the
    // default when it gets the focus. With neither set on any button, Enter cannot reach Print.
    for (QPushButton* b : w.findChildren<QPushButton*>()) QVERIFY2(!b->isDefault() && !b->autoDefault(), qPrintable(b->text()));
    QVERIFY(prompts.Unmet().isEmpty());
  }

  void SavesBitmapPngSvgAndValues() {
    ScriptedPrompts prompts;
    const QString bmp = dir_.filePath("plot.BMP"), svg = dir_.filePath("plot.SVG"), vorp = dir_.filePath("plot.VORP");
    // A name without extension under "PNG pictures": a PNG file, named so.
    const QString png = dir_.filePath("plain"), pngFile = png + ".PNG";
    // The answers are used up in order by the six commands below: bitmap, bitmap again as PNG, SVG
    // from the menu, SVG from the button, values, and values once more with an empty answer, which
    // stands for a cancelled dialog. Adding or moving a command means changing this list and the
    // request numbers checked at the end.
    prompts.ExpectSave(bmp)
        .ExpectSaveAs(png, "PNG pictures (*.PNG *.png)")
        .ExpectSave(svg)
        .ExpectSave(svg)
        .ExpectSave(vorp)
        .ExpectSave({});
    Printing printing;
    TFormPlot w(prompts, printing, ws_.Previous, QString::fromStdString(CompositeFilePath(temp_)), dir_.path());
    w.show();
    w.Fill();
    QTest::qWait(50);
    w.findChild<QAction*>("saveBitmap")->trigger();
    w.findChild<QAction*>("saveBitmap")->trigger();
    w.findChild<QAction*>("saveMetafile")->trigger();
    // Removing the first SVG makes sure that the file examined below was written by the button.
    QFile::remove(svg);
    w.findChild<QPushButton*>("metafileButton")->click();
    w.findChild<QAction*>("saveValues")->trigger();
    w.findChild<QAction*>("saveValues")->trigger();  // cancelled: nothing
    QVERIFY(prompts.Unmet().isEmpty());

    QFile b(bmp);
    QVERIFY(b.open(QIODevice::ReadOnly));
    // The content has to match the extension, so the opening bytes are read: "BM" for a bitmap,
    // the eight-byte signature for a PNG.
    QCOMPARE(b.read(2), QByteArray("BM"));
    QVERIFY(!QFile::exists(png));
    QFile p(pngFile);
    QVERIFY(p.open(QIODevice::ReadOnly));
    QCOMPARE(p.read(8), QByteArray("\x89PNG\r\n\x1a\n", 8));
    QImage picture(pngFile);
    // Both panels, without the buttons beside them.
    QCOMPARE(picture.size(), w.Picture()->size());
    QVERIFY(picture.height() > w.View()->height());
    // Not a blank picture: the red theory line is on it.
    bool red = false;
    // Stops at the first pixel of pure red. The match is exact, so pixels blended with the
    // background at the line's edges do not count.
    for (int y = 0; y < picture.height() && !red; ++y)
      for (int x = 0; x < picture.width() && !red; ++x) red = picture.pixelColor(x, y) == QColor(Qt::red);
    QVERIFY(red);

    // The SVG is drawn in vector paths: no embedded picture, one shape per point.
    QVERIFY(QSvgRenderer(svg).isValid());
    QFile s(svg);
    QVERIFY(s.open(QIODevice::ReadOnly));
    const QByteArray text = s.readAll();
    QCOMPARE(text.count("<image"), 0);
    // For channels 10 to 100 there must be more than 90 shapes, enough for one at each measured
    // point.
    QVERIFY(text.count("<path") + text.count("<ellipse") + text.count("<circle") > ws_.Previous.LastChan - ws_.Previous.FirstChan);
    QVERIFY2(text.size() < 8'000'000, qPrintable(QString::number(text.size())));
    // The screen keeps its fast point pictures.
    QVERIFY(!qobject_cast<QXYSeries*>(w.Chart()->series()[ws_.Previous.NbAllComp])->lightMarker().isNull());

    QFile v(vorp);
    QVERIFY(v.open(QIODevice::ReadOnly));
    QVERIFY(v.readLine().startsWith(w.PlotTitle().toUtf8() + "    "));
    // The filters and extensions the user is offered.
    const QList<FileRequest>& asked = prompts.Requests();
    QCOMPARE(asked[0].DefaultSuffix, QString("BMP"));
    QVERIFY(asked[0].Filter.startsWith("Bitmaps "));
    QVERIFY(asked[0].Filter.contains("*.PNG"));
    QCOMPARE(asked[2].DefaultSuffix, QString("SVG"));
    QCOMPARE(asked[4].DefaultSuffix, QString("VORP"));
    QVERIFY(asked[4].Filter.startsWith("RESALT SPECTRUM POINTS"));
    QCOMPARE(asked[0].Folder, dir_.path());
  }

  void PrintsAcrossThePageUntilTheSetupIsConfirmed() {
    QTemporaryDir out;
    ScriptedPrompts prompts;
    Printing printing;
    TFormPlot w(prompts, printing, ws_.Previous, QString::fromStdString(CompositeFilePath(temp_)), dir_.path());
    w.show();
    w.Fill();
    // Each call points the printer at a new file, so the landscape and the portrait page are
    // measured separately.
    QString pdf = PrintToPdf(printing, out, "landscape.pdf");
    w.findChild<QPushButton*>("printButton")->click();
    QCOMPARE(PdfPages(pdf).size(), 1);
    QSizeF page = PdfPageSize(pdf);
    QVERIFY2(page.width() > page.height(), qPrintable(QString("%1 x %2").arg(page.width()).arg(page.height())));
    QCOMPARE(printing.Printer().pageLayout().orientation(), QPageLayout::Portrait);  // restored

    // The dialog is accepted without changing anything. Confirming it is enough for the next print
    // to keep the printer's own orientation, which the check above found to be portrait.
    prompts.ExpectDialog(kPrinterDialogName, [](QDialog& d) { d.accept(); });
    w.findChild<QAction*>("printSetup")->trigger();
    pdf = PrintToPdf(printing, out, "portrait.pdf");
    w.findChild<QAction*>("print")->trigger();
    page = PdfPageSize(pdf);
    QVERIFY(page.width() < page.height());
    QVERIFY(prompts.Unmet().isEmpty());
  }

  void MissingOrShortCompositeFileIsReportedWithWhatWasDrawn() {
    QTemporaryDir other;
    const std::string path = CompositeFilePath(other.path().toStdString() + "/");
    {
      ScriptedPrompts prompts;
      prompts.ExpectMessage("COMP.VORT");
      Printing printing;
      TFormPlot w(prompts, printing, ws_.Previous, QString::fromStdString(path), other.path());
      w.Fill();
      QVERIFY(prompts.Unmet().isEmpty());
      QCOMPARE(w.Chart()->series().size(), 0);
      QCOMPARE(w.ResidualChart()->series().size(), 0);
    }
    // Only the theory's record: its line is drawn, then the error.
    const std::vector<VecType> all = ReadCompositeCurves(CompositeFilePath(temp_), 1, ws_.Previous.LastChan);
    // The file now holds one curve record where the window needs two.
    WriteCompositeCurves(path, all);
    ScriptedPrompts prompts;
    prompts.ExpectMessage("whole curve records");
    Printing printing;
    TFormPlot w(prompts, printing, ws_.Previous, QString::fromStdString(path), other.path());
    w.show();
    // Fill is not called here: showing the window has to do it. The single expected message also
    // covers this, as filling twice would report the error twice.
    QTRY_COMPARE(w.Chart()->series().size(), 1);  // filled once shown
    QVERIFY(prompts.Unmet().isEmpty());
    QCOMPARE(w.Chart()->series()[0]->type(), QAbstractSeries::SeriesTypeLine);
  }
};

// Supplies main() with a QApplication. The moc file is included below because a class with
// Q_OBJECT is defined in this source file.
QTEST_MAIN(PlotWindowTest)
#include "plot_window_test.moc"
