#pragma once
// Whole-file reads and writes that report every failure as IoError with the
// file's path and the system's reason.

#include <string>
#include <string_view>

namespace vor {

// Returns the bytes of the file at `path`.
std::string ReadFileBytes(const std::string& path);

// Creates (or replaces) the file at `path` with `bytes`, then closes it.
void WriteFileBytes(const std::string& path, std::string_view bytes);

}  // namespace vor
