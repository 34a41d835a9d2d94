#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"
#include "cli/commands.h"
#include "params/pdb.h"

namespace vor::cli {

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

std::vector<TParamRecord> ReadBaseToShow(const std::string& command, const std::string& base) {
  BaseContents contents = ReadBase(base);
  if (contents.PartialBytes > 0) {
    std::cerr << "vor " << command << ": " << base << ": the last " << contents.PartialBytes
              << " bytes are a partial record (an interrupted save); they are not read\n";
  }
  return std::move(contents.Records);
}

void CheckBaseCompatible(const std::string& base, ModelKind model) {
  if (!std::filesystem::exists(base)) return;
  const CompatibilityCheck check = CheckCompatible(base, model);
  if (!check.Compatible) throw VorError(base + ": " + check.Message);
}

}  // namespace vor::cli
