#include "params/etla_panel.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace vor {

const std::array<const char*, 5> kEtlaKindTexts = {
    "1 phase", "2 phases", "1 phase tau e+ = tau Ps(0)", "2 phases tau e+ = tau Ps(0)", "None"};

bool EtlaShowsPs(int kind) { return kind != kEtlaNoneKind; }
bool EtlaShowsConstrained(int kind) { return kind == 2 || kind == 3; }
bool EtlaShowsSecondPhase(int kind) { return kind == 1 || kind == 3; }
int EtlaLeadingSlots(int kind) { return kind == kEtlaNoneKind ? 0 : EtlaShowsConstrained(kind) ? 2 : 1; }

std::string EtlaInvalidMessage(const std::string& text) {
  return (text.empty() ? std::string("''") : text) + " is not a valid value";
}

namespace {

ValueField Show(double value, std::uint8_t fixed) { return {NumberText(value), fixed != 0}; }

}  // namespace

EtlaPanel FillEtlaPanel(const TParamRecord& r) {
  EtlaPanel p;
  p.Kind = std::clamp(static_cast<int>(r.EtlaKind()), 0, kEtlaNoneKind);
  p.PsInts = Show(r.Ints[1], r.FixInts[1]);
  p.PsTauInf = Show(r.Tau[1], r.FixTau[1]);
  p.PsTau0 = Show(r.CompxTau[1], r.FixCompxTau[1]);
  p.PsGamma = Show(r.Sigma[1], r.FixSigma[1]);
  p.EthaInf = Show(r.EthaInf(), r.FixEthaInf());
  p.Etha0 = Show(r.Etha0(), r.FixEtha0());
  p.Ratio = Show(r.IoIp(), r.FixIoIp());
  p.EplusInts = Show(r.Ints[2], r.FixInts[2]);
  p.SecondContr = Show(r.SecondPhase(), r.FixSecondPhase());
  p.SecondTau = Show(r.SecondPhaseTau(), r.FixSecondPhaseTau());

  int slot = EtlaLeadingSlots(p.Kind);
  p.LocalizingCount = std::clamp(EtlaLocalizingSlots(r), 0, kMaxLocalizing);
  for (int i = 0; i < p.LocalizingCount && slot < 15; ++i) {
    ++slot;
    EtlaLocalizing& c = p.Localizing[static_cast<std::size_t>(i)];
    c.Ints = Show(r.Ints[slot], r.FixInts[slot]);
    c.TauInf = Show(r.Tau[slot], r.FixTau[slot]);
    c.Tau0 = Show(r.CompxTau[slot], r.FixCompxTau[slot]);
    c.Gamma = Show(r.Sigma[slot], r.FixSigma[slot]);
  }
  p.PlainCount = std::clamp(EtlaPlainSlots(r), 0, kPlainRowPlaces);
  for (int i = 0; i < p.PlainCount && slot < 15; ++i) {
    ++slot;
    EtlaPlain& c = p.Plain[static_cast<std::size_t>(i)];
    c.Ints = Show(r.Ints[slot], r.FixInts[slot]);
    c.Tau = Show(r.Tau[slot], r.FixTau[slot]);
  }
  return p;
}

void ChooseEtlaKind(EtlaPanel& p, int kind) {
  p.Kind = std::clamp(kind, 0, kEtlaNoneKind);
  if (p.Kind == 0 || p.Kind == 1) {
    p.Etha0.Fixed = false;
    p.Etha0FixEnabled = true;
  }
}

namespace {

// Reads the fields in the panel's order, stopping at the first one that is not a
// number; the record is a scratch copy, so stopping half-way loses nothing.
class PanelReader {
 public:
  explicit PanelReader(TParamRecord& r) : r_(r) {}

  std::optional<EditorOutcome> Failure;
  double FixedSum = 0;
  bool AnyFree = false;

  double Value(const ValueField& f, const std::string& name) {
    if (Failure) return 0;
    const auto v = ParseNumber(f.Text);
    if (!v) Failure = EditorOutcome::Message(EditorPage::Sample, name, EtlaInvalidMessage(f.Text));
    return v.value_or(0);
  }
  // A free intensity is set on OK; only a fixed one is read.
  void Intensity(const ValueField& f, const std::string& name, int slot) {
    r_.FixInts[slot] = f.Fixed;
    if (!f.Fixed) {
      r_.Ints[slot] = 10;
      AnyFree = true;
      return;
    }
    r_.Ints[slot] = Value(f, name);
    // Negative ones would pass the fixed sum's check by lowering it.
    if (!Failure)
      Failure = OutsideLimits(EditorPage::Sample, name, f.Text, 0, std::numeric_limits<double>::infinity(),
                              "intensity", "%", "0 or above");
    FixedSum += r_.Ints[slot];
  }
  // tau(0) in the internal form x = tau(inf)/tau(0) - 1; a tau(0) of 0 has none.
  void Tau0(const ValueField& f, const std::string& name, int slot) {
    const double tau0 = Value(f, name);
    r_.FixCompxTau[slot] = f.Fixed;
    if (Failure) return;
    if (tau0 == 0) {
      Failure = EditorOutcome::Message(EditorPage::Sample, name, EtlaInvalidMessage(f.Text));
      return;
    }
    r_.CompxTau[slot] =
        static_cast<double>(static_cast<long double>(r_.Tau[slot]) / tau0 - 1.0L);
  }

 private:
  TParamRecord& r_;
};

}  // namespace

EditorOutcome ReadEtlaPanel(const EtlaPanel& p, TParamRecord& record) {
  TParamRecord r = record;
  for (int k = 1; k <= 9; ++k) r.Ints[k] = r.Tau[k] = r.CompxTau[k] = r.Sigma[k] = 0;
  PanelReader in(r);
  const auto value = [&](const ValueField& f, const std::string& name, double& to, std::uint8_t& fix) {
    to = in.Value(f, name);
    fix = f.Fixed;
  };

  int slot = 1;
  if (EtlaShowsPs(p.Kind)) {
    in.Intensity(p.PsInts, "etla.ps_intensity", 1);
    value(p.PsTauInf, "etla.ps_tau_inf", r.Tau[1], r.FixTau[1]);
    in.Tau0(p.PsTau0, "etla.ps_tau0", 1);
    value(p.PsGamma, "etla.ps_inv_gamma", r.Sigma[1], r.FixSigma[1]);
    slot = 2;
    value(p.EthaInf, "etla.etha_inf", r.EthaInf(), r.FixEthaInf());
    if (!in.Failure && r.EthaInf() == 0)
      in.Failure = EditorOutcome::Message(EditorPage::Sample, "etla.etha_inf",
                                          EtlaInvalidMessage(p.EthaInf.Text));
    r.EthaInf() = static_cast<double>(2.0L / static_cast<long double>(r.EthaInf()) - 1.0L);
    value(p.Etha0, "etla.etha0", r.Etha0(), r.FixEtha0());
    value(p.Ratio, "etla.ratio", r.IoIp(), r.FixIoIp());
  }
  if (EtlaShowsConstrained(p.Kind)) {
    in.Intensity(p.EplusInts, "etla.eplus_intensity", slot);
    r.FixTau[slot] = r.FixCompxTau[slot] = r.FixSigma[slot] = 1;
    r.DevTau[slot] = r.DevCompxTau[slot] = r.DevSigma[slot] = 0;
    ++slot;
  }
  if (EtlaShowsSecondPhase(p.Kind)) {
    value(p.SecondContr, "etla.second_phase_contribution", r.SecondPhase(), r.FixSecondPhase());
    value(p.SecondTau, "etla.second_phase_tau", r.SecondPhaseTau(), r.FixSecondPhaseTau());
  }
  const int nLoc = std::clamp(p.LocalizingCount, 0, kMaxLocalizing);
  for (int i = 0; i < nLoc; ++i, ++slot) {
    const EtlaLocalizing& c = p.Localizing[static_cast<std::size_t>(i)];
    const std::string base = "etla.localizing[" + std::to_string(i + 1) + "].";
    in.Intensity(c.Ints, base + "intensity", slot);
    value(c.TauInf, base + "tau_inf", r.Tau[slot], r.FixTau[slot]);
    in.Tau0(c.Tau0, base + "tau0", slot);
    value(c.Gamma, base + "inv_gamma", r.Sigma[slot], r.FixSigma[slot]);
  }
  const int nPlain = std::clamp(p.PlainCount, 0, kPlainRowPlaces);
  for (int i = 0; i < nPlain; ++i, ++slot) {
    const EtlaPlain& c = p.Plain[static_cast<std::size_t>(i)];
    const std::string base = "etla.plain[" + std::to_string(i + 1) + "].";
    in.Intensity(c.Ints, base + "intensity", slot);
    value(c.Tau, base + "lifetime", r.Tau[slot], r.FixTau[slot]);
  }
  if (in.Failure) return *in.Failure;
  if (RoundHalfEven(in.FixedSum) > 100)
    return EditorOutcome::Message(EditorPage::Sample, "", kEtlaFixedSumMessage);
  if (!in.AnyFree) return EditorOutcome::Message(EditorPage::Sample, "", kEtlaAllFixedMessage);

  r.NbComp = slot - 1;
  r.EtlaKind() = p.Kind;
  r.CompxFract[1] = r.CompxFract[2] = r.CompxFract[3] = 0;
  r.StoredPlainSlots() = nPlain;
  r.StoredLocalizingSlots() = nLoc;
  r.StoredPsSlots() = EtlaLeadingSlots(p.Kind);
  record = r;
  return EditorOutcome::Accept();
}

}  // namespace vor
