#pragma once
// The main window's commands without the window: what each command asks and in
// which order, what it changes in the workspace, which commands are available
// afterwards and what the caption says. The window program answers the questions
// with its windows (MainDialogs); tests answer them from a script. Starting the
// worker is the caller's: a command that ends in a request returns true.
//
// Ownership: the workspace (working record, previous record, spectrum) belongs to
// the window side. While a request runs (from RequestStarted to RequestEnded) no
// command here may be called; the availability says so and the window obeys it.

#include <optional>
#include <string>
#include <vector>

#include "app/driver.h"
#include "app/result_tables.h"
#include "app/series_files.h"
#include "app/series_request.h"
#include "io/config.h"
#include "io/spectrum.h"
#include "params/editor.h"
#include "params/viewer_state.h"
#include "params/workspace.h"

namespace vor {

inline constexpr const char* kSaveCurrentQuestion = "Save the current parameters ?";
inline constexpr const char* kNoActiveBaseMessage = "No Parameters' Data Base is active. OPEN or CREATE one!";
inline constexpr const char* kNotSavedQuestion = "The resulting parameters not saved. Save them now?";
inline constexpr const char* kCreateBaseFilter = "Parameters' Data Base (PDB)|*.PDB";
inline constexpr const char* kNoneText = "None";
// Starts each warning of a finished fit below its report.
inline constexpr const char* kWarningPrefix = "warning: ";

// Yes, No, or Cancel (also a box closed without an answer).
enum class Answer { Yes, No, Cancel };
// The "Select" choice.
enum class BaseAction { Open, Create };
// "Source of Experimental Data ": "Crrrent Data" or "Open a file".
enum class SpectrumSource { Current, OpenFile };
// "Model Parameters": "Previous calculations", "Parameter Data Base", "New".
enum class ParameterSource { Previous, Base, New };
// "DATA BASE FOR RESULTS": "The active Data Base", "Open a Data Base", "Create a new Data Base".
enum class SeriesBaseSource { Active, Open, Create };
// How the data base viewer ended: OK, Cancel, No (an empty base), Retry.
enum class ViewerEnd { Chosen, Cancelled, Empty, AnotherBase };

// What OK of the folders window gives.
struct FolderFields {
  std::string DataFolder;
  std::string ResultFolder;
  std::string HelpFolder;
  std::vector<std::string> PatternLines;  // the list, one line each
};

// Everything the commands show or ask. Each call returns once the user has
// answered; file dialogs give "" when cancelled, choice windows nothing when
// closed without OK.
class MainDialogs {
 public:
  virtual ~MainDialogs() = default;

  // Yes/No/Cancel, or Yes/No without `withCancel`.
  virtual Answer Confirm(const std::string& question, bool withCancel) = 0;
  virtual void Error(const std::string& text) = 0;
  virtual void Information(const std::string& text) = 0;

  virtual std::optional<BaseAction> ChooseBaseAction() = 0;
  virtual std::optional<SpectrumSource> ChooseSpectrumSource(bool currentAvailable) = 0;
  virtual std::optional<ParameterSource> ChooseParameterSource(bool previousAvailable) = 0;
  virtual std::optional<SeriesBaseSource> ChooseSeriesBase(bool activeAvailable) = 0;

  // `filter` in the form "Data files|*.dat;*.txt|Any file|*.*".
  virtual std::string OpenSpectrumFile(const std::string& folder, const std::string& filter) = 0;
  virtual std::string OpenBaseFile(const std::string& folder, const std::string& proposed) = 0;
  // Asks before overwriting; "PDB" is the default extension.
  virtual std::string CreateBaseFile(const std::string& folder, const std::string& proposed) = 0;

  // The channel width of `file`, a `format` file that states none: the text
  // typed (ns per channel), nothing when the box was closed without OK.
  virtual std::optional<std::string> AskChannelWidth(const std::string& file, const std::string& format) = 0;
  // The range window on the spectrum just read; nothing when closed without OK.
  virtual std::optional<ChannelRange> ChooseRange(const Workspace& ws, const PendingSpectrum& read) = 0;
  // The data base viewer on `base` (its export dialog starting in `resultFolder`);
  // `chosen` is the chosen record (from 1). Raises IoError when the base cannot be read.
  virtual ViewerEnd ShowViewer(const std::string& base, ViewerRole role, const std::string& resultFolder,
                               int& chosen) = 0;
  // The parameter editor on the working record; true when it closed with its
  // start flag, the record (and `tails`) then holding the edited set.
  virtual bool EditParameters(Workspace& ws, TailSwitches& tails) = 0;
  // The series file window on `files`, its file dialog starting in `folder`
  // with `filter`; true for "Ok".
  virtual bool ChooseSeriesFiles(SeriesFileChoice& files, const std::string& folder, const std::string& filter) = 0;
  // The folders window; nothing when closed without OK. Without `cancelAllowed`
  // it offers no Cancel (the first start).
  virtual std::optional<FolderFields> EditFolders(const Configuration& config, bool cancelAllowed) = 0;

  // The example walkthrough k (1..3) shows its next page when it is active.
  virtual void AdvanceExample(int) {}
};

// Which commands may be used now, for buttons and menu items alike.
struct CommandStates {
  bool Running = false;  // speed buttons hidden; Stop, Cancel, ClrScr and the output shown
  bool CreateBase = false, OpenBase = false, SaveResults = false, PrintResults = false;
  bool PrinterSetup = false, Plot = false, ShowBase = false, PrintSet = false, DefaultFolders = false;
  bool Auto = false, Main = false, Repeat = false, Series = false;
  bool Stm = false, ThreeStm = false, Dtm = false, Etla = false;
  bool Correlation = false;  // the last request was a single fit that ended normally
  bool SeriesTable = false;  // a series has ended since start: its results table
};

// What the window shows once a request has ended.
struct RequestEnd {
  std::vector<std::string> Report;  // the result area: the report of the previous record
  std::vector<std::string> Notes;   // shown below the report: the fit's warnings first
  std::string Failure;              // for a message box; empty after a normal end
  bool AskSeriesStart = false;      // "Start calculations for series ?" comes next
};

// This copy of the program: its number, folders and configuration.
struct ProgramCopy {
  CopyClaim Claim;
  Configuration Config;
};

// The program's start: claims a copy number in `baseFolder` and reads its
// configuration, or asks for one in the folders window (without Cancel) and
// saves it. Nothing when all four copies run: the fifth-copy message has been
// shown and the program must end.
// `installedHelp`, when given, is the help folder proposed: the one that came
// with the program, so its help works without any setting.
std::optional<ProgramCopy> StartProgramCopy(const std::string& baseFolder, const std::string& currentDir,
                                            MainDialogs& dialogs, const std::string& installedHelp = {});

// The name proposed for a new series result base: the first spectrum's file name
// without extension + "_Series".
std::string ProposedSeriesBaseName(const std::string& firstSpectrum);

class MainCommands {
 public:
  MainCommands(Workspace& ws, MainDialogs& dialogs, ProgramCopy copy);

  // Calculation commands; each gives true when a request is to start now.
  bool Auto();
  bool Main();
  bool Repeat();
  bool Series();
  bool Stm();
  bool ThreeStm();
  bool Dtm();
  bool Etla();

  // Base and result commands.
  void CreateBaseCommand();
  void OpenBaseCommand();
  // A base named at the start (vor-gui FILE.PDB, a file manager's "Open with"):
  // made active as "Open" makes the chosen one, after the same check.
  void OpenNamedBase(const std::string& path);
  void SaveResults();
  void ShowBase();
  // "Print a Parameters' Set From a Data Base": the viewer in its print role.
  void PrintSet();
  void DefaultFolders();

  // The window may close now; asks about unsaved results first.
  bool CloseRequested();

  // The statistic of the fits of the next requests (Options menu); the program
  // keeps it for its session, and no record stores it.
  void SetStatistic(FitStatistic s) { statistic_ = s; }
  FitStatistic Statistic() const { return statistic_; }

  // The request starts: no command may run until RequestEnded.
  void RequestStarted();
  // Fills what the worker needs besides the workspace: the model switch, the
  // quiet fit and, for a series run, the files and the run itself (whose
  // settings step the caller sets).
  void PrepareJob(CalcJob& job, SeriesRequest& request) const;
  // The window-free steps of ThreadDone: results, report, command states, and
  // whether to ask for the series run. `refusal` is the series settings' refusal.
  RequestEnd RequestEnded(const CalcOutcome& outcome, const std::string& refusal = {});
  // The answer to "Start calculations for series ?": true when a request is to
  // start now (the series run for Yes; for No the primary spectrum again).
  bool AnswerSeriesStart(bool yes);

  CommandStates States() const;
  // The correlation matrix of the last result (empty unless States().Correlation).
  const FitCorrelation& Correlation() const { return correlation_; }
  // Every file's result of the last series that ended normally (SeriesResultTable).
  const TextTable& SeriesTable() const { return seriesTable_; }
  const std::string& Caption() const { return caption_; }
  bool Running() const { return running_; }
  bool ResultsSaved() const { return resultsSaved_; }
  const ProgramCopy& Copy() const { return copy_; }
  const SeriesFileChoice& SeriesFiles() const { return seriesFiles_; }
  const TailSwitches& Tails() const { return tails_; }
  // The filter of the spectrum dialogs.
  std::string DataFileFilter() const;

 private:
  // What the window shows, kept while a request's dialogs run: a request that
  // does not start leaves it as it was, so that the caption never names a
  // spectrum read for it while "Crrrent Data" would fit the previous one.
  struct Shown {
    Workspace Ws;
    std::string Caption;
    ForeignReadOptions Foreign;
    std::string ForeignFile;
    TailSwitches Tails;
  };
  Shown WhatIsShown() const;
  void ShowAgain(Shown before);
  // `mode` is left as it is when not given (the series and model commands).
  bool Calculation(std::optional<CalcMode> mode, ModelKind model, bool series);
  bool RunClick();
  bool ChooseSeries();
  bool ChooseSeriesBase();
  bool AskToSave();
  // Asks `question` (Yes/No, with Cancel when `withCancel`); Yes saves the
  // results, through "Select" when no base is active. Gives whether to go on:
  // not after Cancel or a failed save; after "Select" closed without OK, as
  // `choiceClosedGoesOn` says.
  bool AskAndSave(const char* question, bool withCancel, bool choiceClosedGoesOn);
  bool LoadSpectrum(bool ask);
  // ReadSpectrumForRange on `path` with `options`, asking for the channel
  // width when the file states none and `options` give none; nothing when the
  // user gave none. Raises what the reader raises.
  std::optional<PendingSpectrum> ReadSpectrumAsking(const std::string& path, ForeignReadOptions options);
  bool ReloadSpectrum();
  bool ChooseParameters();
  bool TakeFromBase();
  // The loop of Show a base and Print a set: the open dialog, the viewer in
  // `role`, again on another or an empty base.
  void BrowseBase(ViewerRole role);
  bool SaveResultToBase();
  // The "Select" road when no base is active: true when a base was chosen and
  // the results saved in it; nothing when the choice window was closed.
  std::optional<bool> SaveWithNewBase();
  void MakeBaseActive(const std::string& path);
  // The end of the create- and open-base commands on the new active base.
  void BaseCommandDone(const std::string& path);
  // CheckCompatible with the current model; shows its message (or the error) when not.
  bool Compatible(const std::string& path);
  // Runs `f`; an error it raises ends the command with its message box.
  template <class F>
  bool Guarded(F&& f) {
    try {
      f();
      return true;
    } catch (const std::exception& e) {
      dialogs_.Error(e.what());
      return false;
    }
  }
  void SetBaseCaption();
  void Advance(std::initializer_list<int> examples);
  void AdvanceUnlessSuppressed(int example);

  Workspace& ws_;
  MainDialogs& dialogs_;
  ProgramCopy copy_;
  SeriesFileChoice seriesFiles_;
  TailSwitches tails_;
  // How the spectrum last read, `foreignFile_`, was read: the width the user
  // gave for a file stating none. The series run gives it to every file of the
  // series, and reading the primary spectrum again does not ask again.
  ForeignReadOptions foreign_;
  std::string foreignFile_;
  std::string caption_;
  bool running_ = false;
  TParamRecord startSet_ = ZeroRecord();  // the working record as the running request started
  FitStatistic statistic_ = FitStatistic::Neyman;
  // The warnings of a series run's files, filled by the worker while it runs.
  mutable std::vector<std::string> seriesWarnings_;
  bool resultsSaved_ = true;
  bool saveAvailable_ = false;
  bool repeatAvailable_ = false;
  bool resultValid_ = false;  // the last request ended normally: its record is a result
  FitCorrelation correlation_;  // of that result, when it was a single fit
  // The series run's records, read by the worker at the run's end (then the
  // window thread, once the worker is done), and the table made of them.
  // Mutable as seriesWarnings_: PrepareJob sets the run up.
  mutable std::vector<TParamRecord> seriesRecords_;
  mutable TextTable seriesTable_;
  bool repeatRequest_ = false;
  bool suppressExampleStep_ = false;
};

}  // namespace vor
