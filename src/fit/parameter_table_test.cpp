// The parameter table: order, steps, abs rules, loading of the record.

#include "fit/parameter_table.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fit/fit_results.h"
#include "fit/result_checks.h"
#include "model/components.h"

namespace vor {
namespace {

// A new set over 800 channels of 0.025 ns with one free sample component.
TParamRecord BaseRecord() {
  TParamRecord r = ZeroRecord();
  NewParameterSet(r, false);
  r.NbChan = 800;
  r.FirstChan = 1;
  r.LastChan = 800;
  r.Calibr = 0.025;
  r.Zero = 100.0;
  r.FWHM[1] = 0.25;
  r.NbComp = 1;
  r.Tau[1] = 0.4;
  r.Ints[1] = 100;
  r.FixSigma[1] = 1;
  r.Backgr = 10;
  return r;
}

struct Loaded {
  SpectrumVectors Spectrum;
  TSpectrumFit Fit;
};

// Loads r, sets the amplitudes as a fit's start does, and packs.
void LoadAndPack(Loaded& l, const TParamRecord& r) {
  l.Spectrum.Counts.assign(static_cast<std::size_t>(r.NbChan) + 20, 50.0);
  l.Spectrum.NbChannels = r.NbChan;
  LoadModelContext(l.Fit, r, l.Spectrum);
  l.Fit.Model.TotalArea = 1e6;
  StartAmplitudes(l.Fit.Model);
  PackParameters(l.Fit);
}

std::vector<FitEntryKind> Kinds(const TSpectrumFit& fit) {
  std::vector<FitEntryKind> k;
  for (const FitEntry& e : fit.Entries) k.push_back(e.Kind);
  return k;
}

int Position(const TSpectrumFit& fit, FitEntryKind kind, int index) {
  for (std::size_t i = 0; i < fit.Entries.size(); ++i)
    if (fit.Entries[i].Kind == kind && fit.Entries[i].Index == index) return static_cast<int>(i);
  return -1;
}

TEST(PackParameters, EntriesFollowTheTableOrderWithTheirSteps) {
  TParamRecord r = BaseRecord();
  r.NbSource = 1;
  r.SourceTau[1] = 0.38;
  r.SourceInts[1] = 100;
  r.FixSourceInts[1] = 1;
  r.SourceContr = 10;
  r.NbComp = 2;
  r.Tau[1] = 0.2;
  r.Ints[1] = 60;
  r.Tau[2] = 0.5;
  r.Ints[2] = 40;
  r.SigmaOn[2] = 1;
  r.Sigma[2] = 0.05;
  r.FixSigma[2] = 0;
  r.FixDistort = 0;
  r.Distort = 0.01;
  r.NbESG = 2;
  r.ESGFract[1] = 80;
  r.ESGFract[2] = 20;
  r.FWHM[2] = 0.4;
  r.ESGShift[2] = 0.3;
  Loaded l;
  LoadAndPack(l, r);
  const TSpectrumFit& f = l.Fit;
  using K = FitEntryKind;
  // Source group all fixed: one group amplitude; sample group: two free amplitudes.
  const std::vector<K> expected = {K::Linear,    K::Linear,      K::Linear,     K::SourceTau,
                                   K::SampleTau, K::SampleTau,   K::SampleSigma, K::Distortion,
                                   K::ZeroShift, K::EsgFwhm,     K::EsgFraction, K::EsgShift,
                                   K::EsgFwhm};
  EXPECT_EQ(Kinds(f), expected);
  EXPECT_EQ(f.NbLinear, 3);
  const double w = 0.025;
  const TModelContext& c = f.Model;
  struct Step {
    K Kind;
    int Index;
    double Step;
  };
  const Step steps[] = {
      {K::Linear, 1, 1e6 * 1e-4},
      {K::SourceTau, 1, 0.38 * 5e-4 + w * 0.005},
      {K::SampleTau, 2, std::abs(c.Sample.Tau[2]) * 5e-4 + w * 0.005},
      {K::SampleSigma, 2, c.Sample.Sigma[2] * 0.005 + 0.02},
      {K::Distortion, 0, w * 0.01},
      {K::ZeroShift, 0, w * 0.001},
      {K::EsgFraction, 2, 20 * 1e-4 + 1e-4},
      {K::EsgShift, 2, w * 1e-4},
      {K::EsgFwhm, 2, 0.4 * 1e-4 + 1e-4},
  };
  for (const Step& s : steps) {
    const int p = Position(f, s.Kind, s.Index);
    ASSERT_GE(p, 0) << FitEntryName({s.Kind, s.Index});
    EXPECT_NEAR(f.Steps[p], s.Step, 1e-15) << FitEntryName({s.Kind, s.Index});
  }
  // The first-stage accuracy base is the non-linear part of the steps.
  ASSERT_EQ(f.FirstStageAccuracy.size(), f.Steps.size() - 3);
  EXPECT_EQ(f.FirstStageAccuracy[0], f.Steps[3]);
  EXPECT_EQ(f.StartX, f.X);
}

TEST(PackParameters, KappaAbove250EntersAsOneAndNegativeKappaAsItsMagnitude) {
  struct Case {
    double Kappa;
    double Packed;
  };
  for (Case cs : {Case{300, 1.0}, Case{250, 250}, Case{-5, 5}, Case{0.8, 0.8}}) {
    TParamRecord r = BaseRecord();
    r.TrapModel = 1;
    r.NbComp = 2;
    r.Tau[2] = 0.25;
    r.Ints[1] = 100;
    r.Ints[2] = 0;
    r.FixTau[2] = 1;
    r.FixInts[2] = 1;
    r.ModelPar1 = cs.Kappa;
    r.FixModelPar2 = 1;
    r.FreeTau = 0.15;
    Loaded l;
    LoadAndPack(l, r);
    const int p = Position(l.Fit, FitEntryKind::Kappa1, 0);
    ASSERT_GE(p, 0);
    EXPECT_EQ(l.Fit.X[p], cs.Packed) << cs.Kappa;
    EXPECT_EQ(l.Fit.Model.Trap.ModelPar1, cs.Packed) << cs.Kappa;
    EXPECT_GE(Position(l.Fit, FitEntryKind::FreeTau, 0), 0);
    EXPECT_LT(Position(l.Fit, FitEntryKind::Kappa2, 0), 0);
  }
}

TEST(UnpackParameters, SignedQuantitiesKeepTheirSignOthersBecomePositive) {
  TParamRecord r = BaseRecord();
  r.FixDistort = 0;
  r.Distort = -0.02;
  r.NbESG = 2;
  r.ESGFract[2] = 10;
  r.FWHM[2] = 0.4;
  r.ESGShift[2] = -1.5;
  Loaded l;
  LoadAndPack(l, r);
  TSpectrumFit& f = l.Fit;
  const int pd = Position(f, FitEntryKind::Distortion, 0);
  const int ps = Position(f, FitEntryKind::EsgShift, 2);
  const int pw = Position(f, FitEntryKind::EsgFwhm, 2);
  const int pt = Position(f, FitEntryKind::SampleTau, 1);
  ASSERT_TRUE(pd >= 0 && ps >= 0 && pw >= 0 && pt >= 0);
  EXPECT_EQ(f.X[pd], -0.02);
  EXPECT_EQ(f.X[ps], -1.5);
  std::vector<double> x = f.X;
  x[pd] = -0.03;
  x[ps] = -2.0;
  x[pw] = -0.45;
  x[pt] = -0.3;
  UnpackParameters(f, x, false, true);
  EXPECT_EQ(f.Model.Distort, -0.03);
  EXPECT_EQ(f.Model.Esg[2].Shift, -2.0);
  EXPECT_EQ(f.Model.Esg[2].FWHM, 0.45);
  EXPECT_EQ(f.Model.Sample.Tau[1], 0.3);
}

TEST(UnpackParameters, FreeEsgFractionsAreNormalisedWithTheFirstAsReference) {
  TParamRecord r = BaseRecord();
  r.NbESG = 2;
  r.FWHM[2] = 0.4;
  Loaded l;
  LoadAndPack(l, r);
  TSpectrumFit& f = l.Fit;
  EXPECT_TRUE(f.Model.Esg[1].FixFraction) << "the reference is held by the load";
  f.Model.Esg[1].FixFraction = false;
  PackParameters(f);
  const int p1 = Position(f, FitEntryKind::EsgFraction, 1);
  const int p2 = Position(f, FitEntryKind::EsgFraction, 2);
  ASSERT_TRUE(p1 >= 0 && p2 >= 0);
  std::vector<double> x = f.X;
  x[p1] = 30;
  x[p2] = -10;
  UnpackParameters(f, x, false, true);
  EXPECT_NEAR(f.Model.Esg[1].FractionPct, 75.0, 1e-12);
  EXPECT_NEAR(f.Model.Esg[2].FractionPct, 25.0, 1e-12);
}

// Six resolution components with free widths and tails give more free
// quantities than the vector holds; those left out keep their values, and the
// background the second stage appends is still the background.
TEST(UnpackParameters, QuantitiesBeyondTheVectorKeepTheirValues) {
  TParamRecord r = BaseRecord();
  r.NbESG = 6;
  for (int k = 1; k <= 6; ++k) {
    r.FWHM[k] = 0.2 + 0.05 * k;
    r.ESGFract[k] = k == 1 ? 50 : 10;
    r.TauLeft(k) = 0.01 * k;  // tau left
    r.TauRight(k) = 0.02 * k;      // tau right
    r.FixFWHM[k] = r.FixESGFract[k] = r.FixESGShift[k] = 0;
    r.FixTauLeft(k) = r.FixTauRight(k) = 0;
  }
  Loaded l;
  LoadAndPack(l, r);
  TSpectrumFit& f = l.Fit;
  ASSERT_EQ(static_cast<int>(f.X.size()), kMaxFitParameters);
  ASSERT_EQ(Position(f, FitEntryKind::EsgTauRight, 6), -1) << "the last quantity of the walk is left out";
  f.X.push_back(123.0);
  f.Steps.push_back(0.2);
  f.Entries.push_back({FitEntryKind::Background, 0});
  UnpackParameters(f, f.X, true, true);
  EXPECT_EQ(f.Model.Esg[6].TauRight, 0.12);
  EXPECT_EQ(f.Model.Backgr, 123.0);
}

// A search that runs a resolution off (a second Gaussian's FWHM of 37,635 ns,
// a shift of -5.9e6 channels) meets the edge of what each may be, set by the
// spectrum's peak (10 channels of 0.025 ns here): the model sees the edge, a
// value inside is taken bit for bit, and the result says which quantity ended
// at its edge. The next fit from that result (an Auto attempt, a refit of the
// stored set) has the same edges: an edge that followed the widths it bounds
// moved out with them, up to a shift of 5694 channels on a Zn spectrum.
TEST(UnpackParameters, ARunawayIsHeldAtTheEdgeOfWhatItMayBeAndSaysSo) {
  TParamRecord r = BaseRecord();
  r.NbESG = 2;
  r.FWHM[2] = 0.4;
  r.ESGFract[2] = 20;
  r.FixFWHM[2] = r.FixESGFract[2] = r.FixESGShift[2] = 0;
  const auto withPeak = [](Loaded& l, const TParamRecord& set) {
    LoadAndPack(l, set);
    for (int ch = 95; ch <= 104; ++ch) l.Spectrum.Counts[static_cast<std::size_t>(ch)] = 1000;
    l.Spectrum.Counts[90] = 499;  // below half the peak, beside it
    PackParameters(l.Fit);
  };
  const struct {
    FitEntryKind Kind;
    int Index;
    double Value;
  } cases[] = {
      {FitEntryKind::EsgFwhm, 1, 0.2617},
      {FitEntryKind::EsgFwhm, 2, 37635},
      {FitEntryKind::EsgShift, 2, -5.9e6},
  };
  TParamRecord fitted = r;
  for (const char* fit : {"first fit", "the next fit from its result"}) {
    SCOPED_TRACE(fit);
    Loaded l;
    withPeak(l, fitted);
    TSpectrumFit& f = l.Fit;
    EXPECT_DOUBLE_EQ(PeakWidth(f), 0.25);
    for (const auto& c : cases) {
      const int at = Position(f, c.Kind, c.Index);
      ASSERT_GE(at, 0) << FitEntryName({c.Kind, c.Index});
      f.X[static_cast<std::size_t>(at)] = c.Value;
    }
    UnpackParameters(f, f.X, true, true);
    EXPECT_EQ(f.Model.Esg[1].FWHM, 0.2617);
    EXPECT_DOUBLE_EQ(f.Model.Esg[2].FWHM, 1.25);
    EXPECT_DOUBLE_EQ(f.Model.Esg[2].Shift, -30);
    WriteBackResults(f, fitted);
    EXPECT_FALSE(RunOffReason(fitted).has_value()) << *RunOffReason(fitted);
    std::vector<std::string> atBound;
    for (const FitWarning& w : ResultWarnings(f, fitted))
      if (w.Code == std::string(kWarnAtBound)) atBound.push_back(w.Text);
    EXPECT_THAT(atBound, ::testing::ElementsAre(::testing::HasSubstr("ESG shift 2 ended at -30, the edge set by three "
                                                                     "widths of the spectrum's peak"),
                                                ::testing::HasSubstr("ESG FWHM 2 ended at 1.25, the edge set by five "
                                                                     "widths of the spectrum's peak")));
    // The zero stays in the spectrum.
    f.X[static_cast<std::size_t>(Position(f, FitEntryKind::ZeroShift, 0))] = -1e3;
    UnpackParameters(f, f.X, true, true);
    EXPECT_DOUBLE_EQ(f.Model.ZeroShift, (1 - 100.0) * 0.025);
  }
  // A start the user gave beyond an edge is kept; without a peak the edges are
  // the analysed time range and the spectrum's channels.
  TParamRecord wide = r;
  wide.FWHM[2] = 2.0;
  Loaded l;
  withPeak(l, wide);
  EXPECT_DOUBLE_EQ(l.Fit.Model.Esg[2].FWHM, 2.0);
  EXPECT_DOUBLE_EQ(l.Fit.Ranges[static_cast<std::size_t>(Position(l.Fit, FitEntryKind::EsgFwhm, 2))].High, 2.0);
  l.Fit.Counts = nullptr;
  PackParameters(l.Fit);
  EXPECT_DOUBLE_EQ(l.Fit.Ranges[static_cast<std::size_t>(Position(l.Fit, FitEntryKind::EsgFwhm, 2))].High, 20);
  EXPECT_DOUBLE_EQ(l.Fit.Ranges[static_cast<std::size_t>(Position(l.Fit, FitEntryKind::EsgShift, 2))].High, 800);
}

TEST(PackParameters, EverythingFixedButTheBackgroundLeavesOnlyTheAmplitudes) {
  TParamRecord r = BaseRecord();
  r.FixTau[1] = 1;
  r.FixInts[1] = 1;
  r.FixZero = 1;
  r.FixESGFract[1] = 1;
  r.FixFWHM[1] = 1;
  Loaded l;
  LoadAndPack(l, r);
  ASSERT_EQ(l.Fit.X.size(), 1u);
  EXPECT_EQ(l.Fit.Entries[0].Kind, FitEntryKind::Linear);
  EXPECT_TRUE(l.Fit.FirstStageAccuracy.empty());
}

TEST(LoadModelContext, ComplexSubComponentsComeFirstAndDispersionsBecomeLogNormal) {
  TParamRecord r = BaseRecord();
  r.ComplexOn = 1;
  r.NbCompx = 3;
  r.CompxContr = 40;
  r.FixCompxContr = 0;
  const double taus[3] = {0.2, 0.3, 0.5};
  const double fractions[3] = {30, 50, 40};
  for (int k = 1; k <= 3; ++k) {
    r.CompxTau[k] = taus[k - 1];
    r.CompxFract[k] = fractions[k - 1];
    r.FixCompxFract[k] = 0;
  }
  r.CompxSigmaOn[2] = 1;
  r.CompxSigma[2] = 0.06;
  r.NbComp = 1;
  r.Tau[1] = 1.2;
  r.Ints[1] = 60;
  r.SigmaOn[1] = 1;
  r.Sigma[1] = 0.3;
  r.FixSigma[1] = 0;
  r.FixBackgr = 1;
  r.LeftTailOn(2) = 1;  // left tail of ESG 2: not loaded, only one ESG
  r.RightTailOn(1) = 1;      // right tail of ESG 1 on
  r.TauRight(1) = 0.1;
  SpectrumVectors sv;
  sv.Counts.assign(820, 1.0);
  TSpectrumFit fit;
  LoadModelContext(fit, r, sv);
  const TModelContext& c = fit.Model;
  ASSERT_EQ(c.Sample.Count, 4);
  EXPECT_EQ(c.Sample.Ints[1], 40);
  EXPECT_FALSE(c.Sample.FixInts[1]);
  EXPECT_EQ(c.Sample.Ints[2], 0);
  EXPECT_TRUE(c.Sample.FixInts[2]);
  EXPECT_TRUE(c.Sample.FixInts[3]);
  EXPECT_TRUE(c.Complex.FixFract[3]);
  EXPECT_FALSE(c.Complex.FixFract[1]);
  EXPECT_TRUE(c.Sample.FixSigma[1]) << "no dispersion: fixed";
  // Log-normal form of the plain component: sigma = sqrt(ln(1 + (s/t)^2)).
  const double sigma = std::sqrt(std::log(1 + 0.25 * 0.25));
  EXPECT_NEAR(c.Sample.Sigma[4], sigma, 1e-12);
  EXPECT_NEAR(c.Sample.Tau[4], 1.2 * std::exp(-sigma * sigma / 2), 1e-12);
  EXPECT_EQ(c.Sample.Ints[4], 60);
  EXPECT_TRUE(c.Esg[1].RightTailOn);
  EXPECT_FALSE(c.Esg[1].LeftTailOn);
  EXPECT_EQ(c.Esg[1].TauRight, 0.1);
  EXPECT_EQ(c.ZeroShift, 0);
  EXPECT_TRUE(c.FixBackgr);
  EXPECT_TRUE(c.SavedFixBackgr);
  EXPECT_EQ(fit.FitLastChan, 800);
  EXPECT_NEAR(c.Complex.FractPct[1], 25.0, 1e-9);
}

TEST(LoadModelContext, ClampsCountsAndRangeOfADamagedRecord) {
  TParamRecord r = BaseRecord();
  r.NbComp = 99;
  r.NbSource = -3;
  r.NbESG = 12;
  r.FirstChan = -5;
  r.LastChan = 5000;
  SpectrumVectors sv;
  sv.Counts.assign(820, 1.0);
  TSpectrumFit fit;
  LoadModelContext(fit, r, sv);
  EXPECT_EQ(fit.Model.Sample.Count, kMaxGroup);
  EXPECT_EQ(fit.Model.Source.Count, 0);
  EXPECT_EQ(fit.Model.NbESG, kMaxEsg);
  EXPECT_EQ(fit.Model.FirstChan, 1);
  EXPECT_EQ(fit.Model.LastChan, 800);
}

}  // namespace
}  // namespace vor
