/*
 * Converts curves to and from a file of fixed-size records. CompositeBytes builds the whole file
 * in memory and WriteCompositeCurves stores it; ReadCompositeCurves loads the whole file, checks
 * that enough complete records are there and copies out the front of each. Both directions copy
 * doubles with memcpy, so the file has the byte order of the machine.
 */
#include "io/composite.h"

#include <algorithm>
#include <cstring>

#include "base/error.h"
#include "io/file_bytes.h"

namespace vor {

static_assert(kCompositeRecordBytes == 409608);

std::string CompositeFilePath(const std::string& tempFolder) { return tempFolder + kCompositeCurveFile; }

std::string CompositeBytes(const std::vector<VecType>& curves) {
  std::string bytes(curves.size() * kCompositeRecordBytes, '\0');
  for (std::size_t r = 0; r < curves.size(); ++r) {
    const std::size_t n = std::min(curves[r].size(), kCompositeRecordDoubles);
    // An empty curve's data() may be null, so the copy is skipped and its record stays zero.
    if (n > 0) std::memcpy(bytes.data() + r * kCompositeRecordBytes, curves[r].data(), n * sizeof(double));
  }
  return bytes;
}

void WriteCompositeCurves(const std::string& path, const std::vector<VecType>& curves) {
  WriteFileBytes(path, CompositeBytes(curves));
}

std::vector<VecType> ReadCompositeCurves(const std::string& path, int count, int lastChannel) {
  // Without this bound the copy below could run into the next record.
  if (lastChannel < 0 || lastChannel >= static_cast<int>(kCompositeRecordDoubles)) {
    throw VorError(path + ": channel " + std::to_string(lastChannel) + " is outside the curve records");
  }
  const std::size_t records = static_cast<std::size_t>(std::max(count, 0));
  const std::string bytes = ReadFileBytes(path);
  // The division drops a record cut short: 410608 bytes give 1, not 2.
  const std::size_t whole = bytes.size() / kCompositeRecordBytes;
  if (whole < records) {
    throw IoError(path, "the file holds " + std::to_string(whole) + " whole curve records of " +
                            std::to_string(kCompositeRecordBytes) + " bytes, " + std::to_string(records) +
                            " are needed");
  }
  // The size check comes first, so a huge count fails before this allocation.
  std::vector<VecType> curves(records, VecType(static_cast<std::size_t>(lastChannel) + 1));
  for (std::size_t r = 0; r < records; ++r) {
    std::memcpy(curves[r].data(), bytes.data() + r * kCompositeRecordBytes, curves[r].size() * sizeof(double));
  }
  return curves;
}

}  // namespace vor
