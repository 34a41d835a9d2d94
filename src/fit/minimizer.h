#pragma once
// Powell's 1965 method for a sum of squares without derivatives, with its
// quadratic line search. Written against an abstract residual function so the
// single-spectrum fit and the series minimiser can both drive it.

#include <functional>
#include <span>
#include <vector>

#include "fit/fit_limits.h"

namespace vor {

// Why a minimiser ended. Each minimiser documents the reasons it gives.
enum class StopReason {
  Converged,         // the step moves no variable by more than its accuracy
  CallLimit,         // the evaluation limit was reached
  ZeroStep,          // the Gauss-Newton step is zero: nothing can improve
  NoActiveVariable,  // every variable was dropped (or there were none)
  Stopped,           // the user's stop request
  LostInfluence,     // a variable lost its influence when the directions were renewed
};

// The reason's name, for tests and diagnostics.
const char* StopReasonName(StopReason reason);

// Fills f (M residuals) for the variables x (N values, in the caller's order).
// May throw (Cancel); the minimiser lets the exception pass and leaves x as it
// stood at the last evaluation.
using ResidualFunction = std::function<void(std::span<const double> x, std::span<double> f)>;

struct MinimizerOptions {
  double FirstStep = kFitLimits.SpectrumFirstStep;  // first trial step factor of every line search
  int MaxCalls = 100;      // evaluation limit: the method ends when `calls` would pass it
  // f already holds the residuals at x, from the caller's last evaluation,
  // which was made at x and could be repeated (Repeatable): the start takes
  // them instead of evaluating x once more.
  bool StartKnown = false;
};

struct MinimizerCallbacks {
  ResidualFunction Evaluate;
  // After the start and after every iteration: the sum of squares at the current
  // point, the number of active variables and the residuals there.
  std::function<void(double ss, int activeVariables, std::span<const double> f)> Report;
  // The final evaluation at the best point; Evaluate when empty.
  ResidualFunction Final;
  // Whether the last evaluation, made again at the same point right after it,
  // would give the same residuals and leave everything as it stands. Then the
  // final evaluation is left out when the best point is the last one
  // evaluated. Empty: never.
  std::function<bool()> Repeatable;
};

struct MinimizerResult {
  // Converged, CallLimit, ZeroStep or NoActiveVariable.
  StopReason Reason = StopReason::Converged;
  int Calls = 0;        // counted as the limit counts them (last start + line searches)
  int Evaluations = 0;  // every evaluation made, restarts and the final one included
  int Iterations = 0;
  double SumOfSquares = 0;
  int ActiveVariables = 0;
  // Per variable in the caller's order: the sum of squares of its components in
  // the final directions; 0 for a variable without influence.
  std::vector<double> Variances;
  // Final directions: Directions[k * Active + t] is component k (caller's order)
  // of direction t; rows of dropped variables are 0.
  std::vector<double> Directions;
  // S = (G^T G)^-1 of the final images, Active x Active, row-major.
  std::vector<double> S;
};

// Minimises the sum of squares of the M residuals over the N variables x,
// starting from x and leaving the best point in x and its residuals in f.
// e[k] is the accuracy (and first difference step) of variable k. A variable
// whose difference step changes no residual is dropped and keeps its value.
MinimizerResult SpectrumMinimizer(int m, int n, std::span<double> f, const MinimizerOptions& options,
                                  const MinimizerCallbacks& callbacks, std::span<const double> e,
                                  std::span<double> x);

// Covariance D S D^T of the final directions (N x N, caller's order, row-major).
// Rows and columns of dropped variables are 0.
std::vector<double> MinimizerCovariance(const MinimizerResult& r, int n);

// Step-by-step line search along alpha: the caller evaluates the sum of squares
// at Alpha() and reports it with Tell() until the search is no longer Searching.
class QuadraticLineSearch {
 public:
  enum class State { Searching, Converged, Failed, Limit };

  // Starts from alpha 0 (sum f0) with the first trial at `firstStep`.
  void Start(double f0, double firstStep, double absAccuracy, double relAccuracy, int maxEvaluations);
  double Alpha() const { return next_; }
  State Tell(double sum);
  // The alpha of the lowest sum met (0 when nothing beat the start).
  double BestAlpha() const;
  int Evaluations() const { return evaluations_; }

 private:
  struct Point {
    double Alpha;
    double Sum;
  };
  State Predict();

  std::vector<Point> points_;  // every point tried, alpha 0 first
  double next_ = 0;
  double step_ = 0;
  double absAccuracy_ = 0;
  double relAccuracy_ = 0;
  int maxEvaluations_ = 0;
  int evaluations_ = 0;
};

}  // namespace vor
