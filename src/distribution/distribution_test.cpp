// The lifetime distribution on simulated spectra of known truth, and its
// refusals.

#include "distribution/distribution.h"

#include <cmath>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "distribution/nnls.h"
#include "json/testing/simulated_workspace.h"

namespace vor {
namespace {

using ::testing::HasSubstr;
using ::testing::ThrowsMessage;
using vor::testing::SimulatedCase;
using vor::testing::SimulatedWorkspace;

TEST(Nnls, MatchesAHandSolvedProblem) {
  // min |A x - y|^2, x >= 0, with A = [[1, 0], [0, 1], [1, 1]], y = (2, -1, 1):
  // unconstrained x2 < 0; on x2 = 0, x1 = (2 + 1)/2 = 1.5.
  Eigen::MatrixXd a(3, 2);
  a << 1, 0, 0, 1, 1, 1;
  Eigen::VectorXd y(3);
  y << 2, -1, 1;
  const NnlsResult r = SolveNnls(a.transpose() * a, a.transpose() * y);
  EXPECT_TRUE(r.Converged);
  EXPECT_NEAR(r.X(0), 1.5, 1e-12);
  EXPECT_EQ(r.X(1), 0.0);
  // A warm start from an infeasible guess's positive part ends at the same point.
  Eigen::VectorXd start(2);
  start << 0.2, 3.0;
  EXPECT_NEAR(SolveNnls(a.transpose() * a, a.transpose() * y, start).X(0), 1.5, 1e-12);
}

SimulatedCase OrthoPositroniumCase() {
  SimulatedCase c;
  // A 0.16 ns component and a log-normal o-Ps component of mean 2.5 ns and
  // standard deviation 0.5 ns (20 %), 25 % of the sample.
  c.Sample = {{{"intensity", 75}, {"lifetime", 0.16}},
              {{"intensity", 25}, {"lifetime", 2.5}, {"dispersion", 0.5}}};
  c.SourceContr = 8;
  c.Counts = 4e6;
  return c;
}

TEST(Distribution, FindsTheDispersedOrthoPositroniumPeak) {
  Workspace ws = SimulatedWorkspace(OrthoPositroniumCase());
  DistributionOptions o;
  o.Points = 80;
  o.Resamplings = 6;
  const DistributionResult d = ComputeDistribution(ws.Working, ws.Spectrum, o);
  ASSERT_EQ(d.Tau.size(), 80u);
  EXPECT_TRUE(d.AutomaticRegularization);
  EXPECT_GT(d.Regularization, 0);
  ASSERT_GE(d.Peaks.size(), 2u);
  const DistributionPeak& ops = d.Peaks.back();
  EXPECT_TRUE(ops.OrthoPositronium);
  EXPECT_NEAR(ops.Centroid, 2.5, 0.03 * 2.5);
  EXPECT_NEAR(ops.SdTau, 0.5, 0.25 * 0.5);
  EXPECT_NEAR(ops.Area, 25, 2);
  EXPECT_NEAR(ops.RadiusAtCentroid, 0.3228, 0.01);
  EXPECT_GT(ops.DevCentroid, 0);
  EXPECT_NEAR(d.FitVariance, 1.0, 5 * std::sqrt(2.0 / static_cast<double>(d.Residuals.size())));
  // The densities integrate to 100 % over ln tau; the band holds the estimate.
  double sum = 0;
  for (double v : d.Density) sum += v * std::log(d.Tau[1] / d.Tau[0]);
  EXPECT_NEAR(sum, 100, 1e-9);
  for (std::size_t j = 0; j < d.Tau.size(); ++j) EXPECT_LE(d.BandLow[j], d.BandHigh[j]);
  EXPECT_FALSE(d.Radius.empty());
  EXPECT_EQ(d.Radius.size(), d.RadiusDensity.size());
}

TEST(Distribution, MeetsTheValidationCriteriaForNarrowAndBroadOrthoPositronium) {
  // Cases of bench/distribution_validate: a narrow o-Ps peak of 2 % (its feet
  // once ran on as ramps and doubled its width) and a broad one of 30 %. The
  // narrow one's width follows the weight (a log-normal fit of such spectra
  // finds 0.26 to 0.52 ns for 0.4), the broad one's is the data's.
  struct Case {
    double Mean, Rel, Int, Counts;
    bool WidthFollowsTheWeight;
  };
  for (const Case& k : {Case{4.0, 0.10, 2, 1e7, true}, Case{1.5, 0.25, 30, 1e7, false}}) {
    SCOPED_TRACE(k.Mean);
    SimulatedCase c;
    c.Sample = {{{"intensity", 100 - k.Int}, {"lifetime", 0.16}},
                {{"intensity", k.Int}, {"lifetime", k.Mean}, {"dispersion", k.Rel * k.Mean}}};
    c.SourceContr = 8;
    c.Counts = k.Counts;
    c.Channels = 2000;
    c.Calibration = 0.02;
    c.Zero = 150.3;
    c.Seed = 4;
    Workspace ws = SimulatedWorkspace(c);
    DistributionOptions o;
    o.Resamplings = 0;
    const DistributionResult d = ComputeDistribution(ws.Working, ws.Spectrum, o);
    ASSERT_FALSE(d.Peaks.empty());
    const DistributionPeak& ops = d.Peaks.back();
    EXPECT_NEAR(ops.Centroid, k.Mean, 0.03 * k.Mean);
    EXPECT_NEAR(ops.SdTau, k.Rel * k.Mean, 0.25 * k.Rel * k.Mean);
    EXPECT_NEAR(ops.Area, k.Int, 2);
    EXPECT_NEAR(d.FitVariance, 1.0, 3 * std::sqrt(2.0 / static_cast<double>(d.Residuals.size())));
    const double spread = std::abs(ops.SdTauFourfoldWeight - ops.SdTauQuarterWeight) / ops.SdTau;
    if (k.WidthFollowsTheWeight)
      EXPECT_GT(spread, 0.12);
    else
      EXPECT_LT(spread, 0.08);
  }
}

TEST(Distribution, RefinesAMisplacedZeroAndFwhmUnlessHeld) {
  // The set's zero 0.4 channel late and FWHM 4 % wide, as a poor discrete fit
  // may leave them (the truth: zero 100.3, FWHM 0.25 ns).
  Workspace ws = SimulatedWorkspace(OrthoPositroniumCase());
  TParamRecord set = ws.Working;
  set.Zero += 0.4;
  set.FWHM[1] *= 1.04;
  DistributionOptions o;
  o.Points = 60;
  o.Resamplings = 0;
  const DistributionResult d = ComputeDistribution(set, ws.Spectrum, o);
  EXPECT_TRUE(d.FreeResolution);
  EXPECT_NEAR(d.Zero, 100.3, 0.06);
  EXPECT_NEAR(d.FwhmScale * set.FWHM[1], 0.25, 0.0025);
  ASSERT_FALSE(d.Peaks.empty());
  EXPECT_NEAR(d.Peaks.back().Centroid, 2.5, 0.03 * 2.5);
  EXPECT_NEAR(d.FitVariance, 1.0, 5 * std::sqrt(2.0 / static_cast<double>(d.Residuals.size())));

  o.FixResolution = true;
  const DistributionResult held = ComputeDistribution(set, ws.Spectrum, o);
  EXPECT_FALSE(held.FreeResolution);
  EXPECT_EQ(held.Zero, set.Zero);
  EXPECT_EQ(held.FwhmScale, 1.0);
  EXPECT_GT(held.FitVariance, d.FitVariance + 0.1);  // the misplaced resolution shows
}

TEST(Distribution, SeparatesTwoDiscreteComponents) {
  SimulatedCase c;
  c.Sample = {{{"intensity", 60}, {"lifetime", 0.2}}, {{"intensity", 40}, {"lifetime", 0.5}}};
  c.Counts = 4e6;
  Workspace ws = SimulatedWorkspace(c);
  DistributionOptions o;
  o.Points = 60;
  o.Resamplings = 0;
  o.TauMax = 5;
  const DistributionResult d = ComputeDistribution(ws.Working, ws.Spectrum, o);
  ASSERT_EQ(d.Peaks.size(), 2u);
  EXPECT_NEAR(d.Peaks[0].Centroid, 0.2, 0.05 * 0.2);
  EXPECT_NEAR(d.Peaks[1].Centroid, 0.5, 0.05 * 0.5);
  EXPECT_NEAR(d.Peaks[0].Area, 60, 3);
}

TEST(Distribution, PoissonWeightsGiveTheSamePeak) {
  Workspace ws = SimulatedWorkspace(OrthoPositroniumCase());
  DistributionOptions o;
  o.Points = 60;
  o.Resamplings = 0;
  o.Statistic = FitStatistic::Poisson;
  const DistributionResult d = ComputeDistribution(ws.Working, ws.Spectrum, o);
  ASSERT_FALSE(d.Peaks.empty());
  EXPECT_NEAR(d.Peaks.back().Centroid, 2.5, 0.03 * 2.5);
  EXPECT_NEAR(d.FitVariance, 1.0, 5 * std::sqrt(2.0 / static_cast<double>(d.Residuals.size())));
}

TEST(Distribution, RefusesWhatItCannotCompute) {
  Workspace ws = SimulatedWorkspace(OrthoPositroniumCase());
  DistributionOptions o;
  o.Resamplings = 0;
  {
    DistributionOptions bad = o;
    bad.Regularization = -1;
    EXPECT_THAT([&] { ComputeDistribution(ws.Working, ws.Spectrum, bad); },
                ThrowsMessage<DistributionError>(HasSubstr("regularisation weight must be 0 or above, got -1")));
  }
  {
    DistributionOptions bad = o;
    bad.TauMax = 100;  // the window is about 23 ns after time zero
    EXPECT_THAT([&] { ComputeDistribution(ws.Working, ws.Spectrum, bad); },
                ThrowsMessage<DistributionError>(HasSubstr("must lie in the analysed window")));
    bad.TauMax = 0;
    bad.TauMin = 30;
    EXPECT_THAT([&] { ComputeDistribution(ws.Working, ws.Spectrum, bad); },
                ThrowsMessage<DistributionError>(HasSubstr("must lie in the analysed window")));
  }
  {
    SpectrumVectors none;
    EXPECT_THAT([&] { ComputeDistribution(ws.Working, none, o); },
                ThrowsMessage<DistributionError>(HasSubstr("the spectrum has no analysed range")));
    TParamRecord r = ws.Working;
    r.LastChan = r.FirstChan - 1;
    EXPECT_THAT([&] { ComputeDistribution(r, ws.Spectrum, o); },
                ThrowsMessage<DistributionError>(HasSubstr("the spectrum has no analysed range")));
    r.LastChan = r.FirstChan + 50;
    EXPECT_THAT([&] { ComputeDistribution(r, ws.Spectrum, o); },
                ThrowsMessage<DistributionError>(HasSubstr("too short for a grid of 100 points")));
  }
}

}  // namespace
}  // namespace vor
