#pragma once
// What the residuals of a fitted set ask for, before anything is fitted: the
// score test of one more curve, the squared weighted projection of the
// residuals on it, made orthogonal to the curves the fit already moves (each
// sample component and its lifetime, the source, the zero, each resolution
// Gaussian's width, shift and share, the background when free). That is the
// decrease of chi^2 to first order that adding the curve would give; Auto
// fits only the starts it shows.

#include <vector>

#include "fit/fit_state.h"
#include "params/record.h"
#include "params/workspace.h"

namespace vor {

// One more sample component: the lifetime that would lower chi^2 most (Gain)
// and the new component's intensity (% of the sample).
struct AddScreen {
  double Tau = 0;
  double Gain = 0;
  double Share = 0;
};

// `fitted` is the set written back from `fit`, whose Theory holds its curve.
// The curves are drawn in `probe` when given (a context reloaded for each
// screen, so that a caller screening often sizes its buffers once), else in
// one of the screen's own.
AddScreen ScreenAddedComponent(const TParamRecord& fitted, const TSpectrumFit& fit, SpectrumVectors& spectrum,
                               TSpectrumFit* probe = nullptr);

// A second resolution Gaussian beside a single one: the width (ns), shift
// (channels from the first) and share (%) of the one the residuals ask for
// most, and that decrease of chi^2 (Gain 0: none asked for, or the set has
// more than one Gaussian).
struct GaussianScreen {
  double Fwhm = 0;
  double Shift = 0;
  double Share = 0;
  double Gain = 0;
};
GaussianScreen ScreenSecondGaussian(const TParamRecord& fitted, const TSpectrumFit& fit, SpectrumVectors& spectrum,
                                    TSpectrumFit* probe = nullptr);

}  // namespace vor
