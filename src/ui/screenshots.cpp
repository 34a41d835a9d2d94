// The pictures of `vor-gui --screenshot DIR`. The main window is driven through
// its real commands by a script, as a user would: a sample spectrum of known
// content is opened, fitted and shown; the small windows are built in the
// states a request shows them in.

#include "ui/screenshots.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTemporaryDir>

#include <fstream>
#include <functional>
#include <iostream>
#include <map>

#include "ui/choice_windows.h"
#include "ui/folders_window.h"
#include "ui/main_window.h"
#include "ui/prompts.h"
#include "ui/sample_spectrum.h"
#include "ui/screenshot_parts.h"
#include "ui/screenshots_dialogs.h"
#include "ui/screenshots_help.h"
#include "ui/series_files_window.h"

namespace vor::ui {

namespace {

// Save, saying on the error stream which picture could not be written.
bool SavePicture(QWidget& w, const QString& dir, const QString& name) {
  const bool saved = !Save(w, dir, name).isEmpty();
  if (!saved) std::cerr << "vor-gui: " << name.toStdString() << " could not be written\n";
  return saved;
}

// Answers the main window's questions from a table of windows and a few files;
// anything else is answered as a cancel.
class PicturePrompts : public Prompts {
 public:
  std::map<QString, std::function<void(QDialog&)>> Windows;
  QString SpectrumFile;
  QStringList SeriesFiles;

  Reply Message(QWidget*, Tone, const QString&, Buttons) override { return Reply::No; }
  QString OpenFileName(QWidget*, const FileRequest&) override { return SpectrumFile; }
  QStringList OpenFileNames(QWidget*, const FileRequest&) override { return SeriesFiles; }
  QString SaveFileName(QWidget*, const FileRequest&) override { return {}; }
  QString FolderName(QWidget*, const QString&, const QString&) override { return {}; }
  int Run(QDialog& dialog) override {
    const auto it = Windows.find(dialog.objectName());
    if (it == Windows.end()) return QDialog::Rejected;
    dialog.setResult(QDialog::Rejected);
    dialog.show();
    QApplication::processEvents();
    it->second(dialog);
    dialog.hide();
    return dialog.result();
  }
};

// A copy of the program in a folder of its own, never the user's.
ProgramCopy PictureCopy(const QString& base) {
  ProgramCopy copy;
  copy.Claim = ChooseCopy(BaseFolder(base.toStdString()));
  copy.Config = DefaultConfiguration(base.toStdString());
  return copy;
}

bool ShotChoice(const ChoiceSpec& spec, const QString& dir, const QString& name) {
  ChoiceWindow w(spec);
  return SavePicture(w, dir, name);
}

void PressOk(QDialog& d) {
  if (auto* ok = d.findChild<QPushButton*>("ok")) ok->click();
}

// Main on the sample spectrum from three free components, as a user fits it:
// main-running.png while the fit posts its lines, main.png with the report.
bool ShotMain(const QString& dir, const QString& base, const QString& spectrum) {
  PicturePrompts prompts;
  prompts.SpectrumFile = spectrum;
  prompts.Windows["SpectrumSource"] = [](QDialog& d) {
    static_cast<ChoiceWindow&>(d).Choose(1);
    PressOk(d);
  };
  prompts.Windows["RangeWindow"] = [](QDialog& d) {
    d.findChild<QWidget*>("leftLimit")->findChild<QScrollBar*>("bar")->setValue(150);
    PressOk(d);
  };
  prompts.Windows["ParameterSource"] = [](QDialog& d) {
    static_cast<ChoiceWindow&>(d).Choose(2);
    PressOk(d);
  };
  prompts.Windows["ParameterEditor"] = [](QDialog& d) {
    d.findChild<QSpinBox*>("sample.count")->setValue(3);
    const char* taus[] = {"0.15", "0.5", "2.0"};
    for (int k = 1; k <= 3; ++k) {
      auto* field = d.findChild<QLineEdit*>(QString("sample[%1].lifetime").arg(k));
      field->setText(taus[k - 1]);
      emit field->textEdited(field->text());
    }
    PressOk(d);
  };
  TFormMenu window(PictureCopy(base), prompts);
  window.resize(1100, 760);
  window.show();
  bool running = false;
  // The worker waits while its line is shown, so the picture holds the lines so far.
  QObject::connect(window.OutputArea(), &QPlainTextEdit::blockCountChanged, &window, [&](int lines) {
    if (running || lines < 8) return;
    running = SavePicture(window, dir, "main-running.png");
    window.show();
  });
  window.MenuItem(Command::Main)->trigger();
  QElapsedTimer clock;
  clock.start();
  while (window.Running() && clock.elapsed() < 120000) QApplication::processEvents(QEventLoop::AllEvents, 50);
  if (window.Running() || !window.State().HasPrevious) {
    std::cerr << "vor-gui: the fit of the sample spectrum did not end\n";
    return false;
  }
  const bool shown = SavePicture(window, dir, "main.png");
  if (!running) std::cerr << "vor-gui: main-running.png was not written\n";
  // The lifetime distribution of the fitted spectrum, from the Results menu.
  bool distribution = false;
  prompts.Windows["DistributionWindow"] = [&](QDialog& d) {
    // At the size it opens with.
    QApplication::processEvents();
    distribution = SavePicture(d, dir, "distribution.png");
  };
  window.findChild<QAction*>("itemDistribution")->trigger();
  if (!distribution) std::cerr << "vor-gui: distribution.png was not written\n";
  return shown && running && distribution;
}

}  // namespace

int WriteScreenshots(const QString& dir) {
  if (!QDir().mkpath(dir)) {
    std::cerr << "vor-gui: the folder " << dir.toStdString() << " cannot be created\n";
    return 1;
  }
  QTemporaryDir scratch;
  const QString spectrum = QDir(scratch.path()).filePath("simulated.dat");
  std::ofstream(spectrum.toStdString(), std::ios::binary)
      << SampleSpectrumFile();
  QStringList series;
  for (int k = 1; k <= 3; ++k) {
    const QString path = QDir(scratch.path()).filePath(QString("simulated_%1.dat").arg(k));
    std::ofstream(path.toStdString(), std::ios::binary) << SampleSpectrumFile({}, "Simulated spectrum");
    series << path;
  }

  bool all = ShotMain(dir, QDir(scratch.path()).filePath("main"), spectrum);
  const ProgramCopy copy = PictureCopy(scratch.path());
  {
    PicturePrompts prompts;
    FoldersWindow w(copy.Config, false, prompts);
    all &= SavePicture(w, dir, "folders.png");
  }
  all &= ShotChoice(SpectrumSourceChoice(true), dir, "choice-source.png");
  all &= ShotChoice(ParameterSourceChoice(true), dir, "choice-parameters.png");
  all &= ShotChoice(BaseActionChoice(), dir, "choice-base.png");
  all &= ShotChoice(SeriesBaseChoice(true), dir, "series-base.png");
  {
    // With its " Show graphic" panel, as the program shows it after the primary fit.
    SeriesStartWindow w(nullptr, [] {});
    all &= SavePicture(w, dir, "series-start.png");
  }
  {
    ChannelWidthWindow w("Cu_reference.Spe", "Maestro .Spe");
    w.SetWidth("0.0125");
    all &= SavePicture(w, dir, "channel-width.png");
  }
  {
    PicturePrompts prompts;
    prompts.SeriesFiles = series;
    SeriesFileChoice files;
    SeriesFilesWindow w(files, prompts, scratch.path(), {});
    w.SelectFiles();
    all &= SavePicture(w, dir, "series-files.png");
  }
  for (const QString& written : ShotDialogs(dir)) all &= !written.isEmpty();
  for (const QString& written : ShotResultWindows(dir)) all &= !written.isEmpty();
  return all ? 0 : 1;
}

}  // namespace vor::ui
