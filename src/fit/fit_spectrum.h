#pragma once
// Least-squares iteration: the two-stage Powell search of one spectrum with
// the amplitudes (and the background) solved linearly in the first stage.
// With the Neyman statistic the weights are 1/y and the residuals
// F = (T/sqrt(y) - sqrt(y))/sqrt(v); with the Poisson statistic F holds the
// signed deviance residuals of the measured counts (fit/poisson.h).

#include <array>
#include <span>
#include <string>
#include <vector>

#include "fit/fit_state.h"

namespace vor {

// One evaluation of the model for the vector x (the non-linear part alone in
// the first stage, the full vector in the second): fills F (M values for the
// channels first..last) and Model.Theory. Throws CancelledError after the
// evaluation when the run factor is 0.
void FitFunction(TSpectrumFit& fit, std::span<const double> x, std::span<double> f);

// FitFunction without the residuals: Model.Theory (and fit.X, the context) for
// x, counted as an evaluation, with the same Cancel check.
void EvaluateTheory(TSpectrumFit& fit, std::span<const double> x);

// The amplitudes (and the background when it is free) for the current basis
// curves, as the fit's statistic defines them; writes them into fit.X[0..L-1]
// and Model.Backgr. Neyman: weighted linear least squares with weights 1/y, a
// free background whose solution is negative held at 0 and the amplitudes
// solved again. Poisson: SolvePoissonAmplitudes. Posts "singular matrix" and
// keeps the last solution when the system has no acceptable pivot.
void SolveAmplitudes(TSpectrumFit& fit);

// The normal equations of one weighted linear solve of the amplitudes and the
// background: A[j][l] = sum B_j B_l w, Rhs[j] = sum B_j w z, Cross[j] =
// sum B_j w over the range for the weights w and the target z, and the
// background row's sums of the weights and of the weighted targets. Entries
// of basis curves the model does not use stay 0.
struct NormalEquations {
  std::array<std::array<double, kMaxBasis>, kMaxBasis> A{};
  std::array<double, kMaxBasis> Rhs{}, Cross{};
  double SumWeights = 0;
  double SumTargets = 0;
};

// Solves them for the amplitudes (into fit.X[0..L-1]) and the free background
// (into Model.Backgr); a free background below backgroundFloor is held there.
// An unknown the system cannot determine is held at 0 and noted in
// fit.Singular; false when there was one.
bool SolveNormalEquations(TSpectrumFit& fit, const NormalEquations& e, double backgroundFloor);

// The one line that says what the linear solves of the fit could not
// determine and what was done ("singular matrix: ..."); empty when nothing.
std::string SingularLine(const TSpectrumFit& fit);

// The rule for negative amplitudes of a linear solve: each becomes 1 % of
// TotalArea, and then all are scaled to sum to TotalArea. Whether any was.
bool ReplaceNegativeAmplitudes(TSpectrumFit& fit);

// The parameters the fit varies once packed: fit.X (amplitudes and non-linear
// quantities) and the background when it is free.
int FreeParameterCount(const TSpectrumFit& fit);

// The fit: starting amplitudes, first stage (non-linear parameters, amplitudes
// solved), second stage (everything, background appended when free), iteration
// lines, then counts squared back and ComputeUncertainties. Expects
// fit.Counts to hold sqrt(y) (PrepareAndFit does that) and, for a Poisson fit,
// fit.Measured. Throws VorError before the first evaluation when the range has
// no more channels than free parameters, and for a Poisson fit whose model
// still lies at or below 0 under measured counts at its end; CancelledError on
// Cancel; Stop ends the current stage normally.
void FitSpectrum(TSpectrumFit& fit, bool automatic);

// "     ITERATION " + Str(j:4) + "         CHISQ = " + Str(chisq:13:6).
std::string IterationLine(int iteration, double chisq);

// Automatic mode, after each first-stage minimiser call: neighbouring sample
// components whose intensity-weighted mean lifetime lies within 7 % of either
// lifetime are merged while CHISQ < 1.5; then the vector is packed again.
void MergeCloseComponents(TSpectrumFit& fit);

// Series with summing of spectra: evaluates F at x, rebuilds T, locates the
// peak by a parabola through the 11 channels around its maximum and stores in
// fit.AlignedSpectrum the counts shifted by the fraction e - Round(e) of a
// channel (fit.AlignedShift = Round(e)). Counts must hold sqrt(y).
void PeakAlignedSpectrum(TSpectrumFit& fit, std::span<const double> x, std::span<double> f);

// The plain entry ("Main" and every file of a series): last channel of the fit
// = the loaded last channel, no auto-found components, TotalArea = sum of the
// counts minus N x the record's background, the measured counts of a Poisson
// fit (PrepareMeasuredCounts), counts -> sqrt|counts|, then FitSpectrum in the
// plain mode.
void PrepareAndFit(TSpectrumFit& fit);

}  // namespace vor
