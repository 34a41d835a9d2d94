/*
 * Checks the tail-peeling search bottom-up: the straight-line fits and background estimate on
 * small exact data, then single peeling steps and whole searches on simulated spectra, then the
 * text line, the merging and the fit flags. A search test builds counts from an McSetup and a
 * matching context, then passes both to a PeelingSearch with a curve function that stands in for
 * the model. The search keeps references to the context and the counts, so both must outlive it,
 * and the results are read back from them. Constructing the search already overwrites the counts,
 * so a test that needs the measured values copies them first.
 */
#include "search/auto_search.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "search/testing/test_spectra.h"

namespace vor {
namespace {

using testing::ExpGaussChannels;
using testing::McSpectrum;
using testing::McSetup;

class RecordingOutput : public CalcOutput {
 public:
  // Builds an owned string from the view, so the recorded lines stay valid after the caller's text
  // is gone.
  void PostLine(std::string_view text) override { Lines.emplace_back(text); }
  std::vector<std::string> Lines;
};

// A context with one Gaussian resolution component and no source, as
// LoadModelContext would leave it for the spectrum `mc`.
TModelContext ContextFor(const McSetup& mc, int first = 1) {
  TModelContext ctx;
  ctx.Calibr = mc.Calibr;
  ctx.Zero = mc.Zero;
  ctx.ZeroChan = mc.Zero;
  // Background subtraction and peeling use FirstChan to LastChan, while the total net counts are
  // summed over channels 1 to NbChan whatever `first` is.
  ctx.FirstChan = first;
  ctx.LastChan = mc.Channels;
  ctx.NbChan = mc.Channels;
  ctx.NbESG = 1;
  ctx.Esg[1].FWHM = mc.Resolution[0].Fwhm;
  ctx.Esg[1].Fraction = 100;
  ctx.Esg[1].FractionPct = 100;
  return ctx;
}

// The closed-form curve of the context's first Gaussian; independent of the model.
void ClosedFormCurve(TModelContext& ctx, double tau, int first, int last, VecType& curve) {
  ExpGaussChannels(tau, ctx.Esg[1].FWHM, ctx.Zero, ctx.Calibr, first, last, curve);
}

VecType Line(std::initializer_list<double> values) {
  // Channels count from 1, so index 0 holds a filler and the first listed value lands at index 1.
  VecType v{0.0};
  v.insert(v.end(), values);
  return v;
}

TEST(WeightedLineFit, MatchesTheNormalEquations) {
  // Weighted least squares by the 2x2 normal equations, solved independently.
  const VecType x = Line({0.5, 1.0, 2.0, 3.5, 4.0});
  const VecType y = Line({2.1, 2.9, 5.2, 7.4, 9.1});
  const VecType g = Line({1.0, 2.0, 0.5, 1.5, 3.0});
  double s = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (int k = 1; k <= 5; ++k) {
    s += g[k];
    sx += g[k] * x[k];
    sy += g[k] * y[k];
    sxx += g[k] * x[k] * x[k];
    sxy += g[k] * x[k] * y[k];
  }
  // The fit under test works with the spread about the weighted mean, which equals det / s. Its
  // variance s2 / spread is therefore s2 * s / det here.
  const double det = s * sxx - sx * sx;
  const double beta = (s * sxy - sx * sy) / det;
  const double alpha = (sxx * sy - sx * sxy) / det;
  double chi2 = 0;
  for (int k = 1; k <= 5; ++k) chi2 += g[k] * std::pow(y[k] - alpha - beta * x[k], 2);
  // Five points less two fitted parameters leave three degrees of freedom, the fit's m - 2.
  const double s2 = chi2 / 3;

  LineFit fit;
  ASSERT_TRUE(WeightedLineFit(x, y, g, 1, 5, true, fit));
  EXPECT_NEAR(fit.Beta, beta, 1e-12);
  EXPECT_NEAR(fit.Alpha, alpha, 1e-12);
  // The covariance of the normal equations, scaled by the residual variance.
  EXPECT_NEAR(fit.SigmaBeta, std::sqrt(s2 * s / det), 1e-12);
  EXPECT_NEAR(fit.SigmaAlpha, std::sqrt(s2 * sxx / det), 1e-12);

  RunningLineSums sums;
  // Adds the high channels first and the lower ones afterwards, as the search does when it widens
  // a window downwards; the sums must give the same line as a fresh fit.
  sums.Add(x, y, g, 3, 5);
  sums.Add(x, y, g, 1, 2);
  const LineFit running = sums.Fit(x, y, g, 1, 5, true);
  EXPECT_DOUBLE_EQ(running.Beta, fit.Beta);
  EXPECT_DOUBLE_EQ(running.SigmaAlpha, fit.SigmaAlpha);
}

TEST(WeightedLineFit, DegenerateAndShortWindows) {
  const VecType x = Line({1.0, 1.0, 1.0, 2.0});
  const VecType y = Line({1.0, 2.0, 3.0, 4.0});
  const VecType g = Line({1.0, 1.0, 1.0, 0.0});
  LineFit fit;
  // A marker value: a failed fit must return before it assigns `fit`.
  fit.Beta = 42;
  EXPECT_FALSE(WeightedLineFit(x, y, g, 1, 3, true, fit));  // no spread in x
  EXPECT_FALSE(WeightedLineFit(x, y, g, 1, 4, true, fit));  // the one other point has no weight
  EXPECT_EQ(fit.Beta, 42);                                   // nothing written
  // With all weights zero the sum of weights is zero, and the fit must give up before dividing by
  // it to get the mean.
  const VecType g0 = Line({0.0, 0.0, 0.0, 0.0});
  EXPECT_FALSE(WeightedLineFit(x, y, g0, 1, 4, true, fit));

  // Two points: the line through them, with the fixed deviations.
  ASSERT_TRUE(WeightedLineFit(x, y, Line({1.0, 1.0, 1.0, 1.0}), 3, 4, true, fit));
  // Channels 3 and 4 are the points (1, 3) and (2, 4), so the slope is 1. With m = 2 the fit
  // returns the preset deviations before it would divide by m - 2 = 0.
  EXPECT_DOUBLE_EQ(fit.Beta, 1.0);
  EXPECT_DOUBLE_EQ(fit.SigmaBeta, 1e-5);
  EXPECT_DOUBLE_EQ(fit.SigmaAlpha, 0.0);
}

TEST(EstimateBackground, FindsTheFlatLevelAfterTheDecay) {
  const int n = 400;
  // The vectors are longer than the range; only channels up to n are filled and read.
  VecType t(n + 20, 0.0), counts(n + 20, 0.0);
  for (int k = 1; k <= n; ++k) {
    t[k] = (k - 20.0) * 0.05;
    counts[k] = 37.5 + 1e5 * std::exp(-t[k] / 0.3);  // decayed to nothing by channel 300
  }
  // For last = 400 the windows start at channels 380 down to 301, all beyond the decay, so each
  // one sees only the flat level.
  EXPECT_NEAR(EstimateBackground(counts, t, n), 37.5, 1e-6);
  // A spectrum shorter than the widest window uses the windows above channel 1.
  VecType shortCounts(80, 12.0);
  // For last = 60 the first window starts at channel 40 and the others go down to 1. The window
  // that takes in the spike has a steep slope, so a flatter line found before it keeps its place
  // as the background.
  shortCounts[1] = 1e6;  // only the one window reaching channel 1 would see it
  EXPECT_NEAR(EstimateBackground(shortCounts, t, 60), 12.0, 1e-9);
}

TEST(PeelingSearch, BackgroundTotalAndStandardDeviations) {
  McSetup mc;
  mc.Decays = {{0.4, 1.0}};
  mc.Events = 200'000;
  mc.Background = 20;
  for (bool fixed : {false, true}) {
    SCOPED_TRACE(fixed);
    VecType counts = McSpectrum(mc);
    // The constructor replaces the counts by their square roots in place, so the measured values
    // are kept here for comparison.
    const VecType original = counts;
    TModelContext ctx = ContextFor(mc, 100);
    ctx.FixBackgr = fixed;
    // Set in both passes: the fixed pass must take 7 as it is, the free pass must ignore it and
    // estimate from the counts.
    ctx.Backgr = 7.0;
    PeelingSearch search(ctx, counts, ClosedFormCurve);
    if (fixed) {
      EXPECT_EQ(search.Background(), 7.0);
    } else {
      EXPECT_NEAR(search.Background(), mc.Background + 1, 1.5);  // the reader's +1 included
    }
    double sum = 0;
    for (int k = 1; k <= mc.Channels; ++k) sum += original[k];
    // The total takes the background off every channel from 1, including the 99 channels before
    // the analysed range where the net spectrum keeps its raw counts.
    EXPECT_DOUBLE_EQ(search.TotalCounts(), sum - mc.Channels * search.Background());
    // Channels 99 and 100 lie on either side of the start of the range.
    for (int k : {1, 99, 100, 500, mc.Channels}) {
      EXPECT_DOUBLE_EQ(counts[k], std::sqrt(original[k])) << k;
      // The background comes off the analysed range only.
      EXPECT_DOUBLE_EQ(search.Net()[k], original[k] - (k >= 100 ? search.Background() : 0)) << k;
    }
  }
}

TEST(PeelingSearch, LowerLimitChannel) {
  McSetup mc;
  mc.Decays = {{0.4, 1.0}};
  mc.Events = 1000;
  const struct {
    double Fwhm, Zero;
    int First, Limit;
  } cases[] = {
      {0.25, 150.3, 1, 154},  // round(0.8 * 0.25 / 0.05 + 150.3) = round(154.3)
      {0.25, 150.5, 1, 154},  // 154.5 rounds to even
      {0.25, 151.5, 1, 156},  // 155.5 rounds to even
      {0.25, 150.3, 200, 200},
  };
  // In the last case the rounded value 154 lies below the first channel 200, so the start of the
  // range becomes the limit.
  for (const auto& c : cases) {
    mc.Zero = c.Zero;
    mc.Resolution = {{1.0, c.Fwhm}};
    VecType counts = McSpectrum(mc);
    TModelContext ctx = ContextFor(mc, c.First);
    PeelingSearch search(ctx, counts, ClosedFormCurve);
    EXPECT_EQ(search.LowerLimit(), c.Limit) << c.Zero << " " << c.First;
  }
}

TEST(PeelingSearch, SourceContributionAboveTwoPercentLosesTwo) {
  McSetup mc;
  mc.Decays = {{0.4, 1.0}};
  mc.Events = 1000;
  // The value 2.0 marks the boundary: only contributions strictly above 2 lose two, so 2.0 stays
  // 2.0 while 2.5 becomes 0.5.
  for (auto [contribution, used] : {std::pair{2.0, 2.0}, {2.5, 0.5}, {11.0, 9.0}, {1.0, 1.0}}) {
    VecType counts = McSpectrum(mc);
    TModelContext ctx = ContextFor(mc);
    ctx.SourceContr = contribution;
    ctx.Source.Count = 2;
    ctx.Source.Tau[1] = 0.38;
    ctx.Source.Ints[1] = 80;
    ctx.Source.Tau[2] = 1.5;
    ctx.Source.Ints[2] = 20;
    std::vector<double> taus;
    // A curve of one count in channel 500 shows the area subtracted there.
    auto probe = [&](TModelContext&, double tau, int, int, VecType& curve) {
      taus.push_back(tau);
      // The search clears the curve before each call, so each source component takes exactly its
      // own area from channel 500.
      curve[500] = 1;
    };
    PeelingSearch search(ctx, counts, probe);
    const double before = search.Net()[500];
    search.SubtractSource();
    EXPECT_EQ(taus, (std::vector<double>{0.38, 1.5}));
    // The two intensities add up to 100, and 1e-4 turns the product of two percentages into a
    // fraction. For a contribution of 11 that is 9 * 100 * 1e-4 = 0.09 of the total counts.
    EXPECT_NEAR(before - search.Net()[500], search.TotalCounts() * used * 1e-4 * 100, 1e-6)
        << contribution;
  }
}

TEST(PeelingSearch, FirstStepFindsTheLongestLifetime) {
  McSetup mc;
  mc.Decays = {{0.2, 0.7}, {1.2, 0.3}};
  mc.Events = 2'000'000;
  mc.Background = 5;
  VecType counts = McSpectrum(mc);
  TModelContext ctx = ContextFor(mc);
  PeelingSearch search(ctx, counts, ClosedFormCurve);
  // One step on its own; the context has no source, so nothing needs to be subtracted first.
  const TailComponent c = search.FindTailComponent();
  ASSERT_FALSE(c.Failed);
  ASSERT_FALSE(c.Exhausted);
  EXPECT_NEAR(c.Tau, 1.2, 0.1);
  // Run ends the search when a later component has a quality above 1.0. A value below it also
  // shows that a trimmed window was fitted, since otherwise the quality stays at 1e25.
  EXPECT_LT(c.Quality, 1.0);
  // A0 is the tail's height at time zero: 0.3 of the events spread over tau / w channels,
  // times the rise the Gaussian gives the tail.
  const double expected = 0.3 * static_cast<double>(mc.Events) * mc.Calibr / 1.2;
  // The rise is the factor that Run divides out again, exp((FWHM / tau)^2 / (16 ln 2)). For 0.25
  // and 1.2 it is about 1.004, well inside the tolerance.
  EXPECT_NEAR(c.A0, expected, 0.15 * expected);
}

TEST(PeelingSearch, NoisyTailEndDoesNotSpoilTheEstimate) {
  // Narrow channels leave few counts per channel at the tail end; there an
  // almost flat local line gives an intercept time far off, which must not
  // decide where the straight part of the tail ends.
  McSetup mc;
  mc.Channels = 1000;
  mc.Calibr = 0.025;
  mc.Zero = 150.3;
  mc.Decays = {{0.4, 1.0}};
  // The total is above 500000, so the tail end is not moved back by ten channels and the windows
  // begin right at the noise.
  mc.Events = 2'000'000;
  mc.Background = 5;
  mc.Seed = 11;
  VecType counts = McSpectrum(mc);
  TModelContext ctx = ContextFor(mc);
  PeelingSearch search(ctx, counts, ClosedFormCurve);
  const TailComponent c = search.FindTailComponent();
  ASSERT_FALSE(c.Failed);
  EXPECT_NEAR(c.Tau, 0.4, 0.01);
  EXPECT_LT(c.Quality, 1.0);
  // 2,000,000 * 0.025 / 0.4 = 125,000 counts per channel at time zero.
  const double height = static_cast<double>(mc.Events) * mc.Calibr / 0.4;
  EXPECT_NEAR(c.A0, height, 0.02 * height);
}

TEST(PeelingSearch, FindsTwoComponentsAndTheRemainder) {
  McSetup mc;
  mc.Decays = {{0.15, 0.55}, {0.45, 0.35}, {2.0, 0.10}};
  mc.Events = 3'000'000;
  mc.Background = 3;
  VecType counts = McSpectrum(mc);
  TModelContext ctx = ContextFor(mc);
  PeelingSearch search(ctx, counts, ClosedFormCurve);
  RecordingOutput out;
  const bool remainder = search.Run(out);
  // The peeling finds the long ones; what is left becomes the remainder.
  ASSERT_GE(ctx.Sample.Count, 2);
  ASSERT_LE(ctx.Sample.Count, 4);
  // Peeling starts at the long-time end, so the longest lifetime comes first in the list, with its
  // 10 % share of the net counts.
  EXPECT_NEAR(ctx.Sample.Tau[1], 2.0, 0.2);
  EXPECT_NEAR(ctx.Sample.Ints[1], 10, 2);
  double total = 0;
  for (int k = 1; k <= ctx.Sample.Count; ++k) {
    total += ctx.Sample.Ints[k];
    EXPECT_EQ(ctx.Sample.Sigma[k], 0);
    EXPECT_TRUE(ctx.Sample.FixSigma[k]);
    // Run stops at a component that is not shorter than the one before, so the accepted lifetimes
    // strictly fall. The remainder is exempt because its lifetime is a starting guess, not a
    // fitted tail.
    if (k > 1 && !(remainder && k == ctx.Sample.Count)) {
      EXPECT_LT(ctx.Sample.Tau[k], ctx.Sample.Tau[k - 1]);
    }
  }
  if (remainder) {
    // The remainder gets 100 minus the intensities already found, so the sum closes at 100.
    EXPECT_NEAR(total, 100, 1e-9);
    EXPECT_DOUBLE_EQ(ctx.Sample.Tau[ctx.Sample.Count], 0.6 * 0.25);
  }
  // Only accepted components post a line; the remainder is added silently.
  EXPECT_EQ(static_cast<int>(out.Lines.size()), ctx.Sample.Count - (remainder ? 1 : 0));
  EXPECT_EQ(out.Lines[0].rfind("corr=", 0), 0u);
  EXPECT_DOUBLE_EQ(ctx.Backgr, search.Background());
}

// Empty channels before the analysed range must not change what is found: a
// digital spectrometer puts time zero near channel 2000, and the tail test used
// to stop such spectra after their first component.
TEST(PeelingSearch, LeadingChannelsOutsideTheRangeChangeNothing) {
  McSetup near;
  near.Decays = {{0.15, 0.55}, {0.45, 0.35}, {2.0, 0.10}};
  near.Events = 3'000'000;
  McSetup far = near;
  // Moving the last channel and time zero by the same amount keeps the spectrum's shape and only
  // puts channels in front of it.
  far.Channels += 1900;
  far.Zero += 1900;

  VecType nearCounts = McSpectrum(near);
  VecType farCounts = McSpectrum(far);
  TModelContext nearCtx = ContextFor(near);
  // Starting at 1901 makes the search count from origin 1900. In absolute numbers the limit 1.2 *
  // L would move by 2280 channels but the tail end by only 1900, so the search would stop 380
  // channels too early.
  TModelContext farCtx = ContextFor(far, 1901);
  RecordingOutput nearOut, farOut;
  // A temporary search is enough, because Run leaves the list in the context.
  PeelingSearch(nearCtx, nearCounts, ClosedFormCurve).Run(nearOut);
  PeelingSearch(farCtx, farCounts, ClosedFormCurve).Run(farOut);

  ASSERT_GE(nearCtx.Sample.Count, 2);
  ASSERT_EQ(farCtx.Sample.Count, nearCtx.Sample.Count);
  for (int k = 1; k <= nearCtx.Sample.Count; ++k) {
    EXPECT_NEAR(farCtx.Sample.Tau[k], nearCtx.Sample.Tau[k], 1e-3 * nearCtx.Sample.Tau[k]) << k;
    EXPECT_NEAR(farCtx.Sample.Ints[k], nearCtx.Sample.Ints[k], 0.05) << k;
  }
}

TEST(PeelingSearch, OneStrongComponentStopsAtNinetyPercent) {
  McSetup mc;
  mc.Decays = {{0.9, 1.0}};
  mc.Events = 2'000'000;
  mc.Background = 2;
  VecType counts = McSpectrum(mc);
  TModelContext ctx = ContextFor(mc);
  PeelingSearch search(ctx, counts, ClosedFormCurve);
  RecordingOutput out;
  // One accepted component already passes 90 %, so no second step is made and no remainder is
  // added.
  EXPECT_FALSE(search.Run(out));
  ASSERT_EQ(ctx.Sample.Count, 1);
  EXPECT_NEAR(ctx.Sample.Tau[1], 0.9, 0.05);
  EXPECT_GE(ctx.Sample.Ints[1], 90);
  ASSERT_EQ(out.Lines.size(), 1u);
}

TEST(PeelingSearch, NoTailGivesOnlyTheRemainder) {
  // A flat spectrum: the net counts are at the noise level everywhere.
  McSetup mc;
  mc.Decays = {{0.4, 1.0}};
  mc.Events = 0;
  mc.Background = 50;
  const struct {
    double Fwhm;
    double SourceTau;  // 0: no source
    int Count;
    double Tau;
  } cases[] = {
      {0.25, 0, 1, 0.6 * 0.25},
      {0.25, 0.3, 1, 0.6 * 0.25},
      {0.25, 0.12, 0, 0},   // FWHM/2 reaches the shortest source lifetime
      {0.04, 0.3, 1, 0.15},  // FWHM not above w: half the shortest lifetime met
      {0.04, 0, 1, 0.5e20},
  };
  // The remainder's lifetime is 0.6 * FWHM when FWHM exceeds the channel width, otherwise half the
  // shortest lifetime met. In the third case 0.25 / 2 = 0.125 is not below 0.12, so nothing is
  // added. In the last no lifetime was met, and half the initial 1e20 comes through.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Fwhm);
    SCOPED_TRACE(c.SourceTau);
    mc.Resolution = {{1.0, c.Fwhm}};
    VecType counts = McSpectrum(mc);
    TModelContext ctx = ContextFor(mc);
    if (c.SourceTau > 0) {
      ctx.Source.Count = 1;
      ctx.Source.Tau[1] = c.SourceTau;
      ctx.Source.Ints[1] = 100;
      ctx.SourceContr = 1;
    }
    // The empty curve function leaves the cleared curve at zero, so the source changes no counts,
    // yet its lifetime still counts as the shortest met.
    PeelingSearch search(ctx, counts, [](TModelContext&, double, int, int, VecType&) {});
    RecordingOutput out;
    EXPECT_EQ(search.Run(out), c.Count == 1);
    EXPECT_TRUE(out.Lines.empty());
    ASSERT_EQ(ctx.Sample.Count, c.Count);
    if (c.Count == 1) {
      EXPECT_DOUBLE_EQ(ctx.Sample.Tau[1], c.Tau);
      EXPECT_DOUBLE_EQ(ctx.Sample.Ints[1], 100);
    }
  }
}

TEST(PeelingSearch, NoNetCountsEndsTheSearchWithNothingFound) {
  McSetup mc;
  mc.Decays = {{0.4, 1.0}};
  mc.Events = 100'000;
  VecType counts = McSpectrum(mc);
  TModelContext ctx = ContextFor(mc);
  ctx.FixBackgr = true;
  ctx.Backgr = 1000;  // far above every channel
  PeelingSearch search(ctx, counts, ClosedFormCurve);
  // Makes sure the case really has a negative total, the condition under which a step must report
  // failure.
  ASSERT_LT(search.TotalCounts(), 0);
  EXPECT_TRUE(search.FindTailComponent().Failed);
  RecordingOutput out;
  EXPECT_FALSE(search.Run(out));
  // A failed first step gives no remainder either: the counter goes from 1 back to 0.
  EXPECT_EQ(ctx.Sample.Count, 0);
}

TEST(PeelingSearch, ComplexComponentIsReplacedByTheFoundList) {
  McSetup mc;
  mc.Decays = {{0.9, 1.0}};
  mc.Events = 500'000;
  VecType counts = McSpectrum(mc);
  TModelContext ctx = ContextFor(mc);
  ctx.Complex.On = true;
  ctx.Complex.NbCompx = 2;
  PeelingSearch search(ctx, counts, ClosedFormCurve);
  RecordingOutput out;
  search.Run(out);
  // The constructor switches the complex component off; checking after Run shows that the search
  // does not bring it back.
  EXPECT_FALSE(ctx.Complex.On);
  EXPECT_EQ(ctx.Complex.NbCompx, 0);
}

TEST(AcceptedComponentLine, Widths) {
  // Fields are padded on the left. The first component's lifetime takes 10 places with 4 decimals,
  // later ones 8 places with 2, so 0.38765 shows as 0.39.
  EXPECT_EQ(AcceptedComponentLine(0.0123, 1.23456, 12345.6, 10.5, true),
            "corr=     0.012  life time=    1.2346  intensity=   12346  b.ground=10.500");
  EXPECT_EQ(AcceptedComponentLine(0.5, 0.38765, 999.4, 3.25, false),
            "corr=     0.500  life time=    0.39  intensity=     999  b.ground= 3.250");
}

TComponentGroup Group(std::initializer_list<std::pair<double, double>> components) {
  TComponentGroup g;
  for (auto [tau, ints] : components) {
    // Raised before the writes, so components are stored from index 1.
    ++g.Count;
    g.Tau[g.Count] = tau;
    g.Ints[g.Count] = ints;
  }
  return g;
}

TEST(MergeCloseLifetimes, Cases) {
  const struct {
    const char* Name;
    TComponentGroup In;
    TComponentGroup Out;
  } cases[] = {
      {"2.5 % apart merge", Group({{0.400, 30}, {0.390, 20}}), Group({{0.390, 50}})},
      {"7.5 % apart stay", Group({{0.400, 30}, {0.370, 20}}), Group({{0.400, 30}, {0.370, 20}})},
      {"merged one not compared again",
       Group({{2.0, 5}, {0.400, 30}, {0.390, 20}, {0.385, 10}}),
       Group({{2.0, 5}, {0.390, 50}, {0.385, 10}})},
      {"later pair still merged", Group({{0.400, 30}, {0.390, 20}, {0.2, 5}, {0.195, 5}}),
       Group({{0.390, 50}, {0.195, 10}})},
      {"one component", Group({{0.4, 100}}), Group({{0.4, 100}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TComponentGroup g = c.In;
    // The difference is taken relative to the first of the pair: 0.01 / 0.400 is 2.5 % and merges,
    // 0.03 / 0.400 is 7.5 % and does not. In the third case 0.390 and 0.385 are only 1.3 % apart
    // but stay separate, because the loop moves on after a merge.
    MergeCloseLifetimes(g);
    ASSERT_EQ(g.Count, c.Out.Count);
    for (int k = 1; k <= g.Count; ++k) {
      EXPECT_DOUBLE_EQ(g.Tau[k], c.Out.Tau[k]) << k;
      EXPECT_DOUBLE_EQ(g.Ints[k], c.Out.Ints[k]) << k;
    }
  }
}

TEST(PrepareAutoFit, FixesLifetimesAndFreesIntensities) {
  for (bool remainder : {false, true}) {
    TModelContext ctx;
    // The lifetimes are far more than 6 % apart, so the merge that runs first leaves all three in
    // place.
    ctx.Sample = Group({{2.0, 5}, {0.4, 50}, {0.15, 45}});
    // Set beforehand so the test shows the flag being cleared, not merely left unset.
    ctx.Sample.FixInts[2] = true;
    ctx.Source.Count = 1;
    ctx.FixBackgr = false;
    PrepareAutoFit(ctx, remainder);
    EXPECT_FALSE(ctx.SavedFixBackgr);
    EXPECT_TRUE(ctx.FixBackgr);
    EXPECT_TRUE(ctx.Source.FixTau[1]);
    EXPECT_TRUE(ctx.Source.FixInts[1]);
    for (int k = 1; k <= 3; ++k) {
      EXPECT_FALSE(ctx.Sample.FixInts[k]);
      // Only the remainder, which is last in the list, has a lifetime left free for the fit.
      EXPECT_EQ(ctx.Sample.FixTau[k], !(remainder && k == 3)) << k;
    }
  }
}

}  // namespace
}  // namespace vor
