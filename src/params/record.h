#pragma once
// TParamRecord: the complete parameter set of one analysis. Its memory layout is
// the PDB file format (little-endian, 4448 bytes), so the struct is copied to and
// from files as one block; every offset is checked below.
//
// Who holds records: the workspace owns the working record and the previous record;
// readers of a base and the series run hold copies. The record holds no pointers.

#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "base/one_based.h"
#include "base/short_string.h"

namespace vor {

using D15 = OneBased<double, 15>;
using B15 = OneBased<std::uint8_t, 15>;
using B14 = OneBased<std::uint8_t, 14>;

// The calculation that produced a set, numbered as a base stores it.
enum class CalcMode : std::uint8_t {
  None = 0,            // never calculated (a record as the program's memory starts)
  Auto = 1,            // automatic search of the sample components, then the fit
  Main = 2,            // fit of one spectrum ("Main", "Repeat")
  Primary = 3,         // fit of the primary spectrum of a series or a model fit
  Series = 4,          // the series run over all files
  SeriesFinished = 10  // a series run that has ended
};

// The byte a base stores for a mode, and back. A byte read from a file may name
// no mode; RecordFault (params/pdb.h) says so.
constexpr std::uint8_t CalcModeByte(CalcMode mode) { return static_cast<std::uint8_t>(mode); }
constexpr CalcMode CalcModeOfByte(std::uint8_t byte) { return static_cast<CalcMode>(byte); }

struct TParamRecord {
  // Qualified: the field keeps the system's name, which hides the type's here.
  vor::CalcMode CalcMode;
  ShortString CalcDate;
  ShortString CalcTime;
  std::uint8_t pad513[3];
  std::int32_t NbComp;
  D15 Ints;
  D15 Tau;
  D15 Sigma;  // ETLA: [5..9] global quantities (EthaInf ...)
  B15 FixInts;
  B15 FixTau;  // [15]: FixFreeTau
  B15 FixSigma;
  std::uint8_t pad925[3];
  D15 DevInts;
  D15 DevTau;  // [15]: DevFreeTau
  D15 DevSigma;
  B14 SigmaOn;
  std::uint8_t EtlaModel;
  std::uint8_t pad1303;
  double FreeTau;
  std::uint8_t ComplexOn;
  std::uint8_t pad1313[3];
  std::int32_t NbCompx;  // ETLA: EtlaKind
  double CompxContr;
  double DevCompxContr;
  std::uint8_t FixCompxContr;
  std::uint8_t pad1337[7];
  D15 CompxFract;  // ETLA: [13..15] slot counts (StoredPlainSlots ...)
  D15 CompxTau;    // ETLA: tau(0) of slot k (internal form: tau(inf)/tau(0) - 1)
  D15 CompxSigma;
  D15 DevCompxFract;
  D15 DevCompxTau;
  D15 DevCompxSigma;
  B15 FixCompxFract;
  B15 FixCompxTau;
  B15 FixCompxSigma;
  B15 CompxSigmaOn;
  std::int32_t NbSource;
  double SourceContr;
  double DevSourceContr;
  std::uint8_t FixSourceContr;
  std::uint8_t pad2145[7];
  D15 SourceInts;
  D15 SourceTau;
  D15 DevSourceInts;
  D15 DevSourceTau;
  B15 FixSourceTau;   // [10..15]: RightTailOn
  B15 FixSourceInts;  // [10..15]: LeftTailOn
  std::uint8_t reserved2662;
  std::uint8_t pad2663;
  std::int32_t NbESG;
  std::uint8_t pad2668[4];
  D15 FWHM;      // [10..15]: TauRight
  D15 ESGFract;
  D15 ESGShift;  // [10..15]: TauLeft
  D15 DevFWHM;
  D15 DevESGFract;
  D15 DevESGShift;
  B15 FixFWHM;
  B15 FixESGFract;
  B15 FixESGShift;
  std::uint8_t reserved3437[2];
  std::uint8_t reserved3439[49];
  std::uint8_t reserved3488[3];
  std::uint8_t ResolFromPrev;
  std::uint8_t pad3492[4];
  double Backgr;
  double Zero;
  double Calibr;
  double Distort;
  double DevBackgr;
  double DevZero;
  double reserved3544;
  double DevDistort;
  std::uint8_t FixBackgr;
  std::uint8_t FixZero;
  std::uint8_t FixDistort;
  std::uint8_t BackgrFromPrev;
  std::uint8_t ZeroFromPrev;
  std::uint8_t pad3565[3];
  double TotalCounts;
  double BkgrToSignal;
  std::int32_t FirstChan;
  std::int32_t LastChan;
  std::int32_t NbChan;
  std::int32_t NbAllComp;
  ShortString DataFile;
  ShortString SpectrumTitle;
  ShortString DataBase;
  double FitVariance;
  double KeyValue;
  std::uint8_t TrapModel;
  std::uint8_t DtmModel;
  std::uint8_t pad4386[6];
  double TrapFract1;
  double TrapFract2;
  double ModelPar1;
  double ModelPar2;
  double DevModelPar1;
  double DevModelPar2;
  std::uint8_t FixModelPar1;
  std::uint8_t FixModelPar2;
  std::uint8_t pad4442[6];

  // Quantities kept in slots of other fields. Each accessor names its slot once,
  // so that one wrong index cannot write a file silently; every reader and writer
  // goes through them. The slots are part of the file layout.
#define VOR_SLOT(type, name, expr)            \
  type& name() { return expr; }               \
  const type& name() const { return expr; }
#define VOR_TAIL(type, name, field)                          \
  type& name(int k) { return field[TailSlot(k)]; }           \
  const type& name(int k) const { return field[TailSlot(k)]; }

  // ETLA: the variant, in the complex component's count (no complex component then).
  VOR_SLOT(std::int32_t, EtlaKind, NbCompx)

  // The exponential tails of resolution component k = 1..6 live in elements
  // k + 9 of resolution and source arrays, which have only 6 and 5 elements of
  // their own. Left: time constant (ns) in ESGShift, fixed in FixESGShift,
  // switched on in FixSourceInts. Right: time constant in FWHM, fixed in FixFWHM,
  // switched on in FixSourceTau. The deviations follow their values.
  static constexpr int TailSlot(int k) {
    assert(k >= 1 && k <= 6);
    return k + 9;
  }
  VOR_TAIL(double, TauLeft, ESGShift)
  VOR_TAIL(double, DevTauLeft, DevESGShift)
  VOR_TAIL(std::uint8_t, FixTauLeft, FixESGShift)
  VOR_TAIL(std::uint8_t, LeftTailOn, FixSourceInts)
  VOR_TAIL(double, TauRight, FWHM)
  VOR_TAIL(double, DevTauRight, DevFWHM)
  VOR_TAIL(std::uint8_t, FixTauRight, FixFWHM)
  VOR_TAIL(std::uint8_t, RightTailOn, FixSourceTau)

  // The free positron lifetime of the trapping models is FreeTau; its flag and
  // deviation take element 15 of the lifetime arrays (at most 14 sample
  // components go with a trapping model).
  VOR_SLOT(std::uint8_t, FixFreeTau, FixTau[15])
  VOR_SLOT(double, DevFreeTau, DevTau[15])

  // ETLA: the global quantities take dispersion elements 5..9, which no ETLA
  // slot uses as a dispersion (1/gamma of slot k is Sigma[k], k <= 4).
  // etha(inf) is in its user form except between the editor's OK and the end of
  // a calculation, when it holds y = 2 / etha(inf) - 1 (EtlaToInternal).
  VOR_SLOT(double, EthaInf, Sigma[5])
  VOR_SLOT(double, DevEthaInf, DevSigma[5])
  VOR_SLOT(std::uint8_t, FixEthaInf, FixSigma[5])
  VOR_SLOT(double, Etha0, Sigma[6])
  VOR_SLOT(double, DevEtha0, DevSigma[6])
  VOR_SLOT(std::uint8_t, FixEtha0, FixSigma[6])
  VOR_SLOT(double, IoIp, Sigma[7])  // ortho- to para-Ps population
  VOR_SLOT(double, DevIoIp, DevSigma[7])
  VOR_SLOT(std::uint8_t, FixIoIp, FixSigma[7])
  VOR_SLOT(double, SecondPhase, Sigma[8])  // %, Ps in the second phase
  VOR_SLOT(double, DevSecondPhase, DevSigma[8])
  VOR_SLOT(std::uint8_t, FixSecondPhase, FixSigma[8])
  VOR_SLOT(double, SecondPhaseTau, Sigma[9])  // ns, Ps lifetime in the second phase
  VOR_SLOT(double, DevSecondPhaseTau, DevSigma[9])
  VOR_SLOT(std::uint8_t, FixSecondPhaseTau, FixSigma[9])

  // ETLA: the slot counts, stored as doubles in complex fractions 13..15, which
  // the ETLA model (no complex component) leaves free. Read the rounded counts
  // with EtlaPlainSlots and its siblings.
  VOR_SLOT(double, StoredPlainSlots, CompxFract[13])
  VOR_SLOT(double, StoredLocalizingSlots, CompxFract[14])
  VOR_SLOT(double, StoredPsSlots, CompxFract[15])
#undef VOR_TAIL
#undef VOR_SLOT
};

static_assert(std::endian::native == std::endian::little,
              "the record is the file layout; a big-endian host would need byte swapping");
static_assert(std::is_trivially_copyable_v<TParamRecord>);
static_assert(std::is_standard_layout_v<TParamRecord>);
static_assert(sizeof(TParamRecord) == 4448);

#define VOR_AT(field, offset) static_assert(offsetof(TParamRecord, field) == (offset), #field)
VOR_AT(CalcMode, 0);
VOR_AT(CalcDate, 1);
VOR_AT(CalcTime, 257);
VOR_AT(NbComp, 516);
VOR_AT(Ints, 520);
VOR_AT(Tau, 640);
VOR_AT(Sigma, 760);
VOR_AT(FixInts, 880);
VOR_AT(FixTau, 895);
VOR_AT(FixSigma, 910);
VOR_AT(DevInts, 928);
VOR_AT(DevTau, 1048);
VOR_AT(DevSigma, 1168);
VOR_AT(SigmaOn, 1288);
VOR_AT(EtlaModel, 1302);
VOR_AT(FreeTau, 1304);
VOR_AT(ComplexOn, 1312);
VOR_AT(NbCompx, 1316);
VOR_AT(CompxContr, 1320);
VOR_AT(DevCompxContr, 1328);
VOR_AT(FixCompxContr, 1336);
VOR_AT(CompxFract, 1344);
VOR_AT(CompxTau, 1464);
VOR_AT(CompxSigma, 1584);
VOR_AT(DevCompxFract, 1704);
VOR_AT(DevCompxTau, 1824);
VOR_AT(DevCompxSigma, 1944);
VOR_AT(FixCompxFract, 2064);
VOR_AT(FixCompxTau, 2079);
VOR_AT(FixCompxSigma, 2094);
VOR_AT(CompxSigmaOn, 2109);
VOR_AT(NbSource, 2124);
VOR_AT(SourceContr, 2128);
VOR_AT(DevSourceContr, 2136);
VOR_AT(FixSourceContr, 2144);
VOR_AT(SourceInts, 2152);
VOR_AT(SourceTau, 2272);
VOR_AT(DevSourceInts, 2392);
VOR_AT(DevSourceTau, 2512);
VOR_AT(FixSourceTau, 2632);
VOR_AT(FixSourceInts, 2647);
VOR_AT(reserved2662, 2662);
VOR_AT(NbESG, 2664);
VOR_AT(FWHM, 2672);
VOR_AT(ESGFract, 2792);
VOR_AT(ESGShift, 2912);
VOR_AT(DevFWHM, 3032);
VOR_AT(DevESGFract, 3152);
VOR_AT(DevESGShift, 3272);
VOR_AT(FixFWHM, 3392);
VOR_AT(FixESGFract, 3407);
VOR_AT(FixESGShift, 3422);
VOR_AT(reserved3437, 3437);
VOR_AT(reserved3439, 3439);
VOR_AT(reserved3488, 3488);
VOR_AT(ResolFromPrev, 3491);
VOR_AT(Backgr, 3496);
VOR_AT(Zero, 3504);
VOR_AT(Calibr, 3512);
VOR_AT(Distort, 3520);
VOR_AT(DevBackgr, 3528);
VOR_AT(DevZero, 3536);
VOR_AT(reserved3544, 3544);
VOR_AT(DevDistort, 3552);
VOR_AT(FixBackgr, 3560);
VOR_AT(FixZero, 3561);
VOR_AT(FixDistort, 3562);
VOR_AT(BackgrFromPrev, 3563);
VOR_AT(ZeroFromPrev, 3564);
VOR_AT(TotalCounts, 3568);
VOR_AT(BkgrToSignal, 3576);
VOR_AT(FirstChan, 3584);
VOR_AT(LastChan, 3588);
VOR_AT(NbChan, 3592);
VOR_AT(NbAllComp, 3596);
VOR_AT(DataFile, 3600);
VOR_AT(SpectrumTitle, 3856);
VOR_AT(DataBase, 4112);
VOR_AT(FitVariance, 4368);
VOR_AT(KeyValue, 4376);
VOR_AT(TrapModel, 4384);
VOR_AT(DtmModel, 4385);
VOR_AT(TrapFract1, 4392);
VOR_AT(TrapFract2, 4400);
VOR_AT(ModelPar1, 4408);
VOR_AT(ModelPar2, 4416);
VOR_AT(DevModelPar1, 4424);
VOR_AT(DevModelPar2, 4432);
VOR_AT(FixModelPar1, 4440);
VOR_AT(FixModelPar2, 4441);
#undef VOR_AT

// The model kind of a set, from its three flags (ETLA first, then trapping).
enum class ModelKind { None, Stm, ThreeStm, Dtm, Etla };

// The program's current model, which decides the defaults of a new set and the
// compatibility of a base. The record's flags follow it (SetModelFlags).
ModelKind ModelKindOf(const TParamRecord& r);
void SetModelFlags(TParamRecord& r, ModelKind model);

// Wordings of a kind: in the data base ("<Trapping>") and in the compact table.
const char* BaseWording(ModelKind kind);
const char* TableWording(ModelKind kind);

// A record with every byte zero, as the program's memory is at start.
TParamRecord ZeroRecord();

// Resets the parameters to those of a new set; `etla` is the program's current model.
void NewParameterSet(TParamRecord& r, bool etla);

// The two forms of the ETLA tau(0) slots and etha(inf) (internal: x and y).
void EtlaToInternal(TParamRecord& r);
void EtlaToUser(TParamRecord& r);

// Counts of ETLA slots (StoredPlainSlots and its siblings), rounded to whole numbers.
int EtlaPsSlots(const TParamRecord& r);
int EtlaLocalizingSlots(const TParamRecord& r);
int EtlaPlainSlots(const TParamRecord& r);

}  // namespace vor
