/*
 * Checks the parameter record from two sides: what the functions do to its fields, and where the
 * fields and borrowed slots lie in memory. Each test builds its own record, mostly from
 * ZeroRecord, so that whatever is nonzero afterwards was put there by the test or the function
 * under test. Several tests compare whole records byte by byte, which also catches writes to
 * fields nobody thought to list. Expected offsets and converted slots are worked out separately
 * from the code they check.
 */
#include "params/record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace vor {
namespace {

// True when the two records agree in every byte outside the given (offset, length) ranges.
bool SameOutside(const TParamRecord& a, const TParamRecord& b, std::initializer_list<std::pair<std::size_t, std::size_t>> ranges) {
  // Viewing the records as unsigned char lets every byte be compared, padding included, and tells
  // 0.0 from -0.0, which a comparison of doubles would not.
  const auto* pa = reinterpret_cast<const unsigned char*>(&a);
  const auto* pb = reinterpret_cast<const unsigned char*>(&b);
  for (std::size_t i = 0; i < sizeof(TParamRecord); ++i) {
    bool skipped = false;
    // Ranges are half open: {760, 8} skips bytes 760 to 767. Overlapping ranges do no harm, since
    // one match is enough.
    for (auto [from, bytes] : ranges) skipped = skipped || (i >= from && i < from + bytes);
    if (!skipped && pa[i] != pb[i]) return false;
  }
  return true;
}

TEST(ParamRecord, NewOrdinarySetAtStartHasOnlyTheDefaults) {
  TParamRecord r = ZeroRecord();
  NewParameterSet(r, false);
  EXPECT_EQ(r.NbComp, 1);
  EXPECT_EQ(r.NbCompx, 2);
  EXPECT_EQ(r.NbESG, 1);
  EXPECT_EQ(r.FixDistort, 1);

  const double fract[] = {100, 10, 5, 5, 5, 5};
  // The first width is 0 only because ZeroRecord left it so; NewParameterSet does not write
  // FWHM[1].
  const double fwhm[] = {0, 0.4, 0.5, 0.5, 0.5, 0.5};
  for (int k = 1; k <= 6; ++k) {
    EXPECT_EQ(r.ESGFract[k], fract[k - 1]) << k;
    EXPECT_EQ(r.FWHM[k], fwhm[k - 1]) << k;
    EXPECT_EQ(r.ESGShift[k], 0) << k;
    EXPECT_EQ(r.FixESGShift[k], k == 1 ? 1 : 0) << k;
    EXPECT_EQ(r.FixESGFract[k], 0) << k;
    EXPECT_EQ(r.FixFWHM[k], 0) << k;
    EXPECT_EQ(r.FixTauLeft(k), 1) << k;
    EXPECT_EQ(r.FixTauRight(k), 1) << k;
  }

  // Every other byte is still zero.
  TParamRecord expected = ZeroRecord();
  // Only nonzero defaults are entered here. A default of zero needs no line, and a stray nonzero
  // write anywhere in the record makes the memcmp below fail.
  expected.NbComp = 1;
  expected.NbCompx = 2;
  expected.NbESG = 1;
  expected.FixDistort = 1;
  for (int k = 1; k <= 6; ++k) {
    expected.ESGFract[k] = fract[k - 1];
    expected.FWHM[k] = fwhm[k - 1];
    expected.FixESGShift[k] = k == 1;
    expected.FixTauLeft(k) = 1;
    expected.FixTauRight(k) = 1;
  }
  EXPECT_EQ(std::memcmp(&r, &expected, sizeof r), 0);
}

// Gives nonzero values to fields the reset must leave alone, so that an added assignment in
// NewParameterSet shows up as a lost value.
TEST(ParamRecord, NewSetKeepsTheFirstFwhmAndTheSpectrumBookkeeping) {
  TParamRecord r = ZeroRecord();
  r.FWHM[1] = 0.26;
  r.Backgr = 12;
  r.Zero = 101.5;
  r.Calibr = 0.025;
  r.DataFile = "/d/a.dat";
  r.NbChan = 1024;
  r.TauLeft(1) = 0.7;  // left tail time constants are not reset
  // The ordinary branch clears Tau[1] but not its fix flag; only the ETLA branch resets the flags
  // of the sample components.
  r.FixTau[1] = 1;
  NewParameterSet(r, false);
  EXPECT_EQ(r.FWHM[1], 0.26);
  EXPECT_EQ(r.Backgr, 12);
  EXPECT_EQ(r.Zero, 101.5);
  EXPECT_EQ(r.Calibr, 0.025);
  EXPECT_EQ(r.DataFile.text(), "/d/a.dat");
  EXPECT_EQ(r.NbChan, 1024);
  EXPECT_EQ(r.TauLeft(1), 0.7);
  EXPECT_EQ(r.FixTau[1], 1);
}

// The ETLA branch must not touch what belongs to ordinary sets, so those fields start with values
// that differ from the defaults of the ordinary branch.
TEST(ParamRecord, NewEtlaSetLeavesTheComponentCountsAlone) {
  TParamRecord r = ZeroRecord();
  r.NbComp = 4;
  r.CompxContr = 20;
  r.CompxTau[1] = 0.3;
  r.FreeTau = 0.2;
  r.ModelPar1 = 2;
  // All 15 elements start nonzero, so a reset loop that stopped short would leave a visible
  // remainder.
  for (int k = 1; k <= 15; ++k) {
    r.Ints[k] = k;
    r.Tau[k] = k;
    r.Sigma[k] = k;
    r.FixInts[k] = r.FixTau[k] = r.FixSigma[k] = 1;
  }
  NewParameterSet(r, true);
  EXPECT_EQ(r.EtlaKind(), 3);
  EXPECT_EQ(r.NbComp, 4);
  EXPECT_EQ(r.CompxContr, 20);
  EXPECT_EQ(r.CompxTau[1], 0.3);
  EXPECT_EQ(r.FreeTau, 0.2);
  EXPECT_EQ(r.ModelPar1, 2);
  for (int k = 1; k <= 15; ++k) {
    EXPECT_EQ(r.Ints[k], 0) << k;
    EXPECT_EQ(r.Tau[k], 0) << k;
    // Element 7 of Sigma is IoIp, which receives 3.0 after the loop has cleared the array; its
    // flag in FixSigma becomes 1 in the same way.
    EXPECT_EQ(r.Sigma[k], k == 7 ? 3.0 : 0.0) << k;
    EXPECT_EQ(r.FixInts[k], 0) << k;
    EXPECT_EQ(r.FixTau[k], 0) << k;
    EXPECT_EQ(r.FixSigma[k], k == 7 ? 1 : 0) << k;
  }
  EXPECT_EQ(r.NbESG, 1);
  EXPECT_EQ(r.FixDistort, 1);
}

TEST(ParamRecord, NewSetClearsTheReservedBytes) {
  TParamRecord r;
  // With every byte 0xFF, a field that reads as zero afterwards can only have been cleared by the
  // reset. Starting from ZeroRecord would prove nothing here.
  std::memset(&r, 0xFF, sizeof r);
  NewParameterSet(r, false);
  EXPECT_EQ(r.reserved2662, 0);
  EXPECT_EQ(r.reserved3437[0], 0);
  EXPECT_EQ(r.reserved3437[1], 0);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(r.reserved3488[i], 0);
  EXPECT_EQ(r.ResolFromPrev, 0);
  EXPECT_EQ(r.BackgrFromPrev, 0);
  EXPECT_EQ(r.ZeroFromPrev, 0);
  EXPECT_EQ(r.FixBackgr, 0);
  EXPECT_EQ(r.FixZero, 0);
}

TEST(ParamRecord, ModelKindFollowsTheFlagsInOrder) {
  struct Case {
    int Etla, Trap, Dtm;
    ModelKind Kind;
    const char* Base;
    const char* Table;
  };
  // The rows with ETLA and other flags set show that ETLA takes precedence. The two trapping rows
  // share the base wording but differ in the table wording.
  const Case cases[] = {
      {0, 0, 0, ModelKind::None, "<None Model>", "without model"},
      {0, 1, 0, ModelKind::Stm, "<Trapping>", "2-state trapping"},
      {0, 1, 1, ModelKind::ThreeStm, "<Trapping>", "3-state trapping"},
      {0, 0, 1, ModelKind::Dtm, "<DTM>", "DTM"},
      {1, 0, 0, ModelKind::Etla, "<ETLA>", "ETLA"},
      {1, 1, 1, ModelKind::Etla, "<ETLA>", "ETLA"},
      {1, 0, 1, ModelKind::Etla, "<ETLA>", "ETLA"},
  };
  for (const Case& c : cases) {
    TParamRecord r = ZeroRecord();
    r.EtlaModel = static_cast<std::uint8_t>(c.Etla);
    r.TrapModel = static_cast<std::uint8_t>(c.Trap);
    r.DtmModel = static_cast<std::uint8_t>(c.Dtm);
    EXPECT_EQ(ModelKindOf(r), c.Kind) << c.Etla << c.Trap << c.Dtm;
    EXPECT_STREQ(BaseWording(ModelKindOf(r)), c.Base);
    EXPECT_STREQ(TableWording(ModelKindOf(r)), c.Table);
  }
}

TEST(ParamRecord, ModelCommandsSetTheFlagsTheKindIsReadFrom) {
  for (ModelKind k : {ModelKind::None, ModelKind::Stm, ModelKind::ThreeStm, ModelKind::Dtm, ModelKind::Etla}) {
    TParamRecord r = ZeroRecord();
    // All flags start at 1, which reads as ETLA, so the test fails if SetModelFlags leaves any
    // flag standing that the requested kind does not use.
    r.EtlaModel = r.TrapModel = r.DtmModel = 1;
    SetModelFlags(r, k);
    EXPECT_EQ(ModelKindOf(r), k);
  }
}

TEST(ParamRecord, EtlaConversionsRoundTripTheConvertedSlots) {
  struct Case {
    int Kind;
    int PsSlots;
    int Localizing;
  };
  // The converted slots are, row by row: 1; then 1, 2, 3; then 1 and 3; then 1, 3, 4; and for kind
  // 4, which has no Ps slot, 1 and 2. The third and fourth rows leave slot 2 alone, although it
  // counts as a Ps slot.
  const Case cases[] = {{0, 1, 0}, {1, 1, 2}, {2, 2, 1}, {3, 2, 2}, {4, 0, 2}};
  for (const Case& c : cases) {
    TParamRecord user = ZeroRecord();
    user.EtlaModel = 1;
    user.EtlaKind() = c.Kind;
    user.StoredPsSlots() = c.PsSlots;
    user.StoredLocalizingSlots() = c.Localizing;
    user.StoredPlainSlots() = 1;
    // Each tau(0) is nonzero because the conversion divides by it. Slot 1 has 1.5 and 0.1, giving
    // x = 14.
    for (int k = 1; k <= 8; ++k) {
      user.Tau[k] = 0.5 + k;
      user.CompxTau[k] = 0.1 * k;
    }
    user.EthaInf() = 1.25;

    TParamRecord internal = user;
    EtlaToInternal(internal);
    // States the slot rule a second time, without the helper in record.cpp, so that an error there
    // is not repeated in the expectation.
    const auto converted = [&c](int k) {
      return (k == 1 && c.Kind != 4) || (k > c.PsSlots && k <= c.PsSlots + c.Localizing);
    };
    for (int k = 1; k <= 8; ++k) {
      if (converted(k)) {
        EXPECT_DOUBLE_EQ(internal.CompxTau[k], user.Tau[k] / user.CompxTau[k] - 1) << c.Kind << " slot " << k;
      } else {
        // Compared exactly, since a slot outside the rule must not be recalculated at all, not
        // even to a nearly equal value.
        EXPECT_EQ(internal.CompxTau[k], user.CompxTau[k]) << c.Kind << " slot " << k;
      }
    }
    EXPECT_DOUBLE_EQ(internal.EthaInf(), 2 / 1.25 - 1);

    // After the way back, only the listed ranges may differ by rounding: 120 bytes are 15 doubles,
    // and an offset of 32 bytes into Sigma or DevSigma is element 5, where etha(inf) is kept.
    TParamRecord back = internal;
    EtlaToUser(back);
    for (int k = 1; k <= 8; ++k) EXPECT_DOUBLE_EQ(back.CompxTau[k], user.CompxTau[k]) << c.Kind << " slot " << k;
    EXPECT_DOUBLE_EQ(back.EthaInf(), 1.25);
    // Nothing but CompxTau, DevCompxTau, EthaInf() and DevEthaInf() moves.
    EXPECT_TRUE(SameOutside(back, user, {{offsetof(TParamRecord, CompxTau), 120},
                                         {offsetof(TParamRecord, DevCompxTau), 120},
                                         {offsetof(TParamRecord, Sigma) + 32, 8},
                                         {offsetof(TParamRecord, DevSigma) + 32, 8}}));
  }
}

// Starts from the internal form with round numbers: 1 + x = 3 turns Tau 3 into tau(0) 1 with
// deviation 0.3, and 1 + y = 4 gives etha(inf) 0.5 with deviation 0.05.
TEST(ParamRecord, EtlaToUserCarriesTheDeviations) {
  TParamRecord r = ZeroRecord();
  r.EtlaModel = 1;
  r.EtlaKind() = 0;
  r.StoredPsSlots() = 1;
  r.Tau[1] = 3.0;
  r.CompxTau[1] = 2.0;  // x
  r.DevTau[1] = 0.3;
  r.DevCompxTau[1] = 0.6;
  r.EthaInf() = 3.0;  // y
  r.DevEthaInf() = 0.4;
  EtlaToUser(r);
  EXPECT_DOUBLE_EQ(r.CompxTau[1], 1.0);
  EXPECT_DOUBLE_EQ(r.DevCompxTau[1], (1.0 * 0.6 + 0.3) / 3.0);
  EXPECT_DOUBLE_EQ(r.EthaInf(), 0.5);
  EXPECT_DOUBLE_EQ(r.DevEthaInf(), 0.5 * 0.4 / 4.0);
}

TEST(ParamRecord, EthaInfinityOfTwoIsZeroInternally) {
  TParamRecord r = ZeroRecord();
  r.EtlaModel = 1;
  // Kind 4 with zero slot counts converts no tau(0), so the zero lifetimes of this record are
  // never divided and only etha(inf) changes.
  r.EtlaKind() = 4;
  r.EthaInf() = 2.0;
  EtlaToInternal(r);
  EXPECT_EQ(r.EthaInf(), 0.0);
  EtlaToUser(r);
  EXPECT_EQ(r.EthaInf(), 2.0);
}

TEST(ParamRecord, EtlaSlotCountsAreRoundedToWholeNumbers) {
  TParamRecord r = ZeroRecord();
  // Truncation would turn this into 5. The counts are doubles in the file, so they may sit
  // slightly beside a whole number.
  r.StoredPlainSlots() = 5.9999999;
  r.StoredLocalizingSlots() = 1.0000001;
  r.StoredPsSlots() = 2.4;
  EXPECT_EQ(EtlaPlainSlots(r), 6);
  EXPECT_EQ(EtlaLocalizingSlots(r), 1);
  EXPECT_EQ(EtlaPsSlots(r), 2);
}

// The borrowed slots are part of the file layout: each accessor must land on the
// byte offset a base stores the quantity at. Offsets are written out from the
// layout, not taken from the field names, so a wrong index in an accessor fails.
TEST(ParamRecord, BorrowedSlotsAreAtTheirFileOffsets) {
  TParamRecord r = ZeroRecord();
  const auto at = [&r](const void* p) {
    return static_cast<std::size_t>(static_cast<const unsigned char*>(p) - reinterpret_cast<unsigned char*>(&r));
  };
  // Element e (1-based) of an array of doubles or bytes at `base`.
  const auto f64 = [](std::size_t base, int e) { return base + 8 * static_cast<std::size_t>(e - 1); };
  // Flags take one byte each, so element 15 of the array at 895 is byte 909, while element 10 of
  // the doubles at 2912 starts at 2912 + 72 = 2984.
  const auto u8 = [](std::size_t base, int e) { return base + static_cast<std::size_t>(e - 1); };

  // Left and right tails borrow from different arrays, so exchanged fields fail here as surely as
  // a wrong index does. The trace adds k to each failure message.
  for (int k = 1; k <= 6; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(at(&r.TauLeft(k)), f64(2912, k + 9));
    EXPECT_EQ(at(&r.DevTauLeft(k)), f64(3272, k + 9));
    EXPECT_EQ(at(&r.FixTauLeft(k)), u8(3422, k + 9));
    EXPECT_EQ(at(&r.LeftTailOn(k)), u8(2647, k + 9));
    EXPECT_EQ(at(&r.TauRight(k)), f64(2672, k + 9));
    EXPECT_EQ(at(&r.DevTauRight(k)), f64(3032, k + 9));
    EXPECT_EQ(at(&r.FixTauRight(k)), u8(3392, k + 9));
    EXPECT_EQ(at(&r.RightTailOn(k)), u8(2632, k + 9));
  }

  // Pointers to void let accessors of three types share one table; only the address matters here,
  // not the value.
  const std::pair<const void*, std::size_t> cases[] = {
      {&r.EtlaKind(), 1316},
      {&r.FixFreeTau(), u8(895, 15)},
      {&r.DevFreeTau(), f64(1048, 15)},
      {&r.EthaInf(), f64(760, 5)},         {&r.DevEthaInf(), f64(1168, 5)},        {&r.FixEthaInf(), u8(910, 5)},
      {&r.Etha0(), f64(760, 6)},           {&r.DevEtha0(), f64(1168, 6)},          {&r.FixEtha0(), u8(910, 6)},
      {&r.IoIp(), f64(760, 7)},            {&r.DevIoIp(), f64(1168, 7)},           {&r.FixIoIp(), u8(910, 7)},
      {&r.SecondPhase(), f64(760, 8)},     {&r.DevSecondPhase(), f64(1168, 8)},    {&r.FixSecondPhase(), u8(910, 8)},
      {&r.SecondPhaseTau(), f64(760, 9)},  {&r.DevSecondPhaseTau(), f64(1168, 9)}, {&r.FixSecondPhaseTau(), u8(910, 9)},
      {&r.StoredPlainSlots(), f64(1344, 13)},
      {&r.StoredLocalizingSlots(), f64(1344, 14)},
      {&r.StoredPsSlots(), f64(1344, 15)},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(at(cases[i].first), cases[i].second) << "case " << i;

  // The const forms read the same slots.
  const TParamRecord& c = r;
  // Each macro writes the const form as a separate function, so one accessor of each style is
  // compared by address.
  EXPECT_EQ(&c.TauLeft(3), &r.TauLeft(3));
  EXPECT_EQ(&c.EthaInf(), &r.EthaInf());
  EXPECT_EQ(&c.StoredPsSlots(), &r.StoredPsSlots());
}

TEST(ParamRecord, TextFieldsHoldAtMost255Bytes) {
  struct Case {
    std::string In;
    std::string Stored;
  };
  // A length of 255 is the most that one length byte can express, so the cases sit just below, at
  // and above it.
  const std::string p255(255, 'p');
  const std::string e254(254, 'e');
  const Case cases[] = {
      {"", ""},
      {"/a/b.dat", "/a/b.dat"},
      {p255, p255},
      {p255 + "xyz", p255},
      // A two-byte character that would straddle the limit is left out whole.
      {e254 + "\xC3\xA9", e254},
      {std::string(253, 'e') + "\xC3\xA9", std::string(253, 'e') + "\xC3\xA9"},
  };
  for (const Case& c : cases) {
    TParamRecord r = ZeroRecord();
    // Assignment shortens the text silently. With 254 letters and a two-byte character the total
    // is 256, so 254 bytes remain; with 253 letters it is 255 and everything fits.
    r.DataFile = c.In;
    EXPECT_EQ(r.DataFile.raw(), c.Stored) << c.In.size();
    EXPECT_EQ(r.DataFile.length, c.Stored.size());
    // The neighbouring field is untouched even by a full-length text.
    EXPECT_EQ(r.SpectrumTitle.length, 0);
  }
}

TEST(ParamRecord, StoredTextFromAnEightBitBaseIsShownAsWindows1252) {
  TParamRecord r = ZeroRecord();
  const char cp1252[] = "M\xFCller \x80 \x96";  // "Müller € –" in Windows-1252
  // Length and bytes are set directly, as a file read would leave them, because assigning the text
  // would go through the conversion of ShortString. The closing null is not counted.
  r.SpectrumTitle.length = static_cast<std::uint8_t>(sizeof cp1252 - 1);
  std::memcpy(r.SpectrumTitle.bytes, cp1252, sizeof cp1252 - 1);
  EXPECT_EQ(r.SpectrumTitle.text(), "M\xC3\xBCller \xE2\x82\xAC \xE2\x80\x93");
  // Text assigned as UTF-8 must come back unchanged, not be taken for Windows-1252 and converted
  // again.
  r.SpectrumTitle = "M\xC3\xBCller";
  EXPECT_EQ(r.SpectrumTitle.text(), "M\xC3\xBCller");
}

}  // namespace
}  // namespace vor
