#pragma once
// The outer search of a simultaneous series: Powell's 1965 sum-of-squares method
// over the global parameters, whose objective refits every file of the series.
// The objective is abstract here, so the search can be checked on problems with
// known minima and driven by the series run alike.

#include <functional>
#include <span>
#include <string>

#include "fit/fit_limits.h"
#include "fit/minimizer.h"
#include "fit/run_control.h"

namespace vor {

// How the objective is asked to evaluate.
struct SeriesEvalRequest {
  int Mode = 4;              // 1 first, 4 ordinary, 3 final re-evaluation, 30 final with outputs
  bool Save = false;         // keep each file's fitted record as its starting record
  bool Restore = false;      // start each file's fit from that kept record
  bool Improvement = false;  // write the records of all files into the base
  // The differences for the final deviations: residuals linear in the model
  // about the re-evaluation at the final point (mode 3), for a statistic whose
  // residuals are not (poisson), so that the deviations come from the Fisher
  // information. An objective without such a form ignores it.
  bool Linearised = false;
};

// Fills f (M residuals) for the global values x, always in the packing order.
using SeriesObjectiveFn =
    std::function<void(std::span<const double> x, std::span<double> f, const SeriesEvalRequest& request)>;

struct SeriesMinimizerOptions {
  double FirstStep = kFitLimits.SeriesFirstStep;  // first trial step of every line search
  int MaxCalls = kFitLimits.SeriesMaxCalls;       // evaluation limit
};

struct SeriesMinimizerResult {
  // Converged, CallLimit, Stopped (SeriesStopRequested), NoActiveVariable or
  // LostInfluence (when the directions were renewed).
  StopReason Reason = StopReason::Converged;
  int Iterations = 0;
  int Calls = 0;        // as the limit counts them
  int Evaluations = 0;  // every objective evaluation made
  double SumOfSquares = 0;
  double Variance = 0;  // SS / (M - active variables)
  int ActiveVariables = 0;
};

// Minimises the sum of squares of the M values the objective gives over the N
// global values x (starting values in, results out). e[k] is the step and accuracy
// of x[k]. On return deviations[k] holds the variance of x[k] (0 for a parameter
// without influence); the objective has then been evaluated in modes 3 and 30.
// Lines go to `out`; a SeriesStopRequested of `run` ends the search at its next
// line search, still with the final evaluations. When `covariance` holds n * n
// values it receives the whole covariance matrix (row-major, packing order),
// like the deviations before the final evaluation in mode 30.
SeriesMinimizerResult SeriesMinimizer(int m, int n, std::span<const double> e, std::span<double> x,
                                      std::span<double> deviations, std::span<const std::string> names,
                                      const SeriesObjectiveFn& objective, const SeriesMinimizerOptions& options,
                                      CalcOutput& out, RunControl& run, std::span<double> covariance = {});

// The general number text of the reports: up to 15 significant digits.
std::string GeneralText(double v);

}  // namespace vor
