#include "params/edit_fields.h"

#include <charconv>
#include <cmath>

#include "base/text.h"

namespace vor {

std::optional<double> ParseNumber(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // from_chars would take a second sign, "inf" and "nan"; an edit field does not.
  if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text.front())) || text.front() == '.'))
    return std::nullopt;
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value,
                                         std::chars_format::general);
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
    return std::nullopt;
  return negative ? -value : value;
}

std::string NumberText(double x) { return Str(x, 0, 6); }

std::string PositiveText(double x) { return x > 0 ? NumberText(x) : std::string(); }

const char* PageName(EditorPage page) {
  switch (page) {
    case EditorPage::Sample: return "Sample";
    case EditorPage::Source: return "Source";
    case EditorPage::Resolution: return "Resolution";
    case EditorPage::Zero: return "Zero of Scale & Background";
    case EditorPage::Complex: return "The Complex Component";
  }
  return "";
}

std::string RowField(std::string_view group, int row, std::string_view field) {
  std::string s(group);
  s += '[';
  s += std::to_string(row);
  s += "].";
  s += field;
  return s;
}

std::string DispersionMessage(int k) {
  const std::string n = std::to_string(k);
  return "lifetime[" + n + "] < lifetime standard deviation[" + n + "]";
}

double RoundHalfEven(double x) {
  const double r = std::round(x);
  if (std::fabs(x - std::trunc(x)) == 0.5) return 2.0 * std::round(x / 2.0);
  return r;
}

}  // namespace vor
