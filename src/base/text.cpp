/*
 * Implements the byte and number texts on two foundations: a check of single UTF-8 sequences, and
 * std::to_chars and std::from_chars, which ignore the process locale. IsValidUtf8 walks a text
 * with that check, and its verdict on the whole text decides whether CutUtf8 and DisplayText treat
 * the bytes as UTF-8 or as 8-bit text. Str adds padding and names for non-finite values to
 * FixedNumber, and FormatWithDeviation is built on Str. No state is kept between calls. SplitLines
 * returns views into its argument, so that text must outlive the result.
 */
#include "base/text.h"

#include <algorithm>
#include <cmath>
#include <charconv>
#include <vector>

namespace vor {

namespace {

// Length of the UTF-8 sequence starting at s[i], or 0 when it is malformed.
std::size_t Utf8SequenceLength(std::string_view s, std::size_t i) {
  // The caller guarantees i < s.size().
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) return 1;
  std::size_t len;
  unsigned min_cp;
  unsigned cp;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2, min_cp = 0x80, cp = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, min_cp = 0x800, cp = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, min_cp = 0x10000, cp = b0 & 0x07;
  } else {
    return 0;
  }
  // Must come before the loop, which reads up to s[i + len - 1].
  if (i + len > s.size()) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: C3 A9 starts with cp = 3 and ends with (3 << 6) | 0x29
    // = 0xE9.
    cp = (cp << 6) | (b & 0x3F);
  }
  // Refuses overlong forms (C0 80 decodes to 0, below the two-byte minimum 0x80), surrogates, and
  // values past U+10FFFF, which lead bytes F4 to F7 can reach.
  if (cp < min_cp || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

// Windows-1252 0x80..0x9F; the five undefined positions map to themselves (C1).
constexpr char32_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

}  // namespace

bool IsValidUtf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t len = Utf8SequenceLength(bytes, i);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

std::string CutUtf8(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return std::string(text);
  // One malformed byte anywhere, even beyond the cut, makes the whole text count as 8-bit.
  if (!IsValidUtf8(text)) return std::string(text.substr(0, max_bytes));
  // The text is longer than max_bytes here, so text[end] exists. With "ab" C3 A9 and a limit of 3,
  // text[3] is the continuation byte A9, so end moves back to 2 and "ab" remains.
  std::size_t end = max_bytes;
  // Step back over continuation bytes to the start of the character that was split.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return std::string(text.substr(0, end));
}

std::string DisplayText(std::string_view bytes) {
  // The choice is made for the whole text: beside one malformed byte, a valid two-byte character
  // is shown as two characters.
  if (IsValidUtf8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out += c;
    } else if (b < 0xA0) {
      AppendUtf8(out, kCp1252High[b - 0x80]);
    } else {
      // From 0xA0 up, a Windows-1252 byte equals its code point.
      AppendUtf8(out, b);
    }
  }
  return out;
}

std::string FixedNumber(double x, int decimals) {
  // 1e308 with 30 decimals still fits; more decimals are not meaningful.
  char buf[400];
  // The longest result is a sign, 309 digits, the point and 30 decimals, 341 characters, so the
  // buffer is large enough.
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, std::clamp(decimals, 0, 30));
  return ec == std::errc{} ? std::string(buf, end) : std::string();
}

std::string GeneralNumber(double x, int significant) {
  char buf[64];
  const auto [end, ec] =
      std::to_chars(buf, buf + sizeof buf, x, std::chars_format::general, std::clamp(significant, 1, 17));
  return ec == std::errc{} ? std::string(buf, end) : std::string();
}

std::optional<double> ParseDecimal(std::string_view t) {
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  std::size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  const std::size_t start = i;
  std::size_t digits = 0;
  while (i < t.size() && digit(t[i])) ++i, ++digits;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && digit(t[i])) ++i, ++digits;
  }
  // Ends "", "+" and "."; "5." and ".5" go on.
  if (digits == 0) return std::nullopt;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    std::size_t expDigits = 0;
    while (i < t.size() && digit(t[i])) ++i, ++expDigits;
    if (expDigits == 0) return std::nullopt;
  }
  if (i != t.size()) return std::nullopt;
  double v = 0;
  // from_chars accepts no "+", so parsing starts after the sign, which the return puts back. It
  // would accept "inf" and "nan", which is why the form is checked by hand first.
  const auto [end, ec] = std::from_chars(t.data() + start, t.data() + t.size(), v);
  if (ec != std::errc{} || end != t.data() + t.size()) return std::nullopt;
  return t.front() == '-' ? -v : v;
}

std::optional<int> ParseDecimalInt(std::string_view t) {
  std::string_view digits = t;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  // Only one sign has been removed, so "+-5" fails here and cannot reach from_chars as "-5".
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  if (t.front() == '+') t.remove_prefix(1);  // from_chars takes a "-" only
  int v = 0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (ec != std::errc{} || end != t.data() + t.size()) return std::nullopt;
  return v;
}

std::string BriefNumber(double x) { return GeneralNumber(x, 4); }

std::string Str(double x, int width, int decimals) {
  // Non-finite values return before the clamps and FixedNumber, which would spell them "nan" and
  // "inf". The padding allows for the three letters of "Nan".
  if (std::isnan(x)) return std::string(width > 3 ? width - 3 : 0, ' ') + "Nan";
  if (std::isinf(x)) {
    const char* t = x > 0 ? "+Inf" : "-Inf";
    return std::string(width > 4 ? width - 4 : 0, ' ') + t;
  }
  // 1e308 with 30 decimals still fits; wider requests are not meaningful.
  width = std::clamp(width, 0, 100);
  decimals = std::clamp(decimals, 0, 30);
  // A negative zero is no negative number; a tiny negative keeps its sign ("-0.00").
  if (x == 0) x = 0.0;
  std::string s = FixedNumber(x, decimals);
  if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<std::size_t>(width) - s.size(), ' ');
  return s;
}

std::string Str(long long n, int width) {
  std::string s = std::to_string(n);
  if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<std::size_t>(width) - s.size(), ' ');
  return s;
}

std::string FormatWithDeviation(double value, double dev) {
  // Negative deviations end here too. NaN does not, since its comparison is false; the next check
  // catches it.
  if (dev <= 0.0001) return Str(value, 3, 4);
  // A failed fit can leave Nan or Inf; the decimals rule needs a finite logarithm.
  if (!std::isfinite(dev)) return Str(value, 3, 4) + "(" + Str(dev, 1, 4) + ")";
  int k;
  // The lower bound sits just under 0.1 because the logarithm rule below would give 0.1 a k of -2
  // and so three decimals, not two.
  if (dev > 0.0999999999 && dev < 1) {
    k = -1;
  } else if (dev >= 1 && dev < 10) {
    k = 0;
  } else if (dev >= 10 && dev < 100) {
    k = 1;
  } else {
    // For 0.0123 the logarithm is about -1.91, truncated to -1, so k is -2 and three decimals
    // follow: 0.365(0.012). Deviations of 100 or more also come here and get a positive k.
    k = static_cast<int>(std::lround(std::trunc(std::log10(std::fabs(dev + 1e-20))))) - 1;
  }
  if (k < 0) {
    const int d = 1 - k;
    return Str(value, 3, d) + "(" + Str(dev, 1, d) + ")";
  }
  // k + 1 is only a minimum width, and the deviation's text is longer, so no blanks appear inside
  // the brackets: 5000 gives k = 2 and "5000.0".
  return Str(value, 3, 1) + "(" + Str(dev, k + 1, 1) + ")";
}

std::string ShortNumber(double x) { return GeneralNumber(x, 7); }

std::string FileNamePart(std::string_view path) {
  const auto pos = path.find_last_of("/\\");
  return std::string(pos == std::string_view::npos ? path : path.substr(pos + 1));
}

// The size of cp picks one to four bytes: 0xE9 becomes C0 | 3 = C3, then 80 | 0x29 = A9. The range
// is not checked here.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
    // Takes CR LF as one end; without this step "a\r\nb" would gain an empty line between a and b.
    if (text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
  }
  return lines;
}

std::string CsvLine(const std::vector<std::string>& cells) {
  std::string line;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) line += ',';
    const std::string& c = cells[i];
    if (c.find_first_of(",\"\r\n") == std::string::npos) {
      line += c;
      continue;
    }
    line += '"';
    for (char ch : c) {
      // Writes the extra quote first, then the loop adds the character itself.
      if (ch == '"') line += '"';
      line += ch;
    }
    line += '"';
  }
  return line + "\r\n";
}

}  // namespace vor
