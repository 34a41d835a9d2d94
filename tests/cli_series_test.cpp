// vor series on simulated spectra: the table, the records, the keys, the
// failures a user meets and the sum of the spectra.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "run_vor.h"
#include "series/testing/series_test_support.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

using vor::test::FileText;
using vor::test::Lines;
using vor::test::VorRun;

constexpr const char* kParams = vor::testing::kSeriesParams;

class CliSeries : public vor::test::VorFolderTest {
 protected:
  void SetUp() override {
    params_ = Write("p.json", kParams);
    base_ = dir_ / "OUT.PDB";
  }

  // Spectra sharing lifetimes 0.2 and 0.5 ns, the first intensity growing.
  std::vector<std::string> Spectra(int n) {
    std::vector<std::string> paths;
    for (int j = 0; j < n; ++j) {
      const std::string path = dir_ / ("s" + std::to_string(j) + ".dat");
      vor::testing::WriteSeriesMember(path, vor::testing::SeriesMember(j, 600, 40, 8, 300'000),
                                      "sim " + std::to_string(j), 20 + j);
      paths.push_back(path);
    }
    return paths;
  }

  // vor series on `files` with the common parameters and base, then `options`.
  VorRun Series(const std::vector<std::string>& files, const std::vector<std::string>& options) {
    std::vector<std::string> args = {"series"};
    args.insert(args.end(), files.begin(), files.end());
    args.insert(args.end(), {"--params", params_, "--base", base_});
    args.insert(args.end(), options.begin(), options.end());
    return Vor(args);
  }

  static std::vector<std::string> Plus(std::vector<std::string> files, const std::vector<std::string>& more) {
    files.insert(files.end(), more.begin(), more.end());
    return files;
  }

  std::uintmax_t Records() const { return fs::exists(base_) ? fs::file_size(base_) / 4448 : 0; }

  std::string params_, base_;
};

TEST_F(CliSeries, FileByFilePrintsTheTableAndStoresOneRecordPerFile) {
  const VorRun r = Series(Spectra(3), {"--quiet"});
  ASSERT_EQ(r.Status, 0) << r.Err;
  const auto lines = Lines(r.Out);
  ASSERT_EQ(lines.size(), 4u) << r.Out;
  EXPECT_EQ(lines[0], " Key Value     Chisq Intensity  Lifetime Intensity  Lifetime");
  EXPECT_EQ(lines[1].substr(0, 10), "    20.000");
  EXPECT_EQ(lines[3].substr(0, 10), "    22.000");
  EXPECT_EQ(Records(), 3u);
  EXPECT_EQ(r.Err, "");
}

TEST_F(CliSeries, GlobalLifetimesRunTheSimultaneousSearch) {
  const std::vector<std::string> files = Spectra(3);
  const VorRun r = Series(files, {"--global", "tau1", "--global", "tau2", "--jobs", "2"});
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_THAT(r.Err, HasSubstr("ITERATION 0                   "));
  EXPECT_THAT(r.Err, HasSubstr("     LIFETIME of sample comp. no. 1 = "));
  EXPECT_THAT(r.Err, HasSubstr("     FINAL VALUES OF FUNCTIONS AND VARIABLES"));
  EXPECT_THAT(r.Err, HasSubstr("Calculations finished"));
  EXPECT_EQ(Records(), 3u);
  const auto lines = Lines(r.Out);
  ASSERT_EQ(lines.size(), 4u);
  // One common lifetime pair in every row.
  EXPECT_EQ(lines[1].substr(30, 10), lines[2].substr(30, 10));
  EXPECT_EQ(lines[1].substr(50, 10), lines[3].substr(50, 10));

  // The same run on one thread prints the same.
  fs::remove(base_);
  const VorRun one = Series(files, {"--global", "tau1", "--global", "tau2", "--jobs", "1"});
  ASSERT_EQ(one.Status, 0) << one.Err;
  EXPECT_EQ(one.Out, r.Out);
  EXPECT_EQ(one.Err, r.Err);
}

TEST_F(CliSeries, UnknownKeyIsRefusedWithTheValidKeys) {
  const VorRun r = Series(Spectra(1), {"--global", "tau7"});
  EXPECT_EQ(r.Status, 2);
  EXPECT_THAT(r.Err, HasSubstr("no parameter \"tau7\""));
  EXPECT_THAT(r.Err, HasSubstr("valid keys: int1 int2 tau1 tau2 src_contr fwhm zero bg"));
  EXPECT_FALSE(fs::exists(base_));
}

// Every file is read before the run, so a missing one costs no half-done series.
TEST_F(CliSeries, UnreadableFileIsRefusedBeforeTheRunNamingIt) {
  const std::string missing = dir_ / "gone.dat";
  const VorRun r = Series(Plus(Spectra(2), {missing}), {"--quiet"});
  EXPECT_EQ(r.Status, 1);
  EXPECT_EQ(r.Err, "vor series: " + missing + ": File not found\n");
  EXPECT_FALSE(fs::exists(base_));
}

TEST_F(CliSeries, SumOfTheAlignedSpectra) {
  const std::string sum = dir_ / "sum.txt";
  const VorRun r = Series(Spectra(2), {"--sum", sum, "--quiet"});
  ASSERT_EQ(r.Status, 0) << r.Err;
  const std::string text = FileText(sum);
  EXPECT_EQ(text.rfind("sum of series sim 1\r\n   0.02500\r\n", 0), 0u) << text.substr(0, 80);
  const auto lines = Lines(text);
  ASSERT_GT(lines.size(), 10u);
  EXPECT_EQ(lines[0], "sum of series sim 1");
  EXPECT_EQ(lines[1], "   0.02500");
  EXPECT_EQ(lines[3], "   0.25000");
  // The sum of two spectra reads as a spectrum: five counts per full line,
  // every line ending in CR LF.
  EXPECT_EQ(lines[5].size(), 5u * 15);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), std::count(text.begin(), text.end(), '\r'));
}

TEST_F(CliSeries, BaseOfAnotherModelIsRefused) {
  std::string record(4448, '\0');
  record[4384] = 1;  // TrapModel: a trapping set
  Write("OUT.PDB", record);
  const VorRun r = Series(Spectra(1), {"--quiet"});
  EXPECT_EQ(r.Status, 1);
  EXPECT_THAT(r.Err, HasSubstr("OUT.PDB"));
  EXPECT_EQ(Records(), 1u);
}

// A spectrum of one spike on a flat background: the series' two-component
// set runs off on it to a lifetime far beyond what the kernel calculates.
std::string SpikeText(int channels) {
  std::string text = "Spike\r\n0.025\r\n0\r\n0\r\n";
  for (int k = 1; k <= channels; ++k) text += (k == 300 ? "1000000" : "10") + std::string("\r\n");
  return text;
}

TEST_F(CliSeries, AFileWhoseFitRunsOffEndsTheRunAndIsNotStoredAsAResult) {
  struct Case {
    const char* Name;
    std::vector<std::string> Options;
    std::uintmax_t Records;  // in the base after the run
  };
  const Case cases[] = {
      // The two files before it keep their records, as after any failed fit.
      {"file by file", {}, 2},
      // The final evaluation's fits are judged; the block keeps the search's
      // last improvement, which stderr says is no result.
      {"simultaneous", {"--global", "tau2"}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    fs::remove(base_);
    const std::string spike = Write("spike.dat", SpikeText(600));
    const std::string json = dir_ / "series.json";
    const VorRun r = Series(Plus(Spectra(2), {spike}), Plus({"--json", json, "--quiet"}, c.Options));
    EXPECT_EQ(r.Status, 1);
    EXPECT_THAT(r.Err, HasSubstr("vor series: " + spike + ": the fit ran off: lifetime "));
    EXPECT_FALSE(fs::exists(json));
    EXPECT_EQ(Records(), c.Records);
    if (c.Records == 2) {
      EXPECT_EQ(Lines(r.Out).size(), 3u) << r.Out;  // no row for the file that ran off
    } else {
      EXPECT_THAT(r.Err, HasSubstr("hold intermediate values of the global search, not its final results"));
      EXPECT_EQ(r.Out, "");
    }
  }
}

TEST_F(CliSeries, EachFilesWarningsGoToStderrNamingItAndIntoItsResult) {
  // A spectrum of one component first: the primary fit and that file's fit
  // cannot share its intensity between the set's two components.
  vor::testing::McSetup mc = vor::testing::SeriesMember(0, 600, 40, 8, 300'000);
  mc.Decays = {{0.3, 100}};
  const std::string one = dir_ / "one.dat";
  vor::testing::WriteSeriesMember(one, mc, "one component", 10);
  const std::vector<std::string> files = Plus({one}, Spectra(2));
  for (const std::vector<std::string>& options : {std::vector<std::string>{}, {"--global", "tau2"}}) {
    SCOPED_TRACE(::testing::PrintToString(options));
    fs::remove(base_);
    const std::string json = dir_ / "series.json";
    const VorRun r = Series(files, Plus({"--json", json, "--quiet"}, options));
    ASSERT_EQ(r.Status, 0) << r.Err;  // warnings leave results results
    EXPECT_THAT(r.Err, HasSubstr("warning: " + one + " (primary fit): "));
    const nlohmann::json doc = nlohmann::json::parse(FileText(json));
    ASSERT_EQ(doc["files"].size(), 3u);
    EXPECT_FALSE(doc["files"][0]["warnings"].empty());
    // Every warning of a file's result is one stderr line naming the file, and
    // stderr has no other warning of the series' files.
    std::size_t lines = 0;
    for (std::size_t j = 0; j < 3; ++j) {
      const std::string file = doc["files"][j]["spectrum"]["file"];
      for (const auto& w : doc["files"][j]["warnings"]) {
        EXPECT_FALSE(w["code"].get<std::string>().empty());
        EXPECT_THAT(r.Err, HasSubstr("warning: " + file + ": " + w["text"].get<std::string>() + "\n"));
        ++lines;
      }
    }
    std::size_t printed = 0;
    for (const std::string& line : Lines(r.Err))
      if (line.rfind("warning: ", 0) == 0 && line.find("(primary fit)") == std::string::npos) ++printed;
    EXPECT_EQ(printed, lines);
  }
}

}  // namespace

TEST_F(CliSeries, InterruptStopsTheSearchAndStillStoresTheFinalRecords) {
  std::vector<std::string> args = {"series"};
  for (int j = 0; j < 8; ++j) args.push_back(dir_ / ("s" + std::to_string(j) + ".dat"));
  Spectra(8);
  args.insert(args.end(), {"--params", params_, "--base", base_, "--global", "tau1", "--global", "tau2", "--jobs", "1"});
  const vor::test::BackgroundVor run = vor::test::StartVor(args, dir_.path());
  const fs::path out = run.Out, err = run.Err;
  ASSERT_TRUE(vor::test::WaitFor(err, "ITERATION 0 ", 20)) << FileText(err);
  ::kill(run.Pid, SIGINT);
  EXPECT_EQ(vor::test::ExitStatus(run.Pid), 0) << FileText(err);
  EXPECT_THAT(FileText(err), HasSubstr("     FINAL VALUES OF FUNCTIONS AND VARIABLES"));
  EXPECT_EQ(Records(), 8u);
  EXPECT_EQ(Lines(FileText(out)).size(), 9u);
}
