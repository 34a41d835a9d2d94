#pragma once
// TCalculations: the worker thread of one request. It runs the driver on the
// job and then calls the end notification on the worker thread; a window
// program forwards that to its window thread (ThreadDone), the `vor` command
// simply waits.
//
// Stop and Cancel never reach the worker as messages: it sits in one long call
// and would not see them. They are the job's atomics, polled by the fit.

#include <functional>
#include <memory>
#include <thread>

#include "app/driver.h"
#include "io/report.h"

namespace vor {

// The worker's body on the calling thread, for a caller that has nothing to do
// while the request runs: clears both Stop flags, sets RunFactor to 1, runs the
// driver and puts ETLA values back into the user form when job.EtlaOn.
CalcOutcome RunRequest(CalcJob& job);

class TCalculations {
 public:
  using EndNotification = std::function<void(const CalcOutcome&)>;

  // Clears both Stop flags and starts the worker at once on `job`, which must
  // outlive the thread. The worker sets RunFactor to 1 before the driver runs.
  TCalculations(CalcJob& job, EndNotification done = {});
  // Waits for the worker to end. A window program must not get here on its
  // window thread while the worker may still be inside a blocking host call:
  // it cancels and lets its event loop run until the end notification.
  ~TCalculations();
  TCalculations(const TCalculations&) = delete;
  TCalculations& operator=(const TCalculations&) = delete;

  // Stop: the fit ends after its current iteration and still reports.
  void Stop() { job_.Control.RequestStop(); }
  // Cancel: the next model evaluation aborts; nothing further is written.
  void Cancel() { job_.Control.RequestCancel(); }

  // Blocks until the body and the end notification have run; gives the outcome.
  const CalcOutcome& Wait();

 private:
  void Execute();

  CalcJob& job_;
  EndNotification done_;
  CalcOutcome outcome_;
  std::thread thread_;
};

// What the window side does once the worker has ended, without the widgets:
// results are there from now on, the previous record becomes the working one and
// its report goes to the temporary folder, then the command states follow.
struct CompletionState {
  ResultsView View;             // the report lines and the window caption
  bool RepeatAvailable = false;  // CalcMode Auto or Main
  bool ResultsSaved = false;     // the records of a series run are stored already
  bool AskSeriesStart = false;   // CalcMode::Primary: "Start calculations for series ?"
};

// The command states that the end of a request in `mode` leaves, the report
// aside (View stays empty): also what stands when the report cannot be written.
CompletionState CompletionStateOf(CalcMode mode);

// The non-window steps of ThreadDone and ShowResults for `ws`. Raises IoError
// when the report cannot be written.
CompletionState ThreadDone(Workspace& ws, const std::string& tempFolder);

// The answer to "Start calculations for series ?". "Yes" makes the record a
// series run (CalcMode::Series) and gives the caption naming the series result base;
// the caller clears Stop and starts a worker. "No" keeps the primary spectrum's
// request (CalcMode::Primary) for another edit and fit.
struct SeriesAnswer {
  bool StartSeriesRun = false;
  std::string Caption;  // only with "Yes"
};
SeriesAnswer AnswerSeriesStart(Workspace& ws, bool yes);

}  // namespace vor
