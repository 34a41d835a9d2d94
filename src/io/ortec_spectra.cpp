// The two ORTEC formats: Maestro's ASCII .Spe and the binary .Chn.

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "io/foreign_readers.h"

namespace vor::foreign {

namespace {

// ---------------------------------------------------------------------------
// Maestro .Spe: blocks headed by "$NAME:" lines; $DATA: holds the first and the
// last channel number, then one count per channel.

bool IsBlockLabel(std::string_view line) {
  line = Trimmed(line);
  return !line.empty() && line.front() == '$' && line.find(':') != std::string_view::npos;
}

struct SpeBlock {
  std::string_view Inline;  // text after the label's ":" on its own line
  int LabelLine = 0;
  std::vector<Line> Lines;  // the lines up to the next label
};

std::map<std::string, SpeBlock> SpeBlocks(std::string_view bytes) {
  std::map<std::string, SpeBlock> blocks;
  SpeBlock* current = nullptr;
  for (const Line& line : SplitLines(bytes)) {
    if (IsBlockLabel(line.Text)) {
      const std::string_view t = Trimmed(line.Text);
      const std::size_t colon = t.find(':');
      const auto [it, added] = blocks.try_emplace(std::string(t.substr(0, colon + 1)));
      // A label met twice keeps its first block.
      current = added ? &it->second : nullptr;
      if (current) {
        current->Inline = Trimmed(t.substr(colon + 1));
        current->LabelLine = line.Number;
      }
    } else if (current) {
      current->Lines.push_back(line);
    }
  }
  return blocks;
}

std::string JoinedText(const SpeBlock& b) {
  std::string text(b.Inline);
  for (const Line& l : b.Lines) {
    const std::string_view t = Trimmed(l.Text);
    if (!t.empty()) text += (text.empty() ? "" : " ") + std::string(t);
  }
  return text;
}

// The calibration of $MCA_CAL when its unit is a time: "2" then "a b unit", or
// "3" then "a b c unit" with c = 0 (a quadratic term leaves no one width).
double SpeTimeWidth(const SpeBlock& b) {
  std::vector<std::string_view> fields;
  for (const Line& l : b.Lines)
    for (std::string_view f : Fields(l.Text)) fields.push_back(f);
  if (fields.empty()) return 0;
  const std::optional<double> k = Number(fields[0]);
  if (!k || *k < 2 || *k > 3 || fields.size() < static_cast<std::size_t>(*k) + 2) return 0;
  const int terms = static_cast<int>(*k);
  const std::string unit = Lower(fields[static_cast<std::size_t>(terms) + 1]);
  double scale = 0;
  if (unit == "ns" || unit == "nsec") scale = 1;
  if (unit == "ps" || unit == "psec") scale = 1e-3;
  const std::optional<double> slope = Number(fields[2]);
  const std::optional<double> quad = terms == 3 ? Number(fields[3]) : std::optional<double>(0.0);
  if (scale == 0 || !slope || !quad || *quad != 0 || !(*slope > 0)) return 0;
  return *slope * scale;
}

// ---------------------------------------------------------------------------
// ORTEC .Chn: a 32-byte header, 32-bit counts, a 512-byte trailer; little-endian.

constexpr std::size_t kChnHeader = 32;
constexpr std::size_t kChnTrailer = 512;

std::uint16_t U16(std::string_view b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8);
}
std::int16_t I16(std::string_view b, std::size_t at) { return static_cast<std::int16_t>(U16(b, at)); }
std::uint32_t U32(std::string_view b, std::size_t at) {
  return static_cast<std::uint32_t>(U16(b, at)) | static_cast<std::uint32_t>(U16(b, at + 2)) << 16;
}

bool IsTrailerTag(std::int16_t tag) { return tag == -101 || tag == -102; }

bool AllDigits(std::string_view t) {
  for (char c : t)
    if (c < '0' || c > '9') return false;
  return !t.empty();
}

// The start of the measurement: date "DDMMMYY*" (the "*" is "1" from the year
// 2000 on), time "HHMM", seconds "SS"; as it stands when it does not read so.
std::string ChnStart(std::string_view b) {
  const std::string_view date = b.substr(16, 8), hhmm = b.substr(24, 4), ss = b.substr(6, 2);
  static constexpr std::array<const char*, 12> kMonths = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                          "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  int month = 0;
  for (int m = 0; m < 12; ++m) {
    char name[4] = {};
    for (int i = 0; i < 3; ++i) name[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(date[2 + i])));
    if (std::strcmp(name, kMonths[m]) == 0) month = m + 1;
  }
  if (month == 0 || !AllDigits(date.substr(0, 2)) || !AllDigits(date.substr(5, 2)) || !AllDigits(hhmm) ||
      !AllDigits(ss)) {
    return std::string(Trimmed(date)) + " " + std::string(Trimmed(hhmm));
  }
  const int year = (date[7] == '1' ? 2000 : 1900) + (date[5] - '0') * 10 + (date[6] - '0');
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%.2s %.2s:%.2s:%.2s", year, month, date.data(), hhmm.data(),
                hhmm.data() + 2, ss.data());
  return text;
}

// A description of the trailer: a length byte, then up to 63 characters.
std::string ChnDescription(std::string_view b, std::size_t at) {
  const std::size_t length = std::min<std::size_t>(static_cast<unsigned char>(b[at]), 63);
  return std::string(Trimmed(b.substr(at + 1, length)));
}

}  // namespace

bool IsMaestroSpe(const std::string& path, std::string_view bytes) {
  if (HasExtension(path, ".spe")) return true;
  const std::vector<Line> lines = SplitLines(bytes);
  // The first line is the title in the program's own files: it may hold anything.
  for (std::size_t i = 1; i < lines.size(); ++i)
    if (Trimmed(lines[i].Text).substr(0, 6) == "$DATA:") return true;
  return false;
}

bool IsOrtecChn(const std::string& path, std::string_view bytes) {
  if (HasExtension(path, ".chn")) return true;
  if (bytes.size() < kChnHeader + 2 || I16(bytes, 0) != -1) return false;
  const std::size_t trailer = kChnHeader + 4 * static_cast<std::size_t>(U16(bytes, 30));
  return bytes.size() >= trailer + 2 && IsTrailerTag(I16(bytes, trailer));
}

Content ReadMaestroSpe(const std::string& path, std::string_view bytes) {
  const std::map<std::string, SpeBlock> blocks = SpeBlocks(bytes);
  const auto data = blocks.find("$DATA:");
  if (data == blocks.end()) throw IoError(path, "not a Maestro .Spe file: it has no $DATA: block");

  // The first and last channel numbers, then the counts, any number to a line.
  struct Token {
    std::string_view Text;
    int Line;
  };
  std::vector<Token> tokens;
  for (std::string_view f : Fields(data->second.Inline)) tokens.push_back({f, data->second.LabelLine});
  for (const Line& l : data->second.Lines)
    for (std::string_view f : Fields(l.Text)) tokens.push_back({f, l.Number});
  // Checked as a double before it becomes an integer: a number beyond the
  // integer's range has no integer to compare with.
  const auto channel = [](std::string_view t) -> std::optional<long long> {
    const std::optional<double> v = Number(t);
    if (!v || *v != std::floor(*v) || std::fabs(*v) > kMaxChannelNumber) return std::nullopt;
    return static_cast<long long>(*v);
  };
  const std::optional<long long> first = tokens.size() > 0 ? channel(tokens[0].Text) : std::nullopt;
  const std::optional<long long> last = tokens.size() > 1 ? channel(tokens[1].Text) : std::nullopt;
  if (!first || !last)
    throw IoError(path, "the $DATA: block does not begin with its first and last channel numbers (whole numbers of at "
                        "most " + std::to_string(kMaxChannelNumber) + ")");
  if (*last < *first) {
    throw IoError(path, "the $DATA: block's channel numbers " + std::to_string(*first) + ".." +
                            std::to_string(*last) + " do not ascend");
  }

  Content c;
  for (std::size_t i = 2; i < tokens.size(); ++i) {
    const std::optional<double> v = Number(tokens[i].Text);
    if (!v) {
      throw IoError(path, "line " + std::to_string(tokens[i].Line) + ": \"" + std::string(tokens[i].Text) +
                              "\" is not a count");
    }
    c.Counts.push_back(*v);
  }
  const long long stated = *last - *first + 1;
  if (stated != static_cast<long long>(c.Counts.size())) {
    throw IoError(path, "the $DATA: block says channels " + std::to_string(*first) + ".." + std::to_string(*last) +
                            " (" + std::to_string(stated) + " channels), the data hold " +
                            std::to_string(c.Counts.size()));
  }
  if (const auto id = blocks.find("$SPEC_ID:"); id != blocks.end()) c.TitleFields.push_back(JoinedText(id->second));
  if (const auto date = blocks.find("$DATE_MEA:"); date != blocks.end())
    c.TitleFields.push_back(JoinedText(date->second));
  if (const auto cal = blocks.find("$MCA_CAL:"); cal != blocks.end()) {
    c.StatedWidth = SpeTimeWidth(cal->second);
    if (c.StatedWidth > 0) c.WidthSource = "$MCA_CAL";
  }
  return c;
}

Content ReadOrtecChn(const std::string& path, std::string_view bytes) {
  if (bytes.size() < kChnHeader) {
    throw IoError(path, "the file (" + std::to_string(bytes.size()) +
                            " bytes) is shorter than the 32-byte header of an ORTEC .Chn file");
  }
  if (I16(bytes, 0) != -1)
    throw IoError(path, "not an ORTEC .Chn file: its first word is " + std::to_string(I16(bytes, 0)) + ", not -1");
  const std::size_t n = U16(bytes, 30);
  const std::size_t trailer = kChnHeader + 4 * n;
  if (bytes.size() < trailer) {
    throw IoError(path, "the header says " + std::to_string(n) + " channels (" + std::to_string(4 * n) +
                            " bytes of counts), the file holds " + std::to_string(bytes.size() - kChnHeader) +
                            " bytes after the header: it is shorter than its header says");
  }
  if (bytes.size() >= trailer + 2 && !IsTrailerTag(I16(bytes, trailer))) {
    throw IoError(path, "the header says " + std::to_string(n) +
                            " channels, but no trailer (-101 or -102) follows them: the data hold another "
                            "number of channels");
  }
  Content c;
  c.Counts.reserve(n);
  for (std::size_t k = 0; k < n; ++k) c.Counts.push_back(U32(bytes, kChnHeader + 4 * k));
  if (bytes.size() >= trailer + kChnTrailer) c.TitleFields.push_back(ChnDescription(bytes, trailer + 320));
  c.TitleFields.push_back(ChnStart(bytes));
  // The trailer's calibration is an energy's, in no stated unit: the width is the user's.
  return c;
}

}  // namespace vor::foreign
