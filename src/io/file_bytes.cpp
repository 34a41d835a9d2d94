#include "io/file_bytes.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <utility>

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
  return ReadFileBytes(path, std::string().max_size(), "");
}

std::string ReadFileBytes(const std::string& path, std::size_t maxBytes, const std::string& tooLarge) {
  errno = 0;
  FilePtr f(std::fopen(path.c_str(), "rb"));
  if (!f) Fail(path);
  std::error_code ec;
  if (std::filesystem::is_regular_file(path, ec) && std::filesystem::file_size(path, ec) > maxBytes && !ec)
    throw IoError(path, tooLarge);
  std::string bytes;
  char buf[1 << 16];
  for (;;) {
    const std::size_t n = std::fread(buf, 1, sizeof buf, f.get());
    bytes.append(buf, n);
    if (bytes.size() > maxBytes) throw IoError(path, tooLarge);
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
  // A file cut short by a full disk would pass for a whole one: it goes.
  const auto failWritten = [&path](FilePtr open) {
    const IoError error(path, SystemReason());
    open.reset();
    std::error_code ec;
    if (std::filesystem::is_regular_file(path, ec)) std::filesystem::remove(path, ec);
    throw error;
  };
  if (std::fwrite(bytes.data(), 1, bytes.size(), f.get()) != bytes.size()) failWritten(std::move(f));
  if (std::fflush(f.get()) != 0) failWritten(std::move(f));
  if (std::fclose(f.release()) != 0) failWritten(nullptr);
}

bool SameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  if (a.empty() || b.empty() || (std::filesystem::exists(a, ec) && !std::filesystem::is_regular_file(a, ec)))
    return false;
  return a == b || std::filesystem::equivalent(a, b, ec);
}

void CheckWritable(const std::string& path) {
  // Opened for appending, an existing file keeps its content; one the check
  // created is removed again.
  std::error_code ec;
  const bool existed = std::filesystem::exists(path, ec);
  errno = 0;
  std::FILE* f = std::fopen(path.c_str(), "ab");
  if (f == nullptr) {
    const std::string reason = std::strerror(errno);  // "File not found" would misname an output
    throw IoError(path, "cannot be written: " + reason);
  }
  std::fclose(f);
  if (!existed) std::filesystem::remove(path, ec);
}

}  // namespace vor
