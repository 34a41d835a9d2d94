#pragma once
// What a finished fit is worth: whether it ran off to where the model no
// longer computes what it reports (no result at all), and the warnings a
// result carries (a result, but one to read with care). Both judge the
// written-back record, so they see exactly what the report prints.

#include <optional>
#include <string>
#include <vector>

#include "fit/fit_state.h"
#include "params/record.h"

namespace vor {

// The longest lifetime the kernel calculates; longer ones are clamped there.
inline constexpr double kLongestLifetime = 1000;  // ns
// Trapping rates beyond this no longer describe a trapping process.
inline constexpr double kHighestTrappingRate = 1e3;  // 1/ns

// Why the fitted set `r` (after WriteBackResults, ETLA values in their working
// forms) is no result: a value that is not finite, a lifetime beyond what the
// kernel calculates, a zero channel outside the spectrum, a resolution width
// beyond the analysed time range, a trapping rate beyond
// kHighestTrappingRate, or the ETLA model's own run-off. nullopt for a result.
std::optional<std::string> RunOffReason(const TParamRecord& r);

// The largest fit variance the statistics allow for `dof` degrees of freedom:
// a variance (chi^2 or deviance over the degrees of freedom) scatters about 1
// with a standard deviation of sqrt(2 / dof); five of those above 1.
double VarianceLimit(int dof);
bool VarianceBeyondStatistics(double fitVariance, int dof);

// Codes of the warnings.
inline constexpr const char* kWarnStopped = "stopped";
inline constexpr const char* kWarnUnsettled = "not-converged";
inline constexpr const char* kWarnPoorFit = "poor-fit";
inline constexpr const char* kWarnZeroDeviation = "no-deviation";
inline constexpr const char* kWarnUncertain = "deviation-above-value";
inline constexpr const char* kWarnShortLifetime = "lifetime-below-channel";
inline constexpr const char* kWarnCloseLifetimes = "close-lifetimes";
inline constexpr const char* kWarnAtLimit = "at-range-edge";
inline constexpr const char* kWarnAtBound = "at-bound";
inline constexpr const char* kWarnStandInResolution = "stand-in-resolution";
inline constexpr const char* kWarnStandInBackground = "stand-in-background";
// A sample component shorter than this (or than a channel) with more than 5 %
// stands in for the resolution's shape; one longer than the analysed range
// (or than the longest here) with more than 1 % for the background or a tail.
inline constexpr double kShortestComponent = 0.060;  // ns
inline constexpr double kLongestComponent = 100;     // ns

// Whether free sample component k of `r` (no physical model) stands in for
// the resolution's shape or for the background, by the limits above.
enum class StandIn { None, Resolution, Background };
StandIn StandInOf(const TParamRecord& r, int k);
// The shortest and longest lifetime a sample component of `r` may have
// without standing in (ns).
double ShortestSampleLifetime(const TParamRecord& r);
double LongestSampleLifetime(const TParamRecord& r);

// The warnings of a fit that ended (the record written back from it): stopped
// before converging, a fit variance beyond VarianceLimit, a free parameter
// whose deviation is 0 or not finite, a value smaller than its deviation, a
// lifetime below a tenth of a channel, two lifetimes within 5 %, a value at
// the edge of its allowed range, a fitted quantity held at the edge of what
// it may physically be (EntryRange), a component that stands in for the
// resolution's shape or for the background. Empty for a clean result.
std::vector<FitWarning> ResultWarnings(const TSpectrumFit& fit, const TParamRecord& r);

}  // namespace vor
