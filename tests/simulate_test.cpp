// vor simulate as a user runs it; the files it writes are read back with the
// program's own spectrum reader.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "io/spectrum.h"
#include "model/resolution.h"
#include "run_vor.h"

namespace vor {
namespace {

using ::testing::HasSubstr;

// Runs vor simulate in a folder of the test's own and checks the spectra it writes: their total
// area, each channel against a curve computed in the test, repeatability by seed, how whole
// numbers are read, and the exit status of bad input. The fixture puts a parameter file in place,
// one helper runs the program on it and another reads the counts back. The program reads p.json at
// each run, so a test changes the model by overwriting that file before the next call.
constexpr const char* kParams = R"({
  "model": "none",
  "sample": [{"intensity": 70, "lifetime": 0.16}, {"intensity": 30, "lifetime": 0.42}],
  "source": {"contribution": 10, "components": [{"lifetime": 0.385, "intensity": 100}]},
  "resolution": {"from": "given", "components": [{"fwhm": 0.25}]},
  "zero": {"value": "estimate"},
  "background": {"value": "estimate"}
})";

class SimulateTest : public test::VorFolderTest {
 protected:
  // The temporary stream closes at the end of the statement, so the file is complete before vor
  // starts.
  SimulateTest() { std::ofstream(dir_ / "p.json", std::ios::binary) << kParams; }

  // Runs vor simulate with the common geometry and `extra`; returns the status.
  int Simulate(const std::string& out, const std::vector<std::string>& extra, std::string* err = nullptr) {
    std::vector<std::string> args = {"simulate", "--params", dir_ / "p.json", "--channels", "1000", "--calibration",
                                     "0.025", "--zero", "100.3", "--counts", "1e6", "--background", "5"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.insert(args.end(), {"-o", dir_ / out});
    const test::VorRun r = Vor(args);
    // Filled in on success as well as on failure, since the status alone tells them apart.
    if (err != nullptr) *err = r.Err;
    return r.Status;
  }

  // Counts of channels 1..1000 as written (the reader adds 1 to each).
  std::vector<double> Counts(const std::string& name) {
    const SpectrumFileData d = ReadSpectrumFile(dir_ / name, ThirdHeader::Number);
    EXPECT_EQ(d.Title, "Simulated spectrum");
    EXPECT_DOUBLE_EQ(d.Calibration, 0.025);
    std::vector<double> c;
    // Values is read from index 1, while the result starts at 0: channel k ends up in c[k - 1].
    // The second bound keeps a short file from being read past its end.
    for (int k = 1; k <= 1000 && k <= d.ValuesRead(); ++k) c.push_back(d.Values[k] - 1);
    return c;
  }

  std::string Text(const std::string& name) { return test::FileText(dir_ / name); }
};

double Sum(const std::vector<double>& v) {
  double s = 0;
  for (double x : v) s += x;
  return s;
}

TEST_F(SimulateTest, WithoutNoiseTheAreaIsTheCountsPlusTheBackground) {
  const char* sets[] = {
      kParams,
      R"({"model": "stm", "sample": [{"lifetime": 0.3}],
          "trapping": {"kappa1": 1.0, "free_lifetime": 0.15},
          "resolution": {"from": "given", "components": [{"fwhm": 0.25}]}})",
  };
  for (const char* set : sets) {
    std::ofstream(dir_ / "p.json", std::ios::binary) << set;
    ASSERT_EQ(Simulate("exact.dat", {"--no-noise"}), 0) << set;
    const std::vector<double> c = Counts("exact.dat");
    ASSERT_EQ(c.size(), 1000u);
    // The window ends about 22.5 ns after time zero, over 50 times the longest lifetime here (0.42
    // ns), so practically no counts are cut off and the sum must be 1,005,000.
    EXPECT_NEAR(Sum(c), 1e6 + 1000 * 5, 1e-3) << set;
    // Far before the zero only the background is left; the peak follows it.
    EXPECT_DOUBLE_EQ(c[0], 5);
    // The + 1 turns the index into a channel number. Decay pulls the maximum a little past the
    // zero at 100.3, so channels 100 to 104 pass.
    const auto peak = std::max_element(c.begin(), c.end()) - c.begin() + 1;
    EXPECT_NEAR(static_cast<double>(peak), 102, 2) << set;
  }
  EXPECT_NE(Text("exact.dat").find("\r\n"), std::string::npos);
}

// The counts are shared as the intensities say: 10 % to the source, the rest
// 70 : 30 between the sample components, each through the resolution curve.
TEST_F(SimulateTest, WithoutNoiseEachChannelIsTheTheoreticalSpectrum) {
  ASSERT_EQ(Simulate("exact.dat", {"--no-noise"}), 0);
  const std::vector<double> c = Counts("exact.dat");
  ASSERT_EQ(c.size(), 1000u);
  TModelContext ctx;
  ctx.Calibr = 0.025;
  ctx.Zero = ctx.ZeroChan = 100.3;
  ctx.NbChan = ctx.LastChan = 1000;
  ctx.Esg[1] = {.FWHM = 0.25, .Fraction = 100, .FractionPct = 100};
  SizeWorkVectors(ctx, 1000);
  BuildErfcCorrectionTable(ctx);
  std::vector<VecType> curve;
  // The source lifetime comes first: the sum below relies on curve[0] being the source, and
  // curve[1] and curve[2] the sample components.
  for (double tau : {0.385, 0.16, 0.42}) {
    curve.emplace_back(ctx.Theory.size());
    ResolutionSum(ctx, 1, 1000, tau, 0, false, curve.back());
  }
  for (int ch = 1; ch <= 1000; ++ch) {
    // The weights are 0.1, 0.63 and 0.27, which add up to 1; the background of 5 comes on top in
    // each channel.
    const double t = 1e6 * (0.1 * curve[0][ch] + 0.9 * (0.7 * curve[1][ch] + 0.3 * curve[2][ch])) + 5;
    ASSERT_NEAR(c[ch - 1], t, 1e-9 * t) << ch;
  }
}

TEST_F(SimulateTest, TheSameSeedGivesTheSameFile) {
  ASSERT_EQ(Simulate("a.dat", {"--seed", "7"}), 0);
  ASSERT_EQ(Simulate("b.dat", {"--seed", "7"}), 0);
  ASSERT_EQ(Simulate("c.dat", {"--seed", "8"}), 0);
  EXPECT_EQ(Text("a.dat"), Text("b.dat"));
  EXPECT_NE(Text("a.dat"), Text("c.dat"));
  const std::vector<double> c = Counts("a.dat");
  for (double x : c) ASSERT_EQ(x, std::floor(x));
  // Five standard deviations of a Poisson total of 1,005,000, about 5,012 counts either way.
  EXPECT_NEAR(Sum(c), 1e6 + 1000 * 5, 5 * std::sqrt(1.005e6));
}

// Whole numbers are decimal however they are written: a leading zero is no
// octal mark, a hex or octal prefix is refused.
TEST_F(SimulateTest, IntegerOptionsAreDecimal) {
  ASSERT_EQ(Simulate("ten.dat", {"--seed", "10"}), 0);
  // Read as octal, 010 would be seed 8 and the file would differ from ten.dat; 08 is not a valid
  // octal number at all.
  ASSERT_EQ(Simulate("zero_ten.dat", {"--seed", "010"}), 0);
  ASSERT_EQ(Simulate("eight.dat", {"--seed", "08"}), 0);
  ASSERT_EQ(Simulate("plain_eight.dat", {"--seed", "8"}), 0);
  EXPECT_EQ(Text("zero_ten.dat"), Text("ten.dat"));
  EXPECT_EQ(Text("eight.dat"), Text("plain_eight.dat"));
  std::string err;
  EXPECT_EQ(Simulate("hex.dat", {"--seed", "0x10"}, &err), 2);
  EXPECT_THAT(err, HasSubstr("--seed: a decimal whole number is expected, not \"0x10\""));

  // Called directly because Simulate always passes 1000 channels. As octal, 01024 would be 532.
  const test::VorRun r = Vor({"simulate", "--params", dir_ / "p.json", "--channels", "01024", "--calibration",
                              "0.025", "--zero", "100.3", "--counts", "1e6", "--background", "5", "--no-noise", "-o",
                              dir_ / "n.dat"});
  ASSERT_EQ(r.Status, 0) << r.Err;
  // ValuesRead is one more than the number of channels.
  EXPECT_EQ(ReadSpectrumFile(dir_ / "n.dat", ThirdHeader::Number).ValuesRead() - 1, 1024);
}

TEST_F(SimulateTest, RefusalsAndUsageErrors) {
  std::string err;
  std::ofstream(dir_ / "p.json", std::ios::binary)
      << R"({"model": "stm", "sample": [{"lifetime": 0.3, "intensity": 50}]})";
  // Status 1 is for a parameter file the model cannot accept, 2 for a wrong use of the options.
  EXPECT_EQ(Simulate("x.dat", {"--no-noise"}, &err), 1);
  EXPECT_THAT(err, HasSubstr("the model gives the intensities"));
  // The valid parameters are put back so that only the pairing of --no-noise with --seed can cause
  // the next error.
  std::ofstream(dir_ / "p.json", std::ios::binary) << kParams;
  EXPECT_EQ(Simulate("x.dat", {"--no-noise", "--seed", "3"}, &err), 2);
}

}  // namespace
}  // namespace vor
