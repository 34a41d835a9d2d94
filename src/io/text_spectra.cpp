// The text formats: one or two columns with "#" comments, CSV, and the ASCII
// histogram export of HydraHarp and PicoHarp ("#label" lines, each followed by
// its values, then "#counts" and one row per channel, one column per curve).

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "io/foreign_readers.h"

namespace vor::foreign {

namespace {

bool IsComment(std::string_view line) {
  line = Trimmed(line);
  return !line.empty() && line.front() == '#';
}

std::string_view CommentText(std::string_view line) { return Trimmed(Trimmed(line).substr(1)); }

// ---------------------------------------------------------------------------
// Tables of numbers: the rows of a column text or a CSV.

struct Row {
  int Line = 0;
  std::vector<double> Values;
};

// The cells of a line: blank-separated fields, or the pieces between `sep`
// (quotes around a cell dropped, a separator at the end of the line ignored).
std::vector<std::string_view> Cells(std::string_view line, char sep) {
  if (sep == 0) return Fields(line);
  std::vector<std::string_view> cells;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = line.find(sep, start);
    std::string_view cell = Trimmed(line.substr(start, end == std::string_view::npos ? end : end - start));
    if (cell.size() >= 2 && cell.front() == '"' && cell.back() == '"') cell = Trimmed(cell.substr(1, cell.size() - 2));
    cells.push_back(cell);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  if (cells.size() > 1 && cells.back().empty()) cells.pop_back();
  return cells;
}

std::optional<std::vector<double>> NumericCells(const std::vector<std::string_view>& cells) {
  std::vector<double> values;
  for (std::string_view c : cells) {
    const std::optional<double> v = Number(c);
    if (!v) return std::nullopt;
    values.push_back(*v);
  }
  return values;
}

struct Table {
  std::vector<Row> Rows;
  std::vector<std::string_view> Comments;  // the text after "#" of each comment line
  int Columns = 0;
  std::string Fault;  // empty when every row reads; else what is wrong, with its line
};

// Reads the lines as a table: "#" lines are comments, blank lines are skipped;
// with `header`, lines before the first numeric row may hold column names.
Table ReadTable(std::string_view bytes, char sep, bool header) {
  Table t;
  for (const Line& line : SplitLines(bytes)) {
    if (Trimmed(line.Text).empty()) continue;
    if (IsComment(line.Text)) {
      t.Comments.push_back(CommentText(line.Text));
      continue;
    }
    const std::vector<std::string_view> cells = Cells(line.Text, sep);
    const std::optional<std::vector<double>> values = NumericCells(cells);
    if (!values) {
      if (header && t.Rows.empty()) continue;
      for (std::string_view c : cells) {
        if (!Number(c)) {
          t.Fault = "line " + std::to_string(line.Number) + ": \"" + std::string(c) + "\" is not a number";
          return t;
        }
      }
    }
    const int columns = static_cast<int>(values->size());
    if (t.Rows.empty()) t.Columns = columns;
    if (columns != t.Columns) {
      t.Fault = "line " + std::to_string(line.Number) + " holds " + std::to_string(columns) +
                " values; the lines before it hold " + std::to_string(t.Columns);
      return t;
    }
    t.Rows.push_back({line.Number, *values});
  }
  if (t.Rows.empty() && t.Fault.empty()) t.Fault = "no line holds counts";
  return t;
}

// The channel width and the title fields that the comments give.
void ReadComments(const Table& t, Content& c) {
  bool described = false;
  for (std::string_view comment : t.Comments) {
    std::string key;
    if (const double width = CommentChannelWidth(comment, &key); width > 0) {
      if (c.StatedWidth == 0) {
        c.StatedWidth = width;
        c.WidthSource = key;
      }
      continue;
    }
    const std::size_t sep = comment.find_first_of(":=");
    const bool dated = sep != std::string_view::npos && Lower(comment.substr(0, sep)).find("date") != std::string::npos;
    if ((!described && !comment.empty()) || dated) c.TitleFields.emplace_back(comment);
    described = described || !comment.empty();
  }
}

// The counts of a one- or two-column table. A first column must rise by one
// step from row to row (channel numbers or times), so that a missing or
// misplaced channel is found instead of fitted.
void TakeCounts(const std::string& path, const Table& t, const char* what, Content& c) {
  if (!t.Fault.empty()) throw IoError(path, t.Fault);
  if (t.Columns > 2) {
    throw IoError(path, std::string("the ") + what + " holds " + std::to_string(t.Columns) +
                            " columns; it must hold the counts, or a channel column and the counts");
  }
  for (const Row& r : t.Rows) c.Counts.push_back(r.Values.back());
  if (t.Columns < 2 || t.Rows.size() < 2) return;
  const double first = t.Rows.front().Values[0], last = t.Rows.back().Values[0];
  const double step = (last - first) / static_cast<double>(t.Rows.size() - 1);
  for (std::size_t i = 1; i < t.Rows.size(); ++i) {
    const double d = t.Rows[i].Values[0] - t.Rows[i - 1].Values[0];
    // Half a step either way allows for times printed with too few decimals.
    if (!(step > 0) || d < 0.5 * step || d > 1.5 * step) {
      char text[160];
      std::snprintf(text, sizeof text,
                    "line %d: the first column goes from %.10g to %.10g, where it rises by %.6g a line",
                    t.Rows[i].Line, t.Rows[i - 1].Values[0], t.Rows[i].Values[0], step);
      throw IoError(path, std::string(text) + ": a channel is missing or out of order");
    }
  }
}

char CsvSeparator(std::string_view bytes) {
  for (char sep : {',', ';'})
    for (const Line& line : SplitLines(bytes))
      if (!IsComment(line.Text) && line.Text.find(sep) != std::string_view::npos) return sep;
  return 0;
}

// ---------------------------------------------------------------------------
// The HydraHarp/PicoHarp histogram export.

bool IsCountsLabel(std::string_view line) { return Lower(Trimmed(line)) == "#counts"; }

struct Label {
  std::string Name;     // lower case, after "#"
  std::string_view Text;  // as written
  std::vector<std::string_view> Values;
};

std::vector<Label> HistogramLabels(const std::vector<Line>& lines, std::size_t counts) {
  std::vector<Label> labels;
  for (std::size_t i = 0; i < counts; ++i) {
    if (!IsComment(lines[i].Text)) continue;
    Label l{Lower(CommentText(lines[i].Text)), Trimmed(lines[i].Text), {}};
    if (i + 1 < counts && !IsComment(lines[i + 1].Text)) l.Values = Fields(lines[i + 1].Text);
    labels.push_back(std::move(l));
  }
  return labels;
}

bool IsWidthLabel(const std::string& name) { return name == "ns/bin" || name == "ns/channel"; }
bool IsCurveLabel(const std::string& name) {
  return name.rfind("display curve", 0) == 0 || name.rfind("curve no", 0) == 0 || name == "curve index";
}

std::string CurveList(const std::vector<long long>& curves) {
  std::string list;
  for (std::size_t i = 0; i < curves.size(); ++i)
    list += (i == 0 ? "" : i + 1 == curves.size() ? " and " : ", ") + std::to_string(curves[i]);
  return list;
}

}  // namespace

bool IsPicoQuantHistogram(std::string_view bytes) {
  const std::vector<Line> lines = SplitLines(bytes);
  if (lines.empty() || !IsComment(lines.front().Text)) return false;
  bool labelled = false;
  for (const Line& line : lines) {
    if (IsCountsLabel(line.Text)) return labelled;
    if (!IsComment(line.Text)) continue;
    const std::string name = Lower(CommentText(line.Text));
    labelled = labelled || IsWidthLabel(name) || name == "channels per curve";
  }
  return false;
}

bool IsColumnText(std::string_view bytes) {
  const Table t = ReadTable(bytes, 0, false);
  return t.Fault.empty() && !t.Comments.empty();
}

bool IsCsv(const std::string& path, std::string_view bytes) {
  // A .csv name is mark enough: the reader then says what is wrong in it.
  if (HasExtension(path, ".csv")) return true;
  const char sep = CsvSeparator(bytes);
  return sep != 0 && ReadTable(bytes, sep, true).Fault.empty();
}

Content ReadColumnText(const std::string& path, std::string_view bytes) {
  const Table t = ReadTable(bytes, 0, false);
  Content c;
  TakeCounts(path, t, "text", c);
  ReadComments(t, c);
  return c;
}

Content ReadCsv(const std::string& path, std::string_view bytes) {
  const Table t = ReadTable(bytes, CsvSeparator(bytes), true);
  Content c;
  TakeCounts(path, t, "CSV file", c);
  ReadComments(t, c);
  return c;
}

Content ReadPicoQuantHistogram(const std::string& path, std::string_view bytes, std::optional<int> curve) {
  const std::vector<Line> lines = SplitLines(bytes);
  const auto countsAt = std::find_if(lines.begin(), lines.end(), [](const Line& l) { return IsCountsLabel(l.Text); });
  if (countsAt == lines.end()) throw IoError(path, "the histogram has no #counts line");
  const std::vector<Label> labels = HistogramLabels(lines, static_cast<std::size_t>(countsAt - lines.begin()));

  Content c;
  std::optional<long long> statedChannels;
  std::vector<long long> curves;
  const Label* widths = nullptr;
  for (const Label& l : labels) {
    if (&l == &labels.front() && l.Values.empty()) {
      // The first line names the instrument and the time of the export.
      std::string text;
      for (std::string_view f : Fields(CommentText(l.Text))) text += (text.empty() ? "" : " ") + std::string(f);
      c.TitleFields.push_back(text);
    } else if (l.Name == "channels per curve" && !l.Values.empty()) {
      if (const auto v = Number(l.Values[0])) statedChannels = static_cast<long long>(*v);
    } else if (IsCurveLabel(l.Name)) {
      for (std::string_view v : l.Values)
        if (const auto k = Number(v)) curves.push_back(static_cast<long long>(*k));
    } else if (IsWidthLabel(l.Name) && !widths) {
      widths = &l;
    }
  }

  std::vector<Row> rows;
  for (auto it = countsAt + 1; it != lines.end(); ++it) {
    if (Trimmed(it->Text).empty()) continue;
    Row r{it->Number, {}};
    for (std::string_view f : Fields(it->Text)) {
      const std::optional<double> v = Number(f);
      if (!v) throw IoError(path, "line " + std::to_string(it->Number) + ": \"" + std::string(f) + "\" is not a count");
      r.Values.push_back(*v);
    }
    rows.push_back(std::move(r));
  }
  // Without a curve number line the curves are numbered from 0, as the export does.
  const std::size_t columns = !curves.empty()            ? curves.size()
                              : widths && !widths->Values.empty() ? widths->Values.size()
                              : rows.empty()              ? 1
                                                          : rows.front().Values.size();
  if (curves.empty())
    for (std::size_t k = 0; k < columns; ++k) curves.push_back(static_cast<long long>(k));

  std::size_t position = 0;
  if (curve) {
    const auto at = std::find(curves.begin(), curves.end(), *curve);
    if (at == curves.end()) {
      throw IoError(path, "the histogram holds curve" + std::string(curves.size() == 1 ? " " : "s ") +
                              CurveList(curves) + "; there is no curve " + std::to_string(*curve));
    }
    position = static_cast<std::size_t>(at - curves.begin());
  }
  for (const Row& r : rows) {
    if (r.Values.size() != columns) {
      throw IoError(path, "line " + std::to_string(r.Line) + " holds " + std::to_string(r.Values.size()) +
                              " counts; the header lists " + std::to_string(columns) + " curves");
    }
    c.Counts.push_back(r.Values[position]);
  }
  if (statedChannels && *statedChannels != static_cast<long long>(rows.size())) {
    throw IoError(path, "the header says " + std::to_string(*statedChannels) +
                            " channels per curve, the data hold " + std::to_string(rows.size()));
  }
  if (widths) {
    const std::size_t w = widths->Values.size() > position ? position : 0;
    const std::optional<double> v = w < widths->Values.size() ? Number(widths->Values[w]) : std::nullopt;
    if (v && *v > 0) {
      c.StatedWidth = *v;
      c.WidthSource = std::string(widths->Text);
    }
  }
  if (curves.size() > 1) c.Curve = "curve " + std::to_string(curves[position]);
  return c;
}

}  // namespace vor::foreign
