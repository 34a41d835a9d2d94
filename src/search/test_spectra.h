#pragma once
// Spectra for tests and benchmarks that do not share the model's code: an
// event-by-event Monte Carlo (exponential decay time plus Gaussian jitter,
// histogrammed, plus Poisson background) and the closed-form channel content of
// one exponential through one Gaussian, written with std::erfc.

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "params/workspace.h"

namespace vor::testing {

struct McDecay {
  double Tau;     // ns
  double Weight;  // share of the events, any scale
};

struct McGaussian {
  double Fraction;     // share, any scale
  double Fwhm;         // ns
  double Shift = 0.0;  // channels
};

struct McSetup {
  int Channels = 1024;
  double Calibr = 0.05;   // ns per channel
  double Zero = 150.3;    // channel of time zero (channel b covers [(b - z) w, (b + 1 - z) w))
  std::vector<McDecay> Decays;
  std::vector<McGaussian> Resolution{{1.0, 0.25}};
  std::int64_t Events = 1'000'000;
  double Background = 0;  // mean counts per channel
  std::uint64_t Seed = 1;
};

// Counts + 1 per channel (as the spectrum reader stores them), channels
// 1..Channels, with 20 spare zero elements after the last.
inline VecType McSpectrum(const McSetup& mc) {
  std::mt19937_64 rng(mc.Seed);
  std::vector<double> decayWeights, gaussWeights;
  for (const auto& d : mc.Decays) decayWeights.push_back(d.Weight);
  for (const auto& g : mc.Resolution) gaussWeights.push_back(g.Fraction);
  std::discrete_distribution<int> pickDecay(decayWeights.begin(), decayWeights.end());
  std::discrete_distribution<int> pickGauss(gaussWeights.begin(), gaussWeights.end());
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  std::normal_distribution<double> normal(0.0, 1.0);

  VecType counts(static_cast<std::size_t>(mc.Channels) + 21, 0.0);
  for (std::int64_t i = 0; i < mc.Events; ++i) {
    const McDecay& d = mc.Decays[static_cast<std::size_t>(pickDecay(rng))];
    const McGaussian& g = mc.Resolution[static_cast<std::size_t>(pickGauss(rng))];
    const double sigma = g.Fwhm / (2 * std::sqrt(2 * std::log(2.0)));
    const double t = -d.Tau * std::log(1 - uniform(rng)) + sigma * normal(rng);
    const double position = t / mc.Calibr + mc.Zero + g.Shift;
    const long b = static_cast<long>(std::floor(position));
    if (b >= 1 && b <= mc.Channels) counts[static_cast<std::size_t>(b)] += 1;
  }
  if (mc.Background > 0) {
    std::poisson_distribution<int> noise(mc.Background);
    for (int b = 1; b <= mc.Channels; ++b) counts[b] += noise(rng);
  }
  for (int b = 1; b <= mc.Channels; ++b) counts[b] += 1;
  return counts;
}

// Probability that an exponential decay of lifetime tau (ns) plus a Gaussian
// error of the given FWHM is recorded later than time t (ns).
inline double ExpGaussSurvival(double t, double tau, double fwhm) {
  const double sigma = fwhm / (2 * std::sqrt(2 * std::log(2.0)));
  const double prompt = 0.5 * std::erfc(t / (sigma * std::sqrt(2.0)));
  const double lambda = 1 / tau;
  const double arg = (sigma * lambda - t / sigma) / std::sqrt(2.0);
  const double decay = 0.5 * std::exp(0.5 * sigma * sigma * lambda * lambda - lambda * t) * std::erfc(arg);
  return prompt + decay;
}

// Channel contents of one unit-area exponential through one Gaussian, for
// channels first..last of a spectrum with zero channel z and width w.
inline void ExpGaussChannels(double tau, double fwhm, double z, double w, int first, int last,
                             VecType& out) {
  for (int b = first; b <= last; ++b)
    out[b] = ExpGaussSurvival((b - z) * w, tau, fwhm) - ExpGaussSurvival((b + 1 - z) * w, tau, fwhm);
}

}  // namespace vor::testing
