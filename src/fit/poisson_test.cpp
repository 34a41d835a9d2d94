// The Poisson statistic: its residuals against the deviance computed in long
// double, the amplitudes at the likelihood's maximum, the refusal of negative
// counts, starts whose model lies below zero, and a small pull study beside
// the Neyman statistic.

#include "fit/poisson.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "fit/expected_spectrum.h"
#include "fit/result_checks.h"
#include "fit/testing/pull_study.h"
#include "model/components.h"

namespace vor {
namespace {

using testing::FitRun;
using testing::TruthRecord;

// sign(mu - n) sqrt(2 (mu - n + n ln(n/mu)) / v) in long double; close to
// mu = n by the series of n (d - ln(1 + d)), d = (mu - n)/n, whose terms lose
// nothing to cancellation.
double ReferenceResidual(double n, double mu, double v) {
  long double dev = 2.0L * mu;
  if (n > 0) {
    const long double d = (static_cast<long double>(mu) - n) / n;
    long double h = 0;
    if (std::abs(d) < 0.5L) {
      long double p = d * d;
      for (int k = 2; k < 200; ++k, p *= -d) h += p / k;
    } else {
      h = d - std::log(static_cast<long double>(mu) / n);
    }
    dev = 2.0L * n * h;
  }
  const long double r = std::sqrt(std::max(dev, 0.0L) / v);
  return static_cast<double>(mu > n ? r : -r);
}

// Channels of the cases as a spectrum and a model, for the batch form.
struct Channels {
  SpectrumVectors Sv;
  TSpectrumFit Fit;

  Channels(const std::vector<double>& counts, const std::vector<double>& mu, double v) {
    const int n = static_cast<int>(counts.size());
    const TParamRecord r = TruthRecord({{0.3, 100}}, {}, 0, {{0.22, 100}}, 0, n);
    Sv.Counts.assign(static_cast<std::size_t>(n) + kSpareChannels + 1, 1.0);
    for (int k = 0; k < n; ++k) Sv.Counts[static_cast<std::size_t>(k) + 1] = counts[k] + 1;
    Sv.VarianceFactor = v;
    Fit.Statistic = FitStatistic::Poisson;
    LoadModelContext(Fit, r, Sv);
    PrepareMeasuredCounts(Fit);
    for (int k = 0; k < n; ++k) Fit.Model.Theory[static_cast<std::size_t>(k) + 1] = mu[k] + 1;
  }
};

TEST(PoissonResidual, IsTheSignedDevianceOfEachChannel) {
  struct Case {
    double N, Mu, V;
  };
  const Case cases[] = {
      {10, 10, 1},       {10, 12, 1},       {10, 8, 1},          {1, 0.2, 1},      {1, 5, 1},
      {3, 2.5, 2},       {0, 3, 1},         {0, 1e-9, 1},        {0, 0, 1},        {2.5, 2.4, 1},
      {1e6, 1e6 + 1, 1}, {1e6, 1e6 - 30, 1}, {1e6, 1e6 * (1 + 2e-5), 1}, {50, 50 * (1 - 1e-3), 1},
      {7, 1e-12, 1},     {4e4, 4.1e4, 0.5},
  };
  std::vector<double> counts, mu;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "n " << c.N << " mu " << c.Mu << " v " << c.V);
    const double want = ReferenceResidual(c.N, c.Mu, c.V);
    const double got = PoissonResidual(c.N, c.Mu, 1 / std::sqrt(c.V));
    EXPECT_NEAR(got, want, 1e-12 * std::abs(want) + 1e-13);
    if (c.V == 1) {
      counts.push_back(c.N);
      mu.push_back(c.Mu);
    }
  }
  // The fit's form over a whole range gives the same values for the model
  // values it holds, T = mu + 1.
  Channels ch(counts, mu, 1);
  std::vector<double> f(counts.size());
  PoissonResiduals(ch.Fit, f);
  for (std::size_t k = 0; k < counts.size(); ++k)
    EXPECT_NEAR(f[k], PoissonResidual(counts[k], (mu[k] + 1) - 1, 1), 1e-12 * std::abs(f[k]) + 1e-13) << k;
}

// A model at or below 0 where counts were measured cannot have given them:
// the residual is the guard the line search caps at, never NaN. Where nothing
// was counted, a negative model still rises in the sum of squares.
TEST(PoissonResidual, ModelBelowZeroGivesTheGuardWhereCountsWereMeasured) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double N, Mu, Want;
  };
  const Case cases[] = {
      {5, 0, kResidualGuard},  {5, -1, kResidualGuard}, {0.5, -1e-300, kResidualGuard},
      {5, nan, kResidualGuard}, {5, inf, kResidualGuard}, {0, nan, kResidualGuard},
      {0, -2, -2},             {0, -1e40, -kResidualGuard},
  };
  std::vector<double> counts, mu;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "n " << c.N << " mu " << c.Mu);
    EXPECT_EQ(PoissonResidual(c.N, c.Mu, 1), c.Want);
    counts.push_back(c.N);
    mu.push_back(c.Mu);
  }
  Channels ch(counts, mu, 1);
  std::vector<double> f(counts.size());
  PoissonResiduals(ch.Fit, f);
  for (std::size_t k = 0; k < counts.size(); ++k) EXPECT_EQ(f[k], cases[k].Want) << k;
}

TEST(PrepareMeasuredCounts, RefusesANegativeCountOfTheRangeOnly) {
  Channels ch({4, 0, 1, 2}, {1, 1, 1, 1}, 1);
  TSpectrumFit& fit = ch.Fit;
  ch.Sv.Counts[3] = -2;  // a count of -3 as read
  fit.Model.FirstChan = 1;
  fit.Model.LastChan = 4;
  EXPECT_THAT([&] { PrepareMeasuredCounts(fit); },
              ::testing::ThrowsMessage<VorError>(::testing::HasSubstr("channel 3 holds the count -3")));
  fit.Model.FirstChan = 4;
  EXPECT_NO_THROW(PrepareMeasuredCounts(fit));
  EXPECT_EQ(fit.Measured[1], 4);
  EXPECT_EQ(fit.MeasuredInverse[1], 0.25);
  EXPECT_EQ(fit.MeasuredInverse[2], 0);
  fit.Statistic = FitStatistic::Neyman;
  fit.Model.FirstChan = 1;
  EXPECT_NO_THROW(PrepareMeasuredCounts(fit));
  EXPECT_TRUE(fit.Measured.empty());
}

// One 0.3 ns component of 2e5 counts over 600 channels with `background`
// counts per channel, drawn with Poisson noise, and one first-stage
// evaluation: the amplitude and the background come from the likelihood.
struct FirstStage {
  SpectrumVectors Sv;
  TSpectrumFit Fit;
  std::vector<double> F;

  FirstStage(double background, double startBackground, std::uint64_t seed) {
    testing::PullCase pc{{{0.3, 100}}, 2e5, background};
    TParamRecord r = TruthRecord({{0.3, 100}}, {}, 0, {{0.22, 100}}, startBackground + 1, 600);
    const VecType mean = testing::PullExpectedCounts(r, pc);
    Sv = testing::PullSpectrum(mean, 600, seed);
    Fit.Statistic = FitStatistic::Poisson;
    LoadModelContext(Fit, r, Sv);
    TModelContext& c = Fit.Model;
    c.TotalArea = 2e5;
    PrepareMeasuredCounts(Fit);
    for (int ch = 1; ch <= 600; ++ch) Sv.Counts[ch] = std::sqrt(Sv.Counts[ch]);
    StartAmplitudes(c);
    PackParameters(Fit);
    Fit.FirstStage = true;
    F.assign(600, 0.0);
    Evaluate();
  }
  void Evaluate() {
    std::vector<double> x(Fit.X.begin() + Fit.NbLinear, Fit.X.end());
    FitFunction(Fit, x, F);
  }
  // d(-ln L)/d(amplitude) and d(-ln L)/d(background) = sum (1 - n/mu) B.
  std::pair<double, double> Score() const {
    const TModelContext& c = Fit.Model;
    double sa = 0, sb = 0;
    for (int ch = c.FirstChan; ch <= c.LastChan; ++ch) {
      const double mu = c.Theory[ch] - 1;
      const double g = 1 - Fit.Measured[ch] / mu;
      sa += g * c.Basis[0][ch];
      sb += g;
    }
    return {sa, sb};
  }
};

TEST(SolvePoissonAmplitudes, ReachesTheLikelihoodMaximumFromAColdAndAWarmStart) {
  for (double background : {0.5, 3.0, 40.0}) {
    SCOPED_TRACE(background);
    FirstStage st(background, background, 7);
    // At the maximum the score vanishes. Relative to the scale of its terms
    // (the basis curve sums to 1 per unit amplitude, 600 background channels).
    auto [sa, sb] = st.Score();
    EXPECT_NEAR(sa, 0, 1e-7);
    EXPECT_NEAR(sb, 0, 1e-6 * 600);
    // The count-weighted mean is the likelihood's: the fitted counts sum to
    // the measured ones when the background is free.
    double total = 0, model = 0;
    for (int ch = 1; ch <= 600; ++ch) {
      total += st.Fit.Measured[ch];
      model += st.Fit.Model.Theory[ch] - 1;
    }
    EXPECT_NEAR(model, total, 1e-6 * total);
    // Again from the solution, with the amplitude started 3 % off.
    st.Fit.PoissonStart[0] *= 1.03;
    st.Evaluate();
    std::tie(sa, sb) = st.Score();
    EXPECT_NEAR(sa, 0, 1e-5);
    EXPECT_NEAR(sb, 0, 1e-4 * 600);
  }
}

// A spectrum without background: the likelihood's background is the reader's
// 1 per channel at the least, which the solve holds it at.
TEST(SolvePoissonAmplitudes, BackgroundStaysWhereTheModelCanGiveTheCounts) {
  FirstStage st(0, 5, 3);
  EXPECT_GE(st.Fit.Model.Backgr, 1);
  EXPECT_LT(st.Fit.Model.Backgr, 1.01);
  for (double v : st.F) {
    ASSERT_FALSE(std::isnan(v));
    EXPECT_LT(std::abs(v), 10);
  }
}

// Counts that a negative amplitude describes exactly (a 0.3 ns component of
// 2e5 counts, one of 2 ns of -4e3, 30 per channel): the solve reaches that
// optimum, restarts from it, and hands the fit the amplitudes of the rule for
// negative ones, as the Neyman solve does.
TEST(SolvePoissonAmplitudes, ANegativeOptimumIsReachedBeforeTheRuleReplacesIt) {
  TParamRecord r = TruthRecord({{0.3, 50}, {2.0, 50}}, {}, 0, {{0.22, 100}}, 31, 600);
  TParamRecord shortOnly = TruthRecord({{0.3, 100}}, {}, 0, {{0.22, 100}}, 0, 600);
  TParamRecord longOnly = TruthRecord({{2.0, 100}}, {}, 0, {{0.22, 100}}, 0, 600);
  const VecType a = ExpectedSpectrum(shortOnly, 2e5, 30), b = ExpectedSpectrum(longOnly, 4e3, 0);
  SpectrumVectors sv;
  sv.Counts.assign(600 + kSpareChannels + 1, 0.0);
  for (int ch = 1; ch <= 600; ++ch) {
    ASSERT_GT(a[ch] - b[ch], 0) << ch;
    sv.Counts[ch] = a[ch] - b[ch] + 1;
  }
  TSpectrumFit fit;
  fit.Statistic = FitStatistic::Poisson;
  LoadModelContext(fit, r, sv);
  fit.Model.TotalArea = 1.96e5;
  PrepareMeasuredCounts(fit);
  for (int ch = 1; ch <= 600; ++ch) sv.Counts[ch] = std::sqrt(sv.Counts[ch]);
  StartAmplitudes(fit.Model);
  PackParameters(fit);
  ASSERT_EQ(fit.NbLinear, 2);
  fit.FirstStage = true;
  std::vector<double> f(600);
  std::vector<double> x(fit.X.begin() + fit.NbLinear, fit.X.end());
  FitFunction(fit, x, f);
  ASSERT_EQ(fit.PoissonStart.size(), 3u);
  EXPECT_NEAR(fit.PoissonStart[0], 2e5, 2e5 * 1e-6);
  EXPECT_NEAR(fit.PoissonStart[1], -4e3, 4e3 * 1e-5);
  EXPECT_NEAR(fit.PoissonStart[2], 31, 1e-5);
  // The rule: the negative one at 1 % of TotalArea, then both scaled to it.
  EXPECT_NEAR(fit.X[0] + fit.X[1], 1.96e5, 1e-6);
  EXPECT_NEAR(fit.X[1] / fit.X[0], 1.96e3 / 2e5, 1e-9);
}

// Starts whose model lies at or below zero where counts were measured: the
// background of the record at 0 (the reader's 1 missing), the zero channel 30
// channels late. The fit still ends at the truth.
TEST(FitSpectrum, PoissonFitFromAModelBelowZeroConverges) {
  const testing::PullCase pc{{{0.2, 70}, {0.5, 30}}, 4e5, 2};
  const TParamRecord truth = testing::PullTruth(pc);
  const SpectrumVectors sv = testing::PullSpectrum(testing::PullExpectedCounts(truth, pc), truth.NbChan, 5);
  struct Start {
    const char* Name;
    double Backgr;
    double ZeroShift;
    bool Restore;  // second stage only, as a series restarts a file
  };
  const Start starts[] = {{"background 0", 0, 0, false},
                          {"background 0, zero late", 0, 30, false},
                          {"second stage from background 0.5", 0.5, 0, true}};
  for (const Start& s : starts) {
    SCOPED_TRACE(s.Name);
    TParamRecord start = truth;
    start.Backgr = s.Backgr;
    start.Zero += s.ZeroShift;
    FitRun run;
    run.Fit->Statistic = FitStatistic::Poisson;
    run.Fit->QuietFit = true;
    run.Fit->RestoreMode = s.Restore;
    run.Run(start, sv);
    const TParamRecord& r = run.Result;
    for (double v : run.Fit->Residuals) ASSERT_FALSE(std::isnan(v));
    EXPECT_LT(r.FitVariance, 1.3);
    EXPECT_NEAR(r.Backgr, truth.Backgr, 4 * r.DevBackgr);
    EXPECT_NEAR(r.Zero, truth.Zero, 4 * r.DevZero);
    // A start this far off may end with the components in the other order.
    const int shorter = r.Tau[1] < r.Tau[2] ? 1 : 2;
    EXPECT_NEAR(r.Tau[shorter], truth.Tau[1], 4 * r.DevTau[shorter]);
    EXPECT_NEAR(r.Tau[3 - shorter], truth.Tau[2], 4 * r.DevTau[3 - shorter]);
  }
}

// A model held below the counts (the background fixed at 0, the reader's 1
// per channel missing) is no fit to report: it fails, or runs off.
TEST(FitSpectrum, PoissonFitThatCannotReachTheCountsFails) {
  const testing::PullCase pc{{{0.3, 100}}, 2e5, 2};
  const TParamRecord truth = testing::PullTruth(pc);
  const SpectrumVectors sv = testing::PullSpectrum(testing::PullExpectedCounts(truth, pc), truth.NbChan, 9);
  TParamRecord start = truth;
  start.Backgr = 0;
  start.FixBackgr = 1;
  FitRun run;
  run.Fit->Statistic = FitStatistic::Poisson;
  // Either the fit ends where the model gives 0 below measured counts, or
  // (the resolution held within the range) its lifetime runs off.
  try {
    run.Run(start, sv);
  } catch (const VorError& e) {
    EXPECT_THAT(e.what(), ::testing::HasSubstr("no poisson fit can end there"));
    return;
  }
  const std::optional<std::string> ranOff = RunOffReason(run.Result);
  ASSERT_TRUE(ranOff.has_value());
  EXPECT_THAT(*ranOff, ::testing::HasSubstr("beyond the longest lifetime"));
}

// A small pull study: the Neyman background lies far below the truth at 2
// counts per channel, the Poisson one does not, and its deviations have the
// spread of its errors. 40 spectra give the mean pull to about 0.16.
TEST(FitSpectrum, PoissonFitIsUnbiasedWhereNeymanIsNot) {
  const testing::PullCase pc{{{0.30, 100}}, 2e5, 2};
  const testing::PullOutcome neyman = testing::RunPullStudy(pc, FitStatistic::Neyman, 40, 2, 100);
  const testing::PullOutcome poisson = testing::RunPullStudy(pc, FitStatistic::Poisson, 40, 2, 100);
  ASSERT_EQ(neyman.Failed, 0);
  ASSERT_EQ(poisson.Failed, 0);
  ASSERT_EQ(poisson.Parameters.size(), 4u);  // tau1, background, zero, FWHM
  EXPECT_EQ(poisson.Parameters[1].Name, "background");
  EXPECT_LT(neyman.Parameters[1].Mean(), -8);
  for (const testing::PullSeries& p : poisson.Parameters) {
    SCOPED_TRACE(p.Name);
    ASSERT_EQ(p.Pulls.size(), 40u);
    EXPECT_LT(std::abs(p.Mean()), 0.5);
    EXPECT_GT(p.Spread(), 0.75);
    EXPECT_LT(p.Spread(), 1.3);
  }
  // The deviance per degree of freedom of channels holding about 3 counts.
  EXPECT_GT(poisson.MeanChisq, 1.0);
  EXPECT_LT(poisson.MeanChisq, 1.25);
}

}  // namespace
}  // namespace vor
