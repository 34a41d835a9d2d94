// What makes a fit's result trustworthy, end to end: spectra written by
// vor simulate are fitted by vor fit as a user would; Auto reaches the fit
// from the truth, a trapping fit from poor rates finds the true ones, a fit
// that cannot tell its components apart says so, one that runs off is no
// result, and a spectrum without a peak is refused.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/testing/test_folder.h"
#include "run_vor.h"

namespace vor {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using test::FileText;
using test::RunVor;
using test::VorRun;

class CliTrustTest : public test::VorFolderTest {
 protected:
  // vor simulate of `params` over 1024 channels of 0.025 ns, time zero at 100.3.
  std::string Simulate(const std::string& name, const std::string& params, double counts, int seed) {
    const VorRun r = Vor({"simulate", "--params", Write(name + ".json", params), "--channels", "1024",
                          "--calibration", "0.025", "--zero", "100.3", "--counts", std::to_string(counts),
                          "--background", "10", "--seed", std::to_string(seed), "-o", name + ".dat"});
    EXPECT_EQ(r.Status, 0) << r.Err;
    return dir_ / (name + ".dat");
  }

  // vor fit with `args` and --json; the result, or null when it failed.
  nlohmann::json Fit(const std::vector<std::string>& args, VorRun* run = nullptr) {
    std::vector<std::string> all = {"fit"};
    all.insert(all.end(), args.begin(), args.end());
    all.insert(all.end(), {"--json", "result.json"});
    std::filesystem::remove(dir_ / "result.json");
    const VorRun r = Vor(all);
    if (run) *run = r;
    if (r.Status != 0) return nullptr;
    return nlohmann::json::parse(FileText(dir_ / "result.json"));
  }
};

TEST_F(CliTrustTest, AutoOnThreeComponentsReachesTheFitFromTheTruth) {
  // 0.16, 0.40 and 2.5 ns through a 0.28 ns resolution, 5 million counts; the
  // resolution estimate, not the peak's width (0.42 ns here), starts Auto.
  const std::string truth = R"({"model": "none",
    "sample": [{"intensity": 55, "lifetime": 0.16}, {"intensity": 35, "lifetime": 0.40},
               {"intensity": 10, "lifetime": 2.5}],
    "resolution": {"components": [{"fwhm": 0.28}]}})";
  const std::string spectrum = Simulate("three", truth, 5e6, 3);
  const VorRun info = Vor({"info", spectrum});
  EXPECT_THAT(info.Out, ::testing::ContainsRegex("FWHM: +0\\.2[6-9][0-9]+ ns \\(resolution estimate\\)"));

  const nlohmann::json main = Fit({spectrum, "--params", dir_ / "three.json", "--quiet"});
  VorRun autoRun;
  const nlohmann::json found = Fit({spectrum, "--auto"}, &autoRun);
  ASSERT_FALSE(main.is_null());
  ASSERT_FALSE(found.is_null()) << autoRun.Err;
  EXPECT_NEAR(found["fit_variance"].get<double>(), main["fit_variance"].get<double>(), 0.02);
  ASSERT_EQ(found["sample"].size(), 3u);
  EXPECT_TRUE(found["warnings"].empty()) << found["warnings"].dump();
  // stderr says which attempt was kept and why.
  EXPECT_THAT(autoRun.Err, HasSubstr("Auto keeps attempt "));
}

TEST_F(CliTrustTest, TwoStateTrappingFromAPoorRateFindsTheTrueOne) {
  // kappa1 = 1/ns, free lifetime 0.15 ns fixed, defect lifetime 0.25 ns.
  Simulate("stm", R"({"model": "stm", "sample": [{"lifetime": 0.25}],
    "trapping": {"free_lifetime": 0.15, "fix_free_lifetime": true, "kappa1": 1.0},
    "resolution": {"components": [{"fwhm": 0.25}]}})",
           5e6, 5);
  struct Start {
    const char* Tau1;
    const char* Resolution;  // empty: the spectrum's estimate
  };
  // The last start is the resolution a peak's half-height width gave.
  const Start starts[] = {{"0.23", ""}, {"0.25", ""}, {"0.23", R"(, "resolution": {"components": [{"fwhm": 0.417}]})"}};
  for (const Start& s : starts) {
    SCOPED_TRACE(std::string(s.Tau1) + s.Resolution);
    Write("start.json", std::string(R"({"model": "stm", "sample": [{"lifetime": )") + s.Tau1 +
                            R"(}], "trapping": {"free_lifetime": 0.15, "fix_free_lifetime": true, "kappa1": 0.5})" +
                            s.Resolution + "}");
    VorRun run;
    const nlohmann::json r = Fit({dir_ / "stm.dat", "--params", dir_ / "start.json", "--quiet"}, &run);
    ASSERT_FALSE(r.is_null()) << run.Err;
    const double kappa = r["trapping"]["kappa1"], dev = r["trapping"]["dev_kappa1"];
    EXPECT_GT(dev, 0);
    EXPECT_LE(std::fabs(kappa - 1.0), 3 * dev) << kappa << " +- " << dev;
    EXPECT_LT(r["fit_variance"].get<double>(), 1.1);
  }
}

TEST_F(CliTrustTest, AFitThatCannotTellItsComponentsApartSaysSoBesideAnUnchangedReport) {
  // One component of 0.30 ns, fitted as two starting 3 % apart.
  const std::string spectrum = Simulate("one", R"({"model": "none",
    "sample": [{"intensity": 100, "lifetime": 0.30}], "resolution": {"components": [{"fwhm": 0.25}]}})",
                                        1e6, 7);
  Write("two.json", R"({"model": "none",
    "sample": [{"intensity": 50, "lifetime": 0.29}, {"intensity": 50, "lifetime": 0.30}],
    "resolution": {"components": [{"fwhm": 0.25}]}})");
  VorRun run;
  const nlohmann::json r = Fit({spectrum, "--params", dir_ / "two.json", "--quiet"}, &run);
  ASSERT_FALSE(r.is_null()) << run.Err;
  EXPECT_EQ(run.Status, 0);  // warnings leave a result a result
  ASSERT_FALSE(r["warnings"].empty());
  for (const auto& w : r["warnings"]) {
    EXPECT_FALSE(w["code"].get<std::string>().empty());
    // Each warning is one stderr line beginning "warning:" and naming its file.
    EXPECT_THAT(run.Err, HasSubstr("warning: " + spectrum + ": " + w["text"].get<std::string>() + "\n"));
  }
  // The report is the report: no warning in it, the same as --report writes.
  EXPECT_THAT(run.Out, Not(HasSubstr("warning")));
  const VorRun toFile =
      Vor({"fit", spectrum, "--params", dir_ / "two.json", "--quiet", "--report", dir_ / "report.txt"});
  ASSERT_EQ(toFile.Status, 0);
  std::string report = FileText(dir_ / "report.txt");
  std::string printed;
  for (char c : report)
    if (c != '\r') printed += c;
  // The date and time lines differ by the second they were written at.
  auto withoutTime = [](std::string text) {
    const auto at = text.find("Date:");
    return at == std::string::npos ? text : text.substr(0, at) + text.substr(text.find('\n', at));
  };
  EXPECT_EQ(withoutTime(printed), withoutTime(run.Out));
}

TEST_F(CliTrustTest, ARunOffIsNoResultAndNothingIsWritten) {
  // A single spike fitted with the example's parameter file.
  std::string spike = "Spike\r\n0.025\r\n0\r\n0\r\n";
  for (int k = 1; k <= 1024; ++k) spike += (k == 300 ? "1000000" : "10") + std::string("\r\n");
  const std::string spectrum = Write("spike.dat", spike);
  const VorRun r = Vor({"fit", spectrum, "--params", std::string(VOR_SOURCE_DIR) + "/examples/params-none.json",
                        "--quiet", "--json", "spike.json", "--save", "spike.PDB"});
  EXPECT_EQ(r.Status, 1);
  EXPECT_THAT(r.Err, HasSubstr("vor fit: the fit ran off: "));
  EXPECT_EQ(r.Out, "");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "spike.json"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "spike.PDB"));
}

TEST_F(CliTrustTest, ASpectrumWithoutAPeakIsRefused) {
  struct Case {
    const char* Name;
    const char* Count;
    const char* Reason;
  };
  const Case cases[] = {
      {"all zero", "0", "no peak: every count is 0 or below"},
      {"all negative", "-4", "no peak: every count is 0 or below"},
      {"flat", "100", "no peak: the highest count (100) does not stand out of the background"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    std::string text = "Flat\r\n0.025\r\n0\r\n0\r\n";
    for (int k = 1; k <= 500; ++k) text += std::string(c.Count) + "\r\n";
    const std::string spectrum = Write("flat.dat", text);
    for (const std::vector<std::string>& how :
         {std::vector<std::string>{"--auto"},
          std::vector<std::string>{"--params", std::string(VOR_SOURCE_DIR) + "/examples/params-none.json"}}) {
      std::vector<std::string> args = {"fit", spectrum, "--quiet", "--json", "flat.json"};
      args.insert(args.end(), how.begin(), how.end());
      const VorRun r = Vor(args);
      EXPECT_EQ(r.Status, 1) << how[0];
      EXPECT_EQ(r.Err, "vor fit: " + spectrum + ": " + c.Reason + (std::string(c.Name) == "flat" ? " (100.0 per channel)\n" : "\n"))
          << how[0];
      EXPECT_FALSE(std::filesystem::exists(dir_ / "flat.json"));
    }
    EXPECT_THAT(Vor({"info", spectrum}).Out, HasSubstr("FWHM:             " + std::string(c.Reason)));
  }
}

TEST_F(CliTrustTest, EachShippedModelFitsItsOwnExampleSpectrum) {
  // examples/params-MODEL.json with the spectrum simulated from it
  // (scripts/make-model-examples); the plain model's is the event-by-event example.
  const std::string examples = std::string(VOR_SOURCE_DIR) + "/examples/";
  const std::pair<const char*, const char*> pairs[] = {{"none", "example.dat"},
                                                       {"stm", "example-stm.dat"},
                                                       {"3stm", "example-3stm.dat"},
                                                       {"dtm", "example-dtm.dat"},
                                                       {"etla", "example-etla.dat"}};
  for (const auto& [model, spectrum] : pairs) {
    SCOPED_TRACE(model);
    VorRun run;
    const nlohmann::json r =
        Fit({examples + spectrum, "--params", examples + "params-" + model + ".json", "--quiet"}, &run);
    ASSERT_FALSE(r.is_null()) << run.Err;
    EXPECT_EQ(run.Err, "");  // read as what it is, fitted without a doubt
    EXPECT_EQ(r["model"], model);
    EXPECT_NEAR(r["fit_variance"].get<double>(), 1.0, 0.1);
    EXPECT_EQ(r["warnings"], nlohmann::json::array()) << r["warnings"].dump();
    if (std::string(model) != "none") {
      EXPECT_THAT(r["spectrum"]["title"].get<std::string>(), HasSubstr("Simulated"));
    }
  }
}

}  // namespace
}  // namespace vor
