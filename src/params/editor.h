#pragma once
// The parameter editor without its window: the state of its four pages as texts,
// boxes and choices; Show (record -> state); the live rules, as functions the window
// calls after every change; and AcceptEditor, the OK procedure. The command line
// fills the same state from a parameter file and accepts it the same way, so both
// give the same checks, messages and normalisation.

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "params/components.h"
#include "params/edit_fields.h"
#include "params/etla_panel.h"
#include "params/record.h"
#include "params/workspace.h"

namespace vor {

inline constexpr int kMaxEsgRows = 6;

struct ResolutionRow {
  ValueField fraction, shift, fwhm, tau_left, tau_right;
  bool left_on = false;
  bool right_on = false;
};

// The tail switches of the fit, which live outside the record: index 0 is
// resolution component 1.
struct TailSwitches {
  std::array<bool, kMaxEsgRows> left{};
  std::array<bool, kMaxEsgRows> right{};
};

// What Show needs beyond the record.
struct EditorEnvironment {
  ModelKind model = ModelKind::None;  // the program's current model
  SpectrumSummary summary;            // estimates of the spectrum
  bool has_previous = false;          // a calculation has finished since start
  TailSwitches tails;                 // the fit's working tail flags
};

struct EditorState {
  ModelKind model = ModelKind::None;
  CalcMode calc_mode = CalcMode::Main;
  EditorPage page = EditorPage::Sample;
  bool sample_enabled = true;  // not during the automatic search

  // Sample page, ordinary grid.
  SampleList sample;
  bool complex_present = false;
  ValueField complex_contribution;
  ComplexDialog complex;
  bool complex_shown = false;  // the complex window was shown during this editing
  // Trapping models: free lifetime (DTM: grain radius), model parameters 1 and 2.
  ValueField model_field, model_par1, model_par2;

  // Sample page, ETLA model.
  EtlaPanel etla;

  SourcePage source;

  // Resolution page.
  int esg_count = 1;
  std::array<ResolutionRow, kMaxEsgRows> resolution{};
  bool resol_from_prev = false;
  bool resol_choice_enabled = false;
  double fwhm_estimate = 0;  // ns, of the spectrum

  // Zero page. A slider follows its field while the field has focus, the field
  // follows the slider otherwise; the other choice's text is kept for switching.
  ValueField zero, background, distortion;
  bool zero_from_prev = false;
  bool backgr_from_prev = false;
  bool zero_focused = false;
  bool backgr_focused = false;
  int zero_slider = 1;
  int backgr_slider = 0;  // minus the background: moving up raises it
  int zero_slider_max = 1;
  int backgr_slider_min = 0;
  std::string zero_estimate_text, zero_prev_text;
  std::string backgr_estimate_text, backgr_prev_text;
  double zero_prev = 0, backgr_prev = 0;
  double peak_count = 0;  // the spectrum's highest count (count + 1): the background's limit

  ResolutionRow& esg(int k) { return resolution[static_cast<std::size_t>(k - 1)]; }
  const ResolutionRow& esg(int k) const { return resolution[static_cast<std::size_t>(k - 1)]; }
};

// Record -> state. Changes the record where the editor does on opening: the
// automatic search clears the sample components, and STM or 3STM turn a free
// lifetime of 0 into 0.1 ns.
EditorState ShowEditor(TParamRecord& r, const EditorEnvironment& env);

inline constexpr const char* kEditorCaption = "Editor of the PALS parameters";

// The help page of the page shown ("Sample1.rtf" ... "ZeroBack.rtf").
const char* EditorHelpPage(const EditorState& s);

// --- Live rules --------------------------------------------------------------

// The intensities a trapping model gives its two rows while the user types
// (fractions 0..1). They come from the model's formulas; DiffusionModes yields the
// bulk fraction (sum of the mode amplitudes) and the trapped intensity.
struct TrappingFormulas {
  std::function<std::pair<double, double>(double free_tau, double kappa2, double kappa1,
                                          double tau2, double tau1)>
      trapping;
  std::function<std::optional<std::pair<double, double>>(double l_plus_nm, double alpha_x1000,
                                                         double tau_trapped, double tau_bulk,
                                                         double diameter)>
      diffusion;
  // OK's guard for values the model cannot calculate with (a free lifetime of 0,
  // a vanishing denominator): the message to show, or nothing. Optional.
  std::function<std::optional<std::string>(ModelKind model, double free_tau, double par1, double par2,
                                           double tau1, double tau2, double grain_diameter)>
      check;
};
// Placeholder formulas until the model's own functions are handed in: the trapping
// intensities are the two-line formula, the diffusion modes are not computed.
TrappingFormulas PlaceholderTrappingFormulas();

// Every live rule of every page; the window calls it after any change.
void ApplyLiveRules(EditorState& s, const TrappingFormulas& formulas);
void ApplySampleRules(EditorState& s, const TrappingFormulas& formulas);
void ApplySourceRules(EditorState& s);
void ApplyResolutionRules(EditorState& s);
void ApplyZeroRules(EditorState& s);

// "Parameters from ": estimation (false) or the record's values (true).
void ChooseResolutionSource(EditorState& s, bool from_prev, const TParamRecord& r);
// The zero and background "Value " choices.
void ChooseZeroSource(EditorState& s, bool from_prev);
void ChooseBackgrSource(EditorState& s, bool from_prev);

// What the sample page lets the user press or type.
struct SampleControls {
  bool del = false, split = false, join = false, sort = false, move = false, ok = false;
  bool complex_choice = true;
  bool show_dispersion_heading = false;
  bool model_fields = false;
  bool model_par2 = false;
};
SampleControls SampleControlsOf(const EditorState& s);

// What one row of a page shows and lets the user type: the window shows
// exactly this, so a free intensity can never be typed into.
struct RowControls {
  bool shown = false;
  bool intensity_editable = false;    // a free intensity is computed on OK
  bool fix_intensity_enabled = true;  // its fixed box
  bool dispersion_shown = false;      // the dispersion field and its box
};
// Sample rows 1..10 of the ordinary grid (trapping models included).
RowControls SampleRowControlsOf(const EditorState& s, int k);
// The complex row below the components: shown while "Present" is chosen; the
// intensity stands for the complex contribution.
RowControls ComplexRowControlsOf(const EditorState& s);
// Source rows 1..5: the first intensity is always the rest of 100 %.
RowControls SourceRowControlsOf(const EditorState& s, int k);

struct ResolutionRowControls {
  bool shown = false;
  bool fraction_editable = true, fix_fraction_enabled = true;
  bool shift_editable = true, fix_shift_enabled = true;
  bool left_shown = false, right_shown = false;  // each tail's field and box
};
// Resolution rows 1..6: row 1's fraction is the rest of 100 % and its shift 0.
ResolutionRowControls ResolutionRowControlsOf(const EditorState& s, int k);

// The zero page's sliders work only while their choice is "estimated".
struct ZeroControls {
  bool zero_slider = true;
  bool backgr_slider = true;
};
ZeroControls ZeroControlsOf(const EditorState& s);
inline constexpr const char* kFreeIntensityHint = "Not fixed INTENSITY window cannot be edited";
inline constexpr const char* kFreeSourceHint = "Not fixed COMPONENT cannot be edited";

// Captions of the three model fields ("" when hidden).
struct ModelCaptions {
  const char* field = "";
  const char* par1 = "";
  const char* par2 = "";
};
ModelCaptions ModelCaptionsOf(ModelKind model);

// --- OK ----------------------------------------------------------------------

// The questions OK asks; the window shows a box, the command line answers from the
// parameter file.
class EditorQuestions {
 public:
  virtual ~EditorQuestions() = default;
  // True for Yes.
  virtual bool Confirm(const std::string& question) = 0;
};
inline constexpr const char* kSourceIgnoredQuestion =
    "Because Source Contribution = 0 the Parameters of Source Components will be ignored.   OK?";

inline constexpr const char* kSampleFixedSumMessage = "The Sum of the fixed intesities >100%";
inline constexpr const char* kSourceFixedSumMessage = "The sum of the fixed intesities >100%";
inline constexpr const char* kSampleFreeZeroMessage =
    "The free intensities add up to 0: give at least one of them a positive value";
inline constexpr const char* kSourceFreeZeroMessage =
    "The free source intensities add up to 0: give at least one of them a positive value";

// The OK procedure. On acceptance the record holds the edited set (ETLA in the
// internal form), `tails` the fit's new tail flags, and TotalCounts is summed over
// FirstChan..LastChan of `counts`. A refusal may leave the source values stored,
// as the window does.
//
// Besides the window's own checks, numbers that mean nothing are refused with a
// message naming the value and its limit: intensities, fractions and
// contributions outside 0..100 %, lifetimes not above 0, negative dispersions,
// tails, trapping rates, alpha or L+, and, for the loaded spectrum (NbChan
// channels of Calibr ns), an FWHM or tail beyond the time it spans, a shift
// beyond its channel count, a zero channel outside 0..NbChan, a background
// outside 0..its highest count, and resolution fractions 2.. above 100 % in all.
EditorOutcome AcceptEditor(EditorState& s, TParamRecord& r, const VecType& counts,
                           EditorQuestions& questions, TailSwitches& tails,
                           const TrappingFormulas& formulas = {});

}  // namespace vor
