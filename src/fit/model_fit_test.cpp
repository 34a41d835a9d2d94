// Fits of spectra simulated from each physical model's own closed forms (the
// exponentials with the model's rates and intensities, or the diffusion mode
// sum, through a Gaussian resolution with Poisson noise) must recover the
// model parameters within three reported deviations.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "fit/fit_results.h"
#include "fit/fit_spectrum.h"
#include "fit/parameter_table.h"
#include "model/etla.h"
#include "model/resolution.h"
#include "model/testing/model_test_context.h"
#include "model/trapping.h"

namespace vor {
namespace {

using namespace model_spectrum;

// A record with the geometry above, one fixed Gaussian, no source, free
// background, and nothing else fitted.
TParamRecord BaseRecord() {
  // Everything that could be fitted is set up as fixed here, so a test gets its free parameters by
  // writing 0 into the matching flags after this call. A flag cleared earlier would be lost, since
  // each test assigns the whole record.
  TParamRecord r = ZeroRecord();
  r.NbChan = kChannels;
  r.FirstChan = 1;
  // The range ends ten channels before the last one Simulate fills, so those counts lie outside
  // it.
  r.LastChan = kChannels - 10;
  r.Calibr = kCalibr;
  r.Zero = kZero;
  r.FixZero = 1;
  r.Backgr = kBackground;
  r.FixDistort = 1;
  r.NbESG = 1;
  // Component arrays are used from index 1, so the single Gaussian sits in slot 1 and carries the
  // full 100 percent.
  r.FWHM[1] = kFwhm;
  r.ESGFract[1] = 100;
  r.FixFWHM[1] = r.FixESGFract[1] = r.FixESGShift[1] = 1;
  for (int k = 1; k <= 6; ++k) r.FixTauRight(k) = r.FixTauLeft(k) = 1;
  for (int k = 1; k <= 14; ++k) r.FixTau[k] = r.FixInts[k] = r.FixSigma[k] = 1;
  r.FixModelPar1 = r.FixModelPar2 = 1;
  r.FixFreeTau() = 1;
  return r;
}

// Counts (each + 1, as read) of sum a_k exp(tau_k) through the Gaussian.
SpectrumVectors Simulate(const std::vector<ExpTerm>& terms, unsigned seed) {
  const std::vector<long> counts = PoissonCounts(terms, seed);
  SpectrumVectors s;
  // Index 0 and the spare channels past kChannels keep the value 0, while a simulated channel
  // without counts holds 1.
  s.Counts.assign(kChannels + kSpareChannels, 0.0);
  for (int ch = 1; ch <= kChannels; ++ch) s.Counts[ch] = static_cast<double>(counts[ch]) + 1;
  // The copy has to follow the loop, or it would hold zeros.
  s.CountsCopy = s.Counts;
  s.NbChannels = kChannels;
  return s;
}

// Works on a copy, so the start record stays as the test built it and the fitted values come back
// in the returned one. The order is fixed: the context is loaded from record and spectrum, fitted,
// and then written back.
TParamRecord Fit(const TParamRecord& start, SpectrumVectors& spectrum) {
  TParamRecord r = start;
  TSpectrumFit fit;
  fit.QuietFit = true;
  LoadModelContext(fit, r, spectrum);
  PrepareAndFit(fit);
  WriteBackResults(fit, r);
  return r;
}

// One parameter to compare with its true value. Value and Dev are functions, not member pointers,
// because some quantities are plain fields and others, such as DevFreeTau(), are reached through a
// call.
struct Recovered {
  const char* Name;
  double Truth;
  std::function<double(const TParamRecord&)> Value;
  std::function<double(const TParamRecord&)> Dev;
};

void ExpectWithinThreeDeviations(const TParamRecord& r, const std::vector<Recovered>& checks,
                                 const std::string& model) {
  for (const Recovered& c : checks) {
    const double v = c.Value(r), d = c.Dev(r);
    // An infinite deviation would satisfy the three-deviation bound below for any finite value, so
    // it is ruled out here.
    EXPECT_TRUE(std::isfinite(v) && std::isfinite(d)) << model << " " << c.Name;
    // A zero deviation would still pass the bound below if the value equalled the truth exactly.
    EXPECT_GT(d, 0) << model << " " << c.Name << " has no deviation";
    EXPECT_LE(std::fabs(v - c.Truth), 3 * d)
        << model << " " << c.Name << ": fitted " << v << " +- " << d << ", true " << c.Truth;
  }
}

TEST(ModelFit, TwoStateTrappingRecoversKappaAndLifetimes) {
  const double kappa1 = 1.5, tauFree = 0.16, tau1 = 0.30;
  // The two exponentials of the model, written out.
  const double free = kappa1 + 1 / tauFree, i1 = kappa1 / (free - 1 / tau1);
  // Here free is 1.5 + 6.25 = 7.75, giving a lifetime of about 0.129, and i1 is 1.5 / (7.75 -
  // 3.333), about 0.340. The two weights sum to 1.
  SpectrumVectors s = Simulate({{1 / free, 1 - i1}, {tau1, i1}}, 7);

  TParamRecord r = BaseRecord();
  SetModelFlags(r, ModelKind::Stm);
  r.NbComp = 1;
  r.Ints[1] = 100;
  // The free parameters start away from the truth (0.33 for 0.30, 0.18 for 0.16, 1.0 for 1.5), so
  // the fit has to move them to pass.
  r.Tau[1] = 0.33;
  r.FixTau[1] = 0;
  r.FreeTau = 0.18;
  r.FixFreeTau() = 0;
  r.ModelPar1 = 1.0;
  r.FixModelPar1 = 0;
  const TParamRecord out = Fit(r, s);
  ExpectWithinThreeDeviations(
      out,
      {{"kappa1", kappa1, [](auto& x) { return x.ModelPar1; }, [](auto& x) { return x.DevModelPar1; }},
       {"tau free", tauFree, [](auto& x) { return x.FreeTau; }, [](auto& x) { return x.DevFreeTau(); }},
       {"tau1", tau1, [](auto& x) { return x.Tau[1]; }, [](auto& x) { return x.DevTau[1]; }}},
      "STM");
  // The stored fraction must follow from the fitted parameters, not the true ones, so it is
  // recomputed from the output record.
  EXPECT_NEAR(out.TrapFract1, TrappingIntensities(0, out.ModelPar1, out.FreeTau, 0, out.Tau[1], false).I1,
              1e-12);
  // Wide deviations would make the check above easy to meet, so the quality of the fit is bounded
  // separately.
  EXPECT_LT(out.FitVariance, 1.2);
}

TEST(ModelFit, ThreeStateTrappingRecoversBothKappas) {
  const double kappa1 = 0.8, kappa2 = 1.6, tauFree = 0.16, tau1 = 0.28, tau2 = 0.48;
  const double free = kappa1 + kappa2 + 1 / tauFree;
  const double i1 = kappa1 / (free - 1 / tau1), i2 = kappa2 / (free - 1 / tau2);
  // With free = 8.65, i1 is about 0.158 and i2 about 0.244, which leaves about 0.599 for the
  // shortest lifetime, 1 / 8.65.
  SpectrumVectors s = Simulate({{1 / free, 1 - i1 - i2}, {tau1, i1}, {tau2, i2}}, 11);

  TParamRecord r = BaseRecord();
  SetModelFlags(r, ModelKind::ThreeStm);
  r.NbComp = 2;
  r.Ints[1] = 100;
  r.Ints[2] = 0;
  // Both trapped lifetimes are given their true values and stay fixed from BaseRecord; only the
  // kappas and the free lifetime are fitted.
  r.Tau[1] = tau1;
  r.Tau[2] = tau2;
  r.FreeTau = 0.19;
  r.FixFreeTau() = 0;
  // The kappas start on opposite sides of their true values, 0.5 below 0.8 and 2.2 above 1.6.
  r.ModelPar1 = 0.5;
  r.ModelPar2 = 2.2;
  r.FixModelPar1 = r.FixModelPar2 = 0;
  const TParamRecord out = Fit(r, s);
  ExpectWithinThreeDeviations(
      out,
      {{"kappa1", kappa1, [](auto& x) { return x.ModelPar1; }, [](auto& x) { return x.DevModelPar1; }},
       {"kappa2", kappa2, [](auto& x) { return x.ModelPar2; }, [](auto& x) { return x.DevModelPar2; }},
       {"tau free", tauFree, [](auto& x) { return x.FreeTau; }, [](auto& x) { return x.DevFreeTau(); }}},
      "3STM");
  EXPECT_LT(out.FitVariance, 1.2);
}

TEST(ModelFit, DiffusionTrappingRecoversAlphaAndDiffusionLength) {
  const double alphaX1000 = 1500, lPlus = 180, tauBulk = 0.15, tauTrap = 0.34, diameter = 0.6;
  // The mode sum, every mode as its own exponential.
  const DiffusionModesResult m = DiffusionModes(lPlus, alphaX1000, tauTrap, tauBulk, diameter);
  // The loop below includes mode m.N, so passing this means at least 12 exponentials.
  ASSERT_GT(m.N, 10);
  std::vector<ExpTerm> modes;
  // A Lambda of 5e9 becomes a lifetime of 0.2, on the same scale as tauBulk and tauTrap.
  for (int j = 0; j <= m.N; ++j) modes.push_back({1e9 / m.Lambda[j], m.P[j]});
  SpectrumVectors s = Simulate(modes, 5);

  TParamRecord r = BaseRecord();
  SetModelFlags(r, ModelKind::Dtm);
  r.NbComp = 2;
  r.Ints[1] = 100;
  r.Ints[2] = 0;
  r.Tau[1] = tauBulk;
  r.Tau[2] = tauTrap;
  r.KeyValue = diameter;
  // ModelPar1 holds alpha x 1000 and ModelPar2 holds L+, the reverse of the order in which
  // DiffusionModes takes them.
  r.ModelPar1 = 1100;
  r.ModelPar2 = 230;
  r.FixModelPar1 = r.FixModelPar2 = 0;
  const TParamRecord out = Fit(r, s);
  ExpectWithinThreeDeviations(
      out,
      {{"alpha x 1000", alphaX1000, [](auto& x) { return x.ModelPar1; },
        [](auto& x) { return x.DevModelPar1; }},
       {"L+", lPlus, [](auto& x) { return x.ModelPar2; }, [](auto& x) { return x.DevModelPar2; }}},
      "DTM");
  const DiffusionModesResult fitted = DiffusionModes(out.ModelPar2, out.ModelPar1, tauTrap, tauBulk, diameter);
  // The fitted values go through the same mode sum with the same fixed lifetimes and diameter, so
  // agreement to rounding is expected.
  EXPECT_DOUBLE_EQ(out.TrapFract1, fitted.SumP);
  EXPECT_DOUBLE_EQ(out.TrapFract2, fitted.It);
  EXPECT_LT(out.FitVariance, 1.2);
  EXPECT_EQ(out.NbAllComp, 2);  // both sample entries draw the model curve
}

TEST(ModelFit, EtlaRecoversThePsRelaxation) {
  // Kind "1 phase": Ps in slot 1, one plain e+ component in slot 2.
  const EtlaTruth truth;
  const double tauInf = truth.TauInf, tau0 = truth.Tau0, invGamma = truth.InvGamma;
  const double psShare = truth.PsShare, tauPlain = truth.TauPlain;
  const std::vector<ExpTerm> terms = truth.Terms();
  SpectrumVectors s = Simulate(terms, 3);

  TParamRecord r = BaseRecord();
  SetModelFlags(r, ModelKind::Etla);
  r.EtlaKind() = 0;
  r.StoredPsSlots() = 1;
  r.StoredLocalizingSlots() = 0;
  r.StoredPlainSlots() = 1;
  r.NbComp = 2;
  // Unlike in the other models, the intensities are free here and start at 20 and 80.
  r.Ints[1] = 20;
  r.Ints[2] = 80;
  r.FixInts[1] = r.FixInts[2] = 0;
  // This lifetime starts at its true value and stays fixed; only the one in slot 2 is freed.
  r.Tau[1] = tauInf;
  r.Tau[2] = 0.22;
  r.FixTau[2] = 0;
  // The parameter is stored as tauInf / tau(0) - 1, so this start stands for a tau(0) of 1.4. The
  // check below converts the truth the same way.
  r.CompxTau[1] = tauInf / 1.4 - 1;  // the working form
  r.FixCompxTau[1] = 0;
  r.Sigma[1] = 2;
  r.FixSigma[1] = 0;
  // EthaInf is stored transformed, so 0.5 would become 3, whereas Etha0 and IoIp are stored as
  // they are.
  r.EthaInf() = 2 / truth.EthaInf - 1;
  r.Etha0() = truth.Etha0;
  r.IoIp() = truth.IoIp;
  const TParamRecord out = Fit(r, s);
  ExpectWithinThreeDeviations(
      out,
      {{"tau(0) working form", tauInf / tau0 - 1, [](auto& x) { return x.CompxTau[1]; },
        [](auto& x) { return x.DevCompxTau[1]; }},
       {"1/gamma", invGamma, [](auto& x) { return x.Sigma[1]; }, [](auto& x) { return x.DevSigma[1]; }},
       {"Ps intensity", 100 * psShare, [](auto& x) { return x.Ints[1]; }, [](auto& x) { return x.DevInts[1]; }},
       {"e+ lifetime", tauPlain, [](auto& x) { return x.Tau[2]; }, [](auto& x) { return x.DevTau[2]; }}},
      "ETLA");
  EXPECT_LT(out.FitVariance, 1.2);
  EXPECT_EQ(out.NbAllComp, 0);  // no component curves to plot
}

}  // namespace
}  // namespace vor
