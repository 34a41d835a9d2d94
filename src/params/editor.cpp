#include "params/editor.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/text.h"

namespace vor {

namespace {

bool IsTrapping(ModelKind m) {
  return m == ModelKind::Stm || m == ModelKind::ThreeStm || m == ModelKind::Dtm;
}

std::string WholeText(double x) { return std::to_string(std::lround(x)); }

ValueField Field(double value, std::uint8_t fixed) { return {NumberText(value), fixed != 0}; }

void FillResolutionEstimate(EditorState& s, double fwhm_estimate) {
  s.Resolution.fill(ResolutionRow{});
  const struct {
    const char *Fraction, *Shift, *Fwhm, *Tau;
  } rows[3] = {{"100", "0", "", "0.05"}, {"10", "0", "0.4", "0.08"}, {"2", "0", "1", "0.1"}};
  for (int k = 1; k <= 3; ++k) {
    ResolutionRow& row = s.esg(k);
    const auto& e = rows[k - 1];
    row.Fraction.Text = e.Fraction;
    row.Shift.Text = e.Shift;
    row.Fwhm.Text = k == 1 ? NumberText(std::fabs(fwhm_estimate)) : e.Fwhm;
    row.TauLeft.Text = row.TauRight.Text = e.Tau;
  }
  s.esg(1).Fraction.Fixed = s.esg(1).Shift.Fixed = true;
}

void FillResolutionRecord(EditorState& s, const TParamRecord& r) {
  for (int k = 1; k <= kMaxEsgRows; ++k) {
    ResolutionRow& row = s.esg(k);
    row.Fraction = Field(std::fabs(r.ESGFract[k]), r.FixESGFract[k]);
    row.Shift = Field(r.ESGShift[k], r.FixESGShift[k]);
    row.Fwhm = Field(std::fabs(r.FWHM[k]), r.FixFWHM[k]);
    row.TauLeft = Field(std::fabs(r.TauLeft(k)), r.FixTauLeft(k));
    row.TauRight = Field(std::fabs(r.TauRight(k)), r.FixTauRight(k));
    row.LeftOn = r.LeftTailOn(k);
    row.RightOn = r.RightTailOn(k);
  }
}

}  // namespace

EditorState ShowEditor(TParamRecord& r, const EditorEnvironment& env) {
  EditorState s;
  s.Model = env.Model;
  s.CalcMode = r.CalcMode;
  s.Page = r.CalcMode == CalcMode::Auto ? EditorPage::Source : EditorPage::Sample;

  if (r.CalcMode == CalcMode::Auto) {
    s.SampleEnabled = false;
    r.ComplexOn = 0;
    r.NbComp = 0;
    for (int k = 1; k <= 13; ++k) r.SigmaOn[k] = 0;
  }

  if (s.Model == ModelKind::Etla) {
    s.Etla = FillEtlaPanel(r);
  } else {
    if ((s.Model == ModelKind::Stm || s.Model == ModelKind::ThreeStm) && r.FreeTau == 0) r.FreeTau = 0.1;
    s.Sample.Count = std::clamp(static_cast<int>(r.NbComp), 0, kMaxSampleRows);
    for (int k = 1; k <= s.Sample.Count; ++k) {
      ComponentRow& row = s.Sample.row(k);
      row.Intensity = PositiveText(r.Ints[k]);
      row.Lifetime = PositiveText(r.Tau[k]);
      row.Dispersion = PositiveText(r.Sigma[k]);
      row.FixIntensity = r.FixInts[k];
      row.FixLifetime = r.FixTau[k];
      row.Dispersed = k <= 14 && r.SigmaOn[k];
      row.FixDispersion = row.Dispersed && r.FixSigma[k];
    }
    s.ComplexPresent = r.ComplexOn;
    s.ComplexContribution = {r.CompxContr != 0 ? NumberText(r.CompxContr) : "", r.FixCompxContr != 0};
    s.Complex = FillComplexDialog(r);

    const auto par = [](double v, std::uint8_t fixed) {
      return ValueField{v != 0 ? NumberText(v) : "", fixed != 0};
    };
    if (s.Model == ModelKind::Dtm)
      s.ModelField = {NumberText(r.KeyValue / 2), r.FixFreeTau() != 0};
    else
      s.ModelField = {NumberText(std::fabs(r.FreeTau)), r.FixFreeTau() != 0};
    s.ModelPar1 = par(r.ModelPar1, r.FixModelPar1);
    s.ModelPar2 = par(r.ModelPar2, r.FixModelPar2);
  }

  s.Source.Contribution = Field(r.SourceContr, r.FixSourceContr);
  s.Source.Count = r.SourceContr == 0 ? 0 : std::clamp(static_cast<int>(r.NbSource), 0, kMaxSourceRows);
  s.Source.ShownCount = s.Source.Count;
  for (int k = 1; k <= s.Source.Count; ++k) {
    SourceRow& row = s.Source.row(k);
    row.Intensity = NumberText(r.SourceInts[k]);
    row.Lifetime = NumberText(r.SourceTau[k]);
    row.FixIntensity = r.FixSourceInts[k];
    row.FixLifetime = r.FixSourceTau[k];
  }

  s.EsgCount = std::clamp(static_cast<int>(r.NbESG), 1, kMaxEsgRows);
  s.ResolFromPrev = r.ResolFromPrev;
  s.FwhmEstimate = env.Summary.FwhmEstimate;
  s.ResolChoiceEnabled = env.HasPrevious || r.ResolFromPrev;
  if (s.ResolFromPrev) {
    FillResolutionRecord(s, r);
  } else {
    FillResolutionEstimate(s, env.Summary.FwhmEstimate);
    for (int k = 1; k <= kMaxEsgRows; ++k) {
      s.esg(k).LeftOn = env.Tails.Left[static_cast<std::size_t>(k - 1)];
      s.esg(k).RightOn = env.Tails.Right[static_cast<std::size_t>(k - 1)];
    }
  }

  s.ZeroSliderMax = std::max(1, static_cast<int>(r.NbChan));
  s.BackgrSliderMin = -static_cast<int>(std::lround(3 * env.Summary.Background));
  s.ZeroEstimateText = WholeText(env.Summary.ZeroEstimate);
  s.BackgrEstimateText = WholeText(env.Summary.Background);
  s.ZeroPrevText = NumberText(r.Zero);
  s.BackgrPrevText = NumberText(r.Backgr);
  s.ZeroPrev = r.Zero;
  s.BackgrPrev = r.Backgr;
  s.PeakCount = env.Summary.PeakCount;
  s.ZeroFromPrev = r.ZeroFromPrev;
  s.BackgrFromPrev = r.BackgrFromPrev;
  s.Zero = {s.ZeroFromPrev ? s.ZeroPrevText : s.ZeroEstimateText, r.FixZero != 0};
  s.Background = {s.BackgrFromPrev ? s.BackgrPrevText : s.BackgrEstimateText, r.FixBackgr != 0};
  s.ZeroSlider = std::clamp(static_cast<int>(std::lround(s.ZeroFromPrev ? r.Zero : env.Summary.ZeroEstimate)),
                             1, s.ZeroSliderMax);
  s.BackgrSlider = std::clamp(
      -static_cast<int>(std::lround(s.BackgrFromPrev ? r.Backgr : env.Summary.Background)),
      s.BackgrSliderMin, 0);
  s.Distortion = Field(r.Distort, r.FixDistort);
  return s;
}

const char* EditorHelpPage(const EditorState& s) {
  switch (s.Page) {
    case EditorPage::Source: return "Source.rtf";
    case EditorPage::Resolution: return "Resolut.rtf";
    case EditorPage::Zero: return "ZeroBack.rtf";
    case EditorPage::Complex: return kComplexHelpPage;
    case EditorPage::Sample: break;
  }
  if (s.CalcMode == CalcMode::Auto) return "Sample2.rtf";
  switch (s.Model) {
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
  f.Trapping = [](double free_tau, double kappa2, double kappa1, double tau2, double tau1) {
    const double lf = free_tau > 0 ? 1 / free_tau : 0;
    const double k = kappa1 + lf + kappa2;
    return std::pair<double, double>{kappa1 / (k - 1 / tau1), kappa2 / (k - 1 / tau2)};
  };
  f.Diffusion = [](double, double, double, double, double) {
    return std::optional<std::pair<double, double>>{};
  };
  return f;
}

ModelCaptions ModelCaptionsOf(ModelKind model) {
  switch (model) {
    case ModelKind::Stm: return {"Free Positron Lifetime", "kappa1 (1/ns)", ""};
    case ModelKind::ThreeStm: return {"Free Positron Lifetime", "kappa1 (1/ns)", "kappa2 (1/ns)"};
    case ModelKind::Dtm: return {"Grain Radius", "alpha (x10^3)", "L+(x10-9m)"};
    default: return {};
  }
}

namespace {

void ShowTrappingIntensities(EditorState& s, const TrappingFormulas& f) {
  const auto num = [](const std::string& t) { return ParseNumber(t); };
  const auto tau1 = num(s.Sample.row(1).Lifetime);
  const auto tau2 = num(s.Sample.row(2).Lifetime);
  const auto p1 = num(s.ModelPar1.Text);
  const auto p2 = num(s.ModelPar2.Text);
  const auto field = num(s.ModelField.Text);
  std::optional<std::pair<double, double>> shown;
  const bool nonzero_taus = tau1 && *tau1 != 0 && (s.Model == ModelKind::Stm || (tau2 && *tau2 != 0));
  if (s.Model == ModelKind::Dtm) {
    if (nonzero_taus && p1 && *p1 != 0 && p2 && *p2 != 0 && field && f.Diffusion)
      shown = f.Diffusion(*p2, *p1, *tau2, *tau1, 2 * *field);
  } else if (field && std::fabs(*field) > 0.0001 && p1 && nonzero_taus && f.Trapping) {
    if (s.Model == ModelKind::Stm)
      shown = f.Trapping(std::fabs(*field), 0, *p1, 10000, *tau1);
    else if (p2 && *p1 != 0 && *p2 != 0)
      shown = f.Trapping(std::fabs(*field), *p2, *p1, *tau2, *tau1);
  }
  if (!shown) return;
  s.Sample.row(1).Intensity = NumberText(100 * shown->first);
  if (s.Model != ModelKind::Stm) s.Sample.row(2).Intensity = NumberText(100 * shown->second);
}

}  // namespace

void ApplySampleRules(EditorState& s, const TrappingFormulas& formulas) {
  if (s.Model == ModelKind::Etla) {
    // Choosing a kind is an event (ChooseEtlaKind), not a rule of every refresh.
    s.Etla.Kind = std::clamp(s.Etla.Kind, 0, kEtlaNoneKind);
    s.Etla.LocalizingCount = std::clamp(s.Etla.LocalizingCount, 0, kMaxLocalizing);
    s.Etla.PlainCount = std::clamp(s.Etla.PlainCount, 0, kMaxPlain);
    return;
  }
  if (IsTrapping(s.Model)) {
    s.Sample.Count = s.Model == ModelKind::Stm ? 1 : 2;
    s.ComplexPresent = false;
    s.Sample.row(1).FixIntensity = s.Sample.row(2).FixIntensity = true;
  }
  s.Sample.Count = std::clamp(s.Sample.Count, 0, kMaxSampleRows);
  for (int k = s.Sample.Count + 1; k <= kSampleRowPlaces; ++k) s.Sample.row(k) = ComponentRow{};
  if (IsTrapping(s.Model)) ShowTrappingIntensities(s, formulas);
}

void ApplySourceRules(EditorState& s) {
  SourcePage& p = s.Source;
  if (p.Count < 0 || p.Count > kMaxSourceRows) p.Count = std::clamp(p.ShownCount, 0, kMaxSourceRows);
  p.ShownCount = p.Count;
  if (p.Count == 0) return;
  SourceRow& first = p.row(1);
  if (p.Count == 1) {
    first.Intensity = "100";
    return;
  }
  first.FixIntensity = false;
  if (first.Intensity == "100") first.Intensity.clear();
  double sum = 0;
  for (int k = 2; k <= p.Count; ++k) {
    const auto v = ParseNumber(p.row(k).Intensity);
    if (!v) return;
    sum += *v;
  }
  first.Intensity = NumberText(100 - sum);
}

void ApplyResolutionRules(EditorState& s) {
  s.EsgCount = std::clamp(s.EsgCount, 1, kMaxEsgRows);
  for (int k = s.EsgCount + 1; k <= kMaxEsgRows; ++k) s.esg(k).LeftOn = s.esg(k).RightOn = false;
  double sum = 0;
  for (int k = 2; k <= s.EsgCount; ++k) {
    const auto v = ParseNumber(s.esg(k).Fraction.Text);
    if (!v) return;
    sum += *v;
  }
  s.esg(1).Fraction.Text = NumberText(100 - sum);
}

void ApplyZeroRules(EditorState& s) {
  if (!s.ZeroFromPrev) {
    const auto v = ParseNumber(s.Zero.Text);
    if (s.ZeroFocused && v)
      s.ZeroSlider = std::clamp(static_cast<int>(std::lround(*v)), 1, s.ZeroSliderMax);
    else if (!s.ZeroFocused)
      s.Zero.Text = std::to_string(s.ZeroSlider);
  }
  if (!s.BackgrFromPrev) {
    const auto v = ParseNumber(s.Background.Text);
    if (s.BackgrFocused && v)
      s.BackgrSlider = std::clamp(-static_cast<int>(std::lround(*v)), s.BackgrSliderMin, 0);
    else if (!s.BackgrFocused)
      s.Background.Text = std::to_string(-s.BackgrSlider);
  }
}

void ApplyLiveRules(EditorState& s, const TrappingFormulas& formulas) {
  if (s.SampleEnabled) ApplySampleRules(s, formulas);
  ApplySourceRules(s);
  ApplyResolutionRules(s);
  ApplyZeroRules(s);
}

void ChooseResolutionSource(EditorState& s, bool from_prev, const TParamRecord& r) {
  if (!s.ResolChoiceEnabled) return;
  s.ResolFromPrev = from_prev;
  if (from_prev) {
    FillResolutionRecord(s, r);
    s.EsgCount = std::clamp(static_cast<int>(r.NbESG), 1, kMaxEsgRows);
  } else {
    FillResolutionEstimate(s, s.FwhmEstimate);
    s.EsgCount = 1;
  }
  ApplyResolutionRules(s);
}

namespace {

void ChooseSource(bool from_prev, bool& current, ValueField& field, std::string& estimate_text,
                  std::string& prev_text, int& slider, int estimate_slider, int prev_slider) {
  if (from_prev == current) return;
  current = from_prev;
  if (!from_prev) {
    if (field.Text != estimate_text) prev_text = field.Text;
    slider = estimate_slider;
    field.Text = estimate_text;
  } else {
    if (field.Text != prev_text) estimate_text = field.Text;
    slider = prev_slider;
    field.Text = prev_text;
  }
}

}  // namespace

void ChooseZeroSource(EditorState& s, bool from_prev) {
  const auto channel = [&](const std::string& t, double fallback) {
    return std::clamp(static_cast<int>(std::lround(ParseNumber(t).value_or(fallback))), 1, s.ZeroSliderMax);
  };
  ChooseSource(from_prev, s.ZeroFromPrev, s.Zero, s.ZeroEstimateText, s.ZeroPrevText, s.ZeroSlider,
               channel(s.ZeroEstimateText, 1), channel(NumberText(s.ZeroPrev), 1));
}

void ChooseBackgrSource(EditorState& s, bool from_prev) {
  const auto pos = [&](const std::string& t, double fallback) {
    return std::clamp(-static_cast<int>(std::lround(ParseNumber(t).value_or(fallback))), s.BackgrSliderMin, 0);
  };
  ChooseSource(from_prev, s.BackgrFromPrev, s.Background, s.BackgrEstimateText, s.BackgrPrevText,
               s.BackgrSlider, pos(s.BackgrEstimateText, 0), pos(NumberText(s.BackgrPrev), 0));
}

SampleControls SampleControlsOf(const EditorState& s) {
  SampleControls c;
  if (s.Model == ModelKind::Etla) {
    c.Ok = true;
    c.ComplexChoice = false;
    return c;
  }
  const int n = s.Sample.Count;
  const bool any = n > 0;
  c.Del = c.Join = c.Sort = c.Move = any;
  c.Split = any && n < kMaxSampleRows;
  c.Ok = any || s.CalcMode == CalcMode::Auto;
  if (IsTrapping(s.Model)) {
    c.Del = c.Split = c.Join = c.Move = false;
    c.ComplexChoice = false;
    c.ModelFields = true;
    c.ModelPar2 = s.Model != ModelKind::Stm;
  }
  for (int k = 1; k <= n; ++k) c.ShowDispersionHeading = c.ShowDispersionHeading || s.Sample.row(k).Dispersed;
  return c;
}

RowControls SampleRowControlsOf(const EditorState& s, int k) {
  RowControls c;
  if (s.Model == ModelKind::Etla || k < 1 || k > s.Sample.Count) return c;
  const ComponentRow& row = s.Sample.row(k);
  c.Shown = true;
  c.DispersionShown = row.Dispersed;
  if (IsTrapping(s.Model) && k <= 2) {
    c.FixIntensityEnabled = false;  // the model gives these intensities
    return c;
  }
  c.IntensityEditable = row.FixIntensity;
  return c;
}

RowControls ComplexRowControlsOf(const EditorState& s) {
  RowControls c;
  if (s.Model == ModelKind::Etla || IsTrapping(s.Model) || !s.ComplexPresent) return c;
  c.Shown = true;
  c.IntensityEditable = s.ComplexContribution.Fixed;
  return c;
}

RowControls SourceRowControlsOf(const EditorState& s, int k) {
  RowControls c;
  if (k < 1 || k > s.Source.Count) return c;
  c.Shown = true;
  c.IntensityEditable = k > 1 && s.Source.row(k).FixIntensity;
  c.FixIntensityEnabled = k > 1;
  return c;
}

ResolutionRowControls ResolutionRowControlsOf(const EditorState& s, int k) {
  ResolutionRowControls c;
  if (k < 1 || k > s.EsgCount) return c;
  c.Shown = true;
  const bool first = k == 1;
  c.FractionEditable = c.FixFractionEnabled = !first;
  c.ShiftEditable = c.FixShiftEnabled = !first;
  c.LeftShown = s.esg(k).LeftOn;
  c.RightShown = s.esg(k).RightOn;
  return c;
}

ZeroControls ZeroControlsOf(const EditorState& s) { return {!s.ZeroFromPrev, !s.BackgrFromPrev}; }

// --- OK ----------------------------------------------------------------------

namespace {

struct Normalisation {
  double Fixed = 0, Free = 0;
  bool AnyFree = false;
};

// Free values share what the fixed ones leave of 100 %. With nothing to share out
// and nothing left over the free ones stay 0; otherwise the caller refuses first.
bool CanNormalise(const Normalisation& n) {
  return !n.AnyFree || n.Free != 0 || RoundHalfEven(n.Fixed) >= 100;
}

template <class Get, class Fixed, class Set>
void Normalise(int count, Get get, Fixed fixed, Set set) {
  double f = 0, sum = 0;
  for (int k = 1; k <= count; ++k) (fixed(k) ? f : sum) += get(k);
  for (int k = 1; k <= count; ++k)
    if (!fixed(k)) set(k, sum != 0 ? (100 - f) * get(k) / sum : 0.0);
}

void StoreSource(const EditorState& s, TParamRecord& r) {
  r.SourceContr = ParseNumber(s.Source.Contribution.Text).value_or(0);
  r.FixSourceContr = s.Source.Contribution.Fixed;
  if (r.SourceContr > 0) {
    r.NbSource = s.Source.Count;
    for (int k = 1; k <= s.Source.Count; ++k) {
      const SourceRow& row = s.Source.row(k);
      r.SourceInts[k] = ParseNumber(row.Intensity).value_or(row.FixIntensity ? 0 : 10);
      r.FixSourceInts[k] = row.FixIntensity;
      r.SourceTau[k] = ParseNumber(row.Lifetime).value_or(0);
      r.FixSourceTau[k] = row.FixLifetime;
    }
  } else {
    r.NbSource = 0;
  }
}

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kAboveZero = std::numeric_limits<double>::denorm_min();
constexpr const char* kPercentLimit = "from 0 to 100 %";

std::optional<EditorOutcome> Limit(EditorPage page, const std::string& field, const std::string& text, double lo,
                                   double hi, std::string_view what, std::string_view unit, std::string_view limit) {
  return OutsideLimits(page, field, text, lo, hi, what, unit, limit);
}

IntensityLimit TypedIntensity(const ComponentRow& row) {
  return row.FixIntensity ? IntensityLimit::NotNegative : IntensityLimit::Percent;
}

// Rates and lengths of the trapping models: the editor's intensities of a
// negative one are a sum above 100 %, which names the wrong value.
std::optional<EditorOutcome> LimitModelFields(const EditorState& s) {
  const auto notNegative = [](const char* field, const ValueField& f, const char* what, const char* unit) {
    return Limit(EditorPage::Sample, field, f.Text, 0, kInf, what, unit, "0 or above");
  };
  switch (s.Model) {
    case ModelKind::Stm:
      return notNegative("model.par1", s.ModelPar1, "trapping rate kappa1", "1/ns");
    case ModelKind::ThreeStm:
      if (auto o = notNegative("model.par1", s.ModelPar1, "trapping rate kappa1", "1/ns")) return o;
      return notNegative("model.par2", s.ModelPar2, "trapping rate kappa2", "1/ns");
    case ModelKind::Dtm:
      if (auto o = notNegative("model.par1", s.ModelPar1, "alpha", "")) return o;
      return notNegative("model.par2", s.ModelPar2, "diffusion length L+", "nm");
    default:
      return std::nullopt;
  }
}

EditorOutcome CheckSample(EditorState& s, TParamRecord& r, const TrappingFormulas& formulas) {
  const bool trapping = IsTrapping(s.Model);
  if (trapping) {
    r.ComplexOn = 0;
    s.ComplexPresent = false;
  }
  if (auto o = LimitModelFields(s)) return *o;
  Normalisation n;
  for (int k = 1; k <= s.Sample.Count; ++k) {
    const ComponentRow& row = s.Sample.row(k);
    const auto i = ParseNumber(row.Intensity);
    if (!i && row.FixIntensity)
      return EditorOutcome::Focus(EditorPage::Sample, RowField("sample", k, "intensity"));
    if (row.FixIntensity) {
      n.Fixed += *i;
    } else {
      n.AnyFree = true;
      n.Free += i.value_or(10);
    }
    const auto t = ParseNumber(row.Lifetime);
    if (!t) return EditorOutcome::Focus(EditorPage::Sample, RowField("sample", k, "lifetime"));
    double d = 0;
    if (row.Dispersed) {
      const auto v = ParseNumber(row.Dispersion);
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
  if (RoundHalfEven(n.Fixed) > 100)
    return EditorOutcome::Message(EditorPage::Sample, "", kSampleFixedSumMessage);
  if (!trapping && !CanNormalise(n))
    return EditorOutcome::Message(EditorPage::Sample, "", kSampleFreeZeroMessage);

  if (s.ComplexShown && s.ComplexPresent) {
    if (!ParseNumber(s.ComplexContribution.Text) && s.ComplexContribution.Fixed)
      return EditorOutcome::Focus(EditorPage::Sample, "complex.contribution");
    if (auto o = Limit(EditorPage::Sample, "complex.contribution", s.ComplexContribution.Text, 0, 100,
                       "complex contribution", "%", kPercentLimit))
      return *o;
    for (int k = 1; k <= s.Complex.Count; ++k) {
      const ComponentRow& it = s.Complex.item(k);
      const auto name = [k](const char* f) { return RowField("complex.items", k, f); };
      if (!ParseNumber(it.Intensity)) return EditorOutcome::Focus(EditorPage::Complex, name("fraction"));
      if (!ParseNumber(it.Lifetime)) return EditorOutcome::Focus(EditorPage::Complex, name("lifetime"));
      if (it.Dispersed && !ParseNumber(it.Dispersion))
        return EditorOutcome::Focus(EditorPage::Complex, name("dispersion"));
      // The last fraction is the rest of 100 %; the complex window's check speaks of it.
      if (auto o = RowLimits(EditorPage::Complex, "complex.items", k, it, "fraction",
                             k < s.Complex.Count ? TypedIntensity(it) : IntensityLimit::None))
        return *o;
    }
  }
  if (!s.ComplexPresent) r.NbCompx = 0;

  if (trapping) {
    if (!ParseNumber(s.ModelField.Text)) return EditorOutcome::Focus(EditorPage::Sample, "model.field");
    if (!ParseNumber(s.ModelPar1.Text)) return EditorOutcome::Focus(EditorPage::Sample, "model.par1");
    if (s.Model != ModelKind::Stm && !ParseNumber(s.ModelPar2.Text))
      return EditorOutcome::Focus(EditorPage::Sample, "model.par2");
    if (formulas.Check) {
      const auto num = [](const std::string& t) { return ParseNumber(t).value_or(0); };
      const auto why = formulas.Check(s.Model, num(s.ModelField.Text), num(s.ModelPar1.Text),
                                      num(s.ModelPar2.Text), num(s.Sample.row(1).Lifetime),
                                      num(s.Sample.row(2).Lifetime), r.KeyValue);
      if (why) return EditorOutcome::Message(EditorPage::Sample, "model.field", *why);
    }
  }
  return EditorOutcome::Accept();
}

EditorOutcome CheckSource(EditorState& s, EditorQuestions& questions) {
  const auto contr = ParseNumber(s.Source.Contribution.Text);
  if (!contr) return EditorOutcome::Focus(EditorPage::Source, "source.contribution");
  // A negative one would be asked about as if it were 0.
  if (auto o = Limit(EditorPage::Source, "source.contribution", s.Source.Contribution.Text, 0, 100,
                     "source contribution", "%", kPercentLimit))
    return *o;
  if (*contr > 0) {
    Normalisation n;
    for (int k = 1; k <= s.Source.Count; ++k) {
      const SourceRow& row = s.Source.row(k);
      const auto i = ParseNumber(row.Intensity);
      const std::string field = RowField("source.components", k, "intensity");
      if (!i && row.FixIntensity) return EditorOutcome::Focus(EditorPage::Source, field);
      if (!ParseNumber(row.Lifetime))
        return EditorOutcome::Focus(EditorPage::Source, RowField("source.components", k, "lifetime"));
      // The first one is the rest of 100 %, a fixed one above 100 % is the sum check's.
      if (k > 1)
        if (auto o = Limit(EditorPage::Source, field, row.Intensity, 0, row.FixIntensity ? kInf : 100,
                           "source intensity", "%", row.FixIntensity ? "0 or above" : kPercentLimit))
          return *o;
      if (auto o = Limit(EditorPage::Source, RowField("source.components", k, "lifetime"), row.Lifetime, kAboveZero,
                         kInf, "source lifetime", "ns", "above 0"))
        return *o;
      // The first one is normalised as a free one whatever its box says.
      if (row.FixIntensity && k > 1) {
        n.Fixed += *i;
      } else {
        n.AnyFree = true;
        n.Free += i.value_or(row.FixIntensity ? 0 : 10);
      }
    }
    double fixed_sum = 0;
    for (int k = 1; k <= s.Source.Count; ++k)
      if (s.Source.row(k).FixIntensity) fixed_sum += ParseNumber(s.Source.row(k).Intensity).value_or(0);
    if (RoundHalfEven(fixed_sum) > 100)
      return EditorOutcome::Message(EditorPage::Source, "", kSourceFixedSumMessage);
    if (!CanNormalise(n)) return EditorOutcome::Message(EditorPage::Source, "", kSourceFreeZeroMessage);
  } else if (s.Source.Count != 0) {
    s.Page = EditorPage::Source;
    if (!questions.Confirm(kSourceIgnoredQuestion))
      return EditorOutcome::Message(EditorPage::Source, "source.contribution", kSourceIgnoredQuestion);
  }
  return EditorOutcome::Accept();
}

EditorOutcome CheckResolution(const EditorState& s, const TParamRecord& r) {
  // Times and shifts are judged by the spectrum they are to describe, when one is loaded.
  const bool spectrum = r.NbChan > 0 && r.Calibr > 0;
  const double span = spectrum ? r.NbChan * r.Calibr : kInf;
  const double channels = spectrum ? r.NbChan : kInf;
  const std::string spanLimit = "from 0 to " + ShortNumber(span) + " ns, the time the spectrum spans";
  const std::string shiftLimit =
      "from -" + ShortNumber(channels) + " to " + ShortNumber(channels) + " channels, the spectrum's channel count";
  double others = 0;
  for (int k = 1; k <= s.EsgCount; ++k) {
    const ResolutionRow& row = s.esg(k);
    const auto bad = [&](const ValueField& f) { return !ParseNumber(f.Text); };
    const auto name = [k](const char* f) { return RowField("resolution.components", k, f); };
    const auto focus = [&](const char* f) { return EditorOutcome::Focus(EditorPage::Resolution, name(f)); };
    if (bad(row.Fraction)) return focus("fraction");
    if (k > 1 && bad(row.Shift)) return focus("shift");
    if (bad(row.Fwhm)) return focus("fwhm");
    if (row.LeftOn && bad(row.TauLeft)) return focus("tau_left");
    if (row.RightOn && bad(row.TauRight)) return focus("tau_right");

    const auto limit = [&](const char* f, const ValueField& v, double lo, double hi, const char* what,
                           const char* unit, std::string_view text) {
      return Limit(EditorPage::Resolution, name(f), v.Text, lo, hi, what, unit, text);
    };
    if (k > 1) {
      if (auto o = limit("fraction", row.Fraction, 0, 100, "resolution fraction", "%", kPercentLimit)) return *o;
      others += *ParseNumber(row.Fraction.Text);
      if (auto o = limit("shift", row.Shift, -channels, channels, "shift", "channels", shiftLimit)) return *o;
    }
    if (auto o = limit("fwhm", row.Fwhm, 0, span, "FWHM", "ns", spanLimit)) return *o;
    if (row.LeftOn)
      if (auto o = limit("tau_left", row.TauLeft, 0, span, "left tail", "ns", spanLimit)) return *o;
    if (row.RightOn)
      if (auto o = limit("tau_right", row.TauRight, 0, span, "right tail", "ns", spanLimit)) return *o;
  }
  // The first fraction is the rest of 100 %.
  if (RoundHalfEven(others) > 100) {
    return EditorOutcome::Message(
        EditorPage::Resolution, RowField("resolution.components", 2, "fraction"),
        "The resolution fractions of components 2 to " + std::to_string(s.EsgCount) + " add up to " +
            ShortNumber(others) + " %; the first one, the rest of 100 %, would be below 0");
  }
  return EditorOutcome::Accept();
}

// The zero channel and the background, judged by the spectrum loaded.
std::optional<EditorOutcome> LimitZeroPage(const EditorState& s, const TParamRecord& r) {
  if (r.NbChan > 0) {
    if (auto o = Limit(EditorPage::Zero, "zero.value", s.Zero.Text, 0, r.NbChan, "zero channel", "",
                       "from 0 to " + std::to_string(r.NbChan) + ", the spectrum's channels"))
      return o;
  }
  if (s.PeakCount > 0) {
    if (auto o = Limit(EditorPage::Zero, "background.value", s.Background.Text, 0, s.PeakCount, "background",
                       "counts", "from 0 to " + ShortNumber(s.PeakCount) + " counts, the spectrum's highest count"))
      return o;
  }
  return std::nullopt;
}

struct RowSlot {
  std::uint8_t& FixIntensity;
  double& Tau;
  std::uint8_t& FixTau;
  double& Sigma;
  std::uint8_t& FixSigma;
};

// A discrete row shows and stores a dispersion of 0, not fixed.
void WriteRow(ComponentRow& row, RowSlot slot) {
  slot.FixIntensity = row.FixIntensity;
  slot.Tau = ParseNumber(row.Lifetime).value_or(0);
  slot.FixTau = row.FixLifetime;
  if (!row.Dispersed) row.Dispersion = "0";
  slot.Sigma = row.Dispersed ? ParseNumber(row.Dispersion).value_or(0) : 0;
  slot.FixSigma = row.Dispersed && row.FixDispersion;
}

void WriteSample(EditorState& s, TParamRecord& r) {
  const bool trapping = IsTrapping(s.Model);
  r.NbComp = s.Sample.Count;
  for (int k = 1; k <= s.Sample.Count; ++k) {
    ComponentRow& row = s.Sample.row(k);
    if (trapping && k <= 2)
      r.Ints[k] = k == 1 ? 100 : 0;
    else
      r.Ints[k] = ParseNumber(row.Intensity).value_or(row.FixIntensity ? 0 : 10);
    WriteRow(row, {r.FixInts[k], r.Tau[k], r.FixTau[k], r.Sigma[k], r.FixSigma[k]});
    if (k <= 14) r.SigmaOn[k] = row.Dispersed;
  }
  // The choice sets the flag as soon as it changes, shown window or not.
  r.ComplexOn = s.ComplexPresent;
  if (!s.ComplexShown) return;
  if (!s.ComplexPresent) {
    r.NbCompx = 0;
    return;
  }
  const auto contr = ParseNumber(s.ComplexContribution.Text);
  r.CompxContr = contr && *contr > 0 ? *contr : 10;
  r.FixCompxContr = s.ComplexContribution.Fixed;
  r.NbCompx = s.Complex.Count;
  for (int k = 1; k <= s.Complex.Count; ++k) {
    ComponentRow& it = s.Complex.item(k);
    r.CompxFract[k] = ParseNumber(it.Intensity).value_or(it.FixIntensity ? 0 : 10);
    WriteRow(it, {r.FixCompxFract[k], r.CompxTau[k], r.FixCompxTau[k], r.CompxSigma[k], r.FixCompxSigma[k]});
    r.CompxSigmaOn[k] = it.Dispersed;
  }
}

void WriteModelQuantities(const EditorState& s, TParamRecord& r) {
  r.FreeTau = 0;
  r.DevFreeTau() = 0;
  r.FixFreeTau() = 0;
  const auto num = [](const ValueField& f) { return ParseNumber(f.Text).value_or(0); };
  switch (s.Model) {
    case ModelKind::Dtm:
      r.ModelPar1 = num(s.ModelPar1);
      r.FixModelPar1 = s.ModelPar1.Fixed;
      r.ModelPar2 = num(s.ModelPar2);
      r.FixModelPar2 = s.ModelPar2.Fixed;
      break;
    case ModelKind::ThreeStm:
    case ModelKind::Stm:
      r.FreeTau = num(s.ModelField);
      r.FixFreeTau() = s.ModelField.Fixed;
      r.ModelPar1 = num(s.ModelPar1);
      r.FixModelPar1 = s.ModelPar1.Fixed;
      if (s.Model == ModelKind::ThreeStm) {
        r.ModelPar2 = num(s.ModelPar2);
        r.FixModelPar2 = s.ModelPar2.Fixed;
      } else {
        r.ModelPar2 = 0;
        r.FixModelPar2 = 1;
      }
      break;
    default: break;
  }
}

void WriteResolution(const EditorState& s, TParamRecord& r, TailSwitches& tails) {
  r.NbESG = s.EsgCount;
  for (int k = 1; k <= 15; ++k) {
    r.ESGFract[k] = r.ESGShift[k] = r.FWHM[k] = 0;
    r.DevESGFract[k] = r.DevESGShift[k] = r.DevFWHM[k] = 0;
    r.FixESGFract[k] = r.FixESGShift[k] = r.FixFWHM[k] = 1;
  }
  for (int k = 1; k <= 6; ++k) r.LeftTailOn(k) = r.RightTailOn(k) = 0;
  tails = TailSwitches{};
  const auto num = [](const ValueField& f) { return ParseNumber(f.Text).value_or(0); };
  const auto tail = [](double v) { return v == 0 ? 0.001 : v; };
  for (int k = 1; k <= s.EsgCount; ++k) {
    const ResolutionRow& row = s.esg(k);
    r.ESGFract[k] = num(row.Fraction);
    r.ESGShift[k] = num(row.Shift);
    r.FWHM[k] = num(row.Fwhm);
    if (row.LeftOn) r.TauLeft(k) = tail(num(row.TauLeft));
    if (row.RightOn) r.TauRight(k) = tail(num(row.TauRight));
    r.FixESGFract[k] = row.Fraction.Fixed;
    r.FixESGShift[k] = row.Shift.Fixed;
    r.FixFWHM[k] = row.Fwhm.Fixed;
    r.FixTauLeft(k) = row.LeftOn ? row.TauLeft.Fixed : 1;
    r.FixTauRight(k) = row.RightOn ? row.TauRight.Fixed : 1;
    tails.Left[static_cast<std::size_t>(k - 1)] = row.LeftOn;
    tails.Right[static_cast<std::size_t>(k - 1)] = row.RightOn;
    r.LeftTailOn(k) = row.LeftOn;
    r.RightTailOn(k) = row.RightOn;
  }
}

void CleanUp(TParamRecord& r) {
  for (int k = 1; k <= 14; ++k)
    if (!r.SigmaOn[k]) r.Sigma[k] = r.DevSigma[k] = 0;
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

EditorOutcome AcceptEditor(EditorState& s, TParamRecord& r, const VecType& counts,
                           EditorQuestions& questions, TailSwitches& tails,
                           const TrappingFormulas& formulas) {
  const bool etla = s.Model == ModelKind::Etla;
  const bool sample_page = !etla && s.CalcMode != CalcMode::Auto;

  if (sample_page)
    if (auto o = CheckSample(s, r, formulas); !o.Accepted) return o;
  StoreSource(s, r);
  if (auto o = CheckSource(s, questions); !o.Accepted) return o;
  if (auto o = CheckResolution(s, r); !o.Accepted) return o;
  if (!ParseNumber(s.Zero.Text)) return EditorOutcome::Focus(EditorPage::Zero, "zero.value");
  if (!ParseNumber(s.Background.Text)) return EditorOutcome::Focus(EditorPage::Zero, "background.value");
  if (!ParseNumber(s.Distortion.Text)) return EditorOutcome::Focus(EditorPage::Zero, "distortion.value");
  if (auto o = LimitZeroPage(s, r)) return *o;
  if (etla)
    if (auto o = ReadEtlaPanel(s.Etla, r); !o.Accepted) return o;

  if (sample_page) WriteSample(s, r);
  if (!etla) WriteModelQuantities(s, r);

  const int n = std::clamp(static_cast<int>(r.NbComp), 0, 15);
  Normalise(
      n, [&](int k) { return r.Ints[k]; }, [&](int k) { return r.FixInts[k] != 0; },
      [&](int k, double v) { r.Ints[k] = v; });

  StoreSource(s, r);
  const int ns = std::clamp(static_cast<int>(r.NbSource), 0, kMaxSourceRows);
  Normalise(
      ns, [&](int k) { return r.SourceInts[k]; }, [&](int k) { return k > 1 && r.FixSourceInts[k] != 0; },
      [&](int k, double v) { r.SourceInts[k] = v; });
  bool others_fixed = true;
  for (int k = 2; k <= ns; ++k) others_fixed = others_fixed && r.FixSourceInts[k];
  r.FixSourceInts[1] = ns <= 1 || others_fixed;

  WriteResolution(s, r, tails);

  r.Zero = *ParseNumber(s.Zero.Text);
  r.Backgr = *ParseNumber(s.Background.Text);
  r.Distort = *ParseNumber(s.Distortion.Text);
  r.FixBackgr = s.Background.Fixed;
  r.FixZero = s.Zero.Fixed;
  r.FixDistort = s.Distortion.Fixed;

  if (!etla) CleanUp(r);

  double total = 0;
  const int last = std::min(static_cast<int>(r.LastChan), static_cast<int>(counts.size()) - 1);
  for (int k = std::max(1, static_cast<int>(r.FirstChan)); k <= last; ++k) total += counts[static_cast<std::size_t>(k)];
  r.TotalCounts = total;
  r.BkgrToSignal = total > 0 ? (r.LastChan - r.FirstChan) * r.Backgr / total : 0;
  return EditorOutcome::Accept();
}

}  // namespace vor
