// The fit parameter table: loading, packing and unpacking in one fixed order.

#include "fit/parameter_table.h"

#include <algorithm>
#include <cmath>

#include "model/components.h"
#include "model/resolution.h"
#include "model/trapping.h"

namespace vor {

namespace {

// How a value enters and leaves the vector.
enum class Rule {
  AsIs,     // signed quantities (distortion, zero shift, ESG shift)
  Abs,      // made non-negative in the vector and when unpacked
  AbsBoth,  // also replaced by its absolute value in the context when packed
  Kappa,    // AbsBoth, and a kappa above 250 restarts at 1
};

bool IsDiffusion(const TModelContext& c) { return c.Trap.Dtm && !c.Trap.Trap && !c.Etla.On; }
bool IsTrapping(const TModelContext& c) { return c.Trap.Trap && !c.Etla.On; }
bool HasSecondPhase(const TEtlaModel& e) { return e.Kind == 1 || e.Kind == 3; }

// Calls visit(kind, index, value, fixed, step, rule) for every quantity of
// rows 2 to 11 in table order. One walk serves packing and unpacking, so the
// two can never disagree about the order.
template <class Visit>
void WalkNonLinear(TModelContext& c, Visit&& visit) {
  const double w = c.Calibr;
  auto tauStep = [w](double v) { return std::abs(v) * 5e-4 + w * 0.005; };

  for (int k = 1; k <= c.Source.Count; ++k)
    visit(FitEntryKind::SourceTau, k, c.Source.Tau[k], c.Source.FixTau[k], tauStep(c.Source.Tau[k]),
          Rule::Abs);
  for (int k = 1; k <= c.Sample.Count; ++k)
    visit(FitEntryKind::SampleTau, k, c.Sample.Tau[k], c.Sample.FixTau[k], tauStep(c.Sample.Tau[k]),
          Rule::Abs);
  if (!c.Etla.On)
    for (int k = 1; k <= c.Sample.Count; ++k)
      visit(FitEntryKind::SampleSigma, k, c.Sample.Sigma[k], c.Sample.FixSigma[k],
            std::abs(c.Sample.Sigma[k]) * 0.005 + 0.02, Rule::Abs);
  visit(FitEntryKind::Distortion, 0, c.Distort, c.FixDistort, w * 0.01, Rule::AsIs);

  auto modelStep = [](double v) { return std::abs(v) * 1e-4 + 2e-4; };
  if (IsDiffusion(c)) {
    visit(FitEntryKind::Alpha, 0, c.Trap.ModelPar1, c.Trap.FixModelPar1, modelStep(c.Trap.ModelPar1),
          Rule::AbsBoth);
    visit(FitEntryKind::LPlus, 0, c.Trap.ModelPar2, c.Trap.FixModelPar2, modelStep(c.Trap.ModelPar2),
          Rule::AbsBoth);
  }
  if (IsTrapping(c)) {
    visit(FitEntryKind::Kappa1, 0, c.Trap.ModelPar1, c.Trap.FixModelPar1, modelStep(c.Trap.ModelPar1),
          Rule::Kappa);
    visit(FitEntryKind::Kappa2, 0, c.Trap.ModelPar2, c.Trap.FixModelPar2, modelStep(c.Trap.ModelPar2),
          Rule::Kappa);
    visit(FitEntryKind::FreeTau, 0, c.Trap.FreeTau, c.Trap.FixFreeTau,
          std::abs(c.Trap.FreeTau) * 0.001 + 2e-4, Rule::AbsBoth);
  }

  visit(FitEntryKind::ZeroShift, 0, c.ZeroShift, c.FixZero, w * 0.001, Rule::AsIs);

  const int nEsg = std::clamp(c.NbESG, 0, kMaxEsg);
  for (int k = 1; k <= nEsg; ++k) {
    TEsgComponent& g = c.Esg[k];
    visit(FitEntryKind::EsgFraction, k, g.Fraction, g.FixFraction, std::abs(g.Fraction) * 1e-4 + 1e-4,
          Rule::AbsBoth);
    visit(FitEntryKind::EsgShift, k, g.Shift, g.FixShift, w * 1e-4, Rule::AsIs);
    visit(FitEntryKind::EsgFwhm, k, g.FWHM, g.FixFWHM, std::abs(g.FWHM) * 1e-4 + 1e-4, Rule::AbsBoth);
    visit(FitEntryKind::EsgTauLeft, k, g.TauLeft, g.FixTauLeft, std::abs(g.TauLeft) * 1e-4 + 0.001,
          Rule::AbsBoth);
    visit(FitEntryKind::EsgTauRight, k, g.TauRight, g.FixTauRight,
          std::abs(g.TauRight) * 1e-4 + 0.001, Rule::AbsBoth);
  }

  if (c.Complex.On && !c.Etla.On)
    for (int k = 1; k <= c.Complex.NbCompx; ++k)
      visit(FitEntryKind::ComplexFraction, k, c.Complex.Fract[k], c.Complex.FixFract[k],
            std::abs(c.Complex.Fract[k]) * 0.001 + 0.001, Rule::AbsBoth);

  if (c.Etla.On) {
    TEtlaModel& e = c.Etla;
    auto etlaStep = [](double v) { return std::abs(v) * 1e-4 + 1e-4; };
    const int slots = std::clamp(e.PsSlots + e.LocalizingSlots, 0, 4);
    for (int k = 1; k <= slots; ++k)
      visit(FitEntryKind::EtlaR, k, e.R[k], e.FixR[k], etlaStep(e.R[k]), Rule::Abs);
    for (int k = 1; k <= slots; ++k)
      visit(FitEntryKind::EtlaInvGamma, k, e.InvGamma[k], e.FixInvGamma[k], etlaStep(e.InvGamma[k]),
            Rule::Abs);
    visit(FitEntryKind::EtlaEInf, 0, e.EInf, e.FixEInf, etlaStep(e.EInf), Rule::Abs);
    visit(FitEntryKind::EtlaEtha0, 0, e.Etha0, e.FixEtha0, etlaStep(e.Etha0), Rule::Abs);
    visit(FitEntryKind::EtlaIoIp, 0, e.IoIp, e.FixIoIp, etlaStep(e.IoIp), Rule::Abs);
    if (HasSecondPhase(e)) {
      visit(FitEntryKind::EtlaSecondPhaseTau, 0, e.SecondPhaseTau, e.FixSecondPhaseTau,
            etlaStep(e.SecondPhaseTau), Rule::Abs);
      visit(FitEntryKind::EtlaSecondPhase, 0, e.SecondPhase, e.FixSecondPhase, etlaStep(e.SecondPhase),
            Rule::Abs);
    }
  }
}

void NormalizeAfterUnpack(TModelContext& c) {
  NormalizeEsgFractions(c);
  if (c.Complex.On && !c.Etla.On) NormalizeComplexFractions(c.Complex);
}

}  // namespace

double PeakWidth(const TSpectrumFit& fit) {
  const TModelContext& c = fit.Model;
  if (fit.Counts == nullptr || !(c.Calibr > 0)) return 0;
  const VecType& y = *fit.Counts;
  const int first = std::max(c.FirstChan, 1);
  const int last = std::min(c.LastChan, static_cast<int>(y.size()) - 1);
  if (last < first) return 0;
  int top = first;
  for (int ch = first; ch <= last; ++ch)
    if (y[static_cast<std::size_t>(ch)] > y[static_cast<std::size_t>(top)]) top = ch;
  const double half = y[static_cast<std::size_t>(top)] / 2;
  if (!(half > 0)) return 0;
  int low = top, high = top;
  while (low > first && y[static_cast<std::size_t>(low - 1)] >= half) --low;
  while (high < last && y[static_cast<std::size_t>(high + 1)] >= half) ++high;
  // A peak of a channel or two (a spike) says little about the resolution's
  // width: no edge nearer than that of a peak of four channels.
  return std::max(high - low + 1, 4) * c.Calibr;
}

EntryRange RangeOfEntry(const TModelContext& c, FitEntryKind kind, double highestCount, double peakWidth,
                        double start) {
  // The edges come from the spectrum, never from a fitted value: an edge that
  // followed a width would move out with it from one fit to the next. A
  // resolution component wider than five times the spectrum's peak, or
  // shifted by more than three of its widths, stands in for something else
  // (the background, a long tail); without a peak, the analysed time range
  // and the spectrum's channels are the edges. A start beyond an edge moves
  // it, so that a value the user gave is never changed by packing. The zero
  // stays in the spectrum. Lifetimes and rates have none: one that runs
  // beyond what the model calculates is no result (RunOffReason), which a
  // value held at an edge would hide.
  const double span = std::max(1, c.LastChan - c.FirstChan + 1) * c.Calibr;
  switch (kind) {
    case FitEntryKind::EsgFwhm:
    case FitEntryKind::EsgTauLeft:
    case FitEntryKind::EsgTauRight: {
      if (!(peakWidth > 0)) return {0, std::max(span, std::abs(start)), "the analysed time range"};
      return {0, std::max(std::min(span, 5 * peakWidth), std::abs(start)), "five widths of the spectrum's peak"};
    }
    case FitEntryKind::EsgShift: {
      if (!(c.Calibr > 0)) return {};
      const double channels = std::max(c.NbChan, 1);
      if (!(peakWidth > 0)) {
        const double most = std::max(channels, std::abs(start));
        return {-most, most, "the spectrum's channels"};
      }
      const double most = std::max({3 * peakWidth / c.Calibr, 10.0, std::abs(start)});
      return {-most, most, "three widths of the spectrum's peak"};
    }
    case FitEntryKind::ZeroShift:
      return {(1 - c.Zero) * c.Calibr, (std::max(c.NbChan, 1) - c.Zero) * c.Calibr, "the spectrum's channels"};
    case FitEntryKind::Background:
      if (!(highestCount > 0)) return {};
      return {0, highestCount, "the highest count of the range"};
    default:
      return {};
  }
}

void PackParameters(TSpectrumFit& fit) {
  TModelContext& c = fit.Model;
  fit.X.clear();
  fit.Steps.clear();
  fit.Entries.clear();
  fit.Ranges.clear();

  const int nLinear = LinearParameterCount(c);
  fit.NbLinear = nLinear;
  c.NbLinear = nLinear;
  std::vector<double> lin(static_cast<std::size_t>(std::max(nLinear, 1)), 0.0);
  PackLinearParameters(c, lin);
  for (int j = 1; j <= nLinear; ++j) {
    fit.X.push_back(std::abs(lin[j - 1]));
    fit.Steps.push_back(c.TotalArea * 1e-4);
    fit.Entries.push_back({FitEntryKind::Linear, j});
    fit.Ranges.emplace_back();
  }

  const double peakWidth = PeakWidth(fit);
  WalkNonLinear(c, [&](FitEntryKind kind, int index, double& value, bool fixed, double step, Rule rule) {
    if (fixed) return;
    if (static_cast<int>(fit.X.size()) >= kMaxFitParameters) return;
    if (rule == Rule::Kappa && value > 250) value = 1.0;
    if (rule == Rule::Kappa || rule == Rule::AbsBoth) value = std::abs(value);
    const double v = rule == Rule::AsIs ? value : std::abs(value);
    fit.X.push_back(v);
    fit.Steps.push_back(step);
    fit.Entries.push_back({kind, index});
    fit.Ranges.push_back(RangeOfEntry(c, kind, 0, peakWidth, v));
  });

  fit.FirstStageAccuracy.assign(fit.Steps.begin() + nLinear, fit.Steps.end());
  fit.StartX = fit.X;
}

void UnpackParameters(TSpectrumFit& fit, std::span<const double> x, bool linear, bool nonLinear) {
  TModelContext& c = fit.Model;
  const int nLinear = fit.NbLinear;
  if (linear && nLinear > 0) UnpackLinearParameters(c, x.subspan(0, static_cast<std::size_t>(nLinear)));
  std::size_t k = static_cast<std::size_t>(nLinear);
  if (!nonLinear) return;
  WalkNonLinear(c, [&](FitEntryKind kind, int index, double& value, bool fixed, double, Rule rule) {
    if (fixed || k >= x.size()) return;
    // A free quantity beyond the vector's limit was not packed; it must not
    // take the entry of the next one (or of the appended background).
    if (k < fit.Entries.size() && (fit.Entries[k].Kind != kind || fit.Entries[k].Index != index)) return;
    const EntryRange range = k < fit.Ranges.size() ? fit.Ranges[k] : EntryRange{};
    const double v = x[k++];
    value = std::clamp(rule == Rule::AsIs ? v : std::abs(v), range.Low, range.High);
  });
  NormalizeAfterUnpack(c);
  // The background is the last entry in the second stage.
  if (k < x.size() && k < fit.Entries.size() && fit.Entries[k].Kind == FitEntryKind::Background) {
    const EntryRange range = k < fit.Ranges.size() ? fit.Ranges[k] : EntryRange{};
    c.Backgr = std::clamp(std::abs(x[k]), range.Low, range.High);
  }
}

namespace {

// The ETLA model: a plain list of NbComp entries without dispersions; the
// slot quantities are kept in the record's complex and dispersion arrays.
void LoadEtlaComponents(TModelContext& c, const TParamRecord& r) {
  TComponentGroup& s = c.Sample;
  TEtlaModel& e = c.Etla;
  e.On = true;
  e.Kind = std::clamp(static_cast<int>(r.EtlaKind()), 0, 4);
  e.PlainSlots = EtlaPlainSlots(r);
  e.LocalizingSlots = EtlaLocalizingSlots(r);
  // Slots 1..4 only: Sigma[5..9] of the record hold the shared Ps quantities.
  e.PsSlots = std::clamp(EtlaPsSlots(r), 0, 2);
  e.LocalizingSlots = std::clamp(e.LocalizingSlots, 0, 4 - e.PsSlots);
  s.Count = std::clamp(static_cast<int>(r.NbComp), 0, kMaxGroup);
  for (int k = 1; k <= s.Count; ++k) {
    s.Tau[k] = r.Tau[k];
    s.Ints[k] = r.Ints[k];
    s.FixTau[k] = r.FixTau[k] != 0;
    s.FixInts[k] = r.FixInts[k] != 0;
    s.FixSigma[k] = true;
  }
  const int slots = e.PsSlots + e.LocalizingSlots;
  for (int k = 1; k <= slots; ++k) {
    e.R[k] = r.CompxTau[k];
    e.FixR[k] = r.FixCompxTau[k] != 0;
    e.InvGamma[k] = r.Sigma[k];
    e.FixInvGamma[k] = r.FixSigma[k] != 0;
  }
  e.EInf = r.EthaInf();
  e.FixEInf = r.FixEthaInf() != 0;
  e.Etha0 = r.Etha0();
  e.FixEtha0 = r.FixEtha0() != 0;
  e.IoIp = r.IoIp();
  e.FixIoIp = r.FixIoIp() != 0;
  e.SecondPhase = r.SecondPhase();
  e.FixSecondPhase = r.FixSecondPhase() != 0;
  e.SecondPhaseTau = r.SecondPhaseTau();
  e.FixSecondPhaseTau = r.FixSecondPhaseTau() != 0;
}

// The complex's components first, then the plain ones, as one sample list.
void LoadSampleComponents(TModelContext& c, const TParamRecord& r) {
  TComponentGroup& s = c.Sample;
  int n = 0;
  if (r.ComplexOn != 0) {
    c.Complex.On = true;
    c.Complex.NbCompx = std::clamp(static_cast<int>(r.NbCompx), 0, kMaxGroup);
    for (int k = 1; k <= c.Complex.NbCompx; ++k) {
      ++n;
      const bool on = r.CompxSigmaOn[k] != 0;
      s.Tau[n] = r.CompxTau[k];
      s.Sigma[n] = on ? r.CompxSigma[k] : 0.0;
      s.SigmaOn[n] = on;
      s.FixTau[n] = r.FixCompxTau[k] != 0;
      s.FixSigma[n] = !on || r.FixCompxSigma[k] != 0;
      s.Ints[n] = k == 1 ? r.CompxContr : 0.0;
      s.FixInts[n] = k == 1 ? r.FixCompxContr != 0 : true;
      c.Complex.Fract[k] = r.CompxFract[k];
      c.Complex.FixFract[k] = k == c.Complex.NbCompx || r.FixCompxFract[k] != 0;
    }
  }
  const int plain = std::clamp(static_cast<int>(r.NbComp), 0, kMaxGroup - n);
  for (int j = 1; j <= plain; ++j) {
    ++n;
    const bool on = j <= 14 && r.SigmaOn[j] != 0;
    s.Tau[n] = r.Tau[j];
    s.Ints[n] = r.Ints[j];
    s.Sigma[n] = on ? r.Sigma[j] : 0.0;
    s.SigmaOn[n] = on;
    s.FixTau[n] = r.FixTau[j] != 0;
    s.FixInts[n] = r.FixInts[j] != 0;
    s.FixSigma[n] = !on || r.FixSigma[j] != 0;
  }
  s.Count = n;
  DispersionToLogNormal(s);
  if (c.Complex.On) NormalizeComplexFractions(c.Complex);
}

void LoadSourceComponents(TModelContext& c, const TParamRecord& r) {
  TComponentGroup& src = c.Source;
  src.Count = std::clamp(static_cast<int>(r.NbSource), 0, 5);
  for (int k = 1; k <= kMaxGroup; ++k) {
    src.Tau[k] = r.SourceTau[k];  // every slot, so the write-back keeps them
    src.FixTau[k] = true;
    src.FixInts[k] = true;
    src.FixSigma[k] = true;
  }
  for (int k = 1; k <= src.Count; ++k) {
    src.Ints[k] = r.SourceInts[k];
    src.FixTau[k] = r.FixSourceTau[k] != 0;
    src.FixInts[k] = r.FixSourceInts[k] != 0;
  }
  c.SourceContr = src.Count > 0 ? r.SourceContr : 0.0;
  c.FixSourceContr = r.FixSourceContr != 0;
}

void LoadResolution(TModelContext& c, const TParamRecord& r) {
  c.NbESG = std::clamp(static_cast<int>(r.NbESG), 0, kMaxEsg);
  for (int k = 1; k <= c.NbESG; ++k) {
    TEsgComponent& g = c.Esg[k];
    g.FWHM = r.FWHM[k];
    g.Shift = r.ESGShift[k];
    g.Fraction = r.ESGFract[k];
    g.TauLeft = r.TauLeft(k);
    g.TauRight = r.TauRight(k);
    g.FixFWHM = r.FixFWHM[k] != 0;
    g.FixShift = r.FixESGShift[k] != 0;
    g.FixFraction = r.FixESGFract[k] != 0;
    g.FixTauLeft = r.FixTauLeft(k) != 0;
    g.FixTauRight = r.FixTauRight(k) != 0;
    g.LeftTailOn = r.LeftTailOn(k) != 0;
    g.RightTailOn = r.RightTailOn(k) != 0;
  }
  // The first component is the reference: its fraction is what the others
  // leave and its shift is the origin. Free, either would only add a direction
  // of no effect (scaling all free raw fractions, or moving with the zero
  // shift) along which the search drifts without bound.
  if (c.NbESG >= 1) {
    c.Esg[1].FixFraction = true;
    c.Esg[1].FixShift = true;
  }
  NormalizeEsgFractions(c);
}

// The trapping or diffusion model and the scale distortion.
void LoadModelParameters(TModelContext& c, const TParamRecord& r) {
  c.Trap.Trap = r.TrapModel != 0;
  c.Trap.Dtm = r.DtmModel != 0;
  c.Trap.ModelPar1 = r.ModelPar1;
  c.Trap.ModelPar2 = r.ModelPar2;
  c.Trap.FreeTau = r.FreeTau;
  c.Trap.GrainDiameter = r.KeyValue;
  c.Trap.FixModelPar1 = r.FixModelPar1 != 0;
  c.Trap.FixModelPar2 = r.FixModelPar2 != 0;
  c.Trap.FixFreeTau = r.FixFreeTau() != 0;
  c.Trap.TrapFract1 = r.TrapFract1;
  c.Trap.TrapFract2 = r.TrapFract2;
  c.Distort = r.Distort;
  c.FixDistort = r.FixDistort != 0;
}

// The zero, the background and the channel range, held within the spectrum.
void LoadRange(TModelContext& c, const TParamRecord& r, const SpectrumVectors& spectrum) {
  c.ZeroShift = 0;
  c.Backgr = r.Backgr;
  c.FixBackgr = r.FixBackgr != 0;
  c.SavedFixBackgr = c.FixBackgr;
  c.FixZero = r.FixZero != 0;
  c.Calibr = r.Calibr;
  c.Zero = r.Zero;
  c.ZeroChan = r.Zero;
  const int available = std::max(0, static_cast<int>(spectrum.Counts.size()) - 1);
  c.NbChan = std::clamp(static_cast<int>(r.NbChan), 0, std::min(available, kMaxChannels));
  c.FirstChan = std::clamp(static_cast<int>(r.FirstChan), 1, std::max(c.NbChan, 1));
  c.LastChan = std::clamp(static_cast<int>(r.LastChan), c.FirstChan, std::max(c.NbChan, 1));
}

}  // namespace

void LoadModelContext(TSpectrumFit& fit, const TParamRecord& r, SpectrumVectors& spectrum) {
  TModelContext& c = fit.Model;
  {
    // A context loaded again (the screens', a reused attempt's) keeps the
    // storage of its work vectors.
    TModelContext fresh;
    TakeWorkBuffers(fresh, c);
    c = std::move(fresh);
  }
  fit.Counts = &spectrum.Counts;
  fit.VarianceFactor = spectrum.VarianceFactor > 0 ? spectrum.VarianceFactor : 1.0;
  fit.SavedSolution.fill(0.0);
  fit.RecomputeConstantSums = true;
  fit.Dev = FitDeviations{};
  fit.ResultsComputed = false;
  fit.AutoFound = 0;

  if (r.EtlaModel != 0)
    LoadEtlaComponents(c, r);
  else
    LoadSampleComponents(c, r);
  LoadSourceComponents(c, r);
  LoadResolution(c, r);
  LoadModelParameters(c, r);
  LoadRange(c, r, spectrum);
  fit.FitLastChan = c.LastChan;

  SelectModelCurves(c);
  SizeWorkVectors(c, c.NbChan);
  BuildErfcCorrectionTable(c);
  c.RunFactor = fit.Control ? &fit.Control->RunFactor : nullptr;
}

std::string FitEntryName(const FitEntry& e) {
  const std::string n = std::to_string(e.Index);
  switch (e.Kind) {
    case FitEntryKind::Linear: return "amplitude " + n;
    case FitEntryKind::SourceTau: return "source tau " + n;
    case FitEntryKind::SampleTau: return "tau " + n;
    case FitEntryKind::SampleSigma: return "sigma " + n;
    case FitEntryKind::Distortion: return "distortion";
    case FitEntryKind::Alpha: return "alpha";
    case FitEntryKind::LPlus: return "L+";
    case FitEntryKind::Kappa1: return "kappa1";
    case FitEntryKind::Kappa2: return "kappa2";
    case FitEntryKind::FreeTau: return "tau free";
    case FitEntryKind::ZeroShift: return "zero shift";
    case FitEntryKind::EsgFraction: return "ESG fraction " + n;
    case FitEntryKind::EsgShift: return "ESG shift " + n;
    case FitEntryKind::EsgFwhm: return "ESG FWHM " + n;
    case FitEntryKind::EsgTauLeft: return "ESG tau left " + n;
    case FitEntryKind::EsgTauRight: return "ESG tau right " + n;
    case FitEntryKind::ComplexFraction: return "complex fraction " + n;
    case FitEntryKind::EtlaR: return "ETLA tau(0) " + n;
    case FitEntryKind::EtlaInvGamma: return "ETLA 1/gamma " + n;
    case FitEntryKind::EtlaEInf: return "ETLA etha(inf)";
    case FitEntryKind::EtlaEtha0: return "ETLA etha(0)";
    case FitEntryKind::EtlaIoIp: return "ETLA Io/Ip";
    case FitEntryKind::EtlaSecondPhaseTau: return "ETLA second phase tau";
    case FitEntryKind::EtlaSecondPhase: return "ETLA second phase";
    case FitEntryKind::Background: return "background";
  }
  return "?";
}

}  // namespace vor
