// vor records BASE.PDB: one line per stored parameter set.

#include <algorithm>
#include <array>
#include <iostream>
#include <string>

#include "base/text.h"
#include "cli/commands.h"
#include "params/pdb.h"

namespace vor::cli {
namespace {

// Widths count characters, so a name with accented letters lines up too.
std::size_t Width(const std::string& s) {
  std::size_t n = 0;
  for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

std::string Padded(std::string s, std::size_t width) {
  const std::size_t w = Width(s);
  if (w < width) s.append(width - w, ' ');
  return s;
}

std::string RightAligned(const std::string& s, std::size_t width) {
  const std::size_t w = Width(s);
  return w < width ? std::string(width - w, ' ') + s : s;
}

// Columns are as wide as their longest cell, so a long file name or a locale's long
// date does not push the rest of its line out of line with the others.
void PrintRecords(const std::string& path, std::ostream& out) {
  const BaseContents base = ReadBaseToShow("records", path);
  const std::vector<TParamRecord>& records = base.Records;
  constexpr std::size_t kColumns = 6;
  std::vector<std::array<std::string, kColumns>> rows;
  std::array<std::size_t, kColumns> widths = {4, 12, 20, 10, 8, 8};
  for (std::size_t i = 0; i < records.size(); ++i) {
    const TParamRecord& r = records[i];
    // The stored texts may hold terminal escapes from a base made elsewhere.
    rows.push_back({std::to_string(base.Numbers[i]), BaseWording(ModelKindOf(r)),
                    EscapeControls(FileNamePart(r.DataFile.text())), EscapeControls(r.CalcDate.text()),
                    EscapeControls(r.CalcTime.text()), Str(r.FitVariance, 0, 4)});
    for (std::size_t c = 0; c < kColumns; ++c) widths[c] = std::max(widths[c], Width(rows.back()[c]));
  }
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto& row = rows[i];
    out << RightAligned(row[0], widths[0]) << "  " << Padded(row[1], widths[1]) << "  " << Padded(row[2], widths[2])
        << "  " << Padded(row[3], widths[3]) << "  " << Padded(row[4], widths[4]) << "  "
        << RightAligned(row[5], widths[5]) << "  " << records[i].FirstChan << ".." << records[i].LastChan << '\n';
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
