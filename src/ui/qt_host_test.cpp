// The worker seen from the window thread: the real driver fits a simulated
// spectrum while the test plays the window, watching where and when each call
// of the worker arrives and pressing Stop or Cancel as a user would.
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <optional>

#include "base/testing/test_folder.h"
#include "search/testing/test_spectra.h"
#include "ui/qt_host.h"

using namespace vor;
using namespace vor::ui;

namespace {

// The window's side of the host: records every line with the thread it came on.
class RecordingSide : public HostSide {
 public:
  void AppendLine(const QString& line) override {
    Lines << line;
    OnWindowThread = OnWindowThread && QThread::currentThread() == qApp->thread();
    if (OnLine) OnLine(line);
  }
  std::optional<std::string> ShowSeriesSettings(SeriesSettings& s, TParamRecord& r) override { return s.Ok(r); }
  QString AskSumFileName() override { return {}; }
  void SetSaveEnabled(bool) override {}

  QStringList Lines;
  bool OnWindowThread = true;
  std::function<void(const QString&)> OnLine;
};

bool IsIteration(const QString& line) { return line.startsWith("     ITERATION "); }

Workspace Spectrum() {
  testing::McSetup mc;
  mc.Channels = 800;
  mc.Calibr = 0.025;
  mc.Events = 400'000;
  mc.Background = 5;
  testing::McTruth truth{{{0.18, 70}, {0.45, 30}}, {}, 0};
  Workspace ws = testing::WorkspaceFor(mc, truth);
  // A poor start, so that the fit takes many iterations.
  ws.Working.Tau[1] = 0.3;
  ws.Working.Tau[2] = 1.2;
  return ws;
}

}  // namespace

class QtHostTest : public QObject {
  Q_OBJECT

 private slots:
  void LinesArriveOnTheWindowThreadWhileTheFitRuns() {
    Workspace ws = Spectrum();
    TestFolder temp;
    RecordingSide side;
    CalculationRunner runner(side);
    std::optional<CalcOutcome> end;
    runner.Start(
        ws, temp.path().string() + "/", [](CalcJob&, SeriesRequest&) {},
        [&](const CalcOutcome& o, const std::string&) { end = o; });
    QVERIFY(runner.Running());
    QTRY_VERIFY_WITH_TIMEOUT(end.has_value(), 60000);
    QVERIFY(!runner.Running());
    QCOMPARE(int(end->End), int(CalcEnd::Finished));
    QVERIFY(side.OnWindowThread);
    QVERIFY(side.Lines.filter(QRegularExpression("^     ITERATION ")).size() > 3);
    QVERIFY(std::abs(ws.Working.Tau[1] - 0.18) < 0.01);
  }

  // Stop ends the fit after its iteration with results; Cancel ends it at the
  // next evaluation. Pressed while the worker waits for its line to be shown,
  // either takes effect at once, so the counts are exact. Twice changes nothing.
  void StopAndCancelDuringTheFit() {
    struct Case {
      const char* Name;
      bool Cancel;
      CalcEnd End;
      int IterationLines;  // Stop: the first stage's, one of the second and its final line
    };
    for (const Case c : {Case{"Stop", false, CalcEnd::Finished, 3}, Case{"Cancel", true, CalcEnd::Cancelled, 1}}) {
      Workspace ws = Spectrum();
      TestFolder temp;
      RecordingSide side;
      CalculationRunner runner(side);
      side.OnLine = [&](const QString& line) {
        if (!IsIteration(line)) return;
        for (int press = 0; press < 2; ++press) c.Cancel ? runner.Cancel() : runner.Stop();
      };
      std::optional<CalcOutcome> end;
      runner.Start(
          ws, temp.path().string() + "/", [](CalcJob&, SeriesRequest&) {},
          [&](const CalcOutcome& o, const std::string&) { end = o; });
      QTRY_VERIFY_WITH_TIMEOUT(end.has_value(), 60000);
      QCOMPARE(int(end->End), int(c.End));
      QCOMPARE(int(side.Lines.filter(QRegularExpression("^     ITERATION ")).size()), c.IterationLines);
      QCOMPARE(QFile::exists(QString::fromStdString(temp.path().string() + "/COMP.VORT")), !c.Cancel);
      runner.Stop();
      runner.Cancel();
      QVERIFY(!runner.Running());
    }
  }

  // A window that goes while the worker runs: the worker is cancelled, the
  // calls it makes meanwhile reach nothing, and its end is not reported.
  void AbandonEndsTheWorkerWithoutReportingIt() {
    Workspace ws = Spectrum();
    TestFolder temp;
    RecordingSide side;
    bool ended = false;
    {
      CalculationRunner runner(side);
      runner.Start(
          ws, temp.path().string() + "/", [](CalcJob&, SeriesRequest&) {},
          [&](const CalcOutcome&, const std::string&) { ended = true; });
      QTRY_VERIFY_WITH_TIMEOUT(!side.Lines.isEmpty(), 60000);
    }  // the runner goes with the window
    const auto seen = side.Lines.size();
    QTest::qWait(50);
    QVERIFY(!ended);
    QCOMPARE(side.Lines.size(), seen);
  }
};

QTEST_MAIN(QtHostTest)
#include "qt_host_test.moc"
