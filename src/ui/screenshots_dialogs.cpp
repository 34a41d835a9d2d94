/*
 * Builds the editing windows on sample data, one function per picture, and hands each window to
 * Save, whose result is passed on as the path written. SampleWorkspace supplies a spectrum read
 * from a temporary file, and FittedRecord and EditedRecord supply records with fixed values, so
 * the windows open on known numbers. Each function makes its own data and prompts before its
 * window, so these outlive the window and no picture depends on an earlier one. The refusal
 * picture is the exception to Save: it is painted together from two grabs and written directly.
 * ShotDialogs runs them all in a fixed order.
 */
#include "ui/screenshots_dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>

#include <fstream>

#include "io/spectrum.h"
#include "params/pdb.h"
#include "app/result_tables.h"
#include "ui/base_viewer.h"
#include "ui/component_windows.h"
#include "ui/parameter_editor.h"
#include "ui/prompts.h"
#include "ui/range_window.h"
#include "ui/sample_spectrum.h"
#include "ui/screenshot_parts.h"
#include "ui/series_results_window.h"
#include "ui/series_settings_window.h"

namespace vor::ui {

namespace {

// A workspace holding the sample spectrum, read from a file as the program does.
struct SampleWorkspace {
  // Declared first and so destroyed last: the folder and the file in it stay on disk until the
  // other members are gone.
  QTemporaryDir Dir;
  Workspace Ws;
  // Kept beside the workspace because the range window in ShotRange takes the spectrum as it was
  // read, as well as the workspace.
  PendingSpectrum Read;

  SampleWorkspace() {
    const std::string path = QDir(Dir.path()).filePath("Fe_annealed.dat").toStdString();
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before it is read below. Binary mode keeps the line ends as the sample has them on every
    // platform.
    std::ofstream(path, std::ios::binary) << SampleSpectrumFile();
    NewParameterSet(Ws.Working, false);
    Read = ReadSpectrumForRange(Ws, path);
    // The same channels, 180 to 900, are written as FirstChan and LastChan in FittedRecord; change
    // them together.
    AcceptSpectrumRange(Ws, Read, {180, 900});
  }
};

// A fitted record of the sample spectrum, as a base holds it.
TParamRecord FittedRecord(int k) {
  // k must be a single digit, as it is put into the text of the file name and the time: k = 6
  // gives "10:16", but 10 would give "10:110".
  TParamRecord r = ZeroRecord();
  NewParameterSet(r, false);
  r.CalcMode = CalcMode::Main;
  r.DataFile = "C:/data/Fe_annealed_0" + std::to_string(k) + ".dat";
  r.CalcDate = "12.03.2024";
  r.CalcTime = "10:1" + std::to_string(k);
  r.NbComp = 3;
  r.SpectrumTitle = "Fe annealed, run " + std::to_string(k);
  // The intensities shift from run to run and add up to 100 %.
  const double ints[] = {70.2, 24.6, 5.2}, shifts[] = {0.3, -0.2, -0.1}, taus[] = {0.1604, 0.4012, 2.497};
  for (int c = 1; c <= 3; ++c) {
    // The shifts add up to 0, so the total stays 100 for every k: k = 6 gives 72.0 + 23.4 + 4.6.
    // The record counts components from 1, the local arrays from 0, hence c - 1.
    r.Ints[c] = ints[c - 1] + shifts[c - 1] * k;
    r.DevInts[c] = 0.4 / c;
    // Each run lengthens the lifetimes by 1 %, so the rows of a base or series differ visibly: the
    // first goes from 0.1620 at k = 1 to 0.1700 at k = 6.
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

// The working record of a fit of the sample spectrum about to be refined: three
// components (the second dispersed), a source, two resolution components.
TParamRecord EditedRecord(const SampleWorkspace& sample) {
  // Starts from run 1, so the intensities are 70.5, 24.4 and 5.1. What describes the spectrum is
  // then taken from the workspace, so that title, channels and calibration belong to the counts
  // the editor is given.
  TParamRecord r = FittedRecord(1);
  const TParamRecord& read = sample.Ws.Working;
  r.DataFile = read.DataFile;
  r.SpectrumTitle = read.SpectrumTitle;
  r.NbChan = read.NbChan;
  r.FirstChan = read.FirstChan;
  r.LastChan = read.LastChan;
  r.Calibr = read.Calibr;
  r.FixInts[1] = 1;
  r.SigmaOn[2] = 1;
  r.Sigma[2] = 0.05;
  r.FixTau[3] = 1;
  r.NbSource = 2;
  r.SourceContr = 11.2;
  r.FixSourceContr = 1;
  // The source intensities add up to 100, as do the fractions of the two resolution components
  // below (88 + 12).
  r.SourceInts[1] = 94, r.SourceInts[2] = 6;
  r.SourceTau[1] = 0.382, r.SourceTau[2] = 1.6;
  r.FixSourceInts[2] = r.FixSourceTau[1] = r.FixSourceTau[2] = 1;
  r.ResolFromPrev = 1;
  r.NbESG = 2;
  r.ESGFract[1] = 88, r.ESGFract[2] = 12;
  r.ESGShift[2] = 1.8;
  r.FWHM[1] = 0.2504, r.FWHM[2] = 0.41;
  r.FixESGFract[1] = r.FixESGShift[1] = 1;
  r.RightTailOn(1) = 1;  // right tail of component 1
  r.TauRight(1) = 0.06;
  r.ZeroFromPrev = r.BackgrFromPrev = 0;
  r.Distort = 0;
  r.FixDistort = 1;
  return r;
}

// The summary comes from the spectrum that was read, while HasPrevious is set here directly and
// not taken from the workspace.
EditorEnvironment SampleEnvironment(const SampleWorkspace& sample, ModelKind model) {
  EditorEnvironment env;
  env.Model = model;
  env.Summary = sample.Ws.Summary;
  env.HasPrevious = true;
  env.Tails.Right[0] = true;
  return env;
}

// Shows one tab of the editor without a model. The tab widget is found by its object name "pages"
// and used unchecked, so that name must stay, and page must follow the order of the tabs, counted
// from 0.
QString ShotEditorPage(const QString& dir, int page, const QString& name) {
  SampleWorkspace sample;
  TParamRecord r = EditedRecord(sample);
  SilentPrompts prompts;
  ParameterEditor editor(r, SampleEnvironment(sample, ModelKind::None), sample.Ws.Spectrum.Counts, prompts);
  editor.findChild<QTabWidget*>("pages")->setCurrentIndex(page);
  return Save(editor, dir, name);
}

// Rows count from 1 and hold their numbers as text, as the fields show them. Only row 2 has a
// third text, and only there is the last flag set.
SampleList ThreeRows() {
  SampleList list;
  list.Count = 3;
  list.row(1) = {"70.500000", "0.160000", "", true, false, false, false};
  list.row(2) = {"", "0.401200", "0.050000", false, false, false, true};
  list.row(3) = {"", "2.497000", "", false, true, false, false};
  return list;
}

}  // namespace

// The page numbers 0 to 3 here and below tie each file name to a tab; reordering the tabs would
// put the wrong page under a name.
QString ShotEditorSample(const QString& dir) { return ShotEditorPage(dir, 0, "editor-sample.png"); }
QString ShotEditorSource(const QString& dir) { return ShotEditorPage(dir, 1, "editor-source.png"); }
QString ShotEditorResolution(const QString& dir) { return ShotEditorPage(dir, 2, "editor-resolution.png"); }
QString ShotEditorZero(const QString& dir) { return ShotEditorPage(dir, 3, "editor-zero.png"); }

// The model flags and the new parameter set come first and the values after them, so that these
// values are what the editor shows. The stored slots 2 + 1 + 2 match the five components, and the
// intensities 12.5 + 20 + 15 + 30 + 22.5 add up to 100. No tab is chosen, so the picture has the
// page the editor opens on.
QString ShotEditorEtla(const QString& dir) {
  SampleWorkspace sample;
  TParamRecord r = EditedRecord(sample);
  SetModelFlags(r, ModelKind::Etla);
  NewParameterSet(r, true);
  // Two phases with tau e+ = tau Ps(0), one localizing and two plain e+ components.
  r.EtlaKind() = 3;
  r.NbComp = 5;
  r.StoredPsSlots() = 2, r.StoredLocalizingSlots() = 1, r.StoredPlainSlots() = 2;
  r.Ints[1] = 12.5, r.FixInts[1] = 1;
  r.Tau[1] = 2.1, r.CompxTau[1] = 1.4, r.Sigma[1] = 6.5;
  r.EthaInf() = 1.2, r.Etha0() = 0.6, r.IoIp() = 3, r.FixIoIp() = 1;
  r.Ints[2] = 20;
  r.SecondPhase() = 30, r.SecondPhaseTau() = 1.8;
  r.Ints[3] = 15, r.Tau[3] = 0.45, r.CompxTau[3] = 0.3, r.Sigma[3] = 2;
  r.Ints[4] = 30, r.Tau[4] = 0.16, r.FixTau[4] = 1;
  r.Ints[5] = 22.5, r.Tau[5] = 0.38;
  SilentPrompts prompts;
  ParameterEditor editor(r, SampleEnvironment(sample, ModelKind::Etla), sample.Ws.Spectrum.Counts, prompts);
  return Save(editor, dir, "editor-etla.png");
}

// Uses the same three rows as the split window, under the join texts.
QString ShotSelect(const QString& dir) {
  SilentPrompts prompts;
  SelectComponents select(kJoinText.Dialog, ThreeRows(), prompts);
  return Save(select, dir, "select.png");
}

QString ShotSplit(const QString& dir) {
  SilentPrompts prompts;
  SplitComponentWindow split(ThreeRows(), prompts);
  return Save(split, dir, "split.png");
}

// Fills its own items instead of ThreeRows, because this window takes a ComplexDialog; the texts
// have three decimals here.
QString ShotComplex(const QString& dir) {
  ComplexDialog items;
  items.Count = 3;
  items.item(1) = {"45.000", "0.180", "", true, false, false, false};
  items.item(2) = {"35.000", "0.350", "0.040", false, false, false, true};
  items.item(3) = {"", "0.520", "", false, true, false, false};
  SilentPrompts prompts;
  ComplexComponentWindow complex(items, prompts);
  return Save(complex, dir, "complex.png");
}

// The base is a real file: it is created first, then gets six records appended, and only then is
// the viewer opened on it. The temporary folder is declared before the viewer and so outlives it.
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

// The six records get the keys 100 to 600, which gives the table a rising quantity to set the
// results against.
QString ShotSeriesResults(const QString& dir) {
  std::vector<TParamRecord> records;
  for (int k = 1; k <= 6; ++k) {
    records.push_back(FittedRecord(k));
    records.back().KeyValue = 100.0 * k;  // an annealing temperature, say
  }
  SilentPrompts prompts;
  SeriesResultsWindow window(prompts, SeriesResultTable(records), {});
  return Save(window, dir, "series-results.png");
}

// The working set is copied as the previous one, so the window opens as it would after an earlier
// fit.
QString ShotRange(const QString& dir) {
  SampleWorkspace sample;
  sample.Ws.HasPrevious = true;
  sample.Ws.Previous = sample.Ws.Working;
  SilentPrompts prompts;
  RangeWindow window(sample.Ws, sample.Read, prompts);
  return Save(window, dir, "range.png");
}

// The settings are filled from the record before the clicks are made. Rows are looked up by key,
// so the picture does not depend on the row numbers of "tau3" and "fwhm".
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

namespace {

// Keeps the text of the box the editor shows.
class RefusalPrompts : public SilentPrompts {
 public:
  // Answers at once without opening a box. Text keeps the last message and stays empty when there
  // was none, which is how ShotEditorRefusal tells whether the editor refused.
  Reply Message(QWidget*, Tone, const QString& text, Buttons) override {
    Text = text;
    return Reply::Ok;
  }
  QString Text;
};

}  // namespace

// The editor refusing a field that holds no number of its kind: its box over
// the editor, as the user meets it.
QString ShotEditorRefusal(const QString& dir) {
  SampleWorkspace sample;
  TParamRecord r = EditedRecord(sample);
  RefusalPrompts prompts;
  ParameterEditor editor(r, SampleEnvironment(sample, ModelKind::None), sample.Ws.Spectrum.Counts, prompts);
  // Shown and its events handled first, so that the editor is laid out before it is grabbed.
  editor.show();
  QApplication::processEvents();
  auto* field = editor.findChild<QLineEdit*>("sample[2].lifetime");
  // "+Inf" is text that C's strtod reads as a number, so a refusal here needs more than a check
  // that the text converts.
  field->setText("+Inf");
  editor.findChild<QPushButton*>("ok")->click();
  QApplication::processEvents();
  if (prompts.Text.isEmpty()) return {};  // not refused: no picture to show
  // Grabbed apart from the box, since a grab of the editor does not contain another top-level
  // window; the box is painted onto this picture below.
  QPixmap picture = editor.grab();
  QMessageBox box(QMessageBox::Critical, "Error", prompts.Text, QMessageBox::Ok, &editor);
  // show() and not exec(), which would wait for a user to close the box.
  box.show();
  QApplication::processEvents();
  const QPixmap shown = box.grab();
  box.hide();
  editor.hide();
  QPainter painter(&picture);
  // Centres the box: on an 800 x 600 editor a 300 x 150 box goes to (250, 225).
  painter.drawPixmap((picture.width() - shown.width()) / 2, (picture.height() - shown.height()) / 2, shown);
  painter.setPen(QPen(Qt::darkGray));
  // Qt's outline reaches one pixel beyond the width and height given, so 299 x 149 frames a 300 x
  // 150 box exactly on its edge pixels.
  painter.drawRect((picture.width() - shown.width()) / 2, (picture.height() - shown.height()) / 2,
                   shown.width() - 1, shown.height() - 1);
  // Painting has to end before the pixmap is saved.
  painter.end();
  const QString path = QDir(dir).filePath("editor-refusal.png");
  return picture.save(path, "PNG") ? path : QString();
}

// A failed picture adds an empty text and does not stop the rest, so each position in the list
// keeps its meaning. The test compares the file names in this order.
QStringList ShotDialogs(const QString& dir) {
  QStringList written;
  for (auto* shot : {&ShotEditorSample, &ShotEditorSource, &ShotEditorResolution, &ShotEditorZero,
                     &ShotEditorEtla, &ShotEditorRefusal, &ShotSelect, &ShotSplit, &ShotComplex, &ShotViewer,
                     &ShotRange, &ShotSeriesSettings, &ShotSeriesResults})
    written << shot(dir);
  return written;
}

}  // namespace vor::ui
