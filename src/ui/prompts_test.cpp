// The scripted prompts are the seam every window test stands on: a step answered
// out of order must be reported, never silently taken.
#include <QDialog>
#include <QPushButton>
#include <QtTest>

#include "ui/testing/prompts_test_support.h"

using vor::ui::Buttons;
using vor::ui::FileRequest;
using vor::ui::Reply;
using vor::ui::Tone;
using vor::ui::test::ScriptedPrompts;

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
};

QTEST_MAIN(PromptsTest)
#include "prompts_test.moc"
