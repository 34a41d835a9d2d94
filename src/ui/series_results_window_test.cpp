// The window of a series' results over the records a series stores: the table
// with deviations, copying, and the chart of a column with its error bars.
#include <QApplication>
#include <QChart>
#include <QClipboard>
#include <QComboBox>
#include <QLineSeries>
#include <QPushButton>
#include <QTableWidget>
#include <QValueAxis>
#include <QtTest>

#include "app/result_tables.h"
#include "params/record.h"
#include "ui/series_results_window.h"
#include "ui/testing/prompts_test_support.h"

using namespace vor;
using namespace vor::ui;
using vor::ui::test::ScriptedPrompts;

namespace {

// Four files of a temperature series: the first lifetime rising with the key value.
std::vector<TParamRecord> SeriesRecords() {
  std::vector<TParamRecord> records;
  for (int k = 1; k <= 4; ++k) {
    TParamRecord r = ZeroRecord();
    NewParameterSet(r, false);
    r.DataFile = "/data/T" + std::to_string(100 * k) + ".dat";
    r.KeyValue = 100.0 * k;
    r.Tau[1] = 0.15 + 0.01 * k;
    r.DevTau[1] = 0.001 * k;
    records.push_back(r);
  }
  return records;
}

QValueAxis* Axis(QChart* chart, Qt::Orientation o) { return qobject_cast<QValueAxis*>(chart->axes(o).value(0)); }

}  // namespace

class SeriesResultsWindowTest : public QObject {
  Q_OBJECT
 private slots:
  void TableAndTrendWithErrorBars() {
    ScriptedPrompts prompts;
    const TextTable table = SeriesResultTable(SeriesRecords());
    SeriesResultsWindow w(prompts, table, {});
    w.show();
    QCOMPARE(w.objectName(), QString("SeriesResults"));
    auto* grid = w.findChild<QTableWidget*>("grid");
    QCOMPARE(grid->rowCount(), 4);
    QCOMPARE(grid->item(2, 0)->text(), QString("T300.dat"));

    // The first lifetime is chosen; one point per file, one bar per deviation.
    QCOMPARE(w.ColumnChoice()->currentText(), QString("Lifetime1"));
    QLineSeries* points = nullptr;
    int bars = 0;
    for (QAbstractSeries* s : w.Chart()->series()) {
      auto* line = qobject_cast<QLineSeries*>(s);
      if (line->name() == "values") points = line;
      if (line->name() == "error bar") {
        ++bars;
        QCOMPARE(line->count(), 2);
      }
    }
    QVERIFY(points);
    QCOMPARE(points->count(), 4);
    QCOMPARE(bars, 4);
    QCOMPARE(points->at(0), QPointF(1, 0.16));
    // The last bar spans the value plus and minus its deviation.
    auto* last = qobject_cast<QLineSeries*>(w.Chart()->series()[3]);
    QVERIFY(std::abs(last->at(1).y() - last->at(0).y() - 2 * 0.004) < 1e-9);
    QCOMPARE(Axis(w.Chart(), Qt::Horizontal)->titleText(), QString("file number"));
    QVERIFY(Axis(w.Chart(), Qt::Vertical)->max() >= 0.19 + 0.004);

    // Against the key value.
    w.AxisChoice()->setCurrentIndex(1);
    for (QAbstractSeries* s : w.Chart()->series())
      if (s->name() == "values") points = qobject_cast<QLineSeries*>(s);
    QCOMPARE(points->at(3), QPointF(400, 0.19));
    QCOMPARE(Axis(w.Chart(), Qt::Horizontal)->titleText(), QString("key value"));
    QVERIFY(Axis(w.Chart(), Qt::Horizontal)->min() < 100 && Axis(w.Chart(), Qt::Horizontal)->max() > 400);

    // A column without deviations plots without bars.
    const int variance = w.ColumnChoice()->findText("FitVariance");
    QVERIFY(variance >= 0);
    w.ColumnChoice()->setCurrentIndex(variance);
    for (QAbstractSeries* s : w.Chart()->series()) QVERIFY(s->name() != "error bar");

    // The table copies as text, every row when none is selected.
    grid->clearSelection();
    w.findChild<QPushButton*>("copyButton")->click();
    QCOMPARE(QApplication::clipboard()->text().toStdString(), TabSeparated(table));
    QVERIFY(prompts.Unmet().isEmpty());
  }
};

QTEST_MAIN(SeriesResultsWindowTest)
#include "series_results_window_test.moc"
