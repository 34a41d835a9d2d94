// The roads on which a user of the window program lost a result or fitted
// another spectrum than the one named: each driven through the real windows,
// with only the boxes, file dialogs and clicks scripted.
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTextBrowser>
#include <QToolBar>
#include <QtTest>

#include <fstream>
#include <vector>

#include "base/text.h"
#include "ui/main_window.h"
#include "ui/sample_spectrum.h"
#include "ui/testing/dialogs_test_support.h"
#include "ui/testing/prompts_test_support.h"
#include "ui/testing/window_session_test_support.h"

using namespace vor;
using namespace vor::ui;
using namespace vor::ui::test;

namespace {

struct Program : WindowSession {
  // The sample spectrum of known content as a file of the data folder.
  QString Sample(const QString& name, const std::string& title) const {
    const QString path = Data(name);
    std::ofstream(path.toStdString(), std::ios::binary) << SampleSpectrumFile({}, title);
    return path;
  }
  const Workspace& ws() const { return Window->State(); }
  QString Caption() const { return Window->windowTitle(); }
};

// The range window from channel `left` to the end.
void RangeFrom(QDialog& d, int left) {
  auto* right = d.findChild<QWidget*>("rightLimit")->findChild<QScrollBar*>("bar");
  right->setValue(right->maximum());
  d.findChild<QWidget*>("leftLimit")->findChild<QScrollBar*>("bar")->setValue(left);
  Ok(d);
}

void Cancel(QDialog& d) { d.findChild<QPushButton*>("cancel")->click(); }

// The editor with free components of these starting lifetimes, then OK.
ScriptedPrompts::DialogAction Lifetimes(std::vector<QString> taus, bool leftTail = false) {
  return [taus, leftTail](QDialog& d) {
    d.findChild<QSpinBox*>("sample.count")->setValue(static_cast<int>(taus.size()));
    for (std::size_t k = 0; k < taus.size(); ++k)
      Type(&d, qPrintable(QString("sample[%1].lifetime").arg(k + 1)), taus[k]);
    if (leftTail) {
      d.findChild<QCheckBox*>("resolution.components[1].left_on")->click();
      Type(&d, "resolution.components[1].tau_left", "0.05");
    }
    Ok(d);
  };
}

// Main on `spectrum` from a new set, up to the start of the run.
void ScriptMain(Program& p, const QString& spectrum, std::vector<QString> taus, bool leftTail = false) {
  p.Prompts.ExpectDialog("SpectrumSource", Choose(1))
      .ExpectOpen(spectrum)
      .ExpectDialog("RangeWindow", [](QDialog& d) { RangeFrom(d, 150); })
      .ExpectDialog("ParameterSource", Choose(2))
      .ExpectDialog("ParameterEditor", Lifetimes(std::move(taus), leftTail));
}

// Where the tool bar shows `c`'s button now, in the tool bar's coordinates.
QRect Place(const Program& p, Command c) {
  return p.Window->findChild<QToolBar*>("SpeedButtons")->widgetForAction(p.Window->Button(c))->geometry();
}

}  // namespace

class WorkKeepingTest : public QObject {
  Q_OBJECT

 private slots:
  // One session of a physicist's morning: a fit, a request abandoned on
  // another file, a new set, and a closing box dismissed with Escape.
  void TheCaptionTheDataAndTheResultStayTogether() {
    Program p;
    const QString first = p.Sample("first.dat", "First sample");
    const QString second = p.Sample("second.dat", "Second sample");
    const std::vector<Command> idle = {Command::OpenBase, Command::CreateBase, Command::ShowBase, Command::Main,
                                       Command::Help,     Command::Exit};
    QVERIFY(QTest::qWaitForWindowExposed(p.Window.get()));
    QCoreApplication::processEvents();
    std::vector<QRect> idlePlaces;
    for (Command c : idle) idlePlaces.push_back(Place(p, c));
    std::vector<QRect> runningPlaces;
    connect(p.Window->OutputArea(), &QPlainTextEdit::textChanged, p.Window.get(), [&] {
      if (runningPlaces.empty() && p.Window->OutputArea()->toPlainText().contains("ITERATION"))
        for (Command c : {Command::Stop, Command::Cancel}) runningPlaces.push_back(Place(p, c));
    });
    ScriptMain(p, first, {"0.15", "0.5", "2.0"}, true);
    p.Item(Command::Main);
    p.WaitForTheRun();
    CHECK_SCRIPT(p);
    QVERIFY(p.Window->Commands().Tails().Left[0]);
    const QString caption = "ANALYSED SPECTRUM:  first.dat   /ACTIVE DATA BASE: None";
    QCOMPARE(p.Caption(), caption);

    // Stop and Cancel stood where no button is once the fit has ended: a late
    // click there opened Open Base.
    QCOMPARE(runningPlaces.size(), std::size_t{2});
    for (const QRect& running : runningPlaces)
      for (std::size_t k = 0; k < idle.size(); ++k) {
        QVERIFY2(!running.intersects(idlePlaces[k]), qPrintable(QString::number(k)));
        QVERIFY(!running.intersects(Place(p, idle[k])));
      }

    // Main on another file, abandoned at "Model Parameters": the caption, the
    // spectrum and the record stay those of the result still shown.
    const TParamRecord result = p.ws().Previous;
    p.Prompts.ExpectMessage("Save the current parameters ?", Reply::No)
        .ExpectDialog("SpectrumSource", Choose(1))
        .ExpectOpen(second)
        .ExpectDialog("RangeWindow", Ok)
        .ExpectDialog("ParameterSource", Cancel);
    p.Item(Command::Main);
    CHECK_SCRIPT(p);
    QCOMPARE(p.Caption(), caption);
    QCOMPARE(QString::fromStdString(p.ws().SpectrumFile), first);
    QCOMPARE(p.ws().Working.SpectrumTitle.text(), std::string("First sample"));
    QCOMPARE(p.ws().Working.FirstChan, 150);

    // "Crrrent Data" is the spectrum the caption names; "New" is a new set,
    // without the last fit's tail.
    p.Prompts.ExpectMessage("Save the current parameters ?", Reply::No)
        .ExpectDialog("SpectrumSource", Choose(0))
        .ExpectDialog("ParameterSource", Choose(2))
        .ExpectDialog("ParameterEditor", [&](QDialog& d) {
          QCOMPARE(QString::fromStdString(p.ws().SpectrumFile), first);
          QCOMPARE(p.ws().Working.SpectrumTitle.text(), std::string("First sample"));
          QVERIFY(!d.findChild<QCheckBox*>("resolution.components[1].left_on")->isChecked());
          Cancel(d);
        });
    p.Item(Command::Main);
    CHECK_SCRIPT(p);
    QCOMPARE(p.Caption(), caption);
    QVERIFY(p.Window->Commands().Tails().Left[0]);  // cancelled: the fit's own stays

    // Escape on the closing question is no answer: the window and the result stay.
    p.Prompts.ExpectMessage("The resulting parameters not saved. Save them now?", Reply::Closed);
    QVERIFY(!p.Window->close());
    CHECK_SCRIPT(p);
    QVERIFY(p.Window->isVisible());
    QCOMPARE(std::memcmp(&p.ws().Previous, &result, sizeof result), 0);
    QVERIFY(!p.Window->Commands().ResultsSaved());
    p.Prompts.ExpectMessage("The resulting parameters not saved. Save them now?", Reply::No);
    QVERIFY(p.Window->close());
    CHECK_SCRIPT(p);
  }

  // A fit that ran off leaves infinities in its record; Repeat starts from
  // the set the user accepted instead.
  void RepeatAfterARunOffStartsFromTheAcceptedSet() {
    Program p;
    ScriptMain(p, p.Spike(), {"0.15", "0.5", "2.0"});
    p.Prompts.ExpectMessage("the fit ran off: lifetime ");
    p.Item(Command::Main);
    p.WaitForTheRun();
    CHECK_SCRIPT(p);
    QVERIFY(p.Window->MenuItem(Command::Repeat)->isEnabled());
    QStringList fields;
    std::vector<double> taus;
    p.Prompts.ExpectDialog("ParameterEditor", [&](QDialog& d) {
      for (const QLineEdit* e : d.findChildren<QLineEdit*>())
        if (e->isVisible()) fields << e->objectName() + "=" + e->text();
      for (int k = 1; k <= 3; ++k) taus.push_back(TextOf(&d, qPrintable(QString("sample[%1].lifetime").arg(k))).toDouble());
      Cancel(d);
    });
    p.Item(Command::Repeat);
    CHECK_SCRIPT(p);
    QVERIFY(!fields.isEmpty());
    for (const QString& f : fields)
      QVERIFY2(!f.contains("inf", Qt::CaseInsensitive) && !f.contains("nan", Qt::CaseInsensitive), qPrintable(f));
    QCOMPARE(taus, (std::vector<double>{0.15, 0.5, 2.0}));
  }

  // A walkthrough stands beside the dialogs it describes and ends with the program.
  void AnExampleNeverCoversItsDialogsAndClosesWithTheProgram() {
    Program p;
    p.Window->Examples().Start(1);
    TFormExample& example = p.Window->Examples().Window(1);
    QVERIFY(example.isVisible() && !example.isMaximized());
    // Below the tool bar, which it must not hide.
    const QWidget* bar = p.Window->findChild<QToolBar*>("SpeedButtons");
    QVERIFY(example.frameGeometry().top() >= bar->mapToGlobal(QPoint(0, bar->height())).y());
    bool looked = false;
    p.Prompts.ExpectDialog("SpectrumSource", [&](QDialog& d) {
      looked = true;
      QVERIFY(!d.frameGeometry().intersects(example.frameGeometry()));
      Cancel(d);
    });
    p.Item(Command::Main);
    CHECK_SCRIPT(p);
    QVERIFY(looked);
    // Exit: nothing to save; the walkthrough goes too, so the program ends.
    // It is no window of its own for the program's end either: it belongs
    // to the main window, whose close is the last one.
    QCOMPARE(example.parentWidget(), static_cast<QWidget*>(p.Window.get()));
    QVERIFY(p.Window->close());
    QVERIFY(!example.isVisible());
  }
};

QTEST_MAIN(WorkKeepingTest)
#include "work_keeping_test.moc"
