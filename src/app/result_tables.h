#pragma once
// Tables of results the window program shows beside the report, as plain text
// cells: the correlation matrix of the last fit; and the text forms every table
// window copies and exports (tab-separated, CSV).

#include <string>
#include <vector>

#include "fit/fit_results.h"
#include "params/compact_table.h"

namespace vor {

struct TextTable {
  std::vector<std::string> Heads;
  std::vector<std::vector<std::string>> Rows;  // each as long as Heads
};

// The correlation matrix: a first column of parameter names, then one column
// per parameter; coefficients with 3 decimals ("1.000" on the diagonal).
TextTable CorrelationTable(const FitCorrelation& c);

// The compact table of a base (the viewer's grid) as text cells, trimmed.
TextTable CompactTextTable(const CompactTable& t);

// The heads and the rows given (all when `rows` is empty), tab-separated, one
// line each, ending in a line feed: what a spreadsheet takes from the clipboard.
// Tabs and line breaks inside a cell become spaces.
std::string TabSeparated(const TextTable& t, const std::vector<int>& rows = {});

// The same as CSV (RFC 4180): comma-separated, a cell holding a comma, a quote
// or a line break quoted with its quotes doubled, lines ending in CR LF.
std::string CsvText(const TextTable& t, const std::vector<int>& rows = {});

}  // namespace vor
