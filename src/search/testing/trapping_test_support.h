#pragma once
// Trapping-model spectra and starting sets shared by the restart test and the
// validation program: Poisson spectra of the model's exponentials written out
// by hand (not through the model's code), and sets that start a box of rates
// and defect lifetimes away from the truth.

#include <cmath>
#include <vector>

#include "params/record.h"
#include "params/workspace.h"
#include "search/testing/test_spectra.h"

namespace vor::testing {

struct TrapCase {
  const char* Name;
  bool ThreeState;
  double Kappa1, Kappa2;  // 1/ns
  double TauFree;         // ns
  double Tau1, Tau2;      // defect lifetimes, ns
  bool FixTauFree;
  double Counts;
  double Fwhm = 0.23;       // ns
  bool FreeResolution = false;  // FWHM and zero fitted from a start off the truth
  double FwhmStart = 1.15;      // the FWHM's start, times the truth
};

// The spectra: the two-state case of a first-time user (free positron
// lifetime fixed, resolution and zero fitted), and a two- and a three-state
// case with the free lifetime fitted.
inline std::vector<TrapCase> TrapCases() {
  return {
      {"two-state, 5M counts, resolution fitted", false, 1.0, 0, 0.15, 0.25, 0, true, 5e6, 0.25, true},
      // The start a peak's half-height width gave as the resolution.
      {"two-state, resolution started 1.67x wide", false, 1.0, 0, 0.15, 0.25, 0, true, 5e6, 0.25, true, 1.67},
      {"two-state, free lifetime fitted", false, 1.5, 0, 0.16, 0.30, 0, false, 3e6},
      {"three-state", true, 0.8, 1.6, 0.16, 0.28, 0.48, false, 3e6},
  };
}

inline McSetup TrapGeometry(const TrapCase& c, std::uint64_t seed) {
  McSetup mc;
  mc.Channels = 1100;
  mc.Calibr = 0.025;
  mc.Zero = 120.4;
  mc.Resolution = {{1.0, c.Fwhm}};
  mc.Events = static_cast<std::int64_t>(c.Counts);
  mc.Background = 15;
  mc.Seed = seed;
  const double lambdaA = c.Kappa1 + c.Kappa2 + 1 / c.TauFree;
  const double i1 = c.Kappa1 / (lambdaA - 1 / c.Tau1);
  const double i2 = c.ThreeState ? c.Kappa2 / (lambdaA - 1 / c.Tau2) : 0;
  mc.Decays = {{1 / lambdaA, 1 - i1 - i2}, {c.Tau1, i1}};
  if (c.ThreeState) mc.Decays.push_back({c.Tau2, i2});
  return mc;
}

inline SpectrumVectors TrapSpectrum(const TrapCase& c, std::uint64_t seed) {
  SpectrumVectors s;
  const McSetup mc = TrapGeometry(c, seed);
  s.Counts = PoissonSpectrum(mc);
  s.CountsCopy = s.Counts;
  s.NbChannels = mc.Channels;
  return s;
}

// A box of starts: each rate times a factor, each defect lifetime times one.
struct TrapFactors {
  double Kappa1 = 1, Kappa2 = 1, Tau1 = 1, Tau2 = 1;
};

// The model set at the true values times `f`.
inline TParamRecord TrapStart(const TrapCase& c, const TrapFactors& f = {}) {
  const McSetup mc = TrapGeometry(c, 0);
  TParamRecord r = ZeroRecord();
  NewParameterSet(r, false);
  SetModelFlags(r, c.ThreeState ? ModelKind::ThreeStm : ModelKind::Stm);
  r.CalcMode = CalcMode::Primary;
  r.NbChan = mc.Channels;
  r.FirstChan = 1;
  r.LastChan = mc.Channels;
  r.Calibr = mc.Calibr;
  r.Zero = c.FreeResolution ? mc.Zero + 2.3 : mc.Zero;
  r.FixZero = c.FreeResolution ? 0 : 1;
  r.Backgr = mc.Background + 1;
  r.NbESG = 1;
  r.FWHM[1] = c.FreeResolution ? c.Fwhm * c.FwhmStart : c.Fwhm;
  r.ESGFract[1] = 100;
  r.FixFWHM[1] = c.FreeResolution ? 0 : 1;
  r.NbComp = c.ThreeState ? 2 : 1;
  r.Ints[1] = 100;
  r.Tau[1] = c.Tau1 * f.Tau1;
  // As the editor leaves a trapping set: the model computes the intensities,
  // the sample's two rows hold them fixed.
  r.FixTau[1] = 0;
  r.FixInts[1] = r.FixInts[2] = 1;
  r.FixSigma[1] = r.FixSigma[2] = 1;
  if (c.ThreeState) {
    r.Tau[2] = c.Tau2 * f.Tau2;
    r.FixTau[2] = 0;
    r.Ints[2] = 0;
  }
  r.FreeTau = c.TauFree;
  r.FixFreeTau() = c.FixTauFree ? 1 : 0;
  r.ModelPar1 = c.Kappa1 * f.Kappa1;
  r.ModelPar2 = c.ThreeState ? c.Kappa2 * f.Kappa2 : 0;
  r.FixModelPar1 = 0;
  r.FixModelPar2 = c.ThreeState ? 0 : 1;
  r.DataFile = "trapping.dat";
  r.SpectrumTitle = "Simulated trapping spectrum";
  r.DataBase = "None";
  return r;
}

}  // namespace vor::testing
