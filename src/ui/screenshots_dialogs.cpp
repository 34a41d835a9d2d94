#include "ui/screenshots_dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QPixmap>
#include <QTemporaryDir>

#include <fstream>

#include "io/spectrum.h"
#include "params/pdb.h"
#include "ui/base_viewer.h"
#include "ui/prompts.h"
#include "ui/range_window.h"
#include "ui/sample_spectrum.h"
#include "ui/series_settings_window.h"

namespace vor::ui {

namespace {

// Pictures never ask anything: every box or window would be a fault.
class SilentPrompts : public Prompts {
 public:
  Reply Message(QWidget*, Tone, const QString&, Buttons) override { return Reply::Cancel; }
  QString OpenFileName(QWidget*, const FileRequest&) override { return {}; }
  QStringList OpenFileNames(QWidget*, const FileRequest&) override { return {}; }
  QString SaveFileName(QWidget*, const FileRequest&) override { return {}; }
  QString FolderName(QWidget*, const QString&, const QString&) override { return {}; }
  int Run(QDialog&) override { return QDialog::Rejected; }
};

QString Save(QWidget& w, const QString& dir, const QString& name) {
  w.show();
  QApplication::processEvents();
  const QString path = QDir(dir).filePath(name);
  const bool saved = w.grab().save(path, "PNG");
  w.hide();
  return saved ? path : QString();
}

// A workspace holding the sample spectrum, read from a file as the program does.
struct SampleWorkspace {
  QTemporaryDir dir;
  Workspace ws;
  PendingSpectrum read;

  SampleWorkspace() {
    const std::string path = QDir(dir.path()).filePath("Fe_annealed.dat").toStdString();
    std::ofstream(path, std::ios::binary) << SampleSpectrumFile({}, "Fe 99.99%, annealed 2 h at 1100 K");
    NewParameterSet(ws.Working, false);
    read = ReadSpectrumForRange(ws, path);
    AcceptSpectrumRange(ws, read, {180, 900});
  }
};

// A fitted record of the sample spectrum, as a base holds it.
TParamRecord FittedRecord(int k) {
  TParamRecord r = ZeroRecord();
  NewParameterSet(r, false);
  r.CalcMode = 2;
  r.DataFile = "C:/data/Fe_annealed_0" + std::to_string(k) + ".dat";
  r.CalcDate = "12.03.2024";
  r.CalcTime = "10:1" + std::to_string(k);
  r.NbComp = 3;
  const double ints[] = {70.2, 24.6, 5.2}, taus[] = {0.1604, 0.4012, 2.497};
  for (int c = 1; c <= 3; ++c) {
    r.Ints[c] = ints[c - 1] + 0.3 * k;
    r.DevInts[c] = 0.4 / c;
    r.Tau[c] = taus[c - 1] * (1 + 0.01 * k);
    r.DevTau[c] = 0.002 * c;
  }
  r.NbESG = 1;
  r.ESGFract[1] = 100;
  r.FWHM[1] = 0.2504;
  r.DevFWHM[1] = 0.0011;
  r.Zero = 200.12;
  r.DevZero = 0.02;
  r.Backgr = 20.1;
  r.DevBackgr = 0.15;
  r.FirstChan = 180;
  r.LastChan = 900;
  r.TotalCounts = 2.0e6;
  r.FitVariance = 1.01 + 0.02 * k;
  return r;
}

}  // namespace

QString ShotViewer(const QString& dir) {
  QTemporaryDir temp;
  const std::string base = QDir(temp.path()).filePath("Fe_series.PDB").toStdString();
  CreateBase(base);
  for (int k = 1; k <= 6; ++k) AppendRecord(base, FittedRecord(k), EtlaForm::User);
  SilentPrompts prompts;
  BaseViewer viewer(base, ViewerRole::Load, prompts);
  viewer.Run();  // fills the grid; the silent prompts close it at once
  return Save(viewer, dir, "viewer.png");
}

QString ShotRange(const QString& dir) {
  SampleWorkspace sample;
  sample.ws.HasPrevious = true;
  sample.ws.Previous = sample.ws.Working;
  SilentPrompts prompts;
  RangeWindow window(sample.ws, sample.read, prompts);
  return Save(window, dir, "range.png");
}

QString ShotSeriesSettings(const QString& dir) {
  TParamRecord r = FittedRecord(1);
  r.NbSource = 2;
  r.SourceContr = 12.5;
  r.SourceInts[1] = 92, r.SourceInts[2] = 8;
  r.SourceTau[1] = 0.382, r.SourceTau[2] = 1.6;
  r.FixSourceTau[1] = r.FixSourceTau[2] = r.FixSourceContr = 1;
  SeriesSettings settings;
  settings.Show(r);
  settings.ClickGlobal(settings.RowOfKey("tau3"));
  settings.ClickGlobal(settings.RowOfKey("fwhm"));
  SilentPrompts prompts;
  SeriesSettingsWindow window(settings, r, prompts);
  return Save(window, dir, "series-settings.png");
}

QStringList ShotDialogs(const QString& dir) {
  QStringList written;
  for (auto* shot : {&ShotViewer, &ShotRange, &ShotSeriesSettings}) {
    const QString path = shot(dir);
    if (!path.isEmpty()) written << path;
  }
  return written;
}

}  // namespace vor::ui
