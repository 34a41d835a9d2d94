#pragma once
// Each `vor` command lives in its own cmd_*.cpp and registers itself here at
// start-up, so commands can be added without touching a shared list.

#include <CLI/CLI.hpp>

#include <functional>
#include <string>
#include <vector>

#include "io/file_bytes.h"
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

using vor::SameFile;

// Refuses, as an IoError naming it, an output that cannot be created or written,
// so that a calculation is not run for a result that would be lost.
void CheckWritable(const std::string& path);

// Refuses a base that holds sets of another model than the one about to be
// stored; a missing base is fine (it is created once there is a result).
void CheckBaseCompatible(const std::string& base, ModelKind model);

// A usage fault found after parsing (say, contradicting options).
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace vor::cli
