#pragma once
// The binned Poisson likelihood as a fit statistic: the signed deviance
// residuals the minimiser squares, the amplitudes at the likelihood's optimum,
// and the covariance from its Fisher information.
//
// The likelihood takes the counts as measured, n = y - 1. The model keeps the
// record's convention (its background holds the reader's 1 per channel), so a
// channel's expected count is mu = T - 1, and the background stored and printed
// compares directly with a Neyman fit's.

#include <span>

#include "fit/fit_state.h"

namespace vor {

// The residual of a channel whose model cannot have given its counts. The line
// search counts residuals beyond it as this value.
inline constexpr double kResidualGuard = 1e16;

// The signed deviance residual of one channel, with rv = 1/sqrt(v):
//   sqrt(2 (mu - n + n ln(n/mu))) rv, at n = 0 sqrt(2 mu) rv,
// positive where the model lies above the counts, as the Neyman residual.
// mu <= 0 (or NaN) where n > 0 gives +kResidualGuard. A negative mu at n = 0
// gives sqrt(-2 mu) rv, so the sum of squares still rises on both sides of
// mu = 0 and stays continuous there.
double PoissonResidual(double n, double mu, double rv);

// The residuals of the range (F[k] of channel FirstChan + k) from the model's
// Theory, with mu = T - 1 and the spectrum's variance factor.
void PoissonResiduals(TSpectrumFit& fit, std::span<double> f);

// (T - y)/sqrt(v mu_ref) with mu_ref = tReference - 1 (at least 1e-3): a
// residual linear in the model T whose derivatives, at the reference, are those
// of the Fisher information. The series' final differences use it.
double LinearisedPoissonResidual(double t, double y, double tReference, double v);

// Fills fit.Measured with y - 1 of every channel of fit.Counts (and
// fit.MeasuredInverse with 1/(y - 1), 0 where y - 1 is 0); call it while
// the counts still hold y, before they become sqrt(y). Throws VorError naming
// the channel when a count of the fitted range is negative (a spectrum with
// its background already subtracted), which no likelihood of counts can take.
// A Neyman fit only has fit.Measured cleared.
void PrepareMeasuredCounts(TSpectrumFit& fit);

// The amplitudes (and the background when it is free) at the likelihood's
// maximum for the current basis curves, by iteratively reweighted least
// squares: weights 1/mu from the model of the previous pass, until no unknown
// moves by more than 1e-10 of its size (at most 30 passes). The first solve of
// a fit starts from the weights 1/y, later ones from the last solution. A free
// background is held at 1 (no counts beyond the reader's one) at the least.
void SolvePoissonAmplitudes(TSpectrumFit& fit);

// Before the second stage of a fit without a first stage (the series restore
// mode): when the model of the current vector (fit.X, without the background)
// lies at or below zero under measured counts, where every residual there is
// the guard and no step shows a way out, the amplitudes and the background are
// solved as in the first stage. Otherwise nothing changes but the model's
// evaluation. (After a first stage the model is inside already: its solve
// keeps it there.)
void StartInsideDomain(TSpectrumFit& fit);

// After the fit: throws VorError naming the first channel whose residual is
// still the guard, whose counts the fitted model cannot give.
void CheckInsideDomain(const TSpectrumFit& fit);

// At the optimum of the last stage: fit.Covariance = (J^T W J)^-1 over the
// parameters the minimiser kept, J the change of the expected counts per unit
// of each parameter, W = 1/(v mu); rows and columns of dropped parameters are
// 0. Left empty when the information matrix is singular (the minimiser's own
// covariance is then used). Expects the model evaluated at fit.X, as the
// minimiser's final evaluation leaves it, and leaves it so.
void ComputePoissonCovariance(TSpectrumFit& fit);

// The same for a Neyman fit (weights 1/(v y), y as held: sqrt(y) squared),
// but only where the minimiser's directions give no positive definite
// covariance, as for a dispersion's width at about 0, where the model hardly
// changes with it: their variances then come out negative, read as
// deviations of 0, or infinite. Otherwise fit.Covariance stays empty and the
// directions' covariance is the fit's.
void ComputeNeymanCovarianceWhereNeeded(TSpectrumFit& fit);

}  // namespace vor
