#pragma once
// The calculation driver: one request ("Auto", "Main"/"Repeat", the primary
// spectrum of a series, the series run) from the filled working record to the
// written-back results and the composite curve file.
//
// Ownership while a request runs:
//   CalcJob.Ws        the window side's workspace; the worker owns its working
//                     record and spectrum vectors until the run has ended.
//   CalcJob.Fit       the fit's working values (its TModelContext included), one
//                     per calculation, so two jobs on two workspaces run side
//                     by side.
//   CalcJob.Control   Stop and Cancel, written by the window side at any time.
//   CalcJob.Host      every line and question goes through it.
// The window side touches none of them but Control until RunCalculation returns.

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/host.h"
#include "fit/fit_results.h"
#include "fit/fit_state.h"
#include "fit/run_control.h"
#include "model/context.h"
#include "params/workspace.h"

namespace vor {

// RequestKind = CalcMode + 1; a mode with no request of its own (None,
// SeriesFinished, a corrupt byte) maps to a kind that runs no step.
enum class RequestKind : int {
  Auto = 2,     // CalcMode::Auto
  Main = 3,     // CalcMode::Main
  Primary = 4,  // CalcMode::Primary
  Series = 5,   // CalcMode::Series
};

inline RequestKind RequestKindOf(CalcMode mode) {
  return static_cast<RequestKind>(static_cast<int>(mode) + 1);
}

struct CalcJob;

// Runs request kind 5 on the prepared job. Whoever offers series runs sets it;
// without one, kind 5 runs no calculation step (as any unknown kind).
using SeriesRunFn = std::function<void(CalcJob& job)>;

struct CalcJob {
  CalcJob(Workspace& ws, RunControl& control, CalcHost& host, std::string tempFolder)
      : Ws(ws), Control(control), Host(host), TempFolder(std::move(tempFolder)) {}

  Workspace& Ws;
  RunControl& Control;
  CalcHost& Host;
  std::string TempFolder;  // ends with the path separator; COMP.VORT is written there
  bool QuietFit = false;   // the fit posts no iteration lines (the series run sets it)
  bool EtlaOn = false;     // the ETLA model: parameters go back to user form at the end
  // COMP.VORT at the end: the window's plot reads it; a front end that draws
  // nothing from it (or builds the curves itself) switches it off.
  bool CompositeFile = true;
  // The statistic of every fit of the request (a series' files included); the
  // record does not hold it.
  FitStatistic Statistic = FitStatistic::Neyman;
  SeriesRunFn SeriesRun;
  std::string SumFileName;  // the summed spectrum's name once confirmed (AskSumFileName)

  TSpectrumFit Fit;  // loaded from the working record by PrepareCalculation
};

// How RunCalculation ended. The window program ignores it (every end restores
// the window alike); the `vor` command turns it into its exit status.
enum class CalcEnd { Finished, Cancelled, Failed };

struct CalcOutcome {
  CalcEnd End = CalcEnd::Finished;
  std::string Message;  // the error's text for Failed
  // What the finished fit's result should be read with (job.Fit.Warnings as
  // the request ended), for a front end that no longer holds the job.
  std::vector<FitWarning> Warnings;
  // The correlation matrix of a finished single fit; empty after a series.
  FitCorrelation Correlation;
};

// Asks the host for the summed spectrum's name; a confirmed (non-empty) answer
// is kept in the job. Gives the kept name, empty when never confirmed.
std::string AskSumFileName(CalcJob& job);

// CalcDate and CalcTime of `r` := the local date ("YYYY-MM-DD") and time
// ("HH:MM:SS") of `when`.
void StampRecord(TParamRecord& r, std::time_t when);

// Loads the working values from the working record (range included), builds the
// erfc correction table and marks the derived-quantity tables as not computed.
void PrepareCalculation(CalcJob& job);

// After the write-back of a single fit: throws VorError ("the fit ran off: ...")
// when RunOffReason finds the set no result, else fills job.Fit.Warnings with
// ResultWarnings (fit/result_checks.h), which the front ends show.
void CheckResult(CalcJob& job);

// Stamps the record, prepares the calculation, keeps an untouched copy of the
// counts, runs the request of the record's CalcMode and writes the composite
// curve file (when job.CompositeFile). Every failure, Cancel included, ends it quietly: nothing further
// is written (no composite file) and the record keeps what it held then.
CalcOutcome RunCalculation(CalcJob& job);

// The curves of the composite file, channel k at element k, elements 0..La: the
// theoretical spectrum, the untouched counts, then one curve per sample entry
// (complex sub-components first) and per source component, each amplitude x
// unit-area curve + background over the fit range; with a trapping model the
// first two entries at TrapFract1 and TrapFract2 of their amplitude; no
// component curves for the ETLA model. Reads the fit as it ends.
std::vector<VecType> CompositeCurves(CalcJob& job);

// Writes TempFolder + "COMP.VORT" from CompositeCurves. Raises IoError.
void WriteCompositeFile(CalcJob& job);

}  // namespace vor
