#pragma once
// Whole-file reads and writes that report every failure as IoError with the
// file's path and the system's reason.

#include <string>
#include <string_view>

namespace vor {

// Returns the bytes of the file at `path`.
std::string ReadFileBytes(const std::string& path);

// The same for a file that may hold at most `maxBytes`: a larger one is refused
// with `tooLarge` as the reason, by its size before it is read when it is a
// file, after `maxBytes` bytes when it is a device or a pipe.
std::string ReadFileBytes(const std::string& path, std::size_t maxBytes, const std::string& tooLarge);

// Creates (or replaces) the file at `path` with `bytes`, atomically: the bytes
// go to a temporary file beside it, are flushed to disk and renamed over the
// old file, so on any failure the old file stays byte for byte and no partial
// new one is left. Every output file of every front end goes through here.
// A device or pipe (/dev/null, /dev/stdout) is written in place.
void WriteFileBytes(const std::string& path, std::string_view bytes);

// Whether two paths name one file, so that writing the one would lose the other.
// A device such as /dev/null may take several outputs; only a file can be lost.
bool SameFile(const std::string& a, const std::string& b);

// Refuses, as an IoError naming it, an output that cannot be created or written,
// so that a calculation is not run for a result that would be lost.
void CheckWritable(const std::string& path);

}  // namespace vor
