// vor distribution as a user runs it: a simulated spectrum with a dispersed
// o-Ps component, fitted first and then taken apart into its lifetimes; its
// JSON and CSV read back; the refusals with their statuses.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include <nlohmann/json.hpp>

#include "run_vor.h"

namespace vor {
namespace {

using ::testing::HasSubstr;

constexpr const char* kTruth = R"({"model": "none",
  "sample": [{"intensity": 75, "lifetime": 0.16}, {"intensity": 25, "lifetime": 2.5, "dispersion": 0.5}],
  "source": {"contribution": 8, "fix_contribution": true, "components": [{"lifetime": 0.38, "fix_lifetime": true}]},
  "resolution": {"components": [{"fwhm": 0.25}]},
  "zero": {"value": 100.3}, "background": {"value": 20}, "distortion": {"value": 0, "fixed": true}})";

// The discrete start a user would try: two components, free zero, background and FWHM.
constexpr const char* kStart = R"({"model": "none",
  "sample": [{"intensity": 70, "lifetime": 0.2}, {"intensity": 30, "lifetime": 2.0, "fix_lifetime": false}],
  "source": {"contribution": 8, "fix_contribution": true, "components": [{"lifetime": 0.38, "fix_lifetime": true}]},
  "resolution": {"from": "estimate", "components": [{"fwhm": 0.25}]},
  "zero": {"value": "estimate"}, "background": {"value": "estimate"}, "distortion": {"value": 0, "fixed": true}})";

class DistributionCommandTest : public test::VorFolderTest {
 protected:
  DistributionCommandTest() {
    Write("truth.json", kTruth);
    Write("start.json", kStart);
    const test::VorRun r = Vor({"simulate", "--params", "truth.json", "--channels", "1024", "--calibration", "0.025",
                                "--zero", "100.3", "--counts", "4e6", "--background", "20", "--seed", "5", "-o",
                                "s.dat"});
    EXPECT_EQ(r.Status, 0) << r.Err;
  }
};

TEST_F(DistributionCommandTest, FitsFirstAndFindsTheOrthoPositroniumPeak) {
  const test::VorRun r = Vor({"distribution", "s.dat", "--params", "start.json", "--fit", "--quiet", "--points",
                              "80", "--resamplings", "4", "--json", "d.json", "--csv", "d.csv"});
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_THAT(r.Out, HasSubstr("Regularisation: "));
  EXPECT_THAT(r.Out, HasSubstr("o-Ps holes (Tao-Eldrup, spherical, dR = 0.1656 nm)"));
  const nlohmann::json d = nlohmann::json::parse(test::FileText(dir_ / "d.json"));
  ASSERT_EQ(d["grid"]["tau_ns"].size(), 80u);
  EXPECT_TRUE(d["regularization_automatic"].get<bool>());
  const nlohmann::json& ops = d["peaks"].back();
  EXPECT_TRUE(ops["ortho_positronium"].get<bool>());
  EXPECT_NEAR(ops["centroid_ns"].get<double>(), 2.5, 0.03 * 2.5);
  EXPECT_NEAR(ops["area_pct"].get<double>(), 25, 2);
  EXPECT_NEAR(ops["sd_tau_ns"].get<double>(), 0.5, 0.25 * 0.5);
  EXPECT_GT(ops["mean_radius_nm"].get<double>(), 0.28);
  EXPECT_EQ(d["residuals"].size(), d["theory"].size());
  // The discrete fit's one o-Ps lifetime leaves the zero and FWHM a little off;
  // the distribution refines them on its own fit.
  EXPECT_THAT(r.Out, HasSubstr(" (refined)"));
  EXPECT_THAT(r.Out, HasSubstr("  1/4 and 4 x weight  mode/ns\n"));
  EXPECT_GT(ops["sd_tau_quarter_weight_ns"].get<double>(), 0);
  EXPECT_GT(ops["sd_tau_fourfold_weight_ns"].get<double>(), 0);
  EXPECT_TRUE(d["resolution_free"].get<bool>());
  const double fitted = d["discrete"]["zero"]["value"].get<double>();
  EXPECT_NEAR(d["zero"].get<double>(), 100.3, 0.02);
  EXPECT_LT(std::abs(d["zero"].get<double>() - 100.3), std::abs(fitted - 100.3));
  EXPECT_NEAR(d["fwhm_scale"].get<double>() * d["discrete"]["resolution"][0]["fwhm"].get<double>(), 0.25, 0.0025);
  const auto lines = test::Lines(test::FileText(dir_ / "d.csv"));
  ASSERT_EQ(lines.size(), 81u);
  EXPECT_THAT(lines[0], HasSubstr("tau_ns,amplitude,density_pct_per_ln_tau"));
}

// The worked example of the help page: the shipped polymer spectrum, its o-Ps
// component log-normal with mean 2.4 ns, standard deviation 0.55 ns, 30 %.
TEST_F(DistributionCommandTest, TheShippedPolymerExampleGivesItsOrthoPositroniumHoles) {
  const std::string examples = std::string(VOR_SOURCE_DIR) + "/examples/";
  const test::VorRun r = Vor({"distribution", examples + "example-polymer.dat", "--params",
                              examples + "params-polymer.json", "--fit", "--quiet", "--resamplings", "0", "--json",
                              "d.json"});
  ASSERT_EQ(r.Status, 0) << r.Err;
  const nlohmann::json ops = nlohmann::json::parse(test::FileText(dir_ / "d.json"))["peaks"].back();
  EXPECT_NEAR(ops["centroid_ns"].get<double>(), 2.4, 0.03 * 2.4);
  EXPECT_NEAR(ops["sd_tau_ns"].get<double>(), 0.55, 0.25 * 0.55);
  EXPECT_NEAR(ops["area_pct"].get<double>(), 30, 2);
  EXPECT_NEAR(ops["radius_at_centroid_nm"].get<double>(), 0.32, 0.01);
}

TEST_F(DistributionCommandTest, RefusesWhatItCannotCompute) {
  struct Case {
    std::vector<std::string> Args;
    int Status;
    const char* Message;
  };
  const Case cases[] = {
      {{"--regularization", "-0.5"}, 1, "the regularisation weight must be 0 or above, got -0.5"},
      {{"--grid", "0.1:200"}, 1, "the grid's lifetimes must lie in the analysed window"},
      {{"--grid", "2:1"}, 2, "--grid: MIN:MAX with 0 < MIN < MAX expected"},
      {{"--grid", "abc"}, 2, "--grid: MIN:MAX in ns expected"},
      {{"--range", "100:150"}, 1, "too short for a grid of 100 points"},
      {{"--points", "3"}, 1, "the grid needs 10 to 1000 points, got 3"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"distribution", "s.dat", "--params", "truth.json", "--resamplings", "0"};
    args.insert(args.end(), c.Args.begin(), c.Args.end());
    const test::VorRun r = Vor(args);
    EXPECT_EQ(r.Status, c.Status) << c.Args[0] << ": " << r.Err;
    EXPECT_THAT(r.Err, HasSubstr(c.Message)) << c.Args[0];
  }
}

}  // namespace
}  // namespace vor
