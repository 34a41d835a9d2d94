// The model commands and Repeat from the window, end to end: the real
// windows of each request with the real driver, on the example spectra that
// ship with the program (each simulated from its model's parameter file). A
// window's fit must be the core's fit of the same start, and find the model's
// values.
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QtTest>

#include <cmath>
#include <fstream>
#include <sstream>

#include "base/testing/test_folder.h"
#include "io/report.h"
#include "json/params_file.h"
#include "params/pdb.h"
#include "ui/choice_windows.h"
#include "ui/sample_spectrum.h"
#include "ui/screenshots_help.h"
#include "ui/testing/dialogs_test_support.h"
#include "ui/testing/window_session_test_support.h"

using namespace vor;
using namespace vor::ui;
using namespace vor::ui::test;

namespace {

std::string Example(const std::string& name) { return SourceFile("examples/" + name); }

// A base holding one set: the parameter file `params` read into the editor's
// state on `spectrum` through the JSON library, as the editor's OK leaves it.
QString StartBase(const WindowSession& s, const std::string& spectrum, const std::string& params) {
  const QString base = s.Result("start.PDB");
  Workspace ws;
  NewParameterSet(ws.Working, false);
  LoadSpectrumFile(ws, spectrum);
  ThrowIfRefused(ApplyParamsFile(ws, ReadParamsFile(params), params), params);
  CreateBase(base.toStdString());
  AppendRecord(base.toStdString(), ws.Working, EtlaForm::Internal);
  return base;
}

// The range window on the whole spectrum.
void WholeRange(QDialog& d) {
  auto* right = d.findChild<QWidget*>("rightLimit")->findChild<QScrollBar*>("bar");
  right->setValue(right->maximum());
  auto* left = d.findChild<QWidget*>("leftLimit")->findChild<QScrollBar*>("bar");
  left->setValue(left->minimum());
  Ok(d);
}

// Within `tolerance` of `expected` relative to its size (absolute near 0).
bool Close(double value, double expected, double tolerance) {
  return std::abs(value - expected) <= tolerance * std::max(1.0, std::abs(expected));
}

// The range and the values a fit of the record's model determines.
std::vector<double> FittedValues(const TParamRecord& r) {
  std::vector<double> v = {double(r.FirstChan), double(r.LastChan), r.FitVariance, r.Zero,   r.Backgr,
                           r.FWHM[1],           r.ModelPar1,         r.ModelPar2,   r.FreeTau};
  for (int k = 1; k <= r.NbComp; ++k) v.insert(v.end(), {r.Tau[k], r.Ints[k]});
  return v;
}

// The result area's text for the report of `r` alone.
QString ShownReport(const TParamRecord& r) {
  QStringList lines;
  for (const std::string& line : ReportLines(r)) lines << QString::fromStdString(line);
  return lines.join('\n');
}

QString Shown(const std::vector<double>& v) {
  QStringList t;
  for (double x : v) t << QString::number(x, 'g', 8);
  return t.join(", ");
}

}  // namespace

class ModelCommandsTest : public QObject {
  Q_OBJECT

 private slots:
  // Each model's command: the file chosen, a new result base, the starting set
  // from a base, the primary fit, "Yes" to "Start calculations for series ?"
  // and the series run, which stores the file's record.
  void EachModelRunsFromTheWindow() {
    struct Case {
      const char* Name;
      vor::ui::Command Command;
      const char* Key;  // of examples/example-KEY.dat and params-KEY.json
      double ModelPar1;  // the value it was simulated with (kappa1 or alpha x 1000); 0: not a model parameter
      std::uint8_t Trap, Dtm, Etla;
    };
    const Case cases[] = {
        {"STM", Command::Stm, "stm", 2.0, 1, 0, 0},
        {"3STM", Command::ThreeStm, "3stm", 2.0, 1, 1, 0},
        {"DTM", Command::Dtm, "dtm", 1500, 0, 1, 0},
        {"ETLA", Command::Etla, "etla", 0, 0, 0, 1},
    };
    for (const Case& c : cases) {
      qInfo() << c.Name;
      WindowSession s;
      const std::string spectrum = Example(std::string("example-") + c.Key + ".dat");
      const std::string params = Example(std::string("params-") + c.Key + ".json");
      const QString start = StartBase(s, spectrum, params);
      const QString results = s.Result("results.PDB");
      TParamRecord primary;
      QString primaryReport;
      s.Prompts
          .ExpectDialog("SeriesFiles",
                        [](QDialog& d) {
                          d.findChild<QPushButton*>("selectFiles")->click();
                          Ok(d);
                        })
          .ExpectOpenMany({QString::fromStdString(spectrum)})
          .ExpectDialog("SeriesBase", Choose(2))
          .ExpectSave(results)
          .ExpectDialog("RangeWindow", WholeRange)
          .ExpectDialog("ParameterSource", Choose(1))
          .ExpectOpen(start)
          .ExpectDialog("BaseViewer", [](QDialog& d) { d.findChild<QPushButton*>("main")->click(); })
          .ExpectDialog("ParameterEditor", Ok)
          .ExpectDialog("SeriesStart",
                        [&](QDialog& d) {
                          primary = s.Window->State().Previous;
                          primaryReport = s.Window->ResultArea()->toPlainText();
                          static_cast<SeriesStartWindow&>(d).SetYes(true);
                          Ok(d);
                        })
          .ExpectDialog("SeriesSettings", Ok);
      s.Item(c.Command);
      QTRY_VERIFY_WITH_TIMEOUT(!s.Window->Running() && s.Result().CalcMode == CalcMode::SeriesFinished, kRunTimeout);
      CHECK_SCRIPT(s);

      // The primary fit: the model's report, and the core's fit of the same start.
      QCOMPARE(primary.CalcMode, CalcMode::Primary);
      QCOMPARE(std::vector<int>({primary.TrapModel, primary.DtmModel, primary.EtlaModel}),
               std::vector<int>({c.Trap, c.Dtm, c.Etla}));
      QCOMPARE(primaryReport, ShownReport(primary));  // nothing below it: no warning
      QVERIFY2(Close(primary.FitVariance, 1.0, 0.1), qPrintable(QString::number(primary.FitVariance)));
      if (c.ModelPar1 > 0)
        QVERIFY2(std::abs(primary.ModelPar1 - c.ModelPar1) <= 3 * primary.DevModelPar1,
                 qPrintable(QString("%1(%2)").arg(primary.ModelPar1).arg(primary.DevModelPar1)));
      TestFolder temp;
      Workspace direct;
      const std::string failure =
          FitWithoutWindows(direct, spectrum, temp.path().string() + "/", FileText(params), false);
      QVERIFY2(failure.empty(), failure.c_str());
      const std::vector<double> window = FittedValues(primary), core = FittedValues(direct.Previous);
      for (std::size_t k = 0; k < window.size(); ++k)
        QVERIFY2(Close(window[k], core[k], 1e-4), qPrintable(Shown(window) + "\n" + Shown(core)));

      // The series run over the one file stores its record, fitted again from the primary result.
      const std::vector<TParamRecord> stored = ReadAllRecords(results.toStdString());
      QCOMPARE(stored.size(), std::size_t{1});
      QCOMPARE(stored[0].DataFile.text(), spectrum);
      QCOMPARE(std::vector<int>({stored[0].TrapModel, stored[0].DtmModel, stored[0].EtlaModel}),
               std::vector<int>({c.Trap, c.Dtm, c.Etla}));
      QVERIFY2(Close(stored[0].FitVariance, primary.FitVariance, 0.01),
               qPrintable(QString("%1 after %2").arg(stored[0].FitVariance).arg(primary.FitVariance)));
      QVERIFY(s.Window->OutputArea()->toPlainText().contains("Calculations finished"));
      QVERIFY(s.Window->close());  // the series' records are stored: no question
    }
  }

  // Repeat goes straight to the editor on the fit just made, the spectrum and
  // range kept, and fits again from the values edited there.
  void RepeatRefitsFromTheEditorAlone() {
    WindowSession s;
    const QString spectrum = s.Result("sample.dat");
    std::ofstream(spectrum.toStdString(), std::ios::binary) << SampleSpectrumFile();
    s.Prompts.ExpectDialog("SpectrumSource", Choose(1))
        .ExpectOpen(spectrum)
        .ExpectDialog("RangeWindow",
                      [](QDialog& d) {
                        d.findChild<QWidget*>("leftLimit")->findChild<QScrollBar*>("bar")->setValue(150);
                        Ok(d);
                      })
        .ExpectDialog("ParameterSource", Choose(2))
        .ExpectDialog("ParameterEditor", [](QDialog& d) {
          d.findChild<QSpinBox*>("sample.count")->setValue(3);
          Type(&d, "sample[1].lifetime", "0.15");
          Type(&d, "sample[2].lifetime", "0.5");
          Type(&d, "sample[3].lifetime", "2.0");
          Ok(d);
        });
    s.Press(Command::Main);
    s.WaitForTheRun();
    CHECK_SCRIPT(s);
    const TParamRecord first = s.Result();
    QVERIFY(s.Window->Button(Command::Repeat)->isEnabled());

    // Only the editor: no save question, no source, file, range or parameter
    // window. It shows the fitted set; the longest lifetime is fixed at 2.5 ns.
    QString shownLifetime;
    s.Prompts.ExpectDialog("ParameterEditor", [&](QDialog& d) {
      shownLifetime = TextOf(&d, "sample[3].lifetime");
      Type(&d, "sample[3].lifetime", "2.5");
      Click(&d, "sample[3].fix_lifetime");
      Ok(d);
    });
    s.Press(Command::Repeat);
    QVERIFY(s.Window->Running());
    s.WaitForTheRun();
    CHECK_SCRIPT(s);
    QVERIFY2(Close(shownLifetime.toDouble(), first.Tau[3], 1e-3),
             qPrintable(shownLifetime + " for " + QString::number(first.Tau[3])));
    const TParamRecord again = s.Result();
    QCOMPARE(again.CalcMode, CalcMode::Main);
    QCOMPARE(again.Tau[3], 2.5);
    QVERIFY(again.FixTau[3]);
    QCOMPARE(again.DataFile.text(), first.DataFile.text());
    QCOMPARE(std::pair(again.FirstChan, again.LastChan), std::pair(first.FirstChan, first.LastChan));
    QVERIFY2(std::abs(again.Tau[1] - first.Tau[1]) < 3 * first.DevTau[1],
             qPrintable(QString("%1 after %2").arg(again.Tau[1]).arg(first.Tau[1])));
    QCOMPARE(s.Window->ResultArea()->toPlainText(), ShownReport(again));
    // The result is not saved: closing asks first.
    s.Prompts.ExpectMessage("The resulting parameters not saved. Save them now?", Reply::No);
    QVERIFY(s.Window->close());
    CHECK_SCRIPT(s);
  }
};

QTEST_MAIN(ModelCommandsTest)
#include "model_commands_test.moc"
