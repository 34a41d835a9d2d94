// The write-back into the record, without a fit: a loaded and packed set taken
// as the fitted point, so every stored value can be compared with the start.

#include "fit/fit_results.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "fit/fit_spectrum.h"
#include "fit/parameter_table.h"
#include "fit/testing/fit_test_support.h"
#include "model/components.h"

namespace vor {
namespace {

// Loads r, sets the amplitudes from TotalArea, packs, and takes that vector
// as the fitted point with no deviations, or with the covariance `covariance`
// gives (the entries' covariance matrix, row-major) where it is given.
void LoadAsFitted(TSpectrumFit& fit, SpectrumVectors& sv, const TParamRecord& r,
                  const std::function<void(TSpectrumFit&)>& covariance = {}) {
  sv.Counts.assign(static_cast<std::size_t>(r.NbChan) + 20, 10.0);
  LoadModelContext(fit, r, sv);
  fit.Model.TotalArea = 1e6;
  StartAmplitudes(fit.Model);
  PackParameters(fit);
  fit.LastRun = MinimizerResult{};
  fit.LastRun.Variances.assign(fit.X.size(), 0.0);
  UnpackParameters(fit, fit.X, true, true);
  ApplyIntensityConstraints(fit.Model);
  if (covariance) covariance(fit);
  ComputeUncertainties(fit);
}

TParamRecord ComplexRecord() {
  TParamRecord r = testing::TruthRecord({{1.2, 60}}, {{0.38, 70}, {1.5, 30}}, 10, {{0.22, 75}, {0.4, 25}}, 20);
  r.ComplexOn = 1;
  r.NbCompx = 2;
  r.CompxContr = 40;
  r.CompxTau[1] = 0.2;
  r.CompxTau[2] = 0.35;
  r.CompxFract[1] = 30;
  r.CompxFract[2] = 10;
  r.CompxSigmaOn[2] = 1;
  r.CompxSigma[2] = 0.04;
  r.SigmaOn[1] = 1;
  r.Sigma[1] = 0.3;
  r.FixSigma[1] = 0;
  r.Ints[1] = 60;
  r.RightTailOn(2) = 1;  // right tail of ESG 2 on
  r.TauRight(2) = 0.05;
  r.SourceTau[12] = 7.5;   // a slot no component uses
  return r;
}

TEST(WriteBackResults, StoresTheFittedPointInTheRecordsOwnForms) {
  const TParamRecord start = ComplexRecord();
  SpectrumVectors sv;
  TSpectrumFit fit;
  LoadAsFitted(fit, sv, start);
  TParamRecord r = start;
  WriteBackResults(fit, r);

  EXPECT_EQ(r.NbComp, 1);
  EXPECT_EQ(r.NbCompx, 2);
  EXPECT_EQ(r.NbAllComp, 3 + 2);
  EXPECT_NEAR(r.CompxContr, 40, 1e-9);
  EXPECT_NEAR(r.Ints[1], 60, 1e-9);
  // Complex fractions in their normalised form, the last one the reference.
  EXPECT_NEAR(r.CompxFract[1], 75, 1e-9);
  EXPECT_NEAR(r.CompxFract[2], 25, 1e-9);
  EXPECT_EQ(r.FixCompxFract[2], 1);
  // Dispersed entries back as mean lifetime and spread.
  EXPECT_NEAR(r.Tau[1], 1.2, 1e-12);
  EXPECT_NEAR(r.Sigma[1], 0.3, 1e-12);
  EXPECT_NEAR(r.CompxTau[2], 0.35, 1e-12);
  EXPECT_NEAR(r.CompxSigma[2], 0.04, 1e-12);
  EXPECT_EQ(r.CompxSigma[1], 0);
  // Source in percent, every slot of the lifetimes kept, the tail switches too.
  EXPECT_NEAR(r.SourceContr, 10, 1e-9);
  EXPECT_NEAR(r.SourceInts[1], 70, 1e-9);
  EXPECT_EQ(r.SourceTau[12], 7.5);
  EXPECT_EQ(r.RightTailOn(2), 1);
  EXPECT_EQ(r.TauRight(2), 0.05);
  // Resolution: normalised fractions; the reference has no deviations.
  EXPECT_NEAR(r.ESGFract[1], 75, 1e-9);
  EXPECT_NEAR(r.ESGFract[2], 25, 1e-9);
  EXPECT_EQ(r.DevESGFract[1], 0);
  EXPECT_EQ(r.DevESGShift[1], 0);
  EXPECT_EQ(r.FixESGFract[1], 1);
  // Geometry.
  EXPECT_EQ(r.Zero, start.Zero);
  EXPECT_EQ(r.FirstChan, 1);
  EXPECT_EQ(r.LastChan, start.LastChan);
  EXPECT_EQ(r.NbChan, start.NbChan);
  EXPECT_EQ(r.FitVariance, fit.Chisq);
}

TEST(WriteBackResults, ZeroChannelFoldsInTheShiftAndTheRestoreModeKeepsFlags) {
  const TParamRecord start = ComplexRecord();
  SpectrumVectors sv;
  TSpectrumFit fit;
  LoadAsFitted(fit, sv, start);
  fit.Model.ZeroShift = 0.0125;
  fit.Dev.ZeroShift = 0.0025;
  fit.Model.Sample.FixTau[3] = true;  // the plain component, as a fit might leave it
  TParamRecord r = start;
  WriteBackResults(fit, r);
  EXPECT_DOUBLE_EQ(r.Zero, start.Zero + 0.0125 / start.Calibr);
  EXPECT_DOUBLE_EQ(r.DevZero, 0.0025 / start.Calibr);
  EXPECT_EQ(r.FixTau[1], 1);

  fit.RestoreMode = true;
  TParamRecord kept = start;
  WriteBackResults(fit, kept);
  EXPECT_EQ(kept.FixTau[1], start.FixTau[1]);
  EXPECT_EQ(kept.FixESGFract[1], start.FixESGFract[1]);
}

TEST(WriteBackResults, DispersedComponentWithWidthZeroReportsFiniteValues) {
  TParamRecord start = testing::TruthRecord({{0.2, 70}, {0.45, 30}}, {}, 0, {{0.22, 100}}, 20);
  start.SigmaOn[2] = 1;
  start.Sigma[2] = 0;
  start.FixSigma[2] = 0;
  SpectrumVectors sv;
  TSpectrumFit fit;
  // A deviation of 0.01 of the log-normal width alone.
  LoadAsFitted(fit, sv, start, [](TSpectrumFit& f) {
    const std::size_t n = f.X.size();
    f.Covariance.assign(n * n, 0.0);
    for (std::size_t i = 0; i < n; ++i)
      if (f.Entries[i].Kind == FitEntryKind::SampleSigma && f.Entries[i].Index == 2) f.Covariance[i * n + i] = 1e-4;
  });
  TParamRecord r = start;
  WriteBackResults(fit, r);
  EXPECT_EQ(r.Sigma[2], 0);
  // The limit of the general formula for a vanishing width: t x dev(sigma).
  EXPECT_NEAR(r.DevSigma[2], 0.45 * 0.01, 1e-6);
  EXPECT_TRUE(std::isfinite(r.DevTau[2]));
}

TEST(MergeCloseComponents, JoinsNeighboursWithinSevenPercentOnlyWhenTheFitIsGood) {
  struct Case {
    double Tau2;
    double Chisq;
    int Components;
  };
  for (Case c : {Case{0.41, 1.0, 1}, Case{0.41, 1.6, 2}, Case{0.5, 1.0, 2}}) {
    SCOPED_TRACE(c.Tau2);
    TParamRecord start = testing::TruthRecord({{0.40, 50}, {c.Tau2, 50}}, {}, 0, {{0.22, 100}}, 20);
    SpectrumVectors sv;
    TSpectrumFit fit;
    LoadAsFitted(fit, sv, start);
    fit.AutoFound = 2;
    fit.Chisq = c.Chisq;
    const std::size_t before = fit.X.size();
    MergeCloseComponents(fit);
    ASSERT_EQ(fit.Model.Sample.Count, c.Components);
    if (c.Components == 1) {
      EXPECT_NEAR(fit.Model.Sample.Tau[1], 0.5 * (0.40 + c.Tau2), 1e-9);
      EXPECT_NEAR(fit.Model.Sample.Ints[1], 1e6, 1e-3);  // both amplitudes
      EXPECT_EQ(fit.AutoFound, 1);
      EXPECT_EQ(fit.X.size(), before - 2);  // one amplitude and one lifetime fewer
    } else {
      EXPECT_EQ(fit.X.size(), before);
    }
  }
}

TEST(PeakAlignedSpectrum, ShiftsTheCountsByTheFractionOfTheFittedPeak) {
  const TParamRecord truth = testing::TruthRecord({{0.2, 70}, {0.45, 30}}, {}, 0, {{0.22, 100}}, 20);
  testing::FitRun run;
  run.Fit->PeakAlignAtEnd = true;
  run.Run(truth, testing::DrawSpectrum(truth, 500'000, 20, 41));
  const TSpectrumFit& f = *run.Fit;
  const VecType& s = f.AlignedSpectrum;
  int peak = 1;
  for (int ch = 1; ch <= 1000; ++ch)
    if (f.Model.Theory[ch] > f.Model.Theory[peak]) peak = ch;
  EXPECT_LE(std::abs(f.AlignedShift - peak), 1);
  EXPECT_EQ(s[1], s[2]);
  EXPECT_EQ(s[1000], s[999]);
  double sumS = 0, sumY = 0;
  for (int ch = 2; ch <= 999; ++ch) {
    sumS += s[ch];
    sumY += run.Spectrum.Counts[ch];
  }
  EXPECT_NEAR(sumS, sumY, 1e-3 * sumY);
  EXPECT_GT(std::abs(sumS - sumY), 0.0);
}

}  // namespace
}  // namespace vor
