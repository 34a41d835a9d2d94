#pragma once
// "Auto" with retries: the peeling search and its automatic fit stay the first
// attempt; then further starting sets derived from what the best attempt so
// far found are fitted (a component added in the widest gap of the
// lifetimes, the weakest one dropped, a pair of near-equal lifetimes merged,
// the resolution refitted from the user's values with the lifetimes held),
// and the set that fits best with every component significant is kept.
//
// "Best" weighs the fit against its size: chi^2 + kComponentPenalty per
// sample component, so a component stays only when it lowers chi^2 by more
// than chance would in one case of a thousand (chi^2 with 2 degrees of
// freedom beyond 13.8). "Significant": every intensity larger than its
// deviation, no two lifetimes within 5 %, none below a tenth of a channel.

#include <string>
#include <vector>

#include "fit/fit_state.h"
#include "params/record.h"
#include "params/workspace.h"

namespace vor {

inline constexpr double kComponentPenalty = 14;
// A richer resolution than the single Gaussian pays for its parameters as a
// component does: a second Gaussian (width, share, shift) must lower chi^2 by
// more than chance would in one case of a thousand with 3 degrees of freedom,
// a tail (its time constant) by that with 1.
inline constexpr double kGaussianPenalty = 16.3;
inline constexpr double kTailPenalty = 10.8;

// What keeps a fitted set's components from counting as found (empty when
// they all do): the first of an intensity below its deviation, two lifetimes
// within 5 %, a lifetime below a tenth of a channel.
std::string ComponentDoubt(const TParamRecord& r);

// The Auto request: AutoSearchAndFit on `fit` (loaded from `start`), written
// back into `result`, then the retries. The kept attempt ends in `fit` and
// `result`, fit.Evaluations counting those of every attempt; one line per
// attempt and one for the choice go to fit.Output. The counts are restored
// from spectrum.CountsCopy before each retry.
//
// A start over the whole spectrum (no range chosen) is first narrowed to the
// channels that hold it (SoundRange), said in a line.
void AutoSearchWithRetries(TSpectrumFit& fit, const TParamRecord& start, SpectrumVectors& spectrum,
                           TParamRecord& result);

// How Auto ranks a fitted set `r` (lower is better): chi^2 (the fit variance
// times `dof`) over `scale` (the lowest variance of the attempts when that is
// above 1, else 1: a variance above 1 inflates every difference of chi^2
// alike), plus what the set pays for its size: kComponentPenalty per sample
// component, kGaussianPenalty per resolution Gaussian beyond the first and
// kTailPenalty per tail. A component that stands in for the resolution's shape or the
// background (StandInOf) pays kComponentPenalty twice unless `plainPenalty`:
// a set without it that fits within one more component's worth is preferred.
double AutoScore(const TParamRecord& r, int dof, double scale, bool plainPenalty = false);

// Whether Auto may change the resolution of `start`: a single free Gaussian
// without tails is only the estimate to start from; two or more Gaussians, a
// tail, or a fixed FWHM are the user's resolution, which Auto keeps.
bool ResolutionLeftToAuto(const TParamRecord& start);

// The channels of counts 1..n (as read: the reader's 1 included) that hold
// the spectrum: leading channels of (near) zero counts before it starts, well
// below the level of its background, and a roll-off or cut at its end, the
// last channels falling below half the background, are left out, and so are
// the trailing channels before them that depart from the flat background by
// more than a Poisson scatter allows (a roll-off's slope, or a converter's
// bump before its cut), never before 90 % of n; at the start, a steep rise
// from the leading zeros to the background is left out too. The level is the
// median of the channels from 60 to 90 % of n; below 5 counts no channel is
// left out at the end, and no rise. {1, n} when nothing is.
struct SoundChannels {
  int First = 1;
  int Last = 0;
};
SoundChannels SoundRange(const VecType& counts, int n);

}  // namespace vor
