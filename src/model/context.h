#pragma once
// TModelContext: everything one model evaluation reads and writes. A fit owns
// exactly one context; nothing in the model keeps state elsewhere, so two fits
// run in two threads at once, each on its own context.
//
// Who fills what:
//   LoadModelContext (fit/) copies the record's quantities into the context at
//   the start of every calculation: geometry, ESG list, component lists, model
//   parameters. It then calls SizeWorkVectors and BuildErfcCorrectionTable.
//   StartAmplitudes (model/components.h) turns the intensities into amplitudes.
//   The fit's unpack step writes the current parameter values into the same
//   fields; the model evaluation reads them and fills Theory and the curves.
//
// Units as in the record: ns, channels, percent (counts while a fit runs).

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

#include "base/one_based.h"
#include "params/workspace.h"  // VecType

namespace vor {

inline constexpr int kMaxEsg = 6;           // resolution components
inline constexpr int kMaxGroup = 15;        // components per group (source, sample)
inline constexpr int kMaxLinear = 8;        // linear amplitude parameters
inline constexpr int kMaxBasis = 9;         // basis curves
inline constexpr int kErfcTableSize = 202;  // correction table, index 0..201
inline constexpr int kSpareChannels = 19;   // spectrum-sized vectors hold N + 19 elements

// One resolution component: a Gaussian, optionally convolved with a left
// (earlier-time) and a right (later-time) one-sided exponential tail.
struct TEsgComponent {
  double FWHM = 0;         // ns, of the Gaussian
  double Shift = 0;        // channels; added to the zero channel for this component
  double Fraction = 0;     // raw weight as edited ("ESG fract. (%)")
  double FractionPct = 0;  // normalised weight in percent, from NormalizeFractions
  double TauLeft = 0;      // ns, mean of the left tail
  double TauRight = 0;     // ns, mean of the right tail
  bool LeftTailOn = false;
  bool RightTailOn = false;
  bool FixFraction = false;
  bool FixShift = false;
  bool FixFWHM = false;
  bool FixTauLeft = true;
  bool FixTauRight = true;
};

// One working component list (the source group or the sample group).
// Ints holds percent of the group when loaded, amplitudes in counts between
// StartAmplitudes and IntensitiesToPercent.
struct TComponentGroup {
  int Count = 0;
  OneBased<double, kMaxGroup> Tau{};    // ns (log-normal centre tau0 when dispersed)
  OneBased<double, kMaxGroup> Ints{};   // percent, or amplitude in counts during a fit
  OneBased<double, kMaxGroup> Sigma{};  // dispersion: ns as loaded, ln-width after ToLogNormal
  OneBased<bool, kMaxGroup> SigmaOn{};  // dispersed (never set for source components)
  OneBased<bool, kMaxGroup> FixTau{};
  OneBased<bool, kMaxGroup> FixInts{};
  OneBased<bool, kMaxGroup> FixSigma{};

  // Group constants of StartAmplitudes.
  bool Present = false;    // the group carries part of the area
  bool AllFixed = false;   // every intensity of the group is fixed
  double FixedSum = 0;     // F: sum of the fixed fractions (1 when all fixed)
  double FreeFactor = 1;   // r = 1/(1 - F)
  double GroupAmplitude = 0;                 // amplitude of an all-fixed group
  OneBased<double, kMaxGroup> FixedFract{};  // fraction of each component (0..1)

  // Takes entry k out; the entries after it move up and the freed last slot
  // is cleared (merging two close components leaves one).
  void Remove(int k);
};

// The complex component: sample entries 1..NbCompx share one intensity, the
// first entry's; their raw fractions are normalised with the last as reference.
struct TComplexComponent {
  bool On = false;
  int NbCompx = 0;
  OneBased<double, kMaxGroup> Fract{};     // raw, percent
  OneBased<double, kMaxGroup> FractPct{};  // normalised, percent (NormalizeFractions)
  OneBased<bool, kMaxGroup> FixFract{};    // the last one fixed by LoadModelContext
};

// Result of DiffusionModes. Index 0 is the trapped state, 1..N the modes of
// the bulk state; rates in 1/s as the model is written.
struct DiffusionModesResult {
  int N = 0;
  std::vector<double> P;       // amplitudes p_0..p_N (p_0 = It)
  std::vector<double> Lambda;  // rates lambda_0..lambda_N, 1/s
  double It = 0;               // trapped-state amplitude
  double SumP = 0;             // sum of the bulk-mode amplitudes
};

// Trapping and diffusion trapping: the rate parameters and what they yield.
struct TTrapModel {
  bool Trap = false;  // TrapModel: two-state, or with Dtm three-state
  bool Dtm = false;   // DtmModel: diffusion trapping, or with Trap three-state
  double ModelPar1 = 0;  // kappa1 (1/ns) or alpha x 1000
  double ModelPar2 = 0;  // kappa2 (1/ns) or L+ (nm)
  double FreeTau = 0;    // ns
  double GrainDiameter = 0;  // um (the record's KeyValue)
  bool FixModelPar1 = false;
  bool FixModelPar2 = false;
  bool FixFreeTau = false;
  double TrapFract1 = 0;  // written by every model evaluation
  double TrapFract2 = 0;
  // The diffusion modes of the last inputs: their root search dominates a DTM
  // evaluation, and every resolution component (and every difference step that
  // moves another parameter) asks for the same modes again.
  bool ModesValid = false;
  std::array<double, 5> ModesKey{};
  DiffusionModesResult Modes;
};

// The ETLA model quantities in their working forms.
struct TEtlaModel {
  bool On = false;
  int Kind = 0;          // 0..4, the editor's list choice
  int PsSlots = 0;       // counts: the record's EtlaPsSlots and siblings
  int LocalizingSlots = 0;
  int PlainSlots = 0;
  OneBased<double, kMaxGroup> R{};         // tau(inf)/tau(0) - 1 per slot
  OneBased<double, kMaxGroup> InvGamma{};  // 1/gamma per slot, ns
  OneBased<bool, kMaxGroup> FixR{};
  OneBased<bool, kMaxGroup> FixInvGamma{};
  double EInf = 0;        // 2/etha(inf) - 1
  double Etha0 = 0;
  double IoIp = 0;
  double SecondPhase = 0;     // F
  double SecondPhaseTau = 0;  // ns
  bool FixEInf = false, FixEtha0 = false, FixIoIp = false;
  bool FixSecondPhase = false, FixSecondPhaseTau = false;
};

// Which curve a cache slot holds: one per component (source k, sample k,
// complex sub-component k) and ESG component.
enum class CurveSlotKind : std::uint8_t { Source, Sample, ComplexSub };

// The last computed per-ESG curve of one component, and the exact inputs it
// came from. A fit changes one parameter at a time, so most curves of an
// evaluation equal those of the one before; reusing them gives the same bits.
struct CachedCurve {
  std::vector<double> Key;     // every input, compared bit for bit
  std::vector<double> Values;  // indexed by channel; start..end hold the curve
  int Start = 0;
  int End = -1;
  bool Valid = false;
  std::uint64_t Version = 0;   // raised at every computation
};

// What one slot's resolution sum was last formed from: the versions of its
// per-ESG curves, their weights and the range. The same again leaves the
// component's curve as it stands.
struct CurveSumRecord {
  std::array<std::uint64_t, kMaxEsg> Versions{};
  std::array<double, kMaxEsg> Weights{};
  const VecType* Out = nullptr;
  int Start = 0;
  int End = -1;
  bool Valid = false;
};

// Scratch arrays of the kernel. ComponentCurve uses all but Curve and Term, so
// Curve and Term are free for its callers: ResolutionSum keeps one ESG
// component's curve in Curve, a model's per-ESG hook one exponential in Term.
struct KernelWork {
  // G, the survival of the Gaussian, one array per resolution component met
  // (it depends on the resolution component, the zero and the window, not on
  // the lifetime, so the components of one evaluation share it), each with
  // what it was last formed for, bit for bit. Prompts[0] is sized with the
  // other arrays, the rest when first needed.
  struct PromptInputs {
    bool Valid = false;
    double Zero = 0, Calibr = 0, ZeroShift = 0, Width = 0;
    int Start = 0, First = 0, Last = 0;
    const void* Table = nullptr;
  };
  std::array<PromptInputs, kMaxEsg> PromptFor{};
  std::array<VecType, kMaxEsg> Prompts;
  int NextPrompt = 0;  // the array a new prompt part takes
  VecType Decay;      // D: decay part of the survival
  VecType RightTail;  // S_R: decay part for the right-tail mean
  VecType LeftTail;   // L: channel contents of the mirrored left tail
  VecType Mirror;     // the left-tail curve on its mirrored axis
  VecType Nodes;      // dispersion: accumulated node curves
  VecType Curve;      // one ESG component's result inside ResolutionSum
  VecType Term;       // free for model curves (one exponential at a time)
};

struct TModelContext;

// Per-ESG curve of a physical model (trapping, three-state, diffusion): writes
// the model's unit-area sample curve through `esg` into out[start..end]
// (clearing it first). The context's ZeroChan already includes the ESG shift.
// ResolutionSum passes work = ctx.Work and out = ctx.Work.Curve; the hook may
// call ComponentCurve(ctx, ..., work, work.Term) per exponential and add
// amplitude x work.Term into out. ctx.InnerWork is free for the hook.
using ModelEsgCurveFn = void (*)(TModelContext& ctx, int start, int end,
                                 const TEsgComponent& esg, KernelWork& work, VecType& out);

// Whole unit-area curve of sample entry `i` (ETLA roles): writes
// out[start..end], doing its own ResolutionSum over the ESG list. `out` is
// ctx.SampleCurves[i]; ctx.Work and ctx.InnerWork are free for the hook.
using ModelSampleCurveFn = void (*)(TModelContext& ctx, int i, int start, int end, VecType& out);

struct TModelContext {
  // Geometry.
  double Calibr = 0;     // w, ns per channel
  double Zero = 0;       // z0, the record's zero channel
  double ZeroChan = 0;   // z, the zero the kernel reads (z0 + shift while one ESG runs)
  double ZeroShift = 0;  // Delta, ns; 0 at the start of a calculation
  int FirstChan = 1;     // analysed range
  int LastChan = 0;
  int NbChan = 0;        // N, channels 1..N
  bool FixZero = false;

  double Distort = 0;  // g, fraction moved from each even channel to the next
  bool FixDistort = true;

  double Backgr = 0;  // counts per channel
  bool FixBackgr = false;
  bool SavedFixBackgr = false;  // restored after the automatic search fixed it

  // Resolution curve.
  int NbESG = 1;
  OneBased<TEsgComponent, kMaxEsg> Esg{};

  // Components and their intensities.
  TComponentGroup Source;
  TComponentGroup Sample;  // complex sub-components first, then the plain ones
  TComplexComponent Complex;
  double SourceContr = 0;  // c: percent as loaded, fraction 0..1 during a fit
  bool FixSourceContr = false;
  // The constraint mode in effect, set by StartAmplitudes: FixSourceContr
  // unless one group is absent, which leaves nothing to hold a share against.
  bool FixedContribution = false;
  double TotalArea = 0;  // counts of all channels minus N x background estimate
  double TotalAmplitude = 0;  // the one parameter when both groups are all fixed
  int DependentSource = 0;    // first free source component (fixed-contribution mode)

  // Physical models; the sample curves are delegated to them when active.
  // Whoever switches a model on (LoadModelContext) sets the matching hook:
  // TrapEsgCurve replaces ComponentCurve per ESG component for every sample
  // component (the model's lifetimes come from Sample.Tau[1], [2]); EtlaCurve
  // replaces the whole ResolutionSum of a sample entry. Null: plain components.
  TTrapModel Trap;
  TEtlaModel Etla;
  ModelEsgCurveFn TrapEsgCurve = nullptr;
  ModelSampleCurveFn EtlaCurve = nullptr;

  // Linear amplitude parameters (the first entries of the fit vector).
  int NbLinear = 0;
  OneBased<double, kMaxLinear> Linear{};  // x[1..NbLinear]
  // IntensityCoefficients: row j = amplitudes for x = e_j; columns 1..15
  // source, 16..30 sample.
  OneBased<OneBased<double, 2 * kMaxGroup>, kMaxLinear> Coefficients{};

  // Work vectors of the fit, sized N + 19 by SizeWorkVectors.
  VecType Theory;                           // T
  std::array<VecType, kMaxBasis> Basis;     // B_1..B_9 (index 0 is B_1)
  std::array<bool, kMaxBasis> BasisUsed{};
  // Component curves: sized for the components present, see ComponentCurves.
  OneBased<VecType, kMaxGroup> SourceCurves;  // unit-area C_i per source component
  OneBased<VecType, kMaxGroup> SampleCurves;  // per sample entry (complex: combined)
  VecType SubCurve;                         // one complex sub-component's curve
  KernelWork Work;                          // outer kernel call
  KernelWork InnerWork;                     // inner kernel calls

  // Error-function correction table, built by BuildErfcCorrectionTable.
  std::array<double, kErfcTableSize> ErfcTable{};
  bool ErfcTableBuilt = false;

  // Curve cache, see CachedCurve. Cleared by SizeWorkVectors; switched off
  // by tests that compare against a fresh computation.
  bool UseCurveCache = true;
  std::vector<CachedCurve> CurveCache;
  std::vector<CurveSumRecord> CurveSums;  // per slot, see ResolutionSum
  // Which component curves ComponentCurves changed since the last
  // BuildBasisCurves (columns as in Coefficients), and per basis curve a version raised whenever
  // BuildBasisCurves forms it anew, with the coefficients and range it was
  // formed from: a basis curve none of whose inputs changed is left as it is.
  OneBased<bool, 2 * kMaxGroup> CurveChanged{};
  std::array<std::uint64_t, kMaxBasis> BasisVersion{};
  OneBased<OneBased<double, 2 * kMaxGroup>, kMaxLinear> BasisCoefficients{};
  int BasisFirst = 0, BasisLast = -1, BasisCount = -1;

  // Cancel: the caller owns the value; 0 means stop at the next evaluation.
  // May stay null (never cancelled).
  const std::atomic<double>* RunFactor = nullptr;
};

// Sizes the work vectors for N channels (N + 19 elements; the component curves
// of the components present only, the rest empty), empties the
// curve cache and marks every basis curve as to be formed anew. Called by LoadModelContext once NbChan is known.
void SizeWorkVectors(TModelContext& ctx, int nbChan);

// Moves the storage of `from`'s work vectors (curves, kernel work, curve
// cache) into `to`, so that the next SizeWorkVectors of `to` writes into
// memory already faulted in instead of allocating it anew. Their contents mean
// nothing until then; `from` is left with empty work vectors.
void TakeWorkBuffers(TModelContext& to, TModelContext& from);

}  // namespace vor
