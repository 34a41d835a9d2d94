// The main window's commands: dialog sequences, effects and availability.

#include "app/main_commands.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <thread>
#include <utility>

#include "app/worker.h"
#include "base/text.h"
#include "io/report.h"
#include "params/edit_fields.h"
#include "params/pdb.h"

namespace vor {

namespace {

std::string WithoutExtension(const std::string& fileName) { return std::filesystem::path(fileName).stem().string(); }

// A channel width typed for a file that states none, refused.
std::string ChannelWidthRefusal() {
  return "The channel width must be a number of ns per channel " + CalibrationLimitsText() + ".";
}

}  // namespace

std::string ProposedSeriesBaseName(const std::string& firstSpectrum) {
  return WithoutExtension(FileNamePart(firstSpectrum)) + "_Series";
}

std::optional<ProgramCopy> StartProgramCopy(const std::string& baseFolder, const std::string& currentDir,
                                            MainDialogs& dialogs, const std::string& installedHelp) {
  ProgramCopy copy;
  try {
    copy.Claim = ChooseCopy(baseFolder);
  } catch (const std::exception& e) {
    dialogs.Error(e.what());
    return std::nullopt;
  }
  if (copy.Claim.CopyNumber == 0) {
    dialogs.Error(kFifthCopyMessage);
    return std::nullopt;
  }
  std::optional<Configuration> read;
  try {
    read = ReadConfiguration(copy.Claim.ConfigFile);
  } catch (const std::exception& e) {
    // A damaged file is treated as none: the folders window offers to write a good one.
    dialogs.Error(e.what());
  }
  if (read) {
    copy.Config = std::move(*read);
    return copy;
  }
  copy.Config = DefaultConfiguration(currentDir);
  if (!installedHelp.empty()) copy.Config.HelpFolder = installedHelp;
  if (const auto fields = dialogs.EditFolders(copy.Config, false)) {
    try {
      copy.Config = SaveConfiguration(copy.Claim.ConfigFile, fields->DataFolder, fields->ResultFolder,
                                      fields->HelpFolder, fields->PatternLines);
    } catch (const std::exception& e) {
      dialogs.Error(e.what());
    }
    // Every base dialog starts in the result folder; one that is not there
    // opens in its parent with the folder's name as the file name.
    std::error_code failed;
    std::filesystem::create_directories(copy.Config.ResultFolder, failed);
    if (failed)
      dialogs.Error("The result folder " + copy.Config.ResultFolder + " could not be created: " + failed.message());
  }
  return copy;
}

MainCommands::MainCommands(Workspace& ws, MainDialogs& dialogs, ProgramCopy copy)
    : ws_(ws), dialogs_(dialogs), copy_(std::move(copy)) {
  NewParameterSet(ws_.Working, false);
  // Without results ShowResults writes nothing; it only names "None" twice.
  caption_ = ShowResults(ws_, copy_.Claim.TempFolder).Caption;
}

std::string MainCommands::DataFileFilter() const {
  const Configuration& c = copy_.Config;
  return c.DataFileFilter.empty() ? MakeDataFileFilter(c.Patterns) : c.DataFileFilter;
}

CommandStates MainCommands::States() const {
  CommandStates s;
  s.Running = running_;
  if (running_) return s;
  s.CreateBase = s.OpenBase = s.ShowBase = s.PrintSet = s.DefaultFolders = s.PrinterSetup = true;
  s.Auto = s.Main = s.Series = s.Stm = s.ThreeStm = s.Dtm = s.Etla = true;
  s.SaveResults = saveAvailable_;
  s.Repeat = repeatAvailable_;
  s.PrintResults = ws_.HasPrevious;
  // The composite file of a cancelled or failed run is the previous run's: it
  // would draw another fit beside this report.
  s.Plot = ws_.HasPrevious && resultValid_;
  s.Correlation = resultValid_ && !correlation_.Names.empty();
  s.SeriesTable = !seriesTable_.Rows.empty();
  return s;
}

void MainCommands::Advance(std::initializer_list<int> examples) {
  for (const int k : examples) dialogs_.AdvanceExample(k);
}

void MainCommands::AdvanceUnlessSuppressed(int example) {
  if (!suppressExampleStep_) dialogs_.AdvanceExample(example);
  suppressExampleStep_ = false;
}

// --- Calculation commands ----------------------------------------------------

bool MainCommands::Calculation(std::optional<CalcMode> mode, ModelKind model, bool series) {
  if (running_) return false;
  const Shown before = WhatIsShown();
  repeatRequest_ = false;
  if (mode) ws_.Working.CalcMode = *mode;
  ws_.CurrentModel = model;
  SetModelFlags(ws_.Working, model);
  if (series ? ChooseSeries() : RunClick()) return true;
  ShowAgain(before);
  return false;
}

MainCommands::Shown MainCommands::WhatIsShown() const { return Shown{ws_, caption_, foreign_, foreignFile_, tails_}; }

void MainCommands::ShowAgain(Shown before) {
  // A base made active on the way (to save the results, or for the series)
  // stays active.
  const bool baseChanged = before.Ws.ActiveBase != ws_.ActiveBase;
  before.Ws.ActiveBase = ws_.ActiveBase;
  before.Ws.Working.DataBase = ws_.Working.DataBase;
  before.Ws.Previous.DataBase = ws_.Previous.DataBase;
  ws_ = std::move(before.Ws);
  caption_ = baseChanged ? ResultsCaption(ws_.SpectrumFile, ws_.ActiveBase) : std::move(before.Caption);
  foreign_ = before.Foreign;
  foreignFile_ = std::move(before.ForeignFile);
  tails_ = before.Tails;
}

bool MainCommands::Auto() {
  Advance({1, 2});
  return Calculation(CalcMode::Auto, ModelKind::None, false);
}

bool MainCommands::Main() {
  Advance({1, 2});
  return Calculation(CalcMode::Main, ModelKind::None, false);
}

bool MainCommands::Repeat() {
  if (running_ || !repeatAvailable_) return false;
  const Shown before = WhatIsShown();
  repeatRequest_ = true;
  ws_.Working.CalcMode = CalcMode::Main;
  if (RunClick()) return true;
  ShowAgain(before);
  return false;
}

bool MainCommands::Series() {
  Advance({3});
  return Calculation(std::nullopt, ModelKind::None, true);
}

bool MainCommands::Stm() { return Calculation(std::nullopt, ModelKind::Stm, true); }
bool MainCommands::ThreeStm() { return Calculation(std::nullopt, ModelKind::ThreeStm, true); }
bool MainCommands::Dtm() { return Calculation(std::nullopt, ModelKind::Dtm, true); }
bool MainCommands::Etla() { return Calculation(std::nullopt, ModelKind::Etla, true); }

bool MainCommands::RunClick() {
  if (!repeatRequest_) {
    if (!AskToSave()) return false;
    const CalcMode mode = ws_.Working.CalcMode;
    if (mode == CalcMode::Auto || mode == CalcMode::Main) {
      const auto source = dialogs_.ChooseSpectrumSource(ws_.HasPrevious);
      Advance({1, 2});
      if (!source) return false;
      const bool read = *source == SpectrumSource::OpenFile ? LoadSpectrum(true) : ReloadSpectrum();
      if (!read) return false;
    } else if (mode == CalcMode::Primary) {
      if (!LoadSpectrum(false)) return false;
    }
    if (!ChooseParameters()) return false;
  }
  const bool start = dialogs_.EditParameters(ws_, tails_);
  Advance({1, 2, 3});
  return start;
}

bool MainCommands::AskToSave() {
  if (!ws_.HasPrevious || resultsSaved_) return true;
  // A save that failed stops the request: going on would replace the results.
  return AskAndSave(kSaveCurrentQuestion, true, true);
}

bool MainCommands::AskAndSave(const char* question, bool withCancel, bool choiceClosedGoesOn) {
  const Answer answer = dialogs_.Confirm(question, withCancel);
  if (withCancel) Advance({1, 2});
  switch (answer) {
    case Answer::Cancel: return false;
    case Answer::No: return true;
    case Answer::Yes: break;
  }
  if (ws_.ActiveBase != kNoneText) return SaveResultToBase();
  return SaveWithNewBase().value_or(choiceClosedGoesOn);
}

bool MainCommands::LoadSpectrum(bool ask) {
  std::string path = ws_.SpectrumFile;
  if (ask) {
    path = dialogs_.OpenSpectrumFile(copy_.Config.DataFolder, DataFileFilter());
    Advance({1, 2});
    if (path.empty()) return false;
  }
  // A refused or abandoned spectrum leaves the workspace as it was: a record
  // naming one file over the counts of another would be fitted and stored as if
  // it were that file's.
  Workspace before = ws_;
  try {
    const bool again = !ask && path == foreignFile_;
    const std::optional<PendingSpectrum> asked = ReadSpectrumAsking(path, again ? foreign_ : ForeignReadOptions{});
    if (!asked) {
      ws_ = std::move(before);
      return false;
    }
    const PendingSpectrum& read = *asked;
    const std::optional<ChannelRange> range = dialogs_.ChooseRange(ws_, read);
    Advance({1, 2, 3});
    if (!range) {
      ws_ = std::move(before);
      return false;
    }
    AcceptSpectrumRange(ws_, read, *range);
  } catch (const std::exception& e) {
    ws_ = std::move(before);
    dialogs_.Error(e.what());
    return false;
  }
  caption_ = ResultsCaption(ws_.SpectrumFile, ws_.ActiveBase);
  return ws_.SpectrumFile != kNoneText;
}

std::optional<PendingSpectrum> MainCommands::ReadSpectrumAsking(const std::string& path,
                                                                ForeignReadOptions options) {
  for (;;) {
    try {
      PendingSpectrum read = ReadSpectrumForRange(ws_, path, options);
      foreign_ = options;
      foreignFile_ = path;
      return read;
    } catch (const NoChannelWidthError& e) {
      if (options.Calibration > 0) throw;  // a width was given: not what this says
      for (;;) {
        const std::optional<std::string> typed = dialogs_.AskChannelWidth(path, FormatName(e.format()));
        if (!typed) return std::nullopt;
        const std::optional<double> width = ParseNumber(*typed);
        if (width && CalibrationWithinLimits(*width)) {
          options.Calibration = *width;
          break;
        }
        dialogs_.Error(ChannelWidthRefusal());
      }
    }
  }
}

bool MainCommands::ReloadSpectrum() {
  Workspace before = ws_;
  if (!Guarded([&] { ReloadCurrentSpectrum(ws_); })) {
    ws_ = std::move(before);
    return false;
  }
  caption_ = ResultsCaption(ws_.SpectrumFile, ws_.ActiveBase);
  return true;
}

bool MainCommands::ChooseParameters() {
  const auto source = dialogs_.ChooseParameterSource(ws_.HasPrevious);
  Advance({1, 2, 3});
  if (!source) return false;
  switch (*source) {
    case ParameterSource::Previous: return true;
    case ParameterSource::Base: return TakeFromBase();
    case ParameterSource::New:
      NewParameterSet(ws_.Working, ws_.CurrentModel == ModelKind::Etla);
      // The tails belong to the set: a new one has none.
      tails_ = TailSwitches{};
      return true;
  }
  return false;
}

bool MainCommands::TakeFromBase() {
  for (;;) {
    const std::string path = dialogs_.OpenBaseFile(copy_.Config.ResultFolder, "");
    if (path.empty()) return false;
    int chosen = 1;
    ViewerEnd end = ViewerEnd::Cancelled;
    if (!Guarded([&] { end = dialogs_.ShowViewer(path, ViewerRole::Load, copy_.Config.ResultFolder, chosen); }))
      return false;
    switch (end) {
      case ViewerEnd::Cancelled: return false;
      case ViewerEnd::Empty: dialogs_.Information(kEmptyBaseMessage); continue;
      case ViewerEnd::AnotherBase: continue;
      case ViewerEnd::Chosen: break;
    }
    return Guarded([&] { TakeStoredSet(ws_.Working, ReadRecord(path, chosen, ws_.SpectrumFile)); });
  }
}

bool MainCommands::ChooseSeries() {
  for (;;) {
    const bool chosen = dialogs_.ChooseSeriesFiles(seriesFiles_, copy_.Config.DataFolder, DataFileFilter());
    Advance({3});
    if (!chosen || !seriesFiles_.HasSelection()) return false;
    if (ChooseSeriesBase()) break;
  }
  ws_.SpectrumFile = seriesFiles_.Primary();
  // The title is read from the file with the range; until then the name stands for it.
  ws_.Working.SpectrumTitle = ws_.SpectrumFile;
  ws_.Working.CalcMode = CalcMode::Primary;
  return RunClick();
}

bool MainCommands::ChooseSeriesBase() {
  for (;;) {
    const bool active = ws_.ActiveBase != kNoneText;
    const auto source = dialogs_.ChooseSeriesBase(active);
    Advance({3});
    if (!source) return false;
    std::string path;
    switch (*source) {
      case SeriesBaseSource::Active:
        if (active) return true;
        continue;
      case SeriesBaseSource::Open:
        path = dialogs_.OpenBaseFile(copy_.Config.ResultFolder, active ? ws_.ActiveBase : "");
        if (path.empty() || !Compatible(path)) continue;
        break;
      case SeriesBaseSource::Create:
        path = dialogs_.CreateBaseFile(copy_.Config.ResultFolder, ProposedSeriesBaseName(seriesFiles_.Primary()));
        if (path.empty() || !Guarded([&] { CreateBase(path); })) continue;
        break;
    }
    MakeBaseActive(path);
    caption_ = FileNamePart(path);
    return true;
  }
}

// --- Base and result commands ------------------------------------------------

void MainCommands::MakeBaseActive(const std::string& path) {
  ws_.ActiveBase = path;
  ws_.Working.DataBase = path;
  ws_.Previous.DataBase = path;
}

void MainCommands::SetBaseCaption() {
  caption_ = "ANALYSED SPECTRUM:  " + ws_.SpectrumFile + "   /ACTIVE DATA BASE: " + FileNamePart(ws_.ActiveBase);
}

void MainCommands::CreateBaseCommand() {
  if (running_) return;
  AdvanceUnlessSuppressed(1);
  const std::string proposed = WithoutExtension(FileNamePart(ws_.Previous.DataFile.text()));
  const std::string path = dialogs_.CreateBaseFile(copy_.Config.ResultFolder, proposed);
  if (path.empty()) return;
  // Made first: a base that could not be created must not become the active one.
  if (Guarded([&] { CreateBase(path); })) BaseCommandDone(path);
}

void MainCommands::BaseCommandDone(const std::string& path) {
  MakeBaseActive(path);
  if (ws_.HasPrevious && resultValid_) saveAvailable_ = true;
  SetBaseCaption();
  Advance({1, 2});
}

void MainCommands::OpenBaseCommand() {
  if (running_) return;
  const std::string path = dialogs_.OpenBaseFile(copy_.Config.ResultFolder, "");
  AdvanceUnlessSuppressed(2);
  if (path.empty()) return;
  if (Compatible(path)) BaseCommandDone(path);
}

void MainCommands::OpenNamedBase(const std::string& path) {
  if (running_) return;
  if (Compatible(path)) BaseCommandDone(path);
}

bool MainCommands::Compatible(const std::string& path) {
  CompatibilityCheck check;
  if (!Guarded([&] { check = CheckCompatible(path, ws_.CurrentModel); })) return false;
  if (!check.Compatible) dialogs_.Error(check.Message);
  return check.Compatible;
}

bool MainCommands::SaveResultToBase() {
  // The record shown in the result area is the one stored: an abandoned request
  // may have changed the working record since.
  if (!Guarded([&] { AppendRecord(ws_.ActiveBase, ws_.Previous, EtlaForm::User); })) return false;
  saveAvailable_ = false;
  resultsSaved_ = true;
  return true;
}

std::optional<bool> MainCommands::SaveWithNewBase() {
  dialogs_.Error(kNoActiveBaseMessage);
  Advance({1, 2});
  const std::optional<BaseAction> action = dialogs_.ChooseBaseAction();
  Advance({1});
  if (!action) return std::nullopt;
  suppressExampleStep_ = true;
  if (*action == BaseAction::Create) {
    CreateBaseCommand();
  } else {
    OpenBaseCommand();
  }
  if (ws_.ActiveBase == kNoneText) return false;
  return SaveResultToBase();
}

void MainCommands::SaveResults() {
  if (running_ || !saveAvailable_) return;
  if (ws_.ActiveBase != kNoneText) {
    SaveResultToBase();
    Advance({1, 2});
    return;
  }
  SaveWithNewBase();
}

void MainCommands::ShowBase() { BrowseBase(ViewerRole::Export); }

void MainCommands::PrintSet() { BrowseBase(ViewerRole::Print); }

void MainCommands::BrowseBase(ViewerRole role) {
  if (running_) return;
  for (;;) {
    const std::string proposed = ws_.ActiveBase != kNoneText ? ws_.ActiveBase : "";
    const std::string path = dialogs_.OpenBaseFile(copy_.Config.ResultFolder, proposed);
    if (path.empty()) return;
    int chosen = 1;
    ViewerEnd end = ViewerEnd::Cancelled;
    if (!Guarded([&] { end = dialogs_.ShowViewer(path, role, copy_.Config.ResultFolder, chosen); })) return;
    if (end == ViewerEnd::Empty) {
      dialogs_.Information(kEmptyBaseMessage);
      continue;
    }
    if (end == ViewerEnd::AnotherBase) continue;
    return;
  }
}

void MainCommands::DefaultFolders() {
  if (running_) return;
  const std::optional<FolderFields> fields = dialogs_.EditFolders(copy_.Config, true);
  if (!fields) return;
  Guarded([&] {
    copy_.Config = SaveConfiguration(copy_.Claim.ConfigFile, fields->DataFolder, fields->ResultFolder,
                                     fields->HelpFolder, fields->PatternLines);
  });
}

bool MainCommands::CloseRequested() {
  if (running_) return false;
  if (resultsSaved_) return true;
  // The user asked for the results to be kept: the window stays open until they are.
  return AskAndSave(kNotSavedQuestion, false, false);
}

// --- The request ---------------------------------------------------------------

void MainCommands::RequestStarted() {
  running_ = true;
  startSet_ = ws_.Working;
}

void MainCommands::PrepareJob(CalcJob& job, SeriesRequest& request) const {
  job.EtlaOn = ws_.CurrentModel == ModelKind::Etla;
  job.Statistic = statistic_;
  const bool series = RequestKindOf(ws_.Working.CalcMode) == RequestKind::Series;
  job.QuietFit = series;
  if (!series) return;
  request.Files = seriesFiles_.Files();
  request.Foreign = foreign_;
  request.Jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  // Each file's warnings as the command-line tool words them: in the output
  // while the series runs, below the report when it has ended. The window
  // thread reads the list only after the worker is done.
  seriesWarnings_.clear();
  request.Warned = [this, &job, files = request.Files](int j, const std::vector<FitWarning>& warnings) {
    for (const FitWarning& w : warnings) {
      std::string line = kWarningPrefix + FileNamePart(files[static_cast<std::size_t>(j)]) + ": " + w.Text;
      job.Host.PostLine(line);
      seriesWarnings_.push_back(std::move(line));
    }
  };
  seriesRecords_.clear();
  seriesTable_ = {};
  // What the run as a whole leaves in doubt goes below the report too.
  job.SeriesRun = [run = MakeSeriesRun(request), &request, this](CalcJob& j) {
    run(j);
    seriesRecords_ = ReadRunRecords(j.Ws.ActiveBase, request.Result);
    if (!request.Result.Stopped.empty()) seriesWarnings_.push_back(NotConvergedLine(request.Result.Stopped));
    for (const FitWarning& w : request.Result.GlobalWarnings) seriesWarnings_.push_back(kWarningPrefix + w.Text);
  };
}

RequestEnd MainCommands::RequestEnded(const CalcOutcome& outcome, const std::string& refusal) {
  running_ = false;
  RequestEnd end;
  resultValid_ = outcome.End == CalcEnd::Finished && refusal.empty();
  correlation_ = resultValid_ ? outcome.Correlation : FitCorrelation{};
  if (resultValid_ && !seriesRecords_.empty()) seriesTable_ = SeriesResultTable(seriesRecords_);
  seriesRecords_.clear();
  try {
    CompletionState done = ThreadDone(ws_, copy_.Claim.TempFolder);
    end.Report = std::move(done.View.Lines);
    caption_ = std::move(done.View.Caption);
    repeatAvailable_ = done.RepeatAvailable;
    resultsSaved_ = done.ResultsSaved;
    end.AskSeriesStart = done.AskSeriesStart;
  } catch (const std::exception& e) {
    // The report could not be written: the result area stays empty, the rest
    // goes on as after any end.
    const CompletionState states = CompletionStateOf(ws_.Working.CalcMode);
    repeatAvailable_ = states.RepeatAvailable;
    resultsSaved_ = states.ResultsSaved;
    caption_ = ResultsCaption(ws_.SpectrumFile, ws_.ActiveBase);
    end.Failure = e.what();
  }
  saveAvailable_ = ws_.Previous.CalcMode != CalcMode::SeriesFinished;
  // The report's layout is fixed: what to doubt in the result goes below it,
  // in the words the command-line tool uses.
  if (resultValid_) {
    for (const FitWarning& w : outcome.Warnings) end.Notes.push_back(kWarningPrefix + w.Text);
    end.Notes.insert(end.Notes.end(), seriesWarnings_.begin(), seriesWarnings_.end());
  }
  seriesWarnings_.clear();
  // The report cannot say it, and a base will not keep it.
  if (resultValid_ && statistic_ == FitStatistic::Poisson)
    end.Notes.push_back("Fitted with the Poisson likelihood of the counts (Options, Fit statistic); a base does not "
                        "store which statistic fitted a set.");
  if (resultValid_) return end;

  // What an interrupted or failed request left is no result: there is nothing
  // to save, and no series to start from it. The report shows where it ended;
  // the next request (Repeat, "Previous calculations") starts from the set the
  // user last accepted, not from values that may have run off to infinity.
  saveAvailable_ = false;
  resultsSaved_ = true;
  end.AskSeriesStart = false;
  ws_.Working = startSet_;
  const bool series = RequestKindOf(ws_.Working.CalcMode) == RequestKind::Series;
  if (!refusal.empty()) {
    end.Failure = refusal;
    end.Notes.push_back("The series did not start: " + refusal);
  } else if (outcome.End == CalcEnd::Cancelled) {
    end.Notes.push_back("The calculation was cancelled: the parameters above are as it left them, not a fit result.");
  } else {
    end.Failure = outcome.Message;
    end.Notes.push_back("The calculation failed: " + outcome.Message);
    end.Notes.push_back("The parameters above are as it left them, not a fit result.");
  }
  if (series && refusal.empty())
    end.Notes.push_back("The records the series stored before it ended stay in " + FileNamePart(ws_.ActiveBase) + ".");
  return end;
}

bool MainCommands::AnswerSeriesStart(bool yes) {
  const SeriesAnswer answer = vor::AnswerSeriesStart(ws_, yes);
  Advance({3});
  if (answer.StartSeriesRun) {
    caption_ = answer.Caption;
    return true;
  }
  return RunClick();
}

}  // namespace vor
