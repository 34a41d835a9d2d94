#include "app/driver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "app/worker.h"
#include "base/testing/test_folder.h"
#include "base/error.h"
#include "fit/result_checks.h"
#include "io/composite.h"
#include "io/file_bytes.h"
#include "search/testing/test_spectra.h"

namespace vor {
namespace {

namespace fs = std::filesystem;
using testing::McSetup;
using testing::McTruth;
using testing::WorkspaceFor;

constexpr std::size_t kRecordBytes = 51201 * sizeof(double);

// A host that records every line with the thread that posted it, and may act
// on a line as a user pressing Stop or Cancel would.
class ScriptedHost : public CalcHost {
 public:
  void PostLine(std::string_view text) override {
    Lines.emplace_back(text);
    Threads.push_back(std::this_thread::get_id());
    if (OnLine) OnLine(Lines.back());
  }
  std::vector<std::string> Lines;
  std::vector<std::thread::id> Threads;
  std::function<void(const std::string&)> OnLine;
};

bool IsIterationLine(const std::string& line) { return line.rfind("     ITERATION ", 0) == 0; }

// A temporary folder of its own per test, with the separator at its end.
class TempFolder {
 public:
  std::string Path() const { return dir_.path().string() + "/"; }
  std::string Composite() const { return CompositeFilePath(Path()); }

 private:
  TestFolder dir_;
};

McSetup Spectrum() {
  McSetup mc;
  mc.Channels = 800;
  mc.Calibr = 0.025;
  mc.Zero = 120.4;
  mc.Events = 1'000'000;
  mc.Background = 4;
  mc.Seed = 7;
  return mc;
}

McTruth TwoComponents() { return {{{0.2, 60}, {0.6, 40}}, {{0.38, 100}}, 8}; }

struct DriverRun {
  std::unique_ptr<Workspace> Ws;
  std::unique_ptr<ScriptedHost> Host = std::make_unique<ScriptedHost>();
  std::unique_ptr<RunControl> Control = std::make_unique<RunControl>();
  std::unique_ptr<CalcJob> Job;

  DriverRun(CalcMode calcMode, const std::string& folder)
      : Ws(std::make_unique<Workspace>(WorkspaceFor(Spectrum(), TwoComponents()))) {
    Ws->Working.CalcMode = calcMode;
    Job = std::make_unique<CalcJob>(*Ws, *Control, *Host, folder);
  }
};

std::vector<double> CompositeRecord(const std::string& bytes, std::size_t record, int last) {
  std::vector<double> values(static_cast<std::size_t>(last) + 1);
  std::memcpy(values.data(), bytes.data() + record * kRecordBytes, values.size() * sizeof(double));
  return values;
}

TEST(RunCalculation, MainFitWritesBackAndLeavesTheCompositeFile) {
  TempFolder temp;
  DriverRun run(CalcMode::Main, temp.Path());
  const VecType asRead = run.Ws->Spectrum.Counts;
  const CalcOutcome outcome = RunCalculation(*run.Job);
  ASSERT_EQ(outcome.End, CalcEnd::Finished) << outcome.Message;

  const TParamRecord& r = run.Ws->Working;
  EXPECT_TRUE(std::regex_match(r.CalcDate.text(), std::regex(R"(\d{4}-\d\d-\d\d)")));
  EXPECT_TRUE(std::regex_match(r.CalcTime.text(), std::regex(R"(\d\d:\d\d:\d\d)")));
  EXPECT_GT(r.FitVariance, 0.8);
  EXPECT_LT(r.FitVariance, 1.2);
  EXPECT_GT(r.DevTau[1], 0);
  EXPECT_EQ(r.NbAllComp, 3);
  EXPECT_EQ(run.Ws->Spectrum.CountsCopy, asRead);
  // Squared back after the fit, to the last bit or so.
  for (int ch = 1; ch <= run.Ws->Spectrum.NbChannels; ++ch)
    ASSERT_NEAR(run.Ws->Spectrum.Counts[ch], asRead[ch], 1e-12 * asRead[ch]) << ch;

  // Theory, measured, two sample and one source curve; the components add up
  // to the theory, each carrying the background once.
  const std::string bytes = ReadFileBytes(temp.Composite());
  ASSERT_EQ(bytes.size(), 5 * kRecordBytes);
  const int first = r.FirstChan, last = r.LastChan;
  const auto theory = CompositeRecord(bytes, 0, last);
  const auto measured = CompositeRecord(bytes, 1, last);
  std::vector<std::vector<double>> parts;
  for (std::size_t k = 2; k < 5; ++k) parts.push_back(CompositeRecord(bytes, k, last));
  for (int ch = first; ch <= last; ch += 37) {
    EXPECT_EQ(measured[ch], asRead[ch]) << ch;
    double sum = 0;
    for (const auto& p : parts) sum += p[ch] - r.Backgr;
    EXPECT_NEAR(sum + r.Backgr, theory[ch], 1e-9 * theory[ch]) << ch;
  }
  // The source curve carries the fixed 8 % of the model's counts.
  double source = 0, model = 0;
  for (int ch = first; ch <= last; ++ch) {
    source += parts[2][ch] - r.Backgr;
    model += theory[ch] - r.Backgr;
  }
  EXPECT_NEAR(source / model, 0.08, 0.002);
}

TEST(RunCalculation, ComplexSubComponentsShareTheComplexAmplitude) {
  // A complex component of 0.2 and 0.6 ns (60/40) carrying 90 % of the sample,
  // a plain 1.5 ns component and the source.
  McTruth truth{{{0.2, 54}, {0.6, 36}, {1.5, 10}}, {{0.38, 100}}, 8};
  TempFolder temp;
  DriverRun run(CalcMode::Main, temp.Path());
  *run.Ws = WorkspaceFor(Spectrum(), truth);
  TParamRecord& r = run.Ws->Working;
  r.NbComp = 1;
  r.Tau[1] = 1.5;
  r.Ints[1] = 10;
  r.ComplexOn = 1;
  r.NbCompx = 2;
  r.CompxContr = 90;
  for (int k = 1; k <= 2; ++k) {
    r.CompxTau[k] = k == 1 ? 0.2 : 0.6;
    r.CompxFract[k] = k == 1 ? 60 : 40;
    r.FixCompxTau[k] = r.FixCompxFract[k] = 0;
    r.FixCompxSigma[k] = 1;
    r.CompxSigmaOn[k] = 0;
  }
  ASSERT_EQ(RunCalculation(*run.Job).End, CalcEnd::Finished);
  ASSERT_EQ(r.NbAllComp, 4);

  const std::string bytes = ReadFileBytes(temp.Composite());
  ASSERT_EQ(bytes.size(), 6 * kRecordBytes);
  const auto theory = CompositeRecord(bytes, 0, r.LastChan);
  std::vector<std::vector<double>> parts;
  for (std::size_t k = 2; k < 6; ++k) parts.push_back(CompositeRecord(bytes, k, r.LastChan));
  std::vector<double> areas(parts.size(), 0.0);
  double model = 0;
  for (int ch = r.FirstChan; ch <= r.LastChan; ++ch) {
    double sum = 0;
    for (std::size_t k = 0; k < parts.size(); ++k) {
      sum += parts[k][ch] - r.Backgr;
      areas[k] += parts[k][ch] - r.Backgr;
    }
    ASSERT_NEAR(sum + r.Backgr, theory[ch], 1e-9 * theory[ch]) << ch;
    model += theory[ch] - r.Backgr;
  }
  // Sub-components first, in the ratio of their fitted fractions; then the
  // plain component with its share of the sample, then the source.
  EXPECT_NEAR(areas[0] / areas[1], r.CompxFract[1] / r.CompxFract[2], 1e-3);
  EXPECT_NEAR(areas[2] / model, (1 - r.SourceContr / 100) * r.Ints[1] / 100, 2e-3);
  EXPECT_NEAR(areas[3] / model, r.SourceContr / 100, 2e-3);
}

TEST(RunCalculation, TrappingModelShowsItsTrappedFractionOfTheModel) {
  // Two-state trapping: free lifetime 0.15 ns, defect 0.30 ns, kappa 2/ns, so the
  // events split 62.5 % at 1/(2 + 1/0.15) ns and 37.5 % at 0.30 ns.
  McTruth truth{{{1 / (2 + 1 / 0.15), 62.5}, {0.30, 37.5}}, {{0.38, 100}}, 8};
  TempFolder temp;
  DriverRun run(CalcMode::Main, temp.Path());
  *run.Ws = WorkspaceFor(Spectrum(), truth);
  TParamRecord& r = run.Ws->Working;
  r.TrapModel = 1;
  r.NbComp = 2;
  r.Tau[1] = 0.30;
  r.Ints[1] = 100;
  r.Tau[2] = 0.25;
  r.Ints[2] = 0;
  r.FixTau[2] = r.FixInts[2] = 1;
  r.ModelPar1 = 2;
  r.FixModelPar1 = 0;
  r.FixModelPar2 = 1;
  r.FreeTau = 0.15;
  r.FixFreeTau() = 0;
  ASSERT_EQ(RunCalculation(*run.Job).End, CalcEnd::Finished);
  ASSERT_EQ(r.NbAllComp, 3);
  EXPECT_NEAR(r.TrapFract1, 0.375, 0.02);

  const std::string bytes = ReadFileBytes(temp.Composite());
  ASSERT_EQ(bytes.size(), 5 * kRecordBytes);
  const auto theory = CompositeRecord(bytes, 0, r.LastChan);
  const auto first = CompositeRecord(bytes, 2, r.LastChan);
  const auto second = CompositeRecord(bytes, 3, r.LastChan);
  const auto source = CompositeRecord(bytes, 4, r.LastChan);
  // The first entry carries the whole model spectrum, shown at its trapped
  // fraction; the second has no amplitude of its own.
  for (int ch = r.FirstChan; ch <= r.LastChan; ch += 23) {
    const double model = theory[ch] - r.Backgr - (source[ch] - r.Backgr);
    EXPECT_NEAR(first[ch] - r.Backgr, r.TrapFract1 * model, 1e-9 * theory[ch]) << ch;
    EXPECT_NEAR(second[ch], r.Backgr, 1e-9 * theory[ch]) << ch;
  }
}

// A front end that reads no composite file gets the same fit without one,
// through the worker's body on its own thread.
TEST(RunCalculation, WithoutTheCompositeFileTheFitIsTheSame) {
  TempFolder withFile, without;
  DriverRun a(CalcMode::Main, withFile.Path()), b(CalcMode::Main, without.Path());
  b.Job->CompositeFile = false;
  ASSERT_EQ(RunCalculation(*a.Job).End, CalcEnd::Finished);
  ASSERT_EQ(RunRequest(*b.Job).End, CalcEnd::Finished);
  EXPECT_TRUE(fs::exists(withFile.Composite()));
  EXPECT_FALSE(fs::exists(without.Composite()));
  EXPECT_EQ(a.Ws->Working.FitVariance, b.Ws->Working.FitVariance);
  EXPECT_EQ(a.Ws->Working.Tau[1], b.Ws->Working.Tau[1]);
  EXPECT_EQ(b.Control->RunFactor.load(), 1.0);
}

TEST(RunCalculation, KindsWithoutAStepStillWriteTheCompositeFile) {
  // kind 1, kind 8, and a series without a runner
  for (CalcMode mode : {CalcMode::None, CalcModeOfByte(7), CalcMode::Series}) {
    SCOPED_TRACE(static_cast<int>(CalcModeByte(mode)));
    TempFolder temp;
    DriverRun run(mode, temp.Path());
    const TParamRecord before = run.Ws->Working;
    EXPECT_EQ(RunCalculation(*run.Job).End, CalcEnd::Finished);
    EXPECT_TRUE(fs::exists(temp.Composite()));
    EXPECT_TRUE(run.Host->Lines.empty());
    EXPECT_EQ(run.Ws->Working.Tau[1], before.Tau[1]);
    EXPECT_EQ(run.Ws->Working.FitVariance, before.FitVariance);
  }
}

TEST(RunCalculation, SeriesKindRunsTheSeriesRunner) {
  TempFolder temp;
  DriverRun run(CalcMode::Series, temp.Path());
  int calls = 0;
  run.Job->SeriesRun = [&](CalcJob& job) {
    ++calls;
    // The runner gets a prepared job: the working values are loaded.
    EXPECT_EQ(job.Fit.Model.LastChan, run.Ws->Working.LastChan);
    job.Ws.Working.CalcMode = CalcMode::SeriesFinished;
  };
  EXPECT_EQ(RunCalculation(*run.Job).End, CalcEnd::Finished);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(run.Ws->Working.CalcMode, CalcMode::SeriesFinished);
}

// The record's bytes apart from the stamp.
bool SameApartFromStamp(TParamRecord a, TParamRecord b) {
  a.CalcDate = b.CalcDate;
  a.CalcTime = b.CalcTime;
  return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(RunCalculation, CancelEndsTheFitAndWritesNothing) {
  // (A Cancel after the last evaluation has nothing left to stop: the fit
  // reports as usual, so the cases cancel where an evaluation must follow.)
  enum class Moment { FirstStageIteration, DuringTheSearch };
  const struct {
    const char* Name;
    CalcMode Mode;
    Moment When;
  } cases[] = {
      {"Main, after a first-stage iteration", CalcMode::Main, Moment::FirstStageIteration},
      {"Auto, during the search", CalcMode::Auto, Moment::DuringTheSearch},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TempFolder temp;
    const std::string previous = "the previous run's curves";
    WriteFileBytes(temp.Composite(), previous);
    DriverRun run(c.Mode, temp.Path());
    const TParamRecord before = run.Ws->Working;
    int linesAtCancel = -1;
    int evaluationsAtCancel = -1;
    run.Host->OnLine = [&](const std::string& line) {
      if (linesAtCancel >= 0) return;
      const bool now = c.When == Moment::DuringTheSearch ? line.rfind("corr=", 0) == 0
                                                       : IsIterationLine(line) && run.Job->Fit.FirstStage;
      if (!now) return;
      run.Control->RequestCancel();
      linesAtCancel = static_cast<int>(run.Host->Lines.size());
      evaluationsAtCancel = run.Job->Fit.Evaluations;
    };
    ASSERT_EQ(RunCalculation(*run.Job).End, CalcEnd::Cancelled);
    EXPECT_TRUE(ReadFileBytes(temp.Composite()) == previous);
    EXPECT_TRUE(SameApartFromStamp(run.Ws->Working, before));
    ASSERT_GT(linesAtCancel, 0);
    switch (c.When) {
      case Moment::FirstStageIteration:
        // The fit checks right after its first-stage call: no further evaluation or line.
        EXPECT_EQ(static_cast<int>(run.Host->Lines.size()), linesAtCancel);
        EXPECT_EQ(run.Job->Fit.Evaluations, evaluationsAtCancel);
        break;
      case Moment::DuringTheSearch:
        // The search is not interrupted, and its fit ends at its first evaluation.
        for (const auto& line : run.Host->Lines) EXPECT_FALSE(IsIterationLine(line)) << line;
        EXPECT_GT(static_cast<int>(run.Host->Lines.size()), linesAtCancel);
        EXPECT_LE(run.Job->Fit.Evaluations, 1);
        break;
    }
  }
}

TEST(RunCalculation, StopInTheSecondStageStillGivesDeviations) {
  TempFolder temp;
  DriverRun full(CalcMode::Main, temp.Path());
  ASSERT_EQ(RunCalculation(*full.Job).End, CalcEnd::Finished);

  DriverRun run(CalcMode::Main, temp.Path());
  int stopAfter = -1;
  run.Host->OnLine = [&](const std::string& line) {
    if (stopAfter < 0 && IsIterationLine(line) && !run.Job->Fit.FirstStage) {
      run.Control->RequestStop();
      stopAfter = static_cast<int>(run.Host->Lines.size());
    }
  };
  ASSERT_EQ(RunCalculation(*run.Job).End, CalcEnd::Finished);
  ASSERT_GT(stopAfter, 0);
  // Only the final repetition of the last two lines follows the stop.
  ASSERT_EQ(static_cast<int>(run.Host->Lines.size()), stopAfter + 2);
  EXPECT_EQ(run.Host->Lines[stopAfter + 1], run.Host->Lines[stopAfter - 1]);
  const TParamRecord& r = run.Ws->Working;
  for (int k = 1; k <= 2; ++k) {
    EXPECT_GT(r.DevTau[k], 0) << k;
    EXPECT_GT(r.DevInts[k], 0) << k;
  }
  EXPECT_GT(r.DevBackgr, 0);
  EXPECT_TRUE(fs::exists(temp.Composite()));
  EXPECT_LE(run.Host->Lines.size(), full.Host->Lines.size());

}

std::string StoppedWarning(const CalcJob& job) {
  for (const FitWarning& w : job.Fit.Warnings)
    if (w.Code == kWarnStopped) return w.Text;
  return "";
}

TEST(RunCalculation, AFitStoppedBeforeItConvergedSaysSo) {
  TempFolder temp;
  // Far from the minimum, so that no single minimiser call reaches it.
  auto farStart = [](DriverRun& run) {
    run.Ws->Working.Tau[1] *= 2.5;
    run.Ws->Working.Tau[2] *= 0.4;
  };
  DriverRun full(CalcMode::Main, temp.Path());
  farStart(full);
  ASSERT_EQ(RunCalculation(*full.Job).End, CalcEnd::Finished);
  EXPECT_EQ(StoppedWarning(*full.Job), "");

  DriverRun run(CalcMode::Main, temp.Path());
  farStart(run);
  run.Host->OnLine = [&](const std::string& line) {
    if (IsIterationLine(line)) run.Control->RequestStop();
  };
  const CalcOutcome outcome = RunCalculation(*run.Job);
  ASSERT_EQ(outcome.End, CalcEnd::Finished);
  ASSERT_LT(run.Job->Fit.Iterations, full.Job->Fit.Iterations);
  EXPECT_EQ(StoppedWarning(*run.Job), "the fit was stopped after iteration " +
                                          std::to_string(run.Job->Fit.Iterations) +
                                          " and did not converge: the values are not those of the minimum");
  // The outcome carries the same list to a front end that no longer holds the job.
  ASSERT_EQ(outcome.Warnings.size(), run.Job->Fit.Warnings.size());
  for (std::size_t i = 0; i < outcome.Warnings.size(); ++i) {
    EXPECT_EQ(outcome.Warnings[i].Code, run.Job->Fit.Warnings[i].Code);
    EXPECT_EQ(outcome.Warnings[i].Text, run.Job->Fit.Warnings[i].Text);
  }
}

TEST(RunCalculation, ARunOffOrASpectrumWithoutAPeakIsNoResult) {
  struct Case {
    const char* Name;
    double Spike;       // counts of channel 300 (the rest: 10 each)
    const char* Start;  // message start
  };
  // A single spike fitted with two components and a free resolution runs off
  // (the lifetimes grow beyond the kernel's 1000 ns, the width beyond the range).
  const Case cases[] = {
      {"spike", 1e6, "the fit ran off: "},
      {"flat", 10, "monte-carlo.dat: no peak: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TempFolder temp;
    DriverRun run(CalcMode::Main, temp.Path());
    VecType& counts = run.Ws->Spectrum.Counts;
    for (int ch = 1; ch <= run.Ws->Spectrum.NbChannels; ++ch) counts[ch] = 11;
    counts[300] = c.Spike + 1;
    const CalcOutcome outcome = RunCalculation(*run.Job);
    EXPECT_EQ(outcome.End, CalcEnd::Failed);
    EXPECT_EQ(outcome.Message.rfind(c.Start, 0), 0u) << outcome.Message;
    EXPECT_FALSE(fs::exists(temp.Composite()));
  }
}

TEST(TCalculations, RunsTheRequestOnItsOwnThreadAndPostsInOrder) {
  TempFolder temp;
  DriverRun run(CalcMode::Main, temp.Path());
  // A new request starts with Stop cleared and RunFactor 1, whatever they were.
  run.Control->RequestCancel();
  run.Control->StopRequested.store(true);
  std::thread::id doneThread;
  int doneCalls = 0;
  std::size_t linesAtDone = 0;
  const CalcOutcome* outcome = nullptr;
  {
    TCalculations worker(*run.Job, [&](const CalcOutcome&) {
      ++doneCalls;
      doneThread = std::this_thread::get_id();
      linesAtDone = run.Host->Lines.size();
    });
    outcome = &worker.Wait();
    EXPECT_EQ(outcome->End, CalcEnd::Finished);
  }
  EXPECT_EQ(doneCalls, 1);
  EXPECT_NE(doneThread, std::this_thread::get_id());
  const auto& lines = run.Host->Lines;
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(linesAtDone, lines.size());
  for (const auto& id : run.Host->Threads) EXPECT_EQ(id, doneThread);
  // Pairs of " " and an iteration line, numbered 1, 2, ..., the last pair twice.
  int expected = 1;
  for (std::size_t i = 0; i + 2 < lines.size(); i += 2) {
    EXPECT_EQ(lines[i], " ");
    ASSERT_TRUE(IsIterationLine(lines[i + 1])) << lines[i + 1];
    EXPECT_EQ(std::stoi(lines[i + 1].substr(15, 4)), expected++);
  }
  EXPECT_EQ(lines[lines.size() - 1], lines[lines.size() - 3]);

  // The same lines as the request run directly, so nothing stopped it early.
  DriverRun direct(CalcMode::Main, temp.Path());
  ASSERT_EQ(RunCalculation(*direct.Job).End, CalcEnd::Finished);
  EXPECT_EQ(direct.Host->Lines, lines);
}

// Stop during the primary fit of a series, then "Yes": the series run must
// start without a Stop pending, or its simultaneous search would end after
// its first iteration.
TEST(TCalculations, StopDuringThePrimaryFitDoesNotReachTheSeriesRun) {
  TempFolder temp;
  DriverRun run(CalcMode::Primary, temp.Path());
  run.Host->OnLine = [&](const std::string& line) {
    if (IsIterationLine(line)) run.Control->RequestStop();
  };
  {
    TCalculations primary(*run.Job);
    ASSERT_EQ(primary.Wait().End, CalcEnd::Finished);
  }
  ASSERT_TRUE(run.Control->SeriesStopRequested.load());  // nothing in a single fit reads it

  ASSERT_TRUE(AnswerSeriesStart(*run.Ws, true).StartSeriesRun);
  bool stopSeen = true, seriesStopSeen = true;
  run.Job->SeriesRun = [&](CalcJob& job) {
    stopSeen = job.Control.StopRequested.load();
    seriesStopSeen = job.Control.SeriesStopRequested.load();
  };
  run.Host->OnLine = nullptr;
  {
    TCalculations series(*run.Job);
    ASSERT_EQ(series.Wait().End, CalcEnd::Finished);
  }
  EXPECT_FALSE(stopSeen);
  EXPECT_FALSE(seriesStopSeen);
}

TEST(TCalculations, TwoRequestsSideBySideGiveTheirSequentialResults) {
  TempFolder temp;
  fs::create_directories(temp.Path() + "a");
  fs::create_directories(temp.Path() + "b");
  DriverRun mainAlone(CalcMode::Main, temp.Path() + "a/");
  DriverRun autoAlone(CalcMode::Auto, temp.Path() + "b/");
  ASSERT_EQ(RunCalculation(*mainAlone.Job).End, CalcEnd::Finished);
  ASSERT_EQ(RunCalculation(*autoAlone.Job).End, CalcEnd::Finished);

  DriverRun mainRun(CalcMode::Main, temp.Path() + "a/");
  DriverRun autoRun(CalcMode::Auto, temp.Path() + "b/");
  {
    TCalculations first(*mainRun.Job);
    TCalculations second(*autoRun.Job);
    EXPECT_EQ(first.Wait().End, CalcEnd::Finished);
    EXPECT_EQ(second.Wait().End, CalcEnd::Finished);
  }
  EXPECT_EQ(mainRun.Host->Lines, mainAlone.Host->Lines);
  EXPECT_EQ(autoRun.Host->Lines, autoAlone.Host->Lines);
  EXPECT_TRUE(SameApartFromStamp(mainRun.Ws->Working, mainAlone.Ws->Working));
  EXPECT_TRUE(SameApartFromStamp(autoRun.Ws->Working, autoAlone.Ws->Working));
}

TEST(ThreadDone, CommandStatesFollowTheCalcMode) {
  const struct {
    CalcMode Mode;
    bool Repeat, Saved, Ask;
  } cases[] = {
      {CalcMode::Auto, true, false, false},
      {CalcMode::Main, true, false, false},
      {CalcMode::Primary, false, false, true},
      {CalcMode::SeriesFinished, false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(CalcModeByte(c.Mode)));
    TempFolder temp;
    Workspace ws = WorkspaceFor(Spectrum(), TwoComponents());
    ws.Working.CalcMode = c.Mode;
    ws.Working.DataBase = "/data/results.PDB";
    const CompletionState state = ThreadDone(ws, temp.Path());
    EXPECT_TRUE(ws.HasPrevious);
    EXPECT_EQ(state.RepeatAvailable, c.Repeat);
    EXPECT_EQ(state.ResultsSaved, c.Saved);
    EXPECT_EQ(state.AskSeriesStart, c.Ask);
    EXPECT_EQ(std::memcmp(&ws.Previous, &ws.Working, sizeof ws.Working), 0);
    EXPECT_TRUE(fs::exists(temp.Path() + "CurrentPar.TMP"));
    EXPECT_FALSE(state.View.Lines.empty());
    EXPECT_EQ(state.View.Caption,
              "ANALYSED SPECTRUM:  monte-carlo.dat   /ACTIVE DATA BASE: results.PDB");
  }
}

TEST(AnswerSeriesStart, YesStartsTheSeriesRunAndNoReturnsToTheEditor) {
  Workspace ws = WorkspaceFor(Spectrum(), TwoComponents());
  ws.Working.CalcMode = CalcMode::Primary;
  ws.SpectrumFile = "/data/first.dat";
  ws.ActiveBase = "/data/series.PDB";
  const SeriesAnswer no = AnswerSeriesStart(ws, false);
  EXPECT_FALSE(no.StartSeriesRun);
  EXPECT_EQ(ws.Working.CalcMode, CalcMode::Primary);
  const SeriesAnswer yes = AnswerSeriesStart(ws, true);
  EXPECT_TRUE(yes.StartSeriesRun);
  EXPECT_EQ(ws.Working.CalcMode, CalcMode::Series);
  EXPECT_EQ(RequestKindOf(ws.Working.CalcMode), RequestKind::Series);
  EXPECT_EQ(yes.Caption, "ANALYSED SPECTRUM:  first.dat   /ACTIVE DATA BASE: series.PDB");
}

}  // namespace
}  // namespace vor
