#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "base/error.h"
#include "cli/commands.h"
#include "params/pdb.h"

namespace vor::cli {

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

void CheckBaseCompatible(const std::string& base, ModelKind model) {
  if (!std::filesystem::exists(base)) return;
  const CompatibilityCheck check = CheckCompatible(base, model);
  if (!check.Compatible) throw VorError(base + ": " + check.Message);
}

}  // namespace vor::cli
