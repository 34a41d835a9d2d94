/*
 * Exercises the settings of a series fit along the path a user takes: Show fills the grid from a
 * parameter record, ClickGlobal, ClickFixed and SetValue edit rows, Ok reads them back into the
 * record and settles which parameters are global, PackGlobals turns those into a fit vector, and
 * ApplyGlobals writes a fitted vector back. The order matters, since packing builds on the choices
 * Ok accepted. Intensities and fractions form groups that sum to 100, so their members are
 * switched and renormalised together. Rows are addressed by key because their positions shift with
 * the model and the component counts.
 */
#include "series/series_settings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

namespace vor {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Three plain components (the second dispersed), two source components, two
// resolution components, the second with a left tail.
TParamRecord PlainSet() {
  // Arrays are filled from index 1, matching the component numbers in the row names. Fields not
  // set here keep what ZeroRecord and NewParameterSet gave them. The tests vary their own copy, so
  // changing a value here moves expected numbers in many of them.
  TParamRecord r = ZeroRecord();
  NewParameterSet(r, false);
  r.NbComp = 3;
  r.Ints[1] = 50, r.Ints[2] = 30, r.Ints[3] = 20;
  r.Tau[1] = 0.16, r.Tau[2] = 0.4, r.Tau[3] = 2.0;
  r.SigmaOn[2] = 1, r.Sigma[2] = 0.05;
  r.NbSource = 2;
  r.SourceContr = 10;
  r.SourceInts[1] = 90, r.SourceInts[2] = 10;
  r.SourceTau[1] = 0.38, r.SourceTau[2] = 1.5;
  // Both source lifetimes start fixed, which gives the toggle test a row whose Fixed mark has to
  // go when Global is switched on.
  r.FixSourceTau[1] = 1, r.FixSourceTau[2] = 1;
  r.NbESG = 2;
  r.FWHM[1] = 0.22, r.FWHM[2] = 0.3;
  r.ESGFract[1] = 80, r.ESGFract[2] = 20;
  r.ESGShift[2] = -1.5;
  r.LeftTailOn(2) = 1;  // left tail of component 2 on
  r.TauLeft(2) = 0.05;
  r.Zero = 150.25;
  r.Backgr = 12;
  return r;
}

std::vector<std::string> Names(const SeriesSettings& s) {
  std::vector<std::string> names;
  for (const SeriesGridRow& row : s.Rows()) names.push_back(row.Name);
  return names;
}

// Looks a row up by key and reports a missing key by name. The check does not stop the test and -1
// is still returned, so the key must exist in the set shown before the result is used as an index.
int Row(const SeriesSettings& s, const std::string& key) {
  const int row = s.RowOfKey(key);
  EXPECT_GE(row, 0) << key;
  return row;
}

// Rows depend on the switches in the set: SIGMA appears for component 2 alone because only its
// SigmaOn is set, and the first resolution component gets neither a shift nor a fraction row.
TEST(SeriesGrid, PlainSetRowsInGridOrder) {
  SeriesSettings s;
  s.Show(PlainSet());
  EXPECT_THAT(Names(s),
              ElementsAre("INTENSITY of sample comp. no. 1", "INTENSITY of sample comp. no. 2",
                          "INTENSITY of sample comp. no. 3", "LIFETIME of sample comp. no. 1",
                          "LIFETIME of sample comp. no. 2", "LIFETIME of sample comp. no. 3",
                          "SIGMA of sample comp. no. 2", "SOURCE CONTRIBUTION",
                          "INTENSITY of SOURCE comp. no. 1", "INTENSITY of SOURCE comp. no. 2",
                          "LIFETIME of SOURCE comp. no. 1", "LIFETIME of SOURCE comp. no. 2", "FWHM",
                          "FWHM no. 2", "SHIFT of ESG no. 2", "FRACTION of ESG no. 2",
                          "TAU LEFT for ESG no. 2", "Shift of \"ZERO\"", "BACKGROUND"));
  const auto& rows = s.Rows();
  // Values are text, right-aligned to 15 characters with six decimals, so the leading blanks are
  // part of the comparison.
  EXPECT_EQ(rows[0].Value, "      50.000000");
  EXPECT_EQ(rows[Row(s, "shift2")].Value, "      -1.500000");  // shifts keep their sign
  EXPECT_EQ(rows[Row(s, "src_tau1")].Fixed, "    yes");
  EXPECT_EQ(rows[Row(s, "tau1")].Fixed, "");
  // Nothing is global straight after Show; global marks come from clicks.
  for (const SeriesGridRow& row : rows) EXPECT_EQ(row.Global, "");
  // GroupRows gives zero-based row indices with Last inclusive, and -1 for a group without rows.
  // Here A covers rows 0 to 2, B is absent without a complex component, C starts at row 8 after
  // the source contribution, and D is the single row 15, the fraction of ESG 2.
  EXPECT_EQ(s.GroupRows(SeriesGroup::A).First, 0);
  EXPECT_EQ(s.GroupRows(SeriesGroup::A).Last, 2);
  EXPECT_EQ(s.GroupRows(SeriesGroup::B).First, -1);
  EXPECT_EQ(s.GroupRows(SeriesGroup::C).First, 8);
  EXPECT_EQ(s.GroupRows(SeriesGroup::D).First, 15);
  EXPECT_EQ(s.GroupRows(SeriesGroup::D).Last, 15);
}

TEST(SeriesGrid, NegativeValuesShowAbsoluteExceptShifts) {
  TParamRecord r = PlainSet();
  r.Tau[1] = -0.16;
  // The zero is treated like a shift and keeps its minus sign, while the negative lifetime above
  // is shown as 0.160000.
  r.Zero = -2;
  SeriesSettings s;
  s.Show(r);
  EXPECT_EQ(s.Rows()[Row(s, "tau1")].Value, "       0.160000");
  EXPECT_EQ(s.Rows()[Row(s, "zero")].Value, "      -2.000000");
}

// One trapping or diffusion setting, with the rows it adds between the source lifetimes and FWHM.
// The rest of the expected list is the same for the three cases.
struct ModelRowsCase {
  const char* Label;
  bool Trap, Dtm;
  std::vector<std::string> ModelRows;
};

TEST(SeriesGrid, ModelRowsAndNoIntensityRowsWithATrappingModel) {
  const std::vector<ModelRowsCase> cases = {
      {"STM", true, false, {"Trapping const. KAPPA 1", "FREE positron LIFETIME "}},
      {"3STM", true, true,
       {"Trapping const. KAPPA 1", "Trapping const. KAPPA 2", "FREE positron LIFETIME "}},
      {"DTM", false, true, {"ALPHA", "Free Path of e+ (L+)"}},
  };
  for (const ModelRowsCase& c : cases) {
    TParamRecord r = PlainSet();
    // Both flags together select the variant with two KAPPA rows; either flag alone gives a
    // different set of rows.
    r.TrapModel = c.Trap, r.DtmModel = c.Dtm;
    // With one source component and one resolution component, the source intensity, shift,
    // fraction and left tail rows drop out, which leaves the model rows easy to place.
    r.NbSource = 1;
    r.NbESG = 1;
    SeriesSettings s;
    s.Show(r);
    std::vector<std::string> expected = {"LIFETIME of sample comp. no. 1", "LIFETIME of sample comp. no. 2",
                                         "LIFETIME of sample comp. no. 3", "SIGMA of sample comp. no. 2",
                                         "SOURCE CONTRIBUTION", "LIFETIME of SOURCE comp. no. 1"};
    expected.insert(expected.end(), c.ModelRows.begin(), c.ModelRows.end());
    expected.insert(expected.end(), {"FWHM", "Shift of \"ZERO\"", "BACKGROUND"});
    EXPECT_THAT(Names(s), ElementsAreArray(expected)) << c.Label;
  }
}

TEST(SeriesGrid, ComplexComponentRows) {
  TParamRecord r = PlainSet();
  // A single plain component has no intensity row, so the list begins with its lifetime.
  r.NbComp = 1;
  // The source contribution row stays even with no source components; their intensity and lifetime
  // rows go.
  r.NbSource = 0;
  r.NbESG = 1;
  r.ComplexOn = 1;
  r.NbCompx = 2;
  r.CompxContr = 40;
  r.CompxFract[1] = 60, r.CompxFract[2] = 40;
  r.CompxTau[1] = 0.2, r.CompxTau[2] = 0.5;
  r.CompxSigmaOn[2] = 1, r.CompxSigma[2] = 0.1;
  SeriesSettings s;
  s.Show(r);
  EXPECT_THAT(Names(s), ElementsAre("LIFETIME of sample comp. no. 1", "COMPLEX component fraction ",
                                    "COMPLEX component INTENSITY no. 1", "COMPLEX component INTENSITY no. 2",
                                    "COMPLEX component LIFETIME no. 1", "COMPLEX component LIFETIME no. 2",
                                    "SIGMA of COMPLEX comp. no.2", "SOURCE CONTRIBUTION", "FWHM",
                                    "Shift of \"ZERO\"", "BACKGROUND"));
  // The intensities inside the complex component are group B. They follow the lifetime and the
  // fraction row, hence rows 2 and 3.
  EXPECT_EQ(s.GroupRows(SeriesGroup::B).First, 2);
  EXPECT_EQ(s.GroupRows(SeriesGroup::B).Last, 3);
}

TEST(SeriesGrid, EtlaRows) {
  TParamRecord r = ZeroRecord();
  NewParameterSet(r, true);
  r.EtlaModel = 1;
  r.EtlaKind() = 3;  // two phases, a tied e+ component
  // The slot counts add up to NbComp: 2 Ps, 1 localising and 1 plain make 4. The component rows
  // follow that slot order, so the second Ps slot is the tied e+ component.
  r.StoredPsSlots() = 2, r.StoredLocalizingSlots() = 1, r.StoredPlainSlots() = 1;
  r.NbComp = 4;
  r.NbSource = 1;
  SeriesSettings s;
  s.Show(r);
  EXPECT_THAT(Names(s),
              ElementsAre("INTENSITY of Ps comp.", "INTENSITY of e+ comp. (tau=Ps tau(0)) ",
                          "INT. of localazing e+ comp. no. 1", "INTENSITY of e+ comp. no. 1",
                          "The Ps pick-off lifetime(inf)", "The Ps pick-off lifetime(0)",
                          "The relaxation time 1/gamma", "e - e+ contact dens. (inf) ",
                          "e - e+ contact dens. (0) ", "o-Ps/p-Ps population ratio",
                          "fraction of the 2-nd phase", "the Ps lifetime in the 2-nd phase",
                          "LT(inf) of localazing e+ comp. no. 1", "LT(0) of localazing e+ comp. no. 1",
                          "Relaxation time of e+ comp. no. 1", "Lifetime of e+ comp. no. 1",
                          "SOURCE CONTRIBUTION", "LIFETIME of SOURCE comp. no. 1", "FWHM",
                          "Shift of \"ZERO\"", "BACKGROUND"));
  // This test does not set the population ratio; the 3 and its Fixed mark are defaults that come
  // with the set.
  EXPECT_EQ(s.Rows()[Row(s, "io_ip")].Value, "       3.000000");
  EXPECT_EQ(s.Rows()[Row(s, "io_ip")].Fixed, "    yes");
}

TEST(SeriesToggle, GroupSwitchesAsAWholeAndFixedClearsOnlyItsRow) {
  SeriesSettings s;
  s.Show(PlainSet());
  // Clicking any member of a group switches all of it, so int1 and int3 turn global along with
  // int2. The lifetimes belong to no group and stay as they were.
  s.ClickGlobal(Row(s, "int2"));
  for (const char* key : {"int1", "int2", "int3"}) {
    EXPECT_EQ(s.Rows()[Row(s, key)].Global, "    yes") << key;
    EXPECT_EQ(s.Rows()[Row(s, key)].Fixed, "") << key;
  }
  EXPECT_EQ(s.Rows()[Row(s, "tau1")].Global, "");

  // Fixed and Global exclude each other within a row. Fixing int3 takes away its own global mark
  // and leaves the rest of the group global.
  s.ClickFixed(Row(s, "int3"));
  EXPECT_EQ(s.Rows()[Row(s, "int3")].Fixed, "    yes");
  EXPECT_EQ(s.Rows()[Row(s, "int3")].Global, "");
  EXPECT_EQ(s.Rows()[Row(s, "int1")].Global, "    yes");

  s.ClickGlobal(Row(s, "int1"));  // set: clears the whole group
  for (const char* key : {"int1", "int2", "int3"}) EXPECT_EQ(s.Rows()[Row(s, key)].Global, "") << key;

  // Outside a group only the row changes; Global clears Fixed.
  s.ClickGlobal(Row(s, "src_tau1"));
  EXPECT_EQ(s.Rows()[Row(s, "src_tau1")].Global, "    yes");
  EXPECT_EQ(s.Rows()[Row(s, "src_tau1")].Fixed, "");
  EXPECT_EQ(s.Rows()[Row(s, "src_tau2")].Global, "");
  // Two clicks on Fixed bring the row back to its unmarked state.
  s.ClickFixed(Row(s, "tau1"));
  s.ClickFixed(Row(s, "tau1"));
  EXPECT_EQ(s.Rows()[Row(s, "tau1")].Fixed, "");
}

// Members of a group sum to 100, so one of them follows from the others and cannot be fitted
// freely. Ok gives that role to the first global member, although the grid marks it global like
// the rest.
TEST(SeriesOk, FirstMemberOfAGlobalGroupIsTheDependentOne) {
  TParamRecord r = PlainSet();
  SeriesSettings s;
  s.Show(r);
  s.ClickGlobal(Row(s, "int1"));
  s.ClickGlobal(Row(s, "tau3"));
  s.ClickGlobal(Row(s, "src_int1"));
  // The background is fixed without being global, so it must reach the record as fixed and stay
  // out of GlobalCount.
  s.ClickFixed(Row(s, "bg"));
  ASSERT_EQ(s.Ok(r), std::nullopt);
  EXPECT_FALSE(s.IsGlobal({SeriesQuantity::SampleInt, 1}));
  EXPECT_TRUE(s.IsGlobal({SeriesQuantity::SampleInt, 2}));
  EXPECT_TRUE(s.IsGlobal({SeriesQuantity::SampleInt, 3}));
  EXPECT_FALSE(s.IsGlobal({SeriesQuantity::SourceInt, 1}));
  EXPECT_TRUE(s.IsGlobal({SeriesQuantity::SourceInt, 2}));
  EXPECT_TRUE(s.IsGlobal({SeriesQuantity::SampleTau, 3}));
  EXPECT_EQ(s.GlobalCount(), 4);  // 2 of group A, tau3, 1 of group C
  EXPECT_TRUE(s.GroupHasGlobal(SeriesGroup::A));
  EXPECT_TRUE(s.GroupHasGlobal(SeriesGroup::C));
  // Its single fraction row was not clicked, so group D has no global.
  EXPECT_FALSE(s.GroupHasGlobal(SeriesGroup::D));
  // Global parameters are fixed for the single-spectrum fits, the dependent too.
  EXPECT_EQ(r.FixInts[1], 1);
  EXPECT_EQ(r.FixInts[2], 1);
  EXPECT_EQ(r.FixTau[3], 1);
  EXPECT_EQ(r.FixTau[1], 0);
  EXPECT_EQ(r.FixBackgr, 1);
  // Ok also keeps the intensities it read, here the 30 of component 2, apart from the record.
  EXPECT_EQ(s.RememberedInts[2], 30);
}

// With two intensities the first is dependent and the second alone is fitted, so a group of two
// adds 1 to the count and still reports that it has a global.
TEST(SeriesOk, TwoMemberGroupContributesOneGlobal) {
  TParamRecord r = PlainSet();
  r.NbComp = 2;
  SeriesSettings s;
  s.Show(r);
  s.ClickGlobal(Row(s, "int2"));
  ASSERT_EQ(s.Ok(r), std::nullopt);
  EXPECT_EQ(s.GlobalCount(), 1);
  EXPECT_TRUE(s.GroupHasGlobal(SeriesGroup::A));
}

TEST(SeriesOk, InvalidValueStopsReadingWithItsMessage) {
  struct Case {
    const char* Text;
    const char* Message;
  };
  // Non-numeric text, empty text and trailing characters are all refused. The message quotes the
  // text as typed, or '' when there is none.
  for (const Case& c : {Case{"abc", "abc is not a valid value"}, Case{"", "'' is not a valid value"},
                        Case{"1.5x", "1.5x is not a valid value"}}) {
    TParamRecord r = PlainSet();
    SeriesSettings s;
    s.Show(r);
    // Blanks around a number are accepted. This row comes before tau1 in the grid, so its 60.5
    // already stands in the record when the bad value stops the reading; a failed Ok therefore
    // leaves the record partly updated.
    s.SetValue(Row(s, "int1"), "  60.5 ");
    s.SetValue(Row(s, "tau1"), c.Text);
    s.SetValue(Row(s, "tau2"), "0.9");
    EXPECT_EQ(s.Ok(r), std::optional<std::string>(c.Message));
    EXPECT_EQ(r.Ints[1], 60.5);  // read before the bad row
    EXPECT_EQ(r.Tau[2], 0.4);    // not read
  }
}

TEST(SeriesOk, AtMostThirtyGlobals) {
  TParamRecord r = PlainSet();
  r.NbComp = 8;
  // Eight dispersed components push the number of possible globals well past the limit.
  for (int k = 1; k <= 8; ++k) r.Ints[k] = 12.5, r.Tau[k] = 0.1 * k, r.SigmaOn[k] = 1;
  r.NbESG = 3;
  SeriesSettings s;
  s.Show(r);
  // Everything but the background: 7 intensities (the first is dependent), 8
  // lifetimes, 8 dispersions, the contribution, 1 source intensity, 2 source
  // lifetimes, 3 FWHMs, 2 shifts, 2 fractions, the tail and the zero: 36.
  for (int row = 0; row < static_cast<int>(s.Rows().size()); ++row)
    if (s.Rows()[row].Key != "bg" && s.Rows()[row].Global.empty()) s.ClickGlobal(row);
  EXPECT_EQ(s.Ok(r), std::optional<std::string>("at most 30 parameters can be global"));
  // Lifetimes are not grouped, so six clicks switch off exactly six globals: 36 - 6 = 30, the
  // largest count accepted. The same settings object can be corrected and passed to Ok again after
  // a refusal.
  for (int k = 1; k <= 6; ++k) s.ClickGlobal(Row(s, "tau" + std::to_string(k)));  // 30: accepted
  EXPECT_EQ(s.Ok(r), std::nullopt);
  EXPECT_EQ(PackGlobals(r, s).N, 30);
}

TEST(SeriesOk, SingleSourceComponentHasNoIntensityRowAndIsFixed) {
  TParamRecord r = PlainSet();
  r.NbSource = 1;
  // Cleared on purpose: a lone source component must be 100 % of the source, so Ok has to fix it
  // even though the grid offers no row for it.
  r.FixSourceInts[1] = 0;
  SeriesSettings s;
  s.Show(r);
  EXPECT_EQ(s.RowOfKey("src_int1"), -1);
  ASSERT_EQ(s.Ok(r), std::nullopt);
  EXPECT_EQ(r.FixSourceInts[1], 1);
}

TEST(SeriesOk, DispersedComponentShownAndStoredInUserForm) {
  TParamRecord r = PlainSet();
  r.Tau[2] = 0.2;
  r.Sigma[2] = 0.3;
  SeriesSettings s;
  // The flag says that the record holds the log-normal pair, which Show converts to mean and
  // width: 0.2 * exp(0.3^2 / 2) = 0.209206, and that mean times sqrt(exp(0.3^2) - 1) = 0.064201.
  s.Show(r, /*dispersedInternal=*/true);
  EXPECT_EQ(s.Rows()[Row(s, "tau2")].Value, "       0.209206");
  EXPECT_EQ(s.Rows()[Row(s, "sigma2")].Value, "       0.064201");
  ASSERT_EQ(s.Ok(r), std::nullopt);
  // Ok reads the displayed text, so the record receives the values rounded to six decimals. That
  // rounding is why the way back below is compared with a tolerance.
  EXPECT_EQ(r.Tau[2], 0.209206);
  EXPECT_EQ(r.Sigma[2], 0.064201);
  // Back to the log-normal form: tau0 = t / sqrt(1 + (s/t)^2), sigma^2 = ln(1 + (s/t)^2).
  const double u = 1 + (r.Sigma[2] / r.Tau[2]) * (r.Sigma[2] / r.Tau[2]);
  EXPECT_NEAR(r.Tau[2] / std::sqrt(u), 0.2, 2e-6);
  EXPECT_NEAR(std::sqrt(std::log(u)), 0.3, 2e-5);
}

TEST(SeriesPack, PackingOrderNamesValuesAndSteps) {
  TParamRecord r = PlainSet();
  r.Tau[3] = -2.0;  // packed as its absolute value
  SeriesSettings s;
  s.Show(r);
  // The keys are clicked out of packing order, with fwhm last, to show that the vector's order
  // does not depend on the order of clicks.
  for (const char* key : {"int1", "tau3", "sigma2", "src_contr", "src_tau2", "shift2", "fract2", "tau_left2",
                          "zero", "fwhm"})
    s.ClickGlobal(Row(s, key));
  s.SetValue(Row(s, "shift2"), "-1.5");
  ASSERT_EQ(s.Ok(r), std::nullopt);
  const SeriesGlobals g = PackGlobals(r, s);
  // Per component: intensity, lifetime, dispersion follow each other.
  EXPECT_THAT(g.Names, ElementsAre("INTENSITY of sample comp. no. 2", "SIGMA of sample comp. no. 2",
                                   "INTENSITY of sample comp. no. 3", "LIFETIME of sample comp. no. 3",
                                   "100(100/SOURCE CONTRIBUTION-1)", "LIFETIME of SOURCE comp. no. 2",
                                   "FWHM", "SHIFT of ESG no. 2", "FRACTION of ESG no. 2",
                                   "TAU LEFT for ESG no. 2", "Shift of \"ZERO\""));
  ASSERT_EQ(g.N, 11);
  // The contribution S is packed as v = 100 * S / (100 - S), so 10 % becomes 11.11. The shift
  // keeps its sign, and int1 is missing because it is the dependent intensity.
  const double expected[] = {30, 0.05, 20, 2.0, 100.0 * 10 / 90, 1.5, 0.22, -1.5, 20, 0.05, 150.25};
  for (int k = 0; k < g.N; ++k) {
    EXPECT_DOUBLE_EQ(g.X[k], expected[k]) << g.Names[k];
    // The starting step is 0.5 % of the size plus 0.001, for example 0.151 for 30. The constant
    // keeps it above zero for a parameter whose value is 0.
    EXPECT_DOUBLE_EQ(g.E[k], 0.005 * std::fabs(expected[k]) + 0.001) << g.Names[k];
  }
}

TEST(SeriesPack, EtlaQuantitiesArePackedInTheInternalForm) {
  TParamRecord r = ZeroRecord();
  NewParameterSet(r, true);
  r.EtlaModel = 1;
  r.EtlaKind() = 0;  // one phase: the Ps slot, then e+ slots
  r.StoredPsSlots() = 1, r.StoredLocalizingSlots() = 1, r.StoredPlainSlots() = 0;
  r.NbComp = 2;
  r.Ints[1] = 40, r.Ints[2] = 60;
  // With every intensity fixed, none would be left to make up the sum of 100; the last check shows
  // that the first one gets released.
  r.FixInts[1] = r.FixInts[2] = 1;
  r.Tau[1] = 2.0, r.CompxTau[1] = 0.5;  // tau(inf), tau(0) of the Ps slot
  r.Tau[2] = 0.3, r.CompxTau[2] = 0.2;  // the localising e+ slot
  r.EthaInf() = 0.5;                     // etha(inf)
  SeriesSettings s;
  s.Show(r);
  // These rows show plain lifetimes and a density but are packed as ratios minus one, so the names
  // in the vector differ from the grid's: 2.0 / 0.5 - 1 = 3 for the first, 0.5 for the last.
  for (const char* key : {"ps_tau0", "etha_inf", "loc1_tau0"}) s.ClickGlobal(Row(s, key));
  ASSERT_EQ(s.Ok(r), std::nullopt);
  const SeriesGlobals g = PackGlobals(r, s);
  EXPECT_THAT(g.Names, ElementsAre("lifetime(inf)/lifetime(0)-1", "2/e - e+ contact dens.(inf)-1 ",
                                   "LT(inf)/LT(0)-1 no. 1"));
  ASSERT_EQ(g.N, 3);
  EXPECT_DOUBLE_EQ(g.X[0], 2.0 / 0.5 - 1);
  EXPECT_DOUBLE_EQ(g.X[1], 2 / 0.5 - 1);
  EXPECT_DOUBLE_EQ(g.X[2], 0.3 / 0.2 - 1);
  EXPECT_EQ(r.FixInts[1], 0);  // every intensity was fixed: the first is freed
}

TEST(SeriesApply, ZeroAndBackgroundTakeTheirValuesAndDeviations) {
  TParamRecord r = PlainSet();
  SeriesSettings s;
  s.Show(r);
  s.ClickGlobal(Row(s, "zero"));
  s.ClickGlobal(Row(s, "bg"));
  ASSERT_EQ(s.Ok(r), std::nullopt);
  SeriesGlobals g = PackGlobals(r, s);
  ASSERT_EQ(g.N, 2);
  EXPECT_EQ(g.X[0], 150.25);
  g.X[0] = 149.5;
  g.X[1] = 11;
  // Deviations in the vector are variances. ApplyGlobals stores their square roots, so 0.04
  // becomes 0.2 and 0.25 becomes 0.5.
  g.Deviations[0] = 0.04;
  g.Deviations[1] = 0.25;
  // The last argument asks for the deviations to be written as well as the values.
  ApplyGlobals(r, s, g, true);
  EXPECT_EQ(r.Zero, 149.5);
  EXPECT_DOUBLE_EQ(r.DevZero, 0.2);  // channels, as the zero itself
  EXPECT_EQ(r.Backgr, 11);
  EXPECT_DOUBLE_EQ(r.DevBackgr, 0.5);
}

TEST(SeriesPack, NoGlobalsGivesAnEmptyVector) {
  TParamRecord r = PlainSet();
  SeriesSettings s;
  s.Show(r);
  // Ok accepts a series without globals, and packing then gives N = 0.
  ASSERT_EQ(s.Ok(r), std::nullopt);
  EXPECT_EQ(PackGlobals(r, s).N, 0);
}

TEST(SeriesApply, GlobalValuesRenormaliseTheirGroup) {
  TParamRecord r = PlainSet();
  SeriesSettings s;
  s.Show(r);
  s.ClickGlobal(Row(s, "int1"));
  s.ClickGlobal(Row(s, "src_contr"));
  s.ClickGlobal(Row(s, "tau2"));
  ASSERT_EQ(s.Ok(r), std::nullopt);
  SeriesGlobals g = PackGlobals(r, s);
  ASSERT_EQ(g.N, 4);  // per component: int2, tau2, then int3; then v
  g.X[0] = 25;        // int2
  g.X[1] = -0.45;     // tau2, written as it stands
  g.X[2] = 25;        // int3
  g.X[3] = 25;        // v = 25: S = 100 * 25 / 125 = 20
  // Cleared to show that ApplyGlobals counts the parameters again from the settings and stores the
  // count in the vector.
  g.N = 0;
  ApplyGlobals(r, s, g, false);
  EXPECT_EQ(g.N, 4);
  // p = (50, 25, 25): a = 100, s = 0; the globals keep their share of 100.
  EXPECT_DOUBLE_EQ(r.Ints[2], 25);
  EXPECT_DOUBLE_EQ(r.Ints[3], 25);
  EXPECT_DOUBLE_EQ(r.Ints[1], 50);
  EXPECT_DOUBLE_EQ(r.Tau[2], -0.45);
  EXPECT_DOUBLE_EQ(r.SourceContr, 20);

  // Values that no longer sum to 100 are scaled: p = (50, 30, 70), a = 150.
  g.X[0] = 30;
  g.X[2] = 70;
  g.Deviations[0] = 4;  // deviation 2
  g.Deviations[1] = 1e-4;
  g.Deviations[2] = 9;  // deviation 3
  g.Deviations[3] = 2.25;  // deviation 1.5 of v
  ApplyGlobals(r, s, g, true);
  // The scale is 100 / 150, so 30 becomes 20 and 70 becomes 46.67. The dependent int1 takes the
  // remaining 33.33, which keeps the sum at 100.
  EXPECT_DOUBLE_EQ(r.Ints[2], 20);
  EXPECT_DOUBLE_EQ(r.Ints[3], 70.0 / 150 * 100);
  EXPECT_DOUBLE_EQ(r.Ints[1], 100 - r.Ints[2] - r.Ints[3]);
  // No covariance is supplied here, so a deviation is scaled by the same factor as its value: 2 *
  // 20 / 30 = 1.33.
  EXPECT_DOUBLE_EQ(r.DevInts[2], 20.0 / 30 * 2);
  EXPECT_DOUBLE_EQ(r.DevInts[3], r.Ints[3] / 70 * 3);
  EXPECT_DOUBLE_EQ(r.DevTau[2], 0.01);
  // dS/dv = (S/v)^2 = (100/125)^2.
  EXPECT_DOUBLE_EQ(r.DevSourceContr, 0.64 * 1.5);
}

TEST(SeriesApply, RenormalizeGroupWithLocalMembers) {
  // Member 0 dependent, member 1 local at 10, members 2 and 3 global.
  const double p[] = {40, 10, 20, 20};
  const bool global[] = {false, false, true, true};
  const double gdev[] = {0, 0, 1, 2};
  // The sevens mark entries that RenormalizeGroup does not write, as the last check uses.
  double values[4], devs[4] = {7, 7, 7, 7};
  // The dependent and global members share what the local ones leave of 100. Unlike the vector's
  // Deviations, gdev holds plain deviations, not variances.
  RenormalizeGroup(4, p, global, gdev, true, values, devs);
  // a = 40 + 40 = 80, s = 10: globals become p / 80 * 90.
  EXPECT_DOUBLE_EQ(values[1], 10);
  EXPECT_DOUBLE_EQ(values[2], 22.5);
  EXPECT_DOUBLE_EQ(values[3], 22.5);
  EXPECT_DOUBLE_EQ(values[0], 45);
  // A local member is constant in the global fit, so its deviation is set to 0, not left as it
  // was.
  EXPECT_DOUBLE_EQ(devs[1], 0);
  EXPECT_DOUBLE_EQ(devs[2], 22.5 / 20 * 1);
  EXPECT_DOUBLE_EQ(devs[3], 22.5 / 20 * 2);
  EXPECT_DOUBLE_EQ(devs[0], 7);  // the dependent member's deviation is left alone
}

TEST(SeriesApply, GroupDeviationsArePropagatedThroughTheNormaliser) {
  TParamRecord r = PlainSet();  // intensities 50, 30, 20
  SeriesSettings s;
  s.Show(r);
  s.ClickGlobal(Row(s, "int1"));
  ASSERT_EQ(s.Ok(r), std::nullopt);
  SeriesGlobals g = PackGlobals(r, s);
  ASSERT_EQ(g.N, 2);  // int2, int3
  g.X[0] = 30, g.X[1] = 20;
  // x known only along the direction (3, 2): a common scaling of both.
  g.Deviations[0] = 9, g.Deviations[1] = 4;
  g.HasCovariance = true;
  // The matrix is stored row by row with N = 2. It is the product of (3, 2) with itself, so both
  // intensities move together and part of their change cancels in the normaliser: 0.7 * 3 - 0.3 *
  // 2 = 1.5 and -0.2 * 3 + 0.8 * 2 = 1.
  g.Covariance[0] = 9, g.Covariance[1] = 6, g.Covariance[2] = 6, g.Covariance[3] = 4;
  ApplyGlobals(r, s, g, true);
  // a = 100: dI2/dx = (0.7, -0.3), dI3/dx = (-0.2, 0.8); scaling the variances
  // with the values would give 3 and 2.
  EXPECT_DOUBLE_EQ(r.Ints[2], 30);
  EXPECT_DOUBLE_EQ(r.Ints[3], 20);
  EXPECT_NEAR(r.DevInts[2], 1.5, 1e-12);
  EXPECT_NEAR(r.DevInts[3], 1.0, 1e-12);
}

TEST(SeriesApply, FixedMemberOfAGlobalGroupKeepsItsValue) {
  TParamRecord r = PlainSet();  // intensities 50, 30, 20
  SeriesSettings s;
  s.Show(r);
  s.ClickGlobal(Row(s, "int1"));  // the whole group
  // The order of clicks matters: the group click marks int1 global, and fixing it afterwards takes
  // it out. Ok then picks the dependent member from those still global.
  s.ClickFixed(Row(s, "int1"));   // int1 back to a constant: int2 is the dependent one
  ASSERT_EQ(s.Ok(r), std::nullopt);
  EXPECT_EQ(r.FixInts[1], 1);
  SeriesGlobals g = PackGlobals(r, s);
  ASSERT_EQ(g.N, 1);  // int3
  g.X[0] = 10;
  ApplyGlobals(r, s, g, false);
  // p = (30 dependent, 50 fixed, 10 global): a = 40, s = 50.
  EXPECT_DOUBLE_EQ(r.Ints[1], 50);
  EXPECT_DOUBLE_EQ(r.Ints[3], 10.0 / 40 * 50);
  EXPECT_DOUBLE_EQ(r.Ints[2], 100 - 50 - 12.5);
}

TEST(SeriesApply, GlobalResolutionFractionsKeepTheFirstAsRemainder) {
  TParamRecord r = PlainSet();
  r.NbESG = 3;
  r.ESGFract[1] = 70, r.ESGFract[2] = 20, r.ESGFract[3] = 10;
  SeriesSettings s;
  s.Show(r);
  // Fraction 1 has no grid row and already acts as the remainder, so both clicked fractions are
  // free parameters; group A would give up one of its members instead.
  s.ClickGlobal(Row(s, "fract3"));  // the whole group: fract2 and fract3
  ASSERT_EQ(s.Ok(r), std::nullopt);
  SeriesGlobals g = PackGlobals(r, s);
  ASSERT_EQ(g.N, 2);  // no dependent is taken out of group D
  g.X[0] = 40;
  g.X[1] = 40;
  ApplyGlobals(r, s, g, false);
  // a = 70 + 80 = 150: fractions 2 and 3 get 40/150 of 100 each.
  EXPECT_DOUBLE_EQ(r.ESGFract[2], 40.0 / 150 * 100);
  EXPECT_DOUBLE_EQ(r.ESGFract[3], 40.0 / 150 * 100);
  // Fraction 1 enters the normaliser with its 70 and ends with what the others leave: 100 - 2 *
  // 26.67 = 46.67.
  EXPECT_DOUBLE_EQ(r.ESGFract[1], 100 - 2 * 40.0 / 150 * 100);
}

}  // namespace
}  // namespace vor
