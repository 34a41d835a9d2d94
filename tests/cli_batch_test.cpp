// vor in scripts and pipelines: "-" as stdout for the output options, JSON and
// CSV of info, records and table, and the shell completion.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "base/testing/test_folder.h"
#include "run_vor.h"

namespace vor {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

const std::string kExample = std::string(VOR_SOURCE_DIR) + "/examples/example.dat";
const std::string kParams = std::string(VOR_SOURCE_DIR) + "/examples/params-none.json";

class CliBatchTest : public test::VorFolderTest {
 protected:
  std::string Path(const std::string& name) const { return (dir_.path() / name).string(); }
  bool Exists(const std::string& name) const { return std::filesystem::exists(dir_.path() / name); }
};

// Each output option given "-" writes to stdout exactly what it writes to a
// file, and no file named "-" appears. Dates and times of a fit differ by the
// second, so the JSON outputs are compared without them, and the plot values
// without their first line, which holds them.
TEST_F(CliBatchTest, DashIsStdoutForEveryOutputOption) {
  struct Case {
    const char* Name;
    std::vector<std::string> Args;  // "OUT" is replaced by "-" or by a file
    bool Json;
  };
  const std::vector<Case> cases = {
      {"fit --json", {"fit", kExample, "--auto", "--quiet", "--json", "OUT"}, true},
      {"fit --report", {"fit", kExample, "--params", kParams, "--dry-run", "--report", "OUT"}, false},
      {"fit --curves", {"fit", kExample, "--auto", "--quiet", "--curves", "OUT"}, false},
      {"simulate -o", {"simulate", "--params", kParams, "--channels", "256", "--calibration", "0.025", "--zero", "40",
                       "--counts", "1e5", "--background", "5", "--seed", "3", "-o", "OUT"}, false},
      {"series --json", {"series", kExample, kExample, "--params", kParams, "--base", "s.PDB", "--quiet", "--jobs", "1",
                         "--json", "OUT"}, true},
      {"series --sum", {"series", kExample, kExample, "--params", kParams, "--base", "s.PDB", "--quiet", "--sum",
                        "OUT"}, false},
      {"completion -o", {"completion", "bash", "-o", "OUT"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<std::string> toFile = c.Args, toStdout = c.Args;
    for (std::string& a : toFile)
      if (a == "OUT") a = Path("out.txt");
    for (std::string& a : toStdout)
      if (a == "OUT") a = "-";
    const test::VorRun file = Vor(toFile);
    ASSERT_EQ(file.Status, 0) << file.Err;
    const std::string written = FileText(Path("out.txt"));
    std::filesystem::remove(Path("s.PDB"));
    const test::VorRun piped = Vor(toStdout);
    ASSERT_EQ(piped.Status, 0) << piped.Err;
    EXPECT_FALSE(Exists("-"));
    ASSERT_THAT(written, Not(IsEmpty()));
    if (c.Json) {
      auto a = nlohmann::json::parse(written), b = nlohmann::json::parse(piped.Out);
      for (auto* j : {&a, &b}) {
        j->erase("date");
        j->erase("time");
        if (j->contains("files"))
          for (auto& f : (*j)["files"]) f.erase("date"), f.erase("time");
      }
      EXPECT_EQ(a, b);
    } else if (std::string(c.Name) == "fit --curves") {
      EXPECT_EQ(piped.Out.substr(piped.Out.find('\n')), written.substr(written.find('\n')));
    } else {
      EXPECT_EQ(piped.Out, written);
    }
    std::filesystem::remove(Path("s.PDB"));
  }
}

TEST_F(CliBatchTest, StdoutTakesOneOutputAndNoBase) {
  const struct {
    std::vector<std::string> Args;
    const char* Message;
  } cases[] = {
      {{"fit", kExample, "--auto", "--json", "-", "--curves", "-"}, "both name \"-\" (stdout)"},
      {{"fit", kExample, "--auto", "--save", "-"}, "--save: a base is appended to under a lock"},
      {{"series", kExample, "--params", kParams, "--base", "-"}, "--base: a base is appended to under a lock"},
  };
  for (const auto& c : cases) {
    const test::VorRun r = Vor(c.Args);
    EXPECT_EQ(r.Status, 2);
    EXPECT_THAT(r.Err, HasSubstr(c.Message));
    EXPECT_FALSE(Exists("-"));
  }
}

// With the result on stdout the series table moves to stderr, and a fit's
// report is left out, so that the JSON reads whole.
TEST_F(CliBatchTest, TheUsualTextGivesWayToTheOutput) {
  const test::VorRun fit = Vor({"fit", kExample, "--auto", "--quiet", "--json", "-"});
  ASSERT_EQ(fit.Status, 0) << fit.Err;
  EXPECT_NO_THROW(static_cast<void>(nlohmann::json::parse(fit.Out)));
  const test::VorRun series =
      Vor({"series", kExample, kExample, "--params", kParams, "--base", "s.PDB", "--quiet", "--json", "-"});
  ASSERT_EQ(series.Status, 0) << series.Err;
  EXPECT_EQ(nlohmann::json::parse(series.Out)["files"].size(), 2u);
  EXPECT_THAT(series.Err, HasSubstr("Chisq"));  // the table's heading
}

TEST_F(CliBatchTest, InfoRecordsAndTableForPrograms) {
  const test::VorRun info = Vor({"info", "--json", kExample});
  ASSERT_EQ(info.Status, 0) << info.Err;
  const auto i = nlohmann::json::parse(info.Out);
  EXPECT_EQ(i["channels"], 1024);
  EXPECT_EQ(i["calibration"], 0.025);
  EXPECT_EQ(i["peak_channel"], 105);
  EXPECT_DOUBLE_EQ(i["background"].get<double>() - 1, i["background_measured"].get<double>());
  EXPECT_TRUE(i["read_as"].is_null());

  for (int k = 0; k < 2; ++k) ASSERT_EQ(Vor({"fit", kExample, "--auto", "--quiet", "--save", "b.PDB"}).Status, 0);
  const test::VorRun json = Vor({"records", "--json", "b.PDB"});
  ASSERT_EQ(json.Status, 0) << json.Err;
  const auto list = nlohmann::json::parse(json.Out);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1]["record"], 2);
  EXPECT_EQ(list[1]["model"], "none");
  EXPECT_EQ(list[1]["file"], kExample);
  EXPECT_EQ(list[1]["last_channel"], 1024);

  const test::VorRun csv = Vor({"records", "--csv", "b.PDB"});
  ASSERT_EQ(csv.Status, 0) << csv.Err;
  const auto lines = test::Lines(csv.Out);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "record,model,file,date,time,fit_variance,first_channel,last_channel");
  EXPECT_THAT(csv.Out, HasSubstr("last_channel\r\n"));
  EXPECT_THAT(lines[2], ::testing::StartsWith("2,none," + kExample + ","));
  // The fit variance reads back exactly.
  EXPECT_THAT(lines[2], HasSubstr("," + nlohmann::json(list[1]["fit_variance"]).dump() + ","));

  const test::VorRun table = Vor({"table", "--csv", "b.PDB", "-o", "-"});
  ASSERT_EQ(table.Status, 0) << table.Err;
  const auto rows = test::Lines(table.Out);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_THAT(rows[0], ::testing::StartsWith("Data File,Date,Time,"));
  // The title holds commas: quoted, so the rows keep the headings' column count.
  EXPECT_THAT(rows[1], HasSubstr(",\"Example spectrum: 0.16, 0.40, 2.5 ns; FWHM 0.25 ns (synthetic)\","));
}

// Runs vor in `folder` on a terminal of its own (a pseudo-terminal for stdin,
// stdout and stderr); returns what it wrote there.
std::string OnATerminal(const std::vector<std::string>& args, const std::filesystem::path& folder) {
  int master = -1;
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    if (::chdir(folder.c_str()) != 0) ::_exit(127);
    std::vector<char*> argv{const_cast<char*>(VOR_BINARY)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(VOR_BINARY, argv.data());
    ::_exit(127);
  }
  std::string out;
  char buffer[4096];
  for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(n));
  ::close(master);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
  return out;
}

TEST_F(CliBatchTest, AFileByFileSeriesSaysItsFitsChainAndCountsOnATerminal) {
  const std::vector<std::string> args = {"series", kExample, kExample, kExample, "--params", kParams,
                                         "--base", "s.PDB", "--quiet", "--jobs", "4"};
  const test::VorRun logged = Vor(args);
  ASSERT_EQ(logged.Status, 0) << logged.Err;
  EXPECT_THAT(logged.Err, HasSubstr("the fits of a file-by-file series chain"));
  EXPECT_THAT(logged.Err, Not(HasSubstr("file 1/3")));  // a log gets no progress lines
  const std::string shown = OnATerminal(args, dir_.path());
  for (const char* line : {"vor series: file 1/3", "vor series: file 2/3", "vor series: file 3/3"})
    EXPECT_THAT(shown, HasSubstr(line));
}

}  // namespace
}  // namespace vor
