// The series settings window over the settings model: clicks on the Fixed and
// Global cells switch rows and groups, OK stores the grid or keeps the window
// open with the reason.
#include <QCheckBox>
#include <QFrame>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QtTest>

#include "ui/series_settings_window.h"
#include "ui/testing/prompts_test_support.h"

using namespace vor;
using namespace vor::ui;
using vor::ui::test::ScriptedPrompts;

namespace {

// Three sample components, two source components, one resolution component.
TParamRecord SeriesSet() {
  TParamRecord r = ZeroRecord();
  NewParameterSet(r, false);
  r.NbComp = 3;
  r.Ints[1] = 50, r.Ints[2] = 30, r.Ints[3] = 20;
  r.Tau[1] = 0.16, r.Tau[2] = 0.4, r.Tau[3] = 2.0;
  r.NbSource = 2;
  r.SourceContr = 10;
  r.SourceInts[1] = 90, r.SourceInts[2] = 10;
  r.SourceTau[1] = 0.38, r.SourceTau[2] = 1.5;
  r.NbESG = 1;
  r.FWHM[1] = 0.22;
  r.ESGFract[1] = 100;
  r.Zero = 150.25;
  r.Backgr = 12;
  return r;
}

enum { kValue = 1, kFixed = 2, kGlobal = 3 };

QTableWidget* Grid(QDialog& d) { return d.findChild<QTableWidget*>("grid"); }

void ClickCell(QDialog& d, int row, int column) {
  QTableWidget* g = Grid(d);
  QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualItemRect(g->item(row, column)).center());
}

QString Text(QDialog& d, int row, int column) { return Grid(d)->item(row, column)->text(); }

}  // namespace

class SeriesSettingsWindowTest : public QObject {
  Q_OBJECT
 private slots:
  void GlobalSwitchesTheGroupAndFixedOnlyItsRow() {
    TParamRecord r = SeriesSet();
    SeriesSettings s;
    s.Show(r);
    const int int1 = s.RowOfKey("int1"), int3 = s.RowOfKey("int3"), tau2 = s.RowOfKey("tau2");
    ScriptedPrompts p;
    p.ExpectDialog("SeriesSettings", [&](QDialog& d) {
      QCOMPARE(Grid(d)->rowCount(), static_cast<int>(s.Rows().size()));
      QCOMPARE(Grid(d)->horizontalHeaderItem(0)->text(), QString());
      ClickCell(d, int3, kGlobal);  // one intensity: the whole sample group
      for (int row = int1; row <= int3; ++row) QCOMPARE(Text(d, row, kGlobal), QString("yes"));
      ClickCell(d, int1 + 1, kFixed);  // fixing a member clears its Global cell only
      QCOMPARE(Text(d, int1 + 1, kGlobal), QString());
      QCOMPARE(Text(d, int1 + 1, kFixed), QString("yes"));
      QCOMPARE(Text(d, int1, kGlobal), QString("yes"));
      ClickCell(d, tau2, kGlobal);  // a lifetime is no group: its row alone
      QCOMPARE(Text(d, tau2, kGlobal), QString("yes"));
      QCOMPARE(Text(d, tau2 - 1, kGlobal), QString());
      ClickCell(d, tau2, kValue);  // the Value column toggles nothing
      QCOMPARE(Text(d, tau2, kGlobal), QString("yes"));
      d.findChild<QCheckBox*>("addSpectra")->setChecked(true);
      d.findChild<QPushButton*>("ok")->click();
    });
    SeriesSettingsWindow w(s, r, p);
    w.Run();
    QVERIFY2(p.Unmet().isEmpty(), qPrintable(p.Unmet().join("; ")));
    // Intensities 1 and 3 were global; the first is the dependent one.
    QVERIFY(!s.IsGlobal({SeriesQuantity::SampleInt, 1}));
    QVERIFY(s.IsGlobal({SeriesQuantity::SampleInt, 3}));
    QVERIFY(!s.IsGlobal({SeriesQuantity::SampleInt, 2}));
    QVERIFY(s.IsGlobal({SeriesQuantity::SampleTau, 2}));
    QCOMPARE(s.GlobalCount(), 2);
    QCOMPARE(r.FixInts[2], std::uint8_t{1});
    QVERIFY(s.AddExpSpectra);
  }

  void AValueThatIsNoNumberKeepsTheWindowOpen() {
    TParamRecord r = SeriesSet();
    SeriesSettings s;
    s.Show(r);
    const int tau1 = s.RowOfKey("tau1"), bg = s.RowOfKey("bg");
    ScriptedPrompts p;
    bool openAfterRefusal = false;
    p.ExpectDialog("SeriesSettings",
                   [&](QDialog& d) {
                     Grid(d)->item(bg, kValue)->setText("12,5");
                     Grid(d)->item(tau1, kValue)->setText("0.18");
                     d.findChild<QPushButton*>("ok")->click();
                     openAfterRefusal = d.isVisible() && d.result() == QDialog::Rejected;
                     Grid(d)->item(bg, kValue)->setText("12.5");
                     // Closing by the frame is OK as well.
                     d.reject();
                   })
        .ExpectMessage("12,5 is not a valid value");
    // The message comes while the window's action runs; the script orders it after.
    SeriesSettingsWindow w(s, r, p);
    w.Run();
    QVERIFY(openAfterRefusal);
    QCOMPARE(r.Tau[1], 0.18);
    QCOMPARE(r.Backgr, 12.5);
  }

  void TheExplanationPanelOpensAndCloses() {
    TParamRecord r = SeriesSet();
    SeriesSettings s;
    s.Show(r);
    ScriptedPrompts p;
    bool shown = false, hidden = false;
    p.ExpectDialog("SeriesSettings", [&](QDialog& d) {
      d.findChild<QToolButton*>("explain")->click();
      shown = d.findChild<QFrame*>("explanation")->isVisible();
      // The panel widens the window; the names stay whole (they were cut to "INT...").
      QCoreApplication::processEvents();
      auto* grid = d.findChild<QTableWidget*>();
      int longest = 0;
      for (int row = 0; row < grid->rowCount(); ++row)
        longest = std::max(longest, grid->fontMetrics().horizontalAdvance(grid->item(row, 0)->text()));
      QVERIFY2(grid->columnWidth(0) > longest, qPrintable(QString("%1 %2").arg(grid->columnWidth(0)).arg(longest)));
      d.findChild<QPushButton*>("closeExplanation")->click();
      hidden = !d.findChild<QFrame*>("explanation")->isVisible();
      d.findChild<QPushButton*>("ok")->click();
    });
    SeriesSettingsWindow w(s, r, p);
    w.Run();
    QVERIFY(shown);
    QVERIFY(hidden);
  }
};

QTEST_MAIN(SeriesSettingsWindowTest)
#include "series_settings_window_test.moc"
