// vor merge OUT.PDB IN.PDB...: appends the records of several bases (one per
// task of a cluster job, say) to one, after checking every input.

#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "params/pdb_merge.h"

namespace vor::cli {
namespace {

struct MergeOptions {
  std::string Output;
  std::vector<std::string> Inputs;
};

const bool registered = RegisterCommand(
    "merge", "Appends the records of bases to one base, in order, after checking each (docs/cluster.md)",
    [](CLI::App& sub) {
      auto o = std::make_shared<MergeOptions>();
      sub.add_option("OUT", o->Output, "the base to append to (created when missing)")->required();
      sub.add_option("IN", o->Inputs, "the bases whose records are appended, in this order")->required();
      return [o] {
        const MergeOutcome m = MergeBases(o->Output, o->Inputs);
        std::cerr << "vor merge: " << o->Output << ": " << m.Appended << " records appended from "
                  << o->Inputs.size() << (o->Inputs.size() == 1 ? " base" : " bases");
        if (m.Appended > 0) std::cerr << " (records " << m.FirstIndex + 1 << ".." << m.FirstIndex + m.Appended << ")";
        std::cerr << '\n';
        return static_cast<int>(kOk);
      };
    });

}  // namespace
}  // namespace vor::cli
