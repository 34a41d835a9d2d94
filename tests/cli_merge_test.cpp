// vor merge, and saving where the file system has no locks: what a cluster
// job of one base per task relies on.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/testing/test_folder.h"
#include "params/pdb.h"
#include "run_vor.h"

namespace vor {
namespace {

using ::testing::HasSubstr;

const std::string kExample = std::string(VOR_SOURCE_DIR) + "/examples/example.dat";
const std::string kStm = std::string(VOR_SOURCE_DIR) + "/examples/example-stm.dat";
const std::string kStmParams = std::string(VOR_SOURCE_DIR) + "/examples/params-stm.json";

class CliMergeTest : public test::VorFolderTest {
 protected:
  std::string Path(const std::string& name) const { return (dir_.path() / name).string(); }
  // A base of `count` fits of the example, with the given --range each, so that records differ.
  std::string FittedBase(const std::string& name, const std::vector<std::string>& ranges) {
    for (const std::string& range : ranges) {
      const test::VorRun r = Vor({"fit", kExample, "--auto", "--quiet", "--range", range, "--save", name});
      EXPECT_EQ(r.Status, 0) << r.Err;
    }
    return Path(name);
  }
};

TEST_F(CliMergeTest, AppendsWholeRecordsInOrderByteForByte) {
  const std::string a = FittedBase("a.PDB", {"1:1000", "1:990"}), b = FittedBase("b.PDB", {"1:980"});
  const test::VorRun r = Vor({"merge", "all.PDB", "a.PDB", "b.PDB"});
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_THAT(r.Err, HasSubstr("3 records appended from 2 bases (records 1..3)"));
  EXPECT_EQ(FileText(Path("all.PDB")), FileText(a) + FileText(b));
  // Appending to a base with records keeps them and adds after them.
  ASSERT_EQ(Vor({"merge", "all.PDB", "b.PDB"}).Status, 0);
  EXPECT_EQ(FileText(Path("all.PDB")), FileText(a) + FileText(b) + FileText(b));
  EXPECT_EQ(ReadAllRecords(Path("all.PDB"))[2].DataFile.text(), kExample);  // the records' own data files
}

TEST_F(CliMergeTest, AFaultyInputMergesNothing) {
  FittedBase("a.PDB", {"1:1000"});
  ASSERT_EQ(Vor({"fit", kStm, "--params", kStmParams, "--quiet", "--save", "stm.PDB"}).Status, 0);
  Write("partial.PDB", FileText(Path("a.PDB")) + std::string(100, '\0'));
  Write("text.PDB", std::string(kRecordBytes, 'x'));
  const struct {
    const char* Name;
    std::vector<std::string> Inputs;
    const char* Message;
  } cases[] = {
      {"another model", {"a.PDB", "stm.PDB"}, "stm.PDB: holds results of <Trapping> type"},
      {"a partial record", {"a.PDB", "partial.PDB"}, "partial.PDB: ends in a partial record of 100 bytes"},
      {"no base", {"a.PDB", "text.PDB"}, "text.PDB"},
      {"missing", {"a.PDB", "missing.PDB"}, "missing.PDB"},
      {"the output", {"a.PDB", "out.PDB"}, "out.PDB: is the output base itself"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const bool outExists = std::string(c.Name) == "the output";
    if (outExists) CreateBase(Path("out.PDB"));
    std::vector<std::string> args = {"merge", "out.PDB"};
    args.insert(args.end(), c.Inputs.begin(), c.Inputs.end());
    const test::VorRun r = Vor(args);
    EXPECT_EQ(r.Status, 1);
    EXPECT_THAT(r.Err, HasSubstr(c.Message));
    if (outExists) {
      EXPECT_EQ(FileText(Path("out.PDB")), "");
      std::filesystem::remove(Path("out.PDB"));
    } else {
      EXPECT_FALSE(std::filesystem::exists(Path("out.PDB")));
    }
  }
}

// Where flock fails, a save is refused and the base is left as it was, rather
// than written without a lock.
TEST_F(CliMergeTest, WithoutLocksNothingIsSaved) {
  const std::string a = FittedBase("a.PDB", {"1:1000"});
  const std::string before = FileText(a);
  const std::string env = std::string("ASAN_OPTIONS=verify_asan_link_order=0 LD_PRELOAD=") + VOR_NO_FLOCK_SHIM;
  const std::vector<std::vector<std::string>> saves = {
      {"fit", kExample, "--auto", "--quiet", "--save", "a.PDB"},
      {"merge", "a.PDB", "b.PDB"},
  };
  std::filesystem::copy_file(a, Path("b.PDB"));
  for (const auto& args : saves) {
    SCOPED_TRACE(args[0]);
    const test::BackgroundVor run = test::StartVor(args, dir_.path(), env);
    EXPECT_EQ(test::ExitStatus(run.Pid), 1);
    EXPECT_THAT(FileText(run.Err.string()), HasSubstr(kNoLockRefusal));
    EXPECT_EQ(FileText(a), before);
  }
}

}  // namespace
}  // namespace vor
