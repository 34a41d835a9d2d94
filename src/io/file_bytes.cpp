#include "io/file_bytes.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

namespace {

// Writes straight into what cannot be replaced by a rename: a device, a pipe.
void WriteInPlace(const std::string& path, std::string_view bytes) {
  errno = 0;
  FilePtr f(std::fopen(path.c_str(), "wb"));
  if (!f) Fail(path);
  if (std::fwrite(bytes.data(), 1, bytes.size(), f.get()) != bytes.size()) Fail(path);
  if (std::fflush(f.get()) != 0) Fail(path);
  if (std::fclose(f.release()) != 0) Fail(path);
}

// The file a path finally names, so that a link keeps pointing at the new content.
std::string ResolvedTarget(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::is_symlink(path, ec)) return path;
  const std::filesystem::path resolved = std::filesystem::weakly_canonical(path, ec);
  return ec ? path : resolved.string();
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

void WriteFileBytes(const std::string& path, std::string_view bytes) {
  std::error_code ec;
  const std::string target = ResolvedTarget(path);
  const auto status = std::filesystem::status(target, ec);
  if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
    WriteInPlace(path, bytes);
    return;
  }
  // The new content goes to a file of its own beside the old one and replaces
  // it by a rename only once it is whole on disk: a full disk, a size limit or
  // a signal on the way leaves the old file exactly as it was.
  const std::filesystem::path t(target);
  std::string temp =
      (t.parent_path() / ("." + t.filename().string() + ".vor-XXXXXX")).string();
  errno = 0;
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) Fail(path);
  const auto fail = [&](int open) {
    const IoError error(path, SystemReason());
    if (open >= 0) ::close(open);
    ::unlink(temp.c_str());
    throw error;
  };
  // An existing file keeps its permissions; a new one gets those the user's
  // umask gives any new file (mkstemp alone would make it private).
  struct stat old {};
  mode_t mode;
  if (::stat(target.c_str(), &old) == 0) {
    mode = old.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  if (::fchmod(fd, mode) != 0) fail(fd);
  if (!WriteAll(fd, bytes)) fail(fd);
  if (::fsync(fd) != 0) fail(fd);
  if (::close(fd) != 0) fail(-1);
  if (::rename(temp.c_str(), target.c_str()) != 0) fail(-1);
  // The rename itself is durable only once the folder is written out.
  const std::string folder = t.parent_path().empty() ? "." : t.parent_path().string();
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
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
