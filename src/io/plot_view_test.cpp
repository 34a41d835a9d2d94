#include "io/plot_view.h"

#include <gtest/gtest.h>

#include <cmath>

#include "base/error.h"
#include "base/text.h"
#include "base/testing/test_folder.h"
#include "io/composite.h"

namespace vor {
namespace {

// Where `value` lies on the logarithmic axis, as a fraction of its height.
double LogHeight(const AxisLimits& a, double value) {
  return (std::log(value) - std::log(a.Minimum)) / (std::log(a.Maximum) - std::log(a.Minimum));
}

TEST(PlotAxesTest, CountAxisOfTheWorkedPeaks) {
  struct Case {
    double Peak, Increment, Maximum;
  } cases[] = {
      {12000, 10000, 20000},  // D 24000, E 10^4: Int(2.4) 10^4 / 2, 2 steps
      {3500, 3500, 7000},     // D 7000, E 10^3: 7 x 1000 / 2, 2 steps
      {6250, 5000, 10000},    // D / increment = 2.5 rounds to the even 2
      {999, 500, 2000},       // D 1998: Int(1.998) 1000 / 2 = 500, Round(3.996) = 4 steps
      {55, 50, 100},          // D 110: Int(1.1) 100 / 2
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Peak);
    const AxisLimits a = CountAxisLimits(c.Peak, 10);
    EXPECT_EQ(a.Increment, c.Increment);
    EXPECT_EQ(a.Maximum, c.Maximum);
    // The smallest count lies just above the bottom.
    EXPECT_NEAR(LogHeight(a, 10), 0.05, 1e-12);
  }
}

TEST(PlotAxesTest, CountAxisKeepsAPositiveMinimumForEmptyChannels) {
  // A zero count is stored as 1; a value below that (never read from a file)
  // must not give a minimum of 0 or a NaN on a logarithmic axis.
  for (double low : {1.0, 0.0, -5.0}) {
    const AxisLimits a = CountAxisLimits(12000, low);
    EXPECT_GT(a.Minimum, 0);
    EXPECT_NEAR(a.Minimum, std::exp(-0.05 * std::log(20000.0) / 0.95), 1e-12);
  }
}

TEST(PlotAxesTest, ResidualAxisIsSymmetricInWholeDeviations) {
  struct Case {
    double High, Low, Maximum, Increment;
  } cases[] = {
      {3.2, -2.7, 4, 1},    // the larger magnitude, rounded up
      {0.5, 0.2, 3, 1},     // a good fit still gets +-3
      {1.0, -4.6, 5, 1},    // the negative side decides
      {9.0, -2.0, 10, 2},   // past 5 a coarser step: 9/6 = 1.5 -> 2, reaching 10
      {4000, -12, 4000, 1000},  // a fit that ran off: 4000/6 -> 1000
      {std::nan(""), 1, 3, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.High);
    const AxisLimits a = ResidualAxisLimits(c.High, c.Low);
    EXPECT_EQ(a.Maximum, c.Maximum);
    EXPECT_EQ(a.Minimum, -c.Maximum);
    EXPECT_EQ(a.Increment, c.Increment);
  }
}

TEST(PlotAxesTest, LevelsAreRoundedMeansMovedOutwards) {
  // Non-negative mean 1.6 / 3 rounds to 1, negative mean -1.3 rounds to -1.
  ResidualLevels l = LevelsOf({1.2, 0.4, -0.6, -2.0, 0.0});
  EXPECT_EQ(l.Upper, 2.0);
  EXPECT_EQ(l.Lower, -2.0);
  l = LevelsOf({0.3, 2.9});
  EXPECT_EQ(l.Upper, 3.0);  // mean 1.6 rounds to 2
  EXPECT_FALSE(l.Lower.has_value());
  l = LevelsOf({});
  EXPECT_FALSE(l.Upper.has_value());
  EXPECT_FALSE(l.Lower.has_value());
}

// A fitted record over channels 3..12 of 12 and a decaying spectrum whose
// peak holds `peak` counts (stored as counts + 1).
struct Fixture {
  TParamRecord R = ZeroRecord();
  std::vector<VecType> Curves;
  explicit Fixture(double peak, int components = 2) {
    R.FirstChan = 3;
    R.LastChan = 12;
    R.Zero = 4;
    R.Calibr = 0.05;
    R.NbAllComp = components;
    R.SpectrumTitle = "PTFE 20 C (simulated)";
    VecType theory(13), measured(13);
    for (int i = 0; i <= 12; ++i) {
      const double d = std::abs(i - 4.0);
      measured[i] = peak * std::exp(-0.6 * d) + 1;
      theory[i] = measured[i] * (i % 2 ? 1.02 : 0.99);
    }
    Curves = {theory, measured};
    for (int k = 0; k < components; ++k) Curves.push_back(VecType(13, 5.0 + k));
  }
};

TEST(PlotViewTest, SpectraEndTwoChannelsEarlyResidualsReachTheEnd) {
  Fixture f(12000);
  const PlotView v = BuildPlotView(f.R, f.Curves);
  ASSERT_TRUE(v.Theory && v.Measured && v.Residuals && v.CountAxis && v.ResidualAxis);
  EXPECT_EQ(v.Theory->X.size(), 8u);  // channels 3..10
  EXPECT_EQ(v.Measured->Y.size(), 8u);
  EXPECT_EQ(v.Components.size(), 2u);
  EXPECT_EQ(v.Components[1].Y.front(), 6.0);
  EXPECT_EQ(v.Residuals->X.size(), 10u);  // channels 3..12
  EXPECT_DOUBLE_EQ(v.Measured->X.front(), (3 - 4) * 0.05);
  EXPECT_DOUBLE_EQ(v.TimeLast, (12 - 4) * 0.05);
  // The plotted residual is (theory - measured) / sqrt(measured).
  const double m3 = f.Curves[1][3];
  EXPECT_DOUBLE_EQ(v.Residuals->Y.front(), (f.Curves[0][3] - m3) / std::sqrt(m3));
  EXPECT_EQ(v.Title, "PTFE 20 C (simulated)");
}

TEST(PlotViewTest, CountAxisFollowsThePeakOfTheMeasuredSpectrum) {
  const struct { double Peak, Increment, Maximum; } cases[] = {{12000 - 1, 10000, 20000}, {3500 - 1, 3500, 7000}};
  for (const auto& c : cases) {
    Fixture f(c.Peak);
    const PlotView v = BuildPlotView(f.R, f.Curves);
    ASSERT_TRUE(v.CountAxis);
    EXPECT_EQ(v.CountAxis->Increment, c.Increment);
    EXPECT_EQ(v.CountAxis->Maximum, c.Maximum);
    // The smallest measured value of channels 3..10 and of channel 12 sits at 5 %.
    double low = f.Curves[1][12];
    for (int i = 3; i <= 10; ++i) low = std::min(low, f.Curves[1][i]);
    EXPECT_NEAR(LogHeight(*v.CountAxis, low), 0.05, 1e-12);
  }
}

TEST(PlotViewTest, ShortCurveSetsGiveWhatCouldBeRead) {
  Fixture f(3500);
  f.Curves.resize(1);
  PlotView v = BuildPlotView(f.R, f.Curves);
  EXPECT_TRUE(v.Theory);
  EXPECT_FALSE(v.Measured || v.Residuals || v.CountAxis);
  f.R.LastChan = 13;  // beyond the curves
  EXPECT_THROW(BuildPlotView(f.R, f.Curves), VorError);
}

TEST(PlotViewTest, CompositeFileReadAsFarAsItHoldsTheCurves) {
  TestFolder dir;
  const std::string path = CompositeFilePath(dir.path().string() + "/");
  Fixture f(3500, 3);
  std::string error;

  EXPECT_TRUE(ReadPlotCurves(path, f.R, error).empty());
  EXPECT_NE(error.find("COMP.VORT"), std::string::npos);

  WriteCompositeCurves(path, f.Curves);
  EXPECT_EQ(ReadPlotCurves(path, f.R, error).size(), 5u);
  EXPECT_EQ(error, "");

  // Two of the three component records missing: theory, measured and one component.
  WriteCompositeCurves(path, {f.Curves[0], f.Curves[1], f.Curves[2]});
  const std::vector<VecType> some = ReadPlotCurves(path, f.R, error);
  EXPECT_EQ(some.size(), 3u);
  EXPECT_NE(error.find("whole curve records"), std::string::npos);

  // The ETLA model plots no components, so the short file is complete for it.
  f.R.EtlaModel = 1;
  EXPECT_EQ(ReadPlotCurves(path, f.R, error).size(), 2u);
  EXPECT_EQ(error, "");
}

TEST(PlotViewTest, LegendNamesEachComponentCurveInFileOrder) {
  Fixture f(12000, 4);
  f.R.ComplexOn = 1;
  f.R.NbCompx = 1;
  f.R.CompxTau[1] = 0.125;
  f.R.CompxFract[1] = 100;
  f.R.NbComp = 2;
  f.R.Tau[1] = 0.16;
  f.R.Ints[1] = 62.34;
  f.R.Tau[2] = -0.4;  // a lifetime kept negative by the fit is drawn as |tau|
  f.R.Ints[2] = 37.66;
  f.R.NbSource = 1;
  f.R.SourceTau[1] = 0.385;
  f.R.SourceInts[1] = 100;
  const PlotView v = BuildPlotView(f.R, f.Curves);
  EXPECT_EQ(v.ComponentLabels,
            (std::vector<std::string>{"complex 1: 0.125 ns, 100.0 % of it", "sample 1: 0.160 ns, 62.3 %",
                                      "sample 2: 0.400 ns, 37.7 %", "source 1: 0.385 ns, 100.0 %"}));
  // Counts that do not match the curves: plain names, one per curve.
  f.R.NbSource = 3;
  EXPECT_EQ(BuildPlotView(f.R, f.Curves).ComponentLabels,
            (std::vector<std::string>{"component 1", "component 2", "component 3", "component 4"}));
}

TEST(PlotViewTest, ReadoutGivesTheNearestChannelsValues) {
  Fixture f(12000);
  const PlotView v = BuildPlotView(f.R, f.Curves);
  // Channel 5 is at t = (5 - 4) 0.05; a time a little off still finds it.
  const std::optional<PlotReadout> r = ReadoutAt(v, 0.05 + 0.02);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Channel, 5);
  EXPECT_DOUBLE_EQ(r->Time, 0.05);
  EXPECT_EQ(*r->Counts, f.Curves[1][5]);
  EXPECT_EQ(*r->Theory, f.Curves[0][5]);
  EXPECT_DOUBLE_EQ(*r->Residual, (f.Curves[0][5] - f.Curves[1][5]) / std::sqrt(f.Curves[1][5]));
  // The last two channels have residuals only.
  const std::optional<PlotReadout> end = ReadoutAt(v, (12 - 4) * 0.05);
  ASSERT_TRUE(end);
  EXPECT_EQ(end->Channel, 12);
  EXPECT_FALSE(end->Counts || end->Theory);
  EXPECT_TRUE(end->Residual);
  EXPECT_EQ(ReadoutText(*end), "channel 12   t = 0.400 ns   residual " + Str(*end->Residual, 0, 2));
  // Outside the range, or past its ends: nothing.
  EXPECT_FALSE(ReadoutAt(v, (2 - 4) * 0.05));
  EXPECT_FALSE(ReadoutAt(v, (13 - 4) * 0.05));
  EXPECT_FALSE(ReadoutAt(PlotView{}, 0.1));
  const std::string text = ReadoutText(*r);
  EXPECT_EQ(text.rfind("channel 5   t = 0.050 ns   counts ", 0), 0u) << text;
  EXPECT_NE(text.find("   theory "), std::string::npos);
}

}  // namespace
}  // namespace vor
