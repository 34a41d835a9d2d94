// The two-stage fit on Monte Carlo spectra of known parameters, and the
// behaviour of its lines, Stop and Cancel.

#include "fit/fit_spectrum.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "base/error.h"
#include "fit/parameter_table.h"
#include "fit/result_checks.h"
#include "fit/testing/fit_test_support.h"
#include "fit/testing/pull_study.h"
#include "model/components.h"

namespace vor {
namespace {

using testing::FitRun;
using testing::McComponent;
using testing::McResolution;
using testing::Perturbed;
using testing::TruthRecord;

struct AccuracyCase {
  const char* Name;
  std::vector<McComponent> Sample;
  std::vector<McComponent> Source;
  double SourceContr;
  std::vector<McResolution> Resolution;
  std::int64_t Events;
  std::uint64_t Seed;
};

// Fitted lifetimes and intensities within 3 of their reported deviations of
// the truth, fit variance within 0.9 to 1.1.
TEST(FitSpectrum, MonteCarloSpectraGiveTheTruthWithinTheirDeviations) {
  const AccuracyCase cases[] = {
      {"one component", {{0.30, 100}}, {}, 0, {{0.22, 100}}, 1'000'000, 11},
      {"two components", {{0.18, 70}, {0.45, 30}}, {}, 0, {{0.22, 100}}, 2'000'000, 12},
      {"three with o-Ps", {{0.16, 55}, {0.40, 35}, {2.5, 10}}, {}, 0, {{0.22, 100}}, 3'000'000, 13},
      {"fixed source", {{0.20, 75}, {0.50, 25}}, {{0.38, 100}}, 11, {{0.22, 100}}, 2'000'000, 14},
      {"two Gaussians", {{0.20, 70}, {0.45, 30}}, {}, 0, {{0.22, 80}, {0.45, 20}}, 2'000'000, 15},
  };
  const double background = 20;
  for (const AccuracyCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TParamRecord truth = TruthRecord(c.Sample, c.Source, c.SourceContr, c.Resolution, background);
    const SpectrumVectors sv = testing::DrawSpectrum(truth, c.Events, background, c.Seed);
    FitRun run;
    run.Run(Perturbed(truth), sv);
    const TParamRecord& r = run.Result;
    const FitDeviations& dev = run.Fit->Dev;
    ASSERT_EQ(r.NbComp, truth.NbComp);
    for (int k = 1; k <= r.NbComp; ++k) {
      SCOPED_TRACE(k);
      EXPECT_GT(r.DevTau[k], 0);
      if (r.NbComp > 1) {
        EXPECT_GT(r.DevInts[k], 0);
      }
      EXPECT_LE(std::abs(r.Tau[k] - truth.Tau[k]), 3 * r.DevTau[k]) << r.Tau[k] << " +- " << r.DevTau[k];
      EXPECT_LE(std::abs(r.Ints[k] - truth.Ints[k]), 3 * r.DevInts[k]) << r.Ints[k] << " +- " << r.DevInts[k];
    }
    EXPECT_GE(r.FitVariance, 0.9);
    EXPECT_LE(r.FitVariance, 1.1);
    EXPECT_LE(std::abs(r.Backgr - background), 3 * r.DevBackgr) << r.Backgr << " +- " << r.DevBackgr;
    if (c.SourceContr > 0) {
      EXPECT_NEAR(r.SourceContr, c.SourceContr, 1e-9);
      EXPECT_EQ(r.DevSourceContr, 0);
    }
    if (c.Resolution.size() > 1) {
      EXPECT_LE(std::abs(r.FWHM[2] - 0.45), 3 * r.DevFWHM[2]) << r.FWHM[2] << " +- " << r.DevFWHM[2];
    }
    EXPECT_EQ(dev.SampleTau[1], r.DevTau[1]);
  }
}

// A fit entry's reported deviation is the root of its covariance diagonal;
// the one-at-a-time estimate is the root of its direction sum, and is what the
// record gets with covariance deviations switched off.
TEST(ComputeUncertainties, DeviationsOfFitEntriesComeFromTheCovarianceOrTheDirectionSums) {
  const TParamRecord truth = TruthRecord({{0.2, 70}, {0.45, 30}}, {}, 0, {{0.22, 100}}, 20);
  const SpectrumVectors sv = testing::DrawSpectrum(truth, 500'000, 20, 31);
  for (bool covariance : {true, false}) {
    SCOPED_TRACE(covariance);
    FitRun run;
    run.Fit->CovarianceDeviations = covariance;
    run.Run(Perturbed(truth), sv);
    const TSpectrumFit& f = *run.Fit;
    const std::vector<double> diag = CovarianceDeviations(f);
    for (std::size_t e = 0; e < f.Entries.size(); ++e) {
      const double expected = covariance ? diag[e] : std::sqrt(f.LastRun.Variances[e]);
      if (f.Entries[e].Kind == FitEntryKind::SampleTau) {
        EXPECT_NEAR(run.Result.DevTau[f.Entries[e].Index], expected, 1e-9 * expected);
        EXPECT_NEAR(f.DirectionDev.SampleTau[f.Entries[e].Index], std::sqrt(f.LastRun.Variances[e]),
                    1e-9 * expected);
      }
      if (f.Entries[e].Kind == FitEntryKind::Background) {
        EXPECT_NEAR(run.Result.DevBackgr, expected, 1e-9 * expected);
      }
    }
  }
}

TEST(IterationLine, NumberTakesFourCharactersAndChisqThirteen) {
  struct Case {
    int J;
    double Chisq;
    const char* Line;
  };
  const Case cases[] = {
      {1, 1.0234567, "     ITERATION    1         CHISQ =      1.023457"},
      {12, 123.4, "     ITERATION   12         CHISQ =    123.400000"},
      {1234, 0.5, "     ITERATION 1234         CHISQ =      0.500000"},
  };
  for (const Case& c : cases) EXPECT_EQ(IterationLine(c.J, c.Chisq), c.Line);
}

class FitBehaviour : public ::testing::Test {
 protected:
  void SetUp() override {
    truth_ = TruthRecord({{0.20, 70}, {0.45, 30}}, {}, 0, {{0.22, 100}}, 20);
    spectrum_ = testing::DrawSpectrum(truth_, 500'000, 20, 21);
  }
  // The truth with every lifetime, the zero and the resolution fixed.
  TParamRecord NonLinearFixed() const {
    TParamRecord r = truth_;
    for (int k = 1; k <= r.NbComp; ++k) r.FixTau[k] = 1;
    r.FixZero = 1;
    r.FixFWHM[1] = 1;
    r.FixESGFract[1] = 1;
    return r;
  }
  TParamRecord truth_ = ZeroRecord();
  SpectrumVectors spectrum_;
};

TEST_F(FitBehaviour, IterationNumbersContinueAndTheLastLinesComeTwice) {
  FitRun run;
  run.Run(Perturbed(truth_), spectrum_);
  const auto& lines = run.Out.Lines;
  ASSERT_GE(lines.size(), 6u);
  ASSERT_EQ(lines.size() % 2, 0u);
  const int pairs = static_cast<int>(lines.size() / 2);
  for (int p = 0; p < pairs; ++p) {
    EXPECT_EQ(lines[2 * p], " ");
    const int number = p + 1 < pairs ? p + 1 : pairs - 1;
    EXPECT_EQ(lines[2 * p + 1].substr(0, 19), IterationLine(number, 0).substr(0, 19)) << p;
  }
  EXPECT_EQ(lines[lines.size() - 1], lines[lines.size() - 3]);
  EXPECT_EQ(lines.back(), IterationLine(pairs - 1, run.Result.FitVariance));
}

TEST_F(FitBehaviour, StopStillGivesResultsWithDeviations) {
  FitRun run;
  run.Control.StopRequested = true;
  run.Run(Perturbed(truth_), spectrum_);
  // One minimiser call per stage, then the repeated last lines.
  EXPECT_EQ(run.Out.Lines.size(), 6u);
  for (int k = 1; k <= 2; ++k) {
    EXPECT_GT(run.Result.DevTau[k], 0);
    EXPECT_GT(run.Result.DevInts[k], 0);
  }
  EXPECT_GT(run.Result.FitVariance, 0);
}

TEST_F(FitBehaviour, CancelAbortsWithoutResults) {
  FitRun run;
  int evaluationsAtCancel = -1;
  run.Out.OnLine = [&](const std::string& line) {
    if (line.find("ITERATION") != std::string::npos && evaluationsAtCancel < 0) {
      evaluationsAtCancel = run.Fit->Evaluations;
      run.Control.RequestCancel();
    }
  };
  EXPECT_THROW(run.Run(Perturbed(truth_), spectrum_), CancelledError);
  EXPECT_LE(run.Fit->Evaluations, evaluationsAtCancel + 1);
  EXPECT_FALSE(run.Fit->ResultsComputed);
  // The counts are counts again, not the fit's standard deviations.
  for (int ch = 1; ch <= truth_.NbChan; ++ch)
    ASSERT_NEAR(run.Spectrum.Counts[ch], spectrum_.Counts[ch], 1e-9 * spectrum_.Counts[ch]) << ch;
}

// A range without a channel to spare is refused before the first evaluation;
// one more channel is a fit.
TEST_F(FitBehaviour, ARangeOfNoMoreChannelsThanFreeParametersIsRefused) {
  FitRun whole;
  whole.Run(Perturbed(truth_), spectrum_);
  const int free = static_cast<int>(whole.Fit->X.size());  // the background appended
  ASSERT_GE(free, 5);
  const int first = static_cast<int>(truth_.Zero) - 2;
  for (const int channels : {1, free - 1, free, free + 1}) {
    SCOPED_TRACE(channels);
    TParamRecord start = Perturbed(truth_);
    start.FirstChan = first;
    start.LastChan = first + channels - 1;
    FitRun run;
    if (channels > free) {
      EXPECT_NO_THROW(run.Run(start, spectrum_));
      continue;
    }
    EXPECT_THAT([&] { run.Run(start, spectrum_); },
                ::testing::ThrowsMessage<VorError>(::testing::StrEq(
                    "channels " + std::to_string(first) + ".." + std::to_string(start.LastChan) + ": " +
                    std::to_string(channels) + " channels cannot determine " + std::to_string(free) +
                    " free parameters (at least " + std::to_string(free + 1) + " are needed)")));
    EXPECT_EQ(run.Fit->Evaluations, 0);
    // Counts, not their roots.
    EXPECT_NEAR(run.Spectrum.Counts[first], spectrum_.Counts[first], 1e-9 * spectrum_.Counts[first]);
  }
}

TEST_F(FitBehaviour, AllNonLinearFixedSolvesAmplitudesAndBackgroundLinearly) {
  FitRun run;
  run.Run(NonLinearFixed(), spectrum_);
  EXPECT_EQ(run.Fit->NbLinear, 2);
  EXPECT_EQ(run.Result.DevTau[1], 0);
  EXPECT_EQ(run.Result.DevZero, 0);
  EXPECT_LE(std::abs(run.Result.Ints[1] - 70), 3 * run.Result.DevInts[1]);
  EXPECT_LE(std::abs(run.Result.Backgr - truth_.Backgr), 3 * run.Result.DevBackgr);
  EXPECT_GE(run.Result.FitVariance, 0.9);
  EXPECT_LE(run.Result.FitVariance, 1.1);
}

TEST_F(FitBehaviour, OnlyTheBackgroundFreeGivesZeroDeviationsElsewhere) {
  TParamRecord start = NonLinearFixed();
  start.NbComp = 1;
  start.Tau[1] = 0.28;
  start.Ints[1] = 100;
  start.FixInts[1] = 1;
  FitRun run;
  run.Run(start, spectrum_);
  EXPECT_EQ(run.Result.DevTau[1], 0);
  EXPECT_EQ(run.Result.DevInts[1], 0);
  EXPECT_EQ(run.Result.DevZero, 0);
  EXPECT_EQ(run.Result.DevFWHM[1], 0);
  EXPECT_GT(run.Result.DevBackgr, 0);
}

TEST_F(FitBehaviour, ZeroChannelTakesTheFittedShiftInChannels) {
  const TParamRecord start = Perturbed(truth_);
  FitRun run;
  run.Run(start, spectrum_);
  const TModelContext& c = run.Fit->Model;
  EXPECT_EQ(run.Result.Zero, start.Zero + c.ZeroShift / start.Calibr);
  EXPECT_EQ(run.Result.DevZero, run.Fit->Dev.ZeroShift / start.Calibr);
  EXPECT_GT(run.Result.DevZero, 0);
  EXPECT_NEAR(run.Result.Zero, truth_.Zero, 3 * run.Result.DevZero + 0.5);
}

TEST_F(FitBehaviour, FixedIntensityInAGroupOfTwoKeepsThirtySeventy) {
  TParamRecord start = Perturbed(truth_);
  start.Ints[1] = 30;
  start.Ints[2] = 70;
  start.FixInts[1] = 1;
  FitRun run;
  run.Run(start, spectrum_);
  EXPECT_NEAR(run.Result.Ints[1], 30, 1e-9);
  EXPECT_NEAR(run.Result.Ints[2], 70, 1e-9);
  EXPECT_EQ(run.Result.DevInts[1], 0);
  EXPECT_EQ(run.Result.DevInts[2], 0);
}

TEST_F(FitBehaviour, DispersedComponentsAreReportedAsMeanAndSpread) {
  struct Case {
    double Spread;  // ns, record form
    bool Fixed;
  };
  for (Case cs : {Case{0.05, true}, Case{0.0, true}, Case{0.03, false}}) {
    SCOPED_TRACE(cs.Spread);
    TParamRecord start = truth_;
    start.SigmaOn[2] = 1;
    start.Sigma[2] = cs.Spread;
    start.FixSigma[2] = cs.Fixed ? 1 : 0;
    start.FixTau[2] = cs.Fixed ? 1 : 0;
    FitRun run;
    run.Run(start, spectrum_);
    const TParamRecord& r = run.Result;
    EXPECT_TRUE(std::isfinite(r.Sigma[2]) && std::isfinite(r.DevSigma[2]) && std::isfinite(r.DevTau[2]));
    if (cs.Fixed) {
      EXPECT_NEAR(r.Tau[2], start.Tau[2], 1e-12);
      EXPECT_NEAR(r.Sigma[2], cs.Spread, 1e-12);
      EXPECT_EQ(r.DevSigma[2], 0);
    } else {
      EXPECT_GE(r.Sigma[2], 0);
      EXPECT_LE(std::abs(r.Tau[2] - 0.45), 3 * r.DevTau[2] + 0.01);
      // The mean lifetime t = tau0 exp(s^2 / 2) moves with both tau0 and the
      // ln-width s, whose estimates are correlated: its variance is g^T C g.
      const TSpectrumFit& f = *run.Fit;
      const std::vector<double> cov = FitCovariance(f);
      const std::size_t n = f.X.size();
      std::size_t it = n, is = n;
      for (std::size_t i = 0; i < n; ++i) {
        if (f.Entries[i].Index != 2) continue;
        if (f.Entries[i].Kind == FitEntryKind::SampleTau) it = i;
        if (f.Entries[i].Kind == FitEntryKind::SampleSigma) is = i;
      }
      ASSERT_LT(it, n);
      ASSERT_LT(is, n);
      const double tau0 = f.Model.Sample.Tau[2], sigma = f.Model.Sample.Sigma[2];
      const double a = std::exp(sigma * sigma / 2), b = tau0 * sigma * a;
      const double var = a * a * cov[it * n + it] + 2 * a * b * cov[it * n + is] + b * b * cov[is * n + is];
      EXPECT_NEAR(r.DevTau[2], std::sqrt(var), 0.01 * std::sqrt(var));
    }
  }
}

TEST_F(FitBehaviour, TheSameFitTwiceWithFourEsgGivesTheSameDeviations) {
  TParamRecord start = Perturbed(truth_);
  start.NbESG = 4;
  const double fwhm[4] = {0.22, 0.3, 0.4, 0.5};
  const double fract[4] = {70, 10, 10, 10};
  for (int k = 1; k <= 4; ++k) {
    start.FWHM[k] = fwhm[k - 1];
    start.ESGFract[k] = fract[k - 1];
    start.FixESGFract[k] = 0;
    start.FixESGShift[k] = 1;
    start.FixFWHM[k] = k > 1;
  }
  FitRun a, b;
  a.Run(start, spectrum_);
  b.Run(start, spectrum_);
  for (int k = 1; k <= 15; ++k) {
    EXPECT_EQ(a.Result.DevTau[k], b.Result.DevTau[k]) << k;
    EXPECT_EQ(a.Result.DevInts[k], b.Result.DevInts[k]) << k;
    EXPECT_EQ(a.Result.DevESGFract[k], b.Result.DevESGFract[k]) << k;
  }
  EXPECT_EQ(a.Result.FitVariance, b.Result.FitVariance);
  // The first fraction is what the others leave: its deviation is theirs together.
  EXPECT_GT(a.Result.DevESGFract[1], 0);
  EXPECT_GT(a.Result.DevESGFract[2], 0);
  EXPECT_GT(a.Result.DevFWHM[1], 0);
  EXPECT_EQ(a.Result.DevFWHM[2], 0);  // fixed
  EXPECT_EQ(a.Result.DevESGShift[1], 0);
}

// Reused component curves must give the very bits a fresh computation gives.
TEST_F(FitBehaviour, CurveCacheLeavesEveryResultUnchanged) {
  TParamRecord start = Perturbed(truth_);
  start.NbESG = 2;
  start.FWHM[2] = 0.4;
  start.ESGFract[2] = 10;
  start.FixESGShift[2] = 1;
  FitRun cached, fresh;
  fresh.BeforeFit = [](TSpectrumFit& f) { f.Model.UseCurveCache = false; };
  cached.Run(start, spectrum_);
  fresh.Run(start, spectrum_);
  EXPECT_EQ(cached.Fit->Evaluations, fresh.Fit->Evaluations);
  EXPECT_EQ(cached.Out.Lines, fresh.Out.Lines);
  EXPECT_EQ(std::memcmp(&cached.Result, &fresh.Result, sizeof(TParamRecord)), 0);
}

// One 0.3 ns component of amplitude 2e5 plus `background`, taken as the
// measured spectrum over first..last, then one first-stage evaluation with
// the background free and started at 0.
struct ExactSpectrum {
  SpectrumVectors Sv;
  TSpectrumFit Fit;
  std::vector<double> F;

  ExactSpectrum(double background, int first, int last) {
    const TParamRecord r = TruthRecord({{0.3, 100}}, {}, 0, {{0.22, 100}}, 0, 600);
    Sv.Counts.assign(620, 1.0);
    LoadModelContext(Fit, r, Sv);
    TModelContext& c = Fit.Model;
    c.FirstChan = first;
    c.LastChan = last;
    c.TotalArea = 2e5;
    StartAmplitudes(c);
    c.Backgr = background;
    EvaluateModel(c);
    for (int ch = first; ch <= last; ++ch) Sv.Counts[ch] = std::sqrt(c.Theory[ch]);
    PackParameters(Fit);
    Fit.FirstStage = true;
    c.FixBackgr = false;
    c.Backgr = 0;
    std::vector<double> x(Fit.X.begin() + Fit.NbLinear, Fit.X.end());
    F.assign(static_cast<std::size_t>(last - first + 1), 0.0);
    FitFunction(Fit, x, F);
  }
};

// A spectrum that is the model itself: the linear solve must return its
// amplitude and background.
TEST(SolveAmplitudes, RecoversTheAmplitudeAndBackgroundOfAnExactSpectrum) {
  const ExactSpectrum ex(7.5, 1, 600);
  EXPECT_NEAR(ex.Fit.X[0], 2e5, 2e5 * 1e-9);
  EXPECT_NEAR(ex.Fit.Model.Backgr, 7.5, 1e-7);
  for (double v : ex.F) EXPECT_NEAR(v, 0, 1e-7);
}

// A spectrum lying 5 counts below a pure decay: the free linear background
// would be -5, which the second stage could only hold as +5. The linear solve
// keeps it at 0 and takes the amplitude of the weighted fit without it.
TEST(SolveAmplitudes, NegativeBackgroundIsHeldAtZero) {
  const ExactSpectrum ex(-5, 150, 230);
  const TModelContext& c = ex.Fit.Model;
  double sb = 0, sbb = 0;
  for (int ch = c.FirstChan; ch <= c.LastChan; ++ch) {
    const double y = ex.Sv.Counts[ch] * ex.Sv.Counts[ch];
    ASSERT_GT(y, 1) << ch;  // a true count everywhere in the range
    sb += c.Basis[0][ch];
    sbb += c.Basis[0][ch] * c.Basis[0][ch] / y;
  }
  EXPECT_EQ(c.Backgr, 0.0);
  EXPECT_NEAR(ex.Fit.X[0], sb / sbb, 1e-9 * ex.Fit.X[0]);
}

// The second stage starts from the first stage's result: a start that drives
// the linear background negative (a fixed 100 ns component standing in for a
// 5 ns one, with the range beginning at the peak) must not end with a larger
// sum of squares than the first stage's first iteration. CHISQ divides by
// M - N, and N grows in the second stage, hence the factor M / (M - P).
TEST(FitSpectrum, SecondStageContinuesFromTheFirstWhenTheBackgroundWouldBeNegative) {
  const TParamRecord truth = TruthRecord({{0.20, 60}, {5.0, 40}}, {}, 0, {{0.22, 100}}, 0, 400);
  const SpectrumVectors sv = testing::DrawSpectrum(truth, 500'000, 0, 41);
  TParamRecord start = truth;
  start.Tau[2] = 100;
  start.FixTau[1] = start.FixTau[2] = 1;
  start.FirstChan = 145;
  FitRun run;
  run.Run(start, sv);
  ASSERT_GE(run.Out.Lines.size(), 2u);
  const double firstChisq = std::stod(run.Out.Lines[1].substr(run.Out.Lines[1].find('=') + 1));
  const double m = run.Result.LastChan - run.Result.FirstChan + 1;
  const double p = static_cast<double>(run.Fit->X.size());
  EXPECT_LE(run.Result.FitVariance * (m - p), firstChisq * m);
  EXPECT_GE(run.Result.Backgr, 0);
}

// A discrete lifetime fitted with a free log-normal width: the Neyman fit
// often ends with the width at about 0, where the model moves with its square
// only and the minimiser's directions gave the mean lifetime and the width
// deviations of 0 (or the mean lifetime one far too small). The deviations
// are there and the mean lifetime's is about that of the discrete fit.
TEST(DispersedDeviations, AWidthAtZeroStillGivesTheMeanLifetimeItsDeviation) {
  const testing::PullCase pc{{{0.16, 55}, {0.40, 35}, {2.5, 10}}, 2e6, 2, {0, 0, 0.001}};
  const TParamRecord truth = testing::PullTruth(pc);
  const VecType mean = testing::PullExpectedCounts(truth, pc);
  int atZero = 0;
  for (std::uint64_t seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE(seed);
    const SpectrumVectors sv = testing::PullSpectrum(mean, truth.NbChan, seed);
    testing::FitRun dispersed, discrete;
    dispersed.Fit->QuietFit = discrete.Fit->QuietFit = true;
    dispersed.Run(testing::PullStart(truth), sv);
    TParamRecord plain = testing::Perturbed(truth);
    plain.SigmaOn[3] = 0;
    plain.Sigma[3] = 0;
    plain.FixSigma[3] = 1;
    discrete.Run(plain, sv);
    const TParamRecord& r = dispersed.Result;
    if (r.Sigma[3] < r.DevSigma[3]) ++atZero;
    EXPECT_GT(r.DevSigma[3], 0);
    EXPECT_TRUE(std::isfinite(r.DevTau[3]));
    EXPECT_GT(r.DevTau[3], 0.7 * discrete.Result.DevTau[3]) << r.Tau[3] << " " << r.Sigma[3];
    EXPECT_LT(r.DevTau[3], 2.0 * discrete.Result.DevTau[3]) << r.Tau[3] << " " << r.Sigma[3];
  }
  EXPECT_GE(atZero, 3) << "the case must end at a width of about 0 often";
}

// Three free Gaussians with free tails on a spectrum of two: a start far
// richer than the spectrum, whose fit can end on the edges the spectrum's peak
// sets (never beyond them, however far the search goes) and can use up its
// runs before it settles. A result that is not yet the minimum says so; one
// that does not say so refits from itself to where it is.
TEST(ResolutionRunaway, ThreeFreeGaussiansStayWithinThePeaksEdgesAndAnUnsettledEndSaysSo) {
  const testing::PullCase pc{{{0.16, 70}, {0.40, 30}}, 2e6, 10};
  const TParamRecord truth =
      testing::TruthRecord(pc.Sample, {}, 0, {{0.25, 80}, {0.5, 20, 2}}, pc.Background + 1, 1024, 0.025, 100.3);
  const VecType mean = testing::PullExpectedCounts(truth, pc);
  TParamRecord start = testing::Perturbed(truth);
  start.NbESG = 3;
  const double fwhm[3] = {0.22, 0.35, 0.6}, fraction[3] = {70, 20, 10}, shift[3] = {0, 2, -2};
  for (int k = 1; k <= 3; ++k) {
    start.FWHM[k] = fwhm[k - 1];
    start.ESGFract[k] = fraction[k - 1];
    start.ESGShift[k] = shift[k - 1];
    start.FixFWHM[k] = 0;
    if (k > 1) start.FixESGFract[k] = start.FixESGShift[k] = 0;
    start.TauLeft(k) = 0.02;
    start.TauRight(k) = 0.03;
    start.LeftTailOn(k) = start.RightTailOn(k) = 1;
    start.FixTauLeft(k) = start.FixTauRight(k) = 0;
  }
  int unsettled = 0;
  for (std::uint64_t seed = 1; seed <= 4; ++seed) {
    SCOPED_TRACE(seed);
    const SpectrumVectors sv = testing::PullSpectrum(mean, truth.NbChan, seed);
    testing::FitRun run;
    run.Fit->QuietFit = true;
    run.Run(start, sv);
    // The edges of the spectrum's peak (PeakWidth holds for sqrt(y), as the fit does).
    SpectrumVectors roots = sv;
    for (double& y : roots.Counts) y = std::sqrt(std::abs(y));
    TSpectrumFit probe;
    LoadModelContext(probe, start, roots);
    const double width = PeakWidth(probe);
    ASSERT_GT(width, 0);
    const TParamRecord& r = run.Result;
    for (int k = 1; k <= 3; ++k) {
      for (double v : {r.FWHM[k], r.TauLeft(k), r.TauRight(k)}) EXPECT_LE(v, 5 * width + 1e-12) << k;
      EXPECT_LE(std::abs(r.ESGShift[k]), 3 * width / 0.025 + 1e-9) << k;
    }
    EXPECT_FALSE(RunOffReason(r).has_value());
    bool warned = false;
    for (const FitWarning& w : ResultWarnings(*run.Fit, r)) warned = warned || w.Code == std::string(kWarnUnsettled);
    unsettled += warned;
    testing::FitRun again;
    again.Fit->QuietFit = true;
    again.Run(r, sv);
    if (warned) {
      EXPECT_LT(again.Result.FitVariance, r.FitVariance - 1e-3) << "the warning was true";
    } else {
      EXPECT_NEAR(again.Result.FitVariance, r.FitVariance, 2e-3 * r.FitVariance);
    }
  }
  EXPECT_GE(unsettled, 1) << "the case must run out of runs at least once";
}

// At 1e13 counts and more the parameter table's accuracies (2e-4 ns for a
// 0.16 ns lifetime) are hundreds of deviations: the Neyman fit ended by its
// accuracy test 20 deviations from the minimum, at a variance of 46 with a
// poor-fit warning that blamed the model. It now goes on with accuracies of
// one deviation and reaches the Poisson fit's variance.
TEST(FitSpectrum, VeryHighCountsReachTheMinimumWithEitherStatistic) {
  const struct {
    double Counts;
    std::uint64_t Seed;
  } cases[] = {{1e13, 3}, {1e15, 1}, {1e15, 2}};
  for (const auto& hc : cases) {
    SCOPED_TRACE(hc.Counts);
    const testing::PullCase pc{{{0.16, 70}, {0.40, 30}}, hc.Counts, 0};
    const TParamRecord truth = testing::TruthRecord(pc.Sample, {}, 0, {{0.25, 100}}, 0, 1024, 0.025, 100.3);
    const SpectrumVectors sv = testing::PullSpectrum(testing::PullExpectedCounts(truth, pc), truth.NbChan, hc.Seed);
    double variance[2] = {0, 0};
    for (const FitStatistic statistic : {FitStatistic::Neyman, FitStatistic::Poisson}) {
      testing::FitRun run;
      run.Fit->QuietFit = true;
      run.Fit->Statistic = statistic;
      // The start of `vor fit` with the zero and background estimated.
      TParamRecord start = truth;
      start.Zero = 102;
      start.Backgr = 1;
      start.FixBackgr = 0;
      run.Run(start, sv);
      const TParamRecord& r = run.Result;
      variance[statistic == FitStatistic::Poisson] = r.FitVariance;
      for (const FitWarning& w : ResultWarnings(*run.Fit, r)) {
        EXPECT_NE(w.Code, std::string(kWarnPoorFit)) << w.Text;
        EXPECT_NE(w.Code, std::string(kWarnUnsettled)) << w.Text;
      }
      for (int k = 1; k <= 2; ++k) EXPECT_NEAR(r.Tau[k], truth.Tau[k], 4 * r.DevTau[k]) << k;
    }
    // The two statistics agree here; the variance scatters by sqrt(2 / dof).
    EXPECT_NEAR(variance[0], variance[1], std::sqrt(2.0 / 1017)) << variance[0] << " " << variance[1];
  }
}

}  // namespace
}  // namespace vor
