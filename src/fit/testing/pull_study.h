#pragma once
// Pull studies of the fit statistics: spectra of exact expected counts with
// Poisson noise (as `vor simulate` draws them), fitted from a start away from
// the truth; per parameter the mean and spread of (fitted - true)/deviation.
// An unbiased fit with honest deviations gives mean 0 and spread 1. Used by a
// test and by the validation program bench/statistic_validate.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "fit/expected_spectrum.h"
#include "fit/testing/fit_test_support.h"

namespace vor::testing {

struct PullCase {
  std::vector<McComponent> Sample;  // free lifetimes and intensities
  double Counts = 0;                // annihilations of all components over all times
  double Background = 0;            // counts per channel, as measured
  // Per sample component, the spread (standard deviation, ns) of its
  // log-normal distribution of lifetimes, free in the fit; 0 or left out:
  // a discrete lifetime. A dispersed component's lifetime is its mean.
  std::vector<double> Spread = {};
  // The resolution; left out: one Gaussian of 0.25 ns. Every FWHM is free,
  // and the fractions and shifts from the second Gaussian on.
  std::vector<McResolution> Resolution = {};
};

inline double SpreadOf(const PullCase& c, int k) {
  return k >= 1 && k <= static_cast<int>(c.Spread.size()) ? c.Spread[static_cast<std::size_t>(k - 1)] : 0.0;
}

// The study's geometry: 1024 channels of 0.025 ns, zero at channel 100.3, one
// Gaussian of 0.25 ns (or c.Resolution); lifetimes, intensities, background,
// zero and FWHM free (and a richer resolution's fractions and shifts).
// The background is the record's: the measured level + 1 per channel.
inline TParamRecord PullTruth(const PullCase& c) {
  const std::vector<McResolution> resolution =
      c.Resolution.empty() ? std::vector<McResolution>{{0.25, 100}} : c.Resolution;
  TParamRecord r = TruthRecord(c.Sample, {}, 0, resolution, c.Background + 1, 1024, 0.025, 100.3);
  for (int k = 2; k <= r.NbESG; ++k) r.FixESGFract[k] = r.FixESGShift[k] = 0;
  for (int k = 1; k <= r.NbComp; ++k)
    if (SpreadOf(c, k) > 0) {
      r.SigmaOn[k] = 1;
      r.Sigma[k] = SpreadOf(c, k);
      r.FixSigma[k] = 0;
    }
  return r;
}

// The start of a study's fit: Perturbed, and each spread 20 % wide.
inline TParamRecord PullStart(const TParamRecord& truth) {
  TParamRecord r = Perturbed(truth);
  for (int k = 1; k <= r.NbComp; ++k)
    if (r.SigmaOn[k]) r.Sigma[k] *= 1.2;
  return r;
}

// Expected counts of channels 1..N as the model integrates them (index 0
// unused, spare channels after N), with c.Background per channel.
inline VecType PullExpectedCounts(const TParamRecord& truth, const PullCase& c) {
  return ExpectedSpectrum(truth, c.Counts, c.Background);
}

// Poisson counts around `mean`, plus the reader's 1 per channel.
inline SpectrumVectors PullSpectrum(const VecType& mean, int channels, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  SpectrumVectors sv;
  sv.NbChannels = channels;
  sv.Counts.assign(static_cast<std::size_t>(channels) + kSpareChannels, 0.0);
  for (int ch = 1; ch <= channels; ++ch) {
    const double m = mean[static_cast<std::size_t>(ch)];
    const long long n = m > 0 ? std::poisson_distribution<long long>(m)(rng) : 0;
    sv.Counts[static_cast<std::size_t>(ch)] = static_cast<double>(n) + 1;
  }
  sv.CountsCopy = sv.Counts;
  return sv;
}

struct PullSeries {
  std::string Name;
  std::vector<double> Pulls;

  double Mean() const {
    double s = 0;
    for (double p : Pulls) s += p;
    return Pulls.empty() ? 0.0 : s / static_cast<double>(Pulls.size());
  }
  double Spread() const {
    if (Pulls.size() < 2) return 0;
    const double m = Mean();
    double s = 0;
    for (double p : Pulls) s += (p - m) * (p - m);
    return std::sqrt(s / static_cast<double>(Pulls.size() - 1));
  }
};

struct PullOutcome {
  // tau k (a dispersed one's mean), I k (with more than one component),
  // spread k (dispersed ones), background, zero, FWHM
  std::vector<PullSeries> Parameters;
  int Failed = 0;                      // fits that ended in an error
  double MeanChisq = 0;
  double Seconds = 0;                  // wall time of the fits
};

// Fits `spectra` spectra (seeds seed0, seed0 + 1, ...) with `statistic` on
// `threads` threads; the outcome does not depend on the number of threads.
inline PullOutcome RunPullStudy(const PullCase& c, FitStatistic statistic, int spectra, int threads,
                                std::uint64_t seed0) {
  const TParamRecord truth = PullTruth(c);
  const VecType mean = PullExpectedCounts(truth, c);
  const int nc = truth.NbComp;
  std::vector<int> dispersed;
  for (int k = 1; k <= nc; ++k)
    if (truth.SigmaOn[k]) dispersed.push_back(k);
  const int ng = truth.NbESG;
  const int np = nc + (nc > 1 ? nc : 0) + static_cast<int>(dispersed.size()) + 3 + (ng > 1 ? 3 * ng - 2 : 0);
  // pulls[i][p]: spectrum i, parameter p; NaN where the deviation is 0.
  std::vector<std::vector<double>> pulls(static_cast<std::size_t>(spectra));
  std::vector<double> chisq(static_cast<std::size_t>(spectra), 0.0);
  std::vector<char> failed(static_cast<std::size_t>(spectra), 0);
  std::atomic<int> next{0};
  auto work = [&] {
    for (int i = next++; i < spectra; i = next++) {
      FitRun run;
      run.Fit->QuietFit = true;
      run.Fit->Statistic = statistic;
      try {
        run.Run(PullStart(truth), PullSpectrum(mean, truth.NbChan, seed0 + static_cast<std::uint64_t>(i)));
      } catch (const std::exception&) {
        failed[static_cast<std::size_t>(i)] = 1;
        continue;
      }
      const TParamRecord& r = run.Result;
      std::vector<double>& p = pulls[static_cast<std::size_t>(i)];
      auto add = [&p](double fitted, double t, double dev) {
        p.push_back(dev > 0 ? (fitted - t) / dev : std::nan(""));
      };
      for (int k = 1; k <= nc; ++k) add(r.Tau[k], truth.Tau[k], r.DevTau[k]);
      if (nc > 1)
        for (int k = 1; k <= nc; ++k) add(r.Ints[k], truth.Ints[k], r.DevInts[k]);
      for (int k : dispersed) add(r.Sigma[k], truth.Sigma[k], r.DevSigma[k]);
      add(r.Backgr, truth.Backgr, r.DevBackgr);
      add(r.Zero, truth.Zero, r.DevZero);
      add(r.FWHM[1], truth.FWHM[1], r.DevFWHM[1]);
      if (ng > 1)
        for (int k = 1; k <= ng; ++k) {
          if (k > 1) add(r.FWHM[k], truth.FWHM[k], r.DevFWHM[k]);
          add(r.ESGFract[k], truth.ESGFract[k], r.DevESGFract[k]);
          if (k > 1) add(r.ESGShift[k], truth.ESGShift[k], r.DevESGShift[k]);
        }
      chisq[static_cast<std::size_t>(i)] = r.FitVariance;
    }
  };
  const auto start = std::chrono::steady_clock::now();
  {
    std::vector<std::jthread> pool;
    for (int t = 1; t < std::max(threads, 1); ++t) pool.emplace_back(work);
    work();
  }
  PullOutcome out;
  out.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  for (int k = 1; k <= nc; ++k) out.Parameters.push_back({(truth.SigmaOn[k] ? "mean tau" : "tau") + std::to_string(k), {}});
  if (nc > 1)
    for (int k = 1; k <= nc; ++k) out.Parameters.push_back({"I" + std::to_string(k), {}});
  for (int k : dispersed) out.Parameters.push_back({"spread" + std::to_string(k), {}});
  out.Parameters.push_back({"background", {}});
  out.Parameters.push_back({"zero", {}});
  out.Parameters.push_back({"FWHM", {}});
  if (ng > 1)
    for (int k = 1; k <= ng; ++k) {
      const std::string n = std::to_string(k);
      if (k > 1) out.Parameters.push_back({"FWHM" + n, {}});
      out.Parameters.push_back({"fraction" + n, {}});
      if (k > 1) out.Parameters.push_back({"shift" + n, {}});
    }
  int fitted = 0;
  for (int i = 0; i < spectra; ++i) {
    if (failed[static_cast<std::size_t>(i)]) {
      ++out.Failed;
      continue;
    }
    ++fitted;
    out.MeanChisq += chisq[static_cast<std::size_t>(i)];
    for (int p = 0; p < np; ++p) {
      const double v = pulls[static_cast<std::size_t>(i)][static_cast<std::size_t>(p)];
      if (!std::isnan(v)) out.Parameters[static_cast<std::size_t>(p)].Pulls.push_back(v);
    }
  }
  if (fitted > 0) out.MeanChisq /= fitted;
  return out;
}

}  // namespace vor::testing
