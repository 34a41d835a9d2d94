#pragma once
// Each `vor` command lives in its own cmd_*.cpp and registers itself here at
// start-up, so commands can be added without touching a shared list.

#include <CLI/CLI.hpp>

#include <functional>
#include <optional>
#include <utility>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "fit/statistic.h"
#include "io/file_bytes.h"
#include "io/spectrum.h"
#include "params/pdb.h"
#include "params/record.h"
#include "params/workspace.h"

namespace vor::cli {

enum ExitStatus { kOk = 0, kInputError = 1, kUsageError = 2 };

// Where the help of a --params option sends the reader: the installed
// document, not a path of the source tree; vor(1) gives the folder.
inline constexpr const char* kParamsFileDoc = "(parameters.md in the folder of the documentation, which vor(1) names)";

// Adds the command's options to `sub` and returns what runs it once parsed.
using CommandSetup = std::function<std::function<int()>(CLI::App& sub)>;

struct Command {
  std::string Name;
  std::string Description;
  CommandSetup Setup;
};

bool RegisterCommand(std::string name, std::string description, CommandSetup setup);
const std::vector<Command>& Commands();

using vor::SameFile;

// Reads a base for a command that shows it, telling on stderr of each damaged
// record (skipped) and of a partial record at its end (an interrupted save),
// which is not read.
BaseContents ReadBaseToShow(const std::string& command, const std::string& base);

// FIRST:LAST of a channel option (`option` names it in the message); nothing for "".
std::optional<ChannelRange> ParseChannelRange(const std::string& text, const char* option);

// The --calibration option of the commands that read spectrometers' files: the
// channel width in ns of a file that states none (or over the one it states).
void AddCalibrationOption(CLI::App& sub, double& calibration);

// The transform of every integer option: a decimal whole number, its leading
// zeros dropped, since the parser would read "010" as octal 8 and "0x10" as 16.
CLI::Validator DecimalWhole();

// --format own|spe|chn|text|histogram|csv of the commands that read spectrum
// files, into `format` (none when not given).
void AddFormatOption(CLI::App& sub, std::optional<SpectrumFormat>& format);

// The SPECTRUM argument (required) with the --calibration and --format of
// reading it, of the commands that read one spectrum.
void AddSpectrumOptions(CLI::App& sub, std::string& spectrum, ForeignReadOptions& read);

// LoadSpectrumFile as `read` says (the width of a spectrometer's file that
// states none, the format asked for). Returns how a file of another format was
// read, "" for a Vor spectrum file; with `refuseForOwnFormat` a --calibration
// for a Vor spectrum file is refused, as its calibration line holds.
std::string LoadCommandSpectrum(Workspace& ws, const std::string& path, std::optional<ChannelRange> range,
                                const ForeignReadOptions& read, bool refuseForOwnFormat);

// BASE.PDB[:N] of --from: the base and the record number (none: the last). A
// path may hold ':' itself, so what follows the last one is a record number
// only when the path without it exists.
std::pair<std::string, std::optional<int>> ParseFrom(const std::string& text);

// Puts the set --from names into the working record, its model becoming the
// current one. Raises IoError for a missing record or an empty base.
void TakeFromBase(Workspace& ws, const std::string& from);

// --statistic neyman|poisson on `sub`, into `value` (empty when not given).
void AddStatisticOption(CLI::App& sub, std::string& value);

// The statistic of a run: the command line's, else the parameter file's
// top-level "statistic" (`doc` may be empty), else neyman.
FitStatistic ChosenStatistic(const std::string& option, const nlohmann::json& doc, const std::string& paramsPath);

// "-" as the file of an output option: standard output.
inline constexpr const char* kStdoutPath = "-";
inline bool IsStdout(const std::string& path) { return path == kStdoutPath; }

// Writes `bytes` to `path`, or to stdout for "-" (the text is whole before
// anything is written, so a failed run leaves no half of it in a pipe).
void WriteOutput(const std::string& path, std::string_view bytes);

// CheckWritable, but stdout is always there.
void CheckOutputWritable(const std::string& path);

// Refuses more than one of `outputs` (option, path) on stdout, and "-" for the
// options in `filesOnly` (bases, which are appended to under a lock). Returns
// whether one of them is stdout, so that the command's usual text moves away.
bool CheckStdoutOutputs(const std::vector<std::pair<const char*, std::string>>& outputs,
                        const std::vector<std::string>& filesOnly = {});

// A usage fault found after parsing (say, contradicting options).
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace vor::cli
