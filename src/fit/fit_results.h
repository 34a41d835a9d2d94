#pragma once
// Fit results: the standard deviation of every fitted and derived quantity,
// and the write-back of values, deviations and flags into the record.
//
// A deviation is the root of the sum of the squared changes of the quantity
// when each fitted parameter alone moves by its own standard deviation (the
// root of its minimiser variance); correlations are ignored there. The full
// covariance D S D^T of the last minimiser call is available separately.

#include <string>
#include <vector>

#include "fit/fit_state.h"
#include "params/record.h"

namespace vor {

// At the end of FitSpectrum: amplitudes to percent (contribution recomputed),
// fit.Dev filled; the contribution ends in percent.
void ComputeUncertainties(TSpectrumFit& fit);

// Stores the fitted values, deviations, fixed flags (not in the series
// restore mode), range and FitVariance into the record. Dispersed components
// are converted back to mean lifetime and lifetime spread; a component whose
// fitted width is 0 reports spread 0 with deviation t x (deviation of the
// width), the limit of the general formula.
void WriteBackResults(const TSpectrumFit& fit, TParamRecord& r);

// Names of the free parameters of the last minimiser call and their
// correlation matrix (row-major), from the covariance D S D^T; parameters the
// minimiser dropped are left out.
struct FitCorrelation {
  std::vector<std::string> Names;
  std::vector<double> Matrix;
};
FitCorrelation CorrelationOfFit(const TSpectrumFit& fit);

// The deviations of the same quantities as fit.Dev, propagated with the full
// covariance D S D^T instead of one parameter at a time (g^T C g, g the change
// of the quantity per unit change of each entry). Call after FitSpectrum;
// leaves the context as it found it.
FitDeviations PropagatedDeviations(TSpectrumFit& fit);

// The same covariance's square roots of the diagonal, per entry of fit.X
// (0 for dropped entries); the deviations a user of other tools expects.
std::vector<double> CovarianceDeviations(const TSpectrumFit& fit);

}  // namespace vor
