#pragma once
// Trapping-model fits (two-state, three-state, diffusion trapping) are started
// a second time from values the spectrum itself gives: a plain fit with as
// many exponentials as the model draws (the reduced bulk component and one per
// defect), turned into rates and lifetimes by the standard trapping relations
//   lambda_a = kappa_1 + kappa_2 + lambda_f,  I_i = kappa_i / (lambda_a - lambda_i)
//   =>  kappa_i = I_i (lambda_a - lambda_i),  lambda_f = sum_j I_j lambda_j.
// The diffusion model is started through its small-alpha trapping rate,
// kappa = 3 alpha (L+/R)^2 / tau(bulk).

#include <optional>

#include "fit/fit_state.h"
#include "params/record.h"
#include "params/workspace.h"

namespace vor {

// Whether `r` is a set of one of the three trapping models.
bool IsTrappingModelSet(const TParamRecord& r);

// The plain set that the trapping model of `start` stands for: the same record
// without the model, its sample components the model's exponentials at the
// starting values (reduced bulk first, then each defect), every intensity free,
// each defect lifetime fixed when the model's is.
TParamRecord PlainSetOfModel(const TParamRecord& start);

// The model's starting values from `plain`, a fit of PlainSetOfModel(start):
// `start` with its rates, free positron lifetime (when free), defect lifetimes
// (when free) or, for diffusion trapping, alpha or L+ replaced. nullopt when
// the plain fit gives no rates (a non-positive intensity or lifetime order).
std::optional<TParamRecord> ModelStartFromPlainFit(const TParamRecord& start, const TParamRecord& plain);

// The fit of a trapping-model set: PrepareAndFit on `fit` (loaded from
// `start`), written back into `result`. The plain fit and a second model fit
// from its values always follow (a fit that stopped in a valley of the rates
// looks sound by every test), and the better of the two model fits that did
// not run off is kept (in `fit` and `result`); a line says what was done. The counts are restored from
// `spectrum.CountsCopy` before each further fit.
void FitTrappingModel(TSpectrumFit& fit, const TParamRecord& start, SpectrumVectors& spectrum,
                      TParamRecord& result);

}  // namespace vor
