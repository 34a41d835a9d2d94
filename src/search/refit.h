#pragma once
// One more plain fit of the spectrum from a record, with the switches of the
// fit it follows: what the Auto retries and the trapping restarts run.

#include <memory>

#include "fit/fit_state.h"
#include "params/record.h"
#include "params/workspace.h"

namespace vor {

struct Refit {
  std::unique_ptr<TSpectrumFit> Fit = std::make_unique<TSpectrumFit>();
  TParamRecord Result = ZeroRecord();  // `start` with the fit written back
};

// Restores the counts from spectrum.CountsCopy, loads `start`, takes the run
// control, the cancel value, the statistic and the deviation switch of `like`, and runs the plain fit without any
// line (the fit's Output is null), with `ranking` as its ranking end.
// Throws what the fit throws. With `spare` (a fit no longer wanted), the new
// fit's work vectors take its storage; nothing else of it is used.
Refit FitRecord(const TParamRecord& start, const TSpectrumFit& like, SpectrumVectors& spectrum,
                TSpectrumFit::RankingEnd ranking = {}, TSpectrumFit* spare = nullptr);

// The same for the automatic search and its fit from `start` (the first
// attempt of Auto), with its lines too held back.
Refit SearchRecord(const TParamRecord& start, const TSpectrumFit& like, SpectrumVectors& spectrum,
                   TSpectrumFit::RankingEnd ranking = {}, TSpectrumFit* spare = nullptr);

// `kept` (a FitRecord fit chosen over the first) becomes `fit`, with the
// first's `output` and `quiet` again; unless quiet, its last iteration line,
// held back while it ran, goes to `output`.
void KeepRefit(TSpectrumFit& fit, TSpectrumFit&& kept, CalcOutput* output, bool quiet);

}  // namespace vor
