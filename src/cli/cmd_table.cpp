// vor table BASE.PDB [-o FILE] [--force]: the compact table of a base as text.

#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include "base/error.h"
#include "cli/commands.h"
#include "io/file_bytes.h"
#include "params/compact_table.h"
#include "params/pdb.h"

namespace vor::cli {
namespace {

struct TableOptions {
  std::string Base;
  std::string Output;  // empty: CompactFileName + ".TXT" in the current folder
  bool Force = false;
};

int Table(const TableOptions& o) {
  const std::string path = o.Output.empty() ? CompactFileName(o.Base) + ".TXT" : o.Output;
  // Refuse before reading, so an existing export is never touched without --force.
  std::error_code ec;
  if (SameFile(path, o.Base)) throw VorError(path + ": this is the base itself, not a table");
  if (!o.Force && std::filesystem::exists(path, ec)) {
    throw VorError(path + " exists already; give --force to replace it");
  }
  const auto table = BuildCompactTable(ReadBaseToShow("table", o.Base).Records);
  if (!table) throw VorError(o.Base + ": the base holds no parameter sets");
  WriteFileBytes(path, CompactText(*table));
  std::cout << path << '\n';
  return kOk;
}

const bool registered = RegisterCommand(
    "table", "Writes the compact parameter table of a base as a text file", [](CLI::App& sub) {
      auto o = std::make_shared<TableOptions>();
      sub.add_option("BASE", o->Base, "Parameters' Data Base file (*.PDB)")->required();
      sub.add_option("-o,--output", o->Output,
                     "text file to write (default: the base's name + \"_Compact.TXT\" in the current folder)");
      sub.add_flag("--force", o->Force, "replace the output file if it exists");
      return [o] { return Table(*o); };
    });

}  // namespace
}  // namespace vor::cli
