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

TEST(FileBytesTest, AWriteCutShortLeavesNoFileAndNamesIt) {
  TestFolder dir;
  const std::string path = dir / "report.txt";
  WriteFileBytes(path, "an older report\n");
  const std::string bytes(200000, 'x');
  {
    FileSizeLimit limit(4096);
    try {
      WriteFileBytes(path, bytes);
      FAIL() << "a write past the size limit was taken as whole";
    } catch (const IoError& e) {
      EXPECT_EQ(e.path(), path);
    }
  }
  EXPECT_FALSE(std::filesystem::exists(path));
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
