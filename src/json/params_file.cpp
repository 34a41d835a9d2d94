/*
 * Reads a parameter file in JSON and carries it through the state and checks of the parameter
 * editor. ReadParamsFile and ParseParamsText give the document; ApplyParamsFile takes the model
 * from it, prepares a copy of the working record and calls RunEditor, which overlays the file's
 * values on the editor state, runs the live rules and lets AcceptEditor judge the result. Wrong
 * keys and types throw ParamsFileError with the key's path, whereas values the editor turns down
 * come back as an outcome. The edited record enters the workspace only after acceptance.
 */
#include "json/params_file.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

#include "model/editor_formulas.h"
#include "model/trapping.h"

namespace vor {

using nlohmann::json;

// ModelFromFileName compares against these same names, so the spelling of a model is kept in one
// place.
const char* ModelFileName(ModelKind model) {
  switch (model) {
    case ModelKind::Stm: return "stm";
    case ModelKind::ThreeStm: return "3stm";
    case ModelKind::Dtm: return "dtm";
    case ModelKind::Etla: return "etla";
    case ModelKind::None: break;
  }
  return "none";
}

std::optional<ModelKind> ModelFromFileName(const std::string& name) {
  // A new model has to be added to this list as well, or its name could be written but not read
  // back. The comparison is exact, so "STM" is no match.
  for (ModelKind m : {ModelKind::None, ModelKind::Stm, ModelKind::ThreeStm, ModelKind::Dtm, ModelKind::Etla})
    if (name == ModelFileName(m)) return m;
  return std::nullopt;
}

namespace {

// A key as a message shows it: control characters written as JSON escapes, so
// that a NUL does not end the message and a line break does not split it.
std::string ShownKey(const std::string& key) {
  std::string shown;
  for (const char c : key) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(c));
      shown += escaped;
    } else {
      shown += c;
    }
  }
  return shown;
}

}  // namespace

json ParseParamsText(const std::string& text, const std::string& path) {
  // The library keeps the last of two equal keys; a file that sets a field twice
  // is refused rather than silently read one way.
  std::vector<std::set<std::string>> keys;
  std::string twice;
  const json::parser_callback_t once = [&](int, json::parse_event_t event, json& parsed) {
    // The stack holds one key set per open object, so equal names clash only within the same
    // object. {"a": {"x": 1}, "b": {"x": 2}} passes, since the set with the first x is gone before
    // the second object opens.
    if (event == json::parse_event_t::object_start) keys.emplace_back();
    if (event == json::parse_event_t::object_end && !keys.empty()) keys.pop_back();
    // Once a repeated key is found the test stops at `twice.empty()`, so the message names the
    // first one.
    if (event == json::parse_event_t::key && !keys.empty() && twice.empty() &&
        !keys.back().insert(parsed.get<std::string>()).second)
      twice = parsed.get<std::string>();
    // Returning false would make the parser drop the value just read.
    return true;
  };
  json doc;
  try {
    doc = json::parse(text, once);
  } catch (const json::exception& e) {
    // Syntax errors and numbers beyond a double ("1e400") alike; the library's
    // text names the line and column, its own prefix is noise here.
    std::string what = e.what();
    // The library's text starts with its error name in square brackets; what follows the first "]
    // " is kept.
    if (const auto pos = what.find("] "); pos != std::string::npos) what = what.substr(pos + 2);
    throw ParamsFileError(path + ": not valid JSON: " + what);
  }
  if (!twice.empty())
    throw ParamsFileError(path + ": not valid JSON: the key \"" + ShownKey(twice) + "\" appears twice in one object");
  return doc;
}

// Failures of the file itself are IoError and failures of its text ParamsFileError, so a caller
// can tell them apart.
json ReadParamsFile(const std::string& path) {
  // A folder opens as an empty stream here, which would read as broken JSON.
  std::error_code ec;
  // With `ec` given, a failed look at the path does not throw but counts as no folder, and the
  // attempt to open it then decides.
  if (std::filesystem::is_directory(path, ec)) throw IoError(path, "Is a directory");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw IoError(path, "File not found");
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) throw IoError(path, SystemReason());
  return ParseParamsText(text.str(), path);
}

namespace {

// One object of the file with its key path, for messages.
class Node {
 public:
  // The JSON value and the file name are held by reference, so the document and the path string
  // must outlive the Node and those derived from it. The key path is its own copy.
  Node(const json& j, std::string path, const std::string& file) : j_(j), path_(std::move(path)), file_(file) {}

  // The key path goes into the message and, separately, into the exception. As the call does not
  // return, the readers below may use a value right after their type check.
  [[noreturn]] void Fail(const std::string& key, const std::string& reason) const {
    throw ParamsFileError(file_ + ": " + Path(key) + ": " + reason, Path(key));
  }
  // Inside "source", the key "contribution" becomes "source.contribution". An empty key stands for
  // the object itself.
  std::string Path(const std::string& key) const {
    if (key.empty()) return path_.empty() ? "(top level)" : path_;
    return path_.empty() ? ShownKey(key) : path_ + "." + ShownKey(key);
  }

  // The object may hold only these keys.
  void Allow(std::initializer_list<const char*> keys) const {
    // This is also the type check of the node. Has() is false for a value that is not an object,
    // so without this call a "source" given as a number would pass as one with no keys.
    if (!j_.is_object()) Fail("", "an object {...} is expected");
    for (const auto& item : j_.items()) {
      const std::string& key = item.key();
      if (std::none_of(keys.begin(), keys.end(), [&](const char* k) { return key == k; }))
        Fail(key, "unknown key");
    }
  }
  bool Has(const char* key) const { return j_.contains(key); }
  // The key must be there, so ask Has() first; otherwise the library's own exception comes out,
  // without the file name or key path. Child() and Array() need the same.
  const json& Raw(const char* key) const { return j_.at(key); }

  // A number, as the text an edit field would hold.
  std::optional<std::string> Number(const char* key) const {
    // Absent and null differ: a key set to null is present and fails the type check. The same
    // holds for the three readers that follow.
    if (!Has(key)) return std::nullopt;
    const json& v = j_.at(key);
    if (!v.is_number()) Fail(key, "a number is expected");
    return NumberText(v);
  }
  std::optional<double> Value(const char* key) const {
    if (!Has(key)) return std::nullopt;
    const json& v = j_.at(key);
    if (!v.is_number()) Fail(key, "a number is expected");
    return v.get<double>();
  }
  std::optional<bool> Bool(const char* key) const {
    if (!Has(key)) return std::nullopt;
    const json& v = j_.at(key);
    if (!v.is_boolean()) Fail(key, "true or false is expected");
    return v.get<bool>();
  }
  std::optional<std::string> String(const char* key) const {
    if (!Has(key)) return std::nullopt;
    const json& v = j_.at(key);
    if (!v.is_string()) Fail(key, "a text is expected");
    return v.get<std::string>();
  }
  Node Child(const char* key) const { return Node(j_.at(key), Path(key), file_); }
  // Both limits are inclusive. Entries are named from 1, as in the window, so index 0 of "sample"
  // is reported as "sample[1]".
  std::vector<Node> Array(const char* key, std::size_t min, std::size_t max) const {
    const json& v = j_.at(key);
    if (!v.is_array()) Fail(key, "a list [...] is expected");
    if (v.size() < min || v.size() > max)
      Fail(key, "from " + std::to_string(min) + " to " + std::to_string(max) + " entries are allowed");
    std::vector<Node> rows;
    for (std::size_t i = 0; i < v.size(); ++i)
      rows.emplace_back(v[i], Path(key) + "[" + std::to_string(i + 1) + "]", file_);
    return rows;
  }

  // Sets a value field from `key` and its box from `fix_key`.
  void Field(const char* key, const char* fix_key, std::string& text, bool& fixed) const {
    // What the file leaves out keeps the editor's present text and box, and the two are
    // independent: a file may fix a field without giving its value.
    if (auto v = Number(key)) text = *v;
    if (auto b = Bool(fix_key)) fixed = *b;
  }
  void Field(const char* key, const char* fix_key, ValueField& f) const { Field(key, fix_key, f.Text, f.Fixed); }

 private:
  static std::string NumberText(const json& v) {
    // The shortest text that reads back as the same double.
    return v.dump();
  }

  const json& j_;
  std::string path_;
  const std::string& file_;
};

// Refuses a block that belongs to another model instead of ignoring it, so a file with a forgotten
// "model" key does not quietly run without its model.
void CheckModelBlock(const Node& top, const char* key, bool allowed, const char* models) {
  if (top.Has(key) && !allowed) top.Fail(key, std::string("only with the model ") + models);
}

// The rows of a list replace those of the editor; a row's dispersed switch is on
// when it gives a dispersion, unless it says otherwise.
void ApplyComponentRow(const Node& n, ComponentRow& row, const char* intensity_key) {
  // Kept in a named string because the pointers passed to Allow and Field must stay valid through
  // those calls. For a complex item it becomes "fix_fraction".
  const std::string fix_key = std::string("fix_") + intensity_key;
  n.Allow({intensity_key, fix_key.c_str(), "lifetime", "fix_lifetime", "dispersed", "dispersion", "fix_dispersion"});
  row = ComponentRow{};
  n.Field(intensity_key, fix_key.c_str(), row.Intensity, row.FixIntensity);
  n.Field("lifetime", "fix_lifetime", row.Lifetime, row.FixLifetime);
  n.Field("dispersion", "fix_dispersion", row.Dispersion, row.FixDispersion);
  // A dispersion with "dispersed": false is still stored in the row, with the switch off.
  row.Dispersed = n.Bool("dispersed").value_or(n.Has("dispersion"));
}

// A field the window computes may be given only with the value it computes.
void CheckComputed(const Node& n, const char* key, const std::string& computed, const char* what) {
  // Has to run after the rules that fill in `computed`. With "40" computed, 40 passes and 41 is
  // refused; the margin of 1e-6 lets rounded decimals through. If the computed text is no number,
  // whatever the file gives is refused.
  const auto given = n.Value(key);
  if (!given) return;
  const auto want = ParseNumber(computed);
  if (!want || std::fabs(*given - *want) > 1e-6)
    n.Fail(key, std::string(what) + " (" + (computed.empty() ? std::string("empty") : computed) +
                    "); leave it out or give that value");
}

// A disabled box may be given only as it stands.
void CheckBox(const Node& n, const char* key, bool current, const char* what) {
  // Compares with the state of the box, so naming the key with its present value is accepted.
  if (const auto b = n.Bool(key); b && *b != current) n.Fail(key, what);
}

void ApplySample(const Node& top, EditorState& s) {
  if (!top.Has("sample")) return;
  if (s.Model == ModelKind::Etla) top.Fail("sample", "the model \"etla\" takes its components from \"etla\"");
  if (!s.SampleEnabled) top.Fail("sample", "the automatic search finds the sample components itself");
  const auto rows = top.Array("sample", 0, kMaxSampleRows);
  // The two-state model needs 1 row, the three-state and diffusion models need 2, and -1 leaves
  // the count free without a model. ETLA was refused above and does not reach this line.
  const int need = s.Model == ModelKind::Stm ? 1 : (s.Model == ModelKind::None ? -1 : 2);
  if (need >= 0 && static_cast<int>(rows.size()) != need)
    top.Fail("sample", std::string("the model \"") + ModelFileName(s.Model) + "\" takes exactly " +
                           std::to_string(need) + (need == 1 ? " component" : " components"));
  s.Sample.Count = static_cast<int>(rows.size());
  // Clears the places behind the new rows too, so that nothing from the earlier set stays there.
  // row() counts from 1 while Rows is indexed from 0.
  for (int k = 1; k <= kSampleRowPlaces; ++k) s.Sample.row(k) = ComponentRow{};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (need >= 0)
      for (const char* key : {"intensity", "fix_intensity"})
        if (rows[i].Has(key)) rows[i].Fail(key, "the model gives the intensities of its components");
    ApplyComponentRow(rows[i], s.Sample.Rows[i], "intensity");
  }
}

void ApplyComplex(const Node& top, EditorState& s) {
  if (!top.Has("complex")) return;
  if (s.Model != ModelKind::None) top.Fail("complex", "only without a model");
  // In the automatic search the sample part is not for the file to set, so this block is refused
  // like "sample".
  if (!s.SampleEnabled) top.Fail("complex", "the automatic search finds the sample components itself");
  const Node c = top.Child("complex");
  c.Allow({"contribution", "fix_contribution", "items"});
  if (!c.Has("items")) c.Fail("items", "the complex component needs its items");
  s.ComplexPresent = true;
  s.ComplexShown = true;
  c.Field("contribution", "fix_contribution", s.ComplexContribution);
  // At least two items, because the last one is given what the others leave of 100 %.
  const auto items = c.Array("items", 2, kMaxComplexItems);
  s.Complex = ComplexDialog{};
  s.Complex.Count = static_cast<int>(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) ApplyComponentRow(items[i], s.Complex.Items[i], "fraction");
  // The rules compute the last fraction, so they must run before the check below. With two items
  // and a first fraction of 30, the second may be left out or given as 70.
  ApplyComplexRules(s.Complex);
  CheckComputed(items.back(), "fraction", s.Complex.item(s.Complex.Count).Intensity,
                "the last fraction is the rest of 100 %");
  CheckBox(items.back(), "fix_fraction", false, "the last fraction's fixed box cannot be changed");
}

void ApplySource(const Node& top, EditorState& s) {
  if (!top.Has("source")) return;
  const Node src = top.Child("source");
  src.Allow({"contribution", "fix_contribution", "components", "ignore_components"});
  // Called for its type check alone; the answer itself is read by ParamsFileAnswers when OK asks
  // its question.
  src.Bool("ignore_components");
  src.Field("contribution", "fix_contribution", s.Source.Contribution);
  // A file may change just the contribution and keep the source components the editor already
  // shows.
  if (!src.Has("components")) return;
  const auto rows = src.Array("components", 0, kMaxSourceRows);
  s.Source.Count = static_cast<int>(rows.size());
  s.Source.Rows.fill(SourceRow{});
  for (std::size_t i = 0; i < rows.size(); ++i) {
    rows[i].Allow({"intensity", "fix_intensity", "lifetime", "fix_lifetime"});
    SourceRow& row = s.Source.Rows[i];
    rows[i].Field("intensity", "fix_intensity", row.Intensity, row.FixIntensity);
    rows[i].Field("lifetime", "fix_lifetime", row.Lifetime, row.FixLifetime);
  }
  // Works out the first intensity from the others, which the check below compares with what the
  // file says.
  ApplySourceRules(s);
  // An empty list is allowed and means no source components; front() must not be called on it.
  if (!rows.empty()) {
    CheckComputed(rows.front(), "intensity", s.Source.row(1).Intensity,
                  "the first source intensity is the rest of 100 %");
    // With a single row the box is not checked and keeps what the file gave.
    if (rows.size() > 1)
      CheckBox(rows.front(), "fix_intensity", false, "the first source intensity cannot be fixed");
  }
}

void ApplyResolution(const Node& top, EditorState& s, const TParamRecord& r) {
  if (!top.Has("resolution")) return;
  const Node res = top.Child("resolution");
  res.Allow({"from", "components"});
  if (const auto from = res.String("from")) {
    if (*from != "estimate" && *from != "given") res.Fail("from", "\"estimate\" or \"given\" is expected");
    s.ResolChoiceEnabled = true;  // the file says where the values come from
    // The source is chosen before the rows are read, so that the file's components are laid over
    // the values this choice brings and not replaced by them.
    ChooseResolutionSource(s, *from == "given", r);
  }
  if (!res.Has("components")) return;
  const auto rows = res.Array("components", 1, kMaxEsgRows);
  s.EsgCount = static_cast<int>(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Node& n = rows[i];
    n.Allow({"fraction", "fix_fraction", "shift", "fix_shift", "fwhm", "fix_fwhm", "tau_left", "fix_tau_left",
             "tau_right", "fix_tau_right"});
    ResolutionRow& row = s.Resolution[i];
    // The first row's fraction and shift are not taken from the file. They are compared after the
    // rules have run, at the end of this function.
    if (i > 0) n.Field("fraction", "fix_fraction", row.Fraction);
    if (i > 0) n.Field("shift", "fix_shift", row.Shift);
    n.Field("fwhm", "fix_fwhm", row.Fwhm);
    // The estimate fills rows 1 to 3; a later row gets the same shift of 0, and
    // what has no default is asked for by its key.
    if (row.Shift.Text.empty()) row.Shift.Text = "0";
    // Checked after the file's values are in, so a key is missed only if neither source has it. A
    // fourth component without a width is reported as "resolution.components[4].fwhm".
    for (const auto& [key, field] : {std::pair{"fraction", &row.Fraction}, std::pair{"fwhm", &row.Fwhm}})
      if (field->Text.empty())
        n.Fail(key, "a number is needed: the estimate gives none for component " + std::to_string(i + 1));
    n.Field("tau_left", "fix_tau_left", row.TauLeft);
    n.Field("tau_right", "fix_tau_right", row.TauRight);
    // Giving the value is what turns a tail on. A listed row without "tau_left" has its left tail
    // switched off, even if it was on before, and "fix_tau_left" alone does not bring it back.
    row.LeftOn = n.Has("tau_left");
    row.RightOn = n.Has("tau_right");
  }
  // Must follow the loop, since the first fraction depends on the rows after it, and must precede
  // the checks, which read the results from the state.
  ApplyResolutionRules(s);
  CheckComputed(rows.front(), "shift", s.esg(1).Shift.Text, "the first shift cannot be changed");
  const Node& first = rows.front();
  CheckComputed(first, "fraction", s.esg(1).Fraction.Text, "the first fraction is the rest of 100 %");
  CheckBox(first, "fix_fraction", s.esg(1).Fraction.Fixed, "the first fraction's fixed box cannot be changed");
  CheckBox(first, "fix_shift", s.esg(1).Shift.Fixed, "the first shift's fixed box cannot be changed");
}

// `zero` and `background`: a number typed in, or the spectrum's estimate.
void ApplyZeroPage(const Node& top, EditorState& s) {
  for (const char* key : {"zero", "background"}) {
    if (!top.Has(key)) continue;
    const Node n = top.Child(key);
    n.Allow({"value", "fixed"});
    const bool zero = std::string(key) == "zero";
    ValueField& field = zero ? s.Zero : s.Background;
    // Without "value" the source of the number stays as it is, and the file changes at most the
    // box.
    if (n.Has("value")) {
      if (n.Raw("value").is_string()) {
        const auto text = n.String("value");
        if (*text != "estimate") n.Fail("value", "a number or \"estimate\" is expected");
        zero ? ChooseZeroSource(s, false) : ChooseBackgrSource(s, false);
      } else {
        // The source is switched first and the number and box are written afterwards, so the file
        // has the last word on both.
        zero ? ChooseZeroSource(s, true) : ChooseBackgrSource(s, true);
        field.Text = *n.Number("value");
      }
    }
    if (auto b = n.Bool("fixed")) field.Fixed = *b;
  }
  if (top.Has("distortion")) {
    const Node n = top.Child("distortion");
    n.Allow({"value", "fixed"});
    n.Field("value", "fixed", s.Distortion);
  }
}

void ApplyModelFields(const Node& top, EditorState& s) {
  const bool trap = s.Model == ModelKind::Stm || s.Model == ModelKind::ThreeStm;
  CheckModelBlock(top, "trapping", trap, "\"stm\" or \"3stm\"");
  CheckModelBlock(top, "diffusion", s.Model == ModelKind::Dtm, "\"dtm\"");
  if (top.Has("trapping")) {
    const Node n = top.Child("trapping");
    // Naming the keys per model makes "kappa2" an unknown key for the two-state model. The call
    // for kappa2 further down then finds nothing and leaves its field alone.
    if (s.Model == ModelKind::Stm)
      n.Allow({"free_lifetime", "fix_free_lifetime", "kappa1", "fix_kappa1"});
    else
      n.Allow({"free_lifetime", "fix_free_lifetime", "kappa1", "fix_kappa1", "kappa2", "fix_kappa2"});
    n.Field("free_lifetime", "fix_free_lifetime", s.ModelField);
    n.Field("kappa1", "fix_kappa1", s.ModelPar1);
    n.Field("kappa2", "fix_kappa2", s.ModelPar2);
  }
  if (top.Has("diffusion")) {
    const Node n = top.Child("diffusion");
    n.Allow({"alpha_x1000", "fix_alpha_x1000", "l_plus_nm", "fix_l_plus_nm", "grain_diameter_um"});
    // Only the type is checked here; ApplyParamsFile has already put the number into the record.
    n.Value("grain_diameter_um");  // taken before the editor was shown
    n.Field("alpha_x1000", "fix_alpha_x1000", s.ModelPar1);
    n.Field("l_plus_nm", "fix_l_plus_nm", s.ModelPar2);
  }
}

void ApplyEtla(const Node& top, EditorState& s) {
  CheckModelBlock(top, "etla", s.Model == ModelKind::Etla, "\"etla\"");
  if (!top.Has("etla")) return;
  const Node n = top.Child("etla");
  n.Allow({"kind",
           "ps_intensity", "fix_ps_intensity", "ps_tau_inf", "fix_ps_tau_inf", "ps_tau0", "fix_ps_tau0",
           "ps_inv_gamma", "fix_ps_inv_gamma", "etha_inf", "fix_etha_inf", "etha0", "fix_etha0", "ratio",
           "fix_ratio", "eplus_intensity", "fix_eplus_intensity", "second_phase_contribution",
           "fix_second_phase_contribution", "second_phase_tau", "fix_second_phase_tau", "localizing", "plain"});
  EtlaPanel& p = s.Etla;
  // OK sets free ETLA intensities itself and never reads their fields.
  const auto intensity = [](const Node& at, const char* key, const char* fix_key, ValueField& f) {
    // The box is tested after it was read, so an intensity without its fix key passes if the panel
    // already has the box set.
    at.Field(key, fix_key, f);
    if (at.Has(key) && !f.Fixed) at.Fail(key, "a free intensity is set by OK; fix it or leave it out");
  };
  // The kind comes first because the values that follow belong to the fields of that kind and must
  // be written after the choice.
  if (n.Has("kind")) {
    const json& kind = n.Raw("kind");
    // Stays -1 when nothing matches: an unknown text, a number outside the range, or a fraction
    // such as 3.0, which JSON does not read as an integer.
    int chosen = -1;
    if (kind.is_string()) {
      for (int k = 0; k <= kEtlaNoneKind; ++k)
        if (kind.get<std::string>() == kEtlaKindTexts[static_cast<std::size_t>(k)]) chosen = k;
    } else if (kind.is_number_integer()) {
      // Compared before any narrowing, so 4294967296 is no kind 0.
      const bool in_range = kind.is_number_unsigned() ? kind.get<std::uint64_t>() <= kEtlaNoneKind
                                                      : kind.get<std::int64_t>() >= 0 &&
                                                            kind.get<std::int64_t>() <= kEtlaNoneKind;
      if (in_range) chosen = kind.get<int>();
    }
    if (chosen < 0) n.Fail("kind", "one of the list's texts (\"1 phase\" ... \"None\") or 0..4 is expected");
    ChooseEtlaKind(p, chosen);
  }
  intensity(n, "ps_intensity", "fix_ps_intensity", p.PsInts);
  n.Field("ps_tau_inf", "fix_ps_tau_inf", p.PsTauInf);
  n.Field("ps_tau0", "fix_ps_tau0", p.PsTau0);
  n.Field("ps_inv_gamma", "fix_ps_inv_gamma", p.PsGamma);
  n.Field("etha_inf", "fix_etha_inf", p.EthaInf);
  n.Field("etha0", "fix_etha0", p.Etha0);
  n.Field("ratio", "fix_ratio", p.Ratio);
  intensity(n, "eplus_intensity", "fix_eplus_intensity", p.EplusInts);
  n.Field("second_phase_contribution", "fix_second_phase_contribution", p.SecondContr);
  n.Field("second_phase_tau", "fix_second_phase_tau", p.SecondTau);
  // A list in the file replaces the rows it covers and sets the count, so [] removes them; without
  // the key the panel keeps its own.
  if (n.Has("localizing")) {
    const auto rows = n.Array("localizing", 0, kMaxLocalizing);
    p.LocalizingCount = static_cast<int>(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const Node& r = rows[i];
      r.Allow({"intensity", "fix_intensity", "tau_inf", "fix_tau_inf", "tau0", "fix_tau0", "inv_gamma",
               "fix_inv_gamma"});
      EtlaLocalizing& c = p.Localizing[i];
      // Reset before reading, so the test for a free intensity sees the row's default box and not
      // one left by the earlier set.
      c = EtlaLocalizing{};
      intensity(r, "intensity", "fix_intensity", c.Ints);
      r.Field("tau_inf", "fix_tau_inf", c.TauInf);
      r.Field("tau0", "fix_tau0", c.Tau0);
      r.Field("inv_gamma", "fix_inv_gamma", c.Gamma);
    }
  }
  if (n.Has("plain")) {
    const auto rows = n.Array("plain", 0, kMaxPlain);
    p.PlainCount = static_cast<int>(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const Node& r = rows[i];
      r.Allow({"intensity", "fix_intensity", "lifetime", "fix_lifetime"});
      EtlaPlain& c = p.Plain[i];
      c = EtlaPlain{};
      intensity(r, "intensity", "fix_intensity", c.Ints);
      r.Field("lifetime", "fix_lifetime", c.Tau);
    }
  }
}

}  // namespace

// Read ahead of the other keys because the model decides how the record is prepared and which
// blocks ApplyParamsToState accepts. No "model" key means no model.
ModelKind ParamsModel(const json& doc, const std::string& path) {
  const Node top(doc, "", path);
  if (!doc.is_object()) top.Fail("", "an object {...} is expected");
  const auto name = top.String("model");
  if (!name) return ModelKind::None;
  const auto model = ModelFromFileName(*name);
  if (!model) top.Fail("model", "one of \"none\", \"stm\", \"3stm\", \"dtm\", \"etla\" is expected");
  return *model;
}

std::optional<FitStatistic> ParamsStatistic(const json& doc, const std::string& path) {
  const Node top(doc, "", path);
  if (!doc.is_object()) top.Fail("", "an object {...} is expected");
  const auto name = top.String("statistic");
  // An empty result tells the caller that the file has no opinion, which ChooseStatistic needs to
  // apply its default.
  if (!name) return std::nullopt;
  const auto statistic = StatisticFromName(*name);
  if (!statistic) top.Fail("statistic", "\"neyman\" or \"poisson\" is expected");
  return statistic;
}

FitStatistic ChooseStatistic(std::optional<FitStatistic> given, const json& doc, const std::string& path) {
  // The order is the explicit choice, then the file, then Neyman. The file is read even when
  // `given` wins, so a misspelt statistic is still reported. A null document stands for no file.
  const std::optional<FitStatistic> fromFile = doc.is_null() ? std::nullopt : ParamsStatistic(doc, path);
  return given.value_or(fromFile.value_or(FitStatistic::Neyman));
}

// The first wrong key throws and leaves `s` half filled, so callers should pass a state they can
// throw away, as RunEditor does with its local one.
void ApplyParamsToState(const json& doc, const std::string& path, EditorState& s, const TParamRecord& r) {
  const Node top(doc, "", path);
  // `statistic` belongs to the fit (ParamsStatistic), not to the editor.
  top.Allow({"comment", "model", "statistic", "sample", "complex", "source", "resolution", "zero", "background",
             "distortion", "trapping", "diffusion", "etla"});
  top.String("comment");
  ApplySample(top, s);
  ApplyComplex(top, s);
  ApplyModelFields(top, s);
  ApplyEtla(top, s);
  ApplySource(top, s);
  ApplyResolution(top, s, r);
  ApplyZeroPage(top, s);
}

// Works on the bare document, so it tests each step itself: contains() is false for a value that
// is not an object, and operator[] on a constant object needs an existing key.
ParamsFileAnswers::ParamsFileAnswers(const json& doc) {
  if (doc.contains("source") && doc["source"].contains("ignore_components") &&
      doc["source"]["ignore_components"].is_boolean())
    ignoreSource_ = doc["source"]["ignore_components"].get<bool>();
}

// Yes is given to this one question and only if the file asked for it; other questions get no.
bool ParamsFileAnswers::Confirm(const std::string& question) {
  return question == kSourceIgnoredQuestion && ignoreSource_;
}

namespace {

// The editor names the model's fields as the window does ("model.par1"); a file
// user knows them by their keys.
std::string ModelFieldKey(ModelKind model, const std::string& field) {
  // What is not diffusion is taken as trapping, so the caller must leave out ETLA and records
  // without a model. Names that are not model fields pass unchanged.
  const bool dtm = model == ModelKind::Dtm;
  if (field == "model.field") return dtm ? "diffusion.grain_diameter_um" : "trapping.free_lifetime";
  if (field == "model.par1") return dtm ? "diffusion.alpha_x1000" : "trapping.kappa1";
  if (field == "model.par2") return dtm ? "diffusion.l_plus_nm" : "trapping.kappa2";
  return field;
}

// A trapping model's intensities are computed, never typed; when OK finds one
// empty, the value the model lacked is named instead of a key the file may not give.
std::optional<std::string> MissingModelInput(const EditorState& s) {
  const auto nonzero = [](const std::string& t) {
    const auto v = ParseNumber(t);
    return v && *v != 0;
  };
  // The lifetimes are looked at first, then the model's own parameters; the first gap is the one
  // named.
  const int rows = s.Model == ModelKind::Stm ? 1 : 2;
  for (int k = 1; k <= rows; ++k)
    if (!nonzero(s.Sample.row(k).Lifetime)) return RowField("sample", k, "lifetime");
  if (s.Model == ModelKind::Dtm) {
    if (!nonzero(s.ModelPar1.Text)) return "diffusion.alpha_x1000";
    if (!nonzero(s.ModelPar2.Text)) return "diffusion.l_plus_nm";
    return std::nullopt;
  }
  const auto free_tau = ParseNumber(s.ModelField.Text);
  // The limit is by size, so -0.16 passes and 0.0001 itself does not. Written as a negated
  // comparison, the test refuses a NaN too.
  if (!free_tau || !(std::fabs(*free_tau) > 0.0001)) return "trapping.free_lifetime";
  // The two-state model accepts a trapping rate of 0, while the three-state model needs both rates
  // to be nonzero.
  if (!ParseNumber(s.ModelPar1.Text)) return "trapping.kappa1";
  if (s.Model == ModelKind::ThreeStm) {
    if (!nonzero(s.ModelPar1.Text)) return "trapping.kappa1";
    if (!nonzero(s.ModelPar2.Text)) return "trapping.kappa2";
  }
  return std::nullopt;
}

void NameModelFields(const EditorState& s, EditorOutcome& o) {
  if (o.Accepted || s.Model == ModelKind::None || s.Model == ModelKind::Etla) return;
  // An empty text is how an outcome says that the field holds no valid number, as RefusalText
  // reads it. A refusal with its own text keeps that text and has just its field renamed.
  if ((o.Field == "sample[1].intensity" || o.Field == "sample[2].intensity") && o.Text.empty()) {
    const auto missing = MissingModelInput(s);
    if (!missing) {
      o.Text = "the model's formulas give no usable intensity for these values";
      return;
    }
    o.Field = *missing;
    // Picks the wording that matches the test which failed in MissingModelInput. An empty kappa1
    // asks for "a number" under "stm" but for "a number other than 0" under "3stm"; rfind at
    // position 0 means "starts with".
    const bool nonzero = s.Model == ModelKind::Dtm || missing->rfind("sample", 0) == 0 ||
                         (s.Model == ModelKind::ThreeStm && *missing != "trapping.free_lifetime");
    o.Text = std::string(*missing == "trapping.free_lifetime" ? "a number beyond 0.0001 (by size)"
                            : nonzero                            ? "a number other than 0"
                                                                 : "a number") +
                " is needed to compute the model's intensities";
    return;
  }
  o.Field = ModelFieldKey(s.Model, o.Field);
}

// `r` is a copy, so a refusal or an exception leaves the workspace's record as it was.
ParamsFileResult RunEditor(Workspace& ws, TParamRecord r, ModelKind model, const json& doc,
                           const std::string& path, bool estimate_resolution) {
  EditorEnvironment env;
  env.Model = model;
  env.Summary = ws.Summary;
  env.HasPrevious = ws.HasPrevious;
  EditorState s = ShowEditor(r, env);
  // A new set holds no resolution worth starting from: take the estimate unless
  // the file says otherwise.
  if (estimate_resolution) {
    s.ResolChoiceEnabled = true;
    ChooseResolutionSource(s, false, r);
  }
  ApplyParamsToState(doc, path, s, r);

  const TrappingFormulas formulas = ModelTrappingFormulas();
  // Runs after the file's values are in and before the checks, so that the fields derived from
  // them are up to date when OK is judged.
  ApplyLiveRules(s, formulas);
  ParamsFileResult result;
  // The window offers no OK without a sample component.
  if (!SampleControlsOf(s).Ok) {
    result.Outcome = EditorOutcome::Message(EditorPage::Sample, "sample", kNoComponentMessage);
    return result;
  }
  // The complex component has a check of its own, which must pass before the whole editor is
  // accepted.
  if (s.ComplexShown) {
    result.Outcome = CheckComplexDialog(s.Complex);
    if (!result.Outcome.Accepted) return result;
  }
  ParamsFileAnswers answers(doc);
  result.Outcome = AcceptEditor(s, r, ws.Spectrum.Counts, answers, result.Tails, formulas);
  NameModelFields(s, result.Outcome);
  if (result.Outcome.Accepted) {
    // The one place where the edited record reaches the workspace, together with its model so that
    // the two agree.
    ws.Working = r;
    ws.CurrentModel = model;
  }
  return result;
}

}  // namespace

ParamsFileResult ApplyParamsFile(Workspace& ws, const json& doc, const std::string& path) {
  const ModelKind model = ParamsModel(doc, path);
  TParamRecord r = ws.Working;
  // The flags and the fresh parameter set come before the grain diameter, and that before
  // RunEditor, because the editor state is made from the record as it stands at that call.
  SetModelFlags(r, model);
  NewParameterSet(r, model == ModelKind::Etla);
  // The grain diameter is the spectrum's key value; a file may give it instead,
  // for spectra written without one.
  if (model == ModelKind::Dtm && doc.contains("diffusion")) {
    const Node n(doc.at("diffusion"), "diffusion", path);
    if (n.Has("grain_diameter_um")) r.KeyValue = *n.Value("grain_diameter_um");
  }
  return RunEditor(ws, r, model, doc, path, true);
}

ParamsFileResult AcceptWorkingRecord(Workspace& ws, bool estimate_resolution) {
  // The empty object changes no field, so the record goes through the same rules and checks as one
  // from a file, with no key that could fail and hence no path to name.
  return RunEditor(ws, ws.Working, ModelKindOf(ws.Working), json::object(), "", estimate_resolution);
}

// Three forms: the question about ignored source components with the key that answers it, a text
// with its field in brackets, or, without a text, the field as an invalid number with its page.
std::string RefusalText(const EditorOutcome& o) {
  if (o.Accepted) return {};
  if (o.Text == kSourceIgnoredQuestion)
    return o.Text + " No: set \"ignore_components\": true in \"source\" to go on without them";
  if (!o.Text.empty()) return o.Field.empty() ? o.Text : o.Text + " (" + o.Field + ")";
  return o.Field + ": not a valid number (page \"" + PageName(o.Page) + "\")";
}

void ThrowIfRefused(const ParamsFileResult& result, const std::string& source) {
  if (!result.Outcome.Accepted)
    throw ParamsRefusedError(source + ": refused: " + RefusalText(result.Outcome), result.Outcome.Field);
}

ParamsFileResult AcceptFitStart(Workspace& ws, const FitStart& start) {
  // Set before the editor runs, because the record is copied from the workspace and the mode goes
  // with it.
  ws.Working.CalcMode = start.Auto ? CalcMode::Auto : CalcMode::Main;
  ParamsFileResult result;
  if (start.Params != nullptr) {
    result = ApplyParamsFile(ws, *start.Params, start.ParamsPath);
  } else {
    if (start.StoredSet) start.StoredSet(ws);
    // The resolution is estimated only when no stored set was loaded; a stored set keeps its own.
    result = AcceptWorkingRecord(ws, !start.StoredSet);
  }
  // Left until after acceptance, when CurrentModel is that of the accepted record and a refused
  // start can no longer reach it. The automatic search keeps its mode even with a model.
  if (result.Outcome.Accepted && !start.Auto && ws.CurrentModel != ModelKind::None) ws.Working.CalcMode = CalcMode::Primary;
  return result;
}

}  // namespace vor
