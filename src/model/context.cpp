#include "model/context.h"

namespace vor {

void SizeWorkVectors(TModelContext& ctx, int nbChan) {
  const std::size_t n = static_cast<std::size_t>(nbChan < 0 ? 0 : nbChan) + kSpareChannels;
  auto size = [n](VecType& v) { v.assign(n, 0.0); };
  size(ctx.Theory);
  for (VecType& v : ctx.Basis) size(v);
  for (VecType& v : ctx.SourceCurves) size(v);
  for (VecType& v : ctx.SampleCurves) size(v);
  size(ctx.SubCurve);
  for (KernelWork* w : {&ctx.Work, &ctx.InnerWork}) {
    size(w->Prompt);
    size(w->Decay);
    size(w->RightTail);
    size(w->LeftTail);
    size(w->Mirror);
    size(w->Nodes);
    size(w->Curve);
    size(w->Term);
  }
  ctx.CurveCache.clear();
}

}  // namespace vor
