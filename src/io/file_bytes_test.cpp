#include "io/file_bytes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "base/error.h"
#include "params/test_folder.h"

namespace vor {
namespace {

using ::testing::HasSubstr;

// Holds the file size limit low for the test's own process; past it a write
// fails with EFBIG, as on a full disk, instead of raising SIGXFSZ.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    previous_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit low = saved_;
    low.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &low);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previous_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  void (*previous_)(int) = SIG_DFL;
};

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

TEST(FileBytesTest, AFailedWriteToADeviceLeavesTheDevice) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  try {
    WriteFileBytes("/dev/full", std::string(100000, 'x'));
    FAIL() << "a write to a full device was taken as whole";
  } catch (const IoError& e) {
    EXPECT_THAT(e.what(), HasSubstr("/dev/full: "));
  }
  EXPECT_TRUE(std::filesystem::exists("/dev/full"));
}

}  // namespace
}  // namespace vor
