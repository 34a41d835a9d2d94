/*
 * Turns the bytes of a spectrum file in another program's format into a ForeignSpectrum, and
 * writes spectra as native text. MarkedForeignFormat picks a format from the path and content;
 * ReadForeignSpectrum hands that format to its reader through ReadContent, then checks the channel
 * range, settles the channel width and builds title and description. The helpers in the foreign
 * namespace split and parse text and read channel widths out of comments. One table of short names
 * serves the lookups between a format and its key.
 */
#include "io/foreign_spectrum.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <utility>

#include "base/text.h"
#include "io/foreign_readers.h"
#include "io/spectrum.h"

namespace vor {

namespace foreign {

std::vector<Line> SplitLines(std::string_view bytes) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  std::vector<Line> lines;
  std::size_t pos = 0;
  int number = 1;
  while (pos < bytes.size()) {
    std::size_t end = pos;
    while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n') ++end;
    std::string_view text = bytes.substr(pos, end - pos);
    while (!text.empty() && static_cast<unsigned char>(text.back()) < 33) text.remove_suffix(1);
    lines.push_back({number++, text});
    // Steps over the CR of a CR LF pair, so that the pair ends one line; otherwise each such line
    // would be followed by an empty one and the numbers would run ahead.
    if (end < bytes.size() && bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n') ++end;
    pos = end + 1;
  }
  return lines;
}

// The cast to unsigned char matters: where char is signed, the bytes of a UTF-8 letter are
// negative and would be trimmed as blanks.
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) < 33) text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) < 33) text.remove_suffix(1);
  return text;
}

std::vector<std::string_view> Fields(std::string_view text) {
  std::vector<std::string_view> fields;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && static_cast<unsigned char>(text[i]) < 33) ++i;
    const std::size_t start = i;
    while (i < text.size() && static_cast<unsigned char>(text[i]) >= 33) ++i;
    // After trailing blanks nothing lies between start and i, so no empty field is added.
    if (i > start) fields.push_back(text.substr(start, i - start));
  }
  return fields;
}

std::optional<double> Number(std::string_view text) {
  // from_chars accepts no leading plus sign, so one is taken off here; a second one, as in "++5",
  // is refused.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text.front() == '+') return std::nullopt;
  double v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // from_chars also takes "inf" and "nan", which no counter writes.
  if (ec != std::errc{} || end != text.data() + text.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

std::string Lower(std::string_view text) {
  std::string s(text);
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

namespace {

// The key without case, blanks, "-" and "_": "Channel-Resolution" -> "channelresolution".
std::string KeyOf(std::string_view key) {
  std::string s;
  for (char c : key)
    if (static_cast<unsigned char>(c) > 32 && c != '-' && c != '_')
      s += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

// Expects the comment without its "#", which would otherwise become part of the key and match
// nothing. "Channel-Resolution: 5.0000ps" gives the name "channelresolution", the unit "ps" and
// the result 5 * 1e-3 = 0.005 ns. `key` may be null and is set only when a width is returned.
double CommentChannelWidth(std::string_view comment, std::string* key) {
  // "key: value", "key = value", or "key value" with the number last.
  std::size_t sep = comment.find_first_of(":=");
  std::size_t valueAt = sep + 1;
  if (sep == std::string_view::npos) {
    // The last blank splits, so the key may have several words: "ns per channel 0.05" gives
    // "nsperchannel" and "0.05". A unit set off by a blank, as in "5 ps", therefore needs a ":" or
    // "=" before the value.
    sep = comment.find_last_of(" \t");
    if (sep == std::string_view::npos) return 0;
    valueAt = sep + 1;
  }
  std::string name = KeyOf(comment.substr(0, sep));
  std::string_view value = Trimmed(comment.substr(valueAt));
  // Keys that carry their unit, and keys whose value carries it. "Resolution"
  // alone is not one of them: in a lifetime spectrum it means the FWHM.
  double scale = 0;
  for (const auto& [unit, factor] : {std::pair{"[ns]", 1.0}, {"(ns)", 1.0}, {"[ps]", 1e-3}, {"(ps)", 1e-3}}) {
    const std::string u = unit;
    // Cuts the unit off the key: "channelwidth[ps]" becomes "channelwidth" with a scale of 1e-3. A
    // key that is nothing but the unit is left alone.
    if (name.size() > u.size() && name.compare(name.size() - u.size(), u.size(), u) == 0) {
      name.resize(name.size() - u.size());
      scale = factor;
    }
  }
  bool unitInValue = false;
  if (name == "ns/channel" || name == "ns/bin" || name == "nsperchannel" || name == "nsperbin") {
    // The key names its unit twice, as in "ns/channel [ps]", so the line is taken to state no
    // width.
    if (scale != 0) return 0;
    scale = 1;
  } else if (name == "ps/channel" || name == "ps/bin" || name == "psperchannel" || name == "psperbin") {
    if (scale != 0) return 0;
    scale = 1e-3;
  } else if (name == "channelresolution" || name == "channelwidth" || name == "binwidth" ||
             name == "timeperchannel" || name == "timeperbin") {
    // A unit in the key rules out one in the value: "bin width [ps]: 5 ps" then fails as a number
    // and gives 0.
    unitInValue = scale == 0;
  } else {
    return 0;
  }
  if (unitInValue) {
    // Walks back over the letters at the end: for "5.0000ps" it stops at 6, leaving "5.0000" and
    // "ps".
    std::size_t unit = value.size();
    while (unit > 0 && std::isalpha(static_cast<unsigned char>(value[unit - 1]))) --unit;
    const std::string u = Lower(value.substr(unit));
    if (u == "ns") {
      scale = 1;
    } else if (u == "ps") {
      scale = 1e-3;
    } else {
      return 0;  // a width without a unit is no width
    }
    value = Trimmed(value.substr(0, unit));
  }
  const std::optional<double> v = Number(value);
  // Zero and negative widths are refused, which keeps the result 0 free to mean that none is
  // stated.
  if (!v || !(*v > 0)) return 0;
  if (key) *key = std::string(Trimmed(comment.substr(0, sep)));
  return *v * scale;
}

bool HasExtension(const std::string& path, std::string_view extension) {
  return Lower(std::filesystem::path(path).extension().string()) == Lower(extension);
}

}  // namespace foreign

namespace {

using foreign::Content;

// Without a precision, to_chars writes the shortest text that reads back as the same double,
// whatever the locale. That is at most 24 characters, so the buffer suffices.
std::string NumberText(double v) {
  char buf[32];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, ec == std::errc{} ? end : buf);
}

// One line of title text: the fields decoded for showing, control characters blanked.
std::string TitleOf(const std::string& path, const Content& c) {
  std::string title = FileNamePart(path);
  std::string fields;
  for (const std::string& f : c.TitleFields) {
    std::string shown = DisplayText(f);
    for (char& ch : shown)
      if (static_cast<unsigned char>(ch) < 32) ch = ' ';
    shown = std::string(foreign::Trimmed(shown));
    // A field left empty by trimming is skipped, so that no stray ", " appears in the title.
    if (!shown.empty()) fields += (fields.empty() ? "" : ", ") + shown;
  }
  if (!c.Curve.empty()) fields += (fields.empty() ? "" : ", ") + c.Curve;
  if (!fields.empty()) title += ": " + fields;
  return CutUtf8(title, 255);
}

Content ReadContent(const std::string& path, std::string_view bytes, SpectrumFormat format,
                    const ForeignReadOptions& options) {
  // Only the histogram reader is given the curve number; for the other formats the choice would be
  // dropped without a word, so it is refused before the dispatch.
  if (options.Curve && format != SpectrumFormat::PicoQuantHistogram) {
    throw IoError(path, std::string("a ") + FormatName(format) + " file holds one spectrum; there is no curve " +
                            std::to_string(*options.Curve) + " to choose");
  }
  switch (format) {
    case SpectrumFormat::MaestroSpe:
      return foreign::ReadMaestroSpe(path, bytes);
    case SpectrumFormat::OrtecChn:
      return foreign::ReadOrtecChn(path, bytes);
    case SpectrumFormat::ColumnText:
      return foreign::ReadColumnText(path, bytes);
    case SpectrumFormat::PicoQuantHistogram:
      return foreign::ReadPicoQuantHistogram(path, bytes, options.Curve);
    case SpectrumFormat::Csv:
      return foreign::ReadCsv(path, bytes);
    case SpectrumFormat::Native:
      break;
  }
  // Native has no reader here and leaves the switch to end at this error.
  throw VorError(path + ": not a file of another program's format");
}

}  // namespace

const char* FormatName(SpectrumFormat format) {
  switch (format) {
    case SpectrumFormat::Native:
      return "Vor spectrum";
    case SpectrumFormat::MaestroSpe:
      return "Maestro .Spe";
    case SpectrumFormat::OrtecChn:
      return "ORTEC .Chn";
    case SpectrumFormat::ColumnText:
      return "text in columns";
    case SpectrumFormat::PicoQuantHistogram:
      return "HydraHarp/PicoHarp ASCII histogram";
    case SpectrumFormat::Csv:
      return "CSV";
  }
  return "";
}

namespace {
// Read in both directions, by FormatKey and FormatOfName, so each text and each format must stand
// here once. FormatNames returns the texts in this order. A new format also needs its case in
// FormatName and ReadContent.
constexpr std::pair<const char*, SpectrumFormat> kFormatNames[] = {
    {"own", SpectrumFormat::Native},
    {"spe", SpectrumFormat::MaestroSpe},
    {"chn", SpectrumFormat::OrtecChn},
    {"text", SpectrumFormat::ColumnText},
    {"histogram", SpectrumFormat::PicoQuantHistogram},
    {"csv", SpectrumFormat::Csv},
};
}  // namespace

const char* FormatKey(SpectrumFormat format) {
  for (const auto& [text, f] : kFormatNames)
    if (f == format) return text;
  return "";
}

// The match is exact, case included: "csv" is found, "CSV" gives nullopt.
std::optional<SpectrumFormat> FormatOfName(std::string_view name) {
  for (const auto& [text, format] : kFormatNames)
    if (name == text) return format;
  return std::nullopt;
}

std::vector<std::string> FormatNames() {
  std::vector<std::string> names;
  for (const auto& entry : kFormatNames) names.emplace_back(entry.first);
  return names;
}

// The patterns *.txt and *.dat stand in two filters, so the extension alone does not settle the
// format.
std::vector<std::string> ForeignSpectrumFilters() {
  // Upper and lower case spelled out: the dialog's patterns are case-sensitive
  // outside Windows, where these files come from.
  return {
      "Maestro spectra (*.Spe *.spe *.SPE)",
      "ORTEC spectra (*.Chn *.chn *.CHN)",
      "HydraHarp and PicoHarp histograms (*.dat *.txt *.DAT *.TXT)",
      "Text spectra with # comments (*.txt *.dat *.asc *.TXT *.DAT *.ASC)",
      "CSV spectra (*.csv *.CSV)",
  };
}

// The first test that matches decides, so moving a broad test forward would take files from those
// behind it. nullopt means that no foreign format was recognized.
std::optional<SpectrumFormat> MarkedForeignFormat(const std::string& path, std::string_view bytes) {
  // The histogram export is text with "#" comments of its own kind: it goes first.
  if (foreign::IsOrtecChn(path, bytes)) return SpectrumFormat::OrtecChn;
  if (foreign::IsMaestroSpe(path, bytes)) return SpectrumFormat::MaestroSpe;
  if (foreign::IsPicoQuantHistogram(bytes)) return SpectrumFormat::PicoQuantHistogram;
  if (foreign::IsColumnText(bytes)) return SpectrumFormat::ColumnText;
  if (foreign::IsCsv(path, bytes)) return SpectrumFormat::Csv;
  return std::nullopt;
}

// Channel numbers in the options count from 1 and include both ends; 0 or less means not given,
// which stands for the file's first or last channel. The range is checked before the width, so a
// bad range is reported even when the width is missing too.
ForeignSpectrum ReadForeignSpectrum(const std::string& path, std::string_view bytes, SpectrumFormat format,
                                    const ForeignReadOptions& options) {
  Content c = ReadContent(path, bytes, format, options);
  const int n = static_cast<int>(c.Counts.size());
  if (n == 0) throw IoError(path, std::string("the ") + FormatName(format) + " file holds no channels");
  const int first = options.FirstChannel > 0 ? options.FirstChannel : 1;
  const int last = options.LastChannel > 0 ? options.LastChannel : n;
  // `first` is at least 1 by now, so these two tests are enough to keep the range inside Counts
  // and `taken` at 1 or more.
  if (first > last || last > n) {
    throw IoError(path, "channels " + std::to_string(first) + ".." + std::to_string(last) +
                            " are not inside the file's channels 1.." + std::to_string(n));
  }
  const int taken = last - first + 1;
  // The limit applies to the channels taken, not to those in the file, so a longer file can be
  // read in part.
  if (taken > kMaxChannels) {
    throw IoError(path, "holds " + std::to_string(taken) + " channels; a spectrum has at most " +
                            std::to_string(kMaxChannels) + ": choose them with vor convert --channels FIRST:LAST");
  }
  if (taken < kMinChannels) {
    throw IoError(path, std::to_string(taken) + " channels taken; at least " + std::to_string(kMinChannels) +
                            " are needed");
  }

  ForeignSpectrum s;
  s.Format = format;
  std::string origin;
  // A width given by the caller wins over the one in the file. If the two differ, the description
  // keeps both, so that the override stays visible.
  if (options.Calibration > 0) {
    s.Calibration = options.Calibration;
    s.WidthSource = "--calibration";
    origin = "from --calibration";
    if (c.StatedWidth > 0 && c.StatedWidth != options.Calibration)
      origin += " (the file states " + NumberText(c.StatedWidth) + " ns in " + c.WidthSource + ")";
  } else if (c.StatedWidth > 0) {
    s.Calibration = c.StatedWidth;
    s.WidthSource = c.WidthSource;
    origin = "as the file states (" + c.WidthSource + ")";
  } else {
    // An error type of its own, carrying the format, lets a caller tell a missing width from other
    // failures and ask for one.
    throw NoChannelWidthError(path, format, std::string("the ") + FormatName(format) +
                                        " file states no channel width; give it with --calibration NS");
  }
  s.Title = TitleOf(path, c);
  // Turns the inclusive range counted from 1 into a half-open one counted from 0: channels
  // 101..4096 become the offsets 100 up to but not including 4096, which is 3996 counts.
  s.Counts.assign(c.Counts.begin() + (first - 1), c.Counts.begin() + last);
  // Reads, for example, "CSV, channels 101..4096 of 4096, 0.005 ns per channel from
  // --calibration".
  s.Description = std::string(FormatName(format)) + (c.Curve.empty() ? "" : ", " + c.Curve) + ", channels " +
                  std::to_string(first) + ".." + std::to_string(last) + " of " + std::to_string(n) + ", " +
                  NumberText(s.Calibration) + " ns per channel " + origin;
  return s;
}

// The order of the lines is fixed: title, variance factor if there is one, calibration, key value,
// a "0", then the counts, ten to a line.
std::string NativeSpectrumText(const std::string& title, double calibration, double keyValue,
                               std::span<const double> counts, double varianceFactor) {
  std::string line = CutUtf8(title, 255);
  // A line break inside the title would push every value after it down a line.
  for (char& c : line)
    if (c == '\r' || c == '\n') c = ' ';
  std::string text = line + "\r\n";
  // The leading "_" of the title goes with the extra line; under any other title `varianceFactor`
  // is not written.
  if (!line.empty() && line.front() == '_') text += NumberText(varianceFactor) + "\r\n";
  text += NumberText(calibration) + "\r\n" + NumberText(keyValue) + "\r\n0\r\n";
  for (std::size_t i = 0; i < counts.size(); ++i) {
    text += NumberText(counts[i]);
    // The last count ends its line even when the line is not full: 12 counts give lines of 10 and
    // 2, and 20 give two lines with no empty one after them.
    text += (i + 1) % 10 == 0 || i + 1 == counts.size() ? "\r\n" : " ";
  }
  return text;
}

}  // namespace vor
