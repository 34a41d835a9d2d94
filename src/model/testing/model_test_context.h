#pragma once
// Contexts the model tests share.

#include <algorithm>
#include <random>
#include <vector>

#include "model/context.h"
#include "model/etla.h"
#include "model/resolution.h"

namespace vor {

// Channels 1..nbChan, all analysed, one Gaussian of `fwhm` and no distortion;
// work vectors sized and the erfc table built.
inline TModelContext GaussianTestContext(int nbChan, double calibr, double zero, double fwhm) {
  TModelContext ctx;
  ctx.Calibr = calibr;
  ctx.Zero = ctx.ZeroChan = zero;
  ctx.NbChan = nbChan;
  ctx.FirstChan = 1;
  ctx.LastChan = nbChan;
  ctx.NbESG = 1;
  ctx.Esg[1].FWHM = fwhm;
  ctx.Esg[1].Fraction = ctx.Esg[1].FractionPct = 100;
  ctx.FixDistort = true;
  SizeWorkVectors(ctx, nbChan);
  BuildErfcCorrectionTable(ctx);
  return ctx;
}

// The ETLA layout: one Ps slot (tau(inf) 2 ns, tau(0) 1 ns), one localizing
// e+ slot and plain components after it, on top of the geometry of `base`.
inline TModelContext EtlaTestContext(int kind, TModelContext base = {}) {
  TModelContext ctx = std::move(base);
  ctx.Etla.On = true;
  ctx.Etla.Kind = kind;
  ctx.Etla.PsSlots = kind == 4 ? 0 : kind >= 2 ? 2 : 1;
  ctx.Etla.LocalizingSlots = 1;
  ctx.Etla.PlainSlots = 1;
  ctx.Sample.Count = 4;
  ctx.Sample.Tau[1] = 2.0;
  ctx.Etla.R[1] = 1.0;        // tau(0) = 1 ns
  ctx.Etla.InvGamma[1] = 5;   // slow enough that every ortho rate stays below 4/ns
  ctx.Etla.EInf = 2 / 0.6 - 1;  // etha(inf) = 0.6
  ctx.Etla.Etha0 = 0.9;
  ctx.Etla.IoIp = 3;
  ctx.Etla.SecondPhase = 0.25;
  ctx.Etla.SecondPhaseTau = 1.5;
  for (int k = 2; k <= 4; ++k) {
    ctx.Sample.Tau[k] = 0.1 * k + 0.1;
    ctx.Etla.R[k] = 0.5;
    ctx.Etla.InvGamma[k] = 0.05;
  }
  return ctx;
}

// The sum of the terms' amplitudes: 1 for a unit-area curve.
inline double AmplitudeSum(const std::vector<ExpTerm>& terms) {
  double s = 0;
  for (const ExpTerm& t : terms) s += t.Amplitude;
  return s;
}

// Mean counts per channel 1..nbChan (index 0 unused) of `counts` x sum a_k
// exp(tau_k) through the context's resolution, plus `background`.
inline std::vector<double> MeanCounts(TModelContext& ctx, const std::vector<ExpTerm>& terms,
                                      double counts, double background) {
  std::vector<double> mean(ctx.NbChan + 1, background);
  VecType one(ctx.NbChan + kSpareChannels, 0.0);
  for (const ExpTerm& t : terms) {
    ResolutionSum(ctx, 1, ctx.NbChan, t.Tau, 0, true, one);
    for (int ch = 1; ch <= ctx.NbChan; ++ch) mean[ch] += counts * t.Amplitude * one[ch];
  }
  return mean;
}

// The model spectra the fit tests simulate: 1100 channels of 0.025 ns, the
// zero at channel 120.4, one Gaussian of 0.23 ns, 3e6 counts on a background
// of 15 per channel.
namespace model_spectrum {

inline constexpr int kChannels = 1100;
inline constexpr double kCalibr = 0.025;
inline constexpr double kZero = 120.4;
inline constexpr double kFwhm = 0.23;
inline constexpr double kCounts = 3e6;
inline constexpr double kBackground = 15;

// Poisson counts of channels 1..kChannels (index 0 unused) of sum a_k
// exp(tau_k) through the Gaussian, drawn in channel order from `seed`.
inline std::vector<long> PoissonCounts(const std::vector<ExpTerm>& terms, unsigned seed) {
  TModelContext ctx = GaussianTestContext(kChannels, kCalibr, kZero, kFwhm);
  const std::vector<double> mean = MeanCounts(ctx, terms, kCounts, kBackground);
  std::mt19937 rng(seed);
  std::vector<long> counts(kChannels + 1, 0);
  for (int ch = 1; ch <= kChannels; ++ch) {
    std::poisson_distribution<long> p(std::max(mean[ch], 1e-9));
    counts[ch] = p(rng);
  }
  return counts;
}

}  // namespace model_spectrum

// The fits' ETLA truth: kind "1 phase", Ps with tau(inf) 2.5 ns, tau(0)
// 1.2 ns, 1/gamma 3 ns, etha(inf) 0.5, etha(0) 0.8, Io/Ip 3, holding 30 %,
// and a plain e+ component of 0.2 ns: the Poisson series of the relaxing
// ortho- and para-Ps populations beside one exponential.
struct EtlaTruth {
  double TauInf = 2.5, Tau0 = 1.2, InvGamma = 3, EthaInf = 0.5, Etha0 = 0.8, IoIp = 3;
  double PsShare = 0.3, TauPlain = 0.2;
  std::vector<ExpTerm> Terms() const {
    TModelContext ctx = EtlaTestContext(0);
    ctx.Etla.LocalizingSlots = 0;
    ctx.Sample.Tau[1] = TauInf;
    ctx.Etla.R[1] = TauInf / Tau0 - 1;
    ctx.Etla.InvGamma[1] = InvGamma;
    ctx.Etla.EInf = 2 / EthaInf - 1;
    ctx.Etla.Etha0 = Etha0;
    ctx.Etla.IoIp = IoIp;
    std::vector<ExpTerm> terms{{TauPlain, 1 - PsShare}};
    for (const ExpTerm& t : EtlaComponentTerms(ctx, 1)) terms.push_back({t.Tau, PsShare * t.Amplitude});
    return terms;
  }
};

}  // namespace vor
