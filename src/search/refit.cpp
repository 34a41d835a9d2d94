// One more plain fit of the spectrum from a record.

#include "search/refit.h"

#include <utility>

#include "fit/fit_results.h"
#include "fit/fit_spectrum.h"
#include "fit/parameter_table.h"
#include "search/auto_search.h"

namespace vor {

namespace {

Refit RunLike(const TParamRecord& start, const TSpectrumFit& like, SpectrumVectors& spectrum,
              TSpectrumFit::RankingEnd ranking, TSpectrumFit* spare, void (*run)(TSpectrumFit&)) {
  Refit out;
  spectrum.Counts = spectrum.CountsCopy;
  TSpectrumFit& f = *out.Fit;
  if (spare) TakeWorkBuffers(f.Model, spare->Model);
  LoadModelContext(f, start, spectrum);
  // Its lines ("singular matrix" of a degenerate start) would only bury the
  // ones that say what was tried; whoever keeps the fit gives it an output.
  f.Output = nullptr;
  f.Control = like.Control;
  f.Model.RunFactor = like.Model.RunFactor;
  f.QuietFit = true;
  f.Ranking = std::move(ranking);
  // Attempts are ranked against each other and the kept one is the result:
  // they must all minimise the statistic the request asked for.
  f.Statistic = like.Statistic;
  f.CovarianceDeviations = like.CovarianceDeviations;
  run(f);
  out.Result = start;
  WriteBackResults(f, out.Result);
  return out;
}

}  // namespace

Refit FitRecord(const TParamRecord& start, const TSpectrumFit& like, SpectrumVectors& spectrum,
                TSpectrumFit::RankingEnd ranking, TSpectrumFit* spare) {
  return RunLike(start, like, spectrum, std::move(ranking), spare, PrepareAndFit);
}

Refit SearchRecord(const TParamRecord& start, const TSpectrumFit& like, SpectrumVectors& spectrum,
                   TSpectrumFit::RankingEnd ranking, TSpectrumFit* spare) {
  return RunLike(start, like, spectrum, std::move(ranking), spare, AutoSearchAndFit);
}

void KeepRefit(TSpectrumFit& fit, TSpectrumFit&& kept, CalcOutput* output, bool quiet) {
  if (!quiet && output) output->PostLine(IterationLine(kept.Iterations, kept.Chisq));
  fit = std::move(kept);
  fit.QuietFit = quiet;
  fit.Output = output;
}

}  // namespace vor
