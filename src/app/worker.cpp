// Worker thread of one request and the window-free end of a calculation.

#include "app/worker.h"

#include "params/record.h"

namespace vor {

namespace {

// A Stop of an earlier request is not this one's: nothing but the series
// minimiser clears SeriesStopRequested, so a Stop during a single fit would
// otherwise end the next series search after its first iteration.
void ClearStops(CalcJob& job) {
  job.Control.StopRequested.store(false);
  job.Control.SeriesStopRequested.store(false);
}

CalcOutcome RunBody(CalcJob& job) {
  job.Control.RunFactor.store(1.0);
  CalcOutcome outcome = RunCalculation(job);
  if (job.EtlaOn) EtlaToUser(job.Ws.Working);
  return outcome;
}

}  // namespace

CalcOutcome RunRequest(CalcJob& job) {
  ClearStops(job);
  return RunBody(job);
}

TCalculations::TCalculations(CalcJob& job, EndNotification done)
    : job_(job), done_(std::move(done)) {
  ClearStops(job_);
  thread_ = std::thread([this] { Execute(); });
}

TCalculations::~TCalculations() {
  if (thread_.joinable()) thread_.join();
}

const CalcOutcome& TCalculations::Wait() {
  if (thread_.joinable()) thread_.join();
  return outcome_;
}

void TCalculations::Execute() {
  outcome_ = RunBody(job_);
  if (done_) done_(outcome_);
}

CompletionState CompletionStateOf(CalcMode mode) {
  CompletionState state;
  state.RepeatAvailable = mode == CalcMode::Auto || mode == CalcMode::Main;
  state.AskSeriesStart = mode == CalcMode::Primary;
  state.ResultsSaved = mode == CalcMode::SeriesFinished;
  return state;
}

CompletionState ThreadDone(Workspace& ws, const std::string& tempFolder) {
  ws.HasPrevious = true;
  CompletionState state = CompletionStateOf(ws.Working.CalcMode);
  state.View = ShowResults(ws, tempFolder);
  return state;
}

SeriesAnswer AnswerSeriesStart(Workspace& ws, bool yes) {
  SeriesAnswer answer;
  if (!yes) {
    ws.Working.CalcMode = CalcMode::Primary;
    return answer;
  }
  answer.StartSeriesRun = true;
  answer.Caption = ResultsCaption(ws.SpectrumFile, ws.ActiveBase);
  ws.Working.CalcMode = CalcMode::Series;
  return answer;
}

}  // namespace vor
