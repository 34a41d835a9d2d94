#pragma once
// The iteration limits and tolerances of the fit, in one place.

namespace vor {

// Every stored result was fitted with exactly these values: changing one
// changes results, so a change belongs in its own commit with its evidence.
struct FitLimits {
  // The call limits of one run of each stage over p packed parameters.
  constexpr int FirstStageCallLimit(int p) const { return FirstStageCallsPerParameter * p; }
  constexpr int SecondStageCallLimit(int p) const { return SecondStageCallsPerParameter * p; }

  // --- The two stages of a spectrum fit (FitSpectrum) ---

  // Minimiser calls allowed to one first-stage run, per parameter packed
  // (amplitudes included, though that stage solves them linearly): enough for
  // the start's differences and a few line searches, so that the outer
  // loop's CHISQ test (and Auto's merging of close components) come often.
  int FirstStageCallsPerParameter = 2;
  // The same for a second-stage run, which varies everything at once and
  // needs more line searches per parameter to settle.
  int SecondStageCallsPerParameter = 8;
  // Second-stage runs at most, each from fresh difference directions: the
  // bound on a fit whose CHISQ keeps changing.
  int SecondStageRuns = 10;
  // A last second-stage run that changed the sum of squares (the variance
  // times the degrees of freedom) by more than this, ended by its evaluation
  // limit, leaves a result that is not yet the minimum's (a warning).
  double UnsettledSumChange = 0.1;
  // A second stage that ends by its accuracy test while some variable's
  // accuracy exceeds this many of its deviations (spectra of 1e13 counts and
  // more; at most 4 on the shipped examples and real spectra, 60 at 1e10) has
  // stopped long before the statistics' resolution: it goes on with
  // accuracies of one deviation.
  double FarAccuracyRatio = 100;
  // First-stage difference step of a non-linear parameter, relative to its
  // value (its own accuracy is added): well below a lifetime's usual
  // deviation, well above the rounding of the fit function.
  double FirstStageRelativeStep = 5e-4;
  // The first stage has converged when CHISQ changed by less than this
  // between two runs.
  double FirstStageChisqChange = 1e-6;
  // The second stage has converged when the change of CHISQ between two runs,
  // divided by CHISQ cubed, is below this: strict for a good fit (CHISQ near
  // 1), lenient for a poor one.
  double SecondStageChisqChange = 1e-6;
  // The difference step of a free background once the second stage varies it.
  double BackgroundStep = 0.2;

  // --- Powell's minimiser of one spectrum (SpectrumMinimizer) ---

  // First trial step of every line search, in units of the Gauss-Newton step.
  double SpectrumFirstStep = 0.1;
  // A difference step whose residual changes sum to no more than this in
  // squares has no influence: the variable is dropped.
  double NoInfluenceSum = 1e-200;
  // Guard of the new direction's normalisation against a zero divisor.
  double NormalisationGuard = 1e-30;

  // --- The line search of both minimisers (QuadraticLineSearch) ---

  // The search ends when the predicted minimum moves alpha by less than this
  // times 1 / ratio, where ratio is the step's largest move of a variable in
  // units of its accuracy (alpha = 1 / ratio moves that variable by it) ...
  double LineSearchAccuracy = 0.1;
  // ... or by less than this fraction of its own alpha.
  double LineSearchRelativeAccuracy = 0.1;
  // Sums evaluated by one line search at most.
  int LineSearchEvaluations = 5;
  // A point is kept as the second-best (the source of the new direction) only
  // when its sum lies at least this far above the best: nearer, the
  // difference of the two is mostly rounding.
  double DistinctSum = 1e-6;
  // Converged when the step (before and after the line search) moves no
  // variable by more than this many of its accuracies.
  double ConvergedStepRatio = 1.0;

  // --- The search over a series' global parameters (SeriesMinimizer) ---

  // First trial step of every line search, in units of the Gauss-Newton step
  // over the global parameters.
  double SeriesFirstStep = 2.0;
  // Objective evaluations allowed to the search; each one refits every file.
  int SeriesMaxCalls = 1000;
  // A step below this many accuracies would only evaluate the current point
  // again (the line search is skipped).
  double SeriesNegligibleStepRatio = 1e-9;

  // --- The amplitudes of a Poisson fit (SolvePoissonAmplitudes) ---

  // Scoring and Newton passes of one solve at most.
  int PoissonPasses = 30;
  // A scoring pass that moves no unknown by more than this of its size ends
  // the solve ...
  double PoissonPassTolerance = 1e-10;
  // ... and so does a Newton pass under this, whose error is then of the
  // order of its square.
  double PoissonNewtonTolerance = 1e-3;
  // Newton steps start once a pass moved less than this.
  double PoissonNewtonFrom = 0.05;
};

// The limits every fit uses.
inline constexpr FitLimits kFitLimits{};

}  // namespace vor
