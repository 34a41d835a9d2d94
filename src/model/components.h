#pragma once
// The theoretical spectrum: unit-area component curves weighted by amplitudes
// in counts, plus a constant background,
//   T(ch) = sum_j x_j B_j(ch) + B,   B_j = sum_i coefficient(j, i) C_i.
// The x_j are the linear amplitude parameters; which amplitudes they stand for
// depends on the fixed intensities and on whether the source contribution is
// fixed (see LinearParameterCount). Everything works on one TModelContext.
//
// The life of the intensities in a fit:
//   LoadModelContext: percent of the group; DispersionToLogNormal.
//   StartAmplitudes: amplitudes in counts, group constants, ctx.Linear.
//   per evaluation: UnpackLinearParameters (or the solved amplitudes),
//     ApplyIntensityConstraints, IntensityCoefficients, BuildBasisCurves,
//     TheoreticalSpectrum.
//   IntensitiesToPercent; DispersionFromLogNormal.

#include <span>

#include "model/context.h"

namespace vor {

// Record form (mean lifetime, lifetime spread in ns) of every dispersed entry
// (SigmaOn) to the model's log-normal form (centre tau0, width of ln tau), in
// place, and back.
void DispersionToLogNormal(TComponentGroup& group);
void DispersionFromLogNormal(TComponentGroup& group);

// Start of a fit: divides intensities and ctx.SourceContr by 100, decides which
// groups are present (no source components means c = 0; a missing group forces
// the contribution free), normalises each group to sum 1, computes the group
// constants (AllFixed, FixedSum, FreeFactor, FixedFract, GroupAmplitude,
// DependentSource), turns fractions into amplitudes with ctx.TotalArea, and
// fills ctx.NbLinear / ctx.Linear with the starting linear parameters.
void StartAmplitudes(TModelContext& ctx);

// Number of linear amplitude parameters for the current fixed flags and
// contribution mode (at most kMaxLinear). Valid after StartAmplitudes.
int LinearParameterCount(const TModelContext& ctx);

// The linear parameters of the current amplitudes, x[0..L-1] (x holds at least L
// values): per group either its group amplitude (all fixed) or each free
// amplitude, or the total amplitude, in the order of the contribution mode.
void PackLinearParameters(const TModelContext& ctx, std::span<double> x);

// Writes |x[0..L-1]| into the amplitudes they stand for (group amplitude, total
// amplitude or free component amplitudes). Follow with
// ApplyIntensityConstraints to fill in the others.
void UnpackLinearParameters(TModelContext& ctx, std::span<const double> x);

// Fills in every amplitude that is not a parameter: fixed components from their
// fractions, and in the fixed-contribution mode the other group (or the
// dependent source component) so the source share stays c.
void ApplyIntensityConstraints(TModelContext& ctx);

// ctx.Coefficients: row j = the amplitudes that x = e_j gives (columns 1..15
// source, 16..30 sample). The amplitude arrays are left as they were.
void IntensityCoefficients(TModelContext& ctx);

// Column of sample entry k (1-based) in ctx.Coefficients; source k is column k.
inline constexpr int SampleColumn(int k) { return kMaxGroup + k; }

// The unit-area curve of every component whose coefficient column is not all
// zero, over ctx.FirstChan..LastChan, into ctx.SourceCurves[k] and
// ctx.SampleCurves[k]; the others become 0 without computation. The complex
// component's first entry gets the fraction-weighted sum of its sub-components;
// with ctx.EtlaCurve set, sample curves come from that hook. Needs
// IntensityCoefficients first. A curve whose resolution sum is formed from
// what it already holds stays as it is; the others are marked in
// ctx.CurveChanged.
void ComponentCurves(TModelContext& ctx);

// ComponentCurves, then B_j = sum_i coefficient(j, i) C_i over the range into
// ctx.Basis[j - 1] with ctx.BasisUsed; once |B_j| exceeds 1e200 the added value
// is replaced by +-1e200. A basis curve whose coefficients, range and
// component curves are those of its last forming is kept (ctx.BasisVersion
// tells the solve which ones were formed anew).
void BuildBasisCurves(TModelContext& ctx);

// ctx.Theory[ch] = sum_j ctx.Linear[j] B_j(ch) + ctx.Backgr over the range, with
// the running sum and each basis value held within +-1e200.
void TheoreticalSpectrum(TModelContext& ctx);

// Convenience for callers outside a fit (simulation, plots, tests): from the
// current amplitudes, PackLinearParameters into ctx.Linear, IntensityCoefficients,
// BuildBasisCurves, TheoreticalSpectrum.
void EvaluateModel(TModelContext& ctx);

// Amplitudes back to percent of each group (a group summing to 0 is left; a
// group that carried no area gets its starting percentages back), and with
// recomputeContribution c = source sum / total (0 without source).
// c stays a fraction; the caller multiplies it by 100 at the end of a fit.
void IntensitiesToPercent(TModelContext& ctx, bool recomputeContribution);

}  // namespace vor
