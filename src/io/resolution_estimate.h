#pragma once
// The resolution estimate of a spectrum: the FWHM of the resolution function
// itself, not of the peak. The half-height width of a lifetime peak includes
// the decay and comes out 1.5 to 1.8 times the resolution; the editor and the
// automatic search take the value as the resolution's FWHM.
//
// Method: the rising flank and the top of the peak, background subtracted, are
// fitted with one Gaussian convolved with one exponential (the short lifetimes
// near the peak) plus the same Gaussian times a step (what decays slowly over
// the window: long components, a source's long part), every term integrated
// over the channels. Levenberg-Marquardt on the centre, the Gaussian width and
// the exponential's lifetime; the two amplitudes are solved linearly at every
// step.

#include <string>

#include "params/workspace.h"

namespace vor {

struct ResolutionEstimate {
  double Fwhm = 0;     // ns; 0 when there is no peak
  std::string NoPeak;  // why the spectrum has no usable peak; empty when it has one
  double Background = 0;  // counts per channel (plus 1) under the peak, as used
};

// Estimates the resolution FWHM (ns) from channels 1..n of `counts` (count + 1
// per channel) of width `calibration` ns. The background under the peak is
// the mean of the channels well before its flank when there are at least 10
// of them (a spectrum whose time zero lies far into the file), else the mean
// of the last 20 channels.
ResolutionEstimate EstimateResolution(const VecType& counts, int n, double calibration);

// Why channels 1..n of `counts` hold no usable peak (all counts 0 or below, or
// a highest count that does not stand out of the background's noise); empty
// when they hold one. The same test as EstimateResolution's, without the fit.
std::string NoPeakReason(const VecType& counts, int n);

}  // namespace vor
