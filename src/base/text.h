#pragma once
// Byte texts of the record and the number texts of reports and tables.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vor {

// True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates).
bool IsValidUtf8(std::string_view bytes);

// The longest prefix of at most max_bytes bytes that does not split a UTF-8
// character. Bytes that are not UTF-8 are cut plainly at max_bytes.
std::string CutUtf8(std::string_view text, std::size_t max_bytes);

// Stored bytes as UTF-8 for showing: valid UTF-8 as it stands, anything else
// read as Windows-1252 (a base written by an 8-bit program).
std::string DisplayText(std::string_view bytes);

// Numbers as the C locale writes them, whatever locale the process runs in (a
// window program or Python may set a decimal-comma one): printf's "%.*f" and
// "%.*g". Infinities and NaN read "inf", "-inf", "nan".
std::string FixedNumber(double x, int decimals);
std::string GeneralNumber(double x, int significant);

// A decimal real number in the C convention, the whole text: optional sign,
// digits with an optional "." (at least one digit), optional exponent. None for
// anything else: "inf", "nan", hex, a comma, blanks, or a value out of range.
std::optional<double> ParseDecimal(std::string_view text);

// A decimal integer, the whole text: optional sign and digits only. A leading
// 0 is no octal mark ("010" is 10). None out of the range of int.
std::optional<int> ParseDecimalInt(std::string_view text);

// Str(x:w:d): fixed notation with d decimals, right-aligned in at least w characters.
std::string Str(double x, int width, int decimals);

// Str(n:w): the integer right-aligned in at least w characters.
std::string Str(long long n, int width);

// value(dev) with as many decimals as the deviation warrants; the value alone
// when the deviation is 0.0001 or less.
std::string FormatWithDeviation(double value, double dev);

// A number as a message shows it: up to 7 significant digits, no trailing zeros
// (0.05, 25.6, 1e+07, -1e+09).
std::string ShortNumber(double x);

// A fitted value as a warning quotes it: 4 significant digits, as printf's %.4g
// writes them ("0.1234", "2.02e+40"); more would only repeat the report.
std::string BriefNumber(double x);

// Appends the UTF-8 bytes of code point `cp` (at most U+10FFFF).
void AppendUtf8(std::string& out, char32_t cp);

// The lines of a text: each ends at CR LF, CR or LF; a last line without an end
// counts, an end at the very end adds no empty line.
std::vector<std::string_view> SplitLines(std::string_view text);

// The file name part of a path (after the last '/' or '\').
std::string FileNamePart(std::string_view path);

// One CSV line (RFC 4180) of `cells`, CR LF at its end: a cell holding a comma,
// a quote or a line break is quoted, its quotes doubled.
std::string CsvLine(const std::vector<std::string>& cells);

}  // namespace vor
