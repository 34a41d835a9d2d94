#pragma once
// The channel kernel: the content of every channel of a window for one
// unit-area exponential component (optionally log-normally dispersed) seen
// through the resolution curve, a sum of up to six Gaussians with optional
// exponential tails (ESG components).
//
// The kernel works on survival values at channel boundaries and differences
// neighbours, so each channel gets the exact integral over its width. It reads
// the geometry and the correction table of one TModelContext and writes only
// the arrays it is given, so two fits on two contexts run in parallel.

#include <span>

#include "model/context.h"
#include "model/erfc.h"

namespace vor {

// 0.6005612 x FWHM is sigma x sqrt(2) of the Gaussian: the unit of the kernel's
// dimensionless boundary coordinate u = t / s.
inline constexpr double kFwhmToWidth = 0.6005612;

// Below this log-normal width the plain decay part is used.
inline constexpr double kMinDispersion = 0.0049;

// Fills ctx.ErfcTable and sets ctx.ErfcTableBuilt. Run once per calculation
// before the first evaluation.
void BuildErfcCorrectionTable(TModelContext& ctx);

// The boundary geometry of one kernel run. Boundary b lies at recorded time
// t_b = (b - Zero) * Calibr - ZeroShift.
struct ChannelGrid {
  double Zero = 0;       // z, including the ESG shift
  double Calibr = 1;     // w
  double ZeroShift = 0;  // Delta, ns
  double Width = 1;      // s = 0.6005612 FWHM
  int Lower = 0;         // the window start (first); results are raised to Lower - 1
  int Upper = 0;         // the highest boundary the window uses
};

// Boundary index of the time x * s after the shifted zero: truncated toward
// zero, then kept within [max(Lower - 1, 0), Upper].
int ChannelOfTime(const ChannelGrid& grid, double x);

// One component and one ESG component for ComponentCurve.
struct ComponentCurveArgs {
  int Start = 1;  // first channel of out to fill (below 1 taken as 1)
  int End = 0;    // last channel of out to fill
  // On: out holds channel contents; off: survival values at boundaries.
  bool Differences = true;
  // On: include the Gaussian's own survival; off: the decay part only.
  bool PromptPart = true;
  bool RightTailOn = false;
  bool LeftTailOn = false;
  double Tau = 0;        // ns, clamped to [1e-5, 1000]
  double Sigma = 0;      // log-normal width of ln(tau), plain below kMinDispersion
  double ZeroShift = 0;  // ns, added to the time of the zero channel
  double Fwhm = 0;       // ns, of the Gaussian
  double TauLeft = 0;    // ns, of the left exponential tail
  double TauRight = 0;   // ns, of the right exponential tail
};

// Channel contents of one unit-area component through one ESG component, into
// out[Start..End]. out[0..max(N, End + 2)] is cleared first (N = ctx.NbChan);
// the window runs to last = min(End + 5, ctx.LastChan), whose channels get
// their contents too, and nothing beyond last + 2 is written. The zero channel
// is ctx.ZeroChan (it must already include the ESG shift). The model always
// has Differences and PromptPart on. The scale distortion ctx.Distort is
// applied to the channel contents.
// Uses only the arrays of `work` (never work.Curve or work.Term, so either may be
// `out`); `out` must hold at least N + 19 elements, as every array of `work`.
void ComponentCurve(const TModelContext& ctx, const ComponentCurveArgs& args, KernelWork& work, VecType& out);

// The same with the tails and width of `esg` and the context's zero shift, both
// switches on: what a model's per-ESG curve calls for each of its exponentials.
void ComponentCurve(const TModelContext& ctx, int start, int end, double tau, double sigma,
                    const TEsgComponent& esg, KernelWork& work, VecType& out);

// No cache slot: compute afresh.
inline constexpr int kNoCurveSlot = -1;

// Cache slot of a component's curve for ResolutionSum (one per component and
// ESG component inside the cache).
int CurveSlot(CurveSlotKind kind, int index);

// out[start..end] = sum over the ESG components of FractionPct/100 x
// ComponentCurve, with each component's shift added to ctx.ZeroChan while it is
// computed (restored on return). While ctx.TrapEsgCurve is set and `source` is
// false, the per-ESG curve comes from that hook instead. With a slot and
// ctx.UseCurveCache, a per-ESG curve whose inputs are bit for bit those of the
// slot's last computation is reused, and when every one of them and their
// weights are those the slot's last sum was formed from in this same `out`,
// `out` is left as it stands. Whether `out` was formed anew. Whoever writes
// into a slot's `out` otherwise calls ForgetCurveSum. `out` must not be
// ctx.Work.Curve.
bool ResolutionSum(TModelContext& ctx, int start, int end, double tau, double sigma,
                   bool source, VecType& out, int slot = kNoCurveSlot);
void ForgetCurveSum(TModelContext& ctx, int slot);

// Raw weights 1..count to percent. Fixed entries keep |raw| as a percentage,
// free entries other than `ref` share what the fixed ones leave in proportion
// to |raw| (with the reference), and `ref` takes the rest to 100.
void NormalizeFractions(int count, int ref, const OneBased<double, kMaxGroup>& raw,
                        const OneBased<bool, kMaxGroup>& fixed, OneBased<double, kMaxGroup>& out);

// The two uses: ESG fractions (reference = first ESG component) into
// FractionPct, and complex sub-component fractions (reference = last) into
// FractPct.
void NormalizeEsgFractions(TModelContext& ctx);
void NormalizeComplexFractions(TComplexComponent& complex);

// Moves g x out[i] from every even channel i in [start rounded down to even,
// end + 1] to channel i + 1. Skipped when g == 0 and `fixed`.
void ApplyScaleDistortion(double g, bool fixed, int start, int end, VecType& out);

}  // namespace vor
