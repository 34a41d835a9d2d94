/*
 * Moves the ETLA parameters between a record's component arrays and the text fields of the panel.
 * Filling copies the numbers out as they stand, while reading parses the texts and converts some
 * of them, so a round trip needs a conversion back to the user form in between. Both directions
 * walk the slots in one order: Ps, constrained e+, localizing, plain. The kind decides how many
 * leading slots are taken before the localizing ones. Reading works on a scratch copy that
 * replaces the caller's record only after every check has passed.
 */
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
// Kinds 0 and 1 give 1 (Ps alone), kinds 2 and 3 give 2 (Ps and the constrained e+), kind 4 gives
// 0. Filling starts its walk from this number, and reading has to advance its own slot by the same
// amount, or values would land in the wrong component.
int EtlaLeadingSlots(int kind) { return kind == kEtlaNoneKind ? 0 : EtlaShowsConstrained(kind) ? 2 : 1; }

std::string EtlaInvalidMessage(const std::string& text) {
  // An empty text is shown as a pair of quotes, so the message still has a visible subject.
  return (text.empty() ? std::string("''") : text) + " is not a valid value";
}

namespace {

ValueField Show(double value, std::uint8_t fixed) { return {NumberText(value), fixed != 0}; }

}  // namespace

EtlaPanel FillEtlaPanel(const TParamRecord& r) {
  EtlaPanel p;
  p.kind = std::clamp(static_cast<int>(r.EtlaKind()), 0, kEtlaNoneKind);
  p.ps_ints = Show(r.Ints[1], r.FixInts[1]);
  p.ps_tau_inf = Show(r.Tau[1], r.FixTau[1]);
  p.ps_tau0 = Show(r.CompxTau[1], r.FixCompxTau[1]);
  p.ps_gamma = Show(r.Sigma[1], r.FixSigma[1]);
  p.etha_inf = Show(r.EthaInf(), r.FixEthaInf());
  p.etha0 = Show(r.Etha0(), r.FixEtha0());
  p.ratio = Show(r.IoIp(), r.FixIoIp());
  p.eplus_ints = Show(r.Ints[2], r.FixInts[2]);
  p.second_contr = Show(r.SecondPhase(), r.FixSecondPhase());
  p.second_tau = Show(r.SecondPhaseTau(), r.FixSecondPhaseTau());

  // Here slot is the last one used and is raised before each access, so the first localizing
  // component comes from slot 1 with kind 4 and from slot 3 with kind 3.
  int slot = EtlaLeadingSlots(p.kind);
  p.localizing_count = std::clamp(EtlaLocalizingSlots(r), 0, kMaxLocalizing);
  for (int i = 0; i < p.localizing_count && slot < 15; ++i) {
    ++slot;
    EtlaLocalizing& c = p.localizing[static_cast<std::size_t>(i)];
    c.ints = Show(r.Ints[slot], r.FixInts[slot]);
    c.tau_inf = Show(r.Tau[slot], r.FixTau[slot]);
    c.tau0 = Show(r.CompxTau[slot], r.FixCompxTau[slot]);
    c.gamma = Show(r.Sigma[slot], r.FixSigma[slot]);
  }
  // The plain components carry on where the localizing ones stopped; two leading, two localizing
  // and six plain ones end at slot 10.
  p.plain_count = std::clamp(EtlaPlainSlots(r), 0, kPlainRowPlaces);
  for (int i = 0; i < p.plain_count && slot < 15; ++i) {
    ++slot;
    EtlaPlain& c = p.plain[static_cast<std::size_t>(i)];
    c.ints = Show(r.Ints[slot], r.FixInts[slot]);
    c.tau = Show(r.Tau[slot], r.FixTau[slot]);
  }
  return p;
}

void ChooseEtlaKind(EtlaPanel& p, int kind) {
  p.kind = std::clamp(kind, 0, kEtlaNoneKind);
  if (p.kind == 0 || p.kind == 1) {
    p.etha0.fixed = false;
    p.etha0_fix_enabled = true;
  }
}

namespace {

// Reads the fields in the panel's order, stopping at the first one that is not a
// number; the record is a scratch copy, so stopping half-way loses nothing.
class PanelReader {
 public:
  explicit PanelReader(TParamRecord& r) : r_(r) {}

  std::optional<EditorOutcome> failure;
  double fixed_sum = 0;
  bool any_free = false;

  double Value(const ValueField& f, const std::string& name) {
    // After a failure later fields yield 0 unparsed, so the message names the first bad field in
    // reading order.
    if (failure) return 0;
    const auto v = ParseNumber(f.text);
    if (!v) failure = EditorOutcome::Message(EditorPage::Sample, name, EtlaInvalidMessage(f.text));
    return v.value_or(0);
  }
  // A free intensity is set on OK; only a fixed one is read.
  void Intensity(const ValueField& f, const std::string& name, int slot) {
    r_.FixInts[slot] = f.fixed;
    if (!f.fixed) {
      // The typed text is ignored here and may be empty; every free slot starts from the same
      // amount.
      r_.Ints[slot] = 10;
      any_free = true;
      return;
    }
    r_.Ints[slot] = Value(f, name);
    // Negative ones would pass the fixed sum's check by lowering it.
    if (!failure)
      failure = OutsideLimits(EditorPage::Sample, name, f.text, 0, std::numeric_limits<double>::infinity(),
                              "intensity", "%", "0 or above");
    fixed_sum += r_.Ints[slot];
  }
  // tau(0) in the internal form x = tau(inf)/tau(0) - 1; a tau(0) of 0 has none.
  void Tau0(const ValueField& f, const std::string& name, int slot) {
    // Tau[slot] must have been read before this call, since the quotient uses it: tau(inf) 2.0 and
    // tau(0) 0.5 are stored as 2.0 / 0.5 - 1 = 3.
    const double tau0 = Value(f, name);
    r_.FixCompxTau[slot] = f.fixed;
    if (failure) return;
    if (tau0 == 0) {
      failure = EditorOutcome::Message(EditorPage::Sample, name, EtlaInvalidMessage(f.text));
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
  // Groups hidden by the kind are not read, so without this their old values would survive. It has
  // to run before the reading, which writes into the same arrays.
  for (int k = 1; k <= 9; ++k) r.Ints[k] = r.Tau[k] = r.CompxTau[k] = r.Sigma[k] = 0;
  PanelReader in(r);
  const auto value = [&](const ValueField& f, const std::string& name, double& to, std::uint8_t& fix) {
    to = in.Value(f, name);
    fix = f.fixed;
  };

  int slot = 1;
  if (EtlaShowsPs(p.kind)) {
    in.Intensity(p.ps_ints, "etla.ps_intensity", 1);
    value(p.ps_tau_inf, "etla.ps_tau_inf", r.Tau[1], r.FixTau[1]);
    in.Tau0(p.ps_tau0, "etla.ps_tau0", 1);
    value(p.ps_gamma, "etla.ps_inv_gamma", r.Sigma[1], r.FixSigma[1]);
    slot = 2;
    value(p.etha_inf, "etla.etha_inf", r.EthaInf(), r.FixEthaInf());
    if (!in.failure && r.EthaInf() == 0)
      in.failure = EditorOutcome::Message(EditorPage::Sample, "etla.etha_inf",
                                          EtlaInvalidMessage(p.etha_inf.text));
    // An etha(inf) of 2 is stored as 0 and one of 1 as 1. After a failure this still runs, but its
    // result is dropped with the scratch record.
    r.EthaInf() = static_cast<double>(2.0L / static_cast<long double>(r.EthaInf()) - 1.0L);
    value(p.etha0, "etla.etha0", r.Etha0(), r.FixEtha0());
    value(p.ratio, "etla.ratio", r.IoIp(), r.FixIoIp());
  }
  if (EtlaShowsConstrained(p.kind)) {
    in.Intensity(p.eplus_ints, "etla.eplus_intensity", slot);
    // No lifetime is typed for this component: Tau, CompxTau and Sigma keep the zeros set above
    // and count as fixed, without deviations.
    r.FixTau[slot] = r.FixCompxTau[slot] = r.FixSigma[slot] = 1;
    r.DevTau[slot] = r.DevCompxTau[slot] = r.DevSigma[slot] = 0;
    ++slot;
  }
  if (EtlaShowsSecondPhase(p.kind)) {
    // The second phase takes no component slot, so slot does not move.
    value(p.second_contr, "etla.second_phase_contribution", r.SecondPhase(), r.FixSecondPhase());
    value(p.second_tau, "etla.second_phase_tau", r.SecondPhaseTau(), r.FixSecondPhaseTau());
  }
  const int nLoc = std::clamp(p.localizing_count, 0, kMaxLocalizing);
  for (int i = 0; i < nLoc; ++i, ++slot) {
    const EtlaLocalizing& c = p.localizing[static_cast<std::size_t>(i)];
    const std::string base = "etla.localizing[" + std::to_string(i + 1) + "].";
    in.Intensity(c.ints, base + "intensity", slot);
    value(c.tau_inf, base + "tau_inf", r.Tau[slot], r.FixTau[slot]);
    in.Tau0(c.tau0, base + "tau0", slot);
    value(c.gamma, base + "inv_gamma", r.Sigma[slot], r.FixSigma[slot]);
  }
  const int nPlain = std::clamp(p.plain_count, 0, kPlainRowPlaces);
  for (int i = 0; i < nPlain; ++i, ++slot) {
    const EtlaPlain& c = p.plain[static_cast<std::size_t>(i)];
    const std::string base = "etla.plain[" + std::to_string(i + 1) + "].";
    in.Intensity(c.ints, base + "intensity", slot);
    value(c.tau, base + "lifetime", r.Tau[slot], r.FixTau[slot]);
  }
  // Field failures go first, because the sum and the free flag mean something only once every
  // field was read.
  if (in.failure) return *in.failure;
  if (RoundHalfEven(in.fixed_sum) > 100)
    return EditorOutcome::Message(EditorPage::Sample, "", kEtlaFixedSumMessage);
  if (!in.any_free) return EditorOutcome::Message(EditorPage::Sample, "", kEtlaAllFixedMessage);

  // Here slot is one past the last component: kind 3 with one localizing and two plain ones ends
  // at 6, giving 5.
  r.NbComp = slot - 1;
  r.EtlaKind() = p.kind;
  r.CompxFract[1] = r.CompxFract[2] = r.CompxFract[3] = 0;
  r.StoredPlainSlots() = nPlain;
  r.StoredLocalizingSlots() = nLoc;
  r.StoredPsSlots() = EtlaLeadingSlots(p.kind);
  record = r;
  return EditorOutcome::Accept();
}

}  // namespace vor
