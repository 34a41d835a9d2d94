#pragma once
// Each `vor` command lives in its own cmd_*.cpp and registers itself here at
// start-up, so commands can be added without touching a shared list.

#include <CLI/CLI.hpp>

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fit/statistic.h"
#include "params/record.h"

namespace vor::cli {

enum ExitStatus { kOk = 0, kInputError = 1, kUsageError = 2 };

// Adds the command's options to `sub` and returns what runs it once parsed.
using CommandSetup = std::function<std::function<int()>(CLI::App& sub)>;

struct Command {
  std::string name;
  std::string description;
  CommandSetup setup;
};

bool RegisterCommand(std::string name, std::string description, CommandSetup setup);
const std::vector<Command>& Commands();

// Whether two paths name one file, so that writing the one would lose the other.
// A device such as /dev/null may take several outputs; only a file can be lost.
bool SameFile(const std::string& a, const std::string& b);

// Refuses, as an IoError naming it, an output that cannot be created or written,
// so that a calculation is not run for a result that would be lost.
void CheckWritable(const std::string& path);

// Refuses a base that holds sets of another model than the one about to be
// stored; a missing base is fine (it is created once there is a result).
void CheckBaseCompatible(const std::string& base, ModelKind model);

// --statistic neyman|poisson on `sub`, into `value` (empty when not given).
void AddStatisticOption(CLI::App& sub, std::string& value);

// The statistic of a run: the command line's, else the parameter file's
// top-level "statistic" (`doc` may be empty), else neyman.
FitStatistic ChosenStatistic(const std::string& option, const nlohmann::json& doc, const std::string& paramsPath);

// A usage fault found after parsing (say, contradicting options).
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace vor::cli
