// vor fit end to end on the shipped example spectrum: the report, the
// iteration lines, the JSON result with correlations, saving to a base,
// starting from a stored set, and the plot table.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "run_vor.h"

namespace vor {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

const std::string kExample = (fs::path(VOR_SOURCE_DIR) / "examples" / "example.dat").string();
constexpr std::uintmax_t kRecordBytes = 4448;

using CliFit = test::VorFolderTest;

TEST_F(CliFit, AutoFitPrintsTheReportAndIterationLinesOfFixedWidth) {
  const test::VorRun r = Vor({"fit", kExample, "--auto"});
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_THAT(r.Out, HasSubstr("Fit's variance ="));
  EXPECT_THAT(r.Out, HasSubstr("SAMPLE:"));
  const std::regex iteration(R"(     ITERATION [ 0-9]{3}[0-9]         CHISQ = [ 0-9]{5}[0-9]\.[0-9]{6})");
  std::vector<std::string> iterations;
  for (const std::string& line : test::Lines(r.Err))
    if (line.find("ITERATION") != std::string::npos) {
      EXPECT_TRUE(std::regex_match(line, iteration)) << "[" << line << "]";
      iterations.push_back(line);
    }
  ASSERT_GE(iterations.size(), 3u);
  EXPECT_EQ(iterations[iterations.size() - 1], iterations[iterations.size() - 2]);
  EXPECT_THAT(r.Err, HasSubstr("corr="));  // the search's accepted components
}

TEST_F(CliFit, QuietWritesNoLinesAndTheReportGoesToItsFile) {
  const test::VorRun r = Vor({"fit", kExample, "--auto", "--quiet", "--report", "report.txt"});
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(r.Out, "");
  EXPECT_EQ(r.Err, "");
  const std::string report = test::FileText(dir_ / "report.txt");
  EXPECT_THAT(report, HasSubstr("Fit's variance ="));
  EXPECT_THAT(report, HasSubstr("\r\n"));
  EXPECT_THAT(report, HasSubstr("RESOLUTION CURVE"));
}

TEST_F(CliFit, JsonHoldsTheResultAndTheCorrelationsOfTheFreeParameters) {
  const test::VorRun r = Vor({"fit", kExample, "--auto", "--quiet", "--json", "result.json"});
  ASSERT_EQ(r.Status, 0) << r.Err;
  const nlohmann::json j = nlohmann::json::parse(test::FileText(dir_ / "result.json"));
  const double variance = j["fit_variance"].get<double>();
  EXPECT_GT(variance, 0.8);
  EXPECT_LT(variance, 1.2);
  ASSERT_EQ(j["sample"].size(), 3u);
  for (const auto& c : j["sample"]) {
    EXPECT_GT(c["dev_lifetime"].get<double>(), 0);
    EXPECT_GT(c["dev_intensity"].get<double>(), 0);
  }
  const auto& names = j["correlation"]["parameters"];
  const auto& m = j["correlation"]["matrix"];
  ASSERT_GT(names.size(), 3u);
  EXPECT_THAT(names.dump(), HasSubstr("\"tau 1\""));
  EXPECT_THAT(names.dump(), HasSubstr("\"background\""));
  ASSERT_EQ(m.size(), names.size());
  for (std::size_t a = 0; a < m.size(); ++a) {
    ASSERT_EQ(m[a].size(), names.size());
    EXPECT_NEAR(m[a][a].get<double>(), 1.0, 1e-12);
    for (std::size_t b = 0; b < m.size(); ++b) {
      EXPECT_NEAR(m[a][b].get<double>(), m[b][a].get<double>(), 1e-12);
      EXPECT_LE(std::abs(m[a][b].get<double>()), 1.0 + 1e-9);
    }
  }
}

TEST_F(CliFit, SaveCreatesAndAppendsAndFromStartsFromAStoredSet) {
  ASSERT_EQ(Vor({"fit", kExample, "--auto", "--quiet", "--save", "base.PDB", "--json", "first.json"}).Status, 0);
  EXPECT_EQ(fs::file_size(dir_ / "base.PDB"), kRecordBytes);
  ASSERT_EQ(Vor({"fit", kExample, "--auto", "--quiet", "--save", "base.PDB"}).Status, 0);
  EXPECT_EQ(fs::file_size(dir_ / "base.PDB"), 2 * kRecordBytes);

  const test::VorRun r = Vor({"fit", kExample, "--from", "base.PDB:1", "--quiet", "--json", "again.json"});
  ASSERT_EQ(r.Status, 0) << r.Err;
  const nlohmann::json first = nlohmann::json::parse(test::FileText(dir_ / "first.json"));
  const nlohmann::json again = nlohmann::json::parse(test::FileText(dir_ / "again.json"));
  ASSERT_EQ(again["sample"].size(), first["sample"].size());
  // Started at its own minimum, the fit stays there.
  for (std::size_t k = 0; k < first["sample"].size(); ++k) {
    const double t0 = first["sample"][k]["lifetime"].get<double>();
    const double t1 = again["sample"][k]["lifetime"].get<double>();
    EXPECT_NEAR(t1, t0, 0.5 * first["sample"][k]["dev_lifetime"].get<double>()) << k;
  }
}

TEST_F(CliFit, AnIncompatibleBaseIsRefusedBeforeTheFit) {
  std::string etla(kRecordBytes, '\0');
  etla[1302] = 1;  // EtlaModel
  std::ofstream(dir_ / "etla.PDB", std::ios::binary) << etla;
  const test::VorRun r = Vor({"fit", kExample, "--auto", "--save", "etla.PDB"});
  EXPECT_NE(r.Status, 0);
  EXPECT_THAT(r.Err, HasSubstr("etla.PDB"));
  EXPECT_THAT(r.Err, ::testing::Not(HasSubstr("ITERATION")));
  EXPECT_EQ(fs::file_size(dir_ / "etla.PDB"), kRecordBytes);
}

TEST_F(CliFit, CurvesWritesOneLinePerChannelOfTheRange) {
  const test::VorRun r = Vor({"fit", kExample, "--auto", "--quiet", "--range", "20:900", "--curves", "plot.VORP"});
  ASSERT_EQ(r.Status, 0) << r.Err;
  const std::vector<std::string> lines = test::Lines(test::FileText(dir_ / "plot.VORP"));
  int rows = 0;
  for (const std::string& line : lines) {
    std::istringstream in(line);
    double channel = 0;
    if (in >> channel && line.find_first_not_of(" 0123456789.-+eE") == std::string::npos) ++rows;
  }
  EXPECT_EQ(rows, 900 - 20 + 1);
  EXPECT_THAT(test::FileText(dir_ / "plot.VORP"), HasSubstr("COMP 3"));
}

// A spectrum whose fit takes seconds: 8000 channels of 0.01 ns, fitted with
// two dispersed components and three resolution components with tails.
class CliFitInterrupt : public CliFit {
 protected:
  void SetUp() override {
    const double w = 0.01, z = 400.3, s = 0.25 / (2 * std::sqrt(2 * std::log(2.0)));
    auto survival = [&](double t, double tau) {
      const double l = 1 / tau, e = 0.5 * s * s * l * l - l * t;
      return 0.5 * std::erfc(t / (s * std::sqrt(2.0))) +
             0.5 * std::exp(e) * std::erfc((s * l - t / s) / std::sqrt(2.0));
    };
    std::ofstream f(dir_ / "slow.dat");
    f << "slow spectrum\n" << w << "\n0\n0\n";
    for (int b = 1; b <= 8000; ++b) {
      double y = 30;
      for (auto [tau, a] : {std::pair{0.18, 0.6}, {0.42, 0.3}, {2.0, 0.1}})
        y += 2e6 * a * (survival((b - z) * w, tau) - survival((b + 1 - z) * w, tau));
      f << std::lround(y) << (b % 10 == 0 ? "\n" : " ");
    }
    std::ofstream(dir_ / "slow.json") << R"({
      "sample": [{"intensity": 50, "lifetime": 0.2, "dispersion": 0.03},
                 {"intensity": 30, "lifetime": 0.5, "dispersion": 0.05}, {"intensity": 20, "lifetime": 1.5}],
      "resolution": {"components": [{"fwhm": 0.22, "tau_left": 0.05, "tau_right": 0.05},
                                    {"fraction": 10, "fwhm": 0.4, "tau_right": 0.1}, {"fraction": 5, "fwhm": 0.6}]}
    })";
  }

  // Starts the slow fit, waits for its first iteration line and sends
  // `interrupts` SIGINTs, 30 ms apart (signals sent at once would merge into
  // one); gives the exit status.
  int InterruptedFit(int interrupts) {
    run_ = test::StartVor({"fit", "slow.dat", "--params", "slow.json", "--json", "result.json", "--save", "base.PDB"},
                          dir_.path());
    test::WaitFor(run_.Err, "ITERATION");
    for (int i = 0; i < interrupts; ++i) {
      if (i > 0) ::usleep(30'000);
      ::kill(run_.Pid, SIGINT);
    }
    return test::ExitStatus(run_.Pid);
  }

  test::BackgroundVor run_;
};

TEST_F(CliFitInterrupt, OneInterruptStopsAfterTheIterationAndStillReports) {
  ASSERT_EQ(InterruptedFit(1), 0) << test::FileText(run_.Err);
  int lines = 0;
  for (const std::string& line : test::Lines(test::FileText(run_.Err)))
    if (line.find("ITERATION") != std::string::npos) ++lines;
  // The call under way when the signal came (or the next, if it came just as
  // a line was posted), one call of the second stage, the last line twice.
  EXPECT_GE(lines, 3);
  EXPECT_LE(lines, 4);
  EXPECT_THAT(test::FileText(run_.Out), HasSubstr("Fit's variance ="));
  const nlohmann::json j = nlohmann::json::parse(test::FileText(dir_ / "result.json"));
  EXPECT_GT(j["sample"][0]["dev_lifetime"].get<double>(), 0);
  EXPECT_EQ(fs::file_size(dir_ / "base.PDB"), kRecordBytes);
}

TEST_F(CliFitInterrupt, TwoInterruptsCancelAndWriteNothing) {
  EXPECT_EQ(InterruptedFit(2), 130) << test::FileText(run_.Err);
  EXPECT_THAT(test::FileText(run_.Err), HasSubstr("cancelled"));
  EXPECT_EQ(test::FileText(run_.Out), "");
  EXPECT_FALSE(fs::exists(dir_ / "result.json"));
  EXPECT_FALSE(fs::exists(dir_ / "base.PDB"));
}

}  // namespace
}  // namespace vor
