/*
 * Turns a correlation matrix or a compact table into a grid of text cells, and such a grid into
 * plot points or exported text. SeriesResultTable passes its records through BuildCompactTable and
 * CompactTextTable. TrendColumns and TrendOf read the cells back as numbers through NumberAt and
 * find their columns by exact heading, so a changed heading changes what can be plotted. Both
 * exports share Lines and differ in separator, line end and cell escaping.
 */
#include "app/result_tables.h"

#include <cmath>
#include <optional>

#include "base/text.h"
#include "params/edit_fields.h"

namespace vor {

namespace {

// An infinite or NaN value gives an empty cell.
std::string Fixed3(double x) {
  if (!std::isfinite(x)) return "";
  // In the C convention whatever the locale: the table is read back and copied as such.
  const std::string text = FixedNumber(x, 3);
  // "-0.000" says nothing a plain "0.000" does not.
  return text == "-0.000" ? "0.000" : text;
}

// Heads go through `cell` too, so they are escaped like the data. Chosen rows keep the order
// given, repeats included, and an index outside the table is skipped.
template <class Cell>
std::string Lines(const TextTable& t, const std::vector<int>& rows, char separator, const char* end, Cell cell) {
  std::string out;
  const auto line = [&](const std::vector<std::string>& cells) {
    for (std::size_t k = 0; k < cells.size(); ++k) {
      if (k > 0) out += separator;
      out += cell(cells[k]);
    }
    out += end;
  };
  line(t.Heads);
  if (rows.empty()) {
    for (const auto& r : t.Rows) line(r);
  } else {
    for (int r : rows)
      if (r >= 0 && static_cast<std::size_t>(r) < t.Rows.size()) line(t.Rows[static_cast<std::size_t>(r)]);
  }
  return out;
}

}  // namespace

TextTable CorrelationTable(const FitCorrelation& c) {
  TextTable t;
  const std::size_t n = c.Names.size();
  t.Heads.push_back("parameter");
  t.Heads.insert(t.Heads.end(), c.Names.begin(), c.Names.end());
  // The matrix is stored row by row: with n = 3, row 1, column 2 is Matrix[5]. A smaller one would
  // be read past its end.
  if (c.Matrix.size() != n * n) return t;
  for (std::size_t i = 0; i < n; ++i) {
    std::vector<std::string> row{c.Names[i]};
    for (std::size_t j = 0; j < n; ++j) row.push_back(Fixed3(c.Matrix[i * n + j]));
    t.Rows.push_back(std::move(row));
  }
  return t;
}

TextTable CompactTextTable(const CompactTable& t) {
  // Strips spaces only. In " a.dat" the first kept index is 1 and the last 5, so 5 characters
  // remain; a cell of spaces alone becomes empty.
  const auto trimmed = [](const std::string& s) {
    const std::size_t a = s.find_first_not_of(' ');
    return a == std::string::npos ? std::string() : s.substr(a, s.find_last_not_of(' ') - a + 1);
  };
  TextTable out;
  for (const CompactColumn& c : t.Columns) out.Heads.push_back(trimmed(c.Heading));
  for (int r = 0; r < t.RowCount(); ++r) {
    std::vector<std::string> row;
    for (const CompactColumn& c : t.Columns) row.push_back(trimmed(c.Cells[static_cast<std::size_t>(r)]));
    out.Rows.push_back(std::move(row));
  }
  return out;
}

TextTable SeriesResultTable(const std::vector<TParamRecord>& records) {
  const std::optional<CompactTable> t = BuildCompactTable(records);
  return t ? CompactTextTable(*t) : TextTable{};
}

namespace {

int ColumnOf(const TextTable& t, const std::string& head) {
  for (std::size_t c = 0; c < t.Heads.size(); ++c)
    if (t.Heads[c] == head) return static_cast<int>(c);
  return -1;
}

// A column of -1 (from ColumnOf), a row too short, text that does not parse and a non-finite
// number all count as no value. `row` itself must exist.
std::optional<double> NumberAt(const TextTable& t, std::size_t row, int column) {
  if (column < 0 || static_cast<std::size_t>(column) >= t.Rows[row].size()) return std::nullopt;
  const std::optional<double> x = ParseNumber(t.Rows[row][static_cast<std::size_t>(column)]);
  if (!x || !std::isfinite(*x)) return std::nullopt;
  return x;
}

}  // namespace

TrendPoints TrendOf(const TextTable& t, int column, bool byKeyValue) {
  TrendPoints p;
  if (column < 0 || static_cast<std::size_t>(column) >= t.Heads.size()) return p;
  const int key = ColumnOf(t, kKeyValueHead);
  const bool withErrors =
      static_cast<std::size_t>(column) + 1 < t.Heads.size() && t.Heads[static_cast<std::size_t>(column) + 1] == "dev.";
  p.XLabel = byKeyValue ? "key value" : "file number";
  p.YLabel = t.Heads[static_cast<std::size_t>(column)];
  for (std::size_t r = 0; r < t.Rows.size(); ++r) {
    const std::optional<double> y = NumberAt(t, r, column);
    // Skipped rows still count in the file number: if the third of four has no value, X is 1, 2,
    // 4.
    const std::optional<double> x = byKeyValue ? NumberAt(t, r, key) : std::optional<double>(r + 1.0);
    if (!y || !x) continue;
    p.X.push_back(*x);
    p.Y.push_back(*y);
    // An unreadable deviation becomes 0, which keeps Errors as long as X and Y.
    if (withErrors) p.Errors.push_back(NumberAt(t, r, column + 1).value_or(0.0));
  }
  return p;
}

std::vector<int> TrendColumns(const TextTable& t) {
  std::vector<int> out;
  for (std::size_t c = 0; c < t.Heads.size(); ++c) {
    if (t.Heads[c] == "dev." || t.Heads[c] == kKeyValueHead) continue;
    for (std::size_t r = 0; r < t.Rows.size(); ++r) {
      // One number is enough; leaving the loop keeps later rows from adding the column again.
      if (NumberAt(t, r, static_cast<int>(c))) {
        out.push_back(static_cast<int>(c));
        break;
      }
    }
  }
  return out;
}

std::string TabSeparated(const TextTable& t, const std::vector<int>& rows) {
  return Lines(t, rows, '\t', "\n", [](std::string s) {
    for (char& ch : s)
      if (ch == '\t' || ch == '\n' || ch == '\r') ch = ' ';
    return s;
  });
}

std::string CsvText(const TextTable& t, const std::vector<int>& rows) {
  return Lines(t, rows, ',', "\r\n", [](const std::string& s) {
    if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
    std::string q = "\"";
    for (char ch : s) {
      if (ch == '"') q += '"';
      q += ch;
    }
    return q + "\"";
  });
}

}  // namespace vor
