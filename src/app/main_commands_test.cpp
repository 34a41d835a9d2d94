// The main window's commands, answered by a script as a user at the window
// would answer them, with the real spectrum reader, bases, editor OK and fit.
#include "app/main_commands.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/worker.h"
#include "base/testing/test_folder.h"
#include "fit/result_checks.h"
#include "io/report.h"
#include "io/testing/foreign_test_files.h"
#include "json/params_file.h"
#include "params/pdb.h"
#include "series/testing/series_test_support.h"

namespace vor {
namespace {

namespace fs = std::filesystem;

using EditAction = std::function<bool(Workspace&, TailSwitches&)>;

// Answers the commands' questions in a set order. A call that comes out of
// order, or asks another question than expected, is recorded and answered as a
// cancel, so a test fails with the reason.
class ScriptedDialogs : public MainDialogs {
 public:
  ScriptedDialogs& ExpectConfirm(Answer a) { return Add(Make("confirm", {}, static_cast<int>(a))); }
  ScriptedDialogs& ExpectError(std::string text) { return Add(Make("error", std::move(text))); }
  ScriptedDialogs& ExpectInformation(std::string text) { return Add(Make("information", std::move(text))); }
  ScriptedDialogs& ExpectSelect(std::optional<BaseAction> a) { return Add(Make("select", {}, Choice(a))); }
  ScriptedDialogs& ExpectSource(std::optional<SpectrumSource> s) { return Add(Make("source", {}, Choice(s))); }
  ScriptedDialogs& ExpectParameters(std::optional<ParameterSource> s) { return Add(Make("parameters", {}, Choice(s))); }
  ScriptedDialogs& ExpectSeriesBase(std::optional<SeriesBaseSource> s) {
    return Add(Make("series base", {}, Choice(s)));
  }
  ScriptedDialogs& ExpectOpenSpectrum(std::string path) { return Add(Make("open spectrum", std::move(path))); }
  ScriptedDialogs& ExpectOpenBase(std::string path) { return Add(Make("open base", std::move(path))); }
  ScriptedDialogs& ExpectCreateBase(std::string path) { return Add(Make("create base", std::move(path))); }
  ScriptedDialogs& ExpectRange(std::optional<ChannelRange> r) {
    Step s = Make("range");
    s.Range = r;
    return Add(std::move(s));
  }
  ScriptedDialogs& ExpectViewer(ViewerEnd end, int chosen = 1) {
    return Add(Make("viewer", {}, static_cast<int>(end), chosen));
  }
  ScriptedDialogs& ExpectEditor(EditAction act) {
    Step s = Make("editor");
    s.Edit = std::move(act);
    return Add(std::move(s));
  }
  // The series file window: `paths` selected, then Ok (nothing: Cancel).
  ScriptedDialogs& ExpectSeriesFiles(std::vector<std::string> paths) {
    Step s = Make("series files");
    s.Paths = std::move(paths);
    return Add(std::move(s));
  }
  // The channel width box answered with `typed` (nothing: closed without OK).
  ScriptedDialogs& ExpectChannelWidth(std::optional<std::string> typed) {
    return Add(Make("channel width", typed.value_or(""), typed ? 1 : 0));
  }
  ScriptedDialogs& ExpectFolders(std::optional<FolderFields> f) {
    Step s = Make("folders");
    s.Folders = std::move(f);
    return Add(std::move(s));
  }

  Answer Confirm(const std::string& question, bool withCancel) override {
    Texts.push_back(question);
    CancelOffered.push_back(withCancel);
    const Step s = Take("confirm", question);
    return s.Kind.empty() ? Answer::Cancel : static_cast<Answer>(s.Value);
  }
  void Error(const std::string& text) override { Message("error", text); }
  void Information(const std::string& text) override { Message("information", text); }
  std::optional<BaseAction> ChooseBaseAction() override { return Chosen<BaseAction>("select"); }
  std::optional<SpectrumSource> ChooseSpectrumSource(bool currentAvailable) override {
    if (Look) Look();
    Offered.push_back(currentAvailable);
    return Chosen<SpectrumSource>("source");
  }
  std::optional<ParameterSource> ChooseParameterSource(bool previousAvailable) override {
    Offered.push_back(previousAvailable);
    return Chosen<ParameterSource>("parameters");
  }
  std::optional<SeriesBaseSource> ChooseSeriesBase(bool activeAvailable) override {
    Offered.push_back(activeAvailable);
    return Chosen<SeriesBaseSource>("series base");
  }
  std::string OpenSpectrumFile(const std::string& folder, const std::string& filter) override {
    Folders.push_back(folder);
    Filters.push_back(filter);
    return Take("open spectrum", folder).Text;
  }
  std::string OpenBaseFile(const std::string& folder, const std::string& proposed) override {
    Folders.push_back(folder);
    Proposals.push_back(proposed);
    return Take("open base", proposed).Text;
  }
  std::string CreateBaseFile(const std::string& folder, const std::string& proposed) override {
    Folders.push_back(folder);
    Proposals.push_back(proposed);
    return Take("create base", proposed).Text;
  }
  std::optional<std::string> AskChannelWidth(const std::string& file, const std::string& format) override {
    Texts.push_back(format);
    const Step s = Take("channel width", file);
    if (s.Kind.empty() || s.Value == 0) return std::nullopt;
    return s.Text;
  }
  std::optional<ChannelRange> ChooseRange(const Workspace&, const PendingSpectrum& read) override {
    const Step s = Take("range", read.Title);
    if (s.Kind.empty() || !s.Range) return std::nullopt;
    ChannelRange r = *s.Range;
    // {} stands for "OK" on the whole spectrum, {a, 0} for a..n.
    if (r.First == 0) r.First = 1;
    if (r.Last == 0) r.Last = read.NbChannels;
    return r;
  }
  ViewerEnd ShowViewer(const std::string& base, ViewerRole role, const std::string&, int& chosen) override {
    Roles.push_back(role);
    const Step s = Take("viewer", base);
    if (s.Kind.empty()) return ViewerEnd::Cancelled;
    chosen = s.Chosen;
    return static_cast<ViewerEnd>(s.Value);
  }
  bool EditParameters(Workspace& ws, TailSwitches& tails) override {
    const Step s = Take("editor", ws.SpectrumFile);
    return !s.Kind.empty() && s.Edit(ws, tails);
  }
  bool ChooseSeriesFiles(SeriesFileChoice& files, const std::string& folder, const std::string&) override {
    if (Look) Look();
    Folders.push_back(folder);
    const Step s = Take("series files", {});
    if (s.Kind.empty() || s.Paths.empty()) return false;
    files.Select(s.Paths);
    return true;
  }
  std::optional<FolderFields> EditFolders(const Configuration&, bool cancelAllowed) override {
    Offered.push_back(cancelAllowed);
    const Step s = Take("folders", {});
    return s.Kind.empty() ? std::nullopt : s.Folders;
  }
  void AdvanceExample(int k) override { Examples.push_back(k); }

  // What went differently from the script, steps left over included.
  std::vector<std::string> Unmet() const {
    std::vector<std::string> all = unmet_;
    for (const Step& s : steps_) all.push_back("step not reached: " + s.Kind + " " + s.Text);
    return all;
  }

  std::vector<std::string> Texts;  // every message and question, in order
  std::vector<bool> CancelOffered;
  std::vector<bool> Offered;  // the first choice's availability, per choice window
  std::vector<std::string> Folders, Filters, Proposals;
  std::vector<ViewerRole> Roles;
  std::vector<int> Examples;
  // Runs as the first window of a request (source or series files) shows.
  std::function<void()> Look;

 private:
  struct Step {
    std::string Kind;
    std::string Text;
    int Value = 0;
    int Chosen = 1;
    std::optional<ChannelRange> Range;
    EditAction Edit;
    std::vector<std::string> Paths;
    std::optional<FolderFields> Folders;
  };

  static Step Make(std::string kind, std::string text = {}, int value = 0, int chosen = 1) {
    Step s;
    s.Kind = std::move(kind);
    s.Text = std::move(text);
    s.Value = value;
    s.Chosen = chosen;
    return s;
  }
  template <class E>
  static int Choice(std::optional<E> e) {
    return e ? static_cast<int>(*e) : -1;
  }
  template <class E>
  std::optional<E> Chosen(const char* kind) {
    const Step s = Take(kind, {});
    if (s.Kind.empty() || s.Value < 0) return std::nullopt;
    return static_cast<E>(s.Value);
  }
  void Message(const char* kind, const std::string& text) {
    Texts.push_back(text);
    const Step s = Take(kind, text);
    if (!s.Kind.empty() && text.find(s.Text) == std::string::npos)
      unmet_.push_back(std::string(kind) + " \"" + text + "\" where \"" + s.Text + "\" was expected");
  }
  ScriptedDialogs& Add(Step s) {
    steps_.push_back(std::move(s));
    return *this;
  }
  Step Take(const std::string& kind, const std::string& what) {
    if (steps_.empty() || steps_.front().Kind != kind) {
      unmet_.push_back("unexpected " + kind + " \"" + what + "\"" +
                       (steps_.empty() ? "" : " where " + steps_.front().Kind + " was expected"));
      return {};
    }
    Step s = std::move(steps_.front());
    steps_.pop_front();
    return s;
  }

  std::deque<Step> steps_;
  std::vector<std::string> unmet_;
};

std::string Source(const std::string& relative) { return std::string(VOR_SOURCE_DIR) + "/" + relative; }

// The editor with the values of a parameter file typed in, then OK.
EditAction TypeIn(const std::string& paramsFile) {
  return [paramsFile](Workspace& ws, TailSwitches& tails) {
    const ParamsFileResult r = ApplyParamsFile(ws, ReadParamsFile(paramsFile), paramsFile);
    if (r.Outcome.Accepted) tails = r.Tails;
    return r.Outcome.Accepted;
  };
}
// The editor shown on the set as it stands, then OK.
EditAction PressOk() {
  return [](Workspace& ws, TailSwitches& tails) {
    const ParamsFileResult r = AcceptWorkingRecord(ws, false);
    if (r.Outcome.Accepted) tails = r.Tails;
    return r.Outcome.Accepted;
  };
}
EditAction PressCancel() {
  return [](Workspace&, TailSwitches&) { return false; };
}

class MainCommandsTest : public ::testing::Test {
 protected:
  MainCommandsTest() {
    ProgramCopy copy;
    copy.Claim = ChooseCopy(BaseFolder(folder_.path().string()));
    copy.Config = DefaultConfiguration(folder_.path().string());
    fs::create_directories(copy.Config.DataFolder);
    fs::create_directories(copy.Config.ResultFolder);
    commands_ = std::make_unique<MainCommands>(ws_, dialogs_, std::move(copy));
  }

  std::string Data(const std::string& name) const { return commands_->Copy().Config.DataFolder + "/" + name; }
  std::string Result(const std::string& name) const { return commands_->Copy().Config.ResultFolder + "/" + name; }

  // The members' own model: two components and one Gaussian. (The example's
  // three components with a source let the third run off on them.)
  std::string SeriesParams() const {
    const std::string path = Data("members.json");
    std::ofstream(path) << R"({"model": "none",
      "sample": [{"intensity": 60, "lifetime": 0.2}, {"intensity": 40, "lifetime": 0.5}],
      "resolution": {"components": [{"fwhm": 0.25}]}})";
    return path;
  }

  // Series member j as a file in the data folder.
  std::string SeriesFile(int j) const {
    const std::string path = Data("member" + std::to_string(j) + ".dat");
    if (!fs::exists(path))
      testing::WriteSeriesMember(path, testing::SeriesMember(j, 600, 60, 10, 200'000), "member " + std::to_string(j),
                                 10.0 * j);
    return path;
  }

  // Runs the request the command started, as the window's worker does, and
  // gives what the window then shows. `onLine` sees every posted line while
  // the worker waits, as a user watching the output would.
  RequestEnd Run(std::function<void(RunControl&, const std::string&)> onLine = {}) {
    commands_->RequestStarted();
    EXPECT_TRUE(commands_->States().Running);
    SeriesRequest request;
    RunControl control;
    struct Host : CalcHost {
      std::vector<std::string>* Lines;
      std::function<void(const std::string&)> Watch;
      void PostLine(std::string_view t) override {
        Lines->emplace_back(t);
        if (Watch) Watch(Lines->back());
      }
    } host;
    lines_.clear();
    host.Lines = &lines_;
    if (onLine) host.Watch = [&](const std::string& line) { onLine(control, line); };
    CalcJob job(ws_, control, host, commands_->Copy().Claim.TempFolder);
    commands_->PrepareJob(job, request);
    TCalculations worker(job);
    const CalcOutcome outcome = worker.Wait();
    return commands_->RequestEnded(outcome, request.Refusal);
  }

  // Main on example.dat with the values of params-none.json, then the run.
  RequestEnd MainOnExample(std::function<void(RunControl&, const std::string&)> onLine = {}) {
    dialogs_.ExpectSource(SpectrumSource::OpenFile)
        .ExpectOpenSpectrum(Source("examples/example.dat"))
        .ExpectRange(ChannelRange{})
        .ExpectParameters(ParameterSource::New)
        .ExpectEditor(TypeIn(Source("examples/params-none.json")));
    EXPECT_TRUE(commands_->Main());
    return Run(std::move(onLine));
  }

  void ExpectScriptMet() {
    for (const std::string& s : dialogs_.Unmet()) ADD_FAILURE() << s;
  }

  TestFolder folder_;
  Workspace ws_;
  ScriptedDialogs dialogs_;
  std::unique_ptr<MainCommands> commands_;
  std::vector<std::string> lines_;
};

TEST_F(MainCommandsTest, MainFitsReportsAndSavesTheShownRecord) {
  EXPECT_EQ(commands_->Caption(), "ANALYSED SPECTRUM:  None   /ACTIVE DATA BASE: None");
  const RequestEnd end = MainOnExample();
  ExpectScriptMet();
  ASSERT_TRUE(end.Failure.empty()) << end.Failure;
  EXPECT_TRUE(end.Notes.empty());
  EXPECT_FALSE(end.AskSeriesStart);
  // The report is that of the fitted record, and iteration lines were posted.
  EXPECT_EQ(end.Report, ReportLines(ws_.Previous));
  EXPECT_NEAR(ws_.Previous.FitVariance, 1.0, 0.2);
  EXPECT_GT(ws_.Previous.DevTau[1], 0.0);
  EXPECT_FALSE(lines_.empty());
  EXPECT_EQ(commands_->Caption(), "ANALYSED SPECTRUM:  example.dat   /ACTIVE DATA BASE: None");
  EXPECT_FALSE(commands_->ResultsSaved());
  // The spectrum dialog starts in the data folder with the configured filter.
  EXPECT_EQ(dialogs_.Folders.front(), commands_->Copy().Config.DataFolder);
  EXPECT_EQ(dialogs_.Filters.front(), "Data files|*.txt;*.dat;*.sim;*.ani|Any file|*.*");

  // Save with no base: the error, "Select", Create; the record goes into the new base.
  const std::string base = Result("fits.PDB");
  dialogs_.ExpectError(kNoActiveBaseMessage).ExpectSelect(BaseAction::Create).ExpectCreateBase(base);
  commands_->SaveResults();
  ExpectScriptMet();
  EXPECT_EQ(dialogs_.Proposals.back(), "example");
  EXPECT_EQ(ws_.ActiveBase, base);
  ASSERT_EQ(RecordCount(base), 1);
  const TParamRecord stored = ReadAllRecords(base).front();
  EXPECT_EQ(std::memcmp(&stored, &ws_.Previous, sizeof stored), 0);
  EXPECT_EQ(stored.DataBase.text(), base);
  EXPECT_TRUE(commands_->ResultsSaved());
  EXPECT_FALSE(commands_->States().SaveResults);
  // The base commands show the spectrum's full path.
  EXPECT_EQ(commands_->Caption(),
            "ANALYSED SPECTRUM:  " + Source("examples/example.dat") + "   /ACTIVE DATA BASE: fits.PDB");
}

// The Options menu's statistic reaches the fit: the example's background
// (24 counts per channel, as read 25) comes out one count higher with the
// likelihood, and the result says which statistic fitted it.
TEST_F(MainCommandsTest, TheChosenStatisticFitsTheNextRequests) {
  ASSERT_EQ(commands_->Statistic(), FitStatistic::Neyman);
  const RequestEnd neyman = MainOnExample();
  ASSERT_TRUE(neyman.Failure.empty()) << neyman.Failure;
  EXPECT_TRUE(neyman.Notes.empty());
  const double neymanBackground = ws_.Previous.Backgr;
  commands_->SetStatistic(FitStatistic::Poisson);
  dialogs_.ExpectConfirm(Answer::No);  // the first result is not saved
  const RequestEnd poisson = MainOnExample();
  ExpectScriptMet();
  ASSERT_TRUE(poisson.Failure.empty()) << poisson.Failure;
  ASSERT_EQ(poisson.Notes.size(), 1u);
  EXPECT_NE(poisson.Notes[0].find("Poisson likelihood"), std::string::npos) << poisson.Notes[0];
  EXPECT_GT(ws_.Previous.Backgr - neymanBackground, 0.6);
  EXPECT_LT(ws_.Previous.Backgr - neymanBackground, 1.4);
  EXPECT_EQ(poisson.Report, ReportLines(ws_.Previous));  // the report's layout as ever
}

// The correlation matrix of a fit that ended normally is kept for the window;
// a cancelled request leaves none.
TEST_F(MainCommandsTest, KeepsTheCorrelationOfTheLastResult) {
  EXPECT_FALSE(commands_->States().Correlation);
  MainOnExample();
  ExpectScriptMet();
  const FitCorrelation& c = commands_->Correlation();
  ASSERT_TRUE(commands_->States().Correlation);
  ASSERT_GE(c.Names.size(), 3u);
  ASSERT_EQ(c.Matrix.size(), c.Names.size() * c.Names.size());
  for (std::size_t i = 0; i < c.Names.size(); ++i) EXPECT_NEAR(c.Matrix[i * c.Names.size() + i], 1.0, 1e-9);

  CalcOutcome cancelled;
  cancelled.End = CalcEnd::Cancelled;
  cancelled.Correlation = c;
  commands_->RequestStarted();
  commands_->RequestEnded(cancelled);
  EXPECT_FALSE(commands_->States().Correlation);
  EXPECT_TRUE(commands_->Correlation().Names.empty());
}

// A result with doubts keeps its report as laid out and says them below it;
// a run that ends in no result says none (its values are not to be read).
TEST_F(MainCommandsTest, TheFitsWarningsFollowTheReport) {
  // Stopped at its first iteration line, the fit cannot have converged.
  const RequestEnd stopped = MainOnExample([](RunControl& control, const std::string& line) {
    if (line.find("ITERATION") != std::string::npos) control.RequestStop();
  });
  ExpectScriptMet();
  ASSERT_TRUE(stopped.Failure.empty()) << stopped.Failure;
  EXPECT_EQ(stopped.Report, ReportLines(ws_.Previous));
  ASSERT_FALSE(stopped.Notes.empty());
  EXPECT_EQ(stopped.Notes[0].rfind("warning: the fit was stopped after iteration ", 0), 0u) << stopped.Notes[0];
  for (const std::string& note : stopped.Notes) EXPECT_EQ(note.rfind(kWarningPrefix, 0), 0u) << note;
  EXPECT_TRUE(commands_->States().SaveResults);  // a result, to be read with care

  // The same warnings on an outcome that is no result are not shown.
  CalcOutcome cancelled;
  cancelled.End = CalcEnd::Cancelled;
  cancelled.Warnings = {FitWarning{kWarnStopped, "not to be shown"}};
  commands_->RequestStarted();
  const RequestEnd end = commands_->RequestEnded(cancelled);
  for (const std::string& note : end.Notes) EXPECT_EQ(note.find("not to be shown"), std::string::npos) << note;
}

TEST_F(MainCommandsTest, CalculationCommandsSetTheirRequestAndModel) {
  struct Case {
    const char* Name;
    bool (MainCommands::*Command)();
    std::optional<vor::CalcMode> CalcMode;  // the record's CalcMode once the first window shows; none: unchanged
    ModelKind Model;
    std::uint8_t Etla, Trap, Dtm;
    bool Series;
  };
  const Case cases[] = {
      {"Auto", &MainCommands::Auto, CalcMode::Auto, ModelKind::None, 0, 0, 0, false},
      {"Main", &MainCommands::Main, CalcMode::Main, ModelKind::None, 0, 0, 0, false},
      {"Series", &MainCommands::Series, std::nullopt, ModelKind::None, 0, 0, 0, true},
      {"STM", &MainCommands::Stm, std::nullopt, ModelKind::Stm, 0, 1, 0, true},
      {"DTM", &MainCommands::Dtm, std::nullopt, ModelKind::Dtm, 0, 0, 1, true},
      {"3STM", &MainCommands::ThreeStm, std::nullopt, ModelKind::ThreeStm, 0, 1, 1, true},
      {"ETLA", &MainCommands::Etla, std::nullopt, ModelKind::Etla, 1, 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const CalcMode other = CalcModeOfByte(7);  // none of the commands' own
    ws_.Working.CalcMode = other;
    const TParamRecord before = ws_.Working;
    bool looked = false;
    dialogs_.Look = [&] {
      looked = true;
      EXPECT_EQ(ws_.Working.CalcMode, c.CalcMode.value_or(other));
      EXPECT_EQ(ws_.CurrentModel, c.Model);
      EXPECT_EQ(ws_.Working.EtlaModel, c.Etla);
      EXPECT_EQ(ws_.Working.TrapModel, c.Trap);
      EXPECT_EQ(ws_.Working.DtmModel, c.Dtm);
    };
    // The first window of the request is closed: nothing runs, and nothing
    // of the request stays.
    if (c.Series) {
      dialogs_.ExpectSeriesFiles({});
    } else {
      dialogs_.ExpectSource(std::nullopt);
    }
    EXPECT_FALSE((commands_.get()->*c.Command)());
    ExpectScriptMet();
    EXPECT_TRUE(looked);
    EXPECT_EQ(std::memcmp(&ws_.Working, &before, sizeof before), 0);
    EXPECT_EQ(ws_.CurrentModel, ModelKind::None);
  }
  dialogs_.Look = {};
}

TEST_F(MainCommandsTest, AvailabilityFollowsEachStep) {
  struct Expect {
    const char* Step;
    bool Save, Plot, Print, Repeat;
  };
  const auto check = [&](const Expect& e) {
    const CommandStates s = commands_->States();
    EXPECT_FALSE(s.Running) << e.Step;
    EXPECT_TRUE(s.CreateBase && s.OpenBase && s.Main && s.Auto && s.Series && s.Etla) << e.Step;
    EXPECT_EQ(s.SaveResults, e.Save) << e.Step;
    EXPECT_EQ(s.Plot, e.Plot) << e.Step;
    EXPECT_EQ(s.PrintResults, e.Print) << e.Step;
    EXPECT_EQ(s.Repeat, e.Repeat) << e.Step;
  };
  check({"start", false, false, false, false});
  MainOnExample();
  check({"after Main", true, true, true, true});
  dialogs_.ExpectCreateBase(Result("a.PDB"));
  commands_->CreateBaseCommand();
  commands_->SaveResults();
  check({"after saving", false, true, true, true});
  dialogs_.ExpectCreateBase(Result("b.PDB"));
  commands_->CreateBaseCommand();
  check({"after a new base", true, true, true, true});
  // While running nothing but Stop, Cancel and ClrScr.
  commands_->RequestStarted();
  const CommandStates running = commands_->States();
  EXPECT_TRUE(running.Running);
  EXPECT_FALSE(running.Main || running.Auto || running.Repeat || running.SaveResults || running.OpenBase ||
               running.CreateBase || running.ShowBase || running.Plot || running.DefaultFolders);
  EXPECT_FALSE(commands_->Main());
  EXPECT_FALSE(commands_->CloseRequested());
  ExpectScriptMet();
}

TEST_F(MainCommandsTest, SaveQuestionAnswers) {
  struct Case {
    const char* Name;
    vor::Answer Answer;
    bool RequestGoesOn;
    int RecordsAfter;
  };
  for (const Case c :
       {Case{"Yes", Answer::Yes, true, 1}, Case{"No", Answer::No, true, 0}, Case{"Cancel", Answer::Cancel, false, 0}}) {
    SCOPED_TRACE(c.Name);
    Workspace ws;
    ScriptedDialogs dialogs;
    ProgramCopy copy{commands_->Copy()};
    MainCommands commands(ws, dialogs, copy);
    dialogs.ExpectSource(SpectrumSource::OpenFile)
        .ExpectOpenSpectrum(Source("examples/example.dat"))
        .ExpectRange(ChannelRange{})
        .ExpectParameters(ParameterSource::New)
        .ExpectEditor(TypeIn(Source("examples/params-none.json")))
        .ExpectCreateBase(Result(std::string(c.Name) + ".PDB"));
    ASSERT_TRUE(commands.Main());
    commands.CreateBaseCommand();
    // The results of a finished request, not saved.
    ws.HasPrevious = true;
    commands.RequestStarted();
    commands.RequestEnded(CalcOutcome{});
    ASSERT_FALSE(commands.ResultsSaved());
    const TParamRecord before = ws.Working;

    dialogs.ExpectConfirm(c.Answer);
    if (c.RequestGoesOn) dialogs.ExpectSource(std::nullopt);
    EXPECT_FALSE(commands.Main());
    for (const std::string& s : dialogs.Unmet()) ADD_FAILURE() << s;
    EXPECT_EQ(dialogs.Texts.back(), kSaveCurrentQuestion);
    EXPECT_TRUE(dialogs.CancelOffered.back());
    EXPECT_EQ(RecordCount(ws.ActiveBase), c.RecordsAfter);
    EXPECT_EQ(commands.ResultsSaved(), c.RecordsAfter == 1);
    if (!c.RequestGoesOn) {
      EXPECT_EQ(std::memcmp(&before, &ws.Working, sizeof before), 0);
    }
  }
}

TEST_F(MainCommandsTest, SavingWithoutBaseAndCancellingItsCreationSavesNothing) {
  MainOnExample();
  // Main again: save? Yes; no base; "Select" Create; the dialog is cancelled: nothing runs.
  dialogs_.ExpectConfirm(Answer::Yes)
      .ExpectError(kNoActiveBaseMessage)
      .ExpectSelect(BaseAction::Create)
      .ExpectCreateBase("");
  EXPECT_FALSE(commands_->Main());
  ExpectScriptMet();
  EXPECT_EQ(ws_.ActiveBase, "None");
  EXPECT_FALSE(commands_->ResultsSaved());
  // The choice window closed without OK: the request goes on without saving.
  dialogs_.ExpectConfirm(Answer::Yes)
      .ExpectError(kNoActiveBaseMessage)
      .ExpectSelect(std::nullopt)
      .ExpectSource(std::nullopt);
  EXPECT_FALSE(commands_->Main());
  ExpectScriptMet();
}

TEST_F(MainCommandsTest, RepeatSkipsEveryDialogBeforeTheEditor) {
  MainOnExample();
  ASSERT_TRUE(commands_->States().Repeat);
  // The editor opens on the previous data with the previously fitted parameters.
  dialogs_.ExpectEditor([](Workspace& ws, TailSwitches& tails) {
    EXPECT_EQ(std::memcmp(&ws.Working, &ws.Previous, sizeof ws.Working), 0);
    return PressOk()(ws, tails);
  });
  ASSERT_TRUE(commands_->Repeat());
  ExpectScriptMet();
  const RequestEnd end = Run();
  EXPECT_TRUE(end.Failure.empty()) << end.Failure;
  EXPECT_EQ(ws_.Previous.CalcMode, CalcMode::Main);
  EXPECT_TRUE(commands_->States().Repeat);
}

TEST_F(MainCommandsTest, RefusedOrAbandonedSpectrumLeavesTheWorkspaceAsItWas) {
  MainOnExample();
  const TParamRecord before = ws_.Working;
  const VecType counts = ws_.Spectrum.Counts;
  const std::string broken = Data("broken.dat");
  {
    std::ofstream f(broken);
    f << "title\n0.025\n1\n0\n1 2 x 4\n";
  }
  std::string small = Data("small.dat");
  testing::WriteSeriesMember(small, testing::SeriesMember(0, 300, 60, 0, 20'000), "small", 1);
  struct Case {
    const char* Name;
    std::string File;
    bool RangeShown;
  };
  for (const Case& c : {Case{"unreadable", broken, false}, Case{"range cancelled", small, true},
                        Case{"missing", Data("none.dat"), false}}) {
    SCOPED_TRACE(c.Name);
    dialogs_.ExpectConfirm(Answer::No).ExpectSource(SpectrumSource::OpenFile).ExpectOpenSpectrum(c.File);
    if (c.RangeShown) {
      dialogs_.ExpectRange(std::nullopt);
    } else {
      dialogs_.ExpectError(c.File);
    }
    EXPECT_FALSE(commands_->Main());
    ExpectScriptMet();
    EXPECT_EQ(std::memcmp(&before, &ws_.Working, sizeof before), 0);
    EXPECT_EQ(ws_.Spectrum.Counts, counts);
    EXPECT_EQ(ws_.SpectrumFile, Source("examples/example.dat"));
  }
}

TEST_F(MainCommandsTest, StartingSetFromBaseSkipsEmptyBasesAndTakesTheChosenRecord) {
  MainOnExample();
  const std::string base = Result("three.PDB");
  CreateBase(base);
  TParamRecord r = ws_.Previous;
  for (int k = 1; k <= 3; ++k) {
    r.Tau[1] = 0.1 * k;
    AppendRecord(base, r, EtlaForm::User);
  }
  const std::string empty = Result("empty.PDB");
  CreateBase(empty);
  dialogs_.ExpectConfirm(Answer::No)
      .ExpectSource(SpectrumSource::Current)
      .ExpectParameters(ParameterSource::Base)
      .ExpectOpenBase(empty)
      .ExpectViewer(ViewerEnd::Empty)
      .ExpectInformation(kEmptyBaseMessage)
      .ExpectOpenBase(base)
      .ExpectViewer(ViewerEnd::Chosen, 2)
      .ExpectEditor([](Workspace& ws, TailSwitches&) { return ws.Working.Tau[1] == 0.2; });
  EXPECT_TRUE(commands_->Main());
  ExpectScriptMet();
  EXPECT_EQ(dialogs_.Texts.back(), "The Data Base is Empty ");
  EXPECT_EQ(dialogs_.Roles, (std::vector<ViewerRole>{ViewerRole::Load, ViewerRole::Load}));
  // The stored set keeps the loaded spectrum's range and file.
  EXPECT_EQ(ws_.Working.DataFile, ws_.Previous.DataFile);
  // After a calculation "Crrrent Data" and "Previous calculations" are offered.
  EXPECT_EQ(std::vector<bool>(dialogs_.Offered.end() - 2, dialogs_.Offered.end()), (std::vector<bool>{true, true}));
  EXPECT_EQ(std::vector<bool>(dialogs_.Offered.begin(), dialogs_.Offered.begin() + 2),
            (std::vector<bool>{false, false}));
}

TEST_F(MainCommandsTest, IncompatibleBaseIsRefusedAndTheActiveBaseKept) {
  MainOnExample();
  dialogs_.ExpectCreateBase(Result("plain.PDB"));
  commands_->CreateBaseCommand();
  commands_->SaveResults();
  // A trapping model result base.
  const std::string trapping = Result("trapping.PDB");
  CreateBase(trapping);
  TParamRecord t = ws_.Previous;
  SetModelFlags(t, ModelKind::Stm);
  AppendRecord(trapping, t, EtlaForm::User);

  dialogs_.ExpectOpenBase(trapping).ExpectError(
      "Not compatible Data Base (<Trapping>). It should be of <None Model> type.Choose");
  commands_->OpenBaseCommand();
  ExpectScriptMet();
  EXPECT_EQ(ws_.ActiveBase, Result("plain.PDB"));

  // A base named on the command line passes the same check, and a missing one is said.
  dialogs_.ExpectError("Not compatible Data Base (<Trapping>). It should be of <None Model> type.Choose");
  commands_->OpenNamedBase(trapping);
  ExpectScriptMet();
  EXPECT_EQ(ws_.ActiveBase, Result("plain.PDB"));
  const std::string other = Result("other.PDB");
  CreateBase(other);
  commands_->OpenNamedBase(other);
  EXPECT_EQ(ws_.ActiveBase, other);
}

TEST_F(MainCommandsTest, ClosingAsksOnlyForUnsavedResultsAndKeepsThemUntilSaved) {
  EXPECT_TRUE(commands_->CloseRequested());  // nothing to save at start
  MainOnExample();
  struct Case {
    const char* Name;
    std::function<void()> Script;
    bool Closes;
  };
  const std::vector<Case> cases = {
      {"closed unanswered", [&] { dialogs_.ExpectConfirm(Answer::Cancel); }, false},
      {"Yes, no base, creation cancelled",
       [&] {
         dialogs_.ExpectConfirm(Answer::Yes)
             .ExpectError(kNoActiveBaseMessage)
             .ExpectSelect(BaseAction::Create)
             .ExpectCreateBase("");
       },
       false},
      {"No", [&] { dialogs_.ExpectConfirm(Answer::No); }, true},
      {"Yes, no base, one created",
       [&] {
         dialogs_.ExpectConfirm(Answer::Yes)
             .ExpectError(kNoActiveBaseMessage)
             .ExpectSelect(BaseAction::Create)
             .ExpectCreateBase(Result("kept.PDB"));
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    c.Script();
    EXPECT_EQ(commands_->CloseRequested(), c.Closes);
    ExpectScriptMet();
    EXPECT_EQ(dialogs_.Texts.front(), kNotSavedQuestion);
    EXPECT_FALSE(dialogs_.CancelOffered.back());
    dialogs_.Texts.clear();
  }
  EXPECT_EQ(RecordCount(Result("kept.PDB")), 1);
  EXPECT_TRUE(commands_->CloseRequested());
}

TEST_F(MainCommandsTest, CancelledOrFailedRunIsNoResult) {
  struct Case {
    const char* Name;
    int LastChan;  // 0: the whole spectrum
    bool Cancel;
    const char* Failure;
  };
  for (const Case& c :
       {Case{"cancelled", 0, true, ""}, Case{"too few channels", 104, false, "channels cannot determine"}}) {
    SCOPED_TRACE(c.Name);
    dialogs_.ExpectSource(SpectrumSource::OpenFile)
        .ExpectOpenSpectrum(Source("examples/example.dat"))
        .ExpectRange(ChannelRange{100, c.LastChan})
        .ExpectParameters(ParameterSource::New)
        .ExpectEditor(TypeIn(Source("examples/params-none.json")));
    // No save question for the second case: a cancelled run left nothing to save.
    ASSERT_TRUE(commands_->Main());
    const RequestEnd end = Run([&](RunControl& control, const std::string&) {
      if (c.Cancel) control.RequestCancel();
    });
    ExpectScriptMet();
    EXPECT_NE(end.Failure.find(c.Failure), std::string::npos) << end.Failure;
    EXPECT_FALSE(end.Notes.empty());
    EXPECT_EQ(end.Report, ReportLines(ws_.Previous));  // what the record holds, as it stood
    const CommandStates s = commands_->States();
    EXPECT_FALSE(s.SaveResults);
    EXPECT_FALSE(s.Plot);
    EXPECT_TRUE(s.Repeat);
    EXPECT_TRUE(commands_->CloseRequested());
  }
}

TEST_F(MainCommandsTest, SeriesRunsPrimaryFitThenAllFilesIntoTheChosenBase) {
  const std::vector<std::string> files = {SeriesFile(2), SeriesFile(0), SeriesFile(1)};
  const std::string base = Result("member0_Series.PDB");
  dialogs_.ExpectSeriesFiles(files)
      .ExpectSeriesBase(SeriesBaseSource::Create)
      .ExpectCreateBase(base)
      .ExpectRange(ChannelRange{})
      .ExpectParameters(ParameterSource::New)
      .ExpectEditor(TypeIn(SeriesParams()));
  ASSERT_TRUE(commands_->Series());
  ExpectScriptMet();
  EXPECT_FALSE(dialogs_.Offered[0]);  // no active base to offer
  EXPECT_EQ(dialogs_.Proposals.back(), "member0_Series");
  EXPECT_EQ(commands_->Caption(), "ANALYSED SPECTRUM:  member0.dat   /ACTIVE DATA BASE: member0_Series.PDB");
  EXPECT_EQ(ws_.Working.CalcMode, CalcMode::Primary);
  EXPECT_EQ(dialogs_.Examples, (std::vector<int>{3, 3, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3}));

  RequestEnd end = Run();
  ASSERT_TRUE(end.Failure.empty()) << end.Failure;
  ASSERT_TRUE(end.AskSeriesStart);
  EXPECT_EQ(RecordCount(base), 0);
  ASSERT_TRUE(commands_->AnswerSeriesStart(true));
  EXPECT_EQ(ws_.Working.CalcMode, CalcMode::Series);
  end = Run();
  ASSERT_TRUE(end.Failure.empty()) << end.Failure;
  EXPECT_FALSE(end.AskSeriesStart);
  EXPECT_EQ(ws_.Previous.CalcMode, CalcMode::SeriesFinished);
  // One record per file, in the series order (sorted by name).
  const std::vector<TParamRecord> records = ReadAllRecords(base);
  ASSERT_EQ(records.size(), 3u);
  for (int j = 0; j < 3; ++j) EXPECT_EQ(records[j].DataFile.text(), SeriesFile(j));
  EXPECT_NE(std::find(lines_.begin(), lines_.end(), "Calculations finished"), lines_.end());
  EXPECT_TRUE(commands_->ResultsSaved());
  // The window's series table: a row per file, in file order, with the
  // values and deviations the base holds.
  const TextTable& table = commands_->SeriesTable();
  EXPECT_EQ(table.Heads, SeriesResultTable(records).Heads);
  EXPECT_EQ(table.Rows, SeriesResultTable(records).Rows);
  ASSERT_EQ(table.Rows.size(), 3u);
  EXPECT_NE(std::find(table.Heads.begin(), table.Heads.end(), "dev."), table.Heads.end());
  const CommandStates s = commands_->States();
  EXPECT_TRUE(s.SeriesTable);
  EXPECT_FALSE(s.SaveResults);
  EXPECT_FALSE(s.Repeat);
  EXPECT_TRUE(commands_->CloseRequested());
}

// Each file's warnings reach the output while the series runs and stay below
// the report at its end, named by the file as the command-line tool names them.
TEST_F(MainCommandsTest, SeriesFilesWarningsAreShownNamingTheirFile) {
  // One component where the set has two: that file's fit cannot determine both.
  testing::McSetup mc = testing::SeriesMember(0, 600, 60, 10, 200'000);
  mc.Decays = {{0.3, 100}};
  const std::string one = Data("one.dat");
  testing::WriteSeriesMember(one, mc, "one component", 0);
  dialogs_.ExpectSeriesFiles({one, SeriesFile(1)})
      .ExpectSeriesBase(SeriesBaseSource::Create)
      .ExpectCreateBase(Result("warned.PDB"))
      .ExpectRange(ChannelRange{})
      .ExpectParameters(ParameterSource::New)
      .ExpectEditor(TypeIn(SeriesParams()));
  ASSERT_TRUE(commands_->Series());
  ASSERT_TRUE(Run().Failure.empty());
  ASSERT_TRUE(commands_->AnswerSeriesStart(true));
  const RequestEnd end = Run();
  ExpectScriptMet();
  ASSERT_TRUE(end.Failure.empty()) << end.Failure;
  std::vector<std::string> warned;
  for (const std::string& note : end.Notes)
    if (note.rfind("warning: one.dat: ", 0) == 0) warned.push_back(note);
  ASSERT_FALSE(warned.empty());
  for (const std::string& note : warned) EXPECT_NE(std::find(lines_.begin(), lines_.end(), note), lines_.end()) << note;
}

// A spectrometer's file that states no channel width is read with the width
// the user types; a series of such files runs with it, and reading the
// primary spectrum again does not ask again.
TEST_F(MainCommandsTest, AFileWithoutAChannelWidthIsReadWithTheWidthTyped) {
  std::vector<std::string> files;
  for (int j = 0; j < 2; ++j) {
    const testing::McSetup mc = testing::SeriesMember(j, 600, 60, 10, 200'000);
    const VecType counts = testing::McSpectrum(mc);  // as read: count + 1
    std::vector<double> measured;
    for (int c = 1; c <= mc.Channels; ++c) measured.push_back(counts[c] - 1);
    files.push_back(Data("member" + std::to_string(j) + ".Spe"));
    std::ofstream(files.back(), std::ios::binary) << testing::MaestroSpe(measured, "");
  }
  // The box closed: the request ends, the workspace as it was.
  dialogs_.ExpectSource(SpectrumSource::OpenFile).ExpectOpenSpectrum(files[0]).ExpectChannelWidth(std::nullopt);
  EXPECT_FALSE(commands_->Main());
  ExpectScriptMet();
  EXPECT_EQ(ws_.SpectrumFile, kNoneText);
  EXPECT_EQ(dialogs_.Texts.back(), "Maestro .Spe");

  const std::string base = Result("spe.PDB");
  dialogs_.ExpectSeriesFiles(files)
      .ExpectSeriesBase(SeriesBaseSource::Create)
      .ExpectCreateBase(base)
      .ExpectChannelWidth("25 ps")
      .ExpectError("The channel width must be a number of ns per channel from 1e-06 to 1000.")
      .ExpectChannelWidth("0")
      .ExpectError("The channel width must be")
      .ExpectChannelWidth("0.025")
      .ExpectRange(ChannelRange{})
      .ExpectParameters(ParameterSource::New)
      .ExpectEditor(TypeIn(SeriesParams()));
  ASSERT_TRUE(commands_->Series());
  ASSERT_TRUE(Run().AskSeriesStart);
  EXPECT_EQ(ws_.Previous.Calibr, 0.025);
  dialogs_.ExpectConfirm(Answer::No)
      .ExpectRange(ChannelRange{})
      .ExpectParameters(ParameterSource::Previous)
      .ExpectEditor(PressOk());
  ASSERT_TRUE(commands_->AnswerSeriesStart(false));
  ASSERT_TRUE(Run().AskSeriesStart);
  ASSERT_TRUE(commands_->AnswerSeriesStart(true));
  const RequestEnd end = Run();
  ExpectScriptMet();
  ASSERT_TRUE(end.Failure.empty()) << end.Failure;
  const std::vector<TParamRecord> records = ReadAllRecords(base);
  ASSERT_EQ(records.size(), 2u);
  for (int j = 0; j < 2; ++j) {
    EXPECT_EQ(records[j].DataFile.text(), files[j]);
    EXPECT_EQ(records[j].Calibr, 0.025);
    EXPECT_NEAR(records[j].FitVariance, 1.0, 0.2) << j;
  }
}

TEST_F(MainCommandsTest, SeriesQuestionNoEditsThePrimarySpectrumAgain) {
  dialogs_.ExpectSeriesFiles({SeriesFile(1), SeriesFile(0)})
      .ExpectSeriesBase(SeriesBaseSource::Create)
      .ExpectCreateBase(Result("s.PDB"))
      .ExpectRange(ChannelRange{})
      .ExpectParameters(ParameterSource::New)
      .ExpectEditor(TypeIn(SeriesParams()));
  ASSERT_TRUE(commands_->Series());
  ASSERT_TRUE(Run().AskSeriesStart);
  // No: the primary spectrum is read again (its range window, no file dialog),
  // then the parameters and the editor, as for a new primary fit.
  dialogs_.ExpectConfirm(Answer::No)
      .ExpectRange(ChannelRange{})
      .ExpectParameters(ParameterSource::Previous)
      .ExpectEditor(PressCancel());
  EXPECT_FALSE(commands_->AnswerSeriesStart(false));
  ExpectScriptMet();
  EXPECT_EQ(ws_.Working.CalcMode, CalcMode::Primary);
  EXPECT_EQ(ws_.SpectrumFile, SeriesFile(0));
  EXPECT_EQ(RecordCount(Result("s.PDB")), 0);
  // A second series reuses the file selection and offers the active base.
  dialogs_.ExpectSeriesFiles({SeriesFile(0)}).ExpectSeriesBase(std::nullopt).ExpectSeriesFiles({});
  EXPECT_FALSE(commands_->Series());
  ExpectScriptMet();
  EXPECT_TRUE(dialogs_.Offered.back());
}

TEST_F(MainCommandsTest, FirstStartAsksForFoldersAndTheFifthCopyIsRefused) {
  TestFolder home;
  const std::string base = BaseFolder(home.path().string());
  const std::string results = (home.path() / "my results" / "PDB").string();
  FolderFields fields{"/data/", results, "/help/", {"*.dat", "*.spectrum"}};
  ScriptedDialogs first;
  first.ExpectFolders(fields);
  const auto copy = StartProgramCopy(base, "/cwd", first);
  ASSERT_TRUE(copy);
  for (const std::string& s : first.Unmet()) ADD_FAILURE() << s;
  // The base dialogs start in the result folder: it is made at once.
  EXPECT_TRUE(fs::is_directory(results));
  EXPECT_EQ(first.Offered, std::vector<bool>{false});  // no Cancel at the first start
  EXPECT_EQ(copy->Claim.CopyNumber, 1);
  EXPECT_TRUE(copy->Config.ConfigPresent);
  EXPECT_EQ(copy->Config.DataFileFilter, "Data files|*.dat;*.spe|Any file|*.*");  // five characters kept
  // The next copies read the configuration of their own number, or ask for one.
  for (int k = 2; k <= 4; ++k) {
    ScriptedDialogs next;
    next.ExpectFolders(std::nullopt);  // closed: no folder is made either
    const auto other = StartProgramCopy(base, "/cwd", next);
    ASSERT_TRUE(other);
    EXPECT_EQ(other->Claim.CopyNumber, k);
    EXPECT_FALSE(other->Config.ConfigPresent);  // closed without OK: nothing written
  }
  ScriptedDialogs fifth;
  fifth.ExpectError("5-th copy of progrm cannot be open.");
  EXPECT_FALSE(StartProgramCopy(base, "/cwd", fifth));
  for (const std::string& s : fifth.Unmet()) ADD_FAILURE() << s;
  // Copy 1 ends; the next start is copy 1 again and reads its file.
  ASSERT_TRUE(CleanTempFolder(copy->Claim.TempFolder));
  ScriptedDialogs again;
  const auto reread = StartProgramCopy(base, "/cwd", again);
  ASSERT_TRUE(reread);
  EXPECT_EQ(reread->Claim.CopyNumber, 1);
  EXPECT_EQ(reread->Config.DataFolder, "/data/");
  EXPECT_TRUE(again.Unmet().empty());
}

TEST(SeriesFileChoice, SortsByNameAndNamesThePrimary) {
  SeriesFileChoice c;
  EXPECT_EQ(c.Primary(), "");
  c.Select({"/d/b.dat", "/d/A.dat", "/d/c.dat"});
  EXPECT_EQ(c.Names(), (std::vector<std::string>{"A.dat", "b.dat", "c.dat"}));
  EXPECT_EQ(c.Primary(), "/d/A.dat");
  c.SetAscending(false);
  EXPECT_EQ(c.Files(), (std::vector<std::string>{"/d/c.dat", "/d/b.dat", "/d/A.dat"}));
  EXPECT_EQ(c.Primary(), "/d/c.dat");
  c.Select({});  // a confirmed empty choice keeps the selection
  EXPECT_EQ(c.Primary(), "/d/c.dat");
  c.Select({"/x/z.dat"});
  EXPECT_TRUE(c.Ascending());
  EXPECT_EQ(c.Files(), std::vector<std::string>{"/x/z.dat"});
}

}  // namespace
}  // namespace vor
