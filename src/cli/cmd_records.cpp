// vor records BASE.PDB: one line per stored parameter set, as a table, CSV or JSON.

#include <algorithm>
#include <array>
#include <charconv>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/text.h"
#include "cli/commands.h"
#include "json/params_file.h"
#include "json/result_file.h"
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

constexpr std::size_t kColumns = 7;
using Row = std::array<std::string, kColumns>;

Row RecordRow(int number, const TParamRecord& r) {
  return {std::to_string(number), BaseWording(ModelKindOf(r)), FileNamePart(r.DataFile.text()), r.CalcDate.text(),
          r.CalcTime.text(), Str(r.FitVariance, 0, 4), std::to_string(r.FirstChan) + ".." + std::to_string(r.LastChan)};
}

// Columns are as wide as their longest cell, so a long file name or a locale's long
// date does not push the rest of its line out of line with the others.
std::string TableText(const BaseContents& base) {
  const std::vector<TParamRecord>& records = base.Records;
  std::vector<Row> rows;
  std::array<std::size_t, kColumns> widths = {4, 12, 20, 10, 8, 8, 0};
  for (std::size_t i = 0; i < records.size(); ++i) {
    rows.push_back(RecordRow(base.Numbers[i], records[i]));
    for (std::size_t c = 0; c < kColumns; ++c) widths[c] = std::max(widths[c], Width(rows.back()[c]));
  }
  std::string out;
  for (const Row& row : rows) {
    out += RightAligned(row[0], widths[0]) + "  " + Padded(row[1], widths[1]) + "  " + Padded(row[2], widths[2]) +
           "  " + Padded(row[3], widths[3]) + "  " + Padded(row[4], widths[4]) + "  " +
           RightAligned(row[5], widths[5]) + "  " + row[6] + '\n';
  }
  return out;
}

// The shortest text that reads back as the same number, in any locale.
std::string Exact(double x) {
  std::array<char, 32> buffer{};
  const auto end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), x).ptr;
  return std::string(buffer.data(), end);
}

// Plain cells for other programs: the file's whole path, the range as two columns.
std::string CsvText(const BaseContents& base) {
  const std::vector<TParamRecord>& records = base.Records;
  std::string out = CsvLine({"record", "model", "file", "date", "time", "fit_variance", "first_channel",
                             "last_channel"});
  for (std::size_t i = 0; i < records.size(); ++i) {
    const TParamRecord& r = records[i];
    out += CsvLine({std::to_string(base.Numbers[i]), ModelFileName(ModelKindOf(r)), r.DataFile.text(), r.CalcDate.text(),
                    r.CalcTime.text(), Exact(r.FitVariance), std::to_string(r.FirstChan),
                    std::to_string(r.LastChan)});
  }
  return out;
}

nlohmann::json RecordsJson(const BaseContents& base) {
  const std::vector<TParamRecord>& records = base.Records;
  nlohmann::json list = nlohmann::json::array();
  for (std::size_t i = 0; i < records.size(); ++i) {
    const TParamRecord& r = records[i];
    list.push_back({{"record", base.Numbers[i]},
                    {"model", ModelFileName(ModelKindOf(r))},
                    {"file", r.DataFile.text()},
                    {"title", r.SpectrumTitle.text()},
                    {"date", r.CalcDate.text()},
                    {"time", r.CalcTime.text()},
                    {"fit_variance", r.FitVariance},
                    {"first_channel", r.FirstChan},
                    {"last_channel", r.LastChan}});
  }
  return list;
}

struct RecordsOptions {
  std::string Base;
  bool Json = false;
  bool Csv = false;
};

const bool registered = RegisterCommand(
    "records", "Lists the parameter sets of a Parameters' Data Base", [](CLI::App& sub) {
      auto o = std::make_shared<RecordsOptions>();
      sub.add_option("BASE", o->Base, "Parameters' Data Base file (*.PDB)")->required();
      auto* json = sub.add_flag("--json", o->Json, "a JSON list of the records on stdout");
      sub.add_flag("--csv", o->Csv, "CSV with a heading line on stdout")->excludes(json);
      return [o] {
        const BaseContents records = ReadBaseToShow("records", o->Base);
        WriteOutput(kStdoutPath, o->Json  ? ResultFileText(RecordsJson(records))
                                 : o->Csv ? CsvText(records)
                                          : TableText(records));
        return static_cast<int>(kOk);
      };
    });

}  // namespace
}  // namespace vor::cli
