// vor show and vor table, run as a user runs them on a base made here.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "base/testing/test_folder.h"
#include "io/report.h"
#include "params/compact_table.h"
#include "params/pdb.h"
#include "run_vor.h"

namespace vor {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using test::FileText;
using Outcome = test::VorRun;

// The report as `vor show` prints it: one line per report line.
std::string Printed(const TParamRecord& r) {
  // The expected text comes from ReportLines itself, so comparing with it checks which records the
  // command prints and in what order. The literal strings in the tests below are what pin the
  // layout.
  std::string text;
  for (const std::string& line : ReportLines(r)) text += line + "\n";
  return text;
}

// Fills in by hand what a finished two-component fit would leave, deviations included, so that the
// tests need no spectrum and no fit. Component arrays start at index 1, and the intensities add up
// to 100. File and title are the parameters because they tell the records apart.
TParamRecord Fitted(const std::string& file, const std::string& title) {
  TParamRecord r = ZeroRecord();
  NewParameterSet(r, false);
  r.DataFile = file;
  r.SpectrumTitle = title;
  r.CalcDate = "2026-12-31";
  r.CalcTime = "05:26:18";
  r.NbComp = 2;
  r.Ints[1] = 70, r.DevInts[1] = 0.5, r.Tau[1] = 0.16, r.DevTau[1] = 0.001;
  r.Ints[2] = 30, r.DevInts[2] = 0.5, r.Tau[2] = 0.41, r.DevTau[2] = 0.02;
  r.FWHM[1] = 0.23;
  r.Zero = 150.5, r.Backgr = 12;
  r.Calibr = 0.0125;
  r.FirstChan = 120, r.LastChan = 1800;
  r.TotalCounts = 1e6;
  r.FitVariance = 1.02;
  return r;
}

// Gives each test a base of two records: number 1 with a trapping model, number 2 without. The
// same records stay in memory as the source of the expected text, so a change to one must be made
// before it is appended.
class CliReportTest : public test::VorFolderTest {
 protected:
  void SetUp() override {
    trapping_ = Fitted("/data/cu-01.dat", "Cu deformed");
    trapping_.TrapModel = 1;
    // Stored as a fraction but reported in percent: 0.2727 appears as 27.2700.
    trapping_.TrapFract1 = 0.2727;
    trapping_.FreeTau = 0.15;
    trapping_.ModelPar1 = 1.25, trapping_.DevModelPar1 = 0.3;
    plain_ = Fitted("/data/cu-02.dat", "Cu annealed");
    base_ = dir_ / "copper.PDB";
    // The base must exist before records are appended, and the order of appending sets the record
    // numbers: the tests rely on plain_ being the last.
    CreateBase(base_);
    AppendRecord(base_, trapping_, EtlaForm::User);
    AppendRecord(base_, plain_, EtlaForm::User);
  }

  std::string base_;
  TParamRecord trapping_;
  TParamRecord plain_;
};

TEST_F(CliReportTest, ShowPrintsTheLastRecordByDefault) {
  const Outcome o = Vor({"show", base_});
  EXPECT_EQ(o.Status, 0) << o.Err;
  EXPECT_EQ(o.Out, Printed(plain_));
  // The title line is padded on both sides: 33 spaces, 11 characters of title and 35 spaces make
  // 79 columns, and the trailing spaces count.
  EXPECT_THAT(o.Out, ::testing::StartsWith(std::string(33, ' ') + "Cu annealed" + std::string(35, ' ') + "\n"));
  EXPECT_THAT(o.Out, HasSubstr("\nSAMPLE: \n"));
}

TEST_F(CliReportTest, ShowLaysOutEachRecordByItsOwnModel) {
  const Outcome first = Vor({"show", base_, "1"});
  EXPECT_EQ(first.Status, 0) << first.Err;
  EXPECT_EQ(first.Out, Printed(trapping_));
  // The leading line break ties the match to the start of a line.
  EXPECT_THAT(first.Out, HasSubstr("\nkappa1 (1/ns)"));
  EXPECT_THAT(first.Out, HasSubstr("\n27.2700 "));
  const Outcome second = Vor({"show", base_, "2"});
  EXPECT_THAT(second.Out, Not(HasSubstr("kappa1")));
}

TEST_F(CliReportTest, ShowAllPrintsEveryReportInFileOrder) {
  const Outcome o = Vor({"show", base_, "--all"});
  EXPECT_EQ(o.Status, 0) << o.Err;
  // Each report already ends in a line break, so the extra one makes a blank line between the two;
  // none follows the last.
  EXPECT_EQ(o.Out, Printed(trapping_) + "\n" + Printed(plain_));
}

TEST_F(CliReportTest, ShowRefusesWhatItCannotShow) {
  struct Case {
    std::vector<std::string> Args;
    int Status;
    const char* Message;
  };
  // A base without records is a valid file and gets its own message, distinct from that of a base
  // that does not exist.
  CreateBase(dir_ / "empty.PDB");
  const Case cases[] = {
      {{"show", base_, "3"}, 1, "there is no record 3; the base holds 2"},
      {{"show", base_, "0"}, 2, ""},
      {{"show", base_, "1", "--all"}, 2, "give a record number or --all, not both"},
      {{"show", dir_ / "empty.PDB"}, 1, "the base holds no parameter sets"},
      {{"show", dir_ / "missing.PDB"}, 1, "File not found"},
  };
  for (const Case& c : cases) {
    const Outcome o = Vor(c.Args);
    EXPECT_EQ(o.Status, c.Status) << c.Args.back() << ": " << o.Err;
    EXPECT_THAT(o.Err, HasSubstr(c.Message)) << c.Args.back();
    EXPECT_EQ(o.Out, "") << c.Args.back();
  }
}

TEST_F(CliReportTest, TableWritesTheCompactNameInTheCurrentFolder) {
  const Outcome o = Vor({"table", base_});
  EXPECT_EQ(o.Status, 0) << o.Err;
  // With no -o given, the name is made from the base's: copper.PDB becomes copper_Compact.TXT.
  const std::string written = dir_ / "copper_Compact.TXT";
  EXPECT_EQ(FileText(written), CompactText(*BuildCompactTable({trapping_, plain_})));
  EXPECT_THAT(FileText(written), HasSubstr("2-state trapping  "));
  EXPECT_THAT(FileText(written), HasSubstr("\r\n"));
}

TEST_F(CliReportTest, TableReplacesAnExistingFileOnlyWithForce) {
  const std::string target = dir_ / "table.txt";
  // The temporary stream is destroyed at the end of this statement, so the text is on disk before
  // the command runs.
  std::ofstream(target, std::ios::binary) << "keep me";
  const Outcome refused = Vor({"table", base_, "-o", target});
  EXPECT_EQ(refused.Status, 1);
  EXPECT_THAT(refused.Err, HasSubstr("give --force to replace it"));
  // The refusal has to come before the file is opened for writing, which would already have
  // emptied it.
  EXPECT_EQ(FileText(target), "keep me");

  const Outcome forced = Vor({"table", base_, "-o", target, "--force"});
  EXPECT_EQ(forced.Status, 0) << forced.Err;
  EXPECT_EQ(FileText(target), CompactText(*BuildCompactTable({trapping_, plain_})));
}

TEST_F(CliReportTest, TableOfAnEmptyBaseWritesNothing) {
  CreateBase(dir_ / "empty.PDB");
  const Outcome o = Vor({"table", dir_ / "empty.PDB"});
  EXPECT_EQ(o.Status, 1);
  EXPECT_THAT(o.Err, HasSubstr("the base holds no parameter sets"));
  // The stream is good only if the file could be opened, so this checks that no table was created
  // under the default name.
  EXPECT_FALSE(std::ifstream(dir_ / "empty_Compact.TXT").good());
}

}  // namespace
}  // namespace vor
