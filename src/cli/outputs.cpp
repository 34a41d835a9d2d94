/*
 * Gives the commands their shared handling of input and output: options declared with their
 * checks, spectra and bases loaded, results sent to a file or to stdout. Bad option values are
 * refused either by a CLI11 check during parsing or by a UsageError afterwards, while warnings go
 * to stderr and so stay out of a result written to stdout. A channel range travels as an optional,
 * empty when none was given, and is filled in once the spectrum has been read. Output to stdout is
 * only buffered here, and main decides at the end whether it succeeded.
 */
#include <cerrno>
#include <algorithm>
#include <cctype>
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

// Damage does not stop the command: it is reported on stderr, and the contents are returned with
// their damage lists intact.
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

// "10:500" gives channels 10 to 500, while "5:5" is refused because LAST must lie above FIRST. The
// spectrum's length is not known here, so LAST is not compared with it.
std::optional<ChannelRange> ParseChannelRange(const std::string& text, const char* option) {
  if (text.empty()) return std::nullopt;
  const std::string expected = std::string(option) + ": FIRST:LAST expected, got \"" + text + "\"";
  const auto colon = text.find(':');
  const auto number = [&](const std::string& s) {
    const std::optional<int> v = ParseDecimalInt(s);
    if (!v) throw UsageError(expected);
    return *v;
  };
  if (colon == std::string::npos) throw UsageError(expected);
  ChannelRange r{number(text.substr(0, colon)), number(text.substr(colon + 1))};
  if (r.First < 1 || r.Last <= r.First)
    throw UsageError(std::string(option) + ": FIRST must be at least 1 and LAST above FIRST");
  return r;
}

void AddCalibrationOption(CLI::App& sub, double& calibration) {
  // The reader's own limits: a width outside them would write a file no reader takes.
  const std::string wanted = "ns per channel, a number " + CalibrationLimitsText();
  sub.add_option("--calibration", calibration,
                 "channel width in ns of a spectrometer's file that states none (or over the one it states)")
      ->check([wanted](const std::string& text) -> std::string {
        // CLI11 takes an empty string from a check as acceptance and any other as the error
        // message.
        const std::optional<double> v = ParseDecimal(text);
        return v && CalibrationWithinLimits(*v) ? "" : wanted;
      });
}

// Rewrites the text in place before CLI11 converts it, so that a leading 0 cannot select another
// number base.
CLI::Validator DecimalWhole() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        const std::size_t at = !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
        const std::string_view digits = std::string_view(text).substr(at);
        // Refuses prefixed forms such as "0x10" or "-0b1". The cast is needed because isalpha is
        // undefined for negative char values.
        if (digits.size() > 1 && digits[0] == '0' && std::isalpha(static_cast<unsigned char>(digits[1])))
          return "a decimal whole number is expected, not \"" + text + "\"";
        if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
          return {};  // no number at all: the option's own check names it
        // Drops leading zeros after the sign but keeps at least one digit: "-007" has at = 1 and
        // first = 3, loses two characters and becomes "-7"; "000" finds no other digit and becomes
        // "0".
        const std::size_t first = text.find_first_not_of('0', at);
        text.erase(at, (first == std::string::npos ? text.size() - 1 : first) - at);
        return {};
      },
      "", "DECIMAL");
}

// The option writes through the reference during parsing, so the variable must still exist then.
// The check runs before the callback, so an unknown name is refused rather than stored as an empty
// format.
void AddFormatOption(CLI::App& sub, std::optional<SpectrumFormat>& format) {
  std::string names;
  for (const std::string& name : FormatNames()) names += (names.empty() ? "" : ", ") + name;
  sub.add_option_function<std::string>(
         "--format", [&format](const std::string& name) { format = FormatOfName(name); },
         "read the spectrum file as: " + names + " (default: as the file shows; README)")
      ->check([names](const std::string& name) -> std::string {
        return FormatOfName(name) ? "" : "one of " + names + ", not \"" + name + "\"";
      });
}

void AddSpectrumOptions(CLI::App& sub, std::string& spectrum, ForeignReadOptions& read) {
  sub.add_option("SPECTRUM", spectrum, "spectrum data file, or a spectrometer's file (vor(1), convert)")->required();
  AddCalibrationOption(sub, read.Calibration);
  AddFormatOption(sub, read.Format);
}

std::string LoadCommandSpectrum(Workspace& ws, const std::string& path, std::optional<ChannelRange> range,
                                const ForeignReadOptions& read, bool refuseForOwnFormat) {
  const PendingSpectrum pending = ReadSpectrumForRange(ws, path, read);
  // An empty Source marks Vor's own format, and a calibration above 0 means that one was given.
  if (refuseForOwnFormat && read.Calibration > 0 && pending.Source.empty()) {
    throw UsageError("--calibration: " + path + " is a Vor spectrum file, whose calibration line holds (" +
                     Str(pending.Calibration, 0, 6) + " ns)");
  }
  // Reading and accepting are separate steps because the default range, 1 to the last channel,
  // needs the channel count from the file.
  AcceptSpectrumRange(ws, pending, range.value_or(ChannelRange{1, pending.NbChannels}));
  return pending.Source;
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

// Returns whether one of the outputs goes to stdout, and throws if a second one does too.
bool CheckStdoutOutputs(const std::vector<std::pair<const char*, std::string>>& outputs,
                        const std::vector<std::string>& filesOnly) {
  const char* first = nullptr;
  for (const auto& [option, path] : outputs) {
    if (!IsStdout(path)) continue;
    // Tested before the duplicate check, so a base named "-" is refused even when it is the only
    // output there. The search compares the option's text, not its pointer.
    if (std::find(filesOnly.begin(), filesOnly.end(), option) != filesOnly.end())
      throw UsageError(std::string(option) + ": a base is appended to under a lock; \"-\" (stdout) cannot be one");
    if (first != nullptr)
      throw UsageError(std::string(option) + " and " + first + " both name \"-\" (stdout); one output can go there");
    first = option;
  }
  return first != nullptr;
}

// Warns only when the file both carries a foreign format's mark and really reads as that format;
// the trial's result is discarded. A failure to read the bytes lies outside the try and reaches
// the caller.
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
