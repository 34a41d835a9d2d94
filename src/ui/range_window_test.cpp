// The range window over a spectrum read from a file: clicks on points, the
// scroll bars and their fields set the limits the caller accepts.
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QtTest>

#include "ui/range_window.h"
#include "ui/spectrum_chart.h"
#include "ui/testing/dialogs_test_support.h"
#include "ui/testing/prompts_test_support.h"

using namespace vor;
using namespace vor::ui;
using vor::ui::test::LoadedSpectrum;
using vor::ui::test::ScriptedPrompts;

namespace {

// Looks up the group box by object name first, because both sides hold a scroll bar of the same
// class. The names "leftLimit" and "rightLimit" must exist in the window: the result of the first
// search is used without a check.
QScrollBar* Bar(QDialog& d, const char* side) { return d.findChild<QGroupBox*>(side)->findChild<QScrollBar*>(); }
QLineEdit* Field(QDialog& d, const char* side) { return d.findChild<QGroupBox*>(side)->findChild<QLineEdit*>(); }
SpectrumChart* Chart(QDialog& d) { return d.findChild<SpectrumChart*>(); }

}  // namespace

// Each test hands its script to the prompts before Run. The script acts on the open window, so the
// checks after Run read what it left in the captured variables and in the window's range.
class RangeWindowTest : public QObject {
  Q_OBJECT
 private slots:
  void ClicksOnPointsProposeLimitsAndADoubleClickIsOk() {
    LoadedSpectrum in(1000);
    ScriptedPrompts p;
    QString shownLeft, shownRight;
    p.ExpectDialog("RangeWindow", [&](QDialog& d) {
      SpectrumChart* chart = Chart(d);
      // PointPosition counts points from 0 and channels count from 1: point 49 is channel 50, and
      // point 799 is channel 800.
      QTest::mouseClick(chart->viewport(), Qt::LeftButton, {}, chart->PointPosition(49));
      QTest::mouseClick(chart->viewport(), Qt::RightButton, {}, chart->PointPosition(799));
      shownLeft = Field(d, "leftLimit")->text();
      shownRight = Field(d, "rightLimit")->text();
      QCOMPARE(Bar(d, "leftLimit")->value(), 50);
      // A press far from any point proposes nothing.
      QTest::mouseClick(chart->viewport(), Qt::LeftButton, {}, chart->PointPosition(300) + QPoint(0, -60));
      // Sixty pixels above the curve, so neither the press nor the double click proposes a limit:
      // the range must still be 50..800 when the window closes.
      const QPoint at = chart->PointPosition(600) + QPoint(0, -60);
      QTest::mouseClick(chart->viewport(), Qt::LeftButton, {}, at);
      QTest::mouseDClick(chart->viewport(), Qt::LeftButton, {}, at);
    });
    RangeWindow w(in.Ws, in.Read, p);
    QVERIFY(w.Run());
    QVERIFY2(p.Unmet().isEmpty(), qPrintable(p.Unmet().join("; ")));
    QCOMPARE(shownLeft, QString("50"));
    QCOMPARE(shownRight, QString("800"));
    QCOMPARE(w.Range().First, 50);
    QCOMPARE(w.Range().Last, 800);
    // The window leaves the workspace alone, so the limits reach Working only through this call.
    AcceptSpectrumRange(in.Ws, in.Read, w.Range());
    QCOMPARE(in.Ws.Working.FirstChan, 50);
    QCOMPARE(in.Ws.Working.LastChan, 800);
  }

  void BarsAndFieldsFollowEachOther() {
    LoadedSpectrum in(1000);
    ScriptedPrompts p;
    p.ExpectDialog("RangeWindow", [&](QDialog& d) {
      Bar(d, "leftLimit")->setValue(120);
      QCOMPARE(Field(d, "leftLimit")->text(), QString("120"));
      // The right limit stays at least one channel above the left one: 120 on the left gives a
      // minimum of 121.
      QCOMPARE(Bar(d, "rightLimit")->minimum(), 121);

      QLineEdit* right = Field(d, "rightLimit");
      right->setFocus();
      right->selectAll();
      // The keys arrive one at a time: 7 and 75 lie below the minimum of 121, and only the full
      // 750 is a limit. The bar must follow before Return is pressed.
      QTest::keyClicks(right, "750");
      QCOMPARE(Bar(d, "rightLimit")->value(), 750);
      QTest::keyClick(right, Qt::Key_Return);
      // The other side of the same rule, seen after Return: 750 on the right leaves at most 749 on
      // the left.
      QCOMPARE(Bar(d, "leftLimit")->maximum(), 749);
      // Beyond the spectrum (though "200" on the way is a limit): the field and
      // the bar show 750 again.
      right->selectAll();
      QTest::keyClicks(right, "2000");
      QTest::keyClick(right, Qt::Key_Return);
      QCOMPARE(right->text(), QString("750"));
      // A letter is left alone and moves nothing.
      right->selectAll();
      QTest::keyClicks(right, "x");
      QTest::keyClick(right, Qt::Key_Return);
      QCOMPARE(right->text(), QString("x"));
      QCOMPARE(Bar(d, "rightLimit")->value(), 750);
      d.findChild<QPushButton*>("ok")->click();
    });
    RangeWindow w(in.Ws, in.Read, p);
    QVERIFY(w.Run());
    QCOMPARE(w.Range().First, 120);
    QCOMPARE(w.Range().Last, 750);
  }

  void StartsFromThePreviousFitCutToTheSpectrumOrSaysWhyNot() {
    // With 600 channels, 100..800 still overlaps the spectrum and is cut to 100..600 without a
    // note. 1901..4508 lies wholly beyond it, so 1..600 is proposed and the note must show.
    const struct {
      int First, Last;
      QString Left, Right;
      bool Note;
    } cases[] = {
        {100, 800, "100", "600", false},
        // A fit over 1901..4508 once proposed 599..600 here: two channels, without a word.
        {1901, 4508, "1", "600", true},
    };
    for (const auto& c : cases) {
      LoadedSpectrum in(600);
      in.Ws.HasPrevious = true;
      in.Ws.Previous.FirstChan = c.First;
      in.Ws.Previous.LastChan = c.Last;
      ScriptedPrompts p;
      QString left, right, note;
      bool noteShown = false;
      p.ExpectDialog("RangeWindow", [&](QDialog& d) {
        left = Field(d, "leftLimit")->text();
        right = Field(d, "rightLimit")->text();
        if (auto* label = d.findChild<QLabel*>("note")) {
          note = label->text();
          // Read while the window is open, since a label in a closed window is not visible. With
          // no label at all, noteShown stays false.
          noteShown = label->isVisible();
        }
        d.findChild<QPushButton*>("cancel")->click();
      });
      RangeWindow w(in.Ws, in.Read, p);
      // Cancel must give false. The proposed limits were copied inside the script, before the
      // window closed.
      QVERIFY(!w.Run());
      QCOMPARE(left, c.Left);
      QCOMPARE(right, c.Right);
      QCOMPARE(noteShown, c.Note);
      if (c.Note)
        QCOMPARE(note, QString("The previous range 1901..4508 does not fit this spectrum of 600 channels: the whole "
                               "spectrum is proposed."));
    }
  }
};

QTEST_MAIN(RangeWindowTest)
#include "range_window_test.moc"
