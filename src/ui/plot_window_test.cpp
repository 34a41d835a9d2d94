// The plot window over the composite file of a real fit: what it draws, the
// title commands, saving and printing.
#include <QAction>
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
#include <QtTest>

#include <cmath>

#include "io/composite.h"
#include "io/plot_view.h"
#include "ui/plot_window.h"
#include "ui/printing.h"
#include "ui/testing/prompts_test_support.h"
#include "ui/testing/ui_test_support.h"

using namespace vor;
using namespace vor::ui;
using vor::ui::test::FitForTest;
using vor::ui::test::PdfPages;
using vor::ui::test::PrintToPdf;
using vor::ui::test::ScriptedPrompts;
using vor::ui::test::SourceFile;

namespace {

template <class Axis>
Axis* AxisAt(QChart* chart, Qt::Alignment where) {
  const QList<QAbstractAxis*> axes = chart->axes(where == Qt::AlignBottom ? Qt::Horizontal : Qt::Vertical);
  for (QAbstractAxis* a : axes)
    if (a->alignment() == where) return qobject_cast<Axis*>(a);
  return nullptr;
}

int CountOf(QChart* chart, QAbstractSeries::SeriesType type) {
  int n = 0;
  for (QAbstractSeries* s : chart->series()) n += s->type() == type;
  return n;
}

// The series drawn as points only.
int PointCount(QChart* chart) {
  int n = 0;
  for (QAbstractSeries* s : chart->series())
    if (auto* xy = qobject_cast<QXYSeries*>(s)) n += xy->pointsVisible();
  return n;
}

// Page size of a PDF file as pdfinfo reports it ("842 x 595 pts").
QSizeF PdfPageSize(const QString& path) {
  QProcess p;
  p.start("pdfinfo", {path});
  p.waitForFinished(60000);
  const QRegularExpression size("Page size:\\s+([0-9.]+) x ([0-9.]+) pts");
  const auto m = size.match(QString::fromUtf8(p.readAllStandardOutput()));
  return m.hasMatch() ? QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble()) : QSizeF();
}

}  // namespace

class PlotWindowTest : public QObject {
  Q_OBJECT
 private:
  QTemporaryDir dir_;
  std::string temp_;
  Workspace ws_;

 private slots:
  void initTestCase() {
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

    // Theory, components and two level lines drawn as lines; measured values and
    // residuals as points.
    QCOMPARE(CountOf(w.Chart(), QAbstractSeries::SeriesTypeLine), 1 + r.NbAllComp + 2 + 2);
    QCOMPARE(PointCount(w.Chart()), 2);
    auto* theory = qobject_cast<QLineSeries*>(w.Chart()->series()[0]);
    auto* measured = qobject_cast<QLineSeries*>(w.Chart()->series()[1]);
    QVERIFY(theory && measured && !theory->pointsVisible() && measured->pointsVisible());
    QCOMPARE(theory->count(), r.LastChan - 2 - r.FirstChan + 1);
    QCOMPARE(theory->color(), QColor(Qt::red));
    QCOMPARE(qobject_cast<QLineSeries*>(w.Chart()->series()[2])->color(), ComponentColor(0));
    QCOMPARE(ComponentColor(0), QColor(255, 255, 0));  // yellow first
    QCOMPARE(ComponentColor(13), ComponentColor(0));

    // The axes from the measured counts of the spectrum file, as read.
    const std::vector<VecType> curves = ReadCompositeCurves(CompositeFilePath(temp_), 2, r.LastChan);
    double peak = curves[1][r.FirstChan], low = curves[1][r.LastChan];
    for (int i = r.FirstChan; i <= r.LastChan - 2; ++i) {
      peak = std::max(peak, curves[1][i]);
      low = std::min(low, curves[1][i]);
      QCOMPARE(measured->at(i - r.FirstChan).y(), ws_.Spectrum.CountsCopy[i]);
    }
    const AxisLimits expected = CountAxisLimits(peak, low);
    auto* counts = AxisAt<QLogValueAxis>(w.Chart(), Qt::AlignLeft);
    QVERIFY(counts);
    QCOMPARE(counts->max(), expected.Maximum);
    QCOMPARE(counts->min(), expected.Minimum);
    QCOMPARE(counts->titleText(), QString("Counts"));

    double high = -1e300, lowest = 1e300;
    for (int i = r.FirstChan; i <= r.LastChan; ++i) {
      const double res = (curves[0][i] - curves[1][i]) / std::sqrt(curves[1][i]);
      high = std::max(high, res);
      lowest = std::min(lowest, res);
    }
    auto* right = AxisAt<QValueAxis>(w.Chart(), Qt::AlignRight);
    QVERIFY(right);
    QCOMPARE(right->max(), ResidualAxisLimits(high, lowest).Maximum);
    QCOMPARE(right->min(), ResidualAxisLimits(high, lowest).Minimum);
    QCOMPARE(right->labelsColor(), QColor(Qt::transparent));  // no labels shown
    QCOMPARE(right->tickInterval(), 1.0);
    QCOMPARE(AxisAt<QValueAxis>(w.Chart(), Qt::AlignBottom)->titleText(), QString("time [ns]"));
    QCOMPARE(w.Chart()->title(), QString::fromStdString(r.SpectrumTitle.text()));
    QVERIFY(!w.Chart()->legend()->isVisible());
  }

  void TitleIsClearedAddedChangedAndKeptOnCancel() {
    ScriptedPrompts prompts;
    Printing printing;
    TFormPlot w(prompts, printing, ws_.Previous, QString::fromStdString(CompositeFilePath(temp_)), dir_.path());
    w.show();
    w.Fill();
    auto* change = w.findChild<QAction*>("titleChange");
    auto* panel = w.findChild<QFrame*>("titlePanel");
    auto* edit = w.findChild<QLineEdit*>("titleEdit");
    const QString original = w.Chart()->title();

    w.findChild<QAction*>("titleClear")->trigger();
    QCOMPARE(w.Chart()->title(), QString());
    QCOMPARE(w.PlotTitle(), QString());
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
    QCOMPARE(edit->selectedText(), QString("PTFE at 20 C"));
    QTest::keyClicks(edit, "something else");
    w.findChild<QPushButton*>("titleCancel")->click();
    QVERIFY(!panel->isVisible());
    QCOMPARE(w.Chart()->title(), QString("PTFE at 20 C"));
    QVERIFY(!w.Chart()->title().contains('\n'));

    change->trigger();
    edit->clear();
    w.findChild<QPushButton*>("titleOk")->click();
    QCOMPARE(w.Chart()->title(), QString());
    QCOMPARE(change->text(), QString("Add..."));
    QVERIFY(original != QString());
  }

  void SavesBitmapPngSvgAndValues() {
    ScriptedPrompts prompts;
    const QString bmp = dir_.filePath("plot.BMP"), png = dir_.filePath("plot.png"), svg = dir_.filePath("plot.SVG"),
                  vorp = dir_.filePath("plot.VORP");
    prompts.ExpectSave(bmp).ExpectSave(png).ExpectSave(svg).ExpectSave(svg).ExpectSave(vorp).ExpectSave({});
    Printing printing;
    TFormPlot w(prompts, printing, ws_.Previous, QString::fromStdString(CompositeFilePath(temp_)), dir_.path());
    w.show();
    w.Fill();
    QTest::qWait(50);
    w.findChild<QAction*>("saveBitmap")->trigger();
    w.findChild<QAction*>("saveBitmap")->trigger();
    w.findChild<QAction*>("saveMetafile")->trigger();
    QFile::remove(svg);
    w.findChild<QPushButton*>("metafileButton")->click();
    w.findChild<QAction*>("saveValues")->trigger();
    w.findChild<QAction*>("saveValues")->trigger();  // cancelled: nothing
    QVERIFY(prompts.Unmet().isEmpty());

    QFile b(bmp);
    QVERIFY(b.open(QIODevice::ReadOnly));
    QCOMPARE(b.read(2), QByteArray("BM"));
    QImage picture(png);
    QCOMPARE(picture.size(), w.View()->size());
    // Not a blank picture: the red theory line is on it.
    bool red = false;
    for (int y = 0; y < picture.height() && !red; ++y)
      for (int x = 0; x < picture.width() && !red; ++x) red = picture.pixelColor(x, y) == QColor(Qt::red);
    QVERIFY(red);
    QVERIFY(QSvgRenderer(svg).isValid());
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
    QString pdf = PrintToPdf(printing, out, "landscape.pdf");
    w.findChild<QPushButton*>("printButton")->click();
    QCOMPARE(PdfPages(pdf).size(), 1);
    QSizeF page = PdfPageSize(pdf);
    QVERIFY2(page.width() > page.height(), qPrintable(QString("%1 x %2").arg(page.width()).arg(page.height())));
    QCOMPARE(printing.Printer().pageLayout().orientation(), QPageLayout::Portrait);  // restored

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
    }
    // Only the theory's record: its line is drawn, then the error.
    const std::vector<VecType> all = ReadCompositeCurves(CompositeFilePath(temp_), 1, ws_.Previous.LastChan);
    WriteCompositeCurves(path, all);
    ScriptedPrompts prompts;
    prompts.ExpectMessage("whole curve records");
    Printing printing;
    TFormPlot w(prompts, printing, ws_.Previous, QString::fromStdString(path), other.path());
    w.show();
    QTRY_COMPARE(w.Chart()->series().size(), 1);  // filled once shown
    QVERIFY(prompts.Unmet().isEmpty());
    QCOMPARE(w.Chart()->series()[0]->type(), QAbstractSeries::SeriesTypeLine);
  }
};

QTEST_MAIN(PlotWindowTest)
#include "plot_window_test.moc"
