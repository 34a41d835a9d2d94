#include "io/file_bytes.h"

#include <cerrno>
#include <cstdio>
#include <memory>

#include "base/error.h"

namespace vor {

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

[[noreturn]] void Fail(const std::string& path) { throw IoError(path, SystemReason()); }

}  // namespace

std::string ReadFileBytes(const std::string& path) {
  errno = 0;
  FilePtr f(std::fopen(path.c_str(), "rb"));
  if (!f) Fail(path);
  std::string bytes;
  char buf[1 << 16];
  for (;;) {
    const std::size_t n = std::fread(buf, 1, sizeof buf, f.get());
    bytes.append(buf, n);
    if (n < sizeof buf) break;
  }
  if (std::ferror(f.get())) Fail(path);
  if (std::fclose(f.release()) != 0) Fail(path);
  return bytes;
}

void WriteFileBytes(const std::string& path, std::string_view bytes) {
  errno = 0;
  FilePtr f(std::fopen(path.c_str(), "wb"));
  if (!f) Fail(path);
  if (std::fwrite(bytes.data(), 1, bytes.size(), f.get()) != bytes.size()) Fail(path);
  if (std::fflush(f.get()) != 0) Fail(path);
  if (std::fclose(f.release()) != 0) Fail(path);
}

}  // namespace vor
