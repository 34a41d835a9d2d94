#pragma once
// The compact table of a base: a heading row and one row per stored record, over a
// fixed catalogue of 186 columns (file, date, model, every parameter with its
// deviation, range, counts) from which the columns that sum to zero are left out.
// Pure logic: records in, strings out; the viewer shows it, the export writes it.

#include <optional>
#include <string>
#include <vector>

#include "params/record.h"

namespace vor {

// Positions of a catalogue; a left-out column still uses up its position.
inline constexpr int kCompactPositions = 186;

struct CompactColumn {
  int Position = 0;                // 0..185 in the catalogue
  std::string Heading;             // row 0
  std::vector<std::string> Cells;  // rows 1..N, one per record in file order
};

struct CompactTable {
  std::vector<CompactColumn> Columns;  // kept columns in catalogue order
  int RowCount() const { return Columns.empty() ? 0 : static_cast<int>(Columns.front().Cells.size()); }
};

// The two catalogues of headings, before the model-dependent renaming.
std::vector<std::string> OrdinaryCatalogue();
std::vector<std::string> EtlaCatalogue();

// The table of the records of a base; no table for an empty base. The first record
// chooses the catalogue and the model headings; every record is shown through a
// display copy (trapping fractions as intensities, unused model parameters cleared).
std::optional<CompactTable> BuildCompactTable(const std::vector<TParamRecord>& records);

// The text export: each cell right-aligned in its column's width (its longest cell,
// heading included) and followed by two blanks; CR LF after every row.
std::string CompactText(const CompactTable& table);

// The proposed export name: the base's file name without folder and extension,
// followed by "_Compact" (the save dialog adds the extension).
std::string CompactFileName(const std::string& basePath);

}  // namespace vor
