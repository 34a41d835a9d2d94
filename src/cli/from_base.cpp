// The --from option of the fitting commands: a starting set from a base.

#include <charconv>
#include <climits>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "base/error.h"
#include "cli/commands.h"
#include "model/trapping.h"
#include "params/pdb.h"

namespace vor::cli {

// BASE.PDB[:N]; without N the last record. A path may hold ':' itself, so what
// follows the last one is a record number only when the path without it exists.
std::pair<std::string, std::optional<int>> ParseFrom(const std::string& text) {
  const auto colon = text.rfind(':');
  std::error_code ec;
  if (colon == std::string::npos || std::filesystem::exists(text, ec)) return {text, std::nullopt};
  const std::string base = text.substr(0, colon), tail = text.substr(colon + 1);
  if (!std::filesystem::exists(base, ec)) return {text, std::nullopt};
  long long n = 0;
  const char* end = tail.data() + tail.size();
  const auto [ptr, err] = std::from_chars(tail.data(), end, n);
  if (tail.empty() || err == std::errc::invalid_argument || ptr != end)
    throw UsageError("--from: a record number expected after \"" + base + ":\", got \"" + tail + "\"");
  if (err == std::errc::result_out_of_range || n < INT_MIN || n > INT_MAX) {
    throw IoError(base, "Record " + tail + " does not exist (the base holds " + std::to_string(RecordCount(base)) +
                            ")");
  }
  return {base, static_cast<int>(n)};
}

void TakeFromBase(Workspace& ws, const std::string& from) {
  const auto [base, n] = ParseFrom(from);
  const int count = RecordCount(base);
  const int which = n.value_or(count);
  if (count == 0) throw IoError(base, "the base holds no parameter set");
  TakeStoredSetWithItsModel(ws.Working, ReadRecord(base, which, ws.SpectrumFile));
}

}  // namespace vor::cli
