// The fit statistic from the command line and the parameter file, as a user
// chooses it: which one a run takes, that it reaches the fit (vor fit and every
// file of vor series), what the result names, and the refusals.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/testing/test_folder.h"
#include "run_vor.h"

namespace vor {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using test::RunVor;
using test::VorRun;

constexpr const char* kParams = R"({
  "sample": [{"intensity": 70, "lifetime": 0.2}, {"intensity": 30, "lifetime": 0.5}],
  "resolution": {"from": "given", "components": [{"fwhm": 0.25}]}
})";

// A spectrum of 4e5 counts over a background of 2 counts per channel, where
// the two statistics' backgrounds lie far apart: 3 as read (2 + the reader's
// 1) for the likelihood, about 2.3 for weights 1/y.
class CliStatistic : public test::VorFolderTest {
 protected:
  CliStatistic() {
    Write("p.json", kParams);
    Write("poisson.json", R"({"statistic": "poisson", "sample": [{"lifetime": 0.2}, {"lifetime": 0.5}],
                              "resolution": {"from": "given", "components": [{"fwhm": 0.25}]}})");
    for (const char* name : {"a.dat", "b.dat"}) {
      const VorRun r = Vor({"simulate", "--params", "p.json", "--channels", "1024", "--calibration", "0.025",
                            "--zero", "100.3", "--counts", "4e5", "--background", "2", "--seed",
                            name[0] == 'a' ? "3" : "4", "-o", name});
      EXPECT_EQ(r.Status, 0) << r.Err;
    }
  }
  nlohmann::json Json(const std::string& name) {
    std::ifstream in(dir_ / name);
    return nlohmann::json::parse(in);
  }
};

TEST_F(CliStatistic, TheCommandLineChoosesOverTheFileAndTheResultNamesIt) {
  const struct {
    std::vector<std::string> Args;
    const char* Statistic;
  } cases[] = {
      {{"--params", "p.json"}, "neyman"},
      {{"--params", "p.json", "--statistic", "poisson"}, "poisson"},
      {{"--params", "poisson.json"}, "poisson"},
      {{"--params", "poisson.json", "--statistic", "neyman"}, "neyman"},
      {{"--auto", "--statistic", "poisson"}, "poisson"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"fit", "a.dat", "--quiet", "--json", "r.json"};
    args.insert(args.end(), c.Args.begin(), c.Args.end());
    const VorRun r = Vor(args);
    ASSERT_EQ(r.Status, 0) << r.Err;
    const nlohmann::json j = Json("r.json");
    EXPECT_EQ(j["statistic"], c.Statistic) << args.back();
    const double background = j["background"]["value"], dev = j["background"]["dev"];
    ASSERT_GT(dev, 0);
    if (std::string(c.Statistic) == "poisson") {
      EXPECT_NEAR(background, 3, 4 * dev) << args.back();
    } else {
      EXPECT_LT(background, 3 - 6 * dev) << args.back();
    }
  }
  // --dry-run names the statistic of the fit it would run.
  const VorRun dry = Vor({"fit", "a.dat", "--params", "poisson.json", "--dry-run", "--json", "d.json"});
  ASSERT_EQ(dry.Status, 0) << dry.Err;
  EXPECT_EQ(Json("d.json")["statistic"], "poisson");
}

TEST_F(CliStatistic, EveryFileOfASeriesAndItsGlobalSearchTakeIt) {
  for (const bool global : {false, true}) {
    SCOPED_TRACE(global ? "global tau1" : "file by file");
    std::vector<std::string> args = {"series", "a.dat", "b.dat", "--params", "p.json", "--base",
                                     global ? "g.pdb" : "f.pdb", "--statistic", "poisson", "--quiet"};
    if (global) args.insert(args.end(), {"--global", "tau1"});
    const VorRun r = Vor(args);
    ASSERT_EQ(r.Status, 0) << r.Err;
    // A record of the base: its background is the likelihood's.
    const VorRun shown = Vor({"show", global ? "g.pdb" : "f.pdb", "2"});
    ASSERT_EQ(shown.Status, 0) << shown.Err;
    const auto at = shown.Out.find("BACKGROUND");
    ASSERT_NE(at, std::string::npos) << shown.Out;
    const double background = std::stod(shown.Out.substr(at + 10));
    EXPECT_NEAR(background, 3, 0.25) << shown.Out;
    EXPECT_EQ(fs::file_size(dir_ / (global ? "g.pdb" : "f.pdb")), 2u * 4448);
  }
}

// Where the amplitude system cannot determine an unknown (a component curve
// that is 0 over the range, as 0.16 ns is 10 ns after the peak; a background
// of 0), the fit holds it at 0 and goes on, and says so once; both statistics
// fit: the tail of the example, and 1e13 counts without background.
TEST_F(CliStatistic, BothStatisticsFitWhereTheAmplitudeSystemIsSingular) {
  const std::string example = std::string(VOR_SOURCE_DIR) + "/examples/example.dat";
  const std::string exampleParams = std::string(VOR_SOURCE_DIR) + "/examples/params-none.json";
  const VorRun sim = Vor({"simulate", "--params", "p.json", "--channels", "1024", "--calibration", "0.025", "--zero",
                          "100.3", "--counts", "1e13", "--background", "0", "-o", "high.dat"});
  ASSERT_EQ(sim.Status, 0) << sim.Err;
  const struct {
    const char* Name;
    std::vector<std::string> Args;
  } cases[] = {
      {"the example's tail", {example, "--params", exampleParams, "--range", "500:1024"}},
      {"1e13 counts, background 0", {"high.dat", "--params", "p.json"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    double variance[2] = {0, 0};
    int i = 0;
    for (const char* statistic : {"neyman", "poisson"}) {
      SCOPED_TRACE(statistic);
      std::vector<std::string> args = {"fit"};
      args.insert(args.end(), c.Args.begin(), c.Args.end());
      args.insert(args.end(), {"--statistic", statistic, "--json", "r.json"});
      const VorRun r = Vor(args);
      ASSERT_EQ(r.Status, 0) << r.Err;
      std::istringstream lines(r.Err);
      int singular = 0;
      for (std::string line; std::getline(lines, line);) {
        EXPECT_NE(line, "singular matrix");
        if (line.rfind("singular matrix", 0) == 0) {
          ++singular;
          EXPECT_THAT(line, HasSubstr("held at 0"));
        }
      }
      EXPECT_LE(singular, 1);
      variance[i++] = Json("r.json")["fit_variance"];
    }
    // Each within the statistics of the other: no fit stuck far off.
    EXPECT_NEAR(variance[1], variance[0], 0.1);
    EXPECT_LT(variance[1], 1.5);
  }
}

TEST_F(CliStatistic, RefusalsNameWhatIsWrong) {
  // Counts below 0 (a background already subtracted) have no likelihood: a.dat
  // with its channel 3 at -3.
  {
    std::ifstream in(dir_ / "a.dat", std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_GT(lines.size(), 10u);
    // Title, calibration, key value, third number, then the counts, several a
    // line or one: the third count becomes -3.
    std::istringstream first(lines[4]);
    std::vector<std::string> counts;
    for (std::string c; first >> c;) counts.push_back(c);
    if (counts.size() >= 3) {
      counts[2] = "-3";
      lines[4].clear();
      for (const std::string& c : counts) lines[4] += c + " ";
      lines[4] += "\r";
    } else {
      lines[6] = "-3\r";
    }
    std::ofstream out(dir_ / "negative.dat", std::ios::binary);
    for (const std::string& line : lines) out << line << "\n";
  }
  const struct {
    std::vector<std::string> Args;
    int Status;
    const char* Message;
  } cases[] = {
      {{"fit", "a.dat", "--statistic", "chi2"}, 2, "--statistic: chi2 not in {neyman,poisson}"},
      {{"fit", "a.dat", "--params", "bad.json"}, 1, "bad.json: statistic: \"neyman\" or \"poisson\" is expected"},
      {{"fit", "a.dat", "--params", "bad.json", "--statistic", "neyman"}, 1, "bad.json: statistic:"},
      {{"fit", "negative.dat", "--params", "p.json", "--statistic", "poisson"}, 1, "channel 3 holds the count -3"},
  };
  Write("bad.json", R"({"statistic": "chi2"})");
  for (const auto& c : cases) {
    const VorRun r = Vor(c.Args);
    EXPECT_EQ(r.Status, c.Status) << c.Args[1] << " " << r.Err;
    EXPECT_THAT(r.Err, HasSubstr(c.Message));
  }
  // The same spectrum is fitted with the Neyman statistic.
  EXPECT_EQ(Vor({"fit", "negative.dat", "--params", "p.json", "--quiet"}).Status, 0);
}

}  // namespace
}  // namespace vor
