#pragma once
// The readers of the spectrometers' formats behind io/foreign_spectrum.h, and
// the text helpers they share. Internal to io/.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vor::foreign {

// What a format's reader finds in a file, before the channels are chosen and
// the width is settled.
struct Content {
  std::vector<std::string> TitleFields;  // header fields for the title (description, date)
  std::vector<double> Counts;            // every channel of the curve, in file order
  double StatedWidth = 0;                // ns per channel the file states; 0: none
  std::string WidthSource;               // the header that states it
  std::string Curve;                     // "curve 1" when the file holds several curves
};

// The largest channel or curve number a header may state: no spectrometer has
// more channels, and every difference of two such numbers fits an int.
inline constexpr long long kMaxChannelNumber = 1 << 24;

// One line of a text file, numbered from 1.
struct Line {
  int Number = 0;
  std::string_view Text;  // without its end (CR, CR LF or LF) and trailing blanks
};

// The lines of `bytes` after a UTF-8 byte order mark; blank lines are kept.
std::vector<Line> SplitLines(std::string_view bytes);

// `text` without leading and trailing characters below code 33.
std::string_view Trimmed(std::string_view text);

// The fields of `text` between runs of characters below code 33.
std::vector<std::string_view> Fields(std::string_view text);

// `text` in lower case (ASCII letters).
std::string Lower(std::string_view text);

// A finite decimal number ("." as decimal point, optional sign and exponent).
std::optional<double> Number(std::string_view text);

// Why a cell is no number, for messages: "\"nan\" is not a number", "\"1e400\"
// is out of range", "is empty".
std::string CellFault(std::string_view cell);

// Whether a line of a blank-separated text names its columns ("channel counts",
// "time[ps] counts"): only the words such lines are made of, so that a title is
// not taken for one.
bool IsColumnNameLine(std::string_view line);

// The "# key: value" comment lines of text files that give the channel width
// ("# Channel-Resolution: 5.0000ps"). Returns ns, 0 when the line states none.
double CommentChannelWidth(std::string_view comment, std::string* key);

// Whether the file name ends with `extension` (case-insensitive, with the dot).
bool HasExtension(const std::string& path, std::string_view extension);

// The separator of a CSV text (',' or ';', the first met outside comments), 0 for none.
char CsvSeparatorOf(std::string_view bytes);

bool IsMaestroSpe(const std::string& path, std::string_view bytes);
bool IsOrtecChn(const std::string& path, std::string_view bytes);
bool IsPicoQuantHistogram(std::string_view bytes);
bool IsColumnText(std::string_view bytes);
bool IsCsv(const std::string& path, std::string_view bytes);

// The readers raise IoError naming `path` for content that is not what the
// format says.
Content ReadMaestroSpe(const std::string& path, std::string_view bytes);
Content ReadOrtecChn(const std::string& path, std::string_view bytes);
Content ReadColumnText(const std::string& path, std::string_view bytes);
Content ReadPicoQuantHistogram(const std::string& path, std::string_view bytes, std::optional<int> curve);
Content ReadCsv(const std::string& path, std::string_view bytes);

}  // namespace vor::foreign
