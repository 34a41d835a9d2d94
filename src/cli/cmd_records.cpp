// vor records BASE.PDB: one line per stored parameter set.

#include <iostream>
#include <string>

#include "base/text.h"
#include "cli/commands.h"
#include "params/pdb.h"

namespace vor::cli {
namespace {

std::string Padded(std::string s, std::size_t width) {
  if (s.size() < width) s.resize(width, ' ');
  return s;
}

void PrintRecords(const std::string& path, std::ostream& out) {
  const std::vector<TParamRecord> records = ReadAllRecords(path);
  for (std::size_t i = 0; i < records.size(); ++i) {
    const TParamRecord& r = records[i];
    out << Str(static_cast<long long>(i + 1), 4) << "  " << Padded(BaseWording(ModelKindOf(r)), 12) << "  "
        << Padded(FileNamePart(r.DataFile.text()), 20) << "  " << Padded(r.CalcDate.text(), 10) << "  "
        << Padded(r.CalcTime.text(), 8) << "  " << Str(r.FitVariance, 8, 4) << "  " << r.FirstChan << ".."
        << r.LastChan << '\n';
  }
}

const bool registered = RegisterCommand(
    "records", "Lists the parameter sets of a Parameters' Data Base", [](CLI::App& sub) {
      auto path = std::make_shared<std::string>();
      sub.add_option("BASE", *path, "Parameters' Data Base file (*.PDB)")->required();
      return [path] {
        PrintRecords(*path, std::cout);
        return static_cast<int>(kOk);
      };
    });

}  // namespace
}  // namespace vor::cli
