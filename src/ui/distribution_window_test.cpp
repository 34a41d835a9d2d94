// The lifetime distribution window over a simulated spectrum's distribution:
// what it draws, its export, and the Results item of the main window.
#include <QAreaSeries>
#include <QChart>
#include <QChartView>
#include <QLabel>
#include <QLogValueAxis>
#include <QPushButton>
#include <QScatterSeries>
#include <QTemporaryDir>
#include <QtTest>

#include "distribution/distribution.h"
#include "json/testing/simulated_workspace.h"
#include "ui/distribution_window.h"
#include "ui/testing/prompts_test_support.h"

using namespace vor;
using namespace vor::ui;
using vor::ui::test::ScriptedPrompts;

namespace {

struct Shown {
  Workspace Ws;
  DistributionResult Result;
};

Shown Simulated() {
  vor::testing::SimulatedCase c;
  c.Sample = {{{"intensity", 75}, {"lifetime", 0.16}},
              {{"intensity", 25}, {"lifetime", 2.5}, {"dispersion", 0.5}}};
  Shown s{vor::testing::SimulatedWorkspace(c), {}};
  DistributionOptions o;
  o.Points = 60;
  o.Resamplings = 4;
  s.Result = ComputeDistribution(s.Ws.Working, s.Ws.Spectrum, o);
  return s;
}

}  // namespace

class DistributionWindowTest : public QObject {
  Q_OBJECT
 private slots:
  void DrawsTheDistributionItsBandPeaksAndTheDiscreteComponents() {
    const Shown s = Simulated();
    ScriptedPrompts prompts;
    DistributionWindow w(prompts, s.Result, s.Ws.Working, QDir::tempPath());
    QChart* chart = w.Chart()->chart();
    QVERIFY(qobject_cast<QLogValueAxis*>(chart->axes(Qt::Horizontal).value(0)) != nullptr);
    int areas = 0, peaks = 0;
    for (QAbstractSeries* series : chart->series()) {
      if (qobject_cast<QAreaSeries*>(series)) ++areas;
      if (auto* p = qobject_cast<QScatterSeries*>(series)) peaks = static_cast<int>(p->count());
    }
    QCOMPARE(areas, 1);
    QCOMPARE(peaks, static_cast<int>(s.Result.Peaks.size()));
    auto* residuals = qobject_cast<QScatterSeries*>(w.ResidualChart()->chart()->series().value(0));
    QVERIFY(residuals != nullptr);
    QCOMPARE(static_cast<std::size_t>(residuals->count()), s.Result.Residuals.size());
    QVERIFY(w.findChild<QLabel*>("summary")->text().contains("o-Ps holes"));
  }

  void ExportsThePictureWhereTheUserSays() {
    const Shown s = Simulated();
    QTemporaryDir dir;
    const QString path = dir.filePath("d.png");
    ScriptedPrompts prompts;
    prompts.ExpectSave(path);
    DistributionWindow w(prompts, s.Result, s.Ws.Working, dir.path());
    w.resize(800, 700);
    w.findChild<QPushButton*>("export")->click();
    QVERIFY(prompts.Unmet().isEmpty());
    QImage picture(path);
    QVERIFY(picture.width() > 200 && picture.height() > 100);
  }
};

QTEST_MAIN(DistributionWindowTest)
#include "distribution_window_test.moc"
