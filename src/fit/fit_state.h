#pragma once
// TSpectrumFit: the working set of one single-spectrum fit. It owns the model
// context and everything the fit keeps between its stages: the parameter
// vector with its steps, the linear system's saved solution, the minimiser's
// last result and the deviations. Nothing here is shared with another fit.
//
// Who fills what:
//   LoadModelContext: Model from the record, the spectrum's counts and
//     variance factor; resets the saved linear solution.
//   The caller: Statistic (and the other switches).
//   PrepareAndFit (or the automatic search): Measured (Poisson fits), counts ->
//     sqrt(counts), Model.TotalArea, FitLastChan, AutoFound; then FitSpectrum.
//   FitSpectrum: X, Steps, Entries, Chisq, Residuals, LastRun, Covariance
//     (Poisson fits), Dev.
//   WriteBackResults: the record, from Model and Dev.
//
// The counts vector belongs to the caller (the workspace); the fit holds
// sqrt(y) in it while FitSpectrum runs and squares it back at the end.

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "fit/linear_system.h"
#include "fit/minimizer.h"
#include "fit/run_control.h"
#include "fit/statistic.h"
#include "model/context.h"

namespace vor {

inline constexpr int kMaxFitParameters = 30;

// What one entry of the parameter vector stands for. Index is the component,
// ESG component, sub-component or slot number (from 1) where there is one.
enum class FitEntryKind : std::uint8_t {
  Linear,          // amplitude parameter Index of the linear set
  SourceTau,
  SampleTau,
  SampleSigma,
  Distortion,
  Alpha,           // diffusion trapping: ModelPar1
  LPlus,           // diffusion trapping: ModelPar2
  Kappa1,
  Kappa2,
  FreeTau,
  ZeroShift,
  EsgFraction,
  EsgShift,
  EsgFwhm,
  EsgTauLeft,
  EsgTauRight,
  ComplexFraction,
  EtlaR,           // tau(0) of slot Index in its working form
  EtlaInvGamma,
  EtlaEInf,
  EtlaEtha0,
  EtlaIoIp,
  EtlaSecondPhaseTau,
  EtlaSecondPhase,
  Background,
};

struct FitEntry {
  FitEntryKind Kind = FitEntryKind::Linear;
  int Index = 0;
};

// What a fitted quantity may physically be (in the value's own form, after
// its absolute value where it takes one): the fit's model never sees it
// beyond, so a search that runs that way meets a flat wall instead of
// running off. Fits that stay inside are untouched by it.
struct EntryRange {
  double Low = -std::numeric_limits<double>::infinity();
  double High = std::numeric_limits<double>::infinity();
  const char* Why = "";  // what sets the edge, for the warning
};

// A short name of an entry ("tau 2", "ESG FWHM 1", "background"), for tables
// of correlations.
std::string FitEntryName(const FitEntry& e);

// Standard deviations of every reported quantity, in the units the record
// stores (intensities and fractions in percent, the contribution as a fraction
// until the end of ComputeUncertainties, then percent).
struct FitDeviations {
  OneBased<double, kMaxGroup> SourceInts{}, SourceTau{};
  OneBased<double, kMaxGroup> SampleInts{}, SampleTau{}, SampleSigma{};
  // Dispersed components: of the mean lifetime and of the lifetime spread the
  // record shows, with the correlation of tau0 and the log-normal width.
  OneBased<double, kMaxGroup> SampleMeanTau{}, SampleSpread{};
  OneBased<double, kMaxGroup> ComplexFract{};
  OneBased<double, kMaxEsg> EsgFwhm{}, EsgShift{}, EsgFraction{}, EsgTauLeft{}, EsgTauRight{};
  double SourceContr = 0;
  double ZeroShift = 0;  // ns
  double Backgr = 0;
  double ModelPar1 = 0, ModelPar2 = 0, FreeTau = 0;
  OneBased<double, kMaxGroup> EtlaR{}, EtlaInvGamma{};
  double EtlaEInf = 0, EtlaEtha0 = 0, EtlaIoIp = 0, EtlaSecondPhase = 0, EtlaSecondPhaseTau = 0;
};

// One warning of a finished fit (result_checks.h): a short code for programs,
// a sentence for people.
struct FitWarning {
  std::string Code;
  std::string Text;
};

// The normal equations of the last Neyman solve and the versions of the basis
// curves they were summed from (TModelContext::BasisVersion): the next solve
// sums again only what belongs to a basis curve formed since.
struct KeptEquations {
  std::array<std::array<double, kMaxBasis>, kMaxBasis> A{};
  std::array<double, kMaxBasis> Rhs{}, Cross{};
  std::array<std::uint64_t, kMaxBasis> Formed{};
  int Count = 0;  // NbLinear then
  bool Valid = false;
};

struct TSpectrumFit {
  TModelContext Model;

  // The spectrum: y(ch) at channels 1..N (sqrt(y) while the fit runs).
  VecType* Counts = nullptr;
  double VarianceFactor = 1.0;  // v

  // Where lines go and what is polled; both may stay null (no lines, never
  // stopped). Model.RunFactor points into Control when it is set.
  CalcOutput* Output = nullptr;
  RunControl* Control = nullptr;

  // Switches of the caller.
  bool QuietFit = false;     // no iteration lines (series run)
  bool RestoreMode = false;  // series restore: no first stage, fixed flags kept
  bool Automatic = false;    // the automatic mode of FitSpectrum
  // A fit that only ranks a starting set against others (Auto's retries):
  // with Gain above 0 it also ends a stage once an iteration lowers the sum of
  // squares by less than Gain while the sum is still above Bound (where the
  // set can no longer be chosen), and it ends one wherever Ends, asked after
  // each iteration, says so. Ended tells whether that ended a stage the fit's
  // own rule would have gone on with; else the fit is, bit for bit, the one
  // without a ranking end. With FitEnds, a first stage ended that way ends the
  // fit too: the second stage would only settle a set already beaten.
  struct RankingEnd {
    double Gain = 0;
    double Bound = 0;
    std::function<bool(const TSpectrumFit&)> Ends;
    bool FitEnds = false;
    bool Ended = false;
  };
  RankingEnd Ranking;
  FitStatistic Statistic = FitStatistic::Neyman;

  // Set by the fit preparation.
  int FitLastChan = 0;  // last channel of the fit, restored by the first stage
  int AutoFound = 0;    // sample components found by the automatic search

  // The parameter vector (P <= 30 entries, linear ones first), its steps, what
  // each entry stands for, and the vector as packed.
  int NbLinear = 0;  // L
  std::vector<double> X;
  std::vector<double> Steps;
  std::vector<FitEntry> Entries;
  std::vector<EntryRange> Ranges;  // beside Entries
  std::vector<double> StartX;
  std::vector<double> FirstStageAccuracy;  // steps of the non-linear part

  // The stage being run: the first searches only the non-linear entries.
  bool FirstStage = false;
  bool RecomputeConstantSums = true;  // the weights 1/y, d = sum 1/y and M, for SolveAmplitudes
  double SumInverseY = 0;
  int RangeChannels = 0;
  KeptEquations Equations;  // reset with the constant sums
  LinearSolution SavedSolution{};
  // The linear solves of this fit that could not determine every unknown:
  // how many, and which unknowns (bit j: amplitude j + 1, bit L: the
  // background), each held at 0 there. Said once, at the fit's end.
  struct SingularSolves {
    int Count = 0;
    unsigned Unknowns = 0;
  };
  SingularSolves Singular;
  // Whether the last evaluation, repeated at the same point right after it,
  // would give the same residuals and leave the fit as it stands.
  bool LastEvaluationRepeatable = false;

  // Poisson fits only. Measured: n = y - 1 per channel, 0..NbChan (see
  // PrepareMeasuredCounts). PoissonStart: the amplitudes and the background of
  // the last solve, where the next one starts; empty before the first.
  // Covariance: from the Fisher information at the optimum, row-major over X.
  std::vector<double> Measured;
  std::vector<double> MeasuredInverse;  // 1/n, 0 where n is 0
  std::vector<double> PoissonStart;
  std::vector<double> Covariance;
  // Work vectors of the linear solves and of the Poisson residuals, kept
  // between evaluations so that none of them allocates.
  std::vector<double> WeightWork, LogWork;
  std::vector<double> OnesWork;  // 1 per channel of the range, for the plain sums

  // Results of the last report and of the last minimiser call.
  double Chisq = 0;                // CHISQ: SS / (M - active variables)
  int DegreesOfFreedom = 0;        // M - active variables of that report
  int StoppedAfterIteration = 0;   // the last iteration of a fit that a Stop cut short; else 0
  // Where the second stage used all its runs, the last one to its evaluation
  // limit, with the variance still changing: by how much in that last run;
  // else 0.
  double UnsettledChange = 0;
  std::vector<double> Residuals;   // copy of F at the last report
  MinimizerResult LastRun;         // of the last stage; its variances feed Dev
  int Evaluations = 0;             // model evaluations of the whole fit (Auto: with all its retries)
  int Iterations = 0;              // minimiser calls of both stages (the iteration number)

  // Dev is what the record receives; DirectionDev is the one-at-a-time
  // estimate from the direction sums, for comparison. With
  // CovarianceDeviations off, Dev is DirectionDev.
  FitDeviations Dev;
  FitDeviations DirectionDev;
  bool CovarianceDeviations = true;
  bool ResultsComputed = false;

  // What the driver found of the result (result_checks.h), for the front ends.
  std::vector<FitWarning> Warnings;

  // Series with summing of spectra: the final evaluation builds the
  // peak-aligned copy of the spectrum instead (see PeakAlignedSpectrum).
  bool PeakAlignAtEnd = false;
  VecType AlignedSpectrum;
  long AlignedShift = 0;  // Round(e), the peak channel the copy is aligned to
};

}  // namespace vor
