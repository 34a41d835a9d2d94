// vor show BASE.PDB [N] | --all: the result report of stored parameter sets.

#include <algorithm>
#include <climits>
#include <iostream>
#include <memory>
#include <string>

#include "base/error.h"
#include "base/text.h"
#include "cli/commands.h"
#include "io/report.h"
#include "params/pdb.h"

namespace vor::cli {
namespace {

// Prints the report of one stored parameter set, or of every intact one, to stdout. The parsed
// options reach Show, which reads the base, picks records and passes each to PrintReport. Record
// numbers are positions in the file, so with damaged records they differ from indexes into the
// list of intact ones.
struct ShowOptions {
  std::string Base;
  int Number = 0;  // 0: the last record
  bool All = false;
};

void PrintReport(const TParamRecord& r, std::ostream& out) {
  // A title or a file name from elsewhere may hold terminal escapes.
  for (const std::string& line : ReportLines(r)) out << EscapeControls(line) << '\n';
}

int Show(const ShowOptions& o) {
  if (o.All && o.Number != 0) throw UsageError("give a record number or --all, not both");
  const BaseContents base = ReadBaseToShow("show", o.Base);
  const std::vector<TParamRecord>& records = base.Records;
  const int count = static_cast<int>(records.size());
  // A base with only damaged records ends here too, which lets the code below call Numbers.back().
  if (count == 0) throw VorError(o.Base + ": the base holds no parameter sets");
  if (o.All) {
    for (int i = 0; i < count; ++i) {
      if (i > 0) std::cout << '\n';
      PrintReport(records[static_cast<std::size_t>(i)], std::cout);
    }
    return kOk;
  }
  // Records keep their numbers in the file; a damaged one is refused by name.
  const int whole = base.Numbers.back() > (base.Damaged.empty() ? 0 : base.Damaged.back().Number)
                        ? base.Numbers.back()
                        : base.Damaged.back().Number;
  // With intact records 1, 2, 4 and damaged 3, 5, whole is 5, so the default is refused as damaged
  // instead of quietly showing record 4.
  const int n = o.Number == 0 ? whole : o.Number;
  for (const DamagedRecord& d : base.Damaged)
    if (d.Number == n) throw VorError(o.Base + ": " + DamagedRecordText(d) + "; it cannot be shown");
  // Numbers runs parallel to Records: with 1, 2, 4 intact, record 4 is found at index 2.
  const auto at = std::find(base.Numbers.begin(), base.Numbers.end(), n);
  if (at == base.Numbers.end()) {
    throw VorError(o.Base + ": there is no record " + std::to_string(n) + "; the base holds " +
                   std::to_string(whole));
  }
  PrintReport(records[static_cast<std::size_t>(at - base.Numbers.begin())], std::cout);
  return kOk;
}

const bool registered = RegisterCommand(
    "show", "Prints the result report of a stored parameter set", [](CLI::App& sub) {
      // The options are bound by reference and filled during parsing, so the returned function
      // shares ownership to keep them alive.
      auto o = std::make_shared<ShowOptions>();
      sub.add_option("BASE", o->Base, "Parameters' Data Base file (*.PDB)")->required();
      sub.add_option("N", o->Number, "record number, from 1 (default: the last record)")
          ->transform(DecimalWhole())
          ->check(CLI::Range(1, INT_MAX).description("from 1"));
      sub.add_flag("--all", o->All, "print the report of every record, one after another");
      return [o] { return Show(*o); };
    });

}  // namespace
}  // namespace vor::cli
