/*
 * Evaluates the fit's own model once on a copy of the record, with zero counts as its spectrum;
 * the area and background are set before the amplitudes, and these before the evaluation.
 */
#include "fit/expected_spectrum.h"

#include "fit/parameter_table.h"
#include "model/components.h"

namespace vor {

VecType ExpectedSpectrum(const TParamRecord& record, double counts, double background) {
  TParamRecord r = record;
  r.Backgr = background;
  SpectrumVectors spare;  // the model reads no counts
  spare.Counts.assign(static_cast<std::size_t>(std::max(r.NbChan, 0)) + kSpareChannels + 1, 0.0);
  spare.NbChannels = r.NbChan;
  TSpectrumFit fit;
  LoadModelContext(fit, r, spare);
  TModelContext& ctx = fit.Model;
  ctx.TotalArea = counts;
  ctx.Backgr = background;
  StartAmplitudes(ctx);
  EvaluateModel(ctx);
  return ctx.Theory;
}

}  // namespace vor
