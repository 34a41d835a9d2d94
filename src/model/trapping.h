#pragma once
// Trapping models: the two-state and three-state trapping models and the
// diffusion trapping model of spherical grains. Each turns a few rate
// parameters into a unit-area sample curve made of plain exponentials, every
// one of which goes through the channel kernel; the fit treats the rates as
// parameters (context Trap) and the sample amplitude scales the whole curve.
//
// The term functions are pure and say what the curves are made of; the curve
// functions are the per-ESG hooks that ResolutionSum calls for sample
// components while a model is active.

#include <optional>
#include <string>
#include <vector>

#include "model/context.h"

namespace vor {

struct TrapIntensities {
  double I1 = 0;  // fraction trapped in defect 1 (not percent)
  double I2 = 0;  // defect 2; 0 for the two-state model
};

// Rates in 1/ns, lifetimes in ns. tau2 is ignored by the two-state model.
TrapIntensities TrappingIntensities(double kappa2, double kappa1, double tauFree, double tau2,
                                    double tau1, bool threeState);

// The editor's argument order.
TrapIntensities EditorTrappingIntensities(double tauFree, double kappa2, double kappa1,
                                          double tau2, double tau1, bool threeState);

// One exponential of a model curve, as the kernel computes it.
struct ExpTerm {
  double Tau = 0;        // ns; 1/rate for the model's rates
  double Amplitude = 0;  // share of the unit area
};
inline ExpTerm FromRate(double rate, double amplitude) { return {1 / rate, amplitude}; }

// The exponentials of the two- or three-state curve, in kernel order (free
// state first), and the intensities they imply.
struct TrappingTermsResult {
  std::vector<ExpTerm> Terms;
  TrapIntensities Intensities;
};
TrappingTermsResult TrappingTerms(double kappa1, double kappa2, double tauFree, double tau1,
                                  double tau2, bool threeState);

// DiffusionModesResult is declared with the context, which keeps the last one.

inline constexpr int kMaxDiffusionRoots = 2000;
inline constexpr int kDiffusionModesKept = 10;  // modes beyond are combined into one

// lPlusNm: L+ in nm; alphaX1000: the record's ModelPar1; tauTrap, tauBulk in ns;
// grainDiameterUm in micrometres.
DiffusionModesResult DiffusionModes(double lPlusNm, double alphaX1000, double tauTrap,
                                    double tauBulk, double grainDiameterUm);

// The i-th root of x/tan(x) + alpha - 1 in ((i-1)pi, i pi), by bisection.
double DiffusionRoot(int i, double alpha);

// The modes as the kernel convolves them: lifetimes in ns (1e9/lambda) and
// amplitudes, modes beyond the tenth combined into one term; at most 12.
std::vector<ExpTerm> DiffusionTrappingTerms(const DiffusionModesResult& modes);

// out[start..end] = sum of amplitude x ComponentCurve(term lifetime, no
// dispersion) through `esg`; work.Term holds one exponential at a time.
void AddTermCurves(const TModelContext& ctx, int start, int end, const TEsgComponent& esg,
                   const std::vector<ExpTerm>& terms, KernelWork& work, VecType& out);

// Per-ESG hooks of ResolutionSum (ModelEsgCurveFn): the model curve of the
// context's Trap parameters and the lifetimes Sample.Tau[1], [2], through one
// ESG component, written into out[start..end]. They also store the derived
// intensities in Trap.TrapFract1 and TrapFract2.
void TrappingCurve(TModelContext& ctx, int start, int end, const TEsgComponent& esg,
                   KernelWork& work, VecType& out);
void DiffusionTrappingCurve(TModelContext& ctx, int start, int end, const TEsgComponent& esg,
                            KernelWork& work, VecType& out);

// Recomputes Trap.TrapFract1 and TrapFract2 from the context's current values
// without computing a curve. The curve cache can skip the hooks, so the
// fractions they leave belong to the last curve computed, not necessarily to
// the current parameters: call this before the fractions are written back.
void UpdateTrapFractions(TModelContext& ctx);

// Sets ctx.TrapEsgCurve after the Trap and Etla switches have been loaded
// (and ctx.EtlaCurve, see etla.h); no model clears both.
void SelectModelCurves(TModelContext& ctx);

// What the editor's OK must refuse for a trapping model, before the record is
// written: a free lifetime that is not positive, rates that make an intensity
// denominator vanish, a DTM grain diameter that is not positive. Returns the
// message to show, or nothing when the values can be calculated. Lifetimes and
// rates as the editor reads them (the free lifetime as an absolute value).
struct TrappingInput {
  ModelKind Model = ModelKind::None;
  double FreeTau = 0;   // ns
  double ModelPar1 = 0;  // kappa1 (1/ns), or alpha x 1000
  double ModelPar2 = 0;  // kappa2 (1/ns), or L+ (nm)
  double Tau1 = 0;      // ns, sample component 1
  double Tau2 = 0;      // ns, sample component 2
  double GrainDiameter = 0;  // um, the spectrum's key value
};
std::optional<std::string> ValidateTrappingInput(const TrappingInput& in);

}  // namespace vor
