#pragma once
// The pieces the parameter editor, its dialogs and the ETLA panel share: the texts
// and boxes of a row, how texts are read and shown, and the outcome of an OK.
//
// The editor works on texts, as the window does, so that the command line and the
// window read exactly the same input the same way.

#include <optional>
#include <string>
#include <string_view>

namespace vor {

// The number of an edit field: point or comma as decimal separator (there are
// no thousands separators), blanks around it allowed (the component operations
// write right-aligned texts). Empty, partial, infinite or NaN texts are not
// numbers; neither is a text with a point and a comma or with two commas.
std::optional<double> ParseNumber(std::string_view text);

// The refusal of a field whose text is no number, naming the field, what it
// holds and what it wants: "The field sample[2].lifetime holds \"abc\": it
// wants a finite decimal number, such as 0.125 or 0,125".
std::string NotANumberMessage(std::string_view field, std::string_view text);

// Six decimals, no leading blanks: 0.4 is "0.400000".
std::string NumberText(double x);
// The number text, or "" when x is not positive.
std::string PositiveText(double x);

// A value field with its fixed box.
struct ValueField {
  std::string Text;
  bool Fixed = false;
};

// One row of the sample grid or of the complex-component window.
struct ComponentRow {
  std::string Intensity;  // the fraction in the complex window
  std::string Lifetime;
  std::string Dispersion;
  bool FixIntensity = false;
  bool FixLifetime = false;
  bool FixDispersion = false;
  bool Dispersed = false;  // the Discr/Cont switch: continuous
};

struct SourceRow {
  std::string Intensity;
  std::string Lifetime;
  bool FixIntensity = false;
  bool FixLifetime = false;
};

enum class EditorPage { Sample, Source, Resolution, Zero, Complex };

const char* PageName(EditorPage page);

// What an OK or an operation ended with. A refusal names the page and field to
// focus (fields are named like "sample[2].lifetime", rows from 1) and, when the
// window shows a box, its text.
struct EditorOutcome {
  bool Accepted = true;
  EditorPage Page = EditorPage::Sample;
  std::string Field;
  std::string Text;

  static EditorOutcome Accept() { return {}; }
  static EditorOutcome Focus(EditorPage page, std::string field) {
    return {false, page, std::move(field), {}};
  }
  static EditorOutcome Message(EditorPage page, std::string field, std::string message) {
    return {false, page, std::move(field), std::move(message)};
  }
};

// "sample[2].lifetime" style names.
std::string RowField(std::string_view group, int row, std::string_view field);

// The dispersion-not-below-lifetime message of row (or item) k.
std::string DispersionMessage(int k);

// The refusal of a number that cannot mean anything here, naming it and its
// limit: LimitMessage("intensity", -50, "%", "from 0 to 100 %") gives
// "The intensity -50 % must be from 0 to 100 %".
std::string LimitMessage(std::string_view what, double value, std::string_view unit, std::string_view limit);

// Refuses the number of `text` when it lies outside lo..hi, with LimitMessage;
// nothing when it is inside or no number at all (the validity checks refuse those).
std::optional<EditorOutcome> OutsideLimits(EditorPage page, const std::string& field, const std::string& text,
                                           double lo, double hi, std::string_view what, std::string_view unit,
                                           std::string_view limit);

// How a row's intensity (or fraction) is judged: not at all (the window computes
// it), only below 0 (a fixed one: the fixed sum's check speaks of one above
// 100 %), or from 0 to 100 % (a free one, a weight given in percent).
enum class IntensityLimit { None, NotNegative, Percent };

// Refuses a row's numbers that mean nothing: its intensity as `intensity` says, a
// lifetime not above 0, a negative dispersion (when dispersed). `what` names the
// intensity in the message ("intensity", "fraction"), and its field.
std::optional<EditorOutcome> RowLimits(EditorPage page, std::string_view group, int k, const ComponentRow& row,
                                       const char* what, IntensityLimit intensity);

// Rounds a sum of fixed intensities as the checks do: to the nearest whole
// number, halves to even (100.5 passes, 101 does not).
double RoundHalfEven(double x);

}  // namespace vor
