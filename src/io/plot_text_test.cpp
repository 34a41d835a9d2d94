/*
 * Checks the exported table character by character, first from curves in memory and then through a
 * composite file on disk. Fitted supplies a small record and Curves the matching data, and single
 * tests change a few fields for their edge case. The file tests write a composite file into a test
 * folder, export from it and look at what was written.
 */
#include "io/plot_text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "base/error.h"
#include "base/testing/test_folder.h"
#include "io/composite.h"

namespace vor {
namespace {

std::string Sp(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

// Channels 3 and 4 form the exported range. Zero lies between two channels, so channel 3 is half a
// channel late: 0.5 x 0.026 = 0.013.
TParamRecord Fitted(int components) {
  TParamRecord r = ZeroRecord();
  r.CalcDate = "2026-12-31";
  r.CalcTime = "05:26:18";
  r.FirstChan = 3;
  r.LastChan = 4;
  r.Zero = 2.5;
  r.Calibr = 0.026;
  r.NbAllComp = components;
  return r;
}

// Curves over elements 0..4; channels 3 and 4 are exported.
std::vector<VecType> Curves() {
  // The exported theory values 100 and 25 have whole square roots, which makes the residuals easy
  // to check by hand.
  return {
      {0, 0, 0, 100, 25},         // theory
      {0, 0, 0, 121, 16},         // measured
      {0, 0, 0, 60.004, 12.345},  // component 1
      {0, 0, 0, 40, 12.656},      // component 2
  };
}

TEST(PlotTextTest, HeadsAndOneLinePerChannelInFifteenColumns) {
  const std::string expected =
      "Cu annealed    2026-12-31     05:26:18\r\n"
      "\r\n" +
      Sp(9) + "CHANEL" + Sp(11) + "TIME" + Sp(10) + "THEOR" + Sp(10) + "EXPER" + Sp(9) + "COMP 1" + Sp(9) +
      "COMP 2" + Sp(10) + "RESID\r\n" +
      // t = (3 - 2.5) x 0.026; residual (121 - 100) / sqrt(100)
      Sp(14) + "3" + Sp(10) + "0.013" + Sp(9) + "100.00" + Sp(9) + "121.00" + Sp(10) + "60.00" + Sp(10) +
      "40.00" + Sp(11) + "2.10\r\n" +
      // residual (16 - 25) / 5
      Sp(14) + "4" + Sp(10) + "0.039" + Sp(10) + "25.00" + Sp(10) + "16.00" + Sp(10) + "12.35" + Sp(10) +
      "12.66" + Sp(10) + "-1.80\r\n";
  EXPECT_EQ(PlotText(Fitted(2), "Cu annealed", Curves()), expected);
}

TEST(PlotTextTest, TimeBeforeZeroIsNegativeAndTitleMayBeEmpty) {
  TParamRecord r = Fitted(0);
  r.FirstChan = 1;
  r.LastChan = 1;
  r.Calibr = 0.0125;
  // Channel 1 is the last element of both curves, so the range check passes right at its limit.
  // The time is (1 - 2.5) x 0.0125 = -0.01875, printed as -0.019.
  const std::vector<VecType> curves = {{0, 4}, {0, 4}};
  EXPECT_EQ(PlotText(r, "", curves), "    2026-12-31     05:26:18\r\n\r\n" + Sp(9) + "CHANEL" + Sp(11) + "TIME" +
                                         Sp(10) + "THEOR" + Sp(10) + "EXPER" + Sp(10) + "RESID\r\n" + Sp(14) +
                                         "1" + Sp(9) + "-0.019" + Sp(11) + "4.00" + Sp(11) + "4.00" + Sp(11) +
                                         "0.00\r\n");
}

TEST(PlotTextTest, MoreThanEighteenComponentsKeepNumberedHeads) {
  // Theory and measured plus 20 components; the two-digit heads are 7 characters long and so get 8
  // spaces of padding.
  std::vector<VecType> curves(2 + 20, VecType(5, 1.0));
  const std::string text = PlotText(Fitted(20), "t", curves);
  EXPECT_NE(text.find(Sp(8) + "COMP 19" + Sp(8) + "COMP 20" + Sp(10) + "RESID\r\n"), std::string::npos);
}

TEST(PlotTextTest, EtlaResultHasNoComponentCurves) {
  TParamRecord r = Fitted(3);
  r.EtlaModel = 1;
  EXPECT_EQ(PlotComponentCount(r), 0);
  EXPECT_EQ(PlotComponentCount(Fitted(3)), 3);
  // A negative component count is clamped to 0, so it cannot reduce the number of curves asked
  // for.
  EXPECT_EQ(PlotComponentCount(Fitted(-4)), 0);
}

TEST(PlotTextTest, RangeOutsideTheCurvesIsRefused) {
  TParamRecord r = Fitted(0);
  r.LastChan = 9;
  // LastChan 9 lies past the two elements of each curve.
  EXPECT_THROW(PlotText(r, "t", {{0, 1}, {0, 1}}), VorError);
  // The range fits here, but a single curve leaves no measured one to compare with the theory.
  EXPECT_THROW(PlotText(Fitted(0), "t", {{0, 0, 0, 1, 1}}), VorError);
}

class PlotFileTest : public testing::Test {
 protected:
  std::string Path(const std::string& name) const { return dir_ / name; }
  TestFolder dir_;
};

TEST_F(PlotFileTest, WritesTheTableFromTheCompositeFile) {
  WriteCompositeCurves(Path("COMP.VORT"), Curves());
  WritePlotText(Path("fit.VORP"), Fitted(2), "Cu annealed", Path("COMP.VORT"));
  EXPECT_EQ(FileText(Path("fit.VORP")), PlotText(Fitted(2), "Cu annealed", Curves()));
}

TEST_F(PlotFileTest, ShortCompositeFileRaisesAndWritesNothing) {
  WriteCompositeCurves(Path("COMP.VORT"), Curves());
  // Three components call for 5 curves, while the file holds 4.
  EXPECT_THROW(WritePlotText(Path("fit.VORP"), Fitted(3), "t", Path("COMP.VORT")), IoError);
  EXPECT_THROW(WritePlotText(Path("fit.VORP"), Fitted(0), "t", Path("missing.VORT")), IoError);
  // Both failed exports used this target, so its absence shows that neither got as far as writing.
  EXPECT_FALSE(std::filesystem::exists(Path("fit.VORP")));
}

}  // namespace
}  // namespace vor
