// What a user's files look like after vor met a file that is not what it
// expects, a full disk, a second program writing the same base, or a signal:
// nothing is lost, and what is refused is named with the reason.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "base/testing/file_size_limit.h"
#include "base/testing/test_folder.h"
#include "params/pdb.h"
#include "run_vor.h"
#include "series/testing/series_test_support.h"

namespace vor {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using test::FileText;
using test::Lines;
using test::VorRun;

class CliDataSafetyTest : public test::VorFolderTest {
 protected:
  std::string Example() const { return std::string(VOR_SOURCE_DIR) + "/examples/example.dat"; }
  std::string ParamsNone() const { return std::string(VOR_SOURCE_DIR) + "/examples/params-none.json"; }

  // A base of `n` records: one fit of the example, repeated.
  std::string BaseOf(const std::string& name, int n) {
    const std::string one = dir_ / "one.PDB";
    if (!fs::exists(one)) {
      const VorRun r = Vor({"fit", Example(), "--params", ParamsNone(), "--quiet", "--save", one});
      EXPECT_EQ(r.Status, 0) << r.Err;
    }
    const std::string record = FileText(one);
    std::string bytes;
    for (int i = 0; i < n; ++i) bytes += record;
    return Write(name, bytes);
  }

  // Member j of a simulated series (lifetimes 0.2 and 0.5 ns) of `channels`
  // channels, with `calibration` ns per channel in its header.
  std::string SeriesFile(int j, int channels = 600, double calibration = 0.025) {
    const std::string path = dir_ / ("s" + std::to_string(j) + ".dat");
    testing::McSetup mc = testing::SeriesMember(j, channels, 40, 8, 300'000);
    mc.Calibr = calibration;
    testing::WriteSeriesMember(path, mc, "sim " + std::to_string(j), 20 + j);
    return path;
  }

  std::string SeriesParams() {
    return Write("series.json", R"({"sample": [{"intensity": 50, "lifetime": 0.22}, {"intensity": 50, "lifetime": 0.45}],
                                    "resolution": {"components": [{"fwhm": 0.25}]}})");
  }
};

// Each case runs one command and then looks at what it left on disk.
TEST_F(CliDataSafetyTest, RefusedInputsLeaveEveryFileAsItWas) {
  struct Case {
    std::string Name;
    std::function<std::vector<std::string>()> Setup;  // writes the files, gives the command
    int Status;
    std::string Err;
    std::function<void()> Leaves;
  };
  const std::string notesText = "my lab notes\nline 2\n";
  std::string longText;
  while (longText.size() < 3 * 4448) longText += "T = 295 K, run 7, 1e6 counts, see page 12\n";
  const std::string notes = dir_ / "notes.txt", longNotes = dir_ / "long.txt", json = dir_ / "j.json";
  const std::string fifo = dir_ / "pipe.PDB";
  const auto fit = [&](const std::string& base) {
    return std::vector<std::string>{"fit", Example(), "--auto", "--quiet", "--save", base, "--json", json};
  };
  const auto unchanged = [&](const std::string& path, const std::string& text) {
    return [=] {
      EXPECT_EQ(FileText(path), text);
      EXPECT_FALSE(fs::exists(json)) << "a result file of a fit that was not saved";
    };
  };
  const std::string notABase = "not a Parameters' Data Base (20 bytes, less than one record of 4448)";
  const std::vector<Case> cases = {
      {"save to notes", [&] { Write("notes.txt", notesText); return fit(notes); }, 1, notes + ": " + notABase,
       unchanged(notes, notesText)},
      {"save to a long text", [&] { Write("long.txt", longText); return fit(longNotes); }, 1,
       longNotes + ": not a Parameters' Data Base (record 1: CalcMode 84 is not a calculation mode)",
       unchanged(longNotes, longText)},
      {"records of notes", [&] { Write("notes.txt", notesText); return std::vector<std::string>{"records", notes}; },
       1, notABase, unchanged(notes, notesText)},
      {"show of notes", [&] { Write("notes.txt", notesText); return std::vector<std::string>{"show", notes}; }, 1,
       notABase, unchanged(notes, notesText)},
      {"table of a long text",
       [&] { Write("long.txt", longText); return std::vector<std::string>{"table", longNotes, "-o", dir_ / "t.TXT"}; },
       1, "record 1: CalcMode 84", [&] { EXPECT_FALSE(fs::exists(dir_ / "t.TXT")); }},
      {"series into notes",
       [&] {
         Write("notes.txt", notesText);
         return std::vector<std::string>{"series", SeriesFile(0), SeriesFile(1), "--params", SeriesParams(),
                                         "--base", notes, "--quiet"};
       },
       1, notABase, unchanged(notes, notesText)},
      {"fit from a pipe",
       [&] {
         if (!fs::exists(fifo)) ::mkfifo(fifo.c_str(), 0600);
         return std::vector<std::string>{"fit", Example(), "--from", fifo, "--dry-run", "--quiet"};
       },
       1, fifo + ": not a Parameters' Data Base (not a regular file)", [&] { EXPECT_TRUE(fs::is_fifo(fifo)); }},
      {"records of a pipe", [&] { return std::vector<std::string>{"records", fifo}; }, 1, "(not a regular file)",
       [&] { EXPECT_TRUE(fs::is_fifo(fifo)); }},
      {"save to a pipe", [&] { return fit(fifo); }, 1, "(not a regular file)",
       [&] { EXPECT_FALSE(fs::exists(json)); }},
      {"a series whose file has another calibration",
       [&] {
         return std::vector<std::string>{"series", SeriesFile(0), SeriesFile(1, 600, 0.0251), "--params",
                                         SeriesParams(), "--base", dir_ / "new.PDB", "--quiet"};
       },
       1, "the calibration 0.0251 ns per channel differs from the primary spectrum's 0.025 by 0.4 %",
       [&] { EXPECT_FALSE(fs::exists(dir_ / "new.PDB")); }},
      {"a seed below 0",
       [&] {
         return std::vector<std::string>{"simulate", "--params", ParamsNone(), "--channels", "500", "--calibration",
                                         "0.025", "--zero", "100", "--counts", "1e5", "--background", "10",
                                         "--seed", "-1", "-o", dir_ / "sim.dat"};
       },
       2, "--seed: a whole number from 0 to 18446744073709551615 is expected",
       [&] { EXPECT_FALSE(fs::exists(dir_ / "sim.dat")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    fs::remove(json);
    const std::vector<std::string> args = c.Setup();
    const VorRun r = test::RunVor(args, dir_.path(), 60);  // a pipe read as a base would hang
    EXPECT_EQ(r.Status, c.Status) << r.Err;
    EXPECT_THAT(r.Err, HasSubstr(c.Err));
    c.Leaves();
  }
}

// A disk that fills up during the save: the fit fails, the base keeps its whole
// records only, and no result file of it is left. The base is larger than the
// curve file of the temporary folder, so only the save reaches the limit.
TEST_F(CliDataSafetyTest, AFullDiskLeavesTheBaseAtItsWholeRecordsAndNoResultFile) {
  const std::string base = BaseOf("big.PDB", 2000);
  const std::string before = FileText(base);
  const std::string json = dir_ / "j.json", report = dir_ / "r.txt";
  VorRun r;
  {
    FileSizeLimit limit(before.size() + 3840);
    r = Vor({"fit", Example(), "--params", ParamsNone(), "--quiet", "--save", base, "--json", json, "--report",
             report});
  }
  EXPECT_EQ(r.Status, 1);
  EXPECT_THAT(r.Err, HasSubstr(base + ": File too large"));
  EXPECT_EQ(fs::file_size(base) % 4448, 0u);
  EXPECT_EQ(FileText(base), before);
  EXPECT_FALSE(fs::exists(json));
  EXPECT_FALSE(fs::exists(report));
  // Existing result files replaced for the failed save used to be removed with
  // it; they get their old content back.
  Write("j.json", "older json\n");
  Write("r.txt", "older report\n");
  {
    FileSizeLimit limit(before.size() + 3840);
    r = Vor({"fit", Example(), "--params", ParamsNone(), "--quiet", "--save", base, "--json", json, "--report",
             report});
  }
  EXPECT_EQ(r.Status, 1);
  EXPECT_EQ(FileText(base), before);
  EXPECT_EQ(FileText(json), "older json\n");
  EXPECT_EQ(FileText(report), "older report\n");
  fs::remove(json);
  // With room for it, the same save goes through.
  const VorRun ok = Vor({"fit", Example(), "--params", ParamsNone(), "--quiet", "--save", base, "--json", json});
  EXPECT_EQ(ok.Status, 0) << ok.Err;
  EXPECT_EQ(fs::file_size(base), before.size() + 4448);
}

// A base that ends in a partial record is still read, and the user is told.
TEST_F(CliDataSafetyTest, APartialRecordAtTheEndIsNamedOnStderr) {
  const std::string base = BaseOf("torn.PDB", 2);
  Write("torn.PDB", FileText(base) + std::string(3840, '\0'));
  for (const std::string command : {"records", "show"}) {
    SCOPED_TRACE(command);
    const VorRun r = Vor({command, base});
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Err, "vor " + command + ": " + base +
                         ": the last 3840 bytes are a partial record (an interrupted save); they are not read\n");
  }
  EXPECT_EQ(Lines(Vor({"records", base}).Out).size(), 2u);
}

// One bad byte used to lock a whole base, and a save over a base whose last
// record was one byte short wrote over it. A base of 100 records, 5 damaged in
// different ways, then 4447 bytes of an interrupted save.
TEST_F(CliDataSafetyTest, ADamagedBaseShowsItsIntactRecordsAndIsNeverWrittenOver) {
  const std::string whole = BaseOf("whole.PDB", 100);
  std::string bytes = FileText(whole);
  const auto at = [](int record, std::size_t offset) { return static_cast<std::size_t>(record - 1) * 4448 + offset; };
  bytes[at(3, offsetof(TParamRecord, CalcMode))] = 0x6D;
  bytes[at(20, offsetof(TParamRecord, NbComp))] = 0x40;
  bytes.replace(at(41, offsetof(TParamRecord, Calibr)), 8, std::string(8, '\xFF'));
  bytes.replace(at(77, offsetof(TParamRecord, LastChan)), 4, std::string("\x00\x00\x01\x00", 4));
  bytes.replace(at(100, 0), 4448, std::string(4448, '\xEE'));
  const std::string base = Write("hurt.PDB", bytes + std::string(4447, '\x01'));
  const std::string before = FileText(base);

  const VorRun records = Vor({"records", base});
  EXPECT_EQ(records.Status, 0) << records.Err;
  const std::vector<std::string> rows = Lines(records.Out);
  ASSERT_EQ(rows.size(), 95u);
  EXPECT_EQ(rows[2].substr(0, 4), "   4") << "records keep their numbers in the file";
  for (const char* damaged : {"record 3 is damaged (CalcMode 109", "record 20 is damaged (NbComp 64",
                                     "record 41 is damaged (the calibration", "record 77 is damaged (the channel range",
                                     "record 100 is damaged ("}) {
    EXPECT_THAT(records.Err, HasSubstr(base + ": " + damaged));
  }
  EXPECT_THAT(records.Err, HasSubstr("the last 4447 bytes are a partial record"));

  const VorRun shown = Vor({"show", base, "41"});
  EXPECT_EQ(shown.Status, 1);
  EXPECT_THAT(shown.Err, HasSubstr("record 41 is damaged (the calibration is not a finite number); it cannot be shown"));
  EXPECT_EQ(Vor({"show", base, "42"}).Status, 0);
  const VorRun from = Vor({"fit", Example(), "--from", base + ":20", "--dry-run", "--quiet"});
  EXPECT_EQ(from.Status, 1);
  EXPECT_THAT(from.Err, HasSubstr("record 20 is damaged (NbComp 64 is outside 0..15)"));
  const VorRun table = Vor({"table", base, "-o", dir_ / "t.TXT"});
  EXPECT_EQ(table.Status, 0) << table.Err;

  const std::string json = dir_ / "j.json";
  const VorRun save = Vor({"fit", Example(), "--params", ParamsNone(), "--quiet", "--save", base, "--json", json});
  EXPECT_EQ(save.Status, 1);
  EXPECT_THAT(save.Err, HasSubstr(base + ": the base ends in a partial record (100 whole records, then 4447 bytes"));
  EXPECT_THAT(save.Err, HasSubstr("vor repair BASE -o NEW.PDB"));
  EXPECT_EQ(FileText(base), before) << "the save changed the base";
  EXPECT_FALSE(fs::exists(json));

  const std::string repaired = dir_ / "new.PDB";
  const VorRun repair = Vor({"repair", base, "-o", repaired});
  EXPECT_EQ(repair.Status, 0) << repair.Err;
  EXPECT_EQ(repair.Out, repaired + ": 95 records kept, 5 damaged left out, a partial record of 4447 bytes left out\n");
  EXPECT_EQ(FileText(base), before);
  EXPECT_EQ(fs::file_size(repaired), 95u * 4448);
  EXPECT_EQ(Vor({"repair", base, "-o", base}).Status, 1);
  const VorRun saved = Vor({"fit", Example(), "--params", ParamsNone(), "--quiet", "--save", repaired});
  EXPECT_EQ(saved.Status, 0) << saved.Err;
  EXPECT_EQ(Lines(Vor({"records", repaired}).Out).size(), 96u);
}

// Texts from a spectrum's title or a base used to reach the terminal as they
// were, escape sequences included; they are shown escaped, and stored as they are.
TEST_F(CliDataSafetyTest, ControlCharactersFromFilesAreShownEscaped) {
  std::string spectrum = FileText(Example());
  spectrum.replace(0, spectrum.find('\r'), "Cu \x1b]0;owned\x07\x1b[2J run");
  const std::string file = Write("odd.dat", spectrum);
  const std::string base = dir_ / "odd.PDB";
  const VorRun fit = Vor({"fit", file, "--params", ParamsNone(), "--quiet", "--save", base});
  ASSERT_EQ(fit.Status, 0) << fit.Err;
  for (const auto& args : {std::vector<std::string>{"info", file}, std::vector<std::string>{"show", base}}) {
    SCOPED_TRACE(args[0]);
    const VorRun r = Vor(args);
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_THAT(r.Out, HasSubstr("Cu \\x1B]0;owned\\x07\\x1B[2J run"));
    EXPECT_EQ(r.Out.find('\x1b'), std::string::npos);
  }
  EXPECT_EQ(fit.Out.find('\x1b'), std::string::npos);
  EXPECT_THAT(fit.Out, HasSubstr("\\x1B[2J"));
  EXPECT_NE(FileText(base).find("Cu \x1b]0;owned\x07\x1b[2J run"), std::string::npos) << "the stored bytes changed";
}

// A failed write used to remove the user's existing file (convert -o, fit
// --curves, --report, --json). Every output option of every command, writing
// over an existing file on a full 64 KiB tmpfs: the command fails naming the
// file, the existing file keeps every byte, and no partial file is left beside it.
TEST_F(CliDataSafetyTest, EveryOutputLeavesTheOldFileWhenItsWriteFails) {
  std::string spe = "$SPEC_ID:\r\nCu\r\n$DATA:\r\n0 799\r\n";
  for (int k = 0; k < 800; ++k) spe += std::to_string(k < 100 ? 5 : 5 + 4000 * std::exp(-(k - 100) / 40.0)) + "\r\n";
  const std::string maestro = Write("m.Spe", spe);
  const std::string base = BaseOf("b.PDB", 3);
  const std::string s0 = SeriesFile(0), s1 = SeriesFile(1);
  struct Case {
    std::string Name;
    std::function<std::vector<std::string>(const std::string& out)> Args;
  };
  const std::vector<Case> cases = {
      {"fit --report", [&](const std::string& out) {
         return std::vector<std::string>{"fit", Example(), "--params", ParamsNone(), "--quiet", "--report", out};
       }},
      {"fit --json", [&](const std::string& out) {
         return std::vector<std::string>{"fit", Example(), "--params", ParamsNone(), "--quiet", "--json", out};
       }},
      {"fit --curves", [&](const std::string& out) {
         return std::vector<std::string>{"fit", Example(), "--params", ParamsNone(), "--quiet", "--curves", out};
       }},
      {"convert -o", [&](const std::string& out) {
         return std::vector<std::string>{"convert", maestro, "--calibration", "0.025", "-o", out};
       }},
      {"simulate -o", [&](const std::string& out) {
         return std::vector<std::string>{"simulate", "--params", ParamsNone(), "--channels", "2000", "--calibration",
                                         "0.025", "--zero", "100", "--counts", "1e6", "--background", "10", "-o", out};
       }},
      {"table -o", [&](const std::string& out) {
         return std::vector<std::string>{"table", base, "-o", out, "--force"};
       }},
      {"repair -o", [&](const std::string& out) {
         return std::vector<std::string>{"repair", base, "-o", out, "--force"};
       }},
      {"series --json", [&](const std::string& out) {
         return std::vector<std::string>{"series", s0, s1, "--params", SeriesParams(), "--base", dir_ / "s.PDB",
                                         "--quiet", "--json", out};
       }},
      {"series --sum", [&](const std::string& out) {
         return std::vector<std::string>{"series", s0, s1, "--params", SeriesParams(), "--base", dir_ / "s.PDB",
                                         "--quiet", "--sum", out};
       }},
  };
  // Each case runs in a child with a mount namespace of its own, where a full
  // 64 KiB tmpfs holds the existing output; what the child finds there it
  // reports by its exit status (0: all as it should be).
  enum Check { kAllWell = 0, kNoTmpfs = 10, kNotRefused, kNotNamed, kOldFileChanged, kPartialFileLeft };
  const std::string old = "the user's older file\r\n";
  const std::string small = dir_ / "small";
  fs::create_directory(small);
  const auto inFullTmpfs = [&](const Case& c) -> int {
    const pid_t child = ::fork();
    if (child != 0) {
      int raw = 0;
      ::waitpid(child, &raw, 0);
      return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64k") != 0)
      ::_exit(kNoTmpfs);
    const std::string out = small + "/existing.out";
    std::ofstream(out, std::ios::binary) << old;
    {
      std::ofstream filler(small + "/filler", std::ios::binary);
      const std::string block(4096, 'f');
      while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) && filler.flush()) {
      }
    }
    const VorRun failed = test::RunVor(c.Args(out), dir_.path());
    int check = kAllWell;
    if (failed.Status != 1) {
      check = kNotRefused;
    } else if (failed.Err.find(out + ": No space left on device") == std::string::npos) {
      check = kNotNamed;
    } else if (FileText(out) != old) {
      check = kOldFileChanged;
    } else {
      for (const auto& entry : fs::directory_iterator(small))
        if (entry.path().filename() != "existing.out" && entry.path().filename() != "filler") check = kPartialFileLeft;
    }
    ::_exit(check);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const VorRun first = Vor(c.Args(dir_ / "fresh.out"));
    ASSERT_EQ(first.Status, 0) << first.Err;
    const int check = inFullTmpfs(c);
    if (check == kNoTmpfs) GTEST_SKIP() << "no tmpfs can be mounted here";
    EXPECT_EQ(check, kAllWell) << "10 no tmpfs, 11 not refused, 12 not named, 13 old file changed, 14 partial left; "
                               << FileText(dir_ / "stderr");
  }
}

// How a few odd but valid spectrum files read.
TEST_F(CliDataSafetyTest, SpectrumFilesReadAsTheyAre) {
  std::string counts;
  for (int k = 1; k <= 1024; ++k) counts += std::to_string(100 + k % 7) + (k % 8 ? " " : "\r\n");
  while (!counts.empty() && (counts.back() == '\n' || counts.back() == '\r' || counts.back() == ' ')) counts.pop_back();
  const std::string header = "Cu, 295 K\r\n0.025\r\n0\r\n0\r\n";
  struct Case {
    std::string Name, Bytes, Line;
  };
  const std::vector<Case> cases = {
      {"no final line break", header + counts, "Channels:         1024\n"},
      {"a final line break", header + counts + "\r\n", "Channels:         1024\n"},
      {"a byte order mark", "\xEF\xBB\xBF" + header + counts, "Title:            Cu, 295 K\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const VorRun r = Vor({"info", Write("s.dat", c.Bytes)});
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_THAT(r.Out, HasSubstr(c.Line));
  }
  // The background is read plus 1, as every count; the JSON result also gives the measured one.
  const VorRun fit = Vor({"fit", Example(), "--params", ParamsNone(), "--quiet", "--json", dir_ / "j.json"});
  ASSERT_EQ(fit.Status, 0) << fit.Err;
  const nlohmann::json j = nlohmann::json::parse(FileText(dir_ / "j.json"));
  EXPECT_DOUBLE_EQ(j["background_measured"]["value"].get<double>(), j["background"]["value"].get<double>() - 1);
  EXPECT_EQ(j["background_measured"]["dev"], j["background"]["dev"]);
}

// A short file in the middle of a series, and one whose calibration differs a
// little: every file is fitted over the primary range clipped to its own
// channels, and with the primary's calibration.
TEST_F(CliDataSafetyTest, SeriesFilesThatDifferFromThePrimaryOne) {
  const std::string base = dir_ / "s.PDB";
  const VorRun r = Vor({"series", SeriesFile(0), SeriesFile(1, 400), SeriesFile(2, 600, 0.02501), SeriesFile(3),
                        "--params", SeriesParams(), "--base", base, "--quiet"});
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(r.Err, "vor series: Warning: " + dir_ / "s2.dat" +
                       ": the calibration 0.02501 ns per channel differs from the primary spectrum's 0.025 by "
                       "0.04 %; it is fitted with the primary's\n");
  const std::vector<TParamRecord> records = ReadAllRecords(base);
  ASSERT_EQ(records.size(), 4u);
  const int last[] = {600, 400, 600, 600};
  for (int j = 0; j < 4; ++j) {
    EXPECT_EQ(records[j].LastChan, last[j]) << j;
    EXPECT_EQ(records[j].Calibr, 0.025) << j;
  }
}

// SIGTERM is a cancel: the private temporary folder goes, nothing more is
// written, and a simultaneous series says which records hold intermediate
// values. The spectra are large enough for an evaluation to take a while.
TEST_F(CliDataSafetyTest, EndingSignalsCancelAndRemoveTheTemporaryFolder) {
  const std::string temp = dir_ / "tmp";
  fs::create_directory(temp);
  const std::string env = "TMPDIR=" + test::ShellQuoted(temp);
  testing::McSetup mc;
  mc.Channels = 2048, mc.Calibr = 0.0125, mc.Zero = 200.3, mc.Events = 2'000'000, mc.Background = 25;
  mc.Decays = {{0.16, 60}, {0.4, 30}, {2.5, 10}};
  const std::string params = Write("three.json", R"({"sample": [{"lifetime": 0.16}, {"lifetime": 0.4}, {"lifetime": 2.5}],
      "resolution": {"components": [{"fwhm": 0.25, "tau_right": 0.05}, {"fwhm": 0.4, "fraction": 10}]}})");
  std::vector<std::string> series = {"series"};
  for (int j = 0; j < 4; ++j) {
    mc.Seed = 50 + static_cast<std::uint64_t>(j);
    series.push_back(dir_ / ("big" + std::to_string(j) + ".dat"));
    testing::WriteSeriesMember(series.back(), mc, "big", j);
  }
  const std::string base = BaseOf("g.PDB", 3);
  series.insert(series.end(), {"--params", params, "--base", base, "--global", "tau2", "--global", "tau3", "--jobs",
                               "1"});
  // By the second iteration line the first improvement has stored its block.
  const test::BackgroundVor run = test::StartVor(series, dir_.path(), env);
  ASSERT_TRUE(test::WaitFor(run.Err, "ITERATION 1 ")) << FileText(run.Err);
  ::kill(run.Pid, SIGTERM);
  EXPECT_EQ(test::ExitStatus(run.Pid), 128 + SIGTERM);
  const std::string err = FileText(run.Err);
  EXPECT_THAT(err, HasSubstr("vor series: cancelled during the series run; records already stored stay\n"));
  EXPECT_THAT(err, HasSubstr("vor series: the 4 records 4..7 of the base hold intermediate values of the global "
                             "search, not its final results\n"));
  EXPECT_EQ(ReadAllRecords(base).size(), 7u);
  EXPECT_TRUE(fs::is_empty(temp)) << "the temporary folder stayed";

  // A closed terminal (SIGHUP) and a reader that went away (SIGPIPE, `| head`)
  // used to end the program where it stood, leaving its temporary folder.
  for (const int signal : {SIGTERM, SIGHUP, SIGPIPE}) {
    SCOPED_TRACE(signal);
    const test::BackgroundVor fit =
        test::StartVor({"fit", series[1], "--params", params, "--json", dir_ / "j.json", "--save", dir_ / "f.PDB"},
                       dir_.path(), env, "fit" + std::to_string(signal));
    ASSERT_TRUE(test::WaitFor(fit.Err, "ITERATION")) << FileText(fit.Err);
    ::kill(fit.Pid, signal);
    EXPECT_EQ(test::ExitStatus(fit.Pid), 128 + signal);
    EXPECT_THAT(FileText(fit.Err), HasSubstr("vor fit: cancelled; nothing written\n"));
    EXPECT_EQ(FileText(fit.Out), "");
    EXPECT_FALSE(fs::exists(dir_ / "j.json"));
    EXPECT_FALSE(fs::exists(dir_ / "f.PDB"));
    EXPECT_TRUE(fs::is_empty(temp)) << "the temporary folder stayed";
  }
}

// Another program saves a fit to the base while a simultaneous series runs on
// it: after the series counted the base's records, and (unless the series was
// quicker than the signal) before it stores its block. The series is held
// still from its first iteration line until the fit is saved.
TEST_F(CliDataSafetyTest, AFitSavedDuringASeriesIsNeverLost) {
  constexpr int kFiles = 5, kBefore = 40, kRuns = 10;
  std::vector<std::string> series = {"series"};
  for (int j = 0; j < kFiles; ++j) series.push_back(SeriesFile(j));
  const std::string base = dir_ / "shared.PDB";
  series.insert(series.end(), {"--params", SeriesParams(), "--base", base, "--global", "tau1", "--global", "tau2",
                               "--jobs", "1"});
  const std::string other = Write("other.dat", FileText(Example()));
  const std::string json = dir_ / "fit.json";
  BaseOf("before.PDB", kBefore);
  const std::string before = FileText(dir_ / "before.PDB");

  for (int run = 0; run < kRuns; ++run) {
    SCOPED_TRACE("run " + std::to_string(run + 1));
    Write("shared.PDB", before);
    fs::remove(json);
    const test::BackgroundVor s = test::StartVor(series, dir_.path());
    // The first iteration line comes after the records were counted and before
    // the first block is stored.
    ASSERT_TRUE(test::WaitFor(s.Err, "ITERATION 0 ")) << FileText(s.Err);
    ::kill(s.Pid, SIGSTOP);
    const test::BackgroundVor f = test::StartVor(
        {"fit", other, "--params", ParamsNone(), "--quiet", "--save", base, "--json", json}, dir_.path(), "", "fit");
    // Should the series have been held in the middle of its write, with the
    // base's lock, the fit saves once it goes on.
    int fitStatus = -1;
    for (int i = 0; i < 300 && fitStatus == -1; ++i) {
      int raw = 0;
      if (::waitpid(f.Pid, &raw, WNOHANG) == f.Pid) {
        fitStatus = WIFEXITED(raw) ? WEXITSTATUS(raw) : -2;
      } else {
        ::usleep(10'000);
      }
    }
    ::kill(s.Pid, SIGCONT);
    if (fitStatus == -1) fitStatus = test::ExitStatus(f.Pid);
    ASSERT_EQ(fitStatus, 0) << FileText(f.Err);
    ASSERT_EQ(test::ExitStatus(s.Pid), 0) << FileText(s.Err);

    const std::vector<TParamRecord> records = ReadAllRecords(base);
    ASSERT_EQ(records.size(), static_cast<std::size_t>(kBefore + kFiles + 1));
    EXPECT_EQ(FileText(base).substr(0, before.size()), before) << "a record of before the run changed";
    // The fit's record is there once, whole, and the series' block is in file order.
    const nlohmann::json fitted = nlohmann::json::parse(FileText(json));
    int fitRecords = 0, blockAt = -1;
    for (int i = kBefore; i < static_cast<int>(records.size()); ++i) {
      if (records[i].DataFile.raw() == other) {
        ++fitRecords;
        EXPECT_EQ(records[i].FitVariance, fitted["fit_variance"].get<double>());
        EXPECT_EQ(records[i].CalcMode, CalcMode::Main);
      } else if (blockAt < 0) {
        blockAt = i;
      }
    }
    EXPECT_EQ(fitRecords, 1);
    ASSERT_GE(blockAt, kBefore);
    ASSERT_LE(blockAt + kFiles, static_cast<int>(records.size()));
    for (int j = 0; j < kFiles; ++j) EXPECT_EQ(records[blockAt + j].DataFile.raw(), series[1 + j]) << j;
    // The table lists the series' records only: a header and one row per file.
    EXPECT_EQ(Lines(FileText(s.Out)).size(), static_cast<std::size_t>(kFiles + 1)) << FileText(s.Out);
  }
}

}  // namespace
}  // namespace vor
