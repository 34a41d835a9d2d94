#pragma once
// Test spectra drawn event by event from the parameters of a record, with no
// code shared with the model: each event picks a component by its share of the
// counts, a decay time -tau ln(U), a resolution Gaussian by its fraction and a
// Gaussian jitter, and lands in channel floor(t / w + Zero + shift). A Poisson
// background is added per channel, then 1 per channel as the spectrum reader
// does. Used by the fit's tests, benchmark and validation program.

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "params/record.h"
#include "params/workspace.h"

namespace vor::testing {

// What is drawn: the record's plain sample components, source components
// (SourceContr % of the events), resolution components, Zero, Calibr, NbChan,
// and `background` counts per channel (the record's Backgr is not read, so a
// test can start the fit elsewhere).
inline SpectrumVectors DrawSpectrum(const TParamRecord& truth, std::int64_t events, double background,
                                    std::uint64_t seed) {
  struct Share {
    double Tau, Weight;
  };
  std::vector<Share> decays;
  const double c = truth.NbSource > 0 ? truth.SourceContr / 100 : 0.0;
  double sampleSum = 0, sourceSum = 0;
  for (int k = 1; k <= truth.NbComp; ++k) sampleSum += truth.Ints[k];
  for (int k = 1; k <= truth.NbSource; ++k) sourceSum += truth.SourceInts[k];
  for (int k = 1; k <= truth.NbComp; ++k) decays.push_back({truth.Tau[k], (1 - c) * truth.Ints[k] / sampleSum});
  for (int k = 1; k <= truth.NbSource; ++k)
    decays.push_back({truth.SourceTau[k], c * truth.SourceInts[k] / sourceSum});
  std::vector<double> dw, gw;
  for (const Share& s : decays) dw.push_back(s.Weight);
  for (int k = 1; k <= truth.NbESG; ++k) gw.push_back(truth.ESGFract[k]);

  std::mt19937_64 rng(seed);
  std::discrete_distribution<int> pickDecay(dw.begin(), dw.end());
  std::discrete_distribution<int> pickGauss(gw.begin(), gw.end());
  std::exponential_distribution<double> unitExp(1.0);
  std::normal_distribution<double> jitter(0.0, 1.0);

  SpectrumVectors sv;
  const int n = truth.NbChan;
  sv.NbChannels = n;
  sv.Counts.assign(static_cast<std::size_t>(n) + 20, 0.0);
  const double fwhmToSigma = 1.0 / (2.0 * std::sqrt(2.0 * std::log(2.0)));
  for (std::int64_t i = 0; i < events; ++i) {
    const Share& d = decays[static_cast<std::size_t>(pickDecay(rng))];
    const int g = pickGauss(rng) + 1;
    const double t = d.Tau * unitExp(rng) + truth.FWHM[g] * fwhmToSigma * jitter(rng);
    const double pos = t / truth.Calibr + truth.Zero + truth.ESGShift[g];
    const double b = std::floor(pos);
    if (b >= 1 && b <= n) sv.Counts[static_cast<std::size_t>(b)] += 1;
  }
  if (background > 0) {
    std::poisson_distribution<long> noise(background);
    for (int b = 1; b <= n; ++b) sv.Counts[static_cast<std::size_t>(b)] += static_cast<double>(noise(rng));
  }
  for (int b = 1; b <= n; ++b) sv.Counts[static_cast<std::size_t>(b)] += 1;
  sv.CountsCopy = sv.Counts;
  return sv;
}

}  // namespace vor::testing
