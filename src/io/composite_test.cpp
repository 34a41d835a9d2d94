/*
 * Checks the curve file from both sides: the bytes CompositeBytes lays out, the curves that
 * survive a write and a read, and the errors for missing files, short files and channels outside a
 * record. A fixture builds the folder and the file path anew for each test. The record size is
 * spelled out as 409608 instead of using the constant, so a change of the format shows up here.
 */
#include "io/composite.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "base/error.h"
#include "base/testing/test_folder.h"

namespace vor {
namespace {

class CompositeTest : public testing::Test {
 protected:
  TestFolder dir_;
  // Members are initialised in declaration order, so dir_ has to stay above path_, which is built
  // from it.
  std::string path_ = CompositeFilePath(dir_.path().string() + "/");
};

TEST_F(CompositeTest, PathInTheTemporaryFolder) {
  EXPECT_EQ(CompositeFilePath("/tmp/Vor01_TemporaryFolder/"), "/tmp/Vor01_TemporaryFolder/COMP.VORT");
}

TEST_F(CompositeTest, RecordsAreLittleEndianDoublesAtFixedOffsets) {
  const std::vector<VecType> curves = {{0, 1.5, -2.25}, {7, 8}};
  const std::string bytes = CompositeBytes(curves);
  ASSERT_EQ(bytes.size(), 2 * 409608u);
  // 1.5 = 0x3FF8000000000000, least significant byte first.
  const unsigned char one_and_half[8] = {0, 0, 0, 0, 0, 0, 0xF8, 0x3F};
  EXPECT_EQ(std::memcmp(bytes.data() + 8, one_and_half, 8), 0);
  double v;
  // The second record starts at byte 409608, so its element 1 lies 8 bytes further on.
  std::memcpy(&v, bytes.data() + 409608 + 8, 8);
  EXPECT_EQ(v, 8);
  std::memcpy(&v, bytes.data() + 409608 + 16, 8);
  EXPECT_EQ(v, 0);  // past the curve's end
}

TEST_F(CompositeTest, WrittenCurvesReadBackUpToTheLastChannel) {
  VecType theory(2001), measured(2001), component(2001);
  for (int k = 0; k <= 2000; ++k) {
    theory[k] = 100.0 / (1 + k);
    measured[k] = k + 0.5;
    component[k] = -k;
  }
  WriteCompositeCurves(path_, {theory, measured, component});
  EXPECT_EQ(std::filesystem::file_size(path_), 3 * 409608u);

  const auto curves = ReadCompositeCurves(path_, 3, 1800);
  ASSERT_EQ(curves.size(), 3u);
  // Channels 0 to 1800 make 1801 elements; the 200 written beyond them are left out.
  for (const auto& c : curves) EXPECT_EQ(c.size(), 1801u);
  EXPECT_EQ(curves[0][1800], theory[1800]);
  EXPECT_EQ(curves[1][17], 17.5);
  EXPECT_EQ(curves[2][1800], -1800);
  // Fewer records than the file holds are fine.
  EXPECT_EQ(ReadCompositeCurves(path_, 2, 51200).size(), 2u);
}

TEST_F(CompositeTest, MissingFileRaisesIoError) {
  try {
    ReadCompositeCurves(path_, 2, 100);
    FAIL() << "no error";
  } catch (const IoError& e) {
    EXPECT_EQ(e.path(), path_);
    EXPECT_EQ(e.reason(), "File not found");
  }
}

TEST_F(CompositeTest, ShortFileRaisesIoErrorInsteadOfReadingPastItsEnd) {
  WriteCompositeCurves(path_, {{1, 2, 3}, {4, 5, 6}});
  // The second record cut short, as by an interrupted write.
  std::filesystem::resize_file(path_, 409608 + 1000);
  // The first record is still whole, so a count of 1 succeeds on the shortened file.
  EXPECT_NO_THROW(ReadCompositeCurves(path_, 1, 2));
  EXPECT_THROW(ReadCompositeCurves(path_, 2, 2), IoError);
  // The count is compared with the file size before memory is reserved, so this ends in IoError
  // and not in a failed allocation.
  EXPECT_THROW(ReadCompositeCurves(path_, 1'000'000'000, 2), IoError);
  std::filesystem::resize_file(path_, 0);
  EXPECT_THROW(ReadCompositeCurves(path_, 1, 2), IoError);
}

TEST_F(CompositeTest, ChannelOutsideTheRecordIsRefused) {
  WriteCompositeCurves(path_, {{1}});
  // The last valid channel is 51200, the 51201st element.
  EXPECT_THROW(ReadCompositeCurves(path_, 1, 51201), VorError);
  EXPECT_THROW(ReadCompositeCurves(path_, 1, -1), VorError);
}

}  // namespace
}  // namespace vor
