/*
 * Checks the compact table from its heading catalogues to its exported text. Most tests start from
 * a record made by Fitted, change the few fields under study, build a table and look columns up by
 * catalogue position, since an index into the kept columns shifts whenever another column drops
 * out. A missing column is itself a result: it shows that every written cell was zero or that the
 * cells cancelled. The text tests also use a table put together by hand, which fixes widths and
 * line ends without going through any records.
 */
#include "params/compact_table.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vor {
namespace {

using testing::Contains;
using testing::ElementsAre;
using testing::Not;

// A fitted two-component record without model; `name` is the spectrum file name.
TParamRecord Fitted(const std::string& name) {
  // Everything starts at zero, so just the fields set here can produce numeric columns. Tests rely
  // on the values 70 and 30 for the intensities and on their deviation of 0.5.
  TParamRecord r = ZeroRecord();
  r.DataFile = "/data/spectra/" + name;
  r.CalcDate = "31.12.2026";
  r.CalcTime = "05:26";
  r.SpectrumTitle = "title of " + name;
  r.NbComp = 2;
  r.Ints[1] = 70, r.DevInts[1] = 0.5;
  r.Ints[2] = 30, r.DevInts[2] = 0.5;
  r.Tau[1] = 0.16, r.DevTau[1] = 0.001;
  r.Tau[2] = 0.41, r.DevTau[2] = 0.02;
  r.NbESG = 1;
  // No deviation is set for this fraction, so position 117 is kept while 118 is left out.
  r.ESGFract[1] = 100;
  r.FWHM[1] = 0.23, r.DevFWHM[1] = 0.001;
  r.Zero = 150.5, r.DevZero = 0.01;
  r.Backgr = 12, r.DevBackgr = 0.2;
  r.FirstChan = 120;
  r.LastChan = 1800;
  r.TotalCounts = 1e6;
  r.FitVariance = 1.02;
  return r;
}

// The check is non-fatal because a function that returns a value cannot use ASSERT. On failure the
// caller goes on with an empty table.
CompactTable Build(const std::vector<TParamRecord>& records) {
  auto table = BuildCompactTable(records);
  EXPECT_TRUE(table.has_value());
  return table.value_or(CompactTable{});
}

std::vector<std::string> Headings(const CompactTable& t) {
  std::vector<std::string> h;
  for (const auto& c : t.Columns) h.push_back(c.Heading);
  return h;
}

// The column at a catalogue position, or null when it was left out.
const CompactColumn* At(const CompactTable& t, int position) {
  for (const auto& c : t.Columns) {
    if (c.Position == position) return &c;
  }
  return nullptr;
}

// A column that was left out gives an empty list, so a cell comparison fails with a readable
// message instead of following a null pointer.
std::vector<std::string> CellsAt(const CompactTable& t, int position) {
  const CompactColumn* c = At(t, position);
  return c ? c->Cells : std::vector<std::string>{};
}

TEST(CompactCatalogueTest, HeadingsByPosition) {
  const auto ordinary = OrdinaryCatalogue();
  const auto etla = EtlaCatalogue();
  // Fatal, because the loops below index the catalogues by position without a range check.
  ASSERT_EQ(ordinary.size(), 186u);
  ASSERT_EQ(etla.size(), 186u);
  // The samples sit mostly at the edges of each group of headings, where a wrong offset or loop
  // limit would show first.
  const std::pair<int, const char*> ordinaryCases[] = {
      {0, "Data File"},      {5, "Option of analysis"}, {6, "Spectrum Title"}, {7, "Intensity1"},
      {8, "dev."},           {21, "Intensity8"},        {22, "dev."},          {23, "Lifetime1"},
      {37, "Lifetime8"},     {39, "LT_Free"},           {41, "Dispers.1"},     {57, "Dispers.9"},
      {59, "1000xalfa"},     {61, "kappa2_(ns^-1)"},    {63, "Cpx.Contr."},    {65, "Fraction1"},
      {73, "Fraction5"},     {75, "LT_Comp.1"},         {85, "Disp_Comp.1"},   {93, "Disp_Comp.5"},
      {95, "SourContr."},    {97, "Fract.Sour.1"},      {107, "LT_Sour.1"},    {115, "LT_Sour.5"},
      {116, "dev."},         {117, "Fract1."},          {119, "Shift1"},       {121, "fwhm1"},
      {123, "tau1(left)"},   {125, "tau1(right)"},      {147, "Fract4."},      {157, "Fract.5"},
      {159, "Shift5"},       {167, "Fract.6"},          {175, "tau6(right)"},  {176, "dev."},
      {177, "Background"},   {179, "Zero_Chann."},      {181, "Scale_Dist."},  {182, "dev."},
      {183, "Start ch."},    {184, "Stop ch."},         {185, "Tot. counts"},
  };
  for (const auto& [pos, heading] : ordinaryCases) EXPECT_EQ(ordinary[pos], heading) << pos;

  // Covers the replaced pairs from 7 to 58 and the four single headings at 61, 75, 77 and 79, with
  // unchanged neighbours such as 59 and 81.
  const std::pair<int, const char*> etlaCases[] = {
      {7, "Ps Ints."},         {9, "Ie+(constr.)"}, {11, "Ie+(ETLA)"}, {13, "Ie+(ETLA)"},   {15, "e+Ints1"},
      {21, "e+Ints4"},         {23, "Ps L-T(inf)"}, {25, "LT e+(constr.)"}, {27, "LT e+(ETLA)"},
      {31, "LT e+"},           {37, "LT e+"},       {39, "LT_Free"},   {41, "Ps gamma"},    {43, ""},
      {44, "dev."},            {45, "e+gamma"},     {49, "etha(inf)"}, {51, "etha(0)"},     {53, "I-o/I-p"},
      {55, "I Ps 2-ph."},      {57, "Ps LT 2ph."},  {58, "dev."},      {59, "1000xalfa"},
      {61, "kappa1 (ns^-1)"},  {75, "Ps L-T(0)"},   {77, "e+ L-T(0)"}, {79, "e+ L-T(0) "},  {81, "LT_Comp.4"},
      {185, "Tot. counts"},
  };
  for (const auto& [pos, heading] : etlaCases) EXPECT_EQ(etla[pos], heading) << pos;
  // Positions outside the replaced ones must agree with the ordinary catalogue, including the
  // deviation headings 60 and 62 beside the renamed 61.
  for (int pos : {0, 6, 60, 62, 117, 177}) EXPECT_EQ(etla[pos], ordinary[pos]) << pos;
}

TEST(CompactTableTest, EmptyBaseGivesNoTable) { EXPECT_FALSE(BuildCompactTable({}).has_value()); }

TEST(CompactTableTest, TwoComponentBaseShowsTwoIntensitiesAndTheFixedColumns) {
  const CompactTable t = Build({Fitted("a.dat"), Fitted("bb.dat")});
  EXPECT_EQ(t.RowCount(), 2);
  // Intensities stop at 2 because the remaining ones sum to zero, not because NbComp is 2: the
  // table code does not read that count. "Fract1." has no "dev." after it for the same reason.
  EXPECT_THAT(Headings(t),
              ElementsAre("Data File", "Date", "Time", "KeyValue", "FitVariance", "Option of analysis",
                          "Spectrum Title", "Intensity1", "dev.", "Intensity2", "dev.", "Lifetime1", "dev.",
                          "Lifetime2", "dev.", "Fract1.", "fwhm1", "dev.", "Background", "dev.", "Zero_Chann.",
                          "dev.", "Start ch.", "Stop ch.", "Tot. counts"));
  EXPECT_THAT(CellsAt(t, 0), ElementsAre("a.dat", "bb.dat"));
  EXPECT_THAT(CellsAt(t, 1), ElementsAre("31.12.2026", "31.12.2026"));
  EXPECT_THAT(CellsAt(t, 3), ElementsAre(" 0.000000", " 0.000000"));  // kept although zero
  EXPECT_THAT(CellsAt(t, 5), ElementsAre("without model", "without model"));
  EXPECT_THAT(CellsAt(t, 6), ElementsAre("title of a.dat", "title of bb.dat"));
  EXPECT_THAT(CellsAt(t, 7), ElementsAre(" 70.000000", " 70.000000"));
  EXPECT_THAT(CellsAt(t, 183), ElementsAre(" 120.000000", " 120.000000"));
  EXPECT_THAT(CellsAt(t, 185), ElementsAre(" 1000000.000000", " 1000000.000000"));
}

TEST(CompactTableTest, ColumnsThatSumToZeroAreLeftOut) {
  TParamRecord a = Fitted("a.dat");
  TParamRecord b = Fitted("b.dat");
  // Lifetime 2 sits at 21 + 2 * 2 = 25 and its deviation at 26, so this shows a value column
  // surviving without its partner.
  a.DevTau[2] = b.DevTau[2] = 0;  // lifetime 2 fixed everywhere
  a.KeyValue = 0.0425;
  a.Distort = 1, b.Distort = -1;      // sums to zero
  a.SourceContr = 1e-9;               // shown as 0.000000
  // The second value is written as -3.000000, so the column adds up to exactly 0. Summing the
  // stored doubles would give 5e-9 instead.
  a.CompxContr = 3, b.CompxContr = -2.999999995;  // within 1e-8 once written with 6 decimals
  const CompactTable t = Build({a, b});
  ASSERT_NE(At(t, 25), nullptr);
  EXPECT_EQ(At(t, 25)->Heading, "Lifetime2");
  EXPECT_EQ(At(t, 26), nullptr);  // its deviation column
  EXPECT_EQ(At(t, 181), nullptr);
  EXPECT_EQ(At(t, 95), nullptr);
  EXPECT_EQ(At(t, 63), nullptr);
  // The key column is among the first seven positions, which are exempt from the sum test.
  EXPECT_THAT(CellsAt(t, 3), ElementsAre(" 0.042500", " 0.000000"));
}

TEST(CompactTableTest, DiffusionTrappingShowsAlphaAndDiffusionLength) {
  TParamRecord r = Fitted("dtm.dat");
  // DtmModel without TrapModel selects the diffusion headings and keeps both model parameters.
  r.DtmModel = 1;
  r.TrapFract1 = 0.85, r.TrapFract2 = 0.15;
  r.ModelPar1 = 3.2, r.DevModelPar1 = 0.4;
  r.ModelPar2 = 150, r.DevModelPar2 = 12;
  r.FreeTau = 0.11;
  const CompactTable t = Build({r});
  EXPECT_EQ(At(t, 59)->Heading, "1000xalfa");
  EXPECT_EQ(At(t, 61)->Heading, "L+_(nm)");
  EXPECT_THAT(CellsAt(t, 59), ElementsAre(" 3.200000"));
  EXPECT_THAT(CellsAt(t, 61), ElementsAre(" 150.000000"));
  EXPECT_THAT(CellsAt(t, 5), ElementsAre("DTM"));
  // The model's fractions replace both intensities, without deviation.
  EXPECT_THAT(CellsAt(t, 7), ElementsAre(" 85.000000"));
  EXPECT_THAT(CellsAt(t, 9), ElementsAre(" 15.000000"));
  // The stored deviations of 0.5 are zeroed along with the replacement, which removes both
  // deviation columns.
  EXPECT_EQ(At(t, 8), nullptr);
  EXPECT_EQ(At(t, 10), nullptr);
}

TEST(CompactTableTest, TwoStateTrappingShowsKappaOneAndNoKappaTwo) {
  TParamRecord r = Fitted("stm.dat");
  r.TrapModel = 1;
  // Shown as 100 * 0.2727 = 27.27 in place of the stored intensity of 70.
  r.TrapFract1 = 0.2727;
  r.ModelPar1 = 1.25, r.DevModelPar1 = 0.3;
  r.ModelPar2 = 7, r.DevModelPar2 = 1;  // not used by this model
  r.FreeTau = 0.15, r.DevFreeTau() = 0.004;
  const CompactTable t = Build({r});
  EXPECT_EQ(At(t, 59)->Heading, "kappa1(ns^-1)");
  EXPECT_THAT(CellsAt(t, 59), ElementsAre(" 1.250000"));
  // The stored 7 and 1 are cleared in the display copy, so both columns sum to zero.
  EXPECT_EQ(At(t, 61), nullptr);
  EXPECT_EQ(At(t, 62), nullptr);
  EXPECT_THAT(CellsAt(t, 7), ElementsAre(" 27.270000"));
  EXPECT_EQ(At(t, 8), nullptr);
  EXPECT_THAT(CellsAt(t, 9), ElementsAre(" 30.000000"));  // the stored second intensity
  EXPECT_THAT(CellsAt(t, 10), ElementsAre(" 0.500000"));
  EXPECT_EQ(At(t, 39)->Heading, "LT_Free");
  EXPECT_THAT(CellsAt(t, 40), ElementsAre(" 0.004000"));
  EXPECT_THAT(CellsAt(t, 5), ElementsAre("2-state trapping"));
}

TEST(CompactTableTest, ThreeStateTrappingKeepsBothRatesUnderTheirHeadings) {
  TParamRecord r = Fitted("3stm.dat");
  // Both flags together mean three states. The heading choice must then prefer TrapModel, while
  // the display copy must take both fractions.
  r.TrapModel = r.DtmModel = 1;
  r.TrapFract1 = 0.3, r.TrapFract2 = 0.2;
  r.ModelPar1 = 2, r.ModelPar2 = 0.5;
  const CompactTable t = Build({r});
  EXPECT_EQ(At(t, 59)->Heading, "kappa1(ns^-1)");
  EXPECT_EQ(At(t, 61)->Heading, "kappa2_(ns^-1)");
  EXPECT_THAT(CellsAt(t, 61), ElementsAre(" 0.500000"));
  // The second fraction, 100 * 0.2, replaces the stored 30.
  EXPECT_THAT(CellsAt(t, 9), ElementsAre(" 20.000000"));
  EXPECT_THAT(CellsAt(t, 5), ElementsAre("3-state trapping"));
}

TEST(CompactTableTest, ModelParametersOfARecordWithoutModelAreCleared) {
  TParamRecord trap = Fitted("stm.dat");
  trap.TrapModel = 1;
  trap.ModelPar1 = 1.25;
  TParamRecord plain = Fitted("plain.dat");
  // Without the clearing, 1.25 and -1.25 would cancel and column 59 would vanish for the trapping
  // record as well.
  plain.ModelPar1 = -1.25;  // left over from an earlier model; shown as 0, so the sum stays
  const CompactTable t = Build({trap, plain});
  EXPECT_THAT(CellsAt(t, 59), ElementsAre(" 1.250000", " 0.000000"));
  // Only the trapping record shows the model's fraction.
  EXPECT_THAT(CellsAt(t, 7), ElementsAre(" 0.000000", " 70.000000"));
}

// ETLA kind "1 phase": Ps in slot 1, one localizing e+ in slot 2, two plain e+.
TParamRecord EtlaOnePhase() {
  // Overwrites the two components from Fitted, adds two more and marks the record as ETLA.
  TParamRecord r = Fitted("etla.dat");
  r.EtlaModel = 1;
  r.NbCompx = 0;
  r.NbComp = 4;
  // The first two counts steer the layout: p = 1 and l = 1 put the plain components in slots 3 and
  // 4. The table code does not read the plain count.
  r.StoredPsSlots() = 1, r.StoredLocalizingSlots() = 1, r.StoredPlainSlots() = 2;
  r.Ints[1] = 20, r.DevInts[1] = 1;
  r.Tau[1] = 1.8;
  r.Sigma[1] = 3;
  r.CompxTau[1] = 2.5;
  r.Ints[2] = 40, r.DevInts[2] = 2;
  r.Tau[2] = 0.3;
  r.Sigma[2] = 0.05;
  r.CompxTau[2] = 0.2;
  r.Ints[3] = 25, r.Tau[3] = 0.15;
  r.Ints[4] = 15, r.Tau[4] = 0.4;
  r.EthaInf() = 1.9;
  r.IoIp() = 3;
  return r;
}

TEST(CompactTableTest, EtlaLocalizingComponentShowsUnderTheFirstIeEtla) {
  const CompactTable t = Build({EtlaOnePhase()});
  EXPECT_EQ(At(t, 7)->Heading, "Ps Ints.");
  EXPECT_THAT(CellsAt(t, 7), ElementsAre(" 20.000000"));
  // Position 9 needs two Ps slots. With one it holds a written zero and drops out.
  EXPECT_EQ(At(t, 9), nullptr);  // no tied e+ slot in this kind
  EXPECT_EQ(At(t, 11)->Heading, "Ie+(ETLA)");
  EXPECT_THAT(CellsAt(t, 11), ElementsAre(" 40.000000"));
  EXPECT_THAT(CellsAt(t, 12), ElementsAre(" 2.000000"));
  // A second localizing slot is needed for position 13, so it is zero here.
  EXPECT_EQ(At(t, 13), nullptr);
  EXPECT_EQ(At(t, 15)->Heading, "e+Ints1");
  // Slot p + l + 1 = 3 fills the first plain column, and slot 4 the next one.
  EXPECT_THAT(CellsAt(t, 15), ElementsAre(" 25.000000"));
  EXPECT_THAT(CellsAt(t, 17), ElementsAre(" 15.000000"));
  EXPECT_THAT(CellsAt(t, 23), ElementsAre(" 1.800000"));
  EXPECT_THAT(CellsAt(t, 27), ElementsAre(" 0.300000"));
  EXPECT_THAT(CellsAt(t, 31), ElementsAre(" 0.150000"));
  EXPECT_THAT(CellsAt(t, 41), ElementsAre(" 3.000000"));
  EXPECT_THAT(CellsAt(t, 45), ElementsAre(" 0.050000"));
  EXPECT_THAT(CellsAt(t, 49), ElementsAre(" 1.900000"));
  EXPECT_EQ(At(t, 53)->Heading, "I-o/I-p");
  // Positions 75 and 77 carry CompxTau[1] and CompxTau[2] under their ETLA headings; the nonzero
  // 2.5 and 0.2 keep them in the table.
  EXPECT_EQ(At(t, 75)->Heading, "Ps L-T(0)");
  EXPECT_EQ(At(t, 77)->Heading, "e+ L-T(0)");
  EXPECT_THAT(CellsAt(t, 5), ElementsAre("ETLA"));
}

TEST(CompactTableTest, EtlaWithCorruptCountsGivesEmptyConditionalCells) {
  TParamRecord bad = EtlaOnePhase();
  // Outside the accepted range 0 to 2. The localizing count is still a valid 1, yet its columns go
  // blank too, because their slots are counted from the Ps slots.
  bad.StoredPsSlots() = 7;
  const CompactTable t = Build({EtlaOnePhase(), bad});
  // The intact record comes first and gives the column a sum of 20, so the blank cell beside it
  // becomes visible.
  EXPECT_THAT(CellsAt(t, 7), ElementsAre(" 20.000000", ""));
  EXPECT_THAT(CellsAt(t, 11), ElementsAre(" 40.000000", ""));
  EXPECT_THAT(CellsAt(t, 15), ElementsAre(" 25.000000", ""));
  EXPECT_THAT(CellsAt(t, 49), ElementsAre(" 1.900000", " 1.900000"));  // not conditional
}

TEST(CompactTableTest, EtlaBaseThenOrdinaryBaseGivesOrdinaryHeadings) {
  // Building the ETLA table first shows that its headings do not carry over into the next build.
  const CompactTable etla = Build({EtlaOnePhase()});
  EXPECT_THAT(Headings(etla), Contains("Ps Ints."));
  const CompactTable ordinary = Build({Fitted("a.dat")});
  EXPECT_THAT(Headings(ordinary), Contains("Intensity1"));
  EXPECT_THAT(Headings(ordinary), Not(Contains("Ps Ints.")));
  // A later ETLA record in an ordinary base is shown by the ordinary rules.
  const CompactTable mixed = Build({Fitted("a.dat"), EtlaOnePhase()});
  EXPECT_EQ(At(mixed, 7)->Heading, "Intensity1");
  // Ints[1] of the ETLA record stands under "Intensity1", since the first record decided the
  // layout for the whole table.
  EXPECT_THAT(CellsAt(mixed, 7), ElementsAre(" 70.000000", " 20.000000"));
}

TEST(CompactTextTest, CellsAreRightAlignedAndFollowedByTwoBlanks) {
  const CompactTable t = Build({Fitted("sample-01.dat"), Fitted("a.dat")});
  const std::string text = CompactText(t);
  std::vector<std::string> rows;
  for (std::size_t start = 0; start < text.size();) {
    const auto end = text.find("\r\n", start);
    // Every row, the last one included, must end in CR LF; a missing one stops the test here.
    ASSERT_NE(end, std::string::npos);
    rows.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  ASSERT_EQ(rows.size(), 3u);
  // Longest "Data File" cell: 13 characters.
  EXPECT_EQ(rows[0].substr(0, 15), "    Data File  ");
  EXPECT_EQ(rows[1].substr(0, 15), "sample-01.dat  ");
  EXPECT_EQ(rows[2].substr(0, 15), "        a.dat  ");
  // The last column: " 1000000.000000" (15) against "Tot. counts" (11).
  EXPECT_EQ(rows[0].substr(rows[0].size() - 17), "    Tot. counts  ");
  EXPECT_EQ(rows[2].substr(rows[2].size() - 17), " 1000000.000000  ");
  // Equal lengths show that each column has one width throughout the text.
  EXPECT_EQ(rows[0].size(), rows[2].size());
}

TEST(CompactTextTest, WholeTextOfAHandMadeTable) {
  CompactTable t;
  t.Columns.push_back({0, "Data File", {"a.dat", "long-name.dat"}});
  // An empty heading still takes the full width of its cells, ten blanks here. The gaps between
  // positions 0, 43 and 79 leave no trace in the text.
  t.Columns.push_back({43, "", {" 1.000000", " 12.500000"}});
  // The last cell is one letter in two bytes. It gets nine blanks like the "x" above it, so its
  // row is one byte longer while the columns still line up.
  t.Columns.push_back({79, "e+ L-T(0) ", {"x", "\xC3\xA9"}});  // one column per letter
  const std::string b10(10, ' ');
  const std::string b9(9, ' ');
  EXPECT_EQ(CompactText(t), "    Data File  " + b10 + "  " + "e+ L-T(0)   \r\n" +
                                "        a.dat  " + "  1.000000" + "  " + b9 + "x  \r\n" +
                                "long-name.dat  " + " 12.500000" + "  " + b9 + "\xC3\xA9  \r\n");
}

TEST(CompactFileNameTest, NameWithoutFolderAndExtension) {
  EXPECT_EQ(CompactFileName("/home/u/results/copper.PDB"), "copper_Compact");
  // Backslash folders are cut as well, and just the last extension goes, leaving the inner dot of
  // "run.2".
  EXPECT_EQ(CompactFileName("C:\\res\\run.2.pdb"), "run.2_Compact");
  EXPECT_EQ(CompactFileName("plain"), "plain_Compact");
}

}  // namespace
}  // namespace vor
