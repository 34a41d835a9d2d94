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

// Every file's result of a series with its deviations: the compact table of the
// run's records (one row per file, in file order), as the viewer shows a base.
TextTable SeriesResultTable(const std::vector<TParamRecord>& records);

// A column of a results table against the file number (1, 2, ...) or the key
// value, with the column's deviations (the "dev." column after it) as error
// bars; rows whose value or key is not a number are left out.
struct TrendPoints {
  std::vector<double> X, Y;
  std::vector<double> Errors;  // beside Y; empty when the column has no deviations
  std::string XLabel, YLabel;
};
inline constexpr const char* kKeyValueHead = "KeyValue";
TrendPoints TrendOf(const TextTable& t, int column, bool byKeyValue);

// The columns TrendOf can plot: those with a number in some row, neither a
// "dev." column nor the key value, in table order.
std::vector<int> TrendColumns(const TextTable& t);

// The heads and the rows given (all when `rows` is empty), tab-separated, one
// line each, ending in a line feed: what a spreadsheet takes from the clipboard.
// Tabs and line breaks inside a cell become spaces.
std::string TabSeparated(const TextTable& t, const std::vector<int>& rows = {});

// The same as CSV (RFC 4180): comma-separated, a cell holding a comma, a quote
// or a line break quoted with its quotes doubled, lines ending in CR LF.
std::string CsvText(const TextTable& t, const std::vector<int>& rows = {});

}  // namespace vor
