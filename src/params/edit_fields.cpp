/*
 * Turns typed field texts into numbers, and builds the field names and messages that the editor
 * shows when a text or value is refused. ParseNumber is the base: OutsideLimits parses a text with
 * it and words a refusal through LimitMessage, and RowLimits applies OutsideLimits to the fields
 * of one row. An empty optional from the limit checks means there is nothing to report.
 */
#include "params/edit_fields.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "base/text.h"

namespace vor {

// Takes the whole text or nothing: \"0,125\" gives 0.125, while \"0.4x\", \"1,2,3\" and
// \"1,000.5\" give no value. A single comma is a decimal one, so \"1,000\" is 1.
std::optional<double> ParseNumber(std::string_view typed) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!typed.empty() && blank(typed.front())) typed.remove_prefix(1);
  while (!typed.empty() && blank(typed.back())) typed.remove_suffix(1);
  // A decimal comma, as a desktop of many labs' locales types it: the fields
  // hold no thousands separators, so one comma without a point is the point.
  std::string point(typed);
  const std::size_t comma = point.find(',');
  if (comma != std::string::npos && point.find('.') == std::string::npos && point.find(',', comma + 1) == std::string::npos)
    point[comma] = '.';
  std::string_view text = point;
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    // The sign is taken off here because from_chars does not accept a leading plus.
    text.remove_prefix(1);
  }
  // from_chars would take a second sign, "inf" and "nan"; an edit field does not.
  if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text.front())) || text.front() == '.'))
    return std::nullopt;
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value,
                                         std::chars_format::general);
  // Refuses trailing characters and also numbers out of range for a double, such as 1e400.
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
    return std::nullopt;
  return negative ? -value : value;
}

std::string NumberText(double x) { return Str(x, 0, 6); }

std::string PositiveText(double x) { return x > 0 ? NumberText(x) : std::string(); }

std::string NotANumberMessage(std::string_view field, std::string_view text) {
  std::string_view shown = text;
  while (!shown.empty() && (shown.front() == ' ' || shown.front() == '\t')) shown.remove_prefix(1);
  while (!shown.empty() && (shown.back() == ' ' || shown.back() == '\t')) shown.remove_suffix(1);
  // A text of blanks only is reported as empty, not as quoted blanks.
  const std::string holds = shown.empty() ? " is empty" : " holds \"" + std::string(shown) + "\"";
  return "The field " + std::string(field) + holds + ": it wants a finite decimal number, such as 0.125 or 0,125";
}

const char* PageName(EditorPage page) {
  switch (page) {
    case EditorPage::Sample: return "Sample";
    case EditorPage::Source: return "Source";
    case EditorPage::Resolution: return "Resolution";
    case EditorPage::Zero: return "Zero of Scale & Background";
    case EditorPage::Complex: return "The Complex Component";
  }
  // Reached only for a value that is none of the listed pages.
  return "";
}

// Group \"sample\", row 2 and field \"lifetime\" give \"sample[2].lifetime\". The row number is
// written as passed, counted from 1 by the callers.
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

// For example \"fraction\", -5, \"%\" and \"0 or above\" give \"The fraction -5 % must be 0 or
// above\". An empty unit leaves no double space.
std::string LimitMessage(std::string_view what, double value, std::string_view unit, std::string_view limit) {
  std::string m = "The ";
  m += what;
  m += ' ';
  m += ShortNumber(value);
  if (!unit.empty()) {
    m += ' ';
    m += unit;
  }
  m += " must be ";
  m += limit;
  return m;
}

std::optional<EditorOutcome> OutsideLimits(EditorPage page, const std::string& field, const std::string& text,
                                           double lo, double hi, std::string_view what, std::string_view unit,
                                           std::string_view limit) {
  const auto v = ParseNumber(text);
  // A text that is not a number passes here, so callers must check for that separately. Both
  // limits belong to the allowed range.
  if (!v || (*v >= lo && *v <= hi)) return std::nullopt;
  return EditorOutcome::Message(page, field, LimitMessage(what, *v, unit, limit));
}

std::optional<EditorOutcome> RowLimits(EditorPage page, std::string_view group, int k, const ComponentRow& row,
                                       const char* what, IntensityLimit intensity) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  // `what` is both the field's name and the noun in the message, so the two always agree.
  const std::string field = RowField(group, k, what);
  if (intensity == IntensityLimit::Percent)
    if (auto o = OutsideLimits(page, field, row.Intensity, 0, 100, what, "%", "from 0 to 100 %")) return o;
  if (intensity == IntensityLimit::NotNegative)
    if (auto o = OutsideLimits(page, field, row.Intensity, 0, kInf, what, "%", "0 or above")) return o;
  // The lower limit is inclusive, so the smallest positive double stands in for \"above 0\".
  if (auto o = OutsideLimits(page, RowField(group, k, "lifetime"), row.Lifetime,
                             std::numeric_limits<double>::denorm_min(), kInf, "lifetime", "ns", "above 0"))
    return o;
  if (row.Dispersed)
    return OutsideLimits(page, RowField(group, k, "dispersion"), row.Dispersion, 0, kInf, "dispersion", "ns",
                         "0 or above");
  return std::nullopt;
}

double RoundHalfEven(double x) {
  const double r = std::round(x);
  // Exact halves go to the even neighbour: 2.5 gives 2 · round(1.25) = 2 and 3.5 gives 2 ·
  // round(1.75) = 4. Halving a tie leaves .25 or .75, so the inner rounding never meets a tie
  // itself.
  if (std::fabs(x - std::trunc(x)) == 0.5) return 2.0 * std::round(x / 2.0);
  return r;
}

}  // namespace vor
