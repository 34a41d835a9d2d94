#pragma once
// The fit parameter table: how the record's quantities enter the model context
// (LoadModelContext), which of them become fit parameters and in which order
// (PackParameters), and how a vector is written back into the context
// (UnpackParameters). The order is: linear amplitudes, source lifetimes,
// sample lifetimes, dispersions, scale distortion, alpha and L+, kappa1,
// kappa2 and tau free, zero shift, per ESG component (fraction, shift, FWHM,
// tau left, tau right), complex fractions, ETLA quantities, background.

#include <span>

#include "fit/fit_state.h"
#include "params/record.h"
#include "params/workspace.h"

namespace vor {

// Fills fit.Model from the record and points the fit at the spectrum: sample
// list (complex sub-components first), dispersions to log-normal form, source
// list, ESG list with normalised fractions and tail switches, model parameters,
// ETLA quantities in their working forms, geometry (zero shift 0, background
// and both copies of its fixed flag, range). Sizes the work vectors, builds the
// erfc table, selects the model curves and clears the saved linear solution.
// Counts beyond the record's arrays are clamped, and the range to 1..NbChan.
void LoadModelContext(TSpectrumFit& fit, const TParamRecord& r, SpectrumVectors& spectrum);

// The width (ns) of the spectrum's peak over the analysed range: the channels
// around the highest value held that hold at least half of it. The fit holds
// sqrt(y), so this is the width at a quarter of the counts' height. 0 without
// a spectrum.
double PeakWidth(const TSpectrumFit& fit);

// What entry `kind` may physically be for the context `c` (its range, zero and
// calibration), the spectrum's `peakWidth` (PeakWidth; 0: none) and the
// entry's `start` value (an edge never cuts it); the background's highest
// value is `highestCount`, the highest count of the range (none when 0).
EntryRange RangeOfEntry(const TModelContext& c, FitEntryKind kind, double highestCount, double peakWidth = 0,
                        double start = 0);

// Builds fit.X, Steps and Entries from the current context: the linear
// parameters of the current amplitudes, then every free quantity of the table
// (abs rules applied, kappa above 250 restarted at 1). The background is not
// part of it; the second stage appends it. Needs StartAmplitudes first.
void PackParameters(TSpectrumFit& fit);

// Writes x (full vector, fit.Entries order) into the context: the linear
// entries into the amplitudes when `linear`, every other entry when
// `nonLinear`, with the table's abs rules; the ESG and complex fractions are
// normalised afterwards. Fill in the other amplitudes with
// ApplyIntensityConstraints.
void UnpackParameters(TSpectrumFit& fit, std::span<const double> x, bool linear, bool nonLinear);

}  // namespace vor
