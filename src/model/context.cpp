#include "model/context.h"

#include <utility>

namespace vor {

void TComponentGroup::Remove(int k) {
  for (int i = k; i < Count; ++i) {
    Tau[i] = Tau[i + 1];
    Ints[i] = Ints[i + 1];
    Sigma[i] = Sigma[i + 1];
    SigmaOn[i] = SigmaOn[i + 1];
    FixTau[i] = FixTau[i + 1];
    FixInts[i] = FixInts[i + 1];
    FixSigma[i] = FixSigma[i + 1];
    FixedFract[i] = FixedFract[i + 1];
  }
  Tau[Count] = Ints[Count] = Sigma[Count] = 0;
  SigmaOn[Count] = false;
  --Count;
}

void SizeWorkVectors(TModelContext& ctx, int nbChan) {
  const std::size_t n = static_cast<std::size_t>(nbChan < 0 ? 0 : nbChan) + kSpareChannels;
  auto size = [n](VecType& v) { v.assign(n, 0.0); };
  size(ctx.Theory);
  for (VecType& v : ctx.Basis) size(v);
  // Component curves are many and a fit uses few: those beyond the present
  // components are sized when ComponentCurves first needs them.
  for (int k = 1; k <= kMaxGroup; ++k) {
    VecType& source = ctx.SourceCurves[k];
    VecType& sample = ctx.SampleCurves[k];
    k <= ctx.Source.Count ? size(source) : source.clear();
    k <= ctx.Sample.Count ? size(sample) : sample.clear();
  }
  size(ctx.SubCurve);
  for (KernelWork* w : {&ctx.Work, &ctx.InnerWork}) {
    size(w->Prompts[0]);
    for (int i = 1; i < kMaxEsg; ++i) w->Prompts[i].clear();
    w->PromptFor = {};
    w->NextPrompt = 0;
    size(w->Decay);
    size(w->RightTail);
    size(w->LeftTail);
    size(w->Mirror);
    size(w->Nodes);
    size(w->Curve);
    size(w->Term);
  }
  // Entries kept from an earlier load (TakeWorkBuffers) are as good as new:
  // nothing valid, their curves zero.
  for (CachedCurve& e : ctx.CurveCache) {
    e.Key.clear();
    if (!e.Values.empty()) size(e.Values);
    e.Start = 0;
    e.End = -1;
    e.Valid = false;
  }
  for (CurveSumRecord& r : ctx.CurveSums) r = CurveSumRecord{};
  // Versions only grow, so that nothing computed before compares equal.
  for (std::uint64_t& v : ctx.BasisVersion) ++v;
  ctx.BasisCount = -1;
}

void TakeWorkBuffers(TModelContext& to, TModelContext& from) {
  to.Theory.swap(from.Theory);
  to.Basis.swap(from.Basis);
  for (int k = 1; k <= kMaxGroup; ++k) {
    to.SourceCurves[k].swap(from.SourceCurves[k]);
    to.SampleCurves[k].swap(from.SampleCurves[k]);
  }
  to.SubCurve.swap(from.SubCurve);
  for (auto [t, f] : {std::pair{&to.Work, &from.Work}, std::pair{&to.InnerWork, &from.InnerWork}}) {
    t->Prompts.swap(f->Prompts);
    t->Decay.swap(f->Decay);
    t->RightTail.swap(f->RightTail);
    t->LeftTail.swap(f->LeftTail);
    t->Mirror.swap(f->Mirror);
    t->Nodes.swap(f->Nodes);
    t->Curve.swap(f->Curve);
    t->Term.swap(f->Term);
  }
  to.CurveCache.swap(from.CurveCache);
  to.CurveSums.swap(from.CurveSums);
}

}  // namespace vor
