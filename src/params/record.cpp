/*
 * Translates between a record's three model flags, its model kind and the wordings, resets a
 * record to the defaults of a new set, and switches ETLA quantities between user and internal
 * forms. Changes are made in place, so fields a function does not write keep what the caller left
 * there. Both ETLA conversions pick their slots through one helper, so each undoes the other on
 * the same slots.
 */
#include "params/record.h"

#include <cmath>
#include <cstring>

namespace vor {

// The order decides: ETLA wins over the other flags, and the pair of trapping and DTM flags must
// be tested before either alone, or a three-state set would read as Stm.
ModelKind ModelKindOf(const TParamRecord& r) {
  if (r.EtlaModel) return ModelKind::Etla;
  if (r.TrapModel && r.DtmModel) return ModelKind::ThreeStm;
  if (r.TrapModel) return ModelKind::Stm;
  if (r.DtmModel) return ModelKind::Dtm;
  return ModelKind::None;
}

// Writes all three flags, so none is left over from an earlier model; ThreeStm sets two of them,
// which ModelKindOf reads back as one kind.
void SetModelFlags(TParamRecord& r, ModelKind model) {
  r.EtlaModel = model == ModelKind::Etla;
  r.TrapModel = model == ModelKind::Stm || model == ModelKind::ThreeStm;
  r.DtmModel = model == ModelKind::Dtm || model == ModelKind::ThreeStm;
}

const char* BaseWording(ModelKind kind) {
  switch (kind) {
    case ModelKind::Etla: return "<ETLA>";
    case ModelKind::ThreeStm:
    case ModelKind::Stm: return "<Trapping>";
    case ModelKind::Dtm: return "<DTM>";
    case ModelKind::None: break;
  }
  return "<None Model>";
}

const char* TableWording(ModelKind kind) {
  switch (kind) {
    case ModelKind::Etla: return "ETLA";
    case ModelKind::ThreeStm: return "3-state trapping";
    case ModelKind::Stm: return "2-state trapping";
    case ModelKind::Dtm: return "DTM";
    case ModelKind::None: break;
  }
  return "without model";
}

TParamRecord ZeroRecord() {
  TParamRecord r;
  // Clears the padding too, which a byte comparison of whole records depends on.
  std::memset(&r, 0, sizeof r);
  return r;
}

void NewParameterSet(TParamRecord& r, bool etla) {
  if (etla) {
    r.NbCompx = 3;
    r.CompxFract[1] = 0;
    r.CompxFract[2] = 0;
    for (int k = 1; k <= 15; ++k) {
      r.Ints[k] = r.Tau[k] = r.Sigma[k] = 0;
      r.FixInts[k] = r.FixTau[k] = r.FixSigma[k] = 0;
    }
    // Must come after the loop, which clears Sigma[7] and FixSigma[7], the slots behind these two
    // accessors.
    r.IoIp() = 3.0;
    r.FixIoIp() = 1;
  } else {
    r.NbComp = 1;
    r.Ints[1] = r.Tau[1] = r.Sigma[1] = 0;
    r.CompxContr = 0;
    r.NbCompx = 2;
    for (int k = 1; k <= 2; ++k) r.CompxFract[k] = r.CompxTau[k] = r.CompxSigma[k] = 0;
    r.FreeTau = 0;
    r.ModelPar1 = r.ModelPar2 = 0;
    r.FixModelPar1 = r.FixModelPar2 = 0;
  }

  r.ComplexOn = 0;
  r.NbSource = 0;
  r.SourceContr = 0;
  r.reserved2662 = 0;
  r.NbESG = 1;
  for (int k = 1; k <= 6; ++k) {
    r.ESGFract[k] = k == 1 ? 100 : k == 2 ? 10 : 5;
    r.ESGShift[k] = 0;
    if (k == 2) r.FWHM[k] = 0.4;
    if (k >= 3) r.FWHM[k] = 0.5;  // FWHM[1] keeps the estimate
    r.TauRight(k) = 0;
    r.ESGFract[k + 9] = 0;
    r.FixESGFract[k] = 0;
    r.FixESGShift[k] = k == 1;
    r.FixFWHM[k] = 0;
    r.FixTauLeft(k) = 1;
    r.FixTauRight(k) = 1;
  }
  r.reserved3437[0] = r.reserved3437[1] = 0;
  r.reserved3488[0] = r.reserved3488[1] = r.reserved3488[2] = 0;
  r.ResolFromPrev = 0;
  r.FixBackgr = 0;
  r.FixZero = 0;
  r.FixDistort = 1;
  r.BackgrFromPrev = 0;
  r.ZeroFromPrev = 0;
}

int EtlaPlainSlots(const TParamRecord& r) { return static_cast<int>(std::lround(r.StoredPlainSlots())); }
int EtlaLocalizingSlots(const TParamRecord& r) { return static_cast<int>(std::lround(r.StoredLocalizingSlots())); }
int EtlaPsSlots(const TParamRecord& r) { return static_cast<int>(std::lround(r.StoredPsSlots())); }

namespace {

// Slots whose tau(0) has an internal form: the Ps slot and the localizing e+ slots.
template <typename F>
void ForEachConvertedSlot(const TParamRecord& r, F f) {
  if (r.EtlaKind() != 4) f(1);
  const int first = EtlaPsSlots(r);
  for (int i = 1; i <= EtlaLocalizingSlots(r); ++i) {
    // Localizing slots follow the Ps slots: with 2 of each they are slots 3 and 4.
    const int j = first + i;
    // The stored counts are not range-checked before this, so an index outside the arrays is
    // skipped.
    if (j >= 1 && j <= 15) f(j);
  }
}

}  // namespace

// Not repeatable: a second call would take x for tau(0). Tau 3 with tau(0) 1 gives x = 2, and
// etha(inf) 1.25 gives y = 0.6.
void EtlaToInternal(TParamRecord& r) {
  ForEachConvertedSlot(r, [&r](int k) {
    const long double tau0 = r.CompxTau[k];
    r.CompxTau[k] = static_cast<double>(static_cast<long double>(r.Tau[k]) / tau0 - 1.0L);
  });
  r.EthaInf() = static_cast<double>(2.0L / static_cast<long double>(r.EthaInf()) - 1.0L);
}

void EtlaToUser(TParamRecord& r) {
  ForEachConvertedSlot(r, [&r](int k) {
    const long double one_x = 1.0L + r.CompxTau[k];
    const long double tau0 = r.Tau[k] / one_x;
    r.CompxTau[k] = static_cast<double>(tau0);
    // The two deviations add linearly: tau(0) 1, x 2 and deviations 0.6 and 0.3 give 0.9 / 3 =
    // 0.3.
    r.DevCompxTau[k] = static_cast<double>((tau0 * r.DevCompxTau[k] + r.DevTau[k]) / one_x);
  });
  const long double one_y = 1.0L + r.EthaInf();
  const long double etha = 2.0L / one_y;
  r.EthaInf() = static_cast<double>(etha);
  r.DevEthaInf() = static_cast<double>(etha * r.DevEthaInf() / one_y);
}

}  // namespace vor
