// The window program end to end: the main window's commands through the real
// windows (choices, range, editor, viewer, series settings) with the real
// driver; only the file dialogs, message boxes and the users' clicks are
// scripted. Spectra are of known content, so the fits can be judged.
#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTableWidget>
#include <QToolBar>
#include <QtTest>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "io/report.h"
#include "io/testing/foreign_test_files.h"
#include "params/pdb.h"
#include "series/testing/series_test_support.h"
#include "ui/choice_windows.h"
#include "ui/main_window.h"
#include "ui/series_files_window.h"
#include "ui/testing/dialogs_test_support.h"
#include "ui/testing/prompts_test_support.h"
#include "ui/testing/window_session_test_support.h"
#include "ui/window_dialogs.h"

using namespace vor;
using namespace vor::ui;
using namespace vor::ui::test;

namespace {

// The window session with spectra of its own in the data folder.
struct Program : WindowSession {
  // The sample spectrum of known content (0.16, 0.40 and 2.5 ns) as a file.
  QString Sample(const QString& name = "sample.dat") const {
    const QString path = Data(name);
    std::ofstream(path.toStdString(), std::ios::binary) << SampleSpectrumFile({}, "Simulated spectrum");
    return path;
  }
  const Workspace& ws() const { return Window->State(); }
  QString Report() const { return Window->ResultArea()->toPlainText(); }
};

// The range window on `left`..the last channel.
ScriptedPrompts::DialogAction RangeFrom(int left) {
  return [left](QDialog& d) {
    auto* right = d.findChild<QWidget*>("rightLimit")->findChild<QScrollBar*>("bar");
    right->setValue(right->maximum());
    d.findChild<QWidget*>("leftLimit")->findChild<QScrollBar*>("bar")->setValue(left);
    Ok(d);
  };
}

// The editor with free components of the given starting lifetimes.
ScriptedPrompts::DialogAction Lifetimes(std::vector<QString> taus) {
  return [taus](QDialog& d) {
    d.findChild<QSpinBox*>("sample.count")->setValue(static_cast<int>(taus.size()));
    for (std::size_t k = 0; k < taus.size(); ++k)
      Type(&d, qPrintable(QString("sample[%1].lifetime").arg(k + 1)), taus[k]);
    Ok(d);
  };
}

// Main on `spectrum` from a new set of the given lifetimes, up to the start of the run.
void ScriptMain(Program& p, const QString& spectrum, std::vector<QString> taus, int left = 150) {
  p.Prompts.ExpectDialog("SpectrumSource", Choose(1))
      .ExpectOpen(spectrum)
      .ExpectDialog("RangeWindow", RangeFrom(left))
      .ExpectDialog("ParameterSource", Choose(2))
      .ExpectDialog("ParameterEditor", Lifetimes(std::move(taus)));
}

// Three members of a series with two shared lifetimes, in the data folder,
// given in reverse name order; the first lifetime's share is `first` % and
// grows by `step` % from one to the next.
QStringList SeriesMembers(const Program& p, double first = 50, double step = 10) {
  QStringList files;
  for (int j = 2; j >= 0; --j) {
    const QString path = p.Data(QString("member%1.dat").arg(j));
    testing::WriteSeriesMember(path.toStdString(), testing::SeriesMember(j, 700, first, step, 300'000),
                               "member " + std::to_string(j), 100.0 + j);
    files << path;
  }
  return files;
}

// A series command up to its run: `files` chosen, a new result base `base`,
// the primary spectrum from `left`, a new set of the lifetimes `taus`, the
// primary fit, "Yes" to the series and `settings` in the settings window.
void ScriptSeries(Program& p, const QStringList& files, const QString& base, std::vector<QString> taus,
                  ScriptedPrompts::DialogAction settings) {
  p.Prompts
      .ExpectDialog("SeriesFiles",
                    [](QDialog& d) {
                      QVERIFY(!d.findChild<QPushButton*>("ok")->isEnabled());
                      d.findChild<QPushButton*>("selectFiles")->click();
                      QCOMPARE(d.findChild<QLineEdit*>("primary")->text(), QString("member0.dat"));
                      Ok(d);
                    })
      .ExpectOpenMany(files)
      .ExpectDialog("SeriesBase", Choose(2))
      .ExpectSave(base)
      .ExpectDialog("RangeWindow", RangeFrom(120))
      .ExpectDialog("ParameterSource", Choose(2))
      .ExpectDialog("ParameterEditor", Lifetimes(std::move(taus)))
      .ExpectDialog("SeriesStart",
                    [](QDialog& d) {
                      static_cast<SeriesStartWindow&>(d).SetYes(true);
                      Ok(d);
                    })
      .ExpectDialog("SeriesSettings", std::move(settings));
}

std::vector<double> SortedLifetimes(const TParamRecord& r) {
  std::vector<double> t;
  for (int k = 1; k <= r.NbComp; ++k) t.push_back(r.Tau[k]);
  std::sort(t.begin(), t.end());
  return t;
}

// Within `rel` of the truth, or the fit is not the spectrum's.
bool Near(double value, double truth, double rel) { return std::abs(value - truth) <= rel * truth; }

QString Lines(const std::vector<std::string>& lines) {
  QStringList out;
  for (const std::string& l : lines) out << QString::fromStdString(l);
  return out.join('\n');
}

bool Visible(const Program& p, Command c) { return p.Window->Button(c)->isVisible(); }
bool Enabled(const Program& p, Command c) { return p.Window->MenuItem(c)->isEnabled(); }

}  // namespace

class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void CommandsHaveTheirTextsOrderAndShortcuts() {
    Program p;
    QStringList menus;
    for (QAction* a : p.Window->menuBar()->actions()) menus << a->text();
    QCOMPARE(menus, QStringList({"&Input", "&Run", "R&esults", "&Options", "&Version and Address", "&About DATA files",
                                 "&Help"}));
    QStringList run;
    for (QAction* a : p.Window->menuBar()->actions()[1]->menu()->actions())
      run << a->text() + " " + a->shortcut().toString();
    QCOMPARE(run, QStringList({"&Auto Ctrl+A", "&Main Ctrl+R", "&Series Ctrl+S", "&Simple Trapping Model Ctrl+T",
                               "&Diffusion Trapping Model Ctrl+D", "R&epeat Ctrl+E", "&3 State Trapping Model Ctrl+F3",
                               "&ETLA model "}));
    QCOMPARE(p.Window->Button(Command::Auto)->toolTip(),
             QString(" Start  AUTO-search for the  \"sample parameters\" "));
    QCOMPARE(p.Window->Button(Command::Cancel)->text(), QString("Cancel "));
    QCOMPARE(p.Window->windowTitle(), QString("ANALYSED SPECTRUM:  None   /ACTIVE DATA BASE: None"));
    // At start: nothing to save, plot, print or repeat; no Stop; DTM and ETLA never as buttons.
    for (Command c : {Command::SaveResults, Command::Plot, Command::PrintResults, Command::Repeat})
      QVERIFY(!Enabled(p, c));
    for (Command c : {Command::CreateBase, Command::OpenBase, Command::Main, Command::Auto, Command::Etla})
      QVERIFY(Enabled(p, c));
    for (Command c : {Command::Stop, Command::Cancel, Command::ClearOutput, Command::Dtm, Command::Etla})
      QVERIFY(!Visible(p, c));
    QVERIFY(Visible(p, Command::Main) && Visible(p, Command::Stm));
    // The report's columns line up only in a font of one pitch.
    QVERIFY(QFontInfo(p.Window->ResultArea()->font()).fixedPitch());
    QVERIFY(p.Window->ResultArea()->font().bold());
    // Nothing to save: the window closes without a question.
    QVERIFY(p.Window->close());
    CHECK_SCRIPT(p);
  }

  void MainFitsShowsTheReportAndSavesTheRecord() {
    Program p;
    const QString spectrum = p.Sample();
    ScriptMain(p, spectrum, {"0.15", "0.5", "2.0"});
    bool runningLooked = false;
    connect(p.Window->OutputArea(), &QPlainTextEdit::textChanged, p.Window.get(), [&] {
      if (runningLooked || !p.Window->OutputArea()->toPlainText().contains("ITERATION    1 ")) return;
      runningLooked = true;
      // While the fit runs: only Stop, Cancel and ClrScr, the output shown, no closing.
      QVERIFY(Visible(p, Command::Stop) && Visible(p, Command::Cancel) && Visible(p, Command::ClearOutput));
      QVERIFY(!Visible(p, Command::Main) && !Visible(p, Command::SaveResults));
      QVERIFY(!Enabled(p, Command::Main) && !Enabled(p, Command::OpenBase) && !Enabled(p, Command::DefaultFolders));
      QVERIFY(p.Window->OutputArea()->isVisible());
      QVERIFY(!p.Window->close());
      p.Window->Button(Command::ClearOutput)->trigger();  // the lines so far go; the next ones come
      QCOMPARE(p.Window->OutputArea()->toPlainText(), QString());
    });
    p.Item(Command::Main);
    QVERIFY(p.Window->Running());
    p.WaitForTheRun();
    CHECK_SCRIPT(p);
    QVERIFY(runningLooked);
    QVERIFY(p.Window->isVisible());
    QVERIFY(p.Window->OutputArea()->toPlainText().contains("ITERATION    2 "));
    QVERIFY(!p.Window->OutputArea()->toPlainText().contains("ITERATION    1 "));

    // The report of the fitted set, and a fit that found the spectrum's lifetimes.
    const TParamRecord fitted = p.ws().Previous;
    QCOMPARE(p.Report(), Lines(ReportLines(fitted)));
    QVERIFY(p.Window->ResultArea()->isVisible());
    const std::vector<double> taus = SortedLifetimes(fitted);
    QCOMPARE(taus.size(), std::size_t{3});
    QVERIFY2(Near(taus[0], 0.16, 0.05) && Near(taus[1], 0.40, 0.08) && Near(taus[2], 2.5, 0.08),
             qPrintable(QString("%1 %2 %3").arg(taus[0]).arg(taus[1]).arg(taus[2])));
    QCOMPARE(fitted.FirstChan, 150);
    QCOMPARE(p.Window->windowTitle(), QString("ANALYSED SPECTRUM:  sample.dat   /ACTIVE DATA BASE: None"));
    for (Command c : {Command::SaveResults, Command::Repeat}) QVERIFY(Enabled(p, c) && Visible(p, c));
    QVERIFY(!Visible(p, Command::Stop));

    // Save with no base: the error, "Select" Create, the save dialog; the record is stored.
    const QString base = p.Result("fits.PDB");
    p.Prompts.ExpectMessage("No Parameters' Data Base is active. OPEN or CREATE one!")
        .ExpectDialog("SelectBase", Choose(1))
        .ExpectSave(base);
    p.Window->Button(Command::SaveResults)->trigger();
    CHECK_SCRIPT(p);
    QCOMPARE(p.Prompts.Requests().back().Proposed, QString("sample"));
    QCOMPARE(p.Prompts.Requests().back().Folder, QString::fromStdString(p.Copy.Config.ResultFolder));
    const std::vector<TParamRecord> stored = ReadAllRecords(base.toStdString());
    QCOMPARE(stored.size(), std::size_t{1});
    // The record shown, now naming its base, byte for byte.
    QCOMPARE(std::memcmp(&stored[0], &p.ws().Previous, sizeof fitted), 0);
    QCOMPARE(SortedLifetimes(stored[0]), taus);
    QCOMPARE(stored[0].DataBase.text(), base.toStdString());
    QVERIFY(!Enabled(p, Command::SaveResults));
    QCOMPARE(p.Window->windowTitle(), "ANALYSED SPECTRUM:  " + spectrum + "   /ACTIVE DATA BASE: fits.PDB");
    QVERIFY(p.Window->close());  // saved: no question
  }

  void FitStatisticIsChosenInTheOptionsMenu() {
    Program p;
    QMenu* options = p.Window->menuBar()->actions()[3]->menu();
    auto* menu = options->findChild<QMenu*>("StatisticMenu");
    QVERIFY(menu);
    QCOMPARE(menu->title(), QString("Fit &statistic"));
    QCOMPARE(menu->actions().size(), 2);
    QAction* neyman = p.Window->StatisticItem(FitStatistic::Neyman);
    QAction* poisson = p.Window->StatisticItem(FitStatistic::Poisson);
    QVERIFY(neyman->isChecked() && !poisson->isChecked());
    poisson->trigger();
    QVERIFY(!neyman->isChecked() && poisson->isChecked());
    QCOMPARE(p.Window->Commands().Statistic(), FitStatistic::Poisson);

    // The next fit takes it, the choice cannot change while it runs, and the
    // result says which statistic fitted it.
    ScriptMain(p, p.Sample(), {"0.15", "0.5", "2.0"});
    bool lookedWhileRunning = false;
    connect(p.Window->OutputArea(), &QPlainTextEdit::textChanged, p.Window.get(), [&] {
      if (lookedWhileRunning || !p.Window->OutputArea()->toPlainText().contains("ITERATION")) return;
      lookedWhileRunning = true;
      QVERIFY(!neyman->isEnabled() && !poisson->isEnabled());
    });
    p.Item(Command::Main);
    p.WaitForTheRun();
    CHECK_SCRIPT(p);
    QVERIFY(lookedWhileRunning);
    QVERIFY(neyman->isEnabled() && poisson->isEnabled());
    QVERIFY2(p.Report().contains("Fitted with the Poisson likelihood of the counts"), qPrintable(p.Report()));
    QVERIFY(p.Report().startsWith(Lines(ReportLines(p.ws().Previous))));
  }

  void AutoFindsTheComponentsAndRefusalsReachTheUser() {
    Program p;
    p.Prompts.ExpectDialog("SpectrumSource", Choose(1))
        .ExpectOpen(p.Sample())
        .ExpectDialog("RangeWindow", RangeFrom(150))
        .ExpectDialog("ParameterSource", Choose(2))
        .ExpectDialog("ParameterEditor",
                      [](QDialog& d) {
                        // A source component fixed at 110 %: refused.
                        Type(&d, "source.contribution", "10");
                        d.findChild<QSpinBox*>("source.count")->setValue(2);
                        Type(&d, "source.components[1].lifetime", "0.38");
                        Click(&d, "source.components[2].fix_intensity");
                        Type(&d, "source.components[2].intensity", "110");
                        Type(&d, "source.components[2].lifetime", "1.5");
                        Ok(d);
                        QVERIFY(d.isVisible() && d.result() == QDialog::Rejected);
                        // The spectrum has no source: none, and OK.
                        d.findChild<QSpinBox*>("source.count")->setValue(0);
                        Ok(d);
                      })
        .ExpectMessage("The sum of the fixed intesities >100%");
    p.Item(Command::Auto);
    p.WaitForTheRun();
    CHECK_SCRIPT(p);
    const TParamRecord fitted = p.ws().Previous;
    QCOMPARE(fitted.CalcMode, CalcMode::Auto);
    QVERIFY(fitted.NbComp >= 2);
    const std::vector<double> taus = SortedLifetimes(fitted);
    QVERIFY2(Near(taus.front(), 0.16, 0.15) && Near(taus.back(), 2.5, 0.10),
             qPrintable(QString("%1 .. %2").arg(taus.front()).arg(taus.back())));
    QVERIFY(Enabled(p, Command::Repeat));
  }

  // Stop ends the fit after its iteration, with a report of the result so
  // far; Cancel ends it at once and leaves no result to save. Pressing either
  // twice, or after the end, does nothing.
  void StopAndCancelDuringARun() {
    struct Case {
      const char* Name;
      Command Press;
      bool SaveAfter;
    };
    for (const Case c : {Case{"Stop", Command::Stop, true}, Case{"Cancel", Command::Cancel, false}}) {
      Program p;
      ScriptMain(p, p.Sample(), {"0.3", "0.9", "4.0"});
      connect(p.Window->OutputArea(), &QPlainTextEdit::textChanged, p.Window.get(), [&] {
        if (!p.Window->OutputArea()->toPlainText().contains("ITERATION")) return;
        p.Window->Button(c.Press)->trigger();
        p.Window->Button(c.Press)->trigger();
      });
      p.Item(Command::Main);
      p.WaitForTheRun();
      CHECK_SCRIPT(p);
      p.Window->Button(c.Press)->trigger();
      QVERIFY(!p.Window->Running());
      QCOMPARE(p.Window->OutputArea()->toPlainText().count("     ITERATION "), c.SaveAfter ? 3 : 1);
      QCOMPARE(Enabled(p, Command::SaveResults), c.SaveAfter);
      QVERIFY(p.Report().startsWith(Lines(ReportLines(p.ws().Previous))));
      QCOMPARE(p.Report().contains("cancelled"), !c.SaveAfter);
      // A stopped fit is a result, but not that of the minimum: it says so below the report.
      QCOMPARE(p.Report().contains("\nwarning: the fit was stopped after iteration "), c.SaveAfter);
      QCOMPARE(QFile::exists(QString::fromStdString(p.Copy.Claim.TempFolder) + "COMP.VORT"), c.SaveAfter);
      // A cancelled run left nothing to save: no question on closing.
      if (!c.SaveAfter) QVERIFY(p.Window->close());
    }
  }

  // Fitted with three lifetimes the spike runs off: no result, its reason in
  // a box, nothing to save or plot. With two the fit ends, and the result
  // carries below its unchanged report what is wrong with it.
  void ASpikeRunsOffOrEndsWithWarnings() {
    struct Case {
      const char* Name;
      std::vector<QString> Taus;
      bool RunsOff;
    };
    for (const Case& c : {Case{"three lifetimes", {"0.15", "0.5", "2.0"}, true},
                          Case{"two lifetimes", {"0.15", "0.5"}, false}}) {
      Program p;
      ScriptMain(p, p.Spike(), c.Taus, 1);
      if (c.RunsOff) p.Prompts.ExpectMessage("the fit ran off: lifetime ");
      p.Item(Command::Main);
      p.WaitForTheRun();
      CHECK_SCRIPT(p);
      const QString report = Lines(ReportLines(p.ws().Previous));
      QVERIFY2(p.Report().startsWith(report + "\n\n"), qPrintable(p.Report()));
      const QStringList below = p.Report().mid(report.size() + 2).split('\n');
      QCOMPARE(Enabled(p, Command::SaveResults), !c.RunsOff);
      QCOMPARE(Enabled(p, Command::Plot), !c.RunsOff);
      QVERIFY(Enabled(p, Command::Main) && Visible(p, Command::Main) && !Visible(p, Command::Stop));
      if (c.RunsOff) {
        QVERIFY2(below.front().startsWith("The calculation failed: the fit ran off: "), qPrintable(below.front()));
        QVERIFY(!p.Report().contains("warning:"));
        QVERIFY(p.Window->close());  // nothing to save: no question
      } else {
        const QRegularExpression poorFit("^warning: the fit variance .* is beyond what the statistics allow");
        QVERIFY2(!below.filter(poorFit).isEmpty(), qPrintable(below.join('\n')));
        // One warning a line, broken at the report's width under its text.
        for (const QString& line : below) {
          QVERIFY2(line.startsWith("warning: ") || (line.startsWith(QString(9, ' ')) && line[9] != ' '),
                   qPrintable(line));
          QVERIFY2(line.size() <= 100, qPrintable(line));
        }
      }
    }
  }

  // A spectrometer's file is offered and read; one that states no channel
  // width gets it from a small box, and closing the box ends the request.
  void ASpectrometersFileWithoutAChannelWidth() {
    Program p;
    const std::vector<double> counts = SampleSpectrumCounts();
    const QString spe = p.Data("sample.Spe");
    std::ofstream(spe.toStdString(), std::ios::binary) << testing::MaestroSpe(counts, "", "Simulated sample");
    const QString columns = p.Data("columns.txt");
    std::ofstream(columns.toStdString(), std::ios::binary)
        << testing::ColumnText(counts, "# Lifetime spectrum\n# channel counts\n", true);

    p.Prompts.ExpectDialog("SpectrumSource", Choose(1))
        .ExpectOpen(spe)
        .ExpectDialog("ChannelWidth",
                      [](QDialog& d) {
                        QCOMPARE(d.findChild<QLabel*>("text")->text(),
                                 QString("sample.Spe is a Maestro .Spe file that states no channel width."));
                        Type(&d, "width", "25 ps");  // ns per channel, no unit
                        Ok(d);
                      })
        .ExpectMessage("The channel width must be a number of ns per channel from 1e-06 to 1000.")
        .ExpectDialog("ChannelWidth",
                      [](QDialog& d) {
                        Type(&d, "width", "0.025");
                        Ok(d);
                      })
        .ExpectDialog("RangeWindow", RangeFrom(150))
        .ExpectDialog("ParameterSource", Choose(2))
        .ExpectDialog("ParameterEditor", Lifetimes({"0.15", "0.5", "2.0"}));
    p.Item(Command::Main);
    p.WaitForTheRun();
    CHECK_SCRIPT(p);
    const QString filter = p.Prompts.Requests().front().Filter;
    QVERIFY2(filter.startsWith("Data files (") && filter.contains(";;Maestro spectra (*.Spe *.spe *.SPE);;") &&
                 filter.endsWith(";;Any file (*)"),
             qPrintable(filter));
    const TParamRecord fitted = p.ws().Previous;
    QCOMPARE(fitted.Calibr, 0.025);
    QCOMPARE(fitted.NbChan, static_cast<int>(counts.size()));
    QVERIFY(p.Report().contains("Calibration=0.02500 ns/chann."));
    const std::vector<double> taus = SortedLifetimes(fitted);
    QVERIFY2(Near(taus[0], 0.16, 0.05) && Near(taus[1], 0.40, 0.08) && Near(taus[2], 2.5, 0.08),
             qPrintable(QString("%1 %2 %3").arg(taus[0]).arg(taus[1]).arg(taus[2])));

    // Closing the box: nothing read, nothing else asked, the fitted spectrum stays.
    p.Prompts.ExpectMessage("Save the current parameters ?", Reply::No)
        .ExpectDialog("SpectrumSource", Choose(1))
        .ExpectOpen(columns)
        .ExpectDialog("ChannelWidth", [](QDialog& d) { d.findChild<QPushButton*>("cancel")->click(); });
    p.Item(Command::Main);
    CHECK_SCRIPT(p);
    QVERIFY(!p.Window->Running());
    QCOMPARE(p.ws().SpectrumFile, spe.toStdString());
    QVERIFY(Enabled(p, Command::Main) && Enabled(p, Command::SaveResults));
  }

  void SaveQuestionAnswers() {
    Program p;
    const QString spectrum = p.Sample();
    ScriptMain(p, spectrum, {"0.15", "0.5", "2.0"});
    p.Item(Command::Main);
    p.WaitForTheRun();
    const QString base = p.Result("answers.PDB");
    p.Prompts.ExpectSave(base);
    p.Item(Command::CreateBase);
    CHECK_SCRIPT(p);
    struct Case {
      const char* Name;
      Reply Answer;
      bool GoesOn;
      int Records;
    };
    // In this order each answer but the last leaves the results unsaved.
    for (const Case c :
         {Case{"Cancel", Reply::Cancel, false, 0}, Case{"No", Reply::No, true, 0}, Case{"Yes", Reply::Yes, true, 1}}) {
      p.Prompts.ExpectMessage("Save the current parameters ?", c.Answer);
      // The request goes on to the source of the spectrum, whose window is closed.
      if (c.GoesOn) p.Prompts.ExpectDialog("SpectrumSource", [](QDialog& d) { d.reject(); });
      p.Item(Command::Main);
      CHECK_SCRIPT(p);
      QCOMPARE(RecordCount(base.toStdString()), c.Records);
      QCOMPARE(Enabled(p, Command::SaveResults), c.Records == 0);
    }
    // Saved: Main asks nothing before the source.
    p.Prompts.ExpectDialog("SpectrumSource", [](QDialog& d) { d.reject(); });
    p.Item(Command::Main);
    CHECK_SCRIPT(p);
  }

  void SeriesOfThreeSpectraWithOneGlobalLifetime() {
    Program p;
    const QStringList files = SeriesMembers(p);
    const QString base = p.Result("member0_Series.PDB");
    ScriptSeries(p, files, base, {"0.15", "0.6"}, [](QDialog& d) {
      auto* grid = d.findChild<QTableWidget*>("grid");
      for (int row = 0; row < grid->rowCount(); ++row) {
        if (!grid->item(row, 0)->text().startsWith("LIFETIME of sample comp. no. 2")) continue;
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualItemRect(grid->item(row, 3)).center());
      }
      d.findChild<QCheckBox*>("addSpectra")->setChecked(true);
      Ok(d);
    });
    const QString sum = p.Data("members_sum.txt");
    p.Prompts.ExpectSave(sum);  // asked by the worker once the spectra are summed
    p.Item(Command::Series);
    QTRY_VERIFY_WITH_TIMEOUT(!p.Window->Running() && p.ws().Previous.CalcMode == CalcMode::SeriesFinished, kRunTimeout);
    CHECK_SCRIPT(p);
    QCOMPARE(p.Prompts.Requests()[1].Proposed, QString("member0_Series"));

    // One record per file in the name order, the global lifetime one value for all.
    const std::vector<TParamRecord> records = ReadAllRecords(base.toStdString());
    QCOMPARE(records.size(), std::size_t{3});
    for (int j = 0; j < 3; ++j) {
      QCOMPARE(records[j].DataFile.text(), p.Data(QString("member%1.dat").arg(j)).toStdString());
      const std::vector<double> taus = SortedLifetimes(records[j]);
      QCOMPARE(taus.back(), SortedLifetimes(records[0]).back());
      QVERIFY2(Near(taus.front(), testing::kSeriesTau1, 0.08), qPrintable(QString::number(taus.front())));
    }
    QVERIFY2(Near(SortedLifetimes(records[0]).back(), testing::kSeriesTau2, 0.05),
             qPrintable(QString::number(SortedLifetimes(records[0]).back())));
    QVERIFY(p.Window->OutputArea()->toPlainText().contains("Calculations finished"));
    // The peak-aligned sum, in the layout of a spectrum file, from the data folder's dialog.
    QCOMPARE(p.Prompts.Requests().back().Folder, QString::fromStdString(p.Copy.Config.DataFolder));
    QFile summed(sum);
    QVERIFY(summed.open(QIODevice::ReadOnly));
    QVERIFY(summed.readLine().startsWith("sum of series "));
    QCOMPARE(p.Window->windowTitle(),
             QString("ANALYSED SPECTRUM:  member2.dat   /ACTIVE DATA BASE: member0_Series.PDB"));
    // The records are stored: nothing to save, nothing to repeat, no question on closing.
    QVERIFY(!Enabled(p, Command::SaveResults) && !Enabled(p, Command::Repeat));
    QVERIFY(p.Window->close());
  }

  // Cancel during a series run: the records stored before stay, whole, and
  // the window is idle with nothing to save.
  void CancelDuringASeriesKeepsTheRecordsStoredBefore() {
    Program p;
    const QString base = p.Result("member0_Series.PDB");
    ScriptSeries(p, SeriesMembers(p), base, {"0.15", "0.6"}, Ok);  // file by file
    connect(p.Window->OutputArea(), &QPlainTextEdit::textChanged, p.Window.get(), [&] {
      const QStringList lines = p.Window->OutputArea()->toPlainText().split('\n');
      const auto head = lines.indexOf(QRegularExpression("^ Key Value.*"));
      if (head >= 0 && lines.size() > head + 1) p.Window->Button(Command::Cancel)->trigger();
    });
    p.Item(Command::Series);
    QTRY_VERIFY_WITH_TIMEOUT(!p.Window->Running() && p.ws().Working.CalcMode == CalcMode::Series, kRunTimeout);
    CHECK_SCRIPT(p);
    QCOMPARE(RecordCount(base.toStdString()), 1);
    QCOMPARE(QFileInfo(base).size(), qint64{kRecordBytes});
    QCOMPARE(ReadAllRecords(base.toStdString())[0].DataFile.text(), p.Data("member0.dat").toStdString());
    QVERIFY(p.Report().contains("stay in member0_Series.PDB"));
    QVERIFY(!Enabled(p, Command::SaveResults) && Enabled(p, Command::Series));
    QVERIFY(p.Window->close());
  }

  // Stop during a series ends it early with its records, but says so: in the
  // output while it ends and below the report, which keeps its layout. With a
  // global lifetime Stop ends the global search; file by file it ends the fit
  // of the file under way (members far apart, so that fit needs more than the
  // one iteration a Stop lets it finish). The same series left to run says
  // nothing of it.
  void StopDuringASeriesSaysTheSeriesDidNotConverge() {
    struct Case {
      const char* Name;
      bool Global;
      bool Stop;
      double First, Step;
      QStringList Said;  // the line's parts, in order
    };
    const QString head = "The series did not converge: ", tail = "; the values are not those of the minimum";
    const Case cases[] = {
        {"global, stopped", true, true, 50, 10, {head + "stopped before the global search converged" + tail}},
        {"global, left to run", true, false, 50, 10, {}},
        {"file by file, stopped", false, true, 10, 40,
         {head + "the fit of ", "member1.dat was stopped before it converged" + tail}},
    };
    for (const Case& c : cases) {
      Program p;
      const QString base = p.Result("member0_Series.PDB");
      ScriptSeries(p, SeriesMembers(p, c.First, c.Step), base, {"0.15", "0.6"}, [global = c.Global](QDialog& d) {
        auto* grid = d.findChild<QTableWidget*>("grid");
        for (int row = 0; global && row < grid->rowCount(); ++row) {
          if (!grid->item(row, 0)->text().startsWith("LIFETIME of sample comp. no. 2")) continue;
          QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualItemRect(grid->item(row, 3)).center());
        }
        Ok(d);
      });
      // Pressed as the series begins (global), or once the first file's row is
      // in the table (file by file).
      bool pressed = false;
      connect(p.Window->OutputArea(), &QPlainTextEdit::textChanged, p.Window.get(), [&] {
        const QString text = p.Window->OutputArea()->toPlainText();
        if (!c.Stop || pressed || !text.contains("Calculations started")) return;
        if (!c.Global) {
          const QStringList lines = text.split('\n');
          const auto tableHead = lines.indexOf(QRegularExpression("^ Key Value.*"));
          if (tableHead < 0 || lines.size() <= tableHead + 1) return;
        }
        pressed = true;
        p.Window->Button(Command::Stop)->trigger();
      });
      p.Item(Command::Series);
      QTRY_VERIFY_WITH_TIMEOUT(!p.Window->Running() && p.ws().Previous.CalcMode == CalcMode::SeriesFinished,
                               kRunTimeout);
      CHECK_SCRIPT(p);
      QCOMPARE(pressed, c.Stop);
      // Every part in order; with no parts, any line of the kind.
      const auto says = [&c, &head](const QString& text) {
        if (c.Said.isEmpty()) return text.contains(head);
        qsizetype at = 0;
        for (const QString& part : c.Said) {
          at = text.indexOf(part, at);
          if (at < 0) return false;
          at += part.size();
        }
        return true;
      };
      const QString output = p.Window->OutputArea()->toPlainText();
      QVERIFY2(says(output) == c.Stop, qPrintable(QString(c.Name) + ":\n" + output.right(1500)));
      // Below the report the notes are wrapped to its width.
      const QString report = p.Report().simplified();
      QVERIFY2(says(report) == c.Stop, qPrintable(QString(c.Name) + ":\n" + p.Report().right(1500)));
      QVERIFY(report.contains("RESOLUTION CURVE"));
      if (c.Stop) QVERIFY2(report.indexOf(head) > report.indexOf("RESOLUTION CURVE"), c.Name);
      QCOMPARE(RecordCount(base.toStdString()), 3);
      QVERIFY(p.Window->close());
    }
  }

  // A model command runs its primary fit as a series does, with the model's
  // report; "No" to the series goes back to the primary spectrum's parameters.
  void TrappingModelFitsThePrimarySpectrum() {
    Program p;
    const QString spectrum = p.Sample("member0.dat");
    const QString base = p.Result("member0_Series.PDB");
    p.Prompts
        .ExpectDialog("SeriesFiles",
                      [](QDialog& d) {
                        d.findChild<QPushButton*>("selectFiles")->click();
                        Ok(d);
                      })
        .ExpectOpenMany({spectrum})
        .ExpectDialog("SeriesBase", Choose(2))
        .ExpectSave(base)
        .ExpectDialog("RangeWindow", RangeFrom(150))
        .ExpectDialog("ParameterSource", Choose(2))
        .ExpectDialog("ParameterEditor",
                      [](QDialog& d) {
                        d.findChild<QSpinBox*>("sample.count")->setValue(2);
                        Type(&d, "sample[1].lifetime", "0.4");
                        Type(&d, "sample[2].lifetime", "2.0");
                        Type(&d, "model.field", "0.16");
                        Type(&d, "model.par1", "2");
                        Ok(d);
                      })
        .ExpectDialog("SeriesStart", Ok)  // " No" is preselected
        .ExpectMessage("Save the current parameters ?", Reply::No)
        .ExpectDialog("RangeWindow", [](QDialog& d) { d.reject(); });
    p.Item(Command::Stm);
    p.WaitForTheRun();
    CHECK_SCRIPT(p);
    const TParamRecord fitted = p.ws().Previous;
    QCOMPARE(int(fitted.TrapModel), 1);
    QCOMPARE(fitted.CalcMode, CalcMode::Primary);
    QVERIFY(p.Report().contains("kappa1 (1/ns)"));
    QVERIFY(p.Report().contains("Free positron lifetime (ns) ="));
    QVERIFY(fitted.FitVariance > 0 && fitted.ModelPar1 != 0);
    QCOMPARE(RecordCount(base.toStdString()), 0);  // no series ran
    QVERIFY(Enabled(p, Command::SaveResults));
  }

  void BadInputKeepsTheWindowUsable() {
    Program p;
    // A spectrum that cannot be read: its message, nothing else.
    const QString broken = p.Data("broken.dat");
    std::ofstream(broken.toStdString()) << "title\n0.025\n1\n0\n1 2 x 4\n";
    p.Prompts.ExpectDialog("SpectrumSource", Choose(1)).ExpectOpen(broken).ExpectMessage("broken.dat");
    p.Item(Command::Main);
    CHECK_SCRIPT(p);
    QVERIFY(p.Prompts.Messages().back().contains("Invalid numeric input"));
    QCOMPARE(p.ws().SpectrumFile, std::string("None"));
    // An incompatible base is refused; the active base stays.
    const QString trapping = p.Result("trapping.PDB");
    CreateBase(trapping.toStdString());
    TParamRecord t = ZeroRecord();
    NewParameterSet(t, false);
    SetModelFlags(t, ModelKind::Stm);
    AppendRecord(trapping.toStdString(), t, EtlaForm::User);
    p.Prompts.ExpectOpen(trapping).ExpectMessage(
        "Not compatible Data Base (<Trapping>). It should be of <None Model> type.Choose a compatible Data Base or "
        "create a new one.");
    p.Item(Command::OpenBase);
    CHECK_SCRIPT(p);
    QCOMPARE(p.ws().ActiveBase, std::string("None"));
    // An empty base shown: its message, then the dialog again.
    const QString empty = p.Result("empty.PDB");
    CreateBase(empty.toStdString());
    p.Prompts.ExpectOpen(empty).ExpectMessage("The Data Base is Empty ").ExpectOpen({});
    p.Item(Command::ShowBase);
    CHECK_SCRIPT(p);
    // A fit that cannot run (fewer channels than parameters): its reason, the window idle.
    p.Prompts.ExpectDialog("SpectrumSource", Choose(1))
        .ExpectOpen(p.Sample())
        .ExpectDialog("RangeWindow",
                      [](QDialog& d) {
                        d.findChild<QWidget*>("rightLimit")->findChild<QScrollBar*>("bar")->setValue(6);
                        d.findChild<QWidget*>("leftLimit")->findChild<QScrollBar*>("bar")->setValue(2);
                        Ok(d);
                      })
        .ExpectDialog("ParameterSource", Choose(2))
        .ExpectDialog("ParameterEditor", Lifetimes({"0.15", "0.5", "2.0"}))
        .ExpectMessage("channels cannot determine");
    p.Item(Command::Main);
    p.WaitForTheRun();
    CHECK_SCRIPT(p);
    QVERIFY(p.Report().contains("The calculation failed"));
    QVERIFY(!Enabled(p, Command::SaveResults));
    QVERIFY(Enabled(p, Command::Main));

    // A base that cannot be written: its message; the result stays unsaved.
    ScriptMain(p, p.Sample(), {"0.15", "0.5", "2.0"});  // no save question: the failed run left nothing
    p.Item(Command::Main);
    p.WaitForTheRun();
    const QString gone = p.Result("gone.PDB");
    p.Prompts.ExpectSave(gone);
    p.Item(Command::CreateBase);
    std::filesystem::remove(gone.toStdString());
    std::filesystem::create_directory(gone.toStdString());  // a folder where the base was
    p.Prompts.ExpectMessage("gone.PDB");
    p.Item(Command::SaveResults);
    CHECK_SCRIPT(p);
    QVERIFY(Enabled(p, Command::SaveResults));
    QVERIFY(!p.Window->Commands().ResultsSaved());
  }

  void FirstStartAsksForFoldersWithoutCancel() {
    TestFolder home;
    const std::string base = BaseFolder(home.path().string());
    ScriptedPrompts prompts;
    prompts.ExpectDialog("Folders", [&home](QDialog& d) {
      QVERIFY(d.findChild<QPushButton*>("cancel") == nullptr);
      for (const QLabel* label : d.findChildren<QLabel*>()) QVERIFY2(!label->text().startsWith(' '), qPrintable(label->text()));
      QCOMPARE(TextOf(&d, "dataFolder"), QString::fromStdString((home.path() / "DATA").string()));
      d.findChild<QPushButton*>("dataFolderBrowse")->click();
      QCOMPARE(TextOf(&d, "dataFolder"), QString("/spectra/"));
      Ok(d);
    });
    prompts.ExpectFolder("/spectra");
    WindowDialogs dialogs(nullptr, prompts);
    const auto copy = StartProgramCopy(base, home.path().string(), dialogs);
    QVERIFY(copy.has_value());
    QVERIFY2(prompts.Unmet().isEmpty(), qPrintable(prompts.Unmet().join("\n")));
    QCOMPARE(ReadConfiguration(copy->Claim.ConfigFile)->DataFolder, std::string("/spectra/"));
    // The first save dialog opens in RESULTS, not in its parent.
    QVERIFY(std::filesystem::is_directory(copy->Config.ResultFolder));
    QCOMPARE(copy->Config.ResultFolder, (home.path() / "RESULTS").string());
    // Four copies run; the fifth is told so and does not start.
    for (int k = 2; k <= 4; ++k) QVERIFY(ChooseCopy(base).CopyNumber == k);
    ScriptedPrompts fifth;
    fifth.ExpectMessage("5-th copy of progrm cannot be open.");
    WindowDialogs fifthDialogs(nullptr, fifth);
    QVERIFY(!StartProgramCopy(base, "/cwd", fifthDialogs));
    QVERIFY(fifth.Unmet().isEmpty());
  }
};

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
