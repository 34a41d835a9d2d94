#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/text.h"
#include "cli/commands.h"
#include "io/file_bytes.h"
#include "params/pdb.h"

namespace vor::cli {

BaseContents ReadBaseToShow(const std::string& command, const std::string& base) {
  BaseContents contents = ReadBaseContents(base);
  for (const DamagedRecord& d : contents.Damaged)
    std::cerr << "vor " << command << ": " << base << ": " << DamagedRecordText(d) << "; it is skipped\n";
  if (contents.PartialBytes > 0) {
    std::cerr << "vor " << command << ": " << base << ": the last " << contents.PartialBytes
              << " bytes are a partial record (an interrupted save); they are not read\n";
  }
  return contents;
}

std::optional<ChannelRange> ParseChannelRange(const std::string& text, const char* option) {
  if (text.empty()) return std::nullopt;
  const std::string expected = std::string(option) + ": FIRST:LAST expected, got \"" + text + "\"";
  const auto colon = text.find(':');
  const auto number = [&](const std::string& s) {
    std::size_t used = 0;
    int v = 0;
    try {
      v = std::stoi(s, &used);
    } catch (const std::exception&) {
      used = 0;
    }
    if (used == 0 || used != s.size()) throw UsageError(expected);
    return v;
  };
  if (colon == std::string::npos) throw UsageError(expected);
  ChannelRange r{number(text.substr(0, colon)), number(text.substr(colon + 1))};
  if (r.First < 1 || r.Last <= r.First)
    throw UsageError(std::string(option) + ": FIRST must be at least 1 and LAST above FIRST");
  return r;
}

void AddCalibrationOption(CLI::App& sub, double& calibration) {
  sub.add_option("--calibration", calibration,
                 "channel width in ns of a spectrometer's file that states none (or over the one it states)")
      ->check([](const std::string& text) -> std::string {
        double v = 0;
        try {
          v = std::stod(text);
        } catch (const std::exception&) {
          return "ns per channel, a number above 0";
        }
        return v > 0 && std::isfinite(v) ? "" : "ns per channel, a number above 0";
      });
}

std::string LoadCommandSpectrum(Workspace& ws, const std::string& path, std::optional<ChannelRange> range,
                                double calibration, bool refuseForOwnFormat) {
  ForeignReadOptions foreign;
  foreign.Calibration = calibration;
  const PendingSpectrum read = ReadSpectrumForRange(ws, path, foreign);
  if (refuseForOwnFormat && calibration > 0 && read.Source.empty()) {
    throw UsageError("--calibration: " + path + " is a Vor spectrum file, whose calibration line holds (" +
                     Str(read.Calibration, 0, 6) + " ns)");
  }
  AcceptSpectrumRange(ws, read, range.value_or(ChannelRange{1, read.NbChannels}));
  if (read.Source.empty()) WarnIfAlsoForeign(path, foreign);
  return read.Source;
}

void WriteOutput(const std::string& path, std::string_view bytes) {
  if (!IsStdout(path)) {
    WriteFileBytes(path, bytes);
    return;
  }
  // main flushes stdout at the end and reports a failed write there.
  std::cout.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void CheckOutputWritable(const std::string& path) {
  if (!IsStdout(path)) CheckWritable(path);
}

bool CheckStdoutOutputs(const std::vector<std::pair<const char*, std::string>>& outputs,
                        const std::vector<std::string>& filesOnly) {
  const char* first = nullptr;
  for (const auto& [option, path] : outputs) {
    if (!IsStdout(path)) continue;
    if (std::find(filesOnly.begin(), filesOnly.end(), option) != filesOnly.end())
      throw UsageError(std::string(option) + ": a base is appended to under a lock; \"-\" (stdout) cannot be one");
    if (first != nullptr)
      throw UsageError(std::string(option) + " and " + first + " both name \"-\" (stdout); one output can go there");
    first = option;
  }
  return first != nullptr;
}

void WarnIfAlsoForeign(const std::string& path, const ForeignReadOptions& foreign) {
  // A two-column text whose only comment is its first line reads as a title and
  // header numbers: the fit would take a channel number for the calibration.
  const std::string bytes = ReadFileBytes(path);
  const std::optional<SpectrumFormat> marked = MarkedForeignFormat(path, bytes);
  if (!marked) return;
  ForeignReadOptions probe = foreign;
  if (probe.Calibration <= 0) probe.Calibration = 1;  // whether its content reads, whatever its width
  try {
    ReadForeignSpectrum(path, bytes, *marked, probe);
  } catch (const VorError&) {
    return;  // it is no such file after all (a Vor spectrum file named .Spe)
  }
  std::cerr << "vor: warning: " << path << ": read as a Vor spectrum file, though it also reads as "
            << FormatName(*marked) << " (vor convert --format " << FormatKey(*marked) << " converts it)\n";
}

}  // namespace vor::cli
