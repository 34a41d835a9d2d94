#pragma once
// The spectrum as a continuous distribution of lifetimes: the sample part is
// sum_j a_j C_j over a logarithmic grid of lifetimes tau_j, each C_j the exact
// channel-integrated curve of one unit-area exponential through the set's
// resolution (every ESG component with its tails), with the set's zero, scale
// distortion, source components and background held as they are. The a_j >= 0
// come from a regularised non-negative least-squares solve that prefers small
// second differences over the grid (smooth in ln tau).
//
// Amounts: a_j in counts (unit-area curves, so sum a_j is the sample's area);
// densities in percent of the sample per unit of ln tau, of R (nm) or V (nm^3).

#include <cstdint>
#include <optional>
#include <vector>

#include "base/error.h"
#include "fit/statistic.h"
#include "params/record.h"
#include "params/workspace.h"

namespace vor {

// A setting or a set the distribution cannot be computed from.
class DistributionError : public VorError {
 public:
  using VorError::VorError;
};

inline constexpr int kDefaultDistributionPoints = 100;
inline constexpr int kMinDistributionPoints = 10;
inline constexpr int kMaxDistributionPoints = 1000;
inline constexpr int kDefaultResamplings = 30;
inline constexpr int kMaxResamplings = 10000;
// Peaks whose centroid lies beyond this lifetime count as ortho-positronium.
inline constexpr double kOrthoPositroniumTau = 0.5;  // ns
// A peak smaller than this share of the sample is reported as noise, not a peak.
inline constexpr double kMinPeakArea = 0.5;  // percent

struct DistributionOptions {
  int Points = kDefaultDistributionPoints;
  // The grid's ends in ns; 0: from a quarter of the resolution's FWHM to the
  // analysed window's length after time zero.
  double TauMin = 0;
  double TauMax = 0;
  // The regularisation weight relative to the data's (see RelativeWeight in
  // the result); none: chosen automatically.
  std::optional<double> Regularization;
  int Resamplings = kDefaultResamplings;
  unsigned Threads = 0;  // for the resamplings; 0: every core
  FitStatistic Statistic = FitStatistic::Neyman;
  // Hold the set's background instead of solving for it with the amounts. A
  // discrete fit of a dispersed spectrum puts the long tail of a broad o-Ps
  // peak partly into its background, so the free one is the default.
  bool FixBackground = false;
  // Hold the set's zero and FWHM instead of refining them on the
  // distribution's own objective (see Zero and FwhmScale in the result).
  bool FixResolution = false;
  std::uint64_t Seed = 1;  // of the resamplings' Poisson draws
};

struct DistributionPeak {
  int First = 0, Last = 0;   // grid indexes (0-based) of the peak's extent
  double Centroid = 0;       // ns: the amount-weighted mean lifetime
  double Area = 0;           // percent of the sample
  double SdLogTau = 0;       // standard deviation of ln tau
  double SdTau = 0;          // ns, standard deviation of tau
  double Mode = 0;           // ns, the grid lifetime of the peak's maximum
  // sd(tau) over the same extent solved at a quarter and at four times the
  // weight: where the two lie far apart the width is the smoothing's rather
  // than the data's (a narrow peak of few counts).
  double SdTauQuarterWeight = 0, SdTauFourfoldWeight = 0;
  // Standard deviations over the resamplings (0 without them).
  double DevCentroid = 0, DevArea = 0, DevSdLogTau = 0, DevSdTau = 0;
  // Ortho-positronium peaks (Centroid > 0.5 ns): the hole radius (nm) and
  // volume (nm^3) of the Tao-Eldrup relation, mean and standard deviation
  // over the peak's amounts.
  bool OrthoPositronium = false;
  double MeanRadius = 0, SdRadius = 0, MeanVolume = 0, SdVolume = 0;
  double RadiusAtCentroid = 0;  // nm, the radius of the centroid lifetime
};

struct DistributionResult {
  std::vector<double> Tau;        // ns, the grid
  std::vector<double> Amplitude;  // a_j, counts
  std::vector<double> Density;    // percent of the sample per unit ln tau
  // The band of the resamplings: the estimate plus the 16th and 84th
  // percentiles of the resampled densities less their median, and their
  // standard deviation (the band is the estimate itself without resamplings).
  std::vector<double> BandLow, BandHigh, BandSd;
  std::vector<DistributionPeak> Peaks;

  // The radius and volume densities of the grid points beyond 0.5 ns.
  std::vector<double> Radius, RadiusDensity, BandLowRadius, BandHighRadius;  // nm, percent per nm
  std::vector<double> Volume, VolumeDensity;                                 // nm^3, percent per nm^3

  double Regularization = 0;  // the relative weight used
  bool AutomaticRegularization = false;
  double Weight = 0;          // the absolute weight alpha of |L a|^2
  double Chisq = 0;           // the sum of the squared residuals
  double EffectiveParameters = 0;  // trace of the influence matrix
  double FitVariance = 0;     // Chisq / (channels - effective parameters)
  double UnregularisedChisq = 0;
  FitStatistic Statistic = FitStatistic::Neyman;

  int FirstChan = 0, LastChan = 0;
  std::vector<double> Theory;     // channels FirstChan..LastChan: sum a_j K_j + background
  std::vector<double> Measured;   // the counts (y, count + 1) of those channels
  std::vector<double> Residuals;  // of the statistic, positive where the model lies above

  double SampleArea = 0;     // counts, sum of a_j
  double SourceContr = 0;    // percent, as held
  double Background = 0;     // counts per channel (the reader's 1 included), solved or held
  bool FreeBackground = true;
  // The zero channel and the factor on every Gaussian's FWHM the kernel was
  // formed with: refined on the regularised objective unless held.
  double Zero = 0;
  double FwhmScale = 1;
  bool FreeResolution = true;
  int GeometryEvaluations = 0;  // solves of the refinement
  int Resamplings = 0;
  int Iterations = 0;        // NNLS outer steps of the final solve
};

// The distribution of the spectrum `spectrum` (counts + 1, as read) under the
// set `r` (its range, resolution, zero, distortion and source, and its
// background when it is held, as a fit leaves them). The sample components of `r` play no part. Raises
// DistributionError for an empty range, a grid outside the window, a negative
// regularisation, too few channels for the grid.
DistributionResult ComputeDistribution(const TParamRecord& r, const SpectrumVectors& spectrum,
                                       const DistributionOptions& options);

}  // namespace vor
