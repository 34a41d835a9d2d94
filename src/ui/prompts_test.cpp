// The scripted prompts are the seam every window test stands on: a step answered
// out of order must be reported, never silently taken.
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <functional>

#include "ui/testing/prompts_test_support.h"

using vor::ui::Buttons;
using vor::ui::FileRequest;
using vor::ui::Reply;
using vor::ui::Tone;
using vor::ui::WidgetPrompts;
using vor::ui::test::ScriptedPrompts;

namespace {

// The real box of `buttons`, answered by `answer` once it is shown.
Reply RealBox(Buttons buttons, std::function<void(QMessageBox&)> answer) {
  QTimer::singleShot(0, [answer] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    QVERIFY(box);
    answer(*box);
  });
  WidgetPrompts prompts;
  return prompts.Message(nullptr, Tone::Confirmation, "The resulting parameters not saved. Save them now?", buttons);
}

void PressEscape(QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); }

}  // namespace

class PromptsTest : public QObject {
  Q_OBJECT
 private slots:
  void AnswersInOrderAndRunsWindowsWithoutTheirOwnLoop() {
    ScriptedPrompts p;
    p.ExpectMessage("Save the current", Reply::No)
        .ExpectOpen("/tmp/a.dat")
        .ExpectDialog("Editor", [](QDialog& d) { d.findChild<QPushButton*>("ok")->click(); });
    QCOMPARE(p.Message(nullptr, Tone::Confirmation, "Save the current parameters ?", Buttons::YesNoCancel),
             Reply::No);
    QCOMPARE(p.OpenFileName(nullptr, FileRequest{}), QString("/tmp/a.dat"));
    QDialog d;
    d.setObjectName("Editor");
    auto* ok = new QPushButton("OK", &d);
    ok->setObjectName("ok");
    QObject::connect(ok, &QPushButton::clicked, &d, &QDialog::accept);
    QCOMPARE(p.Run(d), int(QDialog::Accepted));
    QVERIFY(p.Unmet().isEmpty());
  }

  void ReportsWhatDidNotGoAsScripted() {
    ScriptedPrompts p;
    p.ExpectMessage("The Data Base is Empty ").ExpectSave("/tmp/b.PDB");
    QCOMPARE(p.OpenFileName(nullptr, FileRequest{"Open", {}, {}, {}, {}, true}), QString());
    QCOMPARE(p.Message(nullptr, Tone::Error, "File not found", Buttons::Ok), Reply::Cancel);
    QDialog d;
    d.setObjectName("Viewer");
    QCOMPARE(p.Run(d), int(QDialog::Rejected));
    QCOMPARE(p.Unmet().size(), 4);  // the open, the message, the window, the save never reached
  }

  // Escape or the close button on a Yes/No question is no answer: taking it as
  // No lost the results of a closing program.
  void RealYesNoBoxClosedWithoutAnAnswerSaysSo() {
    QCOMPARE(RealBox(Buttons::YesNo, PressEscape), Reply::Closed);
    QCOMPARE(RealBox(Buttons::YesNo, [](QMessageBox& box) { box.close(); }), Reply::Closed);
    QCOMPARE(RealBox(Buttons::YesNo, [](QMessageBox& box) { box.button(QMessageBox::No)->click(); }), Reply::No);
    QCOMPARE(RealBox(Buttons::YesNo, [](QMessageBox& box) { box.button(QMessageBox::Yes)->click(); }), Reply::Yes);
    // The hidden button that takes Escape is never seen.
    QCOMPARE(RealBox(Buttons::YesNo,
                     [](QMessageBox& box) {
                       QVERIFY(!box.button(QMessageBox::Cancel)->isVisible());
                       PressEscape(box);
                     }),
             Reply::Closed);
    QCOMPARE(RealBox(Buttons::YesNoCancel, PressEscape), Reply::Cancel);
  }
};

QTEST_MAIN(PromptsTest)
#include "prompts_test.moc"
