// Run-off check and warnings of a finished fit.

#include "fit/result_checks.h"

#include <algorithm>
#include <cmath>

#include "base/text.h"
#include "fit/fit_limits.h"
#include "fit/fit_results.h"
#include "fit/minimizer.h"
#include "model/etla.h"

namespace vor {

namespace {

std::string Indexed(const char* what, int k) { return std::string(what) + " " + std::to_string(k); }

bool IsStm(const TParamRecord& r) { return ModelKindOf(r) == ModelKind::Stm; }
bool IsThreeStm(const TParamRecord& r) { return ModelKindOf(r) == ModelKind::ThreeStm; }
bool IsDtm(const TParamRecord& r) { return ModelKindOf(r) == ModelKind::Dtm; }

// The cast drops a fraction and the clamp bounds the loops over 1..count: a negative count visits
// no component, and one above 14 stops at 14. The three counts below work the same way with their
// own upper ends.
int SampleCount(const TParamRecord& r) { return std::clamp(static_cast<int>(r.NbComp), 0, 14); }
// With the complex component switched off the count is 0 whatever NbCompx holds, so callers can
// loop over its items without testing ComplexOn first.
int ComplexCount(const TParamRecord& r) { return r.ComplexOn ? std::clamp(static_cast<int>(r.NbCompx), 0, 15) : 0; }
int SourceCount(const TParamRecord& r) { return std::clamp(static_cast<int>(r.NbSource), 0, 5); }
int EsgCount(const TParamRecord& r) { return std::clamp(static_cast<int>(r.NbESG), 0, 6); }

// The diffusion model's trapping rate for small alpha: 3 alpha (L+/R)^2 / tau(bulk).
double DiffusionTrappingRate(const TParamRecord& r) {
  // KeyValue is halved and multiplied by 1000, so a KeyValue of 2 gives a radius of 1000 nm, the
  // unit ModelPar2 (L+) is held in. The ratio below needs both in the same unit.
  const double radiusNm = r.KeyValue / 2 * 1000;
  const double tauBulk = std::fabs(r.Tau[1]);
  // Written as negated comparisons so that NaN is caught as well as 0. The function then returns
  // 0, which passes the rate limit, instead of dividing by zero.
  if (!(radiusNm > 0) || !(tauBulk > 0)) return 0;
  const double ratio = r.ModelPar2 / radiusNm;
  // ModelPar1 holds alpha times 1000, hence the division. With ModelPar1 = 5000, L+ = 100 nm, a
  // radius of 1000 nm and tau(bulk) = 0.2 ns this is 3 * 5 * 0.01 / 0.2 = 0.75 per ns.
  return 3 * (std::fabs(r.ModelPar1) / 1000) * ratio * ratio / tauBulk;
}

// The first value of the set that ran off, in the order a reader meets them.
std::optional<std::string> FirstRunOff(const TParamRecord& r) {
  const std::string beyond = " ns, beyond the longest lifetime the model calculates (" + BriefNumber(kLongestLifetime) +
                             " ns)";
  auto notFinite = [](const std::string& what) { return std::optional<std::string>(what + " is not a number"); };
  auto lifetime = [&](const std::string& what, double tau) -> std::optional<std::string> {
    // Finiteness has to be tested first: a comparison with NaN is false, so the limit below would
    // let NaN through. The limit takes the magnitude, so a negative lifetime is judged like a
    // positive one.
    if (!std::isfinite(tau)) return notFinite(what);
    if (std::fabs(tau) > kLongestLifetime) return what + " = " + BriefNumber(tau) + beyond;
    return std::nullopt;
  };

  // An ETLA result skips the complex and sample values here. It still goes through the source,
  // zero, resolution and background checks, and CheckEtlaResult judges the rest at the end.
  if (!r.EtlaModel) {
    for (int k = 1; k <= ComplexCount(r); ++k) {
      // Each check returns its text at once, so the caller learns of one value only, the first in
      // this order. Moving a block changes which reason is reported when several values ran off
      // together.
      if (auto why = lifetime(Indexed("the lifetime of complex item", k), r.CompxTau[k])) return why;
      if (!std::isfinite(r.CompxFract[k]) || !std::isfinite(r.CompxSigma[k]))
        return notFinite(Indexed("complex item", k));
    }
    for (int k = 1; k <= SampleCount(r); ++k) {
      if (auto why = lifetime(Indexed("lifetime", k), r.Tau[k])) return why;
      if (!std::isfinite(r.Ints[k])) return notFinite(Indexed("intensity", k));
      if (!std::isfinite(r.Sigma[k])) return notFinite(Indexed("dispersion", k));
    }
  }
  if (!std::isfinite(r.SourceContr)) return notFinite("the source contribution");
  for (int k = 1; k <= SourceCount(r); ++k) {
    if (auto why = lifetime(Indexed("source lifetime", k), r.SourceTau[k])) return why;
    if (!std::isfinite(r.SourceInts[k])) return notFinite(Indexed("source intensity", k));
  }

  // At least 1, so a record without channels still gives a usable upper edge.
  const double lastChannel = std::max<double>(r.NbChan, 1);
  auto insideSpectrum = [&](const std::string& what, double zero) -> std::optional<std::string> {
    if (!std::isfinite(zero)) return notFinite(what);
    // One channel beyond either end is tolerated: with 600 channels a zero of 0 or 601 passes and
    // 601.5 does not.
    if (zero < 0 || zero > lastChannel + 1)
      return what + " = " + BriefNumber(zero) + ", outside the spectrum (channels 1.." + std::to_string(r.NbChan) + ")";
    return std::nullopt;
  };
  if (auto why = insideSpectrum("the zero channel", r.Zero)) return why;

  // The widest resolution that still shows in the analysed range.
  const double span = std::max(1, r.LastChan - r.FirstChan + 1) * r.Calibr;
  // Channels 101 to 600 at 0.025 ns each give a span of 500 * 0.025 = 12.5 ns. An inverted range
  // counts as one channel, so the limit does not fall to zero or below through it.
  const std::string rangeText = ", beyond the analysed time range (" + BriefNumber(span) + " ns)";
  for (int k = 1; k <= EsgCount(r); ++k) {
    const std::string of = " of resolution component " + std::to_string(k);
    if (!std::isfinite(r.ESGFract[k])) return notFinite("the fraction" + of);
    if (!std::isfinite(r.FWHM[k])) return notFinite("the FWHM" + of);
    if (std::fabs(r.FWHM[k]) > span) return "the FWHM" + of + " = " + BriefNumber(r.FWHM[k]) + " ns" + rangeText;
    // Component 1 is left out because r.Zero itself was tested above. The others are judged at
    // r.Zero plus their own shift, since a modest shift can still carry a zero near the edge out
    // of the spectrum.
    if (k > 1)
      if (auto why = insideSpectrum("the zero channel" + of, r.Zero + r.ESGShift[k])) return why;
    const bool left = r.LeftTailOn(k), right = r.RightTailOn(k);
    // A tail that is switched off counts as 0, which passes both tests below, so whatever its
    // stored value is cannot fail the fit.
    const double tails[2] = {left ? r.TauLeft(k) : 0.0, right ? r.TauRight(k) : 0.0};
    const char* names[2] = {"the left tail", "the right tail"};
    for (int t = 0; t < 2; ++t) {
      if (!std::isfinite(tails[t])) return notFinite(names[t] + of);
      if (std::fabs(tails[t]) > span) return names[t] + of + " = " + BriefNumber(tails[t]) + " ns" + rangeText;
    }
  }
  if (!std::isfinite(r.Backgr)) return notFinite("the background");
  if (!std::isfinite(r.Distort)) return notFinite("the scale distortion");

  const std::string rateText = " 1/ns, beyond " + BriefNumber(kHighestTrappingRate) + " 1/ns where it means a trapping rate";
  auto rate = [&](const char* what, double kappa) -> std::optional<std::string> {
    if (!std::isfinite(kappa)) return notFinite(what);
    // The magnitude is compared, so a negative rate fails at the same size as a positive one.
    if (std::fabs(kappa) > kHighestTrappingRate) return std::string(what) + " = " + BriefNumber(kappa) + rateText;
    return std::nullopt;
  };
  if (IsStm(r) || IsThreeStm(r)) {
    if (auto why = rate("kappa1", r.ModelPar1)) return why;
    if (IsThreeStm(r))
      if (auto why = rate("kappa2", r.ModelPar2)) return why;
    if (auto why = lifetime("the free positron lifetime", r.FreeTau)) return why;
  }
  if (IsDtm(r)) {
    // Alpha and L+ are tested before the rate derived from them. Otherwise a NaN in either would
    // be reported as a fault of the trapping rate and not of the parameter that ran off.
    if (!std::isfinite(r.ModelPar1)) return notFinite("alpha x 1000");
    if (!std::isfinite(r.ModelPar2)) return notFinite("L+");
    if (auto why = rate("the trapping rate 3 alpha (L+/R)^2 / tau(bulk)", DiffusionTrappingRate(r))) return why;
  }
  if (!std::isfinite(r.FitVariance)) return notFinite("the fit variance");
  // Last, so that a general reason found above takes precedence over one particular to this model.
  if (r.EtlaModel) return CheckEtlaResult(r);
  return std::nullopt;
}

}  // namespace

// The larger of the two wins: a lifetime below one channel width counts as too short even where
// kShortestComponent is smaller still.
double ShortestSampleLifetime(const TParamRecord& r) { return std::max(kShortestComponent, r.Calibr); }

// The analysed time range or kLongestComponent, whichever is shorter, so narrowing the range also
// lowers the lifetime from which a component counts as background.
double LongestSampleLifetime(const TParamRecord& r) {
  const double span = std::max(1, r.LastChan - r.FirstChan + 1) * r.Calibr;
  return std::min(span, kLongestComponent);
}

StandIn StandInOf(const TParamRecord& r, int k) {
  if (r.TrapModel || r.DtmModel || r.EtlaModel || k < 1 || k > SampleCount(r)) return StandIn::None;
  if (r.FixTau[k]) return StandIn::None;  // the user's own choice
  const double tau = std::fabs(r.Tau[k]), ints = std::fabs(r.Ints[k]);
  // The intensity must be notable too: above 5 % for a short component, above 1 % for a long one.
  // A component of 3 % below the shortest lifetime therefore gives None, while the same 3 % above
  // the longest gives Background.
  if (tau < ShortestSampleLifetime(r) && ints > 5) return StandIn::Resolution;
  if (tau > LongestSampleLifetime(r) && ints > 1) return StandIn::Background;
  return StandIn::None;
}

namespace {

// Collects warnings in the order they are added, which is the order the caller of ResultWarnings
// receives.
class Warnings {
 public:
  void Add(const char* code, std::string text) { list_.push_back({code, std::move(text)}); }
  // Moves the list out, so call it once, after the last Add.
  std::vector<FitWarning> Take() { return std::move(list_); }

  // A value smaller than its deviation, and a deviation that is no number.
  void Deviation(const std::string& what, double value, double dev, const char* unit) {
    // Tested before the size: an infinite deviation would otherwise be reported as merely larger
    // than the value, and NaN would pass silently. A deviation of 0 gives no warning here;
    // ResultWarnings looks for those in the variances of the last run.
    if (!std::isfinite(dev)) {
      Add(kWarnZeroDeviation, what + " has no finite deviation: the fit does not determine it");
    } else if (dev > std::fabs(value)) {
      Add(kWarnUncertain, what + " (" + BriefNumber(value) + unit + ") has a deviation (" + BriefNumber(dev) +
                              ") larger than itself");
    }
  }

 private:
  std::vector<FitWarning> list_;
};

// The checks on the values of the fitted components, sample and source.
void ComponentWarnings(const TParamRecord& r, Warnings& w) {
  const double tenth = r.Calibr / 10;
  const bool model = r.TrapModel || r.DtmModel || r.EtlaModel;
  struct Lifetime {
    std::string Name;
    double Tau;
  };
  // Filled by lifetimeChecks with the free lifetimes only and read by the pair comparison further
  // down, so the checks must run before it. Fixed lifetimes and source lifetimes never enter a
  // pair.
  std::vector<Lifetime> lifetimes;
  auto lifetimeChecks = [&](const std::string& name, double tau, double dev, bool free) {
    if (!free) return;
    lifetimes.push_back({name, tau});
    // The small relative margin lets a lifetime held at the limit count as being there despite
    // rounding.
    if (std::fabs(tau) >= kLongestLifetime * (1 - 1e-9)) {
      w.Add(kWarnAtLimit, name + " is at " + BriefNumber(kLongestLifetime) +
                              " ns, the longest lifetime the model calculates");
    } else if (std::fabs(tau) < tenth) {
      w.Add(kWarnShortLifetime, name + " (" + BriefNumber(tau) + " ns) is below a tenth of a channel (" +
                                    BriefNumber(tenth) + " ns): no channel can resolve it");
    }
    // Reached after either warning above as well, so one lifetime can be reported both for its
    // size and for its deviation.
    w.Deviation(name, tau, dev, " ns");
  };

  if (!r.EtlaModel) {
    // The complex component counts as one share beside the sample's. Three components with one
    // fixed leave two free intensities, which are checked; two components with one fixed leave a
    // single one, which is not.
    int freeIntensities = r.ComplexOn && !r.FixCompxContr ? 1 : 0;
    for (int k = 1; k <= SampleCount(r); ++k)
      if (!r.FixInts[k]) ++freeIntensities;
    // One free intensity is the rest of the fixed ones, and a model's
    // intensity is the scale of its whole curve: neither is fitted as a share.
    const bool shares = freeIntensities >= 2 && !model;
    auto intensityChecks = [&](const std::string& name, double ints, double dev, bool free) {
      if (!free || !shares) return;
      // At the edge the deviation is not judged as well: almost any deviation exceeds a value this
      // near 0, and the second warning would add nothing.
      if (std::fabs(ints) < 1e-3) {
        w.Add(kWarnAtLimit, name + " is at 0 %, the edge of its range: the component is not in the spectrum");
      } else {
        w.Deviation(name, ints, dev, " %");
      }
    };
    if (r.ComplexOn) intensityChecks("the complex component's intensity", r.CompxContr, r.DevCompxContr, !r.FixCompxContr);
    for (int k = 1; k <= ComplexCount(r); ++k)
      lifetimeChecks(Indexed("the lifetime of complex item", k), r.CompxTau[k], r.DevCompxTau[k], !r.FixCompxTau[k]);
    for (int k = 1; k <= SampleCount(r); ++k) {
      lifetimeChecks(Indexed("lifetime", k), r.Tau[k], r.DevTau[k], !r.FixTau[k]);
      intensityChecks(Indexed("intensity", k), r.Ints[k], r.DevInts[k], !r.FixInts[k]);
      if (k <= 14 && r.SigmaOn[k] && !r.FixSigma[k]) w.Deviation(Indexed("dispersion", k), r.Sigma[k], r.DevSigma[k], " ns");
    }
  }

  // Components no sample has: the fit's way of mending a resolution that is
  // not its model's, or a background or tail the range does not show.
  if (!model) {
    for (int k = 1; k <= SampleCount(r); ++k) {
      const StandIn kind = StandInOf(r, k);
      if (kind == StandIn::None) continue;
      const double tau = std::fabs(r.Tau[k]), ints = std::fabs(r.Ints[k]);
      const std::string what = Indexed("lifetime", k) + " (" + BriefNumber(tau) + " ns, " + BriefNumber(ints) + " %)";
      if (kind == StandIn::Resolution)
        w.Add(kWarnStandInResolution, what + " is shorter than " + BriefNumber(ShortestSampleLifetime(r)) +
                                          " ns: it stands in for the resolution's shape (try two Gaussians)");
      else
        w.Add(kWarnStandInBackground, what + " is longer than " + BriefNumber(LongestSampleLifetime(r)) +
                                          " ns: it stands in for the background or a long tail");
    }
  }

  // Two lifetimes the spectrum cannot tell apart.
  for (std::size_t i = 0; i < lifetimes.size(); ++i)
    for (std::size_t j = i + 1; j < lifetimes.size(); ++j) {
      const double a = std::fabs(lifetimes[i].Tau), b = std::fabs(lifetimes[j].Tau);
      // The difference is measured against the larger lifetime: 0.200 and 0.210 ns differ by
      // 0.010, within 0.0105, and are reported, while 0.200 and 0.212 ns differ by 0.012, beyond
      // 0.0106. The second condition leaves out a pair of zeros.
      if (std::fabs(a - b) <= 0.05 * std::max(a, b) && std::max(a, b) > 0)
        w.Add(kWarnCloseLifetimes, lifetimes[i].Name + " and " + lifetimes[j].Name + " (" + BriefNumber(a) + " and " +
                                       BriefNumber(b) + " ns) are within 5 % of each other: the spectrum cannot tell "
                                       "them apart");
    }

  if (SourceCount(r) > 0 && !r.FixSourceContr) {
    // Both ends of the percentage are edges, each with a margin of 0.001 %. A contribution there
    // gets this warning in place of the deviation check.
    if (r.SourceContr <= 1e-3 || r.SourceContr >= 100 - 1e-3) {
      w.Add(kWarnAtLimit, "the source contribution is at " + BriefNumber(r.SourceContr) + " %, the edge of its range");
    } else {
      w.Deviation("the source contribution", r.SourceContr, r.DevSourceContr, " %");
    }
  }
  for (int k = 1; k <= SourceCount(r); ++k)
    if (!r.FixSourceTau[k]) w.Deviation(Indexed("source lifetime", k), r.SourceTau[k], r.DevSourceTau[k], " ns");
}

void ModelWarnings(const TParamRecord& r, Warnings& w) {
  if (IsStm(r) || IsThreeStm(r)) {
    auto kappa = [&](const char* name, double value, double dev, bool free) {
      if (!free) return;
      // A rate this near 0 is reported as an edge and its deviation is left unjudged, as for an
      // intensity at 0 %.
      if (std::fabs(value) < 1e-6) {
        w.Add(kWarnAtLimit, std::string(name) + " is at 0, the edge of its range: no trapping is seen");
      } else {
        w.Deviation(name, value, dev, " 1/ns");
      }
    };
    kappa("kappa1", r.ModelPar1, r.DevModelPar1, !r.FixModelPar1);
    if (IsThreeStm(r)) kappa("kappa2", r.ModelPar2, r.DevModelPar2, !r.FixModelPar2);
    if (!r.FixFreeTau()) w.Deviation("the free positron lifetime", r.FreeTau, r.DevFreeTau(), " ns");
  }
  if (IsDtm(r)) {
    if (!r.FixModelPar1) w.Deviation("alpha x 1000", r.ModelPar1, r.DevModelPar1, "");
    if (!r.FixModelPar2) w.Deviation("L+", r.ModelPar2, r.DevModelPar2, " nm");
  }
  for (int k = 1; k <= EsgCount(r); ++k)
    if (!r.FixFWHM[k]) w.Deviation(Indexed("the FWHM of resolution component", k), r.FWHM[k], r.DevFWHM[k], " ns");
  // The first fraction is the rest: judged with the others, through theirs.
  for (int k = 2; k <= EsgCount(r); ++k)
    if (!r.FixESGFract[k])
      w.Deviation(Indexed("the fraction of resolution component", k), r.ESGFract[k], r.DevESGFract[k], " %");
}

}  // namespace

// Empty when every value passed; otherwise the text for the first one that did not.
std::optional<std::string> RunOffReason(const TParamRecord& r) { return FirstRunOff(r); }

// A variance per degree of freedom scatters around 1 with a standard deviation of sqrt(2/dof), and
// five of these are allowed. With 800 degrees of freedom that is 1 + 5 * 0.05 = 1.25. The floor of
// 1 keeps the root defined for a dof of 0 or less.
double VarianceLimit(int dof) { return 1 + 5 * std::sqrt(2.0 / std::max(dof, 1)); }

bool VarianceBeyondStatistics(double fitVariance, int dof) {
  // The negated comparison makes a NaN variance count as beyond the limit. Without degrees of
  // freedom there is nothing to judge, and the answer is false.
  return dof > 0 && !(fitVariance <= VarianceLimit(dof));
}

// Reports from the general to the particular: how the fit ended, then parameters the minimiser
// left undetermined or at an edge, then the values in the record. The first two read the fit's
// state, so it must still hold the last run that produced r.
std::vector<FitWarning> ResultWarnings(const TSpectrumFit& fit, const TParamRecord& r) {
  Warnings w;
  if (fit.StoppedAfterIteration > 0)
    w.Add(kWarnStopped, "the fit was stopped after iteration " + std::to_string(fit.StoppedAfterIteration) +
                            " and did not converge: the values are not those of the minimum");
  if (fit.UnsettledChange != 0)
    w.Add(kWarnUnsettled, "the fit ended after its " + std::to_string(kFitLimits.SecondStageRuns) +
                              " runs of all parameters with the variance still changing (by " +
                              BriefNumber(fit.UnsettledChange) +
                              " in the last): the values may not be those of the minimum; fit again from them");
  if (VarianceBeyondStatistics(r.FitVariance, fit.DegreesOfFreedom))
    w.Add(kWarnPoorFit, "the fit variance " + BriefNumber(r.FitVariance) + " is beyond what the statistics allow for " +
                            std::to_string(fit.DegreesOfFreedom) + " degrees of freedom (at most " +
                            BriefNumber(VarianceLimit(fit.DegreesOfFreedom)) + "): the model does not describe the "
                            "spectrum");

  // The free parameters of the last minimiser call that it could not determine.
  const std::size_t n = fit.LastRun.Variances.size();
  // Variance i is named through entry i, so the block runs only when both lists have the same
  // length; otherwise a warning could name the wrong parameter.
  if (n == fit.Entries.size()) {
    const std::vector<double> cov = MinimizerCovariance(fit.LastRun, static_cast<int>(n));
    for (std::size_t i = 0; i < n; ++i) {
      // The covariance is a flat n by n matrix, so the variance of parameter i sits at i * n + i:
      // with n = 4 and i = 2, at index 10.
      const double v = cov[i * n + i];
      if (!std::isfinite(v)) {
        w.Add(kWarnZeroDeviation, FitEntryName(fit.Entries[i]) + " has no finite deviation: the fit does not "
                                                                 "determine it");
      } else if (!(v > 0)) {
        // A negative variance arrives here too and is reported as a deviation of 0.
        w.Add(kWarnZeroDeviation, FitEntryName(fit.Entries[i]) + " has a deviation of 0: the spectrum does not "
                                                                 "determine it");
      }
    }
  }
  // A search that ran into the edge of what a quantity may be ends there: the
  // spectrum does not hold it at a value of its own.
  for (std::size_t i = 0; i < fit.Entries.size() && i < fit.X.size() && i < fit.Ranges.size(); ++i) {
    const FitEntryKind kind = fit.Entries[i].Kind;
    const EntryRange& range = fit.Ranges[i];
    // Only shifts have a meaningful sign. Other quantities are compared by magnitude, as they may
    // end negative in the search, and for them only the upper edge is tested.
    const bool signedValue = kind == FitEntryKind::ZeroShift || kind == FitEntryKind::EsgShift;
    const double v = signedValue ? fit.X[i] : std::fabs(fit.X[i]);
    // NAN marks a value inside its range. A shift at -5 in a range of -5 to 5 gives the edge -5,
    // and a width of -0.4 with a High of 0.4 gives 0.4.
    const double edge = v >= range.High ? range.High : signedValue && v <= range.Low ? range.Low : NAN;
    if (std::isnan(edge)) continue;
    w.Add(kWarnAtBound, FitEntryName(fit.Entries[i]) + " ended at " + BriefNumber(edge) + ", the edge set by " +
                            range.Why + ": the spectrum does not determine it");
  }
  ComponentWarnings(r, w);
  ModelWarnings(r, w);
  return w.Take();
}

}  // namespace vor
