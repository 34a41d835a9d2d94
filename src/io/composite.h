#pragma once
// The composite curve file: the curves of the last fit for the plot and its value
// export. A sequence of records of 51201 little-endian doubles (element k = channel
// k, elements 0..51200): the theory, the measured counts, then one record per
// component curve. Only elements 0..LastChan of a record hold the curve.

#include <cstddef>
#include <string>
#include <vector>

#include "params/workspace.h"

namespace vor {

inline constexpr std::size_t kCompositeRecordDoubles = 51201;
inline constexpr std::size_t kCompositeRecordBytes = kCompositeRecordDoubles * sizeof(double);

// The file's name in the temporary folder.
inline constexpr const char* kCompositeCurveFile = "COMP.VORT";

// `tempFolder` (ending with the path separator) + "COMP.VORT".
std::string CompositeFilePath(const std::string& tempFolder);

// The bytes of the file: one record per curve, elements past a curve's end (or past
// 51200) zero.
std::string CompositeBytes(const std::vector<VecType>& curves);

// Creates (or replaces) the file with CompositeBytes(curves). Raises IoError.
void WriteCompositeCurves(const std::string& path, const std::vector<VecType>& curves);

// Reads the first `count` records, each as elements 0..lastChannel. A missing file,
// or one that ends before the last of them is complete, raises IoError; nothing is
// ever read past the file's end. Raises VorError when lastChannel is outside 0..51200.
std::vector<VecType> ReadCompositeCurves(const std::string& path, int count, int lastChannel);

}  // namespace vor
