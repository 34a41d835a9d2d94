/*
 * Turns time-dependent annihilation rates into sums of plain exponentials and draws them as
 * spectrum curves. An entry's role, set by kind and position, decides which values describe it;
 * relaxing entries become populations of three rates, and each population becomes a Poisson series
 * of lifetimes and weights. The curve routine passes those terms to the channel kernel once per
 * resolution component and adds up the weighted results. The record checks rebuild the same
 * populations from a parameter record, so a set is judged by the very series that would draw it.
 */
#include "model/etla.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/text.h"
#include "model/resolution.h"

namespace vor {

namespace {

constexpr double kMinTau = 1e-5;  // the kernel's shortest lifetime

// Drops the sign, then applies the lower limit. The comparison is written so that NaN fails it and
// also yields kMinTau, which keeps the divisions by tau in the population builders finite.
double PositiveTau(double tau) {
  const double t = std::fabs(tau);
  return t >= kMinTau ? t : kMinTau;
}

// Intrinsic annihilation rates per unit contact density (1/ns): ortho-Ps
// 1/142, para-Ps 1/0.124, in the forms for etha(0) and for e = 2/etha(inf) - 1.
constexpr double kOrthoEtha0 = 0.00704225352;
constexpr double kOrthoEInf = 1.0 / 71;
constexpr double kParaEtha0 = 8.0645161290322580645;
constexpr double kParaEInf = 16.129032258064516129;

void AddScaled(std::vector<ExpTerm>& to, const std::vector<ExpTerm>& from, double scale) {
  for (const ExpTerm& t : from) to.push_back({t.Tau, scale * t.Amplitude});
}

}  // namespace

// Weight k is exp(-g) g^k / k!, built from the one before by the factor g/k, and its rate is
// lambdaInf + k gamma. For g = 3 the weights start 0.0498, 0.149, 0.224. The series ends once the
// weights add up to 1 within 1e-7.
RelaxingSeries RelaxingDecayTerms(double gamma, double lambda0, double lambdaInf) {
  RelaxingSeries s;
  using Real = long double;
  const Real rate0 = lambdaInf;
  const Real step = gamma;
  const Real g = (Real{lambda0} - lambdaInf) / std::fabs(step);
  const Real w0 = std::exp(-g);
  // A rate that is not finite leaves nothing to draw; its curve stays zero
  // instead of spreading NaN through the sum.
  if (!std::isfinite(static_cast<double>(g)) || !std::isfinite(static_cast<double>(w0)) ||
      !std::isfinite(lambdaInf))
    return s;
  // For g < 0 the weights alternate and their sizes add up to exp(2|g|), so
  // the channel kernel's own small errors grow with them (kMinRelaxingG).
  if (std::fabs(w0) > 1e-8L) s.Terms.push_back(FromRate(static_cast<double>(rate0), static_cast<double>(w0)));
  // The sum starts from w0 even if that term was too small to store: at g = 20 it is about 2e-9,
  // yet the later weights all grow out of it.
  Real m = w0, term = w0, rate = rate0;
  int k = 0;
  // At most 100 steps bound the cost of a curve; they hold the weights up to
  // g of about 60, beyond which the series ends short of unit area.
  while (std::fabs(m - 1) > 1e-7L && k < 100) {
    // k has to rise before the division, so that the first pass uses g/1 and the rate lambdaInf +
    // gamma.
    ++k;
    term = term * g / k;
    m += term;
    rate += step;
    if (std::fabs(term) > 1e-8L) s.Terms.push_back(FromRate(static_cast<double>(rate), static_cast<double>(term)));
  }
  // The early return above leaves WeightSum at 0, which is how ValidateEtlaRecord recognises a
  // population without a usable series.
  s.Steps = k;
  s.WeightSum = static_cast<double>(m);
  return s;
}

// The Ps entries come first, then the localizing ones, then the plain rest. With kind 2 and
// nbePlus = 1, entry 1 is Ps, entry 2 has PsTau0, entry 3 is localizing and entry 4 plain. Entry 2
// keeps the role Plain, so a caller has to test PsTau0 as well to tell it apart.
EtlaEntryRole EtlaRoleOfEntry(int kind, int nbePlus, int i) {
  EtlaEntryRole r;
  switch (kind) {
    case 0:
    case 1:
      if (i == 1) r.Role = EtlaRole::Ps;
      else if (i <= nbePlus + 1) r.Role = EtlaRole::Localizing;
      break;
    case 2:
    case 3:
      if (i == 1) r.Role = EtlaRole::Ps;
      else if (i == 2) r.PsTau0 = true;
      else if (i <= nbePlus + 2) r.Role = EtlaRole::Localizing;
      break;
    default:  // "None"
      if (i <= nbePlus) r.Role = EtlaRole::Localizing;
      break;
  }
  return r;
}

const char* EtlaKindText(int kind) {
  static constexpr const char* kTexts[] = {"1 phase", "2 phases", "1 phase tau e+ = tau Ps(0)",
                                           "2 phases tau e+ = tau Ps(0)", "None"};
  return kind >= 0 && kind <= 4 ? kTexts[kind] : kTexts[kEtlaNone];
}

double OrthoWeight(double ioIp) { return ioIp / (ioIp + 1); }

namespace {

// Each rate is a pick-off part plus contact density times the intrinsic rate. As r + 1 =
// tau(inf)/tau(0), (r + 1)/tau(inf) is 1/tau(0): 2 ns and r = 0.667 give 0.833/ns. Ortho and para
// share the pick-off part and gamma.
RelaxingPopulation PsPopulation(const TModelContext& ctx, bool ortho) {
  const TEtlaModel& e = ctx.Etla;
  const double tauInf = PositiveTau(ctx.Sample.Tau[1]);
  const double relaxed = 1 / tauInf;
  const double initial = (e.R[1] + 1) / tauInf;
  // A 1/gamma of 0 makes gamma infinite and g 0, so the series shrinks to the single relaxed rate.
  const double gamma = 1 / std::fabs(e.InvGamma[1]);
  if (ortho)
    return {"ortho-Ps", gamma, initial + e.Etha0 * kOrthoEtha0, relaxed + kOrthoEInf / (e.EInf + 1)};
  return {"para-Ps", gamma, initial + e.Etha0 * kParaEtha0, relaxed + kParaEInf / (e.EInf + 1)};
}

// The population keeps the name pointer itself, so the text has to outlive it; the callers here
// pass string literals.
RelaxingPopulation LocalizingPopulation(const TModelContext& ctx, int i, const char* name) {
  const double tauInf = PositiveTau(ctx.Sample.Tau[i]);
  return {name, 1 / std::fabs(ctx.Etla.InvGamma[i]), (ctx.Etla.R[i] + 1) / tauInf, 1 / tauInf};
}

RelaxingSeries SeriesOf(const RelaxingPopulation& p) {
  return RelaxingDecayTerms(p.Gamma, p.Lambda0, p.LambdaInf);
}

}  // namespace

// Names count the localizing slots, not the entries: for kind 2 the first one is entry 3 but is
// called "e+ 1". The limit of 4 keeps the index inside kNames.
std::vector<RelaxingPopulation> EtlaPopulations(const TModelContext& ctx) {
  static constexpr const char* kNames[] = {"e+ 1", "e+ 2", "e+ 3", "e+ 4"};
  std::vector<RelaxingPopulation> out;
  int localizing = 0;
  for (int i = 1; i <= std::min(ctx.Sample.Count, kMaxGroup); ++i) {
    const EtlaEntryRole role = EtlaRoleOfEntry(ctx.Etla.Kind, ctx.Etla.LocalizingSlots, i);
    if (role.Role == EtlaRole::Ps) {
      out.push_back(PsPopulation(ctx, true));
      out.push_back(PsPopulation(ctx, false));
    } else if (role.Role == EtlaRole::Localizing && localizing < 4) {
      out.push_back(LocalizingPopulation(ctx, i, kNames[localizing++]));
    }
  }
  return out;
}

std::vector<ExpTerm> EtlaComponentTerms(const TModelContext& ctx, int i) {
  const TEtlaModel& e = ctx.Etla;
  const EtlaEntryRole role = EtlaRoleOfEntry(e.Kind, e.LocalizingSlots, i);
  std::vector<ExpTerm> terms;
  if (role.Role == EtlaRole::Ps) {
    const RelaxingSeries ortho = SeriesOf(PsPopulation(ctx, true));
    const RelaxingSeries para = SeriesOf(PsPopulation(ctx, false));
    const double f = OrthoWeight(e.IoIp);
    double psShare = 1;
    // The shares add up to 1. With F = 0.25 the second phase takes 0.2 and Ps 0.8, which Io/Ip = 3
    // splits into 0.6 ortho and 0.2 para.
    if (e.Kind == 1 || e.Kind == 3) {
      const double F = e.SecondPhase;
      psShare = 1 / (F + 1);
      terms.push_back({e.SecondPhaseTau, F / (F + 1)});
    }
    AddScaled(terms, para.Terms, (1 - f) * psShare);
    AddScaled(terms, ortho.Terms, f * psShare);
    return terms;
  }
  if (role.Role == EtlaRole::Localizing) return SeriesOf(LocalizingPopulation(ctx, i, "")).Terms;
  if (role.PsTau0) {
    // Reads slot 1, not slot i, so this lifetime follows the Ps values through a fit.
    terms.push_back({std::fabs(ctx.Sample.Tau[1]) / (std::fabs(e.R[1]) + 1), 1});
    return terms;
  }
  terms.push_back({ctx.Sample.Tau[i], 1});
  return terms;
}

namespace {

// The kernel's longest lifetime: it computes longer ones as this.
constexpr double kMaxTau = 1000;

// The quantities of the record (working forms) as the model reads them; a
// free tau(0) or etha(inf) enters the fit as its absolute value.
TModelContext EtlaContextOf(const TParamRecord& r) {
  // The second phase and the resolution components keep their defaults, so this context serves
  // EtlaPopulations but cannot draw a curve.
  TModelContext c;
  TEtlaModel& e = c.Etla;
  e.On = true;
  e.Kind = std::clamp(static_cast<int>(r.EtlaKind()), 0, kEtlaNone);
  e.LocalizingSlots = std::clamp(EtlaLocalizingSlots(r), 0, 4);
  c.Sample.Count = std::clamp(static_cast<int>(r.NbComp), 0, kMaxGroup);
  for (int k = 1; k <= kMaxGroup; ++k) {
    c.Sample.Tau[k] = r.Tau[k];
    // The sign matters: with tau(inf) = 2 ns, a fixed -0.5 means tau(0) = 4 ns and a rising rate,
    // while a free -0.5 counts as 0.5, or 1.33 ns.
    e.R[k] = r.FixCompxTau[k] ? r.CompxTau[k] : std::fabs(r.CompxTau[k]);
    e.InvGamma[k] = r.Sigma[k];
  }
  e.EInf = r.FixEthaInf() ? r.EthaInf() : std::fabs(r.EthaInf());
  e.Etha0 = r.Etha0();
  e.IoIp = r.IoIp();
  return c;
}

std::string Number(double v) {
  return GeneralNumber(v, 4);
}

}  // namespace

// Single values are checked before the series, so a bad input is reported by its own name rather
// than by the rate it spoils. Conditions of the form !(x > limit) refuse NaN too.
std::optional<std::string> ValidateEtlaRecord(const TParamRecord& r) {
  const int kind = r.EtlaKind();
  const int ps = kind == kEtlaNone ? 0 : 1;
  const int first = EtlaPsSlots(r);
  auto bad = [](double v) { return !std::isfinite(v); };
  auto slot = [&](int k, const char* what) -> std::optional<std::string> {
    if (k < 1 || k > 15) return std::nullopt;
    if (!(r.Tau[k] > 0)) return std::string(what) + " tau(inf) has to be > 0";
    // The working form tau(inf)/tau(0) - 1 is at least -1 for a positive tau(0).
    if (bad(r.CompxTau[k]) || !(r.CompxTau[k] > -1)) return std::string(what) + " tau(0) has to be > 0";
    if (bad(r.Sigma[k])) return std::string(what) + " 1/gamma is not a number";
    return std::nullopt;
  };
  if (ps == 1) {
    if (auto m = slot(1, "Ps")) return m;
    // e = 2/etha(inf) - 1 > -1 exactly when etha(inf) > 0.
    if (bad(r.EthaInf()) || !(r.EthaInf() > -1)) return std::string("etha(inf) has to be > 0");
    if (bad(r.Etha0()) || bad(r.IoIp()) || bad(r.SecondPhase()) || bad(r.SecondPhaseTau()))
      return std::string("etha(0), Io/Ip and the second phase have to be numbers");
  }
  for (int i = 1; i <= EtlaLocalizingSlots(r); ++i)
    if (auto m = slot(first + i, "e+")) return m;
  for (const RelaxingPopulation& p : EtlaPopulations(EtlaContextOf(r))) {
    const double g = p.G();
    // Exactly -3 is still accepted. A g that is NaN passes this test but is caught below, since
    // its series has a WeightSum of 0.
    if (g < kMinRelaxingG)
      return std::string("The ") + p.Name + " rate rises from " + Number(p.Lambda0) + " to " +
             Number(p.LambdaInf) + " 1/ns too fast to be calculated: (lambda(0) - lambda(inf)) x " +
             "1/gamma = " + Number(g) + ", below " + Number(kMinRelaxingG);
    const RelaxingSeries s = SeriesOf(p);
    if (!(std::fabs(s.WeightSum - 1) <= 1e-3))
      return std::string("The ") + p.Name + " rate falls from " + Number(p.Lambda0) + " to " +
             Number(p.LambdaInf) + " 1/ns too slowly to be calculated: its series holds " +
             Number(s.WeightSum) + " of its area ((lambda(0) - lambda(inf)) x 1/gamma = " + Number(g) + ")";
  }
  return std::nullopt;
}

std::optional<std::string> CheckEtlaResult(const TParamRecord& r) {
  // The value that ran off first; what it did to the series after.
  const TModelContext c = EtlaContextOf(r);
  // Plain slots are included, unlike in ValidateEtlaRecord, which looks at the relaxing slots.
  const int n = std::clamp(static_cast<int>(r.NbComp), 0, 14);
  // True for NaN and infinity as well, because neither satisfies the comparison.
  auto tooLong = [](double tau) { return !(std::fabs(tau) <= kMaxTau); };
  const std::string beyond = " ns, beyond the longest lifetime calculated (" + Number(kMaxTau) + " ns)";
  for (int i = 1; i <= n; ++i) {
    const EtlaEntryRole role = EtlaRoleOfEntry(c.Etla.Kind, c.Etla.LocalizingSlots, i);
    const std::string slot = "slot " + std::to_string(i) +
                             (role.Role == EtlaRole::Ps           ? " (Ps)"
                              : role.Role == EtlaRole::Localizing ? " (localizing e+)"
                                                                  : " (e+)");
    if (!std::isfinite(r.Ints[i])) return "the intensity of " + slot + " is not a number";
    if (tooLong(r.Tau[i])) return "the lifetime of " + slot + " = " + Number(r.Tau[i]) + beyond;
    if (role.Role == EtlaRole::Plain) continue;
    // As r nears -1 the divisor vanishes: 2 ns with r = -1 + 1e-6 gives 2e6 ns, far above the
    // limit.
    const double tau0 = std::fabs(r.Tau[i]) / (1 + r.CompxTau[i]);
    if (tooLong(tau0)) return "tau(0) of " + slot + " = " + Number(tau0) + beyond;
  }
  if (c.Etla.Kind == 1 || c.Etla.Kind == 3) {
    if (!std::isfinite(r.SecondPhase())) return std::string("the second phase's contribution is not a number");
    if (tooLong(r.SecondPhaseTau())) return "the second phase's lifetime = " + Number(r.SecondPhaseTau()) + beyond;
  }
  return ValidateEtlaRecord(r);
}

// Writes to ctx while it runs, moving ZeroChan and using Work.Curve as scratch, so a context
// cannot serve two calls at once and out must not be Work.Curve. The range is cut to the size of
// out; an empty out is left alone.
void EtlaComponentCurve(TModelContext& ctx, int i, int start, int end, VecType& out) {
  const int last = std::min<int>(end, static_cast<int>(out.size()) - 1);
  for (int j = std::max(start, 0); j <= last; ++j) out[j] = 0;
  const std::vector<ExpTerm> terms = EtlaComponentTerms(ctx, i);
  const double zero = ctx.ZeroChan;
  VecType& curve = ctx.Work.Curve;
  for (int k = 1; k <= std::min(ctx.NbESG, kMaxEsg); ++k) {
    const TEsgComponent& esg = ctx.Esg[k];
    const double weight = esg.FractionPct / 100.0;
    if (weight == 0) continue;
    // Set from the saved value, so the shifts of successive components do not pile up.
    ctx.ZeroChan = zero + esg.Shift;
    AddTermCurves(ctx, start, end, esg, terms, ctx.Work, curve);
    for (int j = std::max(start, 0); j <= last; ++j) out[j] += weight * curve[j];
  }
  // Later curves drawn from this context need the unshifted zero channel back.
  ctx.ZeroChan = zero;
}

}  // namespace vor
