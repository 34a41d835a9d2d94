/*
 * The expected texts pin the report down character by character, then follow it into a file and
 * back into the result area. Layout tests start from one shared header record, set the fields of a
 * single model and compare either the whole report or the sample block cut out of it. Others feed
 * in corrupt counts, values too wide for their columns and titles of awkward length. The file
 * tests cover line ends, the cutting of long lines, raised errors and what showing the results
 * does to the workspace. Runs of blanks are written as counts, so a column that moves by one
 * character fails a comparison.
 */
#include "io/report.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/testing/test_folder.h"

namespace vor {
namespace {

// Expected lines are written out by hand from the layout rules; Sp(n) is n blanks.
std::string Sp(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

// The header, zero/background and resolution fields every golden report shares.
TParamRecord BaseRecord() {
  // The golden lines rely on fields left unset here being zero. A zero deviation prints no
  // brackets at all: FWHM 0.2345 with 0.0012 gives "0.2345(0.0012)", while an unset shift gives a
  // plain "0.0000".
  TParamRecord r = ZeroRecord();
  r.SpectrumTitle = "Cu annealed 2h";
  r.FirstChan = 120;
  r.LastChan = 1800;
  r.Calibr = 0.0125;
  r.TotalCounts = 1234567;
  // Printed as a percentage: 0.0042 becomes "0.42%".
  r.BkgrToSignal = 0.0042;
  r.FitVariance = 1.0234;
  r.CalcDate = "31.12.2026";
  r.CalcTime = "05:26:18";
  r.Zero = 155.4321;
  r.DevZero = 0.0021;
  r.Backgr = 12.3456;
  r.DevBackgr = 0.15;
  r.NbESG = 1;
  r.ESGFract[1] = 100;
  r.FWHM[1] = 0.2345;
  r.DevFWHM[1] = 0.0012;
  return r;
}

// The lines from "SAMPLE: " (excluded) up to the blank line before the source block.
std::vector<std::string> SampleBlock(const std::vector<std::string>& lines) {
  // The match is on the whole line including its trailing blank, so the longer heading "SAMPLE
  // COMPLEX COMPONENT:" cannot be taken for the start of the block.
  auto begin = std::find(lines.begin(), lines.end(), "SAMPLE: ");
  EXPECT_NE(begin, lines.end());
  if (begin == lines.end()) return {};
  ++begin;
  // The zero line is matched by its beginning only, since the rest of it holds fitted values.
  auto zero = std::find_if(begin, lines.end(), [](const std::string& l) { return l.rfind("ZERO CHAN.", 0) == 0; });
  // Sample block, blank, [source block, ] blank, zero line.
  auto end = zero - 2;
  // Without a source the two lines before the zero line are both blank, and stopping at `zero - 2`
  // drops them. With a source the block ends earlier, one line before the source heading, which
  // drops the blank that separates the two.
  if (std::find(begin, end, "SOURCE :" + Sp(68)) != end) end = std::find(begin, end, "SOURCE :" + Sp(68)) - 1;
  return std::vector<std::string>(begin, end);
}

TEST(ReportTest, PlainComponentsWithSourceAndTailsLineByLine) {
  TParamRecord r = BaseRecord();
  r.NbComp = 2;
  // The deviation decides how many decimals both numbers get. In the expected texts here,
  // deviations from 0.0012 to 0.01 give four, 0.02 to 0.056 three, 0.1 to 0.8 two, and 1 to 12
  // one. So 70.1234 with 0.5 prints as "70.12(0.50)", and 0.41 with 0.031 as "0.410(0.031)".
  r.Ints[1] = 70.1234, r.DevInts[1] = 0.5;
  r.Tau[1] = 0.16234, r.DevTau[1] = 0.0012;
  r.Ints[2] = 29.8766, r.DevInts[2] = 0.5;
  r.Tau[2] = 0.41, r.DevTau[2] = 0.031;
  r.Sigma[2] = 0.05, r.DevSigma[2] = 0.02;
  r.NbSource = 1;
  r.SourceContr = 12;
  r.SourceInts[1] = 100;
  r.SourceTau[1] = 0.385;
  r.NbESG = 2;
  r.ESGFract[1] = 80, r.DevESGFract[1] = 1.2;
  r.TauRight(1) = 0.05, r.DevTauRight(1) = 0.01;
  r.ESGFract[2] = 20, r.DevESGFract[2] = 1.2;
  r.ESGShift[2] = 1.5, r.DevESGShift[2] = 0.3;
  r.FWHM[2] = 0.3;
  r.TauLeft(2) = 0.02;
  // Elements beyond the counts carry no meaning and must not show.
  r.Ints[3] = 99, r.SourceInts[2] = 99, r.ESGFract[3] = 99, r.CompxContr = 99;

  // Sample and source rows are left-aligned in columns starting at characters 1, 26 and 51, and
  // padded to 76. Resolution rows are right-aligned instead, with their texts ending at characters
  // 19, 39, 59, 79 and 99. When a value changes length, the blanks after it (sample) or before it
  // (resolution) must change by the same amount.
  const std::vector<std::string> expected = {
      Sp(31) + "Cu annealed 2h" + Sp(34),
      Sp(3) + "Analysed between channels  120 and 1800.  Calibration=0.01250 ns/chann." + Sp(5),
      Sp(3) + "Total counts=1234567                      Bkgr./signal=0.42%          " + Sp(6),
      "",
      "Fit's variance =1.0234" + Sp(19) + "Date:      31.12.2026     05:26:18" + Sp(1),
      "",
      "SAMPLE: ",
      "intensities [%]" + Sp(10) + "lifetimes [ns]" + Sp(11) + "dispersions [ns]" + Sp(10),
      "70.12(0.50)" + Sp(14) + "0.1623(0.0012)" + Sp(11) + "0.0000" + Sp(20),
      "29.88(0.50)" + Sp(14) + "0.410(0.031)" + Sp(13) + "0.050(0.020)" + Sp(14),
      "",
      "SOURCE :" + Sp(68),
      "contribution" + Sp(13) + "12.0000 [%]" + Sp(40),
      "intensities [%]" + Sp(10) + "lifetimes [ns]" + Sp(37),
      "100.0000" + Sp(17) + "0.3850" + Sp(45),
      "",
      "ZERO CHAN.  " + Sp(3) + "155.4321(0.0021)" + Sp(10) + "BACKGROUND" + Sp(4) + "12.35(0.15)" + Sp(1) +
          "[Counts]" + Sp(1),
      "",
      "RESOLUTION CURVE : ",
      Sp(5) + "ESG fract. (%)" + Sp(7) + "Shift (chnns)" + Sp(11) + "FWHM (ns)" + Sp(6) + "tau(left) (ns)" + Sp(5) +
          "tau(right) (ns)",
      Sp(10) + "80.0(1.2)" + Sp(14) + "0.0000" + Sp(6) + "0.2345(0.0012)" + Sp(14) + "0.0000" + Sp(6) +
          "0.0500(0.0100)",
      Sp(10) + "20.0(1.2)" + Sp(10) + "1.50(0.30)" + Sp(14) + "0.3000" + Sp(14) + "0.0200" + Sp(14) + "0.0000",
  };
  // The sizes are asserted first because the loop indexes both vectors; a missing line would
  // otherwise be read past the end.
  const std::vector<std::string> lines = ReportLines(r);
  ASSERT_EQ(lines.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(lines[i], expected[i]) << "line " << i + 1;

  // The last line also gets its CR LF, so the text ends with a line end.
  std::string text;
  for (const auto& l : expected) text += l + "\r\n";
  EXPECT_EQ(ReportText(r), text);
}

TEST(ReportTest, TwoStateTrappingWithComplexAndScaleDistortion) {
  TParamRecord r = BaseRecord();
  r.TrapModel = 1;
  r.Distort = 0.0012;
  r.NbComp = 2;
  r.Ints[1] = 55, r.DevInts[1] = 0.5;  // replaced by the model's fraction
  r.Tau[1] = 0.25, r.DevTau[1] = 0.0012;
  r.Ints[2] = 45;
  r.Tau[2] = 0.41;
  // Shown times 100 as "27.2727", in place of both stored intensities 55 and 45. The deviation 0.5
  // of the first intensity is dropped along with its value.
  r.TrapFract1 = 0.272727;
  // The sign is dropped in print: -0.15 appears as "0.1500(0.0040)", and the rate -1.25 below as
  // "1.25(0.30)".
  r.FreeTau = -0.15, r.DevFreeTau() = 0.004;
  r.ModelPar1 = -1.25, r.DevModelPar1 = 0.3;
  r.ComplexOn = 1;
  r.CompxContr = 5, r.DevCompxContr = 0.5;
  r.NbCompx = 2;
  r.CompxFract[1] = 60, r.CompxTau[1] = 1.2, r.DevCompxTau[1] = 0.05, r.CompxSigma[1] = 0.1;
  r.CompxFract[2] = 40, r.CompxTau[2] = 3.5, r.DevCompxTau[2] = 0.2;

  const std::vector<std::string> lines = ReportLines(r);
  ASSERT_GE(lines.size(), 7u);
  // The distortion line is inserted rather than put in place of the blank: the blank moves from
  // index 5 to 6 and "SAMPLE: " from 6 to 7, compared with a report without distortion.
  EXPECT_EQ(lines[5], Sp(49) + " Scale distortion = 0.0012" + Sp(1));
  EXPECT_EQ(lines[6], "");
  EXPECT_EQ(lines[7], "SAMPLE: ");

  const std::vector<std::string> expected = {
      "intensities [%]" + Sp(10) + "lifetimes [ns]" + Sp(11) + "dispersions [ns]" + Sp(10),
      // Every row shows the model's first fraction, without deviation.
      "27.2727" + Sp(18) + "0.2500(0.0012)" + Sp(11) + "0.0000" + Sp(20),
      "27.2727" + Sp(18) + "0.4100" + Sp(19) + "0.0000" + Sp(20),
      "",
      "",
      "Free positron lifetime (ns) = 0.1500(0.0040)" + Sp(32),
      "",
      "kappa1 (1/ns)" + Sp(63),
      "1.25(0.30)" + Sp(66),
      "",
      "SAMPLE COMPLEX COMPONENT:" + Sp(51),
      "contribution" + Sp(13) + "5.00(0.50)" + Sp(41),
      "fractions [%]" + Sp(12) + "lifetimes [ns]" + Sp(11) + "dispersions [ns]" + Sp(10),
      "60.0000" + Sp(18) + "1.200(0.050)" + Sp(13) + "0.1000" + Sp(20),
      "40.0000" + Sp(18) + "3.50(0.20)" + Sp(15) + "0.0000" + Sp(20),
  };
  EXPECT_EQ(SampleBlock(lines), expected);
}

TEST(ReportTest, DiffusionTrappingShowsGrainRadiusAndAlphaAndDiffusionLength) {
  TParamRecord r = BaseRecord();
  r.DtmModel = 1;
  r.NbComp = 2;
  r.Tau[1] = 0.16;
  r.Tau[2] = 0.35, r.DevTau[2] = 0.01;
  // This deviation does reach the report: the second row takes its value from TrapFract2 but its
  // deviation from the intensity, giving "15.00(0.80)". The first row prints its fraction without
  // one.
  r.DevInts[2] = 0.8;
  r.TrapFract1 = 0.85;
  r.TrapFract2 = 0.15;
  // The report prints half of this value as the grain radius, 25 becoming "12.5000".
  r.KeyValue = 25;
  r.ModelPar1 = 3.2, r.DevModelPar1 = 0.4;
  // Printed without its sign, as "150.0(12.0)".
  r.ModelPar2 = -150, r.DevModelPar2 = 12;

  const std::vector<std::string> expected = {
      "intensities [%]" + Sp(10) + "lifetimes [ns]" + Sp(11) + "dispersions [ns]" + Sp(10),
      "85.0000" + Sp(18) + "0.1600" + Sp(19) + "0.0000" + Sp(20),
      "15.00(0.80)" + Sp(14) + "0.3500(0.0100)" + Sp(11) + "0.0000" + Sp(20),
      "",
      "Grain Radius = 12.5000" + Sp(54),
      "",
      "alfa x10^3" + Sp(15) + "L+ (nm)" + Sp(44),
      "3.20(0.40)" + Sp(15) + "150.0(12.0)" + Sp(40),
  };
  EXPECT_EQ(SampleBlock(ReportLines(r)), expected);
}

TEST(ReportTest, ThreeStateTrappingShowsBothRates) {
  TParamRecord r = BaseRecord();
  // Both model flags set together select the three-state layout, which has the free lifetime line
  // of the one and two parameter columns like the other, and no grain radius.
  r.TrapModel = 1;
  r.DtmModel = 1;
  r.NbComp = 3;
  r.Tau[1] = 0.25;
  r.Tau[2] = 0.4;
  r.Tau[3] = 2;
  r.DevInts[2] = 0.5;
  // Two fractions serve three rows: the first row shows TrapFract1, the second and the third both
  // show TrapFract2. Each of the later two keeps its own intensity deviation, so the second reads
  // "20.00(0.50)" and the third, with no deviation set, "20.0000".
  r.TrapFract1 = 0.3;
  r.TrapFract2 = 0.2;
  r.FreeTau = 0.11;
  r.ModelPar1 = 2, r.DevModelPar1 = 0.2;
  r.ModelPar2 = 0.5, r.DevModelPar2 = 0.05;

  const std::vector<std::string> expected = {
      "intensities [%]" + Sp(10) + "lifetimes [ns]" + Sp(11) + "dispersions [ns]" + Sp(10),
      "30.0000" + Sp(18) + "0.2500" + Sp(19) + "0.0000" + Sp(20),
      "20.00(0.50)" + Sp(14) + "0.4000" + Sp(19) + "0.0000" + Sp(20),
      "20.0000" + Sp(18) + "2.0000" + Sp(19) + "0.0000" + Sp(20),
      "",
      "Free positron lifetime (ns) = 0.1100" + Sp(40),
      "",
      "kappa1 (1/ns)" + Sp(12) + "kappa2 (1/ns)" + Sp(38),
      "2.00(0.20)" + Sp(15) + "0.500(0.050)" + Sp(39),
  };
  EXPECT_EQ(SampleBlock(ReportLines(r)), expected);
}

// An ETLA record of kind 3: Ps in slot 1, the tied e+ in slot 2, one localizing e+
// (slot 3) and one plain e+ (slot 4).
TParamRecord EtlaRecord(int kind) {
  TParamRecord r = BaseRecord();
  r.EtlaModel = 1;
  // In an ETLA record this field holds the kind, not a number of complex components, and it
  // selects which lines the sample block gets.
  r.NbCompx = kind;
  r.NbComp = 4;
  // The slots are laid out in the order Ps, localizing, plain. The Ps count of 2 includes the tied
  // e+ in slot 2, so 2 + 1 + 1 fills the four components.
  r.StoredPlainSlots() = 1, r.StoredLocalizingSlots() = 1, r.StoredPsSlots() = 2;
  r.Ints[1] = 20, r.DevInts[1] = 1;
  r.Tau[1] = 1.8, r.DevTau[1] = 0.05;
  // CompxTau supplies the L-T(0) column and Sigma the 1/gamma column, for the Ps row as well as
  // for localizing e+ rows.
  r.CompxTau[1] = 2.5, r.DevCompxTau[1] = 0.1;
  r.Sigma[1] = 3;
  // Slot 2 gets no lifetime of its own, because its line shows an intensity only.
  r.Ints[2] = 10, r.DevInts[2] = 0.5;
  r.Ints[3] = 40;
  r.Tau[3] = 0.3, r.DevTau[3] = 0.01;
  r.CompxTau[3] = 0.2;
  r.Sigma[3] = 0.05;
  r.Ints[4] = 30, r.DevInts[4] = 0.3;
  r.Tau[4] = 0.15;
  r.EthaInf() = 1.9, r.DevEthaInf() = 0.05;
  r.Etha0() = 0.5;
  r.IoIp() = 3;
  r.SecondPhase() = 30, r.DevSecondPhase() = 2;
  r.SecondPhaseTau() = 0.9;
  r.ComplexOn = 1;  // the complex block is never part of an ETLA report
  return r;
}

// ETLA lines use columns starting at characters 1, 21, 41 and 61, again padded to 76. The rows
// below belong to the values set in EtlaRecord and must change with them.
const std::string kPsHead = "Ps Ints. [%]" + Sp(8) + "Ps L-T(inf)" + Sp(9) + "Ps L-T(0)" + Sp(11) + "1/gamma [ns]" + Sp(4);
const std::string kPsRow = "20.0(1.0)" + Sp(11) + "1.800(0.050)" + Sp(8) + "2.50(0.10)" + Sp(10) + "3.0000" + Sp(10);
const std::string kEthaHead = "etha(inf)" + Sp(11) + "etha(0)" + Sp(13) + "I-o/I-p" + Sp(29);
const std::string kEthaRow = "1.900(0.050)" + Sp(8) + "0.5000" + Sp(14) + "3.0000" + Sp(30);
const std::string kLocalizingHead =
    "e+ Ints. [%] ETLA" + Sp(3) + "e+ L-T(inf)[ns]" + Sp(5) + "e+ L-T(0)[ns]" + Sp(7) + "1/gamma [ns]" + Sp(4);
const std::string kPlainHead = "e+ Ints. " + Sp(11) + "e+ L-T [ns]" + Sp(45);

TEST(ReportTest, EtlaTwoPhasesTiedLifetimeShowsSecondPhase) {
  const std::vector<std::string> expected = {
      kPsHead,
      kPsRow,
      kEthaHead,
      kEthaRow,
      "Ie+[%](LT=Ps LT(0))" + Sp(1) + "Ps fract. 2-phase" + Sp(3) + "Ps L-T 2-phase" + Sp(22),
      "10.00(0.50)" + Sp(9) + "30.0(2.0)" + Sp(11) + "0.9000" + Sp(30),
      kLocalizingHead,
      "40.0000" + Sp(13) + "0.3000(0.0100)" + Sp(6) + "0.2000" + Sp(14) + "0.0500" + Sp(10),
      kPlainHead,
      "30.00(0.30)" + Sp(9) + "0.1500" + Sp(50),
  };
  EXPECT_EQ(SampleBlock(ReportLines(EtlaRecord(3))), expected);
}

// The record still carries second-phase values, so this also checks that kind 2 leaves them out
// and prints only the tied intensity.
TEST(ReportTest, EtlaOnePhaseTiedLifetimeShowsConstrainedIntensity) {
  const std::vector<std::string> expected = {
      kPsHead,
      kPsRow,
      kEthaHead,
      kEthaRow,
      "Ie+ [%] (constr.)" + Sp(59),
      "10.00(0.50)" + Sp(65),
      kLocalizingHead,
      "40.0000" + Sp(13) + "0.3000(0.0100)" + Sp(6) + "0.2000" + Sp(14) + "0.0500" + Sp(10),
      kPlainHead,
      "30.00(0.30)" + Sp(9) + "0.1500" + Sp(50),
  };
  EXPECT_EQ(SampleBlock(ReportLines(EtlaRecord(2))), expected);
}

TEST(ReportTest, EtlaOnePhaseHasNoSecondSlotLines) {
  TParamRecord r = EtlaRecord(0);
  // With one Ps slot the later blocks move down by one. Slot 4 keeps its old values and NbComp
  // stays 4, yet just one plain row is expected: the slot counts decide what is printed.
  r.StoredPsSlots() = 1;  // slot 1 Ps, slot 2 localizing, slot 3 plain
  // The deviation has to be cleared because EtlaRecord gave slot 2 a deviation of 0.5 as the tied
  // e+.
  r.Ints[2] = 40, r.DevInts[2] = 0;
  r.Tau[2] = 0.3, r.DevTau[2] = 0.01;
  r.CompxTau[2] = 0.2;
  r.Sigma[2] = 0.05;
  r.Ints[3] = 30, r.DevInts[3] = 0.3;
  r.Tau[3] = 0.15, r.DevTau[3] = 0;
  const std::vector<std::string> expected = {
      kPsHead,
      kPsRow,
      kEthaHead,
      kEthaRow,
      kLocalizingHead,
      "40.0000" + Sp(13) + "0.3000(0.0100)" + Sp(6) + "0.2000" + Sp(14) + "0.0500" + Sp(10),
      kPlainHead,
      "30.00(0.30)" + Sp(9) + "0.1500" + Sp(50),
  };
  EXPECT_EQ(SampleBlock(ReportLines(r)), expected);
}

// With no Ps slots the plain components start at slot 1. The heading is repeated before each
// component instead of standing once above them.
TEST(ReportTest, EtlaKindNoneShowsOnlyTheElectronBlocks) {
  TParamRecord r = BaseRecord();
  r.EtlaModel = 1;
  r.NbCompx = 4;
  r.NbComp = 2;
  r.StoredPlainSlots() = 2;
  r.Ints[1] = 60, r.Tau[1] = 0.2;
  r.Ints[2] = 40, r.DevInts[2] = 2, r.Tau[2] = 0.45, r.DevTau[2] = 0.02;
  r.EthaInf() = 2;  // etha is not shown for this kind
  const std::vector<std::string> expected = {
      kPlainHead,
      "60.0000" + Sp(13) + "0.2000" + Sp(50),
      kPlainHead,
      "40.0(2.0)" + Sp(11) + "0.450(0.020)" + Sp(44),
  };
  EXPECT_EQ(SampleBlock(ReportLines(r)), expected);
}

TEST(ReportTest, CorruptCountsStayInsideTheArrays) {
  TParamRecord r = EtlaRecord(3);
  r.StoredLocalizingSlots() = 40;  // more localizing slots than there are
  // A value this large does not fit a 32-bit integer, so the count must be limited before it is
  // narrowed to one.
  r.StoredPlainSlots() = 1e12;
  const auto sample = SampleBlock(ReportLines(r));
  // Slots 3..15 are localizing; no plain slot is left.
  EXPECT_EQ(std::count(sample.begin(), sample.end(), kLocalizingHead), 13);
  EXPECT_EQ(std::count(sample.begin(), sample.end(), kPlainHead), 0);

  TParamRecord plain = BaseRecord();
  // The three counts cover both directions: 400 components are limited to 15 rows, 1000 resolution
  // components to 6, and a negative source count acts as no source at all.
  plain.NbComp = 400;
  plain.NbSource = -3;
  plain.NbESG = 1000;
  const auto lines = ReportLines(plain);
  EXPECT_EQ(SampleBlock(lines).size(), 16u);  // heading + 15 rows
  EXPECT_THAT(lines, testing::Not(testing::Contains("SOURCE :" + Sp(68))));
  const auto head = std::find(lines.begin(), lines.end(), "RESOLUTION CURVE : ");
  // The eight lines are the section title, the line of column headings and six component rows.
  EXPECT_EQ(lines.end() - head, 8);  // heading line + 6 components
}

TEST(ReportTest, NoSourceKeepsBothBlankLinesBeforeZero) {
  TParamRecord r = BaseRecord();
  r.NbComp = 1;
  r.Ints[1] = 100, r.Tau[1] = 0.11;
  const auto lines = ReportLines(r);
  // Index 6 is where "SAMPLE: " stands when there is no distortion line.
  const std::vector<std::string> tail(lines.begin() + 6, lines.end());
  ASSERT_GE(tail.size(), 6u);
  EXPECT_EQ(tail[0], "SAMPLE: ");
  EXPECT_EQ(tail[2], "100.0000" + Sp(17) + "0.1100" + Sp(19) + "0.0000" + Sp(20));
  EXPECT_EQ(tail[3], "");
  EXPECT_EQ(tail[4], "");
  EXPECT_EQ(tail[5].substr(0, 10), "ZERO CHAN.");
}

// Texts are laid left to right; one that would cover the characters of an earlier
// text starts one blank after them instead, so no digit of a wide value is lost. A
// text that only touches the one before stays where its column puts it.
TEST(ReportTest, WideValuesPushLaterTextsRightOrTakeExponentForm) {
  struct Case {
    const char* What;
    void (*Set)(TParamRecord&);
    std::string Line;  // the first line that starts with the same 20 characters
  };
  // This prefix is 55 characters long, so the background value starts at 56 and [Counts] normally
  // at 68. "133.12(0.31)" ends at 67 and just touches it; "1846.671(0.056)" ends at 70, so
  // [Counts] moves to 72, after one blank.
  const std::string zero = "ZERO CHAN.  " + Sp(3) + "155.4321(0.0021)" + Sp(10) + "BACKGROUND" + Sp(4);
  const Case cases[] = {
      {"background of thousands of counts",
       [](TParamRecord& r) { r.Backgr = 1846.671, r.DevBackgr = 0.056; },
       zero + "1846.671(0.056)" + Sp(1) + "[Counts]"},
      {"background text touching [Counts]",
       [](TParamRecord& r) { r.Backgr = 133.12, r.DevBackgr = 0.31; },
       zero + "133.12(0.31)[Counts]" + Sp(1)},
      // A value no column can hold in fixed point goes in exponent form.
      {"intensity wider than its column",
       [](TParamRecord& r) { r.NbComp = 1, r.Ints[1] = 1e22, r.Tau[1] = 0.11; },
       "1.0000e+22" + Sp(15) + "0.1100" + Sp(19) + "0.0000" + Sp(20)},
      {"shift wider than its column",
       [](TParamRecord& r) { r.ESGFract[1] = 100, r.ESGShift[1] = 1e22; },
       Sp(11) + "100.0000" + Sp(10) + "1.0000e+22" + Sp(6) + "0.2345(0.0012)" + Sp(14) + "0.0000" + Sp(14) +
           "0.0000"},
      {"a run-off lifetime with its deviation",
       [](TParamRecord& r) { r.NbComp = 1, r.Ints[1] = 100, r.Tau[1] = -1.23456e29, r.DevTau[1] = 4.5e30; },
       "100.0000" + Sp(17) + "-1.235e+29(4.5e+30)" + Sp(6) + "0.0000" + Sp(20)},
  };
  for (const Case& c : cases) {
    TParamRecord r = BaseRecord();
    c.Set(r);
    const auto lines = ReportLines(r);
    // The first 20 characters pick out the line, so a wrong beginning is reported as a line not
    // found, and an error further right as a mismatch.
    const std::string head = c.Line.substr(0, 20);
    const auto found = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) {
      return l.rfind(head, 0) == 0;
    });
    // It must be an assertion, not an expectation, because the iterator is dereferenced next.
    ASSERT_NE(found, lines.end()) << c.What;
    EXPECT_EQ(*found, c.Line) << c.What;
  }
}

struct TitleCase {
  std::string Title;
  std::string Line;
};

TEST(ReportTest, TitleIsCentredInSeventyNineColumns) {
  const std::string t77(77, 'x');
  const std::string t78(78, 'y');
  const std::string t100(100, 'z');
  // The 100-character title gives a negative column and must behave like column 0. In the last
  // case three letters take five bytes: counting bytes would give column (79 - 5) div 2 = 37
  // instead of 38.
  const TitleCase cases[] = {
      {"", Sp(79)},
      {"ab", Sp(37) + "ab" + Sp(40)},   // column (79 - 2) div 2 = 38
      {"abc", Sp(37) + "abc" + Sp(39)},  // column 38
      {t77, t77 + Sp(2)},                // column 1
      {t78, t78 + Sp(79)},               // column 0: the text, then the whole field
      {t100, t100 + Sp(79)},
      // Widths count characters: a two-byte letter is one column.
      {"\xC3\xA9t\xC3\xA9", Sp(37) + "\xC3\xA9t\xC3\xA9" + Sp(39)},
  };
  for (const auto& c : cases) {
    TParamRecord r = BaseRecord();
    r.SpectrumTitle = c.Title;
    EXPECT_EQ(ReportLines(r)[0], c.Line) << c.Title;
  }
}

// The framework builds a new fixture object for each test, so `dir_` is constructed anew every
// time and files are not shared through it.
class ReportFileTest : public testing::Test {
 protected:
  std::string Path(const std::string& name) const { return dir_ / name; }
  static std::string Read(const std::string& path) { return FileText(path); }
  static void Write(const std::string& path, const std::string& bytes) {
    // Binary mode keeps the bytes as given; text mode would turn LF into CR LF on Windows and
    // spoil the line-end cases.
    std::ofstream(path, std::ios::binary) << bytes;
  }
  TestFolder dir_;
};

TEST_F(ReportFileTest, WriteReportWritesTheTextWithCrLf) {
  TParamRecord r = BaseRecord();
  const std::string path = Path("report.txt");
  // The filler is far longer than a report, so anything left of the old file would show in the
  // comparison.
  Write(path, std::string(100000, 'q'));  // replaced, not appended to
  WriteReport(r, path);
  EXPECT_EQ(Read(path), ReportText(r));
  EXPECT_NE(Read(path).find("SAMPLE: \r\n"), std::string::npos);
}

TEST_F(ReportFileTest, WriteReportIntoAMissingFolderRaisesIoError) {
  const std::string path = Path("no/such/folder/report.txt");
  try {
    WriteReport(BaseRecord(), path);
    FAIL() << "no error";
  } catch (const IoError& e) {
    EXPECT_EQ(e.path(), path);
    EXPECT_EQ(e.reason(), "File not found");
  }
}

TEST_F(ReportFileTest, LoadAcceptsEveryLineEndAndCutsLongLines) {
  const std::string path = Path("lines.txt");
  // CR LF counts as one line end, while LF followed by CR LF makes an empty line between them. The
  // final CR LF adds no further line, and "last" plus 251 letters makes the limit of 255.
  Write(path, "one\r\ntwo\rthree\n\r\nlast" + std::string(300, 'x') + "\r\n");
  std::vector<std::string> area = {"kept"};
  LoadReportIntoOutput(path, area);
  EXPECT_EQ(area, (std::vector<std::string>{"kept", "one", "two", "three", "", "last" + std::string(251, 'x')}));
}

TEST_F(ReportFileTest, LoadCutsByCharactersNotBytes) {
  const std::string path = Path("utf8.txt");
  std::string e300;
  for (int i = 0; i < 300; ++i) e300 += "\xC3\xA9";
  // The first line is valid UTF-8 with two bytes per letter, so 255 characters are 510 bytes. In
  // the second, each byte is an invalid sequence of its own and counts as one character.
  Write(path, e300 + "\r\n" + std::string(300, '\xE9') + "\r\n");
  std::vector<std::string> area;
  LoadReportIntoOutput(path, area);
  ASSERT_EQ(area.size(), 2u);
  EXPECT_EQ(area[0], e300.substr(0, 510));
  EXPECT_EQ(area[1], std::string(255, '\xE9'));
}

TEST_F(ReportFileTest, LoadOfMissingFileRaisesAndKeepsTheArea) {
  std::vector<std::string> area = {"kept"};
  EXPECT_THROW(LoadReportIntoOutput(Path("missing.txt"), area), IoError);
  EXPECT_EQ(area, std::vector<std::string>{"kept"});
}

TEST_F(ReportFileTest, ShowResultsWritesKeepsAndShowsTheReport) {
  Workspace ws;
  ws.HasPrevious = true;
  ws.Working = BaseRecord();
  ws.Working.DataFile = "/data/spectra/cu-01.dat";
  // The two paths use different separators on purpose: the caption must find the file name after
  // either, while the workspace keeps the full paths.
  ws.Working.DataBase = "C:\\results\\copper.PDB";
  // The file name is appended directly to this string, so the trailing separator is needed.
  const std::string folder = dir_.path().string() + "/";

  const ResultsView view = ShowResults(ws, folder);
  EXPECT_EQ(view.Lines, ReportLines(ws.Working));
  EXPECT_EQ(Read(folder + "CurrentPar.TMP"), ReportText(ws.Working));
  EXPECT_EQ(ws.Previous.DataFile, ws.Working.DataFile);
  EXPECT_EQ(ws.SpectrumFile, "/data/spectra/cu-01.dat");
  EXPECT_EQ(ws.ActiveBase, "C:\\results\\copper.PDB");
  EXPECT_EQ(view.Caption, "ANALYSED SPECTRUM:  cu-01.dat   /ACTIVE DATA BASE: copper.PDB");
}

TEST_F(ReportFileTest, ShowResultsWithoutResultsShowsNone) {
  Workspace ws;
  ws.Working.DataBase = "/some/base.PDB";
  const ResultsView view = ShowResults(ws, dir_.path().string() + "/");
  EXPECT_TRUE(view.Lines.empty());
  EXPECT_EQ(view.Caption, "ANALYSED SPECTRUM:  None   /ACTIVE DATA BASE: None");
  EXPECT_EQ(ws.Working.DataBase.text(), "None");
  // Without results, no report file may be left behind for something else to read as current.
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "CurrentPar.TMP"));
}

TEST_F(ReportFileTest, ShowResultsRaisesWhenTheReportCannotBeWritten) {
  Workspace ws;
  ws.HasPrevious = true;
  ws.Working = BaseRecord();
  EXPECT_THROW(ShowResults(ws, dir_.path().string() + "/missing/"), IoError);
}

}  // namespace
}  // namespace vor
