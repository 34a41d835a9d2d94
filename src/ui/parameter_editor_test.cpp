// The parameter editor over the editor model, driven as a user drives it: keys
// into fields, boxes ticked, buttons pressed, the component windows answered.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>
#include <QValueAxis>
#include <QtTest>

#include <cmath>
#include <optional>

#include "params/components.h"
#include "ui/component_windows.h"
#include "ui/parameter_editor.h"
#include "ui/spectrum_chart.h"
#include "ui/testing/dialogs_test_support.h"
#include "ui/testing/prompts_test_support.h"

using namespace vor;
using namespace vor::ui;
using namespace vor::ui::test;

namespace {

// The select and split windows' intensities and lifetimes stand right-aligned
// in columns of their own (a row of "free" once pushed its lifetime aside).
void RowsStandInColumns(QDialog& d, int rows) {
  // Label geometry means nothing until the layout has run, so the window is sized and its pending
  // events handled before positions are read.
  d.adjustSize();
  QCoreApplication::processEvents();
  for (const char* column : {"intensity", "lifetime"}) {
    std::optional<int> right;
    for (int k = 1; k <= rows; ++k) {
      auto* label = d.findChild<QLabel*>(QString("row%1.%2").arg(k).arg(column));
      QVERIFY2(label, column);
      // The right edge is what counts: right-aligned labels of different widths still share it,
      // whereas their left edges may differ. Each row is compared with the one before, so one odd
      // row fails the check.
      const int at = label->geometry().right();
      if (right) QCOMPARE(at, *right);
      right = at;
    }
  }
}

// One editing session: a loaded spectrum, the editor's environment and the working record inside
// it. The editor changes that record in place, so a test seeds it through r() before Run and reads
// the outcome through r() afterwards.
struct Editing {
  LoadedSpectrum In{1024, {150, 900}};
  EditorEnvironment Env;

  explicit Editing(ModelKind model = ModelKind::None) {
    Env.Model = model;
    Env.Summary = In.Ws.Summary;
    SetModelFlags(In.Ws.Working, model);
    NewParameterSet(In.Ws.Working, model == ModelKind::Etla);
    In.Ws.Working.CalcMode = CalcMode::Main;
  }
  TParamRecord& r() { return In.Ws.Working; }

  // Runs the editor with `script`; true when it was accepted.
  bool Run(ScriptedPrompts& p) {
    // The editor lives only for this call. Widgets are gone once Run returns, so a script has to
    // copy what it wants checked into locals of the test.
    ParameterEditor editor(r(), Env, In.Ws.Spectrum.Counts, p);
    const bool accepted = editor.Run();
    // A cancelled editor and a script with unanswered expectations both come back as false; the
    // warning tells them apart in the test log.
    const QStringList unmet = p.Unmet();
    if (!unmet.isEmpty()) qWarning() << unmet;
    return accepted && unmet.isEmpty();
  }
};

void SetCount(QDialog& d, const char* spin, int n) { d.findChild<QSpinBox*>(spin)->setValue(n); }

// A sample row with its intensity fixed at `ints`.
void FixedRow(QDialog& d, int k, const char* ints, const char* tau) {
  const QString base = QString("sample[%1].").arg(k);
  // The box comes first because the intensity field takes no keys while the row is free. Click
  // toggles, so this helper expects a row whose box is still unticked.
  Click(&d, qPrintable(base + "fix_intensity"));
  Type(&d, qPrintable(base + "intensity"), ints);
  Type(&d, qPrintable(base + "lifetime"), tau);
}

// click() runs the whole OK handling before it returns, including any message the script answers,
// so the next line of a script already sees the result.
void PressOk(QDialog& d) { d.findChild<QPushButton*>("ok")->click(); }

// focusWidget() names the child that holds the window's focus even when the window is not the
// active one, so the check does not depend on the desktop's window manager.
QString Focused(QDialog& d) { return d.focusWidget() ? d.focusWidget()->objectName() : QString(); }

QString Trimmed(QDialog& d, const char* field) { return TextOf(&d, field).trimmed(); }

}  // namespace

// Each test scripts the dialogs and messages it expects, runs the editor, then checks captured
// locals and the record. The main checks stand after Run because a failing QCOMPARE inside a
// script returns only from that lambda, not from the test.
class ParameterEditorTest : public QObject {
  Q_OBJECT
 private slots:
  void AFreeIntensityCannotBeTypedUntilItsBoxIsTicked() {
    Editing e;
    ScriptedPrompts p;
    QString before, after;
    p.ExpectDialog("ParameterEditor", [&](QDialog& d) {
      SetCount(d, "sample.count", 1);
      // Typed while the box is still unticked: the keys must leave the field empty. The same text
      // goes in again through FixedRow, which ticks the box first.
      Type(&d, "sample[1].intensity", "55");
      before = TextOf(&d, "sample[1].intensity");
      FixedRow(d, 1, "55", "0.2");
      after = TextOf(&d, "sample[1].intensity");
      PressOk(d);
    });
    QVERIFY(e.Run(p));
    QCOMPARE(before, QString());
    QCOMPARE(after, QString("55"));
    QCOMPARE(e.r().NbComp, 1);
    QCOMPARE(e.r().Ints[1], 55.0);
    // QCOMPARE wants both sides of one type, hence the explicit uint8_t for a flag.
    QCOMPARE(e.r().FixInts[1], std::uint8_t{1});
  }

  void RefusalsReachTheUserAndKeepTheWindowOpen() {
    Editing e;
    ScriptedPrompts p;
    bool openAfterSum = false;
    QString focusAfterDispersion;
    p.ExpectDialog("ParameterEditor",
                   [&](QDialog& d) {
                     SetCount(d, "sample.count", 2);
                     FixedRow(d, 1, "60", "0.2");
                     FixedRow(d, 2, "41", "0.4");
                     PressOk(d);  // 101 %: refused
                     // Rejected is also the result of a dialog that has not finished, so
                     // visibility is what shows the window is still open.
                     openAfterSum = d.result() == QDialog::Rejected && d.isVisible();
                     // 60 + 40 = 100 %, which passes the sum check and lets the next OK reach the
                     // dispersion check.
                     Type(&d, "sample[2].intensity", "40");
                     d.findChild<QComboBox*>("sample[2].kind")->setCurrentIndex(1);
                     // setCurrentIndex does not emit activated, which Qt keeps for a choice made
                     // by the user, so the script emits it by hand.
                     d.findChild<QComboBox*>("sample[2].kind")->activated(1);
                     Type(&d, "sample[2].dispersion", "0.4");
                     // The dispersion 0.4 equals the lifetime 0.4 of row 2, and the rule is
                     // strict: equal is refused, 0.05 passes.
                     PressOk(d);  // the dispersion is not below its lifetime
                     focusAfterDispersion = Focused(d);
                     Type(&d, "sample[2].dispersion", "0.05");
                     PressOk(d);
                   })
        .ExpectMessage("The Sum of the fixed intesities >100%")
        .ExpectMessage("lifetime[2] < lifetime standard deviation[2]");
    QVERIFY(e.Run(p));
    QVERIFY(openAfterSum);
    QCOMPARE(focusAfterDispersion, QString("sample[2].dispersion"));
    QCOMPARE(e.r().Ints[2], 40.0);
    QCOMPARE(e.r().SigmaOn[2], std::uint8_t{1});
    QCOMPARE(e.r().Sigma[2], 0.05);
  }

  void AnInvalidFieldIsFocusedOnItsPage() {
    Editing e;
    ScriptedPrompts p;
    int page = -1;
    QString focus;
    p.ExpectDialog("ParameterEditor", [&](QDialog& d) {
      SetCount(d, "sample.count", 1);
      FixedRow(d, 1, "100", "0.2");
      d.findChild<QTabWidget*>("pages")->setCurrentIndex(2);
      Type(&d, "resolution.components[1].fwhm", "0,2,5");
      // Leaving the Resolution page before OK makes the editor come back to it by itself; without
      // this step the page check would prove nothing.
      d.findChild<QTabWidget*>("pages")->setCurrentIndex(0);
      PressOk(d);
      page = d.findChild<QTabWidget*>("pages")->currentIndex();
      focus = Focused(d);
      // A refused OK leaves the window running, so the script has to cancel for Run to return.
      d.findChild<QPushButton*>("cancel")->click();
    });
    // The refusal says which field, what it holds and what it wants.
    p.ExpectMessage("The field resolution.components[1].fwhm holds \"0,2,5\": it wants a finite decimal number");
    QVERIFY(!e.Run(p));
    QCOMPARE(page, 2);
    QCOMPARE(focus, QString("resolution.components[1].fwhm"));
  }

  // A decimal comma, as a German desktop types it, is a decimal point.
  void ACommaIsADecimalSeparator() {
    Editing e;
    ScriptedPrompts p;
    p.ExpectDialog("ParameterEditor", [&](QDialog& d) {
      SetCount(d, "sample.count", 1);
      FixedRow(d, 1, "100", "0,21");
      PressOk(d);
    });
    QVERIFY(e.Run(p));
    // One comma reads as the decimal point, so "0,21" gives 0.21, while the "0,2,5" of the test
    // above is refused.
    QCOMPARE(e.r().Tau[1], 0.21);
  }

  void ASourceOfNoContributionAsksBeforeDroppingItsComponents() {
    // Both answers are tried, each on a fresh record, so the first round cannot influence the
    // second.
    for (const bool yes : {false, true}) {
      Editing e;
      ScriptedPrompts p;
      p.ExpectDialog("ParameterEditor", [&](QDialog& d) {
        SetCount(d, "sample.count", 1);
        FixedRow(d, 1, "100", "0.2");
        Type(&d, "source.contribution", "0");
        SetCount(d, "source.count", 2);
        PressOk(d);
        // After Yes the OK is accepted and the window closes; after No it stays open and needs the
        // cancel.
        if (!yes) d.findChild<QPushButton*>("cancel")->click();
      });
      // A No is its own answer: no box repeats the question.
      p.ExpectMessage("Because Source Contribution = 0", yes ? Reply::Yes : Reply::No);
      QCOMPARE(e.Run(p), yes);
      if (yes) QCOMPARE(e.r().NbSource, 0);
    }
  }

  void JoinAndSplitGoThroughTheirWindows() {
    Editing e;
    ScriptedPrompts p;
    QString joinedInts, joinedTau, joinedFixed;
    QStringList split;
    p.ExpectDialog("ParameterEditor",
                   [&](QDialog& d) {
                     SetCount(d, "sample.count", 3);
                     FixedRow(d, 1, "60", "0.200");
                     FixedRow(d, 2, "40", "0.400");
                     FixedRow(d, 3, "0", "2.5");
                     // The click returns only after the scripted join window has been answered, so
                     // the joined row can be read straight away. It stands in row 2, behind the
                     // row that was not chosen.
                     Click(&d, "join");
                     joinedInts = Trimmed(d, "sample[2].intensity");
                     joinedTau = Trimmed(d, "sample[2].lifetime");
                     joinedFixed = d.findChild<QCheckBox*>("sample[2].fix_intensity")->isChecked() ? "yes" : "no";
                     Click(&d, "split");
                     // The count is read from the spin box because the split has just added a row:
                     // three rows became two by joining and are three again.
                     for (int k = 1; k <= d.findChild<QSpinBox*>("sample.count")->value(); ++k)
                       split << Trimmed(d, qPrintable(QString("sample[%1].intensity").arg(k))) + "@" +
                                    Trimmed(d, qPrintable(QString("sample[%1].lifetime").arg(k)));
                     d.findChild<QPushButton*>("cancel")->click();
                   })
        .ExpectDialog("SelectComponents",
                      [](QDialog& d) {
                        QCOMPARE(d.windowTitle(), QString("Join Components"));
                        RowsStandInColumns(d, 3);
                        Click(&d, "row1");
                        Click(&d, "row2");
                        Click(&d, "ok");
                      })
        .ExpectDialog("SplitComponent", [](QDialog& d) {
          RowsStandInColumns(d, 2);
          Click(&d, "row2");
          Click(&d, "ok");
        });
    QVERIFY(!e.Run(p));
    QCOMPARE(joinedInts, QString("100.000"));
    // The joined lifetime is the mean weighted by intensity: (60 x 0.2 + 40 x 0.4) / 100 = 0.28.
    // The intensities add up to 100, and the new row is free although both its parts were fixed.
    QCOMPARE(joinedTau, QString("0.2800"));
    QCOMPARE(joinedFixed, QString("no"));
    // Splitting the joined row (now row 2): the other row first, then the two halves.
    QCOMPARE(split, QStringList({"0@2.5", "36.6025@0.1617", "63.3975@0.4850"}));
  }

  void MovingToASourceWithComponentsIsRefusedBeforeChoosing() {
    Editing e;
    // The source gets a contribution and a component before the editor opens; this is the state in
    // which a move is refused.
    e.r().SourceContr = 10;
    e.r().NbSource = 1;
    e.r().SourceTau[1] = 0.38;
    ScriptedPrompts p;
    int rows = 0;
    p.ExpectDialog("ParameterEditor",
                   [&](QDialog& d) {
                     SetCount(d, "sample.count", 2);
                     FixedRow(d, 1, "90", "0.2");
                     FixedRow(d, 2, "10", "0.4");
                     // Only the message is scripted and no selection window, since the refusal has
                     // to come before any component is chosen. The row count must stay at 2.
                     Click(&d, "move");
                     rows = d.findChild<QSpinBox*>("sample.count")->value();
                     d.findChild<QPushButton*>("cancel")->click();
                   })
        .ExpectMessage("The moving of the chosen components to \"source\" is forbidden");
    QVERIFY(!e.Run(p));
    QCOMPARE(rows, 2);
  }

  void TheComplexWindowKeepsItsItemsForTheEditorsOk() {
    Editing e;
    ScriptedPrompts p;
    QString last;
    p.ExpectDialog("ParameterEditor",
                   [&](QDialog& d) {
                     SetCount(d, "sample.count", 1);
                     FixedRow(d, 1, "80", "0.2");
                     Click(&d, "complex.present.1");
                     Click(&d, "complex.fix_contribution");
                     // With the fixed 80 of row 1 this makes 100 %, so the final OK passes the sum
                     // check.
                     Type(&d, "complex.contribution", "20");
                     Click(&d, "complex");
                     PressOk(d);
                   })
        .ExpectDialog("ComplexComponent", [&](QDialog& d) {
          // Its help button is the "?" of every other window.
          QCOMPARE(d.findChild<QAbstractButton*>("help")->text(), QString("?"));
          SetCount(d, "count", 3);
          for (int k = 1; k <= 3; ++k)
            Type(&d, qPrintable(QString("complex.items[%1].lifetime").arg(k)), QString::number(0.1 * k));
          Type(&d, "complex.items[1].fraction", "30");
          Type(&d, "complex.items[2].fraction", "50");
          // The last fraction is never typed: it is what the others leave, 100 - 30 - 50 = 20.
          last = TextOf(&d, "complex.items[3].fraction");
          Click(&d, "ok");
        });
    QVERIFY(e.Run(p));
    QCOMPARE(last, QString("20.000"));
    QCOMPARE(e.r().ComplexOn, std::uint8_t{1});
    QCOMPARE(e.r().NbCompx, 3);
    // Two different quantities happen to be 20 here: the contribution typed in the editor and the
    // fraction worked out in the complex window.
    QCOMPARE(e.r().CompxContr, 20.0);
    QCOMPARE(e.r().CompxFract[3], 20.0);
    QVERIFY(std::fabs(e.r().CompxTau[3] - 0.3) < 1e-12);
  }

  void ZeroFieldAndSliderFollowEachOther() {
    Editing e;
    ScriptedPrompts p;
    int slider = 0;
    QString shown;
    bool disabled = false;
    p.ExpectDialog("ParameterEditor", [&](QDialog& d) {
      d.findChild<QTabWidget*>("pages")->setCurrentIndex(3);
      Type(&d, "zero.value", "300");
      slider = d.findChild<QSlider*>("zero.slider")->value();
      // 205 differs from the 300 just typed, so the field can show it only by following the
      // slider.
      d.findChild<QSlider*>("zero.slider")->setValue(205);
      shown = TextOf(&d, "zero.value");
      Click(&d, "zero.from.1");
      // The first option of the zero's button group takes the slider out of use; this must be read
      // before cancel closes the window.
      disabled = !d.findChild<QSlider*>("zero.slider")->isEnabled();
      d.findChild<QPushButton*>("cancel")->click();
    });
    QVERIFY(!e.Run(p));
    QCOMPARE(slider, 300);
    QCOMPARE(shown, QString("205"));
    QVERIFY(disabled);
  }

  // The count axis reaches 1.1 x the peak, and each slider spans its axis:
  // a handle stands at the channel (or count) it sets.
  void TheZeroPageSlidersSpanTheChartsAxes() {
    Editing e;
    ScriptedPrompts p;
    double top = 0;
    QRect plot, zero, backgr;
    int half = 0;
    p.ExpectDialog("ParameterEditor", [&](QDialog& d) {
      d.resize(900, 560);
      d.findChild<QTabWidget*>("pages")->setCurrentIndex(3);
      // The chart and sliders take their final places only once the page is shown and its events
      // are handled, so the geometry is read after a short wait.
      QTest::qWait(50);
      auto* chart = d.findChild<SpectrumChart*>();
      top = qobject_cast<QValueAxis*>(chart->chart()->axes(Qt::Vertical).front())->max();
      // Plot area and sliders have different parents; mapping all of them to the dialog's
      // coordinates makes their edges comparable.
      plot = QRect(chart->mapTo(&d, chart->PlotArea().topLeft()), chart->PlotArea().size());
      auto* z = d.findChild<QSlider*>("zero.slider");
      auto* b = d.findChild<QSlider*>("background.slider");
      zero = QRect(z->mapTo(&d, QPoint(0, 0)), z->size());
      backgr = QRect(b->mapTo(&d, QPoint(0, 0)), b->size());
      // The middle of a handle cannot reach the slider's ends: it stops half a handle short. With
      // a 16 pixel handle, a plot starting at x = 100 needs a slider starting at x = 92.
      half = z->style()->pixelMetric(QStyle::PM_SliderLength, nullptr, z) / 2;
      d.findChild<QPushButton*>("cancel")->click();
    });
    QVERIFY(!e.Run(p));
    QCOMPARE(top, 1.1 * e.In.Ws.Summary.PeakCount);
    // Two pixels of slack take up the rounding of the halved handle and of the plot area.
    QVERIFY2(std::abs(zero.left() + half - plot.left()) <= 2 && std::abs(zero.right() - half - plot.right()) <= 2,
             qPrintable(QString("slider %1..%2, axis %3..%4").arg(zero.left()).arg(zero.right()).arg(plot.left()).arg(plot.right())));
    QVERIFY2(std::abs(backgr.top() + half - plot.top()) <= 2 && std::abs(backgr.bottom() - half - plot.bottom()) <= 2,
             qPrintable(QString("slider %1..%2, axis %3..%4").arg(backgr.top()).arg(backgr.bottom()).arg(plot.top()).arg(plot.bottom())));
  }

  void TheEtlaPageStoresTheInternalFormAndComesBackAsTyped() {
    Editing e(ModelKind::Etla);
    TParamRecord& r = e.r();
    r.EtlaKind() = 3;
    r.NbComp = 4;
    // The slot counts add up to NbComp, 2 + 0 + 2 = 4. The plain components follow the Ps slots,
    // so their lifetimes are Tau[3] and Tau[4].
    r.StoredPsSlots() = 2, r.StoredLocalizingSlots() = 0, r.StoredPlainSlots() = 2;
    r.Ints[1] = 12.5, r.FixInts[1] = 1;
    r.Tau[1] = 2.1, r.CompxTau[1] = 1.4, r.Sigma[1] = 6.5;
    r.EthaInf() = 1.2, r.Etha0() = 0.6, r.IoIp() = 3;
    r.SecondPhase() = 30, r.SecondPhaseTau() = 1.8;
    r.Tau[3] = 0.16, r.Tau[4] = 0.38;
    ScriptedPrompts p;
    bool hidden = false;
    p.ExpectDialog("ParameterEditor",
                   [&](QDialog& d) {
                     // With the ETLA model the ordinary sample rows are not there at all, so the
                     // lookup finds nothing.
                     hidden = d.findChild<QLineEdit*>("sample[1].intensity") == nullptr;
                     Type(&d, "etla.ps_tau_inf", "2.2");
                     // Every intensity fixed: refused.
                     for (const char* box : {"etla.fix_eplus_intensity", "etla.plain[1].fix_intensity",
                                             "etla.plain[2].fix_intensity"})
                       Click(&d, box);
                     // Ints[1] was already fixed in the record, so the three boxes just ticked
                     // leave no intensity free. Clicking one of them again unticks it, and the
                     // second OK passes.
                     PressOk(d);
                     Click(&d, "etla.plain[2].fix_intensity");
                     PressOk(d);
                   })
        .ExpectMessage("At least one intensity has to be free");
    QVERIFY(e.Run(p));
    QVERIFY(hidden);
    QCOMPARE(r.NbComp, 4);
    QCOMPARE(r.StoredPsSlots(), 2.0);
    // The internal form holds a ratio less one: 2.2 / 1.4 - 1 = 0.5714, using the 2.2 typed in the
    // window and not the 2.1 it opened with. EthaInf likewise becomes 2 / 1.2 - 1 = 0.6667.
    QVERIFY(std::fabs(r.CompxTau[1] - (2.2 / 1.4 - 1)) < 1e-12);
    QVERIFY(std::fabs(r.EthaInf() - (2 / 1.2 - 1)) < 1e-12);
    // EtlaToUser converts in place, so it works on a copy and r keeps the internal form. Going
    // back, 2.2 / 1.5714 = 1.4 and 2 / 1.6667 = 1.2.
    TParamRecord user = r;
    EtlaToUser(user);
    QVERIFY(std::fabs(user.CompxTau[1] - 1.4) < 1e-12);
    QVERIFY(std::fabs(user.EthaInf() - 1.2) < 1e-12);
    QCOMPARE(user.Tau[1], 2.2);
  }
};

// The test class is declared in a .cpp file, so its moc output has to be included here, after the
// class, for its slots to be found and linked.
QTEST_MAIN(ParameterEditorTest)
#include "parameter_editor_test.moc"
