/*
 * Checks the base functions against real files in both directions: bytes built by hand are read
 * through the API, and records stored through the API are examined as raw bytes. RecordBytes and
 * the F64At, I32At and TextAt readers work from offsets alone, so they do not share the struct's
 * layout. WithModel and Numbered supply valid records, the latter marked through FitVariance so
 * that FitVariances can tell which records a file holds and in what order. Several tests of a
 * refused or failed write also look at the file afterwards, since the records already there must
 * survive it.
 */
#include "params/pdb.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "base/error.h"
#include "base/testing/file_size_limit.h"
#include "base/testing/test_folder.h"

namespace vor {
namespace {

namespace fs = std::filesystem;

// A folder of its own for each test, removed afterwards.
class PdbTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return dir_ / name; }

  // Unsigned elements matter when bytes are compared with ints: as a signed char, a byte such as
  // 0xA5 would come out negative.
  static std::vector<unsigned char> Bytes(const std::string& path) {
    const std::string text = FileText(path);
    return {text.begin(), text.end()};
  }
  // Puts exactly these bytes in the file and goes through none of the base checks, which is how
  // the tests plant torn ends, damaged records and foreign text. An earlier, longer content leaves
  // no tail because of trunc.
  static void WriteBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  TestFolder dir_;
};

// Builds one record byte by byte from the offsets of the file format, without the
// struct, so that a wrong field offset in TParamRecord cannot hide itself.
class RecordBytes {
 public:
  // A record of zeros passes RecordFault: counts of 0 are within 0..15, and a range of 0..0 with 0
  // channels stands for a set never fitted.
  RecordBytes() : b_(4448, 0) {}
  // Fills every byte (padding included) so that a reader relying on zeros shows up.
  explicit RecordBytes(unsigned char fill) : b_(4448, fill) {}

  // at() throws for an offset outside the 4448 bytes, so a mistyped offset fails the test instead
  // of writing beyond the vector.
  void U8(int at, std::uint8_t v) { b_.at(at) = v; }
  // Lowest byte first: I32(516, 2) stores 2, 0, 0, 0 at 516..519. The cast to unsigned comes first
  // so that the shifts work on plain bits for negative values too.
  void I32(int at, std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i) b_.at(at + i) = static_cast<unsigned char>(u >> (8 * i));
  }
  // memcpy takes the bits of the double as they are; a cast would convert the value to an integer.
  void F64(int at, double v) {
    std::uint64_t u;
    std::memcpy(&u, &v, 8);
    for (int i = 0; i < 8; ++i) b_.at(at + i) = static_cast<unsigned char>(u >> (8 * i));
  }
  // k counts from 1 as the record's arrays do: F64(520, 2, 28.5) writes at 520 + 8 = 528.
  void F64(int at, int k, double v) { F64(at + 8 * (k - 1), v); }
  // The length goes in one byte and the characters follow it, so s may hold at most 255.
  // "31.12.2026" at 1 puts 10 at offset 1 and its characters at 2..11; what lies behind them keeps
  // the fill, as a reader must go by the length.
  void Text(int at, const std::string& s) {
    b_.at(at) = static_cast<unsigned char>(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) b_.at(at + 1 + i) = static_cast<unsigned char>(s[i]);
  }
  const std::vector<unsigned char>& bytes() const { return b_; }

 private:
  std::vector<unsigned char> b_;
};

std::vector<unsigned char> Concat(std::initializer_list<std::vector<unsigned char>> parts) {
  std::vector<unsigned char> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// Reads little-endian values straight from file bytes.
double F64At(const std::vector<unsigned char>& b, std::size_t at) {
  // Starts at the highest byte and moves what it has up by 8 bits each time, so the byte at `at`
  // ends lowest whatever the machine's own byte order is.
  std::uint64_t u = 0;
  for (int i = 7; i >= 0; --i) u = (u << 8) | b.at(at + i);
  double v;
  std::memcpy(&v, &u, 8);
  return v;
}
// The bytes 132, 3, 0, 0 give 3 x 256 + 132 = 900. The sum is built unsigned and turned into a
// signed value only at the end.
std::int32_t I32At(const std::vector<unsigned char>& b, std::size_t at) {
  std::uint32_t u = 0;
  for (int i = 3; i >= 0; --i) u = (u << 8) | b.at(at + i);
  return static_cast<std::int32_t>(u);
}
// The byte at `at` is the length and the characters start one further on; anything after them is
// ignored.
std::string TextAt(const std::vector<unsigned char>& b, std::size_t at) {
  return std::string(reinterpret_cast<const char*>(&b.at(at + 1)), b.at(at));
}

// The flags are set last, so the model asked for stands whatever NewParameterSet leaves in them.
TParamRecord WithModel(ModelKind kind) {
  TParamRecord r = ZeroRecord();
  NewParameterSet(r, kind == ModelKind::Etla);
  SetModelFlags(r, kind);
  return r;
}

// Reads planted bytes back through the struct, so that a field out of its place shows as a wrong
// value. Element k of an array of doubles lies at its start + 8 x (k - 1): Tau[15] is at 640 + 112
// = 752. First and last elements are planted for some arrays, which pins down their start and
// their length.
TEST_F(PdbTest, HandWrittenRecordReadsBackWithTheRightValues) {
  RecordBytes a(0xA5);  // padding and unused bytes hold garbage
  // The mode byte, the four counts and the channel range all need real values in this record. Left
  // at the fill they would fail RecordFault: 0xA5 is no mode, and four such bytes make a negative
  // integer.
  a.U8(0, 3);
  a.Text(1, "31.12.2026");
  a.Text(257, "07:45:00");
  a.I32(516, 2);
  a.F64(520, 1, 71.5);
  a.F64(520, 2, 28.5);
  a.F64(640, 1, 0.162);
  a.F64(640, 15, 9.5);
  a.F64(760, 2, 0.05);
  a.U8(880, 1);
  a.U8(895 + 14, 1);  // FixTau[15]: FreeTau fixed
  a.U8(910 + 1, 0);
  // DevFreeTau() reads element 15 of this array, at 1048 + 112 = 1160.
  a.F64(1048, 15, 0.003);
  a.U8(1288 + 13, 1);  // SigmaOn[14]
  a.U8(1302, 0);
  a.F64(1304, -0.21);
  a.U8(1312, 1);
  a.I32(1316, 3);
  a.F64(1320, 12.5);
  a.F64(1344, 3, 40.0);
  a.F64(1464, 1, 0.125);
  a.U8(2109 + 2, 1);  // CompxSigmaOn[3]
  a.I32(2124, 2);
  a.F64(2128, 11.25);
  a.F64(2152, 2, 30.0);
  a.F64(2272, 1, 0.382);
  // A tail of resolution component c is kept in element c + 9 of its array: component 1 in element
  // 10, hence + 9 bytes, and component 6 in element 15, hence + 14. The doubles at 2672 and 2912
  // with index 10 follow the same rule for TauRight(1) and TauLeft(1).
  a.U8(2632 + 9, 1);   // right tail of resolution component 1 on
  a.U8(2647 + 14, 1);  // left tail of resolution component 6 on
  a.I32(2664, 3);
  a.F64(2672, 1, 0.245);
  a.F64(2672, 10, 0.03);
  a.F64(2792, 3, 2.5);
  a.F64(2912, 10, 0.02);
  a.F64(3032, 1, 0.0011);
  a.U8(3392 + 9, 1);
  a.U8(3422, 1);
  a.U8(3491, 1);
  a.F64(3496, 12.75);
  a.F64(3504, 101.375);
  a.F64(3512, 0.025);
  a.F64(3520, 0.001);
  a.F64(3552, 0.0002);
  a.U8(3560, 0);
  a.U8(3562, 1);
  a.F64(3568, 1.0e6);
  a.F64(3576, 0.0125);
  a.I32(3584, 20);
  a.I32(3588, 1000);
  a.I32(3592, 1024);
  a.I32(3596, 5);
  a.Text(3600, "/data/run7/sample.dat");
  a.Text(3856, "Cu annealed");
  a.Text(4112, "/results/cu.PDB");
  a.F64(4368, 1.0375);
  a.F64(4376, 42.0);
  // TrapModel and DtmModel set together are what ModelKindOf reads as ThreeStm.
  a.U8(4384, 1);
  a.U8(4385, 1);
  a.F64(4392, 0.25);
  a.F64(4400, 0.125);
  a.F64(4408, 1.5);
  a.F64(4416, 2.5);
  a.F64(4424, 0.15);
  a.F64(4432, 0.25);
  a.U8(4440, 1);
  a.U8(4441, 0);

  // Zeros everywhere else this time, so the record has no channel range and passes as a set never
  // fitted.
  RecordBytes b;
  b.U8(1302, 1);
  // EtlaKind() reads the same integer at 1316 that the first record uses as NbCompx.
  b.I32(1316, 4);
  // EthaInf() is element 5 of the Sigma array, at 760 + 32 = 792.
  b.F64(760, 5, 1.6);
  b.Text(3600, "other.dat");

  const std::string path = Path("hand.PDB");
  WriteBytes(path, Concat({a.bytes(), b.bytes()}));

  // ReadRecord sets ResolFromPrev, BackgrFromPrev and ZeroFromPrev itself, so none of the three is
  // compared on r; the stored 0xA5 is looked for further down, in the records that ReadAllRecords
  // returns.
  const TParamRecord r = ReadRecord(path, 1, "/elsewhere/other.dat");
  EXPECT_EQ(r.CalcMode, CalcMode::Primary);
  EXPECT_EQ(r.CalcDate.text(), "31.12.2026");
  EXPECT_EQ(r.CalcTime.text(), "07:45:00");
  EXPECT_EQ(r.NbComp, 2);
  EXPECT_EQ(r.Ints[1], 71.5);
  EXPECT_EQ(r.Ints[2], 28.5);
  EXPECT_EQ(r.Tau[1], 0.162);
  EXPECT_EQ(r.Tau[15], 9.5);
  EXPECT_EQ(r.Sigma[2], 0.05);
  EXPECT_EQ(r.FixInts[1], 1);
  EXPECT_EQ(r.FixFreeTau(), 1);
  EXPECT_EQ(r.FixSigma[2], 0);
  EXPECT_EQ(r.DevFreeTau(), 0.003);
  EXPECT_EQ(r.SigmaOn[14], 1);
  EXPECT_EQ(r.EtlaModel, 0);
  EXPECT_EQ(r.FreeTau, -0.21);
  EXPECT_EQ(r.ComplexOn, 1);
  EXPECT_EQ(r.NbCompx, 3);
  EXPECT_EQ(r.CompxContr, 12.5);
  EXPECT_EQ(r.CompxFract[3], 40.0);
  EXPECT_EQ(r.CompxTau[1], 0.125);
  EXPECT_EQ(r.CompxSigmaOn[3], 1);
  EXPECT_EQ(r.NbSource, 2);
  EXPECT_EQ(r.SourceContr, 11.25);
  EXPECT_EQ(r.SourceInts[2], 30.0);
  EXPECT_EQ(r.SourceTau[1], 0.382);
  EXPECT_EQ(r.RightTailOn(1), 1);
  EXPECT_EQ(r.LeftTailOn(6), 1);
  EXPECT_EQ(r.NbESG, 3);
  EXPECT_EQ(r.FWHM[1], 0.245);
  EXPECT_EQ(r.TauRight(1), 0.03);
  EXPECT_EQ(r.ESGFract[3], 2.5);
  EXPECT_EQ(r.TauLeft(1), 0.02);
  EXPECT_EQ(r.DevFWHM[1], 0.0011);
  EXPECT_EQ(r.FixTauRight(1), 1);
  EXPECT_EQ(r.FixESGShift[1], 1);
  EXPECT_EQ(r.Backgr, 12.75);
  EXPECT_EQ(r.Zero, 101.375);
  EXPECT_EQ(r.Calibr, 0.025);
  EXPECT_EQ(r.Distort, 0.001);
  EXPECT_EQ(r.DevDistort, 0.0002);
  EXPECT_EQ(r.FixBackgr, 0);
  EXPECT_EQ(r.FixDistort, 1);
  EXPECT_EQ(r.TotalCounts, 1.0e6);
  EXPECT_EQ(r.BkgrToSignal, 0.0125);
  EXPECT_EQ(r.FirstChan, 20);
  EXPECT_EQ(r.LastChan, 1000);
  EXPECT_EQ(r.NbChan, 1024);
  EXPECT_EQ(r.NbAllComp, 5);
  EXPECT_EQ(r.DataFile.text(), "/data/run7/sample.dat");
  EXPECT_EQ(r.SpectrumTitle.text(), "Cu annealed");
  EXPECT_EQ(r.DataBase.text(), "/results/cu.PDB");
  EXPECT_EQ(r.FitVariance, 1.0375);
  EXPECT_EQ(r.KeyValue, 42.0);
  EXPECT_EQ(r.TrapModel, 1);
  EXPECT_EQ(r.DtmModel, 1);
  EXPECT_EQ(ModelKindOf(r), ModelKind::ThreeStm);
  EXPECT_EQ(r.TrapFract1, 0.25);
  EXPECT_EQ(r.TrapFract2, 0.125);
  EXPECT_EQ(r.ModelPar1, 1.5);
  EXPECT_EQ(r.ModelPar2, 2.5);
  EXPECT_EQ(r.DevModelPar1, 0.15);
  EXPECT_EQ(r.DevModelPar2, 0.25);
  EXPECT_EQ(r.FixModelPar1, 1);
  EXPECT_EQ(r.FixModelPar2, 0);

  const std::vector<TParamRecord> all = ReadAllRecords(path);
  // An ASSERT, because the lines below index all[1] and would run off a shorter vector.
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[1].EtlaModel, 1);
  EXPECT_EQ(all[1].EtlaKind(), 4);
  EXPECT_EQ(all[1].EthaInf(), 1.6);
  EXPECT_EQ(all[1].DataFile.text(), "other.dat");
  // ReadAllRecords returns the records as stored, without the read rules.
  EXPECT_EQ(all[0].BackgrFromPrev, 0xA5);
}

// The opposite direction of the hand-written record: fields are set through the struct and then
// looked up in the file by offset. Reading them back through the struct would prove nothing here,
// as a misplaced field would be written and read at the same wrong place.
TEST_F(PdbTest, RecordWrittenByVorHasEveryFieldAtItsOffset) {
  TParamRecord r = ZeroRecord();
  NewParameterSet(r, false);
  r.CalcMode = CalcMode::Main;
  r.CalcDate = "2026-12-31";
  r.CalcTime = "05:30:00";
  r.NbComp = 3;
  r.Ints[3] = 7.25;
  r.Tau[2] = 0.41;
  r.Sigma[15] = 0.5;
  r.FixInts[15] = 1;
  r.FixSigma[1] = 1;
  r.DevInts[1] = 0.5;
  r.DevSigma[15] = 0.125;
  r.SigmaOn[1] = 1;
  r.FreeTau = 0.19;
  r.ComplexOn = 1;
  r.CompxContr = 33.0;
  r.DevCompxContr = 1.5;
  r.FixCompxContr = 1;
  // StoredPsSlots() is the 15th element of the CompxFract array, so the value is expected at 1344
  // + 112.
  r.StoredPsSlots() = 2.0;
  r.CompxTau[15] = 3.0;
  r.CompxSigma[1] = 0.0625;
  r.DevCompxFract[1] = 0.25;
  r.DevCompxTau[2] = 0.375;
  r.DevCompxSigma[15] = 0.0078125;
  r.FixCompxFract[2] = 1;
  r.FixCompxTau[15] = 1;
  r.FixCompxSigma[1] = 1;
  r.NbSource = 5;
  r.SourceContr = 8.5;
  r.DevSourceContr = 0.75;
  r.FixSourceContr = 1;
  r.SourceInts[5] = 10.0;
  r.SourceTau[5] = 1.75;
  r.DevSourceInts[1] = 0.5;
  r.DevSourceTau[5] = 0.01;
  r.NbESG = 6;
  r.FWHM[1] = 0.25;
  r.ESGShift[6] = 1.5;
  r.DevESGFract[6] = 0.5;
  // The left tail of component 6 is element 6 + 9 = 15, so this deviation is expected at 3272 +
  // 112.
  r.DevTauLeft(6) = 0.001;
  r.ResolFromPrev = 1;
  r.Backgr = 20.5;
  r.Zero = 99.5;
  r.Calibr = 0.0125;
  r.Distort = 0.002;
  r.DevBackgr = 0.25;
  r.DevZero = 0.0625;
  r.FixZero = 1;
  r.BackgrFromPrev = 1;
  r.ZeroFromPrev = 1;
  r.TotalCounts = 123456.0;
  r.BkgrToSignal = 0.002;
  r.FirstChan = 5;
  r.LastChan = 900;
  r.NbChan = 1000;
  r.NbAllComp = 4;
  r.DataFile = "/d/x.dat";
  r.SpectrumTitle = "title";
  r.DataBase = "/r/b.PDB";
  r.FitVariance = 1.125;
  r.KeyValue = -3.0;
  r.DtmModel = 1;
  r.TrapFract1 = 0.5;
  r.TrapFract2 = 0.25;
  r.ModelPar1 = 4.5;
  r.ModelPar2 = 55.0;
  r.DevModelPar1 = 0.5;
  r.DevModelPar2 = 5.0;
  r.FixModelPar2 = 1;

  const std::string path = Path("vor.PDB");
  CreateBase(path);
  AppendRecord(path, r, EtlaForm::User);
  const std::vector<unsigned char> b = Bytes(path);
  // Checked before the tables, so that a file of another size is reported as such and not as a
  // string of wrong offsets.
  ASSERT_EQ(b.size(), 4448u);

  struct Case {
    std::size_t At;
    double Value;
  };
  // The sums spell out element positions: 520 + 16 is Ints[3], 760 + 112 is Sigma[15]. The values
  // at 2672 + 8, 2792 and 2792 + 8 are not set above; they are those NewParameterSet gives a new
  // set, so a change of its defaults shows here too.
  const Case doubles[] = {
      {520 + 16, 7.25},   {640 + 8, 0.41},       {760 + 112, 0.5},    {928, 0.5},
      {1168 + 112, 0.125}, {1304, 0.19},         {1320, 33.0},        {1328, 1.5},
      {1344 + 112, 2.0},  {1464 + 112, 3.0},     {1584, 0.0625},      {1704, 0.25},
      {1824 + 8, 0.375},  {1944 + 112, 0.0078125}, {2128, 8.5},       {2136, 0.75},
      {2152 + 32, 10.0},  {2272 + 32, 1.75},     {2392, 0.5},         {2512 + 32, 0.01},
      {2672, 0.25},       {2672 + 8, 0.4},       {2792, 100.0},       {2792 + 8, 10.0},
      {2912 + 40, 1.5},   {3152 + 40, 0.5},      {3272 + 112, 0.001}, {3496, 20.5},
      {3504, 99.5},       {3512, 0.0125},        {3520, 0.002},       {3528, 0.25},
      {3536, 0.0625},     {3568, 123456.0},      {3576, 0.002},       {4368, 1.125},
      {4376, -3.0},       {4392, 0.5},           {4400, 0.25},        {4408, 4.5},
      {4416, 55.0},       {4424, 0.5},           {4432, 5.0},
  };
  // Exact equality is right here, since a double is stored bit for bit and no arithmetic comes
  // between.
  for (const Case& c : doubles) EXPECT_EQ(F64At(b, c.At), c.Value) << "offset " << c.At;

  // NbCompx at 1316 is another default of the new set: nothing above gives it the value 2.
  const std::pair<std::size_t, std::int32_t> ints[] = {
      {516, 3}, {1316, 2}, {2124, 5}, {2664, 6}, {3584, 5}, {3588, 900}, {3592, 1000}, {3596, 4}};
  for (auto [at, v] : ints) EXPECT_EQ(I32At(b, at), v) << "offset " << at;

  // Neighbouring flags are one byte apart, so a single byte of misplaced padding would shift them.
  // The flags at 3392 + 9, 3422, 3422 + 9 and 3562 come from NewParameterSet, not from the lines
  // above. The zeros at 1302 and 4384 show that a DTM record has neither EtlaModel nor TrapModel
  // set.
  const std::pair<std::size_t, int> bytes[] = {
      {0, 2},        {880 + 14, 1}, {910, 1},      {1288, 1},     {1302, 0},      {1312, 1},
      {1336, 1},     {2064 + 1, 1}, {2079 + 14, 1}, {2094, 1},    {2144, 1},      {3392 + 9, 1},
      {3422, 1},     {3422 + 9, 1}, {3491, 1},     {3561, 1},     {3562, 1},      {3563, 1},
      {3564, 1},     {4384, 0},     {4385, 1},     {4440, 0},     {4441, 1},
  };
  for (auto [at, v] : bytes) EXPECT_EQ(b.at(at), v) << "offset " << at;

  EXPECT_EQ(TextAt(b, 1), "2026-12-31");
  EXPECT_EQ(TextAt(b, 257), "05:30:00");
  EXPECT_EQ(TextAt(b, 3600), "/d/x.dat");
  EXPECT_EQ(TextAt(b, 3856), "title");
  EXPECT_EQ(TextAt(b, 4112), "/r/b.PDB");
}

// A file of no bytes is a valid base with 0 records: LayoutOf refuses a file without whole records
// only when it has bytes left over. The second CreateBase meets a base with a record in it and
// must empty it.
TEST_F(PdbTest, CreateBaseMakesOrTruncatesToZeroLength) {
  const std::string path = Path("new.PDB");
  CreateBase(path);
  EXPECT_EQ(fs::file_size(path), 0u);
  EXPECT_EQ(RecordCount(path), 0);
  AppendRecord(path, WithModel(ModelKind::None), EtlaForm::User);
  EXPECT_EQ(fs::file_size(path), 4448u);
  CreateBase(path);
  EXPECT_EQ(fs::file_size(path), 0u);
}

TEST_F(PdbTest, AppendToThreeRecordsMakesFourWithTheNewOneLast) {
  const std::string path = Path("grow.PDB");
  CreateBase(path);
  for (int i = 1; i <= 3; ++i) {
    TParamRecord r = WithModel(ModelKind::None);
    r.FitVariance = i;
    AppendRecord(path, r, EtlaForm::User);
  }
  // 3 x 4448 bytes; the fourth record brings it to 17792, with no header or trailer to account
  // for.
  ASSERT_EQ(fs::file_size(path), 13344u);
  TParamRecord last = WithModel(ModelKind::None);
  last.FitVariance = 4;
  AppendRecord(path, last, EtlaForm::User);
  EXPECT_EQ(fs::file_size(path), 17792u);
  const auto all = ReadAllRecords(path);
  ASSERT_EQ(all.size(), 4u);
  // Old records keep their order and the new one comes last, so index i holds the value i + 1.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(all[i].FitVariance, i + 1);
}

// Another program appending at the same moment holds the base until its record
// is written; this append then goes after it instead of over it.
TEST_F(PdbTest, AppendAndBlockWaitForAnotherAppendToTheSameBase) {
  // Both ways of writing take the lock on their own, so each is tried against a fresh base.
  for (const bool viaBlock : {false, true}) {
    SCOPED_TRACE(viaBlock ? "block" : "append");
    const std::string path = Path("shared.PDB");
    CreateBase(path);
    // flock belongs to the open file, not to the process. A second open of the same path therefore
    // competes with this one just as another program's would, and one process can play both sides.
    const int other = ::open(path.c_str(), O_RDWR);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX), 0);
    // Atomic because the thread sets it while this one reads it.
    std::atomic<bool> done{false};
    std::thread mine([&] {
      TParamRecord r = WithModel(ModelKind::None);
      r.FitVariance = 2;
      if (viaBlock) {
        PdbBlock(path).Write({r}, EtlaForm::User);
      } else {
        AppendRecord(path, r, EtlaForm::User);
      }
      done = true;
    });
    // Gives the thread time to reach the lock. If it is later than that, done is still false, so a
    // slow machine cannot make the next check fail.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(done) << "the write did not wait for the other program's";
    TParamRecord first = WithModel(ModelKind::None);
    first.FitVariance = 1;
    // The descriptor still stands at offset 0 of an empty file, so this becomes record 1 while the
    // thread waits.
    ASSERT_EQ(::write(other, &first, sizeof first), static_cast<ssize_t>(sizeof first));
    ::close(other);
    // The close before this released the lock. Joining while the descriptor still held it would
    // wait for ever, as the thread could not get past LockBase.
    mine.join();
    const auto all = ReadAllRecords(path);
    ASSERT_EQ(all.size(), 2u);
    // The waiting writer reads the file's size only after it has the lock, so it finds one record
    // and writes at 4448. Had it taken the end before waiting, it would have written at 0, over
    // the other record.
    EXPECT_EQ(all[0].FitVariance, 1);
    EXPECT_EQ(all[1].FitVariance, 2);
  }
}

// The partial record may be all that is left of a result: an append used to
// write over it; now it is refused with the counts and the way out.
TEST_F(PdbTest, TrailingPartialRecordIsNeverReadNorWrittenOver) {
  // The tail is one byte short of a record, the longest a partial one can be. The file has 2 x
  // 4448 + 4447 = 13343 bytes, which the integer division counts as 2 records.
  const std::string path = Path("torn.PDB");
  RecordBytes one, two;
  // Offset 4368 is FitVariance; it tells the two otherwise equal records apart.
  one.F64(4368, 1.0);
  two.F64(4368, 2.0);
  const std::vector<unsigned char> torn(4447, 0xEE);
  const std::vector<unsigned char> before = Concat({one.bytes(), two.bytes(), torn});
  WriteBytes(path, before);

  EXPECT_EQ(RecordCount(path), 2);
  EXPECT_EQ(ReadAllRecords(path).size(), 2u);
  // Number 3 would be the partial record, and it is refused as a number beyond the count.
  EXPECT_THROW(ReadRecord(path, 3, ""), IoError);

  TParamRecord third = WithModel(ModelKind::None);
  third.FitVariance = 3.0;
  // The third call gets as far as the partial record because the zeroed first record has no model
  // flag and so passes for None; with another model it would be refused as not compatible first.
  const std::vector<std::function<void()>> appends = {
      [&] { AppendRecord(path, third, EtlaForm::User); },
      [&] { PdbBlock(path).Write({third, third}, EtlaForm::User); },
      [&] { CheckBaseCompatible(path, ModelKind::None); },
      [&] { CheckAppendable(path); },
  };
  for (const auto& append : appends) {
    EXPECT_THAT(append, ::testing::ThrowsMessage<IoError>(::testing::HasSubstr(
                            "ends in a partial record (2 whole records, then 4447 bytes of an interrupted save)")));
    // Compared after each call, so a write that touched the file is caught at the call that made
    // it.
    EXPECT_EQ(Bytes(path), before);
  }
}

// FitVariance serves as the mark because RecordFault does not look at it, so any number leaves the
// record valid.
TParamRecord Numbered(double fitVariance) {
  TParamRecord r = WithModel(ModelKind::None);
  r.FitVariance = fitVariance;
  return r;
}

// Gives the marks in file order. Damaged records are left out by ReadAllRecords, so they would be
// missing here without an error.
std::vector<double> FitVariances(const std::string& path) {
  std::vector<double> v;
  for (const TParamRecord& r : ReadAllRecords(path)) v.push_back(r.FitVariance);
  return v;
}

// A simultaneous series rewrites its block; other programs append meanwhile.
TEST_F(PdbTest, BlockTakesTheEndWhenFirstWrittenAndNeverWritesOverOthers) {
  const std::string path = Path("series.PDB");
  CreateBase(path);
  AppendRecord(path, Numbered(1), EtlaForm::User);

  // Creating the block does not open the base or claim a place in it; that waits for the first
  // Write.
  PdbBlock block(path);
  EXPECT_EQ(block.Start(), -1);
  AppendRecord(path, Numbered(2), EtlaForm::User);  // after the series began, before its first store
  // Two records are there by now, so the block takes indexes 2 and 3, from byte 2 x 4448 = 8896
  // on.
  block.Write({Numbered(11), Numbered(12)}, EtlaForm::User);
  EXPECT_EQ(block.Start(), 2);
  EXPECT_EQ(block.Count(), 2);
  // Lands at index 4, right behind the block, where a larger rewrite of the block would reach it.
  AppendRecord(path, Numbered(3), EtlaForm::User);
  // Goes back to byte 8896 and replaces 11 and 12 in place, leaving record 3 behind it alone.
  block.Write({Numbered(21), Numbered(22)}, EtlaForm::User);
  EXPECT_EQ(block.Start(), 2);
  EXPECT_THAT(FitVariances(path), ::testing::ElementsAre(1, 2, 21, 22, 3));

  // One record against a block of two: Write refuses on the count before it opens the file.
  EXPECT_THROW(block.Write({Numbered(31)}, EtlaForm::User), IoError) << "the block keeps its size";
  CreateBase(path);  // another program starts the base anew
  AppendRecord(path, Numbered(4), EtlaForm::User);
  // The new base has 1 record, but the block would need 2 + 2 = 4. Writing at its old place would
  // leave a hole after record 1, so the write is refused.
  EXPECT_THROW(block.Write({Numbered(41), Numbered(42)}, EtlaForm::User), IoError);
  EXPECT_THAT(FitVariances(path), ::testing::ElementsAre(4));
}

// Stores one record in both forms, so that the converted copy and the plain one can be compared in
// the same base. The conversion must work on a copy, as the running calculation goes on using the
// internal values.
TEST_F(PdbTest, RecordsDuringAnEtlaCalculationAreStoredInTheUserForm) {
  TParamRecord r = WithModel(ModelKind::Etla);
  r.EtlaKind() = 0;
  r.StoredPsSlots() = 1;  // one Ps slot
  r.StoredLocalizingSlots() = 1;  // one localizing e+ slot, slot 2
  r.Tau[1] = 2.0;
  r.CompxTau[1] = 1.0;  // x: tau(0) = 2 / (1 + 1) = 1
  r.Tau[2] = 0.5;
  r.CompxTau[2] = 0.25;  // tau(0) = 0.5 / 1.25 = 0.4
  r.EthaInf() = 0.25;     // y: etha(inf) = 2 / 1.25 = 1.6
  const TParamRecord before = r;

  const std::string path = Path("etla.PDB");
  CreateBase(path);
  // Internal alone does not convert; InUserForm also asks for EtlaModel, which WithModel has set
  // here.
  AppendRecord(path, r, EtlaForm::Internal);
  AppendRecord(path, r, EtlaForm::User);

  EXPECT_EQ(std::memcmp(&r, &before, sizeof r), 0) << "the working record keeps x and y";
  const auto all = ReadAllRecords(path);
  ASSERT_EQ(all.size(), 2u);
  // The converted values are quotients such as 0.5 / 1.25 and may be off in the last bit, hence
  // the tolerant comparison; the unconverted ones below are compared exactly.
  EXPECT_DOUBLE_EQ(all[0].CompxTau[1], 1.0);
  EXPECT_DOUBLE_EQ(all[0].CompxTau[2], 0.4);
  EXPECT_DOUBLE_EQ(all[0].EthaInf(), 1.6);
  // Outside a calculation the record is already in the user form and goes unchanged.
  EXPECT_EQ(all[1].CompxTau[1], 1.0);
  EXPECT_EQ(all[1].CompxTau[2], 0.25);
  EXPECT_EQ(all[1].EthaInf(), 0.25);
}

TEST_F(PdbTest, CompatibilityFollowsTheClassOfTheFirstRecord) {
  // Base is the model of the first record in the file, Current the one whose results are about to
  // be stored.
  struct Case {
    ModelKind Base;
    ModelKind Current;
    bool Compatible;
    const char* Message;
  };
  // STM and 3STM accept each other's bases because only TrapModel is asked for. The opposite does
  // not hold for DTM: a 3STM record has DtmModel set as well, but its TrapModel rules it out.
  const Case cases[] = {
      {ModelKind::None, ModelKind::None, true, ""},
      {ModelKind::Etla, ModelKind::Etla, true, ""},
      {ModelKind::Stm, ModelKind::ThreeStm, true, ""},
      {ModelKind::ThreeStm, ModelKind::Stm, true, ""},
      {ModelKind::Dtm, ModelKind::Dtm, true, ""},
      {ModelKind::ThreeStm, ModelKind::Dtm, false,
       "Not compatible Data Base (<Trapping>). It should be of <DTM> type."
       "Choose a compatible Data Base or create a new one."},
      {ModelKind::Dtm, ModelKind::None, false,
       "Not compatible Data Base (<DTM>). It should be of <None Model> type."
       "Choose a compatible Data Base or create a new one."},
      {ModelKind::Stm, ModelKind::None, false,
       "Not compatible Data Base (<Trapping>). It should be of <None Model> type."
       "Choose a compatible Data Base or create a new one."},
      {ModelKind::Etla, ModelKind::None, false,
       "Not compatible Data Base (<ETLA>). It should be of <None Model> type."
       "Choose a compatible Data Base or create a new one."},
      {ModelKind::None, ModelKind::Etla, false,
       "Not compatible Data Base (<None Model>). It should be of <ETLA> type."
       "Choose a compatible Data Base or create a new one."},
      {ModelKind::Dtm, ModelKind::Stm, false,
       "Not compatible Data Base (<DTM>). It should be of <Trapping> type."
       "Choose a compatible Data Base or create a new one."},
  };
  const std::string path = Path("kind.PDB");
  for (const Case& c : cases) {
    // All cases share one path; without emptying it, the first case's record would stay the first
    // and decide every later one.
    CreateBase(path);
    AppendRecord(path, WithModel(c.Base), EtlaForm::User);
    // Later records do not decide the kind.
    AppendRecord(path, WithModel(c.Current), EtlaForm::User);
    // The second record always matches the current model, so a check that went by the last record,
    // or accepted any match, would pass the rows that must be refused.
    const CompatibilityCheck got = CheckCompatible(path, c.Current);
    EXPECT_EQ(got.Compatible, c.Compatible) << BaseWording(c.Base) << " / " << ModelClassWording(c.Current);
    EXPECT_EQ(got.Message, c.Message);
  }
}

// With no records there is no class to compare, and CheckCompatible returns its default result,
// true with no message, before it looks at the model.
TEST_F(PdbTest, EmptyBaseIsCompatibleWithEveryModel) {
  const std::string path = Path("empty.PDB");
  CreateBase(path);
  for (ModelKind k : {ModelKind::None, ModelKind::Stm, ModelKind::ThreeStm, ModelKind::Dtm, ModelKind::Etla}) {
    const CompatibilityCheck got = CheckCompatible(path, k);
    EXPECT_TRUE(got.Compatible);
    EXPECT_EQ(got.Message, "");
  }
}

TEST_F(PdbTest, ReadRulesComparePlainFileNamesCaseSensitively) {
  struct Case {
    const char* Stored;
    const char* Loaded;
    bool Same;
  };
  // The third row stores a path with backslashes, which must count as folder separators too. In
  // the last row no spectrum is loaded, and the empty name must not equal a stored one.
  const Case cases[] = {
      {"/a/b/spec1.dat", "/a/b/spec1.dat", true},
      {"/a/b/spec1.dat", "/other/folder/spec1.dat", true},
      {"C:\\DATA\\spec1.dat", "/home/u/spec1.dat", true},
      {"/a/b/spec1.dat", "/a/b/SPEC1.dat", false},
      {"/a/b/spec1.dat", "/a/b/spec2.dat", false},
      {"/a/b/spec1.dat", "", false},
  };
  const std::string path = Path("rules.PDB");
  for (const Case& c : cases) {
    CreateBase(path);
    TParamRecord r = WithModel(ModelKind::None);
    r.DataFile = c.Stored;
    // Stored as 0 in every case, since this flag must come back as 1 whether or not the names
    // match.
    r.ResolFromPrev = 0;
    r.BackgrFromPrev = r.ZeroFromPrev = c.Same ? 0 : 1;  // the opposite of what must come back
    AppendRecord(path, r, EtlaForm::User);
    const TParamRecord got = ReadRecord(path, 1, c.Loaded);
    EXPECT_EQ(got.ResolFromPrev, 1) << c.Stored << " vs " << c.Loaded;
    EXPECT_EQ(got.BackgrFromPrev, c.Same ? 1 : 0) << c.Stored << " vs " << c.Loaded;
    EXPECT_EQ(got.ZeroFromPrev, c.Same ? 1 : 0) << c.Stored << " vs " << c.Loaded;
  }
}

TEST_F(PdbTest, ReadRecordPicksRecordNFromOne) {
  const std::string path = Path("three.PDB");
  CreateBase(path);
  for (int i = 1; i <= 3; ++i) {
    TParamRecord r = WithModel(ModelKind::None);
    r.KeyValue = i;
    AppendRecord(path, r, EtlaForm::User);
  }
  for (int n = 1; n <= 3; ++n) EXPECT_EQ(ReadRecord(path, n, "").KeyValue, n);
  // One below the range, a negative number and one past the end. The number is checked before it
  // is looked up, so none of them reaches the index into the records.
  for (int n : {0, -1, 4}) EXPECT_THROW(ReadRecord(path, n, ""), IoError) << n;
}

// Every field that is kept has different values in the two records, the model included, so each
// check below can tell which side a value came from.
TEST_F(PdbTest, TakeStoredSetKeepsTheCurrentSpectrumFields) {
  TParamRecord working = WithModel(ModelKind::Stm);
  working.CalcMode = CalcMode::Main;
  working.NbChan = 1024;
  working.FirstChan = 10;
  working.LastChan = 1000;
  working.DataFile = "/now/current.dat";
  working.SpectrumTitle = "current";
  working.DataBase = "/now/base.PDB";
  working.FitVariance = 1.5;
  working.KeyValue = 7;
  working.TotalCounts = 1e6;
  working.BkgrToSignal = 0.01;
  working.Calibr = 0.025;
  // Overwritten by the stored 0.2, as the lifetimes belong to the set and not to the spectrum.
  working.Tau[1] = 0.1;

  TParamRecord stored = WithModel(ModelKind::Etla);
  stored.CalcMode = CalcMode::Series;
  stored.NbChan = 2048;
  stored.FirstChan = 1;
  stored.LastChan = 2000;
  stored.DataFile = "/then/old.dat";
  stored.SpectrumTitle = "old";
  stored.DataBase = "/then/old.PDB";
  stored.FitVariance = 9;
  stored.KeyValue = 8;
  stored.TotalCounts = 5;
  stored.BkgrToSignal = 0.5;
  stored.Calibr = 0.05;
  stored.Tau[1] = 0.2;
  stored.Backgr = 33;
  stored.Zero = 77;
  stored.NbESG = 2;

  TakeStoredSet(working, stored);
  EXPECT_EQ(working.CalcMode, CalcMode::Main);
  EXPECT_EQ(working.NbChan, 1024);
  EXPECT_EQ(working.FirstChan, 10);
  EXPECT_EQ(working.LastChan, 1000);
  EXPECT_EQ(working.DataFile.text(), "/now/current.dat");
  EXPECT_EQ(working.SpectrumTitle.text(), "current");
  EXPECT_EQ(working.DataBase.text(), "/now/base.PDB");
  EXPECT_EQ(working.FitVariance, 1.5);
  EXPECT_EQ(working.KeyValue, 7);
  EXPECT_EQ(working.TotalCounts, 1e6);
  EXPECT_EQ(working.BkgrToSignal, 0.01);
  EXPECT_EQ(working.Calibr, 0.025);
  // The working flags stay although the stored set is an ETLA one; TakeStoredSetWithItsModel is
  // the variant that takes the model over.
  EXPECT_EQ(ModelKindOf(working), ModelKind::Stm);
  // Everything else comes from the stored set.
  EXPECT_EQ(working.Tau[1], 0.2);
  EXPECT_EQ(working.Backgr, 33);
  EXPECT_EQ(working.Zero, 77);
  EXPECT_EQ(working.NbESG, 2);
  // Not assigned in this test: the value comes with the new ETLA set in `stored`, and arrives
  // although the working record is still STM.
  EXPECT_EQ(working.IoIp(), 3.0);
}

TEST_F(PdbTest, FailuresNameTheFileAndTheReason) {
  const std::string missing = Path("missing.PDB");
  const std::string folder = Path("sub");
  fs::create_directory(folder);
  // Its parent folder does not exist, so even CreateBase, which may create the file, cannot open
  // it.
  const std::string noFolder = Path("nowhere/base.PDB");

  // Path and reason are checked apart as well as the full message, so an error that names the
  // right file for the wrong reason is noticed. A call that does not throw is recorded as a
  // failure and the remaining calls still run.
  const auto expectIoError = [](auto&& call, const std::string& path, const std::string& reason) {
    try {
      call();
      ADD_FAILURE() << "no error for " << path;
    } catch (const IoError& e) {
      EXPECT_EQ(e.path(), path);
      EXPECT_THAT(e.reason(), ::testing::HasSubstr(reason));
      EXPECT_THAT(std::string(e.what()), ::testing::HasSubstr(path));
    }
  };
  const TParamRecord r = WithModel(ModelKind::None);
  expectIoError([&] { ReadRecord(missing, 1, ""); }, missing, "File not found");
  expectIoError([&] { ReadAllRecords(missing); }, missing, "File not found");
  expectIoError([&] { CheckCompatible(missing, ModelKind::None); }, missing, "File not found");
  expectIoError([&] { AppendRecord(missing, r, EtlaForm::User); }, missing, "File not found");
  expectIoError([&] { PdbBlock(missing).Write({r}, EtlaForm::User); }, missing, "File not found");
  expectIoError([&] { CreateBase(noFolder); }, noFolder, "File not found");
  // Opening a folder for reading succeeds on Linux, so here it is the check after the open that
  // sets EISDIR. The append asks for write access and already fails in open, with the same reason.
  expectIoError([&] { ReadAllRecords(folder); }, folder, "directory");
  expectIoError([&] { AppendRecord(folder, r, EtlaForm::User); }, folder, "directory");
  EXPECT_FALSE(fs::exists(missing)) << "appending never creates a base";
}

TEST_F(PdbTest, ReadOnlyBaseRefusesTheAppendAndKeepsItsRecords) {
  // Permission bits do not hold root back, so the append would succeed and the test would fail for
  // no fault of the code.
  if (::geteuid() == 0) GTEST_SKIP() << "root may write any file";
  const std::string path = Path("ro.PDB");
  CreateBase(path);
  AppendRecord(path, WithModel(ModelKind::None), EtlaForm::User);
  // Replace leaves the owner's read bit alone: the append's O_RDWR is refused, while RecordCount
  // opens read-only and still works.
  fs::permissions(path, fs::perms::owner_read, fs::perm_options::replace);
  EXPECT_THROW(AppendRecord(path, WithModel(ModelKind::None), EtlaForm::User), IoError);
  EXPECT_EQ(RecordCount(path), 1);
}

TEST_F(PdbTest, RandomRecordsSurviveTheRoundTripByteForByte) {
  // Bytes of every kind, padding and text tails included, are written as they stand.
  std::mt19937 gen(12345);
  // The generator's fixed seed makes these the same five records in every run, so a failure can be
  // repeated.
  std::vector<TParamRecord> written(5);
  for (TParamRecord& r : written) {
    auto* p = reinterpret_cast<unsigned char*>(&r);
    for (std::size_t i = 0; i < sizeof r; ++i) p[i] = static_cast<unsigned char>(gen());
    // The records are appended as Internal. With a random non-zero flag they would go through
    // EtlaToUser and no longer match byte for byte.
    r.EtlaModel = 0;
    // What the base check reads must hold a record's values; the rest stays random.
    r.CalcMode = CalcMode::Main;
    r.NbComp = 3, r.NbCompx = 2, r.NbSource = 1, r.NbESG = 4;
    // Random bytes can make an infinity or a NaN, which RecordFault refuses as a calibration.
    r.Calibr = 0.025;
    r.FirstChan = 1, r.LastChan = 900, r.NbChan = 1024;
  }
  const std::string path = Path("random.PDB");
  CreateBase(path);
  for (const TParamRecord& r : written) AppendRecord(path, r, EtlaForm::Internal);
  const auto all = ReadAllRecords(path);
  // Stops here if a record is missing, since the loop indexes `written` by the size of `all`.
  ASSERT_EQ(all.size(), written.size());
  for (std::size_t i = 0; i < all.size(); ++i)
    EXPECT_EQ(std::memcmp(&all[i], &written[i], sizeof(TParamRecord)), 0) << "record " << i + 1;
}

// The fields the base check reads, each out of bounds in turn.
TEST_F(PdbTest, RecordFaultNamesTheFieldThatNoRecordCanHold) {
  // Spoil is a plain function pointer; the lambdas capture nothing, so they convert to it.
  struct Case {
    const char* Name;
    void (*Spoil)(TParamRecord&);
    const char* Fault;
  };
  // Each row breaks one rule. A NbChan of 51201 fits its own range 1..51201 and fails only as more
  // than kMaxChannels. With no count the range is measured against kMaxChannels, while the message
  // still gives the stored 0.
  const Case cases[] = {
      {"CalcMode", [](TParamRecord& r) { r.CalcMode = CalcModeOfByte(109); }, "CalcMode 109 is not a calculation mode"},
      {"CalcMode 5", [](TParamRecord& r) { r.CalcMode = CalcModeOfByte(5); }, "CalcMode 5 is not a calculation mode"},
      {"NbComp", [](TParamRecord& r) { r.NbComp = 16; }, "NbComp 16 is outside 0..15"},
      {"NbCompx", [](TParamRecord& r) { r.NbCompx = -1; }, "NbCompx -1 is outside 0..15"},
      {"NbSource", [](TParamRecord& r) { r.NbSource = 1936025972; }, "NbSource 1936025972 is outside 0..15"},
      {"NbESG", [](TParamRecord& r) { r.NbESG = 99; }, "NbESG 99 is outside 0..15"},
      {"Calibr", [](TParamRecord& r) { r.Calibr = std::nan(""); }, "the calibration is not a finite number"},
      {"range", [](TParamRecord& r) { r.FirstChan = 544501614, r.LastChan = 1702063980; },
       "the channel range 544501614..1702063980 is not inside its 1024 channels"},
      {"first 0", [](TParamRecord& r) { r.FirstChan = 0; }, "the channel range 0..1000 is not inside its 1024"},
      {"past the end", [](TParamRecord& r) { r.LastChan = 1025; }, "the channel range 1..1025 is not inside"},
      {"too many channels", [](TParamRecord& r) { r.NbChan = r.LastChan = 51201; }, "is not inside its 51201"},
      {"no channel count", [](TParamRecord& r) { r.NbChan = 0, r.LastChan = 51201; }, "1..51201 is not inside its 0"},
  };
  TParamRecord good = WithModel(ModelKind::Dtm);
  good.CalcMode = CalcMode::SeriesFinished;
  good.FirstChan = 1, good.LastChan = 1000, good.NbChan = 1024;
  EXPECT_EQ(RecordFault(good), "");
  EXPECT_EQ(RecordFault(ZeroRecord()), "") << "a set never fitted has no range";
  TParamRecord uncounted = good;
  // The range 1..1000 is then judged by the longest spectrum. Only when all three numbers are 0 is
  // there no range at all.
  uncounted.NbChan = 0;
  EXPECT_EQ(RecordFault(uncounted), "") << "a range without its channel count";
  for (const Case& c : cases) {
    // A fresh copy each time, so that an earlier row's damage cannot be the fault reported for
    // this one.
    TParamRecord r = good;
    c.Spoil(r);
    EXPECT_THAT(RecordFault(r), ::testing::HasSubstr(c.Fault)) << c.Name;
  }
}

// A file that is not a base is refused by everything that reads or writes one,
// with its name and the failing record, and keeps every byte.
TEST_F(PdbTest, NotABaseIsRefusedAndKeptAsItIs) {
  // The good record has a complete range, so that NbESG is the only thing wrong with its copy
  // `bad`.
  TParamRecord good = Numbered(1);
  good.FirstChan = 1, good.LastChan = 10, good.NbChan = 10;
  TParamRecord bad = good;
  bad.NbESG = 1702063980;
  const auto recordBytes = [](const TParamRecord& r) {
    const auto* p = reinterpret_cast<const unsigned char*>(&r);
    return std::vector<unsigned char>(p, p + sizeof r);
  };
  const auto text = [](const std::string& t) { return std::vector<unsigned char>(t.begin(), t.end()); };
  std::string lines;
  while (lines.size() < 2 * 4448 + 300) lines += "T = 295 K, run 7, counts 1e6\n";
  struct Case {
    const char* Name;
    std::vector<unsigned char> Bytes;
    const char* Reason;
  };
  // The notes make 20 bytes, so they are refused by size before a record is read. The long text
  // fills at least two records, each damaged, and its first byte, T, is 84, read as the mode. It
  // also has bytes left over, but is refused as no base before an append could complain of a
  // partial record.
  const std::vector<Case> cases = {
      {"notes", text("my lab notes\nline 2\n"), "(20 bytes, less than one record of 4448)"},
      {"long text", text(lines), "(record 1: CalcMode 84 is not a calculation mode)"},
      {"no intact record", Concat({recordBytes(bad), recordBytes(bad)}), "(record 1: NbESG 1702063980 is outside"},
  };
  const TParamRecord r = Numbered(9);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // The name ends in .txt on purpose: any file may be named as a base, and the decision rests on
    // its content.
    const std::string path = Path(std::string(c.Name) + ".txt");
    WriteBytes(path, c.Bytes);
    // The readers scan the whole file. The last two read record 1 first and scan the rest only
    // because it is damaged, yet must end in the same message.
    const std::vector<std::function<void()>> calls = {
        [&] { ReadAllRecords(path); },
        [&] { ReadBaseContents(path); },
        [&] { ReadRecord(path, 1, ""); },
        [&] { RecordCount(path); },
        [&] { CheckCompatible(path, ModelKind::Etla); },
        [&] { AppendRecord(path, r, EtlaForm::User); },
        [&] { PdbBlock(path).Write({r, r}, EtlaForm::User); },
    };
    for (std::size_t i = 0; i < calls.size(); ++i) {
      try {
        calls[i]();
        ADD_FAILURE() << "call " << i << " took the file for a base";
      } catch (const IoError& e) {
        EXPECT_EQ(e.path(), path);
        // rfind with position 0 looks only at the start of the text, so this asks whether the
        // reason begins with these words.
        EXPECT_EQ(e.reason().rfind("not a Parameters' Data Base ", 0), 0u) << e.reason();
        EXPECT_THAT(e.reason(), ::testing::HasSubstr(c.Reason)) << "call " << i;
      }
    }
    // After all seven calls, so neither a reader nor a refused writer may have changed a byte.
    EXPECT_EQ(Bytes(path), c.Bytes);
  }
}

// A pipe would hang the first read, a device takes records into nowhere.
TEST_F(PdbTest, OnlyARegularFileIsABase) {
  // Nobody has the other end of this pipe open, so a plain blocking open for reading would never
  // return. The stat before the open refuses it first.
  const std::string fifo = Path("pipe.PDB");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const TParamRecord r = Numbered(1);
  // The fifo and the device take the same calls, as each is something other than a regular file in
  // its own way.
  for (const std::string& path : {fifo, std::string("/dev/null")}) {
    SCOPED_TRACE(path);
    const std::vector<std::function<void()>> calls = {
        [&] { ReadAllRecords(path); },        [&] { ReadRecord(path, 1, ""); },
        [&] { RecordCount(path); },           [&] { CheckCompatible(path, ModelKind::None); },
        [&] { AppendRecord(path, r, EtlaForm::User); }, [&] { PdbBlock(path).Write({r}, EtlaForm::User); },
        [&] { CreateBase(path); },
    };
    for (const auto& call : calls) {
      try {
        call();
        ADD_FAILURE() << "taken for a base";
      } catch (const IoError& e) {
        // The whole reason is compared, since a system error for a failed open or read would mean
        // the check on the file type came too late.
        EXPECT_EQ(e.reason(), "not a Parameters' Data Base (not a regular file)");
      }
    }
  }
  // The refused calls, CreateBase among them, must not have replaced the pipe by a file.
  EXPECT_TRUE(fs::is_fifo(fifo));
}

// A full disk in the middle of a record: the base keeps its whole records only.
TEST_F(PdbTest, AFailedWriteLeavesNoPartialRecord) {
  for (const bool viaBlock : {false, true}) {
    SCOPED_TRACE(viaBlock ? "block" : "append");
    const std::string path = Path("full.PDB");
    CreateBase(path);
    AppendRecord(path, Numbered(1), EtlaForm::User);
    AppendRecord(path, Numbered(2), EtlaForm::User);
    std::vector<unsigned char> before = Bytes(path);
    try {
      // 12736 bytes in all, so 3840 bytes of the third record fit before the next write fails. The
      // file then really ends in a partial record that has to be cut off; a limit of 8896 would
      // leave nothing to undo.
      FileSizeLimit limit(2 * 4448 + 3840);
      if (viaBlock) {
        PdbBlock(path).Write({Numbered(3)}, EtlaForm::User);
      } else {
        AppendRecord(path, Numbered(3), EtlaForm::User);
      }
      ADD_FAILURE() << "the write past the limit succeeded";
    } catch (const IoError& e) {
      // WriteAt keeps the error number of the failed write over the truncation, so the reason
      // given is the one that stopped the write.
      EXPECT_THAT(e.reason(), ::testing::HasSubstr("too large"));
    }
    // Back to the end found before the write, 8896 bytes. Without the cut the tail would make
    // every later append refuse the base.
    EXPECT_EQ(fs::file_size(path), 2u * 4448);
    EXPECT_THAT(FitVariances(path), ::testing::ElementsAre(1, 2));
  }
}

// One bad byte used to lock the whole base. Now a base of 100 records, 5 of
// them damaged in different ways and a partial one at the end: every reader
// gives the 95 and names the 5; a damaged record asked for by number is refused
// by name; an append refuses the partial end, and once that is gone goes after
// the last whole record without changing a byte before it.
TEST_F(PdbTest, ADamagedRecordIsSkippedAndNamedAndTheRestStaysReadable) {
  const std::string path = Path("hurt.PDB");
  std::vector<TParamRecord> records;
  for (int n = 1; n <= 100; ++n) {
    TParamRecord r = Numbered(n);
    r.FirstChan = 1, r.LastChan = 900, r.NbChan = 1024;
    records.push_back(r);
  }
  // Access by bytes lets the test plant values that the typed fields are not meant to hold, such
  // as a mode byte outside the enumeration.
  const auto raw = [](TParamRecord& r) { return reinterpret_cast<unsigned char*>(&r); };
  // The offset is taken from the struct, as the damage must hit this field wherever it lies; the
  // tests above pin the offset itself.
  const std::size_t modeAt = offsetof(TParamRecord, CalcMode);
  raw(records[0])[modeAt] = 0x6D;                                         // record 1: a mode byte
  records[16].NbComp = 16;                                                // record 17: a count
  records[49].Calibr = std::numeric_limits<double>::quiet_NaN();          // record 50: the calibration
  records[70].LastChan = 2000;                                            // record 71: the range
  std::memset(raw(records[99]), 0xFF, sizeof(TParamRecord));              // record 100: wiped
  std::vector<unsigned char> bytes(records.size() * sizeof(TParamRecord));
  std::memcpy(bytes.data(), records.data(), bytes.size());
  std::vector<unsigned char> torn = bytes;
  // resize keeps the records in front and adds 4447 bytes of 0x11, one byte less than a record.
  torn.resize(bytes.size() + 4447, 0x11);
  WriteBytes(path, torn);

  const BaseContents base = ReadBaseContents(path);
  ASSERT_EQ(base.Records.size(), 95u);
  ASSERT_EQ(base.Numbers.size(), 95u);
  std::vector<int> damaged;
  for (const DamagedRecord& d : base.Damaged) damaged.push_back(d.Number);
  // Records 1 and 100 are among the damaged ones, so both ends that an append looks at first are
  // bad.
  EXPECT_THAT(damaged, ::testing::ElementsAre(1, 17, 50, 71, 100));
  EXPECT_THAT(base.Damaged[0].Reason, ::testing::HasSubstr("CalcMode 109 is not a calculation mode"));
  EXPECT_THAT(base.Damaged[1].Reason, ::testing::HasSubstr("NbComp 16 is outside 0..15"));
  EXPECT_THAT(base.Damaged[2].Reason, ::testing::HasSubstr("calibration is not a finite number"));
  EXPECT_THAT(base.Damaged[3].Reason, ::testing::HasSubstr("channel range 1..2000"));
  EXPECT_EQ(DamagedRecordText(base.Damaged[1]), "record 17 is damaged (NbComp 16 is outside 0..15)");
  EXPECT_EQ(base.PartialBytes, 4447);
  // The list of intact records closes up over the damaged ones, so a position is not a record
  // number: Records[0] is record 2. Numbers keeps the link, and the mark in FitVariance proves it.
  for (std::size_t i = 0; i < base.Records.size(); ++i)
    EXPECT_EQ(base.Records[i].FitVariance, base.Numbers[i]) << "record " << base.Numbers[i];
  EXPECT_EQ(ReadAllRecords(path).size(), 95u);
  // Damaged records count, as they still take up their places and the next append must go after
  // them.
  EXPECT_EQ(RecordCount(path), 100);
  // Records 1 and 17 are left out before it, so record 18 is at index 15 of the intact ones; it is
  // found by its number, not at n - 1.
  EXPECT_EQ(ReadRecord(path, 18, "").FitVariance, 18);
  EXPECT_THAT([&] { ReadRecord(path, 50, ""); },
              ::testing::ThrowsMessage<IoError>(::testing::HasSubstr("record 50 is damaged (the calibration")));
  // The first intact record tells the kind of the base.
  EXPECT_TRUE(CheckCompatible(path, ModelKind::None).Compatible);
  // Record 2 decides here, as record 1 is damaged, and it has no model flag set.
  EXPECT_FALSE(CheckCompatible(path, ModelKind::Etla).Compatible);

  // With both ends damaged the append scans the whole base, finds intact records and accepts it as
  // a base; only then does the partial end stop it.
  EXPECT_THAT([&] { AppendRecord(path, Numbered(101), EtlaForm::User); },
              ::testing::ThrowsMessage<IoError>(::testing::HasSubstr("100 whole records, then 4447 bytes")));
  EXPECT_EQ(Bytes(path), torn);
  WriteBytes(path, bytes);  // what a repair leaves: the whole records
  // The index counts from 0, so 100 means record 101. The damaged record 100 before it is neither
  // overwritten nor skipped back over.
  EXPECT_EQ(AppendRecord(path, Numbered(101), EtlaForm::User), 100);
  const std::vector<unsigned char> after = Bytes(path);
  ASSERT_EQ(after.size(), bytes.size() + 4448);
  // Covers the damaged records too: an append must not alter them either.
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), after.begin())) << "a byte before the new record changed";
  EXPECT_EQ(ReadRecord(path, 101, "").FitVariance, 101);
}

TEST_F(PdbTest, ReadBaseTellsOfATrailingPartialRecord) {
  const std::string path = Path("torn.PDB");
  CreateBase(path);
  EXPECT_EQ(ReadBaseContents(path).PartialBytes, 0);
  AppendRecord(path, Numbered(1), EtlaForm::User);
  std::vector<unsigned char> bytes = Bytes(path);
  // The file becomes 4448 + 1234 = 5682 bytes, and the remainder after one whole record is what
  // PartialBytes must give. The added bytes are zeros, so the tail is recognised by its length and
  // not by its content.
  bytes.resize(bytes.size() + 1234, 0);
  WriteBytes(path, bytes);
  const BaseContents base = ReadBaseContents(path);
  EXPECT_EQ(base.Records.size(), 1u);
  EXPECT_EQ(base.PartialBytes, 1234);
}

}  // namespace
}  // namespace vor
