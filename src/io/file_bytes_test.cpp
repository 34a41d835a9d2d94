/*
 * Exercises WriteFileBytes on real files, a link and devices, and reads most results back with
 * ReadFileBytes. The tests that write files each take their own TestFolder, so the entries left in
 * it afterwards show whether a temporary file stayed behind. Failures come from a FileSizeLimit,
 * which holds for the block it stands in, or from a full device.
 */
#include "io/file_bytes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/error.h"
#include "base/testing/file_size_limit.h"
#include "base/testing/test_folder.h"

namespace vor {
namespace {

using ::testing::HasSubstr;

// A failed write used to remove the user's existing file; now it stays as it was.
TEST(FileBytesTest, AWriteCutShortLeavesTheOldFileAndNoPartialOne) {
  TestFolder dir;
  const std::string path = dir / "report.txt";
  WriteFileBytes(path, "an older report\n");
  const std::string bytes(200000, 'x');
  {
    // The 200000 bytes pass the limit of 4096, so the write to the temporary file fails before the
    // rename.
    FileSizeLimit limit(4096);
    try {
      WriteFileBytes(path, bytes);
      FAIL() << "a write past the size limit was taken as whole";
    } catch (const IoError& e) {
      EXPECT_EQ(e.path(), path);
    }
  }
  EXPECT_EQ(ReadFileBytes(path), "an older report\n");
  // The iterator also yields names starting with a dot, so a leftover ".report.txt.vor-" file
  // would be counted.
  int files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) ++files;
  EXPECT_EQ(files, 1) << "a partial temporary file was left beside the old one";
}

TEST(FileBytesTest, AFailedNewFileLeavesNothing) {
  TestFolder dir;
  const std::string path = dir / "curves.txt";
  {
    FileSizeLimit limit(4096);
    EXPECT_THROW(WriteFileBytes(path, std::string(200000, 'x')), IoError);
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(FileBytesTest, KeepsTheOldFilesPermissionsAndWritesThroughALink) {
  namespace fs = std::filesystem;
  TestFolder dir;
  const std::string real = dir / "real.txt";
  const std::string link = dir / "link.txt";
  WriteFileBytes(real, "old");
  // Mode 0640 differs from the 0600 mkstemp gives, so the last check holds only if the mode is
  // copied.
  const fs::perms kept = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
  fs::permissions(real, kept);
  fs::create_symlink(real, link);
  WriteFileBytes(link, "new");
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(ReadFileBytes(real), "new");
  EXPECT_EQ(fs::status(real).permissions() & fs::perms::all, kept);
}

TEST(FileBytesTest, WritesADeviceInPlace) {
  WriteFileBytes("/dev/null", "anything");
  // A rename over the path would have left a regular file here.
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
}

TEST(FileBytesTest, ReplacesALongerFileWhole) {
  TestFolder dir;
  const std::string path = dir / "table.txt";
  WriteFileBytes(path, std::string(5000, 'q'));
  WriteFileBytes(path, "short\r\n");
  EXPECT_EQ(ReadFileBytes(path), "short\r\n");
}

TEST(FileBytesTest, AFailedWriteToADeviceLeavesTheDevice) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  EXPECT_THAT([] { WriteFileBytes("/dev/full", std::string(100000, 'x')); },
              ::testing::ThrowsMessage<IoError>(HasSubstr("/dev/full: ")));
  EXPECT_TRUE(std::filesystem::exists("/dev/full"));
}

}  // namespace
}  // namespace vor
