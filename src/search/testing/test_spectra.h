#pragma once
// Spectra for tests and benchmarks that do not share the model's code: an
// event-by-event Monte Carlo (exponential decay time plus Gaussian jitter,
// histogrammed, plus Poisson background) and the closed-form channel content of
// one exponential through one Gaussian, written with std::erfc.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "params/record.h"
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

// One Gaussian of 0.25 ns.
inline std::vector<McGaussian> DefaultResolution() {
  std::vector<McGaussian> r(1);
  r[0].Fraction = 1.0;
  r[0].Fwhm = 0.25;
  return r;
}

struct McSetup {
  int Channels = 1024;
  double Calibr = 0.05;   // ns per channel
  double Zero = 150.3;    // channel of time zero (channel b covers [(b - z) w, (b + 1 - z) w))
  std::vector<McDecay> Decays;
  std::vector<McGaussian> Resolution = DefaultResolution();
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

// Poisson counts about the closed-form channel contents of `mc` (each decay
// through each Gaussian, shift included, Events annihilations in all) plus the
// background; counts + 1 as the reader stores them. The same spectra as
// McSpectrum in distribution, drawn per channel instead of per event.
inline VecType PoissonSpectrum(const McSetup& mc) {
  double decaySum = 0, gaussSum = 0;
  for (const auto& d : mc.Decays) decaySum += d.Weight;
  for (const auto& g : mc.Resolution) gaussSum += g.Fraction;
  VecType mean(static_cast<std::size_t>(mc.Channels) + 21, 0.0), part(mean.size(), 0.0);
  for (const auto& d : mc.Decays)
    for (const auto& g : mc.Resolution) {
      ExpGaussChannels(d.Tau, g.Fwhm, mc.Zero + g.Shift, mc.Calibr, 1, mc.Channels, part);
      const double scale = static_cast<double>(mc.Events) * d.Weight / decaySum * g.Fraction / gaussSum;
      for (int b = 1; b <= mc.Channels; ++b) mean[b] += scale * part[b];
    }
  std::mt19937_64 rng(mc.Seed);
  VecType counts(mean.size(), 0.0);
  for (int b = 1; b <= mc.Channels; ++b) {
    std::poisson_distribution<long> draw(std::max(mean[b] + mc.Background, 1e-12));
    counts[b] = static_cast<double>(draw(rng)) + 1;
  }
  return counts;
}

// Known parameters of a test spectrum in the record's units.
struct McTruth {
  std::vector<McDecay> Sample;  // Weight: intensity in % of the sample
  std::vector<McDecay> Source;  // Weight: intensity in % of the source
  double SourceContr = 0;       // % of all counts
};

// The decays of `truth` as shares of all events.
inline std::vector<McDecay> DecaysOf(const McTruth& truth) {
  std::vector<McDecay> decays;
  const double c = truth.SourceContr / 100;
  for (const auto& d : truth.Sample) decays.push_back({d.Tau, (1 - c) * d.Weight});
  for (const auto& d : truth.Source) decays.push_back({d.Tau, c * d.Weight});
  return decays;
}

// A new parameter set holding the truth: every sample and resolution quantity
// free, the source fixed, the range the whole spectrum, the background the
// flat level the reader's +1 gives.
inline TParamRecord TruthRecord(const McSetup& mc, const McTruth& truth) {
  TParamRecord r = ZeroRecord();
  NewParameterSet(r, false);
  r.CalcMode = CalcMode::Main;
  r.NbChan = mc.Channels;
  r.FirstChan = 1;
  r.LastChan = mc.Channels;
  r.Calibr = mc.Calibr;
  r.Zero = mc.Zero;
  r.Backgr = mc.Background + 1;
  r.NbComp = static_cast<int>(std::min<std::size_t>(truth.Sample.size(), r.Tau.size()));
  for (int k = 1; k <= r.NbComp; ++k) {
    r.Tau[k] = truth.Sample[k - 1].Tau;
    r.Ints[k] = truth.Sample[k - 1].Weight;
    r.FixTau[k] = r.FixInts[k] = 0;
    r.FixSigma[k] = 1;
  }
  r.NbSource = static_cast<int>(std::min<std::size_t>(truth.Source.size(), r.SourceTau.size()));
  r.SourceContr = truth.SourceContr;
  r.FixSourceContr = 1;
  for (int k = 1; k <= r.NbSource; ++k) {
    r.SourceTau[k] = truth.Source[k - 1].Tau;
    r.SourceInts[k] = truth.Source[k - 1].Weight;
    r.FixSourceTau[k] = r.FixSourceInts[k] = 1;
  }
  r.NbESG = static_cast<int>(std::min<std::size_t>(mc.Resolution.size(), r.FWHM.size()));
  double fractions = 0;
  for (const auto& g : mc.Resolution) fractions += g.Fraction;
  for (int k = 1; k <= r.NbESG; ++k) {
    r.FWHM[k] = mc.Resolution[k - 1].Fwhm;
    r.ESGFract[k] = 100 * mc.Resolution[k - 1].Fraction / fractions;
    r.ESGShift[k] = mc.Resolution[k - 1].Shift;
  }
  r.DataFile = "monte-carlo.dat";
  r.SpectrumTitle = "Monte Carlo spectrum";
  r.DataBase = "None";
  return r;
}

// A workspace with the spectrum of `mc` (its decays taken from `truth`; drawn
// per event, or per channel with `poisson`) and the truth as the working record.
inline Workspace WorkspaceFor(McSetup mc, const McTruth& truth, bool poisson = false) {
  mc.Decays = DecaysOf(truth);
  Workspace ws;
  ws.Working = TruthRecord(mc, truth);
  ws.Spectrum.Counts = poisson ? PoissonSpectrum(mc) : McSpectrum(mc);
  ws.Spectrum.CountsCopy = ws.Spectrum.Counts;
  ws.Spectrum.NbChannels = mc.Channels;
  double total = 0;
  for (int k = 1; k <= mc.Channels; ++k) total += ws.Spectrum.Counts[k];
  ws.Working.TotalCounts = total;
  ws.SpectrumFile = "monte-carlo.dat";
  return ws;
}

}  // namespace vor::testing
