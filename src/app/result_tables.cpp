#include "app/result_tables.h"

#include <cmath>

#include "base/text.h"

namespace vor {

namespace {

std::string Fixed3(double x) {
  if (!std::isfinite(x)) return "";
  // In the C convention whatever the locale: the table is read back and copied as such.
  const std::string text = FixedNumber(x, 3);
  // "-0.000" says nothing a plain "0.000" does not.
  return text == "-0.000" ? "0.000" : text;
}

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
  if (c.Matrix.size() != n * n) return t;
  for (std::size_t i = 0; i < n; ++i) {
    std::vector<std::string> row{c.Names[i]};
    for (std::size_t j = 0; j < n; ++j) row.push_back(Fixed3(c.Matrix[i * n + j]));
    t.Rows.push_back(std::move(row));
  }
  return t;
}

TextTable CompactTextTable(const CompactTable& t) {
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
