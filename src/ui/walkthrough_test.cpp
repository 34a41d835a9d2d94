// The example walkthroughs as a user follows them: the real commands of the
// main window and the real windows of each request, in the order the pages tell,
// on the example spectra that ship with the program. After every point where a
// walkthrough advances, the page shown must be the one that tells the next step,
// and the results must be those the pages describe.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTableWidget>
#include <QtTest>

#include <cmath>
#include <filesystem>

#include "base/testing/test_folder.h"
#include "params/pdb.h"
#include "ui/choice_windows.h"
#include "ui/example_window.h"
#include "ui/main_window.h"
#include "ui/screenshots_help.h"
#include "ui/testing/dialogs_test_support.h"
#include "ui/testing/prompts_test_support.h"
#include "ui/testing/ui_test_support.h"
#include "ui/testing/window_session_test_support.h"

using namespace vor;
using namespace vor::ui;
using namespace vor::ui::test;

namespace {

// The pages a walkthrough of the session's window shows.
struct Session : WindowSession {
  // Number of the walkthrough, from 1. PageName() puts it into the page names, so it must match
  // the window whose pages are recorded.
  int Example = 0;
  // Kept as a full list and not just the latest page, because the tests compare the whole sequence
  // at their end and so notice a page that was skipped or shown twice.
  QStringList Shown;  // every page shown, in order

  // The connection is made before the walkthrough is started, so that page 0 is recorded too. The
  // lambda holds `this`, so a session has to stay where it was built and must not be copied or
  // moved.
  explicit Session(int k) : Example(k) {
    QObject::connect(&Window->Examples().Window(k), &TFormExample::PageChanged,
                     [this](const QString& page) { Shown << page; });
  }
  // The page the walkthrough shows now: "Exa1_7", say.
  QString Page() const { return Shown.isEmpty() ? QString() : QFileInfo(Shown.back()).completeBaseName(); }
  // Gives the form that Page() returns: in example 1, PageName(7) is "Exa1_7", and Page() reduces
  // "Examp1/Exa1_7.rtf" to the same text by dropping folder and extension.
  QString PageName(int step) const { return QString("Exa%1_%2").arg(Example).arg(step); }
};

// A macro and not a function, so that a failure is reported at the line of the caller and QCOMPARE
// leaves the caller itself. Inside a lambda it leaves just that lambda, and the test function goes
// on.
#define CHECK_PAGE(session, step) QCOMPARE((session).Page(), (session).PageName(step))

// A window that must come up while page `step` is shown, then `act`.
ScriptedPrompts::DialogAction At(Session& s, int step, std::function<void(QDialog&)> act) {
  // The returned action runs later, when the window comes up, so `step` and `act` are copied while
  // the session is held by reference and must outlive the script. On a wrong page QCOMPARE returns
  // before `act`, and the window is then not answered here.
  return [&s, step, act](QDialog& d) {
    QCOMPARE(s.Page(), s.PageName(step));
    act(d);
  };
}

// The lifetimes of the result, in the order of its components.
std::vector<double> Lifetimes(const TParamRecord& r) {
  // Tau counts from 1 and the vector from 0, so found[0] in a test is Tau[1] of the record.
  std::vector<double> t;
  for (int k = 1; k <= r.NbComp; ++k) t.push_back(r.Tau[k]);
  return t;
}

// The component of `r` whose lifetime is nearest `tau`, from 1.
int NearestComponent(const TParamRecord& r, double tau) {
  // Lets a test look up a component by its physical value instead of relying on the order of the
  // fit. The strict comparison keeps the lower index on a tie, and a record with one component or
  // none gives 1.
  int best = 1;
  for (int k = 2; k <= r.NbComp; ++k)
    if (std::abs(r.Tau[k] - tau) < std::abs(r.Tau[best] - tau)) best = k;
  return best;
}

// `rel` is a fraction of `truth`, which must be positive, since a negative one would make the
// bound negative and the answer false. Near(x, 0.230, 0.03) allows a distance of 0.0069, so x may
// lie from 0.2231 to 0.2369.
bool Near(double value, double truth, double rel) { return std::abs(value - truth) <= rel * truth; }

// Text for failure messages, such as "1.6600, 0.3800, 0.1100", so that a failed fit shows what it
// found instead.
QString Shown(const std::vector<double>& v) {
  QStringList t;
  for (double x : v) t << QString::number(x, 'f', 4);
  return t.join(", ");
}

// Ticks the rows of the component selection window.
std::function<void(QDialog&)> Tick(std::vector<int> rows) {
  // The rows are copied into the action, because the list given to Tick is gone by the time the
  // window opens. The numbers are those in the object names of the check boxes, and the action
  // also closes the window with Ok.
  return [rows](QDialog& d) {
    for (int k : rows) d.findChild<QCheckBox*>(QString("row%1").arg(k))->setChecked(true);
    Ok(d);
  };
}

// The row of the editor's sample grid whose lifetime text is nearest `tau`.
int EditorRowOf(QDialog& editor, double tau) {
  // Rows count from 1, so 0 is returned just when no row was taken, as with an empty grid. With
  // rows of 4.20, 1.20, 0.42 and 0.17, a `tau` of 0.41 narrows the gap from 3.79 to 0.79 to 0.01,
  // and the answer is row 3.
  int best = 0;
  double gap = 1e9;
  for (int k = 1; k <= editor.findChild<QSpinBox*>("sample.count")->value(); ++k) {
    const double t = TextOf(&editor, qPrintable(QString("sample[%1].lifetime").arg(k))).toDouble();
    // The comma operator puts both assignments under the one `if`; gap and best have to change
    // together.
    if (std::abs(t - tau) < gap) gap = std::abs(t - tau), best = k;
  }
  return best;
}

// A base "Example1.PDB" holding the result of `spectrum` fitted from
// `paramsJson` (by the automatic search when `automatic`), as example 1 leaves it.
QString BaseOfExampleOne(const Session& s, const char* spectrum, const char* paramsJson, bool automatic) {
  // The fit runs in a workspace of its own and reaches the window under test solely through the
  // base file. An empty name reports that the fit failed, and the callers check for it before they
  // start the walkthrough.
  const QString base = s.Result("Example1.PDB");
  TestFolder temp;
  Workspace ws;
  const std::string failure =
      FitWithoutWindows(ws, Walkthrough(spectrum).toStdString(), temp.path().string() + "/", paramsJson, automatic);
  // FitWithoutWindows reports success by an empty text; on anything else no base is created.
  if (!failure.empty()) return {};
  CreateBase(base.toStdString());
  // The finished fit is taken from ws.Previous, not from the working set.
  AppendRecord(base.toStdString(), ws.Previous, EtlaForm::User);
  return base;
}

// The reference fitted with its source components (step 15 of example 1).
constexpr const char* kReferenceStep = R"({"model": "none",
  "sample": [{"intensity": 100, "lifetime": 0.110, "fix_lifetime": true}],
  "source": {"contribution": 12.13, "components": [{"lifetime": 1.66, "fix_lifetime": true},
             {"intensity": 95.2, "lifetime": 0.379, "fix_lifetime": true}]},
  "resolution": {"from": "estimate", "components": [{"fwhm": 0.230}]}})";

// PTFE by the automatic search with that correction fixed (step 22 of example 1).
constexpr const char* kPtfeStep = R"({"model": "none",
  "source": {"contribution": 12.10, "fix_contribution": true,
             "components": [{"lifetime": 1.66, "fix_lifetime": true},
                            {"intensity": 95.17, "fix_intensity": true, "lifetime": 0.379, "fix_lifetime": true}]},
  "resolution": {"from": "estimate", "components": [{"fwhm": 0.230, "fix_fwhm": true}]}})";

}  // namespace

// Each slot plays one walkthrough from its menu item to its last page. The pattern repeats: queue
// the windows to expect, press the command that brings them up, wait for the run, then check page
// and results. The queue has to be filled before the command, because the windows open while it is
// being carried out. Examples 2 and 3 build the base they need themselves, so no slot depends on
// another having run.
class WalkthroughTest : public QObject {
  Q_OBJECT

 private slots:
  // One long session in which each fit starts from the one before: the reference gives the source
  // correction, PTFE is then searched with it, and joining, splitting and spreading components all
  // work on that result. A step that goes wrong early therefore shows up in the later ones too.
  void ExampleOne() {
    Session s(1);
    s.Window->HelpItem("Example&1")->trigger();
    TFormExample& page = s.Window->Examples().Window(1);
    CHECK_PAGE(s, 0);
    page.NextButton()->click();
    // This page has no step number, so its name is compared directly instead of through
    // CHECK_PAGE.
    QCOMPARE(s.Page(), QString("Exa1_not"));
    page.NextButton()->click();
    CHECK_PAGE(s, 1);

    // Steps 1-2: a new base.
    const QString base = s.Result("Example1.PDB");
    // The callback looks at the page while the file name is being asked for, and the check after
    // Press looks once the command is done. Together they pin down the moment at which the
    // walkthrough moves from 2 to 3.
    s.Prompts.ExpectSave(base, [&] { CHECK_PAGE(s, 2); });
    s.Press(Command::CreateBase);
    CHECK_PAGE(s, 3);

    // Steps 3-9: Auto on the reference from a new set.
    s.Prompts.ExpectDialog("SpectrumSource", At(s, 4, Choose(1)))
        .ExpectOpen(Walkthrough("Mo_reference.dat"), [&] { CHECK_PAGE(s, 5); })
        .ExpectDialog("RangeWindow", At(s, 6, Ok))
        .ExpectDialog("ParameterSource", At(s, 7, Choose(2)))
        .ExpectDialog("ParameterEditor", At(s, 8, [](QDialog& d) {
                        // The Source page comes first in an automatic search.
                        QCOMPARE(TextOf(&d, "source.contribution").toDouble(), 0.0);
                        Ok(d);
                      }));
    s.Press(Command::Auto);
    // Results may be read only after this wait, because the fit goes on after Press has returned.
    s.WaitForTheRun();
    CHECK_PAGE(s, 9);
    const std::vector<double> found = Lifetimes(s.Result());
    // The size is tested first, since the && then keeps the indexing from running past a shorter
    // result. The order counts here too: the later steps pick the source components by rows 1 and
    // 2.
    QVERIFY2(
        found.size() == 3 && Near(found[0], 1.66, 0.15) && Near(found[1], 0.38, 0.05) && Near(found[2], 0.110, 0.03),
        qPrintable(Shown(found)));
    QVERIFY(Near(s.Result().FWHM[1], 0.230, 0.03));
    s.Press(Command::SaveResults);
    CHECK_PAGE(s, 10);

    // Step 10: the plot, then steps 11-14: the source components moved.
    s.Press(Command::Plot);
    QVERIFY(s.Window->PlotWindow());
    // Looking at the plot is not a step that advances the walkthrough, so the page must still be
    // 10 after it is closed.
    s.Window->PlotWindow()->findChild<QPushButton*>("closeButton")->click();
    CHECK_PAGE(s, 10);
    // Choose(0) keeps the current spectrum and the previous parameter set. The component selection
    // is queued after the editor because it opens from within it, on the click on "move"; the page
    // is then still 13 and turns to 14 only when the move is done.
    s.Prompts.ExpectDialog("SpectrumSource", At(s, 11, Choose(0)))
        .ExpectDialog("ParameterSource", At(s, 12, Choose(0)))
        .ExpectDialog("ParameterEditor", At(s, 13,
                                            [&](QDialog& d) {
                                              Click(&d, "move");
                                              CHECK_PAGE(s, 14);
                                              // Rows 1 and 2, the lifetimes near 1.66 and 0.38,
                                              // have gone to the source, so the component found
                                              // third is now the first and only one of the sample.
                                              Type(&d, "sample[1].lifetime", "0.110");
                                              Click(&d, "sample[1].fix_lifetime");
                                              // A click toggles the box. The contribution and this
                                              // intensity are to be fitted in this run, as in
                                              // kReferenceStep, which fixes neither of them.
                                              Click(&d, "source.fix_contribution");
                                              Click(&d, "source.components[2].fix_intensity");
                                              Ok(d);
                                            }))
        .ExpectDialog("SelectComponents", At(s, 13, Tick({1, 2})));
    s.Press(Command::Main);
    s.WaitForTheRun();
    CHECK_PAGE(s, 15);
    // Three components were found and two were moved, which leaves one in the sample and two in
    // the source.
    QCOMPARE(s.Result().NbComp, 1);
    QCOMPARE(s.Result().NbSource, 2);
    // Two percent of 12.1 is 0.242, so the contribution may lie from about 11.86 to 12.34. The
    // next check bounds its deviation from both sides, so that neither a missing nor a large one
    // passes.
    QVERIFY2(Near(s.Result().SourceContr, 12.1, 0.02), qPrintable(QString::number(s.Result().SourceContr)));
    QVERIFY(s.Result().DevSourceContr > 0.02 && s.Result().DevSourceContr < 0.15);
    s.Press(Command::SaveResults);
    CHECK_PAGE(s, 16);

    // Steps 16-22: Auto on PTFE with the correction fixed.
    s.Prompts.ExpectDialog("SpectrumSource", At(s, 17, Choose(1)))
        .ExpectOpen(Walkthrough("PTFE.dat"), [&] { CHECK_PAGE(s, 18); })
        .ExpectDialog("RangeWindow", At(s, 19, Ok))
        .ExpectDialog("ParameterSource", At(s, 20, Choose(0)))
        .ExpectDialog("ParameterEditor", At(s, 21, [](QDialog& d) {
                        // The values come from the reference fit through the previous set. These
                        // three clicks hold the source contribution, the intensity within the
                        // source and the resolution width, so that the search cannot trade them
                        // against the sample components.
                        Click(&d, "source.fix_contribution");
                        Click(&d, "source.components[2].fix_intensity");
                        Click(&d, "resolution.components[1].fix_fwhm");
                        Ok(d);
                      }));
    s.Press(Command::Auto);
    s.WaitForTheRun();
    CHECK_PAGE(s, 22);
    const TParamRecord four = s.Result();
    QCOMPARE(four.NbComp, 4);
    // With a tolerance of 10 % the four ranges do not overlap: 0.42 allows 0.378 to 0.462, and
    // 0.17 allows 0.153 to 0.187. Four matches therefore mean four different components, in
    // whatever order the fit lists them.
    for (double truth : {4.20, 1.20, 0.42, 0.17})
      QVERIFY2(Near(four.Tau[NearestComponent(four, truth)], truth, 0.1), qPrintable(Shown(Lifetimes(four))));
    // The later steps build on this limit: the fit with joined components must come out above 1.1.
    QVERIFY(four.FitVariance < 1.05);
    s.Press(Command::SaveResults);
    CHECK_PAGE(s, 23);

    // Steps 23-28: two components joined; the fit gets worse.
    s.Prompts.ExpectDialog("SpectrumSource", At(s, 24, Choose(0)))
        .ExpectDialog("ParameterSource", At(s, 25, Choose(0)))
        .ExpectDialog("ParameterEditor", At(s, 26,
                                            [&](QDialog& d) {
                                              Click(&d, "join");
                                              CHECK_PAGE(s, 27);
                                              QCOMPARE(d.findChild<QSpinBox*>("sample.count")->value(), 3);
                                              Ok(d);
                                            }))
        .ExpectDialog("SelectComponents", At(s, 26, [&](QDialog& d) {
                        // The selection window is a child of the editor, so its parent gives
                        // access to the grid. The check makes sure that row 3 is the component
                        // near 0.41 before the fixed rows 3 and 4 are ticked.
                        QCOMPARE(EditorRowOf(static_cast<QDialog&>(*d.parentWidget()), 0.41), 3);
                        // Tick returns an action, which is called at once here and also closes the
                        // window.
                        Tick({3, 4})(d);
                      }));
    s.Press(Command::Main);
    s.WaitForTheRun();
    CHECK_PAGE(s, 28);
    QCOMPARE(s.Result().NbComp, 3);
    QVERIFY2(s.Result().FitVariance > 1.1, qPrintable(QString::number(s.Result().FitVariance)));
    // Kept because the next run replaces the result, and the split fit is to be compared with this
    // one.
    const double worse = s.Result().FitVariance;

    // Steps 28-34: not saved; split back into four.
    s.Prompts.ExpectMessage("Save the current parameters ?", Reply::No, [&] { CHECK_PAGE(s, 29); })
        .ExpectDialog("SpectrumSource", At(s, 30, Choose(0)))
        .ExpectDialog("ParameterSource", At(s, 31, Choose(0)))
        .ExpectDialog("ParameterEditor", At(s, 32,
                                            [&](QDialog& d) {
                                              Click(&d, "split");
                                              CHECK_PAGE(s, 33);
                                              QCOMPARE(d.findChild<QSpinBox*>("sample.count")->value(), 4);
                                              Ok(d);
                                            }))
        .ExpectDialog("SplitComponent", At(s, 32, [&](QDialog& d) {
                        // The row is looked up by its lifetime because the component to split is
                        // the joined one, wherever it stands in the grid. Radio buttons are used
                        // in this window, so just one row can be chosen, unlike in Tick.
                        const int row = EditorRowOf(static_cast<QDialog&>(*d.parentWidget()), 0.59);
                        d.findChild<QRadioButton*>(QString("row%1").arg(row))->setChecked(true);
                        Ok(d);
                      }));
    s.Press(Command::Main);
    s.WaitForTheRun();
    CHECK_PAGE(s, 34);
    const TParamRecord again = s.Result();
    QCOMPARE(again.NbComp, 4);
    // The variance must drop by more than 0.1, not merely drop: had the joined fit ended at 1.15,
    // this one would have to be below 1.05.
    QVERIFY(again.FitVariance < worse - 0.1);
    for (double truth : {4.20, 1.20, 0.42, 0.17})
      QVERIFY2(Near(again.Tau[NearestComponent(again, truth)], truth, 0.1), qPrintable(Shown(Lifetimes(again))));
    s.Press(Command::SaveResults);
    CHECK_PAGE(s, 35);

    // Steps 35-37: Repeat with the longest component continuous.
    s.Prompts.ExpectDialog("ParameterEditor", At(s, 35, [&](QDialog& d) {
                             // Repeat asks for neither spectrum nor parameter source, so the
                             // editor is the one window in the script. Here the action receives
                             // the editor itself, and no parent has to be looked up.
                             const int row = EditorRowOf(d, 4.2);
                             // Index 1 makes the component a continuous one, which the result
                             // confirms through SigmaOn. The dispersion typed below is just the
                             // start value of the fit.
                             d.findChild<QComboBox*>(QString("sample[%1].kind").arg(row))->setCurrentIndex(1);
                             Type(&d, qPrintable(QString("sample[%1].dispersion").arg(row)), "0.3");
                             Ok(d);
                           }));
    s.Press(Command::Repeat);
    s.WaitForTheRun();
    CHECK_PAGE(s, 36);
    const TParamRecord spread = s.Result();
    const int o = NearestComponent(spread, 4.2);
    QVERIFY(spread.SigmaOn[o]);
    // Not determined: the deviation is a large part of the value, the fit no better.
    QVERIFY2(spread.DevSigma[o] > 0.2 * spread.Sigma[o], qPrintable(QString::number(spread.DevSigma[o])));
    QVERIFY(std::abs(spread.FitVariance - again.FitVariance) < 0.01);
    s.Press(Command::SaveResults);
    CHECK_PAGE(s, 37);
    // The walkthrough must also have ended by itself on its last page.
    QVERIFY(!s.Window->Examples().State().Walk(1).Active());
    CHECK_SCRIPT(s);

    // Every page from the first to the last, each once, in order; the base holds each saved step.
    QStringList expected{"Examp1/Exa1_0.rtf", "Examp1/Exa1_not.rtf"};
    for (int k = 1; k <= 37; ++k) expected << QString("Examp1/Exa1_%1.rtf").arg(k);
    // Comparing all 39 pages catches what CHECK_PAGE cannot see, such as a page shown twice or one
    // that passed by while a command was running.
    QCOMPARE(s.Shown, expected);
    // The braces give the number the type of size(), since QCOMPARE wants both sides to be of the
    // same type.
    QCOMPARE(ReadAllRecords(base.toStdString()).size(), std::size_t{5});  // steps 9, 15, 22, 34, 36
  }

  // Starts from a base with the four-component PTFE result, made without windows, and replaces two
  // of the components by one complex component. The first fit holds the lifetimes inside it and
  // fits the fraction, and the second does the reverse.
  void ExampleTwo() {
    Session s(2);
    // Needs the session to exist already, because the base goes into its result folder.
    const QString base = BaseOfExampleOne(s, "PTFE.dat", kPtfeStep, true);
    QVERIFY(!base.isEmpty());
    s.Window->HelpItem("Example&2")->trigger();
    CHECK_PAGE(s, 0);
    s.Window->Examples().Window(2).NextButton()->click();
    CHECK_PAGE(s, 1);

    // Steps 1-3: the base of example 1 opened.
    s.Prompts.ExpectOpen(base, [&] { CHECK_PAGE(s, 1); });
    s.Press(Command::OpenBase);
    // Page 2 comes and goes while the command runs, so it appears only in the list compared at the
    // end.
    CHECK_PAGE(s, 3);
    QVERIFY(s.Window->windowTitle().endsWith("Example1.PDB"));

    // Steps 3-12: PTFE from the stored set, the two o-Ps components as one complex component.
    const auto complexWindow = [](int step, Session& session, std::function<void(QDialog&)> fill) {
      return At(session, step, [fill](QDialog& d) {
        fill(d);
        Ok(d);
      });
    };
    // Choose(1) leads to a file name in both places: the spectrum is opened from a file, and the
    // parameters come from a base, whose viewer then lets the user pick the record.
    s.Prompts.ExpectDialog("SpectrumSource", At(s, 4, Choose(1)))
        .ExpectOpen(Walkthrough("PTFE.dat"), [&] { CHECK_PAGE(s, 5); })
        .ExpectDialog("RangeWindow", At(s, 6, Ok))
        .ExpectDialog("ParameterSource", At(s, 7, Choose(1)))
        .ExpectOpen(base, [&] { CHECK_PAGE(s, 8); })
        .ExpectDialog("BaseViewer", At(s, 8, [](QDialog& d) { d.findChild<QPushButton*>("main")->click(); }))
        .ExpectDialog("ParameterEditor", At(s, 9, [&](QDialog& d) {
                        // The rows are known only once the editor is open. The expectation for the
                        // selection window is therefore added here, and it must come before the
                        // click on "del" that opens that window.
                        const int o1 = EditorRowOf(d, 4.19), o2 = EditorRowOf(d, 1.11);
                        s.Prompts.ExpectDialog("SelectComponents", At(s, 9, Tick({o1, o2})));
                        Click(&d, "del");
                        Click(&d, "complex.present.1");
                        // Added before the click on "complex" below for the same reason: the
                        // window opens during that click.
                        s.Prompts.ExpectDialog("ComplexComponent", complexWindow(9, s, [](QDialog& c) {
                                                 c.findChild<QSpinBox*>("count")->setValue(2);
                                                 Type(&c, "complex.items[1].fraction", "30");
                                                 Type(&c, "complex.items[1].lifetime", "1.11");
                                                 Click(&c, "complex.items[1].fix_lifetime");
                                                 Type(&c, "complex.items[2].lifetime", "4.19");
                                                 Click(&c, "complex.items[2].fix_lifetime");
                                               }));
                        Click(&d, "complex");
                        CHECK_PAGE(s, 10);
                        Ok(d);
                      }));
    s.Press(Command::Main);
    s.WaitForTheRun();
    // The page was 10 when the editor closed, so 11 is shown between that moment and the end of
    // the run.
    CHECK_PAGE(s, 12);
    const TParamRecord first = s.Result();
    QVERIFY(first.ComplexOn);
    // Four components less the two deleted; the complex component is not counted in NbComp.
    QCOMPARE(first.NbComp, 2);
    // Two percent of 31.2 is 0.624, so about 30.58 to 31.82 passes.
    QVERIFY2(Near(first.CompxContr, 31.2, 0.02), qPrintable(QString::number(first.CompxContr)));
    // The total far better known than the 1.1 ns part of it (1.1 % in example 1).
    QVERIFY2(first.DevCompxContr > 0.05 && first.DevCompxContr < 0.5, qPrintable(QString::number(first.DevCompxContr)));
    // Five percent of 32 is 1.6. The start value of 30 typed above lies outside that range, so the
    // check passes only if the fit has moved the fraction.
    QVERIFY2(Near(first.CompxFract[1], 32, 0.05), qPrintable(QString::number(first.CompxFract[1])));
    s.Press(Command::SaveResults);
    CHECK_PAGE(s, 13);

    // Steps 13-20: the split and the short lifetimes fixed, the o-Ps lifetimes fitted.
    s.Prompts.ExpectDialog("SpectrumSource", At(s, 14, Choose(0)))
        .ExpectDialog("ParameterSource", At(s, 15, Choose(0)))
        .ExpectDialog("ParameterEditor", At(s, 16, [&](QDialog& d) {
                        // These two are the short lifetimes that were left when the o-Ps
                        // components were deleted.
                        Click(&d, "sample[1].fix_lifetime");
                        Click(&d, "sample[2].fix_lifetime");
                        s.Prompts.ExpectDialog("ComplexComponent", complexWindow(16, s, [](QDialog& c) {
                                                 // The fraction is now fixed at its fitted value. The
                                                 // two lifetime boxes were ticked in step 9 and the
                                                 // set was carried over, so the same clicks release
                                                 // them this time.
                                                 Click(&c, "complex.items[1].fix_fraction");
                                                 Click(&c, "complex.items[1].fix_lifetime");
                                                 Click(&c, "complex.items[2].fix_lifetime");
                                               }));
                        Click(&d, "complex");
                        CHECK_PAGE(s, 17);
                        Ok(d);
                      }));
    s.Press(Command::Main);
    s.WaitForTheRun();
    CHECK_PAGE(s, 19);
    const TParamRecord second = s.Result();
    // Both lifetimes started at the very values they are compared with, so these ranges alone
    // would say little. The deviation is checked as well to show that the first of them was
    // fitted.
    QVERIFY2(Near(second.CompxTau[1], 1.11, 0.05) && Near(second.CompxTau[2], 4.19, 0.02),
             qPrintable(QString("%1 %2").arg(second.CompxTau[1]).arg(second.CompxTau[2])));
    QVERIFY(second.DevCompxTau[1] > 0 && second.DevCompxTau[1] < 0.06);
    s.Press(Command::SaveResults);
    CHECK_PAGE(s, 20);
    QVERIFY(!s.Window->Examples().State().Walk(2).Active());
    CHECK_SCRIPT(s);
    QStringList expected{"Examp2/Exa2_0.rtf"};
    for (int k = 1; k <= 20; ++k) expected << QString("Examp2/Exa2_%1.rtf").arg(k);
    QCOMPARE(s.Shown, expected);
  }

  // The whole route runs under a single Series command: the primary spectrum is fitted, refused,
  // fitted again with a lifetime fixed, accepted, and then the series follows. The test gets no
  // turn in between, so all windows of both rounds have to be queued before the command is
  // pressed.
  void ExampleThree() {
    Session s(3);
    // This base holds the reference fit with one sample and two source components, the set from
    // which the primary spectrum starts.
    const QString reference = BaseOfExampleOne(s, "Mo_reference.dat", kReferenceStep, false);
    QVERIFY(!reference.isEmpty());
    s.Window->HelpItem("Example&3")->trigger();
    TFormExample& page = s.Window->Examples().Window(3);
    CHECK_PAGE(s, 0);
    page.NextButton()->click();
    CHECK_PAGE(s, 1);
    // From here on the actions of the user advance the walkthrough, so the button has to be gone.
    QVERIFY(!page.NextButton()->isVisible());

    QStringList files;
    // Gives names such as "series/PC_200K.dat" in rising temperature, the order in which the
    // records are compared below.
    for (const char* t : {"200", "250", "300", "350"}) files << Walkthrough("series/PC_") + t + "K.dat";
    const QString base = s.Result("PC_200K_Series.PDB");
    // Steps 1-9: the files, a new base, the primary spectrum from the reference set.
    s.Prompts
        .ExpectDialog("SeriesFiles", At(s, 2,
                                        [&](QDialog& d) {
                                          // This click asks for the files, which happens on page
                                          // 3, and the page must be 4 when it returns. The first
                                          // file given becomes the primary one, shown without its
                                          // folder.
                                          d.findChild<QPushButton*>("selectFiles")->click();
                                          CHECK_PAGE(s, 4);
                                          QCOMPARE(d.findChild<QLineEdit*>("primary")->text(), QString("PC_200K.dat"));
                                          Ok(d);
                                        }))
        .ExpectOpenMany(files, [&] { CHECK_PAGE(s, 3); })
        .ExpectDialog("SeriesBase", At(s, 5, Choose(2)))
        .ExpectSave(base, [&] { CHECK_PAGE(s, 6); })
        .ExpectDialog("RangeWindow", At(s, 6, Ok))
        .ExpectDialog("ParameterSource", At(s, 7, Choose(1)))
        .ExpectOpen(reference, [&] { CHECK_PAGE(s, 8); })
        .ExpectDialog("BaseViewer", At(s, 8, [](QDialog& d) { d.findChild<QPushButton*>("main")->click(); }))
        .ExpectDialog("ParameterEditor", At(s, 8,
                                            [](QDialog& d) {
                                              // In the reference set this lifetime is fixed, so
                                              // the click releases it. The first round fits it
                                              // freely, and the second round types 0.125 again and
                                              // fixes it there.
                                              Click(&d, "sample[1].fix_lifetime");
                                              // The reference has one sample component. The rows
                                              // for the second and third must exist before their
                                              // lifetimes can be typed.
                                              d.findChild<QSpinBox*>("sample.count")->setValue(3);
                                              Type(&d, "sample[1].lifetime", "0.125");
                                              Type(&d, "sample[2].lifetime", "0.39");
                                              Type(&d, "sample[3].lifetime", "1.8");
                                              // These three are free in the reference set and are
                                              // fixed here, so that the primary fit takes the
                                              // correction and the resolution as given.
                                              Click(&d, "source.fix_contribution");
                                              Click(&d, "source.components[2].fix_intensity");
                                              Click(&d, "resolution.components[1].fix_fwhm");
                                              Ok(d);
                                            }))
        // Steps 9-13: No, the primary spectrum again with the p-Ps lifetime fixed.
        .ExpectDialog("SeriesStart", At(s, 9,
                                        [](QDialog& d) {
                                          QVERIFY(d.findChild<QWidget*>("showGraphicPanel")->isVisible());
                                          Ok(d);  // " No" is preselected
                                        }))
        .ExpectMessage("Save the current parameters ?", Reply::No, [&] { CHECK_PAGE(s, 10); })
        .ExpectDialog("RangeWindow", At(s, 10, Ok))
        .ExpectDialog("ParameterSource", At(s, 11, Choose(0)))
        .ExpectDialog("ParameterEditor", At(s, 12,
                                            [](QDialog& d) {
                                              Type(&d, "sample[1].lifetime", "0.125");
                                              Click(&d, "sample[1].fix_lifetime");
                                              Ok(d);
                                            }))
        // Steps 13-14: Yes, and the bulk lifetime global.
        .ExpectDialog("SeriesStart", At(s, 13,
                                        [](QDialog& d) {
                                          // The cast relies on "SeriesStart" being the name of a
                                          // SeriesStartWindow; findChild would not give access to
                                          // SetYes.
                                          static_cast<SeriesStartWindow&>(d).SetYes(true);
                                          Ok(d);
                                        }))
        .ExpectDialog("SeriesSettings", At(s, 14, [](QDialog& d) {
                        auto* grid = d.findChild<QTableWidget*>("grid");
                        bool clicked = false;
                        for (int row = 0; row < grid->rowCount(); ++row) {
                          // The row is found by its label, so the test does not depend on how many
                          // parameters are listed before it.
                          if (!grid->item(row, 0)->text().startsWith("LIFETIME of sample comp. no. 2")) continue;
                          // A table receives its mouse events through the viewport, and
                          // visualItemRect gives the cell in the coordinates of that viewport.
                          QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                                            grid->visualItemRect(grid->item(row, 3)).center());
                          clicked = true;
                        }
                        // Without this check a changed label would let the series run with a
                        // separate bulk lifetime for each spectrum, and the failure would appear
                        // only in the records.
                        QVERIFY(clicked);
                        Ok(d);
                      }));
    s.Press(Command::Series);
    // The primary fit, then (after No) the primary fit again, then the series run.
    QTRY_VERIFY_WITH_TIMEOUT(s.Prompts.Dialogs().count("SeriesSettings") == 1 && !s.Window->Running(), kRunTimeout);
    CHECK_SCRIPT(s);
    CHECK_PAGE(s, 14);
    QVERIFY(!s.Window->Examples().State().Walk(3).Active());

    // The results the last page describes: one record per temperature, the o-Ps
    // lifetime rising as simulated, one common bulk lifetime.
    const std::vector<TParamRecord> records = ReadAllRecords(base.toStdString());
    // Checked before the loop, which indexes four records.
    QCOMPARE(records.size(), std::size_t{4});
    const double truth[] = {1.78, 1.90, 2.05, 2.26};
    for (std::size_t j = 0; j < 4; ++j) {
      const TParamRecord& r = records[j];
      // The lifetime was fixed, so it must come back as typed.
      QCOMPARE(r.Tau[1], 0.125);
      // Two percent around 1.78 and 1.90 gives ranges up to 1.816 and from 1.862, and the other
      // two lie apart as well. Passing all four therefore also proves that the lifetime rises from
      // record to record.
      QVERIFY2(Near(r.Tau[3], truth[j], 0.02), qPrintable(QString::number(r.Tau[3])));
      QVERIFY(Near(r.Tau[2], 0.39, 0.02));
      // A global parameter has one value for the whole series, so it is compared with the first
      // record for equality and not within a tolerance.
      QCOMPARE(r.Tau[2], records[0].Tau[2]);
    }
    QStringList expected{"Examp3/Exa3_0.rtf"};
    for (int k = 1; k <= 14; ++k) expected << QString("Examp3/Exa3_%1.rtf").arg(k);
    QCOMPARE(s.Shown, expected);
  }
};

// The macro supplies main() with the application object that widgets need. The class with Q_OBJECT
// is declared in this source file, so its moc output has to be included below, after the class.
QTEST_MAIN(WalkthroughTest)
#include "walkthrough_test.moc"
