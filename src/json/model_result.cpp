/*
 * Turns the model parameters of a fitted record into one JSON object. AddModelResult asks
 * ModelResultKey for the key and, if there is one, stores what ModelResultBlock builds. Both
 * switch on ModelKindOf, so a new model needs a case in each.
 */
#include "json/model_result.h"

#include <cmath>

#include "model/etla.h"

namespace vor {

namespace {

using nlohmann::json;

// The first assignment turns a null `o` into an object, which is why callers may pass a plain
// `json c;`.
void Put(json& o, const char* name, double value, double dev) {
  o[name] = value;
  o[std::string("dev_") + name] = dev;
}

// The component slots are read as three runs in a row: the Ps slots, then the localizing ones,
// then the plain ones. Each run starts where the counts before it end, so a wrong count shifts
// what follows.
json EtlaBlock(const TParamRecord& r) {
  json o;
  const int kind = r.EtlaKind();
  o["kind"] = EtlaKindText(kind);
  const int ps = EtlaPsSlots(r), localizing = EtlaLocalizingSlots(r), plain = EtlaPlainSlots(r);
  auto valid = [](int s) { return s >= 1 && s <= 15; };
  if (kind != kEtlaNone) {
    Put(o, "ps_intensity", r.Ints[1], r.DevInts[1]);
    Put(o, "ps_tau_inf", r.Tau[1], r.DevTau[1]);
    Put(o, "ps_tau0", r.CompxTau[1], r.DevCompxTau[1]);
    Put(o, "ps_inv_gamma", r.Sigma[1], r.DevSigma[1]);
    Put(o, "etha_inf", r.EthaInf(), r.DevEthaInf());
    Put(o, "etha0", r.Etha0(), r.DevEtha0());
    Put(o, "ratio", r.IoIp(), r.DevIoIp());
    // In these two kinds slot 2 holds the free e+, which is why the localizing run starts behind
    // it.
    if (kind == 2 || kind == 3) Put(o, "eplus_intensity", r.Ints[2], r.DevInts[2]);
    if (kind == 1 || kind == 3) {
      Put(o, "second_phase_contribution", r.SecondPhase(), r.DevSecondPhase());
      Put(o, "second_phase_tau", r.SecondPhaseTau(), r.DevSecondPhaseTau());
    }
  }
  json loc = json::array();
  for (int f = 1; f <= localizing; ++f) {
    const int s = ps + f;
    if (!valid(s)) break;
    json c;
    Put(c, "intensity", r.Ints[s], r.DevInts[s]);
    Put(c, "tau_inf", r.Tau[s], r.DevTau[s]);
    Put(c, "tau0", r.CompxTau[s], r.DevCompxTau[s]);
    Put(c, "inv_gamma", r.Sigma[s], r.DevSigma[s]);
    loc.push_back(std::move(c));
  }
  o["localizing"] = std::move(loc);
  json pl = json::array();
  for (int h = 1; h <= plain; ++h) {
    const int s = ps + localizing + h;
    // Slots end at 15 and `s` only grows, so the first one outside ends the loop. With ps 1,
    // localizing 2 and plain 40, `h` = 12 reads slot 15 and `h` = 13 stops.
    if (!valid(s)) break;
    json c;
    Put(c, "intensity", r.Ints[s], r.DevInts[s]);
    Put(c, "lifetime", r.Tau[s], r.DevTau[s]);
    pl.push_back(std::move(c));
  }
  o["plain"] = std::move(pl);
  return o;
}

}  // namespace

const char* ModelResultKey(const TParamRecord& r) {
  switch (ModelKindOf(r)) {
    case ModelKind::Stm:
    case ModelKind::ThreeStm:
      return "trapping";
    case ModelKind::Dtm:
      return "diffusion";
    case ModelKind::Etla:
      return "etla";
    case ModelKind::None:
      break;
  }
  return nullptr;
}

nlohmann::json ModelResultBlock(const TParamRecord& r) {
  json o = json::object();
  switch (ModelKindOf(r)) {
    case ModelKind::Stm:
    case ModelKind::ThreeStm:
      Put(o, "free_lifetime", std::fabs(r.FreeTau), r.DevFreeTau());
      Put(o, "kappa1", std::fabs(r.ModelPar1), r.DevModelPar1);
      Put(o, "kappa2", std::fabs(r.ModelPar2), r.DevModelPar2);
      o["fraction1"] = r.TrapFract1;
      o["fraction2"] = r.TrapFract2;
      break;
    case ModelKind::Dtm:
      Put(o, "alpha_x1000", std::fabs(r.ModelPar1), r.DevModelPar1);
      Put(o, "l_plus_nm", std::fabs(r.ModelPar2), r.DevModelPar2);
      // KeyValue is the grain diameter here, so 3 gives a radius of 1.5.
      o["grain_radius_um"] = r.KeyValue / 2;
      o["bulk_fraction"] = r.TrapFract1;
      o["trapped_fraction"] = r.TrapFract2;
      break;
    case ModelKind::Etla:
      o = EtlaBlock(r);
      break;
    case ModelKind::None:
      break;
  }
  return o;
}

void AddModelResult(nlohmann::json& result, const TParamRecord& r) {
  if (const char* key = ModelResultKey(r)) result[key] = ModelResultBlock(r);
}

}  // namespace vor
