// The first vor commands, run as a user runs them: --version, info and records.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "base/testing/test_folder.h"
#include "params/pdb.h"
#include "run_vor.h"

namespace vor {
namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::StartsWith;
using RunResult = test::VorRun;

// Runs the vor program on small files and checks its exit status and both output streams, for
// --version, info and records. The info tests write a spectrum whose peak and background are known
// by construction, or read the shipped example, and compare the printed lines. The records tests
// fill a base through the library's own functions and then let the program list it, so writer and
// reader are tested against each other. Failures are tested in one table: status 1 for a file that
// cannot be read, 2 for a wrong command line.
class CliTest : public test::VorFolderTest {
 protected:
  // A spectrum of 80 channels: background 10, a triangular peak of 600 above it at
  // channel 40, falling to the background over 6 channels on each side.
  std::string PeakSpectrum(const std::string& header) {
    // The header must bring its own line ends, as the counts follow directly. With d = 0 a count
    // is 10 + 600 = 610, with d = 5 it is 110, and from d = 6 on the background of 10 remains.
    std::string text = header;
    for (int k = 1; k <= 80; ++k) {
      const int d = std::abs(k - 40);
      text += std::to_string(d < 6 ? 10 + 100 * (6 - d) : 10) + (k % 10 == 0 ? "\r\n" : " ");
    }
    return Write("peak.dat", text);
  }
};

TEST_F(CliTest, VersionNamesTheProgram) {
  const RunResult r = Vor({"--version"});
  EXPECT_EQ(r.Status, 0);
  // MatchesRegex must match the whole output, so anything printed besides this one line fails.
  EXPECT_THAT(r.Out, MatchesRegex("vor [0-9]+\\.[0-9]+\\.[0-9]+\n"));
}

TEST_F(CliTest, InfoShowsHeaderPeakAndEstimates) {
  // The underscore in front of the title announces the extra line with the variance factor 1.5;
  // then follow width, key and a 0.
  const std::string path = PeakSpectrum("_Cu annealed\r\n1.5\r\n0.025\r\n12.5\r\n0\r\n");
  // The peak reaches only to channel 45, so the last 20 channels, 61 to 80, hold pure background:
  // measured 10.00, shown as 11.00 with the added 1. Zero is 40 - 2 = 38.
  const RunResult r = Vor({"info", path});
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(r.Err, "");
  // The resolution estimate of a triangle is whatever Gaussian fits its flank.
  EXPECT_THAT(r.Out, MatchesRegex("File:             " + path + "\n"
                                  "Title:            _Cu annealed\n"
                                  "Variance factor:  1\\.5000\n"
                                  "Calibration:      0\\.025000 ns/channel\n"
                                  "Key value:        12\\.5000\n"
                                  "Channels:         80\n"
                                  "Peak:             610 counts at channel 40\n"
                                  "Background:       11\\.00 counts/channel \\(as read, count \\+ 1; measured 10\\.00\\), "
                                  "mean of the last 20 channels\n"
                                  "Zero:             38 \\(peak channel - 2\\)\n"
                                  "FWHM:             0\\.1[0-9]{3} ns \\(resolution estimate\\)\n"));
}

TEST_F(CliTest, InfoSaysWhenThereIsNoPeak) {
  // A title without underscore, so the width follows at once and no variance line is written.
  std::string flat = "Flat\r\n0.025\r\n0\r\n0\r\n";
  for (int k = 1; k <= 80; ++k) flat += "25\r\n";
  const RunResult r = Vor({"info", Write("flat.dat", flat)});
  ASSERT_EQ(r.Status, 0) << r.Err;
  // Both numbers in the message are measured counts, 25, without the 1 that is added on reading.
  EXPECT_THAT(r.Out, HasSubstr("\nFWHM:             no peak: the highest count (25) does not stand out of the "
                               "background (25.0 per channel)\n"));
}

TEST_F(CliTest, InfoOnTheShippedExample) {
  const RunResult r = Vor({"info", std::string(VOR_SOURCE_DIR) + "/examples/example.dat"});
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_THAT(r.Out, HasSubstr("Calibration:      0.025000 ns/channel\n"));
  EXPECT_THAT(r.Out, HasSubstr("Channels:         1024\n"));
  // Time zero lies near channel 100 and the resolution is 0.25 ns wide.
  EXPECT_THAT(r.Out, MatchesRegex("(.|\n)*Peak: +[0-9]+ counts at channel 10[0-9]\n(.|\n)*"));
  // The pattern ends with the FWHM line and has no wildcard behind it, so this must be the last
  // line. It accepts widths from 0.23 to just under 0.27 ns.
  EXPECT_THAT(r.Out, MatchesRegex("(.|\n)*FWHM: +0\\.2[3-6][0-9]+ ns \\(resolution estimate\\)\n"));
}

TEST_F(CliTest, FailuresEndWithOneLineAndTheirStatus) {
  const std::string missing = dir_ / "missing.dat";
  const std::string bad = Write("bad.dat", "T\r\n0.025\r\n0\r\n0\r\n1 2 x3\r\n");
  const std::string missingBase = dir_ / "missing.PDB";
  // ErrPart is the complete message for status 1 and a part of it for status 2. An empty ErrPart
  // is found in any text, so those cases test the status alone.
  struct Case {
    std::vector<std::string> Args;
    int Status;
    std::string ErrPart;
  };
  const Case cases[] = {
      {{"info", missing}, 1, "vor info: " + missing + ": File not found"},
      {{"info", bad}, 1, "vor info: " + bad + ": Invalid numeric input at line 5"},
      {{"records", missingBase}, 1, "vor records: " + missingBase + ": File not found"},
      {{"info"}, 2, "SPECTRUM is required"},
      {{"records"}, 2, "BASE is required"},
      {{"info", bad, "extra"}, 2, ""},
      {{"no-such-command"}, 2, ""},
  };
  for (const Case& c : cases) {
    const RunResult r = Vor(c.Args);
    EXPECT_EQ(r.Status, c.Status) << c.Args[0];
    // A file error leaves standard output empty and gives exactly one line, so scripts can rely on
    // both streams.
    if (c.Status == 1) {
      EXPECT_EQ(r.Out, "");
      EXPECT_EQ(r.Err, c.ErrPart + "\n");
    } else {
      EXPECT_THAT(r.Err, HasSubstr(c.ErrPart));
    }
  }
}

TEST_F(CliTest, RecordsListsEveryStoredSet) {
  const std::string base = dir_ / "results.PDB";
  CreateBase(base);
  struct Row {
    ModelKind Kind;
    const char* File;
    double Variance;
    int First, Last;
  };
  // The paths use both kinds of separator, as the list must show the bare file name for either:
  // cu1.dat and fe.dat.
  const Row rows[] = {
      {ModelKind::None, "/data/a/cu1.dat", 1.0375, 20, 1000},
      {ModelKind::ThreeStm, "C:\\DATA\\fe.dat", 12.5, 1, 8192},
      {ModelKind::Etla, "ps.dat", 0.98765, 5, 500},
  };
  for (const Row& row : rows) {
    TParamRecord r = ZeroRecord();
    NewParameterSet(r, row.Kind == ModelKind::Etla);
    SetModelFlags(r, row.Kind);
    r.DataFile = row.File;
    r.CalcDate = "2026-12-31";
    r.CalcTime = "07:30:00";
    r.FitVariance = row.Variance;
    r.FirstChan = row.First;
    r.LastChan = row.Last;
    AppendRecord(base, r, EtlaForm::User);
  }
  // A torn last write is no record.
  std::ofstream(base, std::ios::binary | std::ios::app) << std::string(100, '\x7f');

  // The 100 stray bytes must neither add a fourth line nor make the command fail.
  const RunResult r = Vor({"records", base});
  ASSERT_EQ(r.Status, 0) << r.Err;
  // The variance is rounded to four decimals, 0.98765 to 0.9877, and numbers count from 1 in the
  // order of appending.
  EXPECT_EQ(r.Out,
            "   1  <None Model>  cu1.dat               2026-12-31  07:30:00    1.0375  20..1000\n"
            "   2  <Trapping>    fe.dat                2026-12-31  07:30:00   12.5000  1..8192\n"
            "   3  <ETLA>        ps.dat                2026-12-31  07:30:00    0.9877  5..500\n");

  // CreateBase on the existing file empties it; the three records would otherwise be listed again.
  CreateBase(base);
  const RunResult empty = Vor({"records", base});
  EXPECT_EQ(empty.Status, 0);
  EXPECT_EQ(empty.Out, "");
}

// One long file name or a wide variance widens its whole column, so the lines still
// read as a table.
TEST_F(CliTest, RecordsColumnsGrowWithTheirLongestCell) {
  const std::string base = dir_ / "wide.PDB";
  CreateBase(base);
  // The long name and the wide variance are in different records, so each line shows a column
  // widened by the other one.
  const struct {
    const char* File;
    double Variance;
  } rows[] = {{"/d/roo_2018_Zn_annealed_long.dat", 1.5}, {"/d/cu.dat", 123456.25}};
  for (const auto& row : rows) {
    TParamRecord r = ZeroRecord();
    // No model flags are set after this, and the list shows such a record as <None Model>.
    NewParameterSet(r, false);
    r.DataFile = row.File;
    r.CalcDate = "2026-12-31";
    r.CalcTime = "07:30:00";
    r.FitVariance = row.Variance;
    r.FirstChan = 1;
    r.LastChan = 1024;
    AppendRecord(base, r, EtlaForm::User);
  }
  const RunResult r = Vor({"records", base});
  ASSERT_EQ(r.Status, 0) << r.Err;
  // The name column grows to the 29 characters of the long name and the variance column to the 11
  // of 123456.2500, with two blanks still between columns.
  EXPECT_EQ(r.Out,
            "   1  <None Model>  roo_2018_Zn_annealed_long.dat  2026-12-31  07:30:00       1.5000  1..1024\n"
            "   2  <None Model>  cu.dat                         2026-12-31  07:30:00  123456.2500  1..1024\n");
}

}  // namespace
}  // namespace vor
