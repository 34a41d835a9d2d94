// The window program ended by a signal (a logout sends SIGTERM, a closed
// terminal SIGHUP) used to leave its copy's temporary folder, and after four
// such ends it refused to start. It now cleans up on the way out, and a copy
// killed outright (SIGKILL) is taken over by the next start.
#include <QProcess>
#include <QtTest>

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "base/testing/test_folder.h"
#include "io/config.h"

namespace fs = std::filesystem;

class GuiSignalsTest : public QObject {
  Q_OBJECT

  // Starts vor-gui with a home of its own whose first copy is configured, so
  // that the main window opens without the folders window; returns once the
  // copy's folder exists.
  void Start(QProcess& gui, const vor::TestFolder& home) {
    const std::string base = home / "Documents/My Vor_92/";
    fs::create_directories(base);
    for (int k = 1; k <= 4; ++k) {
      std::ofstream(base + vor::ConfigFileName(k), std::ios::binary)
          << (home / "d") << "\r\n" << (home / "r") << "\r\n" << (home / "h") << "\r\n1\r\n*.dat\r\n";
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", QString::fromStdString(home.path().string()));
    env.insert("XDG_CONFIG_HOME", QString::fromStdString(home / "config"));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    gui.setProcessEnvironment(env);
    gui.start(VOR_GUI_BINARY, {});
    QVERIFY(gui.waitForStarted(20000));
  }

  static bool WaitForFolder(const std::string& folder, bool present) {
    for (int i = 0; i < 600; ++i) {
      if (fs::exists(folder) == present) return true;
      QTest::qWait(50);
    }
    return false;
  }

 private slots:
  void EndingSignalsRemoveTheCopysFolder() {
    for (const int signal : {SIGTERM, SIGHUP}) {
      vor::TestFolder home;
      const std::string folder = home / ("Documents/My Vor_92/" + vor::TempFolderName(1));
      QProcess gui;
      Start(gui, home);
      QVERIFY2(WaitForFolder(folder, true), "the copy's folder never appeared");
      QTest::qWait(300);  // into the event loop
      ::kill(static_cast<pid_t>(gui.processId()), signal);
      QVERIFY(gui.waitForFinished(30000));
      QCOMPARE(gui.exitStatus(), QProcess::NormalExit);
      QCOMPARE(gui.exitCode(), 128 + signal);
      QVERIFY2(!fs::exists(folder), "the copy's folder stayed");
    }
  }

  void AKilledCopysNumberIsTakenOver() {
    vor::TestFolder home;
    const std::string folder = home / ("Documents/My Vor_92/" + vor::TempFolderName(1));
    for (int run = 0; run < 5; ++run) {
      QProcess gui;
      Start(gui, home);
      QVERIFY2(WaitForFolder(folder, true), "the copy's folder never appeared");
      QTest::qWait(300);
      QVERIFY2(!fs::exists(home / ("Documents/My Vor_92/" + vor::TempFolderName(2))),
               "a killed copy's number stayed taken");
      gui.kill();  // SIGKILL: no clean-up at all
      QVERIFY(gui.waitForFinished(30000));
      QVERIFY(fs::exists(folder));
    }
  }
};

QTEST_MAIN(GuiSignalsTest)
#include "gui_signals_test.moc"
