// vor repair BASE.PDB -o NEW.PDB: copies the intact whole records of a damaged
// base into a new base; the damaged base itself is left as it is.

#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"
#include "cli/commands.h"
#include "io/file_bytes.h"
#include "params/pdb.h"

namespace vor::cli {
namespace {

struct RepairOptions {
  std::string Base;
  std::string Output;
  bool Force = false;
};

int Repair(const RepairOptions& o) {
  std::error_code ec;
  if (SameFile(o.Output, o.Base)) {
    throw VorError(o.Output + ": this is the base itself; the copy goes to a new file, so nothing of it is lost");
  }
  if (!o.Force && std::filesystem::exists(o.Output, ec)) {
    throw VorError(o.Output + " exists already; give --force to replace it");
  }
  const BaseContents base = ReadBaseToShow("repair", o.Base);
  // The records as they are stored, byte for byte.
  const std::string_view bytes(reinterpret_cast<const char*>(base.Records.data()),
                               base.Records.size() * sizeof(TParamRecord));
  WriteFileBytes(o.Output, bytes);
  std::cout << o.Output << ": " << base.Records.size() << " records kept";
  if (!base.Damaged.empty()) std::cout << ", " << base.Damaged.size() << " damaged left out";
  if (base.PartialBytes > 0) std::cout << ", a partial record of " << base.PartialBytes << " bytes left out";
  std::cout << '\n';
  return kOk;
}

const bool registered = RegisterCommand(
    "repair", "Copies the intact records of a damaged base into a new base", [](CLI::App& sub) {
      auto o = std::make_shared<RepairOptions>();
      sub.add_option("BASE", o->Base, "Parameters' Data Base file (*.PDB)")->required();
      sub.add_option("-o,--output", o->Output, "the new base to write")->required();
      sub.add_flag("--force", o->Force, "replace the output file if it exists");
      return [o] { return Repair(*o); };
    });

}  // namespace
}  // namespace vor::cli
