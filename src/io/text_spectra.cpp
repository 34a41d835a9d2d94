// The text formats: one or two columns with "#" comments, CSV, and the ASCII
// histogram export of HydraHarp and PicoHarp ("#label" lines, each followed by
// its values, then "#counts" and one row per channel, one column per curve).

#include <algorithm>
#include <charconv>
#include <cctype>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/text.h"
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

// Words that stand for a missing value in a spreadsheet's export: a data row
// that holds one lacks a count, it names no column.
bool IsMissingValueWord(const std::string& lower) {
  for (const char* w : {"nan", "-nan", "inf", "-inf", "+inf", "infinity", "na", "n/a", "#n/a", "null", "none", "nil"})
    if (lower == w) return true;
  return false;
}

// A CSV cell that names a column ("Channel", "Counts", "time [ps]"): it begins
// with a letter and is no word for a missing value.
bool IsNameCell(std::string_view cell) {
  if (cell.empty() || !std::isalpha(static_cast<unsigned char>(cell.front()))) return false;
  return !IsMissingValueWord(Lower(cell));
}

// The word of a column name without its unit: "time[ps]" -> "time", "Counts:" -> "counts".
std::string ColumnWord(std::string_view cell) {
  std::string w = Lower(cell);
  const std::size_t unit = w.find_first_of("[(");
  if (unit != std::string::npos) w.erase(unit);
  while (!w.empty() && (w.back() == ':' || w.back() == ' ')) w.pop_back();
  return w;
}

// A field of a column-name line in a blank-separated text, where a title could
// stand as well: only the words such lines are made of.
bool IsColumnNameField(std::string_view field) {
  if (!IsNameCell(field)) return false;
  const std::string w = ColumnWord(field);
  for (const char* n : {"channel", "channels", "chan", "ch", "channelno", "channelnumber", "bin", "bins", "index",
                        "idx", "no", "nr", "number", "n", "count", "counts", "cts", "time", "t", "delay",
                        "intensity", "events", "data", "value", "values", "x", "y", "histogram", "hist", "ps", "ns"})
    if (w == n) return true;
  return false;
}

}  // namespace

std::string CellFault(std::string_view cell) {
  if (cell.empty()) return "is empty";
  double v = 0;
  std::string_view t = cell;
  if (t.front() == '+' || t.front() == '-') t.remove_prefix(1);
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (ec == std::errc::result_out_of_range && end == t.data() + t.size())
    return "\"" + std::string(cell) + "\" is out of range";
  return "\"" + std::string(cell) + "\" is not a number";
}

bool IsColumnNameLine(std::string_view line) {
  const std::vector<std::string_view> fields = Fields(line);
  if (fields.empty()) return false;
  for (std::string_view f : fields)
    if (!IsColumnNameField(f)) return false;
  // One word alone could be a title ("T", "Data"), except the name of a count column.
  const std::string w = ColumnWord(fields.front());
  return fields.size() >= 2 || w == "counts" || w == "count" || w == "cts" || w == "events";
}

namespace {

struct Table {
  std::vector<Row> Rows;
  std::vector<std::string_view> Comments;  // the text after "#" of each comment line
  std::vector<std::string_view> Names;     // the cells of the last column-name line
  int Columns = 0;
  std::string Fault;  // empty when every row reads; else what is wrong, with its line
};

// Reads the lines as a table: "#" lines are comments; lines of column names may
// come before the first row (in a CSV any names, in a blank-separated text only
// the words such lines are made of). A blank line among the rows would drop a
// channel unseen: it is a fault; blank lines before the rows or after the last
// one are not.
Table ReadTable(std::string_view bytes, char sep) {
  Table t;
  int blank = 0;  // the first blank line after a row, while no row has followed it
  for (const Line& line : SplitLines(bytes)) {
    if (Trimmed(line.Text).empty()) {
      if (!t.Rows.empty() && blank == 0) blank = line.Number;
      continue;
    }
    if (IsComment(line.Text)) {
      t.Comments.push_back(CommentText(line.Text));
      continue;
    }
    const std::vector<std::string_view> cells = Cells(line.Text, sep);
    if (t.Rows.empty() && (sep == 0 ? IsColumnNameLine(line.Text)
                                    : std::all_of(cells.begin(), cells.end(), IsNameCell))) {
      t.Names = cells;
      continue;
    }
    std::vector<double> values;
    for (std::size_t i = 0; i < cells.size(); ++i) {
      // Where ";" parts the cells, a spreadsheet of a decimal-comma locale may have written them.
      std::string cell(cells[i]);
      if (sep == ';') std::replace(cell.begin(), cell.end(), ',', '.');
      const std::optional<double> v = Number(cell);
      if (!v) {
        t.Fault = "line " + std::to_string(line.Number) + ", column " + std::to_string(i + 1) + ": " +
                  CellFault(cells[i]);
        return t;
      }
      values.push_back(*v);
    }
    if (blank != 0) {
      t.Fault = "line " + std::to_string(blank) + " is blank, between the rows of lines " +
                std::to_string(t.Rows.back().Line) + " and " + std::to_string(line.Number) +
                ": a channel without a count";
      return t;
    }
    const int columns = static_cast<int>(values.size());
    if (t.Rows.empty()) t.Columns = columns;
    if (columns != t.Columns) {
      t.Fault = "line " + std::to_string(line.Number) + " holds " + std::to_string(columns) +
                " values; the lines before it hold " + std::to_string(t.Columns);
      return t;
    }
    t.Rows.push_back({line.Number, std::move(values)});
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
      throw IoError(path, "line " + std::to_string(t.Rows[i].Line) + ": the first column goes from " +
                              GeneralNumber(t.Rows[i - 1].Values[0], 10) + " to " +
                              GeneralNumber(t.Rows[i].Values[0], 10) + ", where it rises by " +
                              GeneralNumber(step, 6) + " a line: a channel is missing or out of order");
    }
  }
}

// The channel width a time column gives by its name's unit and its step:
// "time[ps]" rising by 5 a line is 0.005 ns per channel.
void ReadTimeColumn(const Table& t, Content& c) {
  if (c.StatedWidth > 0 || t.Columns != 2 || t.Names.size() != 2 || t.Rows.size() < 2) return;
  const std::string name = Lower(t.Names.front());
  const std::string word = ColumnWord(name);
  if (word != "time" && word != "t" && word != "delay") return;
  std::string unit = name.substr(word.size());
  unit.erase(std::remove(unit.begin(), unit.end(), ' '), unit.end());
  double scale = 0;
  if (unit == "[ps]" || unit == "(ps)") scale = 1e-3;
  if (unit == "[ns]" || unit == "(ns)") scale = 1;
  if (scale == 0) return;
  const double step = (t.Rows.back().Values[0] - t.Rows.front().Values[0]) / static_cast<double>(t.Rows.size() - 1);
  if (!(step > 0)) return;
  c.StatedWidth = step * scale;
  c.WidthSource = "the step of the column " + std::string(t.Names.front());
}

}  // namespace

char CsvSeparatorOf(std::string_view bytes) {
  // A ";" parts cells where a decimal-comma locale writes "," in numbers.
  for (const Line& line : SplitLines(bytes)) {
    if (IsComment(line.Text)) continue;
    if (line.Text.find(';') != std::string_view::npos) return ';';
    if (line.Text.find(',') != std::string_view::npos) return ',';
  }
  return 0;
}

namespace {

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

// A whole number within kMaxChannelNumber, checked before it becomes an integer.
std::optional<long long> WholeNumber(std::string_view text) {
  const std::optional<double> v = Number(text);
  if (!v || *v != std::floor(*v) || std::fabs(*v) > kMaxChannelNumber) return std::nullopt;
  return static_cast<long long>(*v);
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

bool IsColumnText(std::string_view bytes) { return ReadTable(bytes, 0).Fault.empty(); }

bool IsCsv(const std::string& path, std::string_view bytes) {
  // A .csv name is mark enough: the reader then says what is wrong in it.
  if (HasExtension(path, ".csv")) return true;
  const char sep = CsvSeparatorOf(bytes);
  if (sep == 0) return false;
  // One column between separators is no table: a title with a comma over counts.
  const Table t = ReadTable(bytes, sep);
  return t.Fault.empty() && t.Columns >= 2;
}

Content ReadColumnText(const std::string& path, std::string_view bytes) {
  const Table t = ReadTable(bytes, 0);
  Content c;
  TakeCounts(path, t, "text", c);
  ReadComments(t, c);
  ReadTimeColumn(t, c);
  return c;
}

Content ReadCsv(const std::string& path, std::string_view bytes) {
  const Table t = ReadTable(bytes, CsvSeparatorOf(bytes));
  Content c;
  TakeCounts(path, t, "CSV file", c);
  ReadComments(t, c);
  ReadTimeColumn(t, c);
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
      const std::optional<long long> v = WholeNumber(l.Values[0]);
      if (!v || *v < 0) {
        throw IoError(path, "the header's " + std::string(l.Text) + " \"" + std::string(l.Values[0]) +
                                "\" is no channel count (a whole number of at most " +
                                std::to_string(kMaxChannelNumber) + ")");
      }
      statedChannels = *v;
    } else if (IsCurveLabel(l.Name)) {
      for (std::string_view v : l.Values) {
        const std::optional<long long> k = WholeNumber(v);
        if (!k) {
          throw IoError(path, "the header's " + std::string(l.Text) + " \"" + std::string(v) +
                                  "\" is no curve number (a whole number of at most " +
                                  std::to_string(kMaxChannelNumber) + ")");
        }
        curves.push_back(*k);
      }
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
