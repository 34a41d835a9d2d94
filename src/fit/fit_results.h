#pragma once
// Fit results: the standard deviation of every fitted and derived quantity,
// and the write-back of values, deviations and flags into the record.
//
// A deviation is propagated from the covariance of the fitted parameters
// (FitCovariance): var(q) = g^T C g, g the change of the quantity
// per unit change of each fitted parameter. The older estimate (each parameter
// alone moved by the root of its direction sum, correlations ignored) is kept
// beside it in fit.DirectionDev.

#include <string>
#include <vector>

#include "fit/fit_state.h"
#include "params/record.h"

namespace vor {

// At the end of FitSpectrum: amplitudes to percent (contribution recomputed),
// fit.Dev and fit.DirectionDev filled; the contribution ends in percent.
void ComputeUncertainties(TSpectrumFit& fit);

// Stores the fitted values, deviations, fixed flags (not in the series
// restore mode), range and FitVariance into the record. Dispersed components
// are converted back to mean lifetime and lifetime spread; a component whose
// fitted width is 0 reports spread 0 with deviation t x (deviation of the
// width), the limit of the general formula.
void WriteBackResults(const TSpectrumFit& fit, TParamRecord& r);

// Names of the free parameters of the last minimiser call and their
// correlation matrix (row-major), from FitCovariance; parameters the
// minimiser dropped are left out.
struct FitCorrelation {
  std::vector<std::string> Names;
  std::vector<double> Matrix;
};
FitCorrelation CorrelationOfFit(const TSpectrumFit& fit);

// The covariance of the fitted parameters (N x N over fit.X, row-major): from
// the Fisher information for a Poisson fit (fit.Covariance), D S D^T of the
// last minimiser call's directions otherwise.
std::vector<double> FitCovariance(const TSpectrumFit& fit);

// The same covariance's square roots of the diagonal, per entry of fit.X
// (0 for dropped entries); the deviations a user of other tools expects.
std::vector<double> CovarianceDeviations(const TSpectrumFit& fit);

}  // namespace vor
