/*
 * Fills the editor's texts and boxes from a TParamRecord, keeps them consistent while they are
 * edited, and on an OK checks them and writes them back. ShowEditor builds the EditorState; the
 * live rules then recompute the texts that depend on others, the choice functions swap a value
 * between its estimate and the previous one, and the controls functions derive from the state
 * alone what is shown or enabled. AcceptEditor runs the checks page by page, returns the first
 * refusal, and otherwise writes, normalises and tidies the record. Rows count from 1 throughout.
 * ShowEditor and the checks already change the record, so it can differ from its earlier content
 * before an OK is accepted.
 */
#include "params/editor.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/text.h"

namespace vor {

namespace {

// The models whose row intensities come from rates and lifetimes instead of from typing. The live
// rules, the controls and the OK all branch on this, so a new model of that sort has to be added
// here first.
bool IsTrapping(ModelKind m) {
  return m == ModelKind::Stm || m == ModelKind::ThreeStm || m == ModelKind::Dtm;
}

// Rounds to the nearest whole number, halves away from zero: 99.5 gives "100", -0.5 gives "-1".
std::string WholeText(double x) { return std::to_string(std::lround(x)); }

ValueField Field(double value, std::uint8_t fixed) { return {NumberText(value), fixed != 0}; }

// Resets the rows before filling the first three, so tail switches set earlier are lost;
// ShowEditor sets them again after this call. Only the first width comes from the spectrum's
// estimate, the rest are fixed starting texts.
void FillResolutionEstimate(EditorState& s, double fwhm_estimate) {
  s.resolution.fill(ResolutionRow{});
  const struct {
    const char *fraction, *shift, *fwhm, *tau;
  } rows[3] = {{"100", "0", "", "0.05"}, {"10", "0", "0.4", "0.08"}, {"2", "0", "1", "0.1"}};
  for (int k = 1; k <= 3; ++k) {
    ResolutionRow& row = s.esg(k);
    const auto& e = rows[k - 1];
    row.fraction.text = e.fraction;
    row.shift.text = e.shift;
    row.fwhm.text = k == 1 ? NumberText(std::fabs(fwhm_estimate)) : e.fwhm;
    row.tau_left.text = row.tau_right.text = e.tau;
  }
  // The first fraction is the rest of 100 % and the first shift is the one the others are relative
  // to in the window, where neither can be edited; their boxes start out fixed to match.
  s.esg(1).fraction.fixed = s.esg(1).shift.fixed = true;
}

// Fills the rows up to kMaxEsgRows, not just the NbESG in use, so a raised row count shows what
// the record holds there. Fractions, widths and tails are shown as magnitudes; a shift keeps its
// sign.
void FillResolutionRecord(EditorState& s, const TParamRecord& r) {
  for (int k = 1; k <= kMaxEsgRows; ++k) {
    ResolutionRow& row = s.esg(k);
    row.fraction = Field(std::fabs(r.ESGFract[k]), r.FixESGFract[k]);
    row.shift = Field(r.ESGShift[k], r.FixESGShift[k]);
    row.fwhm = Field(std::fabs(r.FWHM[k]), r.FixFWHM[k]);
    row.tau_left = Field(std::fabs(r.TauLeft(k)), r.FixTauLeft(k));
    row.tau_right = Field(std::fabs(r.TauRight(k)), r.FixTauRight(k));
    row.left_on = r.LeftTailOn(k);
    row.right_on = r.RightTailOn(k);
  }
}

}  // namespace

// Builds the state from the record and the environment's estimates. Texts are made here once;
// afterwards the state is the working copy, and AcceptEditor reads the texts, not these record
// values. The record is not const because the automatic mode and a missing free lifetime are put
// right in it at once.
EditorState ShowEditor(TParamRecord& r, const EditorEnvironment& env) {
  EditorState s;
  s.model = env.model;
  s.calc_mode = r.CalcMode;
  s.page = r.CalcMode == CalcMode::Auto ? EditorPage::Source : EditorPage::Sample;

  // The automatic mode has no sample components of its own: the record loses them here already,
  // which also makes the count below 0, and sample_enabled keeps ApplyLiveRules off the sample
  // page.
  if (r.CalcMode == CalcMode::Auto) {
    s.sample_enabled = false;
    r.ComplexOn = 0;
    r.NbComp = 0;
    for (int k = 1; k <= 13; ++k) r.SigmaOn[k] = 0;
  }

  if (s.model == ModelKind::Etla) {
    s.etla = FillEtlaPanel(r);
  } else {
    // ShowTrappingIntensities ignores a free lifetime whose magnitude is not above 0.0001, so with
    // 0 no intensities would be shown; 0.1 gives it something to work with. Dtm is left out, as
    // its field comes from KeyValue.
    if ((s.model == ModelKind::Stm || s.model == ModelKind::ThreeStm) && r.FreeTau == 0) r.FreeTau = 0.1;
    s.sample.count = std::clamp(static_cast<int>(r.NbComp), 0, kMaxSampleRows);
    for (int k = 1; k <= s.sample.count; ++k) {
      ComponentRow& row = s.sample.row(k);
      // A value of 0 or below becomes an empty text. On an OK an empty lifetime is refused, while
      // an empty free intensity counts as a weight of 10.
      row.intensity = PositiveText(r.Ints[k]);
      row.lifetime = PositiveText(r.Tau[k]);
      row.dispersion = PositiveText(r.Sigma[k]);
      row.fix_intensity = r.FixInts[k];
      row.fix_lifetime = r.FixTau[k];
      // SigmaOn is used for places 1 to 14 only, here as in WriteSample and CleanUp; a row beyond
      // them would show as discrete.
      row.dispersed = k <= 14 && r.SigmaOn[k];
      row.fix_dispersion = row.dispersed && r.FixSigma[k];
    }
    s.complex_present = r.ComplexOn;
    s.complex_contribution = {r.CompxContr != 0 ? NumberText(r.CompxContr) : "", r.FixCompxContr != 0};
    s.complex = FillComplexDialog(r);

    // 0 is shown as an empty field, so an unset rate has to be typed before CheckSample lets the
    // OK through.
    const auto par = [](double v, std::uint8_t fixed) {
      return ValueField{v != 0 ? NumberText(v) : "", fixed != 0};
    };
    // The field shows half of KeyValue: 50 appears as "25.000000". ShowTrappingIntensities doubles
    // it again before it calls the diffusion formula, so the two factors must change together.
    if (s.model == ModelKind::Dtm)
      s.model_field = {NumberText(r.KeyValue / 2), r.FixFreeTau() != 0};
    else
      s.model_field = {NumberText(std::fabs(r.FreeTau)), r.FixFreeTau() != 0};
    s.model_par1 = par(r.ModelPar1, r.FixModelPar1);
    s.model_par2 = par(r.ModelPar2, r.FixModelPar2);
  }

  s.source.contribution = Field(r.SourceContr, r.FixSourceContr);
  // A contribution of exactly 0 shows no source rows even if the record still counts some;
  // otherwise the OK would ask about rows that are to be ignored.
  s.source.count = r.SourceContr == 0 ? 0 : std::clamp(static_cast<int>(r.NbSource), 0, kMaxSourceRows);
  s.source.shown_count = s.source.count;
  for (int k = 1; k <= s.source.count; ++k) {
    SourceRow& row = s.source.row(k);
    row.intensity = NumberText(r.SourceInts[k]);
    row.lifetime = NumberText(r.SourceTau[k]);
    row.fix_intensity = r.FixSourceInts[k];
    row.fix_lifetime = r.FixSourceTau[k];
  }

  // There is at least one resolution row, since the first one carries the rest of 100 %.
  s.esg_count = std::clamp(static_cast<int>(r.NbESG), 1, kMaxEsgRows);
  s.resol_from_prev = r.ResolFromPrev;
  s.fwhm_estimate = env.summary.FwhmEstimate;
  s.resol_choice_enabled = env.has_previous || r.ResolFromPrev;
  if (s.resol_from_prev) {
    FillResolutionRecord(s, r);
  } else {
    FillResolutionEstimate(s, env.summary.FwhmEstimate);
    // The tail switches of the environment are indexed from 0, the rows from 1. This must follow
    // FillResolutionEstimate, which resets the rows.
    for (int k = 1; k <= kMaxEsgRows; ++k) {
      s.esg(k).left_on = env.tails.left[static_cast<std::size_t>(k - 1)];
      s.esg(k).right_on = env.tails.right[static_cast<std::size_t>(k - 1)];
    }
  }

  // The lower end of the slider is 1, so the upper end must not fall below it: std::clamp is
  // undefined when its bounds are reversed, as they would be with 0 channels.
  s.zero_slider_max = std::max(1, static_cast<int>(r.NbChan));
  // The background slider runs on negated values, from minus three times the estimate up to 0. An
  // estimate of 40 gives the range -120 to 0 and the position -40.
  s.backgr_slider_min = -static_cast<int>(std::lround(3 * env.summary.Background));
  s.zero_estimate_text = WholeText(env.summary.ZeroEstimate);
  s.backgr_estimate_text = WholeText(env.summary.Background);
  s.zero_prev_text = NumberText(r.Zero);
  s.backgr_prev_text = NumberText(r.Backgr);
  s.zero_prev = r.Zero;
  s.backgr_prev = r.Backgr;
  s.peak_count = env.summary.PeakCount;
  s.zero_from_prev = r.ZeroFromPrev;
  s.backgr_from_prev = r.BackgrFromPrev;
  // Estimates are shown as whole numbers, previous values with six decimals. Both texts stay in
  // the state so that ChooseZeroSource can swap them later.
  s.zero = {s.zero_from_prev ? s.zero_prev_text : s.zero_estimate_text, r.FixZero != 0};
  s.background = {s.backgr_from_prev ? s.backgr_prev_text : s.backgr_estimate_text, r.FixBackgr != 0};
  s.zero_slider = std::clamp(static_cast<int>(std::lround(s.zero_from_prev ? r.Zero : env.summary.ZeroEstimate)),
                             1, s.zero_slider_max);
  s.backgr_slider = std::clamp(
      -static_cast<int>(std::lround(s.backgr_from_prev ? r.Backgr : env.summary.Background)),
      s.backgr_slider_min, 0);
  s.distortion = Field(r.Distort, r.FixDistort);
  return s;
}

// The other pages have one help text each; the sample page's depends on the mode first and then on
// the model, so in automatic mode the model does not matter.
const char* EditorHelpPage(const EditorState& s) {
  switch (s.page) {
    case EditorPage::Source: return "Source.rtf";
    case EditorPage::Resolution: return "Resolut.rtf";
    case EditorPage::Zero: return "ZeroBack.rtf";
    case EditorPage::Complex: return kComplexHelpPage;
    case EditorPage::Sample: break;
  }
  if (s.calc_mode == CalcMode::Auto) return "Sample2.rtf";
  switch (s.model) {
    case ModelKind::Stm: return "Sample3.rtf";
    case ModelKind::Dtm: return "Sample4.rtf";
    case ModelKind::ThreeStm: return "Sample5.rtf";
    case ModelKind::Etla: return "Sample6.rtf";
    case ModelKind::None: break;
  }
  return "Sample1.rtf";
}

// --- Live rules --------------------------------------------------------------

TrappingFormulas PlaceholderTrappingFormulas() {
  // The formulas of the trapping models, here until the window layer hands in the
  // model's own functions; the diffusion modes need the model's root search.
  TrappingFormulas f;
  // Gives fractions of 1, not percent. For a free lifetime of 0.2, kappa1 2, kappa2 0 and tau1 0.4
  // the rate sum is 2 + 5 + 0 = 7 and the first fraction 2 / (7 - 2.5) = 0.444, shown as
  // 44.444444. Both lifetimes are divisors, so the caller must rule out 0; a free lifetime of 0 or
  // below counts as a rate of 0.
  f.trapping = [](double free_tau, double kappa2, double kappa1, double tau2, double tau1) {
    const double lf = free_tau > 0 ? 1 / free_tau : 0;
    const double k = kappa1 + lf + kappa2;
    return std::pair<double, double>{kappa1 / (k - 1 / tau1), kappa2 / (k - 1 / tau2)};
  };
  // No result means that ShowTrappingIntensities leaves the intensity texts as they are.
  f.diffusion = [](double, double, double, double, double) {
    return std::optional<std::pair<double, double>>{};
  };
  return f;
}

// The third caption is empty where the model has no second parameter, in step with model_par2 in
// SampleControlsOf.
ModelCaptions ModelCaptionsOf(ModelKind model) {
  switch (model) {
    case ModelKind::Stm: return {"Free Positron Lifetime", "kappa1 (1/ns)", ""};
    case ModelKind::ThreeStm: return {"Free Positron Lifetime", "kappa1 (1/ns)", "kappa2 (1/ns)"};
    case ModelKind::Dtm: return {"Grain Radius", "alpha (x10^3)", "L+(x10-9m)"};
    default: return {};
  }
}

namespace {

// Recomputes the intensity texts of a trapping model from its lifetimes and parameters. When an
// input is empty, half typed or 0 where it would be a divisor, it returns early and the last texts
// stay, so they do not flicker away during typing.
void ShowTrappingIntensities(EditorState& s, const TrappingFormulas& f) {
  const auto num = [](const std::string& t) { return ParseNumber(t); };
  const auto tau1 = num(s.sample.row(1).lifetime);
  const auto tau2 = num(s.sample.row(2).lifetime);
  const auto p1 = num(s.model_par1.text);
  const auto p2 = num(s.model_par2.text);
  const auto field = num(s.model_field.text);
  std::optional<std::pair<double, double>> shown;
  // Stm has one row only, so its second lifetime is not asked for; the other two models need both.
  const bool nonzero_taus = tau1 && *tau1 != 0 && (s.model == ModelKind::Stm || (tau2 && *tau2 != 0));
  if (s.model == ModelKind::Dtm) {
    if (nonzero_taus && p1 && *p1 != 0 && p2 && *p2 != 0 && field && f.diffusion)
      shown = f.diffusion(*p2, *p1, *tau2, *tau1, 2 * *field);
  } else if (field && std::fabs(*field) > 0.0001 && p1 && nonzero_taus && f.trapping) {
    // Stm uses the same formula with kappa2 0 and a stand-by second lifetime of 10000: the second
    // fraction is then 0 over the rate sum less 0.0001, and it is not shown.
    if (s.model == ModelKind::Stm)
      shown = f.trapping(std::fabs(*field), 0, *p1, 10000, *tau1);
    else if (p2 && *p1 != 0 && *p2 != 0)
      shown = f.trapping(std::fabs(*field), *p2, *p1, *tau2, *tau1);
  }
  if (!shown) return;
  s.sample.row(1).intensity = NumberText(100 * shown->first);
  if (s.model != ModelKind::Stm) s.sample.row(2).intensity = NumberText(100 * shown->second);
}

}  // namespace

// The order counts here: the model sets the row count, the rows beyond it are wiped, and then the
// intensities are computed from what is left. For the ETLA panel only the ranges are kept.
void ApplySampleRules(EditorState& s, const TrappingFormulas& formulas) {
  if (s.model == ModelKind::Etla) {
    // Choosing a kind is an event (ChooseEtlaKind), not a rule of every refresh.
    s.etla.kind = std::clamp(s.etla.kind, 0, kEtlaNoneKind);
    s.etla.localizing_count = std::clamp(s.etla.localizing_count, 0, kMaxLocalizing);
    s.etla.plain_count = std::clamp(s.etla.plain_count, 0, kMaxPlain);
    return;
  }
  if (IsTrapping(s.model)) {
    s.sample.count = s.model == ModelKind::Stm ? 1 : 2;
    s.complex_present = false;
    // Fixed boxes keep Normalise from rescaling these two rows on an OK. For Stm the second row is
    // wiped again just below, as its count is 1.
    s.sample.row(1).fix_intensity = s.sample.row(2).fix_intensity = true;
  }
  s.sample.count = std::clamp(s.sample.count, 0, kMaxSampleRows);
  // Lowering the count discards the texts of the dropped rows; raising it again brings empty rows,
  // not the old ones.
  for (int k = s.sample.count + 1; k <= kSampleRowPlaces; ++k) s.sample.row(k) = ComponentRow{};
  if (IsTrapping(s.model)) ShowTrappingIntensities(s, formulas);
}

// Keeps the first source intensity at the rest of 100 %. With rows 2 and 3 at "20" and "30" it
// becomes "50.000000". If one of the others is no number yet, the sum is unknown and the first
// text is left alone.
void ApplySourceRules(EditorState& s) {
  SourcePage& p = s.source;
  // A count out of range, such as one from a half-typed field, falls back to the last count that
  // was shown instead of to the nearest limit.
  if (p.count < 0 || p.count > kMaxSourceRows) p.count = std::clamp(p.shown_count, 0, kMaxSourceRows);
  p.shown_count = p.count;
  if (p.count == 0) return;
  SourceRow& first = p.row(1);
  if (p.count == 1) {
    first.intensity = "100";
    return;
  }
  first.fix_intensity = false;
  // "100" is what the one-row case writes. Once a second row exists it would be stale, and it
  // would stay visible until the other rows hold numbers.
  if (first.intensity == "100") first.intensity.clear();
  double sum = 0;
  for (int k = 2; k <= p.count; ++k) {
    const auto v = ParseNumber(p.row(k).intensity);
    if (!v) return;
    sum += *v;
  }
  first.intensity = NumberText(100 - sum);
}

// The first fraction is the rest of 100 %, so a single row gets "100.000000". The rest may go
// below 0 here while typing; CheckResolution refuses that on an OK. Rows beyond the count keep
// their texts but lose their tails.
void ApplyResolutionRules(EditorState& s) {
  s.esg_count = std::clamp(s.esg_count, 1, kMaxEsgRows);
  for (int k = s.esg_count + 1; k <= kMaxEsgRows; ++k) s.esg(k).left_on = s.esg(k).right_on = false;
  double sum = 0;
  for (int k = 2; k <= s.esg_count; ++k) {
    const auto v = ParseNumber(s.esg(k).fraction.text);
    if (!v) return;
    sum += *v;
  }
  s.esg(1).fraction.text = NumberText(100 - sum);
}

// Field and slider follow each other, and the focus decides which one leads. In the focused field,
// "12.4" moves the slider to 12 and the text stays as typed; once the focus is gone the slider
// writes "12" into the field. A focused text that is no number changes neither. Previous values
// are left untouched, so their decimals survive.
void ApplyZeroRules(EditorState& s) {
  if (!s.zero_from_prev) {
    const auto v = ParseNumber(s.zero.text);
    if (s.zero_focused && v)
      s.zero_slider = std::clamp(static_cast<int>(std::lround(*v)), 1, s.zero_slider_max);
    else if (!s.zero_focused)
      s.zero.text = std::to_string(s.zero_slider);
  }
  // The same with the sign turned: a focused "40" puts the slider at -40, and without the focus a
  // slider at -40 writes "40".
  if (!s.backgr_from_prev) {
    const auto v = ParseNumber(s.background.text);
    if (s.backgr_focused && v)
      s.backgr_slider = std::clamp(-static_cast<int>(std::lround(*v)), s.backgr_slider_min, 0);
    else if (!s.backgr_focused)
      s.background.text = std::to_string(-s.backgr_slider);
  }
}

void ApplyLiveRules(EditorState& s, const TrappingFormulas& formulas) {
  if (s.sample_enabled) ApplySampleRules(s, formulas);
  ApplySourceRules(s);
  ApplyResolutionRules(s);
  ApplyZeroRules(s);
}

// Refills the rows from the chosen side, so texts typed there are lost, and it does so even when
// the side stays the same. The rules run last because they switch off the tails beyond the new
// count and recompute the first fraction.
void ChooseResolutionSource(EditorState& s, bool from_prev, const TParamRecord& r) {
  if (!s.resol_choice_enabled) return;
  s.resol_from_prev = from_prev;
  if (from_prev) {
    FillResolutionRecord(s, r);
    s.esg_count = std::clamp(static_cast<int>(r.NbESG), 1, kMaxEsgRows);
  } else {
    FillResolutionEstimate(s, s.fwhm_estimate);
    s.esg_count = 1;
  }
  ApplyResolutionRules(s);
}

namespace {

// Swaps the field between its two texts. estimate_text and prev_text are also the store: a text
// edited before the switch is kept for the side being left and comes back with it. With "98" as
// the estimate and the previous text edited to "102", choosing the estimate shows "98" and
// choosing the previous one shows "102" again. Choosing the current side does nothing, or the edit
// would be overwritten.
void ChooseSource(bool from_prev, bool& current, ValueField& field, std::string& estimate_text,
                  std::string& prev_text, int& slider, int estimate_slider, int prev_slider) {
  if (from_prev == current) return;
  current = from_prev;
  if (!from_prev) {
    if (field.text != estimate_text) prev_text = field.text;
    slider = estimate_slider;
    field.text = estimate_text;
  } else {
    if (field.text != prev_text) estimate_text = field.text;
    slider = prev_slider;
    field.text = prev_text;
  }
}

}  // namespace

void ChooseZeroSource(EditorState& s, bool from_prev) {
  // Turns a text into a slider position: rounded, held within 1 to the slider's end, and the
  // fallback when the text is no number.
  const auto channel = [&](const std::string& t, double fallback) {
    return std::clamp(static_cast<int>(std::lround(ParseNumber(t).value_or(fallback))), 1, s.zero_slider_max);
  };
  ChooseSource(from_prev, s.zero_from_prev, s.zero, s.zero_estimate_text, s.zero_prev_text, s.zero_slider,
               channel(s.zero_estimate_text, 1), channel(NumberText(s.zero_prev), 1));
}

void ChooseBackgrSource(EditorState& s, bool from_prev) {
  // As for the zero channel, but negated, since the background slider runs from backgr_slider_min
  // up to 0.
  const auto pos = [&](const std::string& t, double fallback) {
    return std::clamp(-static_cast<int>(std::lround(ParseNumber(t).value_or(fallback))), s.backgr_slider_min, 0);
  };
  ChooseSource(from_prev, s.backgr_from_prev, s.background, s.backgr_estimate_text, s.backgr_prev_text,
               s.backgr_slider, pos(s.backgr_estimate_text, 0), pos(NumberText(s.backgr_prev), 0));
}

// Derives the buttons of the sample page. Row operations need a row, and a split also needs room
// for one more. An OK without rows is allowed in automatic mode only. A trapping model dictates
// its rows, so of the row operations sorting alone is left.
SampleControls SampleControlsOf(const EditorState& s) {
  SampleControls c;
  if (s.model == ModelKind::Etla) {
    c.ok = true;
    c.complex_choice = false;
    return c;
  }
  const int n = s.sample.count;
  const bool any = n > 0;
  c.del = c.join = c.sort = c.move = any;
  c.split = any && n < kMaxSampleRows;
  c.ok = any || s.calc_mode == CalcMode::Auto;
  if (IsTrapping(s.model)) {
    c.del = c.split = c.join = c.move = false;
    c.complex_choice = false;
    c.model_fields = true;
    c.model_par2 = s.model != ModelKind::Stm;
  }
  for (int k = 1; k <= n; ++k) c.show_dispersion_heading = c.show_dispersion_heading || s.sample.row(k).dispersed;
  return c;
}

// An intensity can be typed only while its box is fixed, since a free one is rescaled on an OK
// anyway. The first two rows of a trapping model return before that, because their boxes are fixed
// by the model and not by the user.
RowControls SampleRowControlsOf(const EditorState& s, int k) {
  RowControls c;
  if (s.model == ModelKind::Etla || k < 1 || k > s.sample.count) return c;
  const ComponentRow& row = s.sample.row(k);
  c.shown = true;
  c.dispersion_shown = row.dispersed;
  if (IsTrapping(s.model) && k <= 2) {
    c.fix_intensity_enabled = false;  // the model gives these intensities
    return c;
  }
  c.intensity_editable = row.fix_intensity;
  return c;
}

RowControls ComplexRowControlsOf(const EditorState& s) {
  RowControls c;
  if (s.model == ModelKind::Etla || IsTrapping(s.model) || !s.complex_present) return c;
  c.shown = true;
  c.intensity_editable = s.complex_contribution.fixed;
  return c;
}

// The first row is the rest of 100 %, so neither its intensity nor its box can be changed; the
// others follow their own box.
RowControls SourceRowControlsOf(const EditorState& s, int k) {
  RowControls c;
  if (k < 1 || k > s.source.count) return c;
  c.shown = true;
  c.intensity_editable = k > 1 && s.source.row(k).fix_intensity;
  c.fix_intensity_enabled = k > 1;
  return c;
}

// The first row's fraction is computed and its shift is not judged by CheckResolution, so both
// stay locked. A tail field appears only while its switch is on.
ResolutionRowControls ResolutionRowControlsOf(const EditorState& s, int k) {
  ResolutionRowControls c;
  if (k < 1 || k > s.esg_count) return c;
  c.shown = true;
  const bool first = k == 1;
  c.fraction_editable = c.fix_fraction_enabled = !first;
  c.shift_editable = c.fix_shift_enabled = !first;
  c.left_shown = s.esg(k).left_on;
  c.right_shown = s.esg(k).right_on;
  return c;
}

ZeroControls ZeroControlsOf(const EditorState& s) { return {!s.zero_from_prev, !s.backgr_from_prev}; }

// --- OK ----------------------------------------------------------------------

namespace {

// What a check adds up over its rows: the sum of the fixed intensities, the sum of the free
// weights, and whether there is a free row at all.
struct Normalisation {
  double fixed = 0, free = 0;
  bool any_free = false;
};

// Free values share what the fixed ones leave of 100 %. With nothing to share out
// and nothing left over the free ones stay 0; otherwise the caller refuses first.
bool CanNormalise(const Normalisation& n) {
  // Fixed ones of 60 with free ones of 0 fail: 40 % are left and no weight says who gets them.
  // Fixed ones of 99.6 pass, as they round to 100 and nothing is left to share.
  return !n.any_free || n.free != 0 || RoundHalfEven(n.fixed) >= 100;
}

// Scales the free values to fill what the fixed ones leave, keeping their ratio. A fixed 40 with
// free weights 10 and 20 gives 60 * 10 / 30 = 20 and 60 * 20 / 30 = 40. The sums must be complete
// before the first value is set, hence the two loops. Free weights that add up to 0 become 0
// instead of dividing by it.
template <class Get, class Fixed, class Set>
void Normalise(int count, Get get, Fixed fixed, Set set) {
  double f = 0, sum = 0;
  for (int k = 1; k <= count; ++k) (fixed(k) ? f : sum) += get(k);
  for (int k = 1; k <= count; ++k)
    if (!fixed(k)) set(k, sum != 0 ? (100 - f) * get(k) / sum : 0.0);
}

// Writes the source texts into the record as typed, not normalised. AcceptEditor calls it before
// the checks and again before Normalise. A text that is no number counts as 0 when fixed and as a
// weight of 10 when free, as in CheckSource. Without a positive contribution only the count is
// reset; CleanUp clears the old values.
void StoreSource(const EditorState& s, TParamRecord& r) {
  r.SourceContr = ParseNumber(s.source.contribution.text).value_or(0);
  r.FixSourceContr = s.source.contribution.fixed;
  if (r.SourceContr > 0) {
    r.NbSource = s.source.count;
    for (int k = 1; k <= s.source.count; ++k) {
      const SourceRow& row = s.source.row(k);
      r.SourceInts[k] = ParseNumber(row.intensity).value_or(row.fix_intensity ? 0 : 10);
      r.FixSourceInts[k] = row.fix_intensity;
      r.SourceTau[k] = ParseNumber(row.lifetime).value_or(0);
      r.FixSourceTau[k] = row.fix_lifetime;
    }
  } else {
    r.NbSource = 0;
  }
}

constexpr double kInf = std::numeric_limits<double>::infinity();
// The smallest positive double: as the lower end of an inclusive range it means "above 0", so 0
// itself is refused.
constexpr double kAboveZero = std::numeric_limits<double>::denorm_min();
constexpr const char* kPercentLimit = "from 0 to 100 %";

std::optional<EditorOutcome> Limit(EditorPage page, const std::string& field, const std::string& text, double lo,
                                   double hi, std::string_view what, std::string_view unit, std::string_view limit) {
  return OutsideLimits(page, field, text, lo, hi, what, unit, limit);
}

IntensityLimit TypedIntensity(const ComponentRow& row) {
  return row.fix_intensity ? IntensityLimit::NotNegative : IntensityLimit::Percent;
}

// Rates and lengths of the trapping models: the editor's intensities of a
// negative one are a sum above 100 %, which names the wrong value.
std::optional<EditorOutcome> LimitModelFields(const EditorState& s) {
  // The upper end is open. A text that is no number passes here and is refused further down in
  // CheckSample, which puts the focus on its field.
  const auto notNegative = [](const char* field, const ValueField& f, const char* what, const char* unit) {
    return Limit(EditorPage::Sample, field, f.text, 0, kInf, what, unit, "0 or above");
  };
  switch (s.model) {
    case ModelKind::Stm:
      return notNegative("model.par1", s.model_par1, "trapping rate kappa1", "1/ns");
    case ModelKind::ThreeStm:
      if (auto o = notNegative("model.par1", s.model_par1, "trapping rate kappa1", "1/ns")) return o;
      return notNegative("model.par2", s.model_par2, "trapping rate kappa2", "1/ns");
    case ModelKind::Dtm:
      if (auto o = notNegative("model.par1", s.model_par1, "alpha", "")) return o;
      return notNegative("model.par2", s.model_par2, "diffusion length L+", "nm");
    default:
      return std::nullopt;
  }
}

// Judges the sample page row by row and stops at the first refusal, so the user is led to the
// topmost field. Limits of the model parameters come before the rows, because the rows'
// intensities are computed from them. Beside checking, it turns off the complex component for a
// trapping model, in the state and in the record.
EditorOutcome CheckSample(EditorState& s, TParamRecord& r, const TrappingFormulas& formulas) {
  const bool trapping = IsTrapping(s.model);
  if (trapping) {
    r.ComplexOn = 0;
    s.complex_present = false;
  }
  if (auto o = LimitModelFields(s)) return *o;
  Normalisation n;
  for (int k = 1; k <= s.sample.count; ++k) {
    const ComponentRow& row = s.sample.row(k);
    const auto i = ParseNumber(row.intensity);
    if (!i && row.fix_intensity)
      return EditorOutcome::Focus(EditorPage::Sample, RowField("sample", k, "intensity"));
    if (row.fix_intensity) {
      n.fixed += *i;
    } else {
      n.any_free = true;
      // An empty free intensity weighs 10, the same value WriteSample stores, so the sum judged
      // here is the one that is normalised later.
      n.free += i.value_or(10);
    }
    const auto t = ParseNumber(row.lifetime);
    if (!t) return EditorOutcome::Focus(EditorPage::Sample, RowField("sample", k, "lifetime"));
    // Stays 0 for a discrete row, so the comparison with the lifetime below cannot refuse it:
    // RowLimits has by then refused a lifetime of 0 or below.
    double d = 0;
    if (row.dispersed) {
      const auto v = ParseNumber(row.dispersion);
      if (!v) return EditorOutcome::Focus(EditorPage::Sample, RowField("sample", k, "dispersion"));
      d = *v;
    }
    // A trapping model computes its intensities; the sum check below speaks of them.
    if (auto o = RowLimits(EditorPage::Sample, "sample", k, row, "intensity",
                           trapping ? IntensityLimit::None : TypedIntensity(row)))
      return *o;
    if (d >= *t)
      return EditorOutcome::Message(EditorPage::Sample, RowField("sample", k, "dispersion"),
                                    DispersionMessage(k));
  }
  if (RoundHalfEven(n.fixed) > 100)
    return EditorOutcome::Message(EditorPage::Sample, "", kSampleFixedSumMessage);
  if (!trapping && !CanNormalise(n))
    return EditorOutcome::Message(EditorPage::Sample, "", kSampleFreeZeroMessage);

  // The complex component is judged only when it is both chosen and shown. A free contribution may
  // be empty, as WriteSample then stores 10; a fixed one must be a number.
  if (s.complex_shown && s.complex_present) {
    if (!ParseNumber(s.complex_contribution.text) && s.complex_contribution.fixed)
      return EditorOutcome::Focus(EditorPage::Sample, "complex.contribution");
    if (auto o = Limit(EditorPage::Sample, "complex.contribution", s.complex_contribution.text, 0, 100,
                       "complex contribution", "%", kPercentLimit))
      return *o;
    for (int k = 1; k <= s.complex.count; ++k) {
      const ComponentRow& it = s.complex.item(k);
      const auto name = [k](const char* f) { return RowField("complex.items", k, f); };
      if (!ParseNumber(it.intensity)) return EditorOutcome::Focus(EditorPage::Complex, name("fraction"));
      if (!ParseNumber(it.lifetime)) return EditorOutcome::Focus(EditorPage::Complex, name("lifetime"));
      if (it.dispersed && !ParseNumber(it.dispersion))
        return EditorOutcome::Focus(EditorPage::Complex, name("dispersion"));
      // The last fraction is the rest of 100 %; the complex window's check speaks of it.
      if (auto o = RowLimits(EditorPage::Complex, "complex.items", k, it, "fraction",
                             k < s.complex.count ? TypedIntensity(it) : IntensityLimit::None))
        return *o;
    }
  }
  if (!s.complex_present) r.NbCompx = 0;

  if (trapping) {
    if (!ParseNumber(s.model_field.text)) return EditorOutcome::Focus(EditorPage::Sample, "model.field");
    if (!ParseNumber(s.model_par1.text)) return EditorOutcome::Focus(EditorPage::Sample, "model.par1");
    if (s.model != ModelKind::Stm && !ParseNumber(s.model_par2.text))
      return EditorOutcome::Focus(EditorPage::Sample, "model.par2");
    // The model's own check is optional and runs last, when the texts it needs are known to be
    // numbers. The fallback of 0 is for Stm, which has no second parameter or second lifetime. Its
    // reason is shown at the model's main field.
    if (formulas.check) {
      const auto num = [](const std::string& t) { return ParseNumber(t).value_or(0); };
      const auto why = formulas.check(s.model, num(s.model_field.text), num(s.model_par1.text),
                                      num(s.model_par2.text), num(s.sample.row(1).lifetime),
                                      num(s.sample.row(2).lifetime), r.KeyValue);
      if (why) return EditorOutcome::Message(EditorPage::Sample, "model.field", *why);
    }
  }
  return EditorOutcome::Accept();
}

// Judges the source rows only when there is a positive contribution. With 0 and rows present the
// user is asked whether they may be ignored; 0 without rows passes silently.
EditorOutcome CheckSource(EditorState& s, EditorQuestions& questions) {
  const auto contr = ParseNumber(s.source.contribution.text);
  if (!contr) return EditorOutcome::Focus(EditorPage::Source, "source.contribution");
  // A negative one would be asked about as if it were 0.
  if (auto o = Limit(EditorPage::Source, "source.contribution", s.source.contribution.text, 0, 100,
                     "source contribution", "%", kPercentLimit))
    return *o;
  if (*contr > 0) {
    Normalisation n;
    for (int k = 1; k <= s.source.count; ++k) {
      const SourceRow& row = s.source.row(k);
      const auto i = ParseNumber(row.intensity);
      const std::string field = RowField("source.components", k, "intensity");
      if (!i && row.fix_intensity) return EditorOutcome::Focus(EditorPage::Source, field);
      if (!ParseNumber(row.lifetime))
        return EditorOutcome::Focus(EditorPage::Source, RowField("source.components", k, "lifetime"));
      // The first one is the rest of 100 %, a fixed one above 100 % is the sum check's.
      if (k > 1)
        if (auto o = Limit(EditorPage::Source, field, row.intensity, 0, row.fix_intensity ? kInf : 100,
                           "source intensity", "%", row.fix_intensity ? "0 or above" : kPercentLimit))
          return *o;
      if (auto o = Limit(EditorPage::Source, RowField("source.components", k, "lifetime"), row.lifetime, kAboveZero,
                         kInf, "source lifetime", "ns", "above 0"))
        return *o;
      // The first one is normalised as a free one whatever its box says.
      if (row.fix_intensity && k > 1) {
        // The value exists: a fixed row without a number was refused above. The fallback of 0 for
        // a fixed box just below can therefore matter to the first row alone.
        n.fixed += *i;
      } else {
        n.any_free = true;
        n.free += i.value_or(row.fix_intensity ? 0 : 10);
      }
    }
    // A second sum, because n.fixed leaves out the first row. This one takes it in when its box is
    // fixed, so a single fixed row of 100 passes and adding to it would not.
    double fixed_sum = 0;
    for (int k = 1; k <= s.source.count; ++k)
      if (s.source.row(k).fix_intensity) fixed_sum += ParseNumber(s.source.row(k).intensity).value_or(0);
    if (RoundHalfEven(fixed_sum) > 100)
      return EditorOutcome::Message(EditorPage::Source, "", kSourceFixedSumMessage);
    if (!CanNormalise(n)) return EditorOutcome::Message(EditorPage::Source, "", kSourceFreeZeroMessage);
  } else if (s.source.count != 0) {
    // Turns to the source page before the question, so that the rows it speaks of are in view. A
    // "no" comes back as a refusal and the editor stays open.
    s.page = EditorPage::Source;
    if (!questions.Confirm(kSourceIgnoredQuestion))
      return EditorOutcome::Message(EditorPage::Source, "source.contribution", kSourceIgnoredQuestion);
  }
  return EditorOutcome::Accept();
}

EditorOutcome CheckResolution(const EditorState& s, const TParamRecord& r) {
  // Times and shifts are judged by the spectrum they are to describe, when one is loaded.
  const bool spectrum = r.NbChan > 0 && r.Calibr > 0;
  // 1024 channels of 0.025 ns span 25.6 ns, the longest width or tail accepted. Without a spectrum
  // both limits are infinite: negative times are still refused, but a shift of whatever size
  // passes.
  const double span = spectrum ? r.NbChan * r.Calibr : kInf;
  const double channels = spectrum ? r.NbChan : kInf;
  const std::string spanLimit = "from 0 to " + ShortNumber(span) + " ns, the time the spectrum spans";
  const std::string shiftLimit =
      "from -" + ShortNumber(channels) + " to " + ShortNumber(channels) + " channels, the spectrum's channel count";
  double others = 0;
  for (int k = 1; k <= s.esg_count; ++k) {
    const ResolutionRow& row = s.esg(k);
    const auto bad = [&](const ValueField& f) { return !ParseNumber(f.text); };
    const auto name = [k](const char* f) { return RowField("resolution.components", k, f); };
    const auto focus = [&](const char* f) { return EditorOutcome::Focus(EditorPage::Resolution, name(f)); };
    if (bad(row.fraction)) return focus("fraction");
    // The first shift is not judged, since its field cannot be edited; if it is no number,
    // WriteResolution stores 0.
    if (k > 1 && bad(row.shift)) return focus("shift");
    if (bad(row.fwhm)) return focus("fwhm");
    if (row.left_on && bad(row.tau_left)) return focus("tau_left");
    if (row.right_on && bad(row.tau_right)) return focus("tau_right");

    const auto limit = [&](const char* f, const ValueField& v, double lo, double hi, const char* what,
                           const char* unit, std::string_view text) {
      return Limit(EditorPage::Resolution, name(f), v.text, lo, hi, what, unit, text);
    };
    if (k > 1) {
      if (auto o = limit("fraction", row.fraction, 0, 100, "resolution fraction", "%", kPercentLimit)) return *o;
      // Only rows from the second on are added, and the text is known to be a number by now
      // because the check for that came first.
      others += *ParseNumber(row.fraction.text);
      if (auto o = limit("shift", row.shift, -channels, channels, "shift", "channels", shiftLimit)) return *o;
    }
    if (auto o = limit("fwhm", row.fwhm, 0, span, "FWHM", "ns", spanLimit)) return *o;
    if (row.left_on)
      if (auto o = limit("tau_left", row.tau_left, 0, span, "left tail", "ns", spanLimit)) return *o;
    if (row.right_on)
      if (auto o = limit("tau_right", row.tau_right, 0, span, "right tail", "ns", spanLimit)) return *o;
  }
  // The first fraction is the rest of 100 %.
  if (RoundHalfEven(others) > 100) {
    // Fractions of 60 and 45 add up to 105 and would leave -5 for the first row. The focus goes to
    // row 2, as the first row cannot be edited; a sum above 100 means that row 2 exists.
    return EditorOutcome::Message(
        EditorPage::Resolution, RowField("resolution.components", 2, "fraction"),
        "The resolution fractions of components 2 to " + std::to_string(s.esg_count) + " add up to " +
            ShortNumber(others) + " %; the first one, the rest of 100 %, would be below 0");
  }
  return EditorOutcome::Accept();
}

// The zero channel and the background, judged by the spectrum loaded.
std::optional<EditorOutcome> LimitZeroPage(const EditorState& s, const TParamRecord& r) {
  // Each limit is applied only when its measure is known: no channel count, no limit for the zero
  // channel; no peak count, no limit for the background.
  if (r.NbChan > 0) {
    if (auto o = Limit(EditorPage::Zero, "zero.value", s.zero.text, 0, r.NbChan, "zero channel", "",
                       "from 0 to " + std::to_string(r.NbChan) + ", the spectrum's channels"))
      return o;
  }
  if (s.peak_count > 0) {
    if (auto o = Limit(EditorPage::Zero, "background.value", s.background.text, 0, s.peak_count, "background",
                       "counts", "from 0 to " + ShortNumber(s.peak_count) + " counts, the spectrum's highest count"))
      return o;
  }
  return std::nullopt;
}

// References into the record for one row, so that WriteRow serves both the sample and the complex
// arrays. They are filled by position and neighbours share types: swapping tau and sigma would
// still compile. The intensity is left to the callers, which treat it differently.
struct RowSlot {
  std::uint8_t& fix_intensity;
  double& tau;
  std::uint8_t& fix_tau;
  double& sigma;
  std::uint8_t& fix_sigma;
};

// A discrete row shows and stores a dispersion of 0, not fixed.
void WriteRow(ComponentRow& row, RowSlot slot) {
  slot.fix_intensity = row.fix_intensity;
  slot.tau = ParseNumber(row.lifetime).value_or(0);
  slot.fix_tau = row.fix_lifetime;
  if (!row.dispersed) row.dispersion = "0";
  slot.sigma = row.dispersed ? ParseNumber(row.dispersion).value_or(0) : 0;
  slot.fix_sigma = row.dispersed && row.fix_dispersion;
}

// Writes the sample rows as typed; AcceptEditor normalises them afterwards. Three free rows
// without a number are stored as 10 each and become 33.33 each.
void WriteSample(EditorState& s, TParamRecord& r) {
  const bool trapping = IsTrapping(s.model);
  r.NbComp = s.sample.count;
  for (int k = 1; k <= s.sample.count; ++k) {
    ComponentRow& row = s.sample.row(k);
    // A trapping model's rows get 100 and 0 instead of the computed texts. Their boxes are fixed,
    // so Normalise leaves them so.
    if (trapping && k <= 2)
      r.Ints[k] = k == 1 ? 100 : 0;
    else
      r.Ints[k] = ParseNumber(row.intensity).value_or(row.fix_intensity ? 0 : 10);
    WriteRow(row, {r.FixInts[k], r.Tau[k], r.FixTau[k], r.Sigma[k], r.FixSigma[k]});
    if (k <= 14) r.SigmaOn[k] = row.dispersed;
  }
  // The choice sets the flag as soon as it changes, shown window or not.
  r.ComplexOn = s.complex_present;
  // With the complex window not shown, its values in the record stay as they were and only the
  // flag above follows the choice.
  if (!s.complex_shown) return;
  if (!s.complex_present) {
    r.NbCompx = 0;
    return;
  }
  const auto contr = ParseNumber(s.complex_contribution.text);
  // An empty contribution or one of 0 becomes 10, so a complex component that is switched on has a
  // share to start from.
  r.CompxContr = contr && *contr > 0 ? *contr : 10;
  r.FixCompxContr = s.complex_contribution.fixed;
  r.NbCompx = s.complex.count;
  for (int k = 1; k <= s.complex.count; ++k) {
    ComponentRow& it = s.complex.item(k);
    r.CompxFract[k] = ParseNumber(it.intensity).value_or(it.fix_intensity ? 0 : 10);
    WriteRow(it, {r.FixCompxFract[k], r.CompxTau[k], r.FixCompxTau[k], r.CompxSigma[k], r.FixCompxSigma[k]});
    r.CompxSigmaOn[k] = it.dispersed;
  }
}

// Starts by clearing the free lifetime, so it stays 0 for Dtm and without a model. For Stm the
// second parameter is stored as a fixed 0; without a model both parameters keep their old values.
void WriteModelQuantities(const EditorState& s, TParamRecord& r) {
  r.FreeTau = 0;
  r.DevFreeTau() = 0;
  r.FixFreeTau() = 0;
  const auto num = [](const ValueField& f) { return ParseNumber(f.text).value_or(0); };
  switch (s.model) {
    case ModelKind::Dtm:
      r.ModelPar1 = num(s.model_par1);
      r.FixModelPar1 = s.model_par1.fixed;
      r.ModelPar2 = num(s.model_par2);
      r.FixModelPar2 = s.model_par2.fixed;
      break;
    case ModelKind::ThreeStm:
    case ModelKind::Stm:
      r.FreeTau = num(s.model_field);
      r.FixFreeTau() = s.model_field.fixed;
      r.ModelPar1 = num(s.model_par1);
      r.FixModelPar1 = s.model_par1.fixed;
      if (s.model == ModelKind::ThreeStm) {
        r.ModelPar2 = num(s.model_par2);
        r.FixModelPar2 = s.model_par2.fixed;
      } else {
        r.ModelPar2 = 0;
        r.FixModelPar2 = 1;
      }
      break;
    default: break;
  }
}

// Clears the places first and then fills the rows in use, so a reduced count leaves no old values
// behind, and unused places stay fixed at 0. The tail switches go to the record and, indexed from
// 0, to `tails`, the form in which ShowEditor takes them.
void WriteResolution(const EditorState& s, TParamRecord& r, TailSwitches& tails) {
  r.NbESG = s.esg_count;
  for (int k = 1; k <= 15; ++k) {
    r.ESGFract[k] = r.ESGShift[k] = r.FWHM[k] = 0;
    r.DevESGFract[k] = r.DevESGShift[k] = r.DevFWHM[k] = 0;
    r.FixESGFract[k] = r.FixESGShift[k] = r.FixFWHM[k] = 1;
  }
  for (int k = 1; k <= 6; ++k) r.LeftTailOn(k) = r.RightTailOn(k) = 0;
  tails = TailSwitches{};
  const auto num = [](const ValueField& f) { return ParseNumber(f.text).value_or(0); };
  // A tail that is switched on is stored as 0.001 instead of 0, so it does not vanish. For a tail
  // that is off the old time stays in the record, marked as fixed.
  const auto tail = [](double v) { return v == 0 ? 0.001 : v; };
  for (int k = 1; k <= s.esg_count; ++k) {
    const ResolutionRow& row = s.esg(k);
    r.ESGFract[k] = num(row.fraction);
    r.ESGShift[k] = num(row.shift);
    r.FWHM[k] = num(row.fwhm);
    if (row.left_on) r.TauLeft(k) = tail(num(row.tau_left));
    if (row.right_on) r.TauRight(k) = tail(num(row.tau_right));
    r.FixESGFract[k] = row.fraction.fixed;
    r.FixESGShift[k] = row.shift.fixed;
    r.FixFWHM[k] = row.fwhm.fixed;
    r.FixTauLeft(k) = row.left_on ? row.tau_left.fixed : 1;
    r.FixTauRight(k) = row.right_on ? row.tau_right.fixed : 1;
    tails.left[static_cast<std::size_t>(k - 1)] = row.left_on;
    tails.right[static_cast<std::size_t>(k - 1)] = row.right_on;
    r.LeftTailOn(k) = row.left_on;
    r.RightTailOn(k) = row.right_on;
  }
}

// Zeroes values and deviations that the counts and switches no longer cover. It reads NbComp,
// NbCompx, NbSource and the flags, so it must run after they are written.
void CleanUp(TParamRecord& r) {
  for (int k = 1; k <= 14; ++k)
    if (!r.SigmaOn[k]) r.Sigma[k] = r.DevSigma[k] = 0;
  // Starts right behind the last row in use, but not before place 1: with 0 rows places 1 to 8 are
  // cleared.
  for (int k = std::max(1, r.NbComp + 1); k <= 8; ++k)
    r.Ints[k] = r.Tau[k] = r.Sigma[k] = r.DevInts[k] = r.DevTau[k] = r.DevSigma[k] = 0;
  if (!r.ComplexOn) r.CompxContr = r.DevCompxContr = 0;
  for (int k = 1; k <= std::min(static_cast<int>(r.NbCompx), 15); ++k)
    if (!r.CompxSigmaOn[k]) r.CompxSigma[k] = r.DevCompxSigma[k] = 0;
  for (int k = std::max(1, r.NbCompx + 1); k <= 5; ++k)
    r.CompxFract[k] = r.CompxTau[k] = r.CompxSigma[k] = r.DevCompxFract[k] = r.DevCompxTau[k] =
        r.DevCompxSigma[k] = 0;
  if (r.NbSource == 0) r.SourceContr = r.DevSourceContr = 0;
  for (int k = std::max(1, r.NbSource + 1); k <= 8; ++k)
    r.SourceInts[k] = r.SourceTau[k] = r.DevSourceInts[k] = r.DevSourceTau[k] = 0;
}

}  // namespace

// The checks come first, then the sample, model, source, resolution and zero values are written.
// `tails` is changed only once the checks have passed. The record is not: the source texts are
// stored before their check, and CheckSample may reset the complex component, so a refused OK can
// leave those changes behind.
EditorOutcome AcceptEditor(EditorState& s, TParamRecord& r, const VecType& counts,
                           EditorQuestions& questions, TailSwitches& tails,
                           const TrappingFormulas& formulas) {
  const bool etla = s.model == ModelKind::Etla;
  const bool sample_page = !etla && s.calc_mode != CalcMode::Auto;

  if (sample_page)
    if (auto o = CheckSample(s, r, formulas); !o.accepted) return o;
  StoreSource(s, r);
  if (auto o = CheckSource(s, questions); !o.accepted) return o;
  if (auto o = CheckResolution(s, r); !o.accepted) return o;
  // These three must be checked before LimitZeroPage, which lets a text that is no number pass,
  // and before the values are read further down without a fallback.
  if (!ParseNumber(s.zero.text)) return EditorOutcome::Focus(EditorPage::Zero, "zero.value");
  if (!ParseNumber(s.background.text)) return EditorOutcome::Focus(EditorPage::Zero, "background.value");
  if (!ParseNumber(s.distortion.text)) return EditorOutcome::Focus(EditorPage::Zero, "distortion.value");
  if (auto o = LimitZeroPage(s, r)) return *o;
  if (etla)
    if (auto o = ReadEtlaPanel(s.etla, r); !o.accepted) return o;

  if (sample_page) WriteSample(s, r);
  if (!etla) WriteModelQuantities(s, r);

  const int n = std::clamp(static_cast<int>(r.NbComp), 0, 15);
  Normalise(
      n, [&](int k) { return r.Ints[k]; }, [&](int k) { return r.FixInts[k] != 0; },
      [&](int k, double v) { r.Ints[k] = v; });

  // Puts the source values in as typed, so Normalise has to follow it: the other way round the
  // normalised intensities would be overwritten.
  StoreSource(s, r);
  const int ns = std::clamp(static_cast<int>(r.NbSource), 0, kMaxSourceRows);
  // The first row is taken as free whatever its box says. With fixed ones of 20 and 30 it gets the
  // remaining 50.
  Normalise(
      ns, [&](int k) { return r.SourceInts[k]; }, [&](int k) { return k > 1 && r.FixSourceInts[k] != 0; },
      [&](int k, double v) { r.SourceInts[k] = v; });
  // The first intensity counts as fixed when nothing is left to vary: with one row or none, or
  // when the others are all fixed. One free row among them makes the first free too.
  bool others_fixed = true;
  for (int k = 2; k <= ns; ++k) others_fixed = others_fixed && r.FixSourceInts[k];
  r.FixSourceInts[1] = ns <= 1 || others_fixed;

  WriteResolution(s, r, tails);

  r.Zero = *ParseNumber(s.zero.text);
  r.Backgr = *ParseNumber(s.background.text);
  r.Distort = *ParseNumber(s.distortion.text);
  r.FixBackgr = s.background.fixed;
  r.FixZero = s.zero.fixed;
  r.FixDistort = s.distortion.fixed;

  if (!etla) CleanUp(r);

  // Adds up the counts from FirstChan to LastChan, held within place 1 and the last place the
  // vector has, so a range that is too long or an empty vector is not read past its end.
  double total = 0;
  const int last = std::min(static_cast<int>(r.LastChan), static_cast<int>(counts.size()) - 1);
  for (int k = std::max(1, static_cast<int>(r.FirstChan)); k <= last; ++k) total += counts[static_cast<std::size_t>(k)];
  r.TotalCounts = total;
  // A background of 10 over channels 100 to 600 with 50000 counts in total gives 500 * 10 / 50000
  // = 0.1. Without counts the ratio is 0 instead of a division by 0.
  r.BkgrToSignal = total > 0 ? (r.LastChan - r.FirstChan) * r.Backgr / total : 0;
  return EditorOutcome::Accept();
}

}  // namespace vor
