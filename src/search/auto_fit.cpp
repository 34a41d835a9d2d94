// "Auto": the peeling search on the model's own curves, then the automatic fit.

#include "base/error.h"
#include "fit/fit_spectrum.h"
#include "fit/poisson.h"
#include "model/resolution.h"
#include "search/auto_search.h"

namespace vor {

void ModelUnitCurve(TModelContext& ctx, double tau, int first, int last, VecType& curve) {
  ResolutionSum(ctx, first, last, tau, 0.0, true, curve);
}

void AutoSearchAndFit(TSpectrumFit& fit) {
  // The "Auto" command always switches the models off; a set that still has
  // one would have the model's own lifetimes overwritten by the found list.
  const TModelContext& m = fit.Model;
  if (m.Etla.On || m.Trap.Trap || m.Trap.Dtm)
    throw VorError("the automatic search works on sets without a physical model");
  NullOutput silent;
  CalcOutput& out = fit.Output != nullptr ? *fit.Output : silent;
  BuildErfcCorrectionTable(fit.Model);
  PrepareMeasuredCounts(fit);  // before the search takes the square roots
  PeelingSearch search(fit.Model, *fit.Counts, ModelUnitCurve);
  const bool remainderAdded = search.Run(out);
  fit.Model.TotalArea = search.TotalCounts();
  fit.FitLastChan = fit.Model.LastChan;
  PrepareAutoFit(fit.Model, remainderAdded);
  fit.AutoFound = fit.Model.Sample.Count;
  FitSpectrum(fit, true);
}

}  // namespace vor
