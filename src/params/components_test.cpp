/*
 * Tests the sample-row operations and the complex-component window on small hand-made lists. Row
 * and List build the input, and Lifetimes reduces a list to its lifetime texts, which serve to
 * identify the rows and their order. Expected numbers are compared as exact texts, so padding and
 * decimals are checked along with the values. The window tests mostly call ApplyComplexRules
 * before CheckComplexDialog, since the check wants the last fraction filled in.
 */
#include "params/components.h"

#include <gtest/gtest.h>

namespace vor {
namespace {

// The intensity and lifetime are fixed by default, so a row newly made by a join or split, whose
// boxes are off, can be told from an original one.
ComponentRow Row(const char* ints, const char* tau, bool dispersed = false, const char* sigma = "") {
  ComponentRow r;
  r.Intensity = ints;
  r.Lifetime = tau;
  r.Dispersed = dispersed;
  r.Dispersion = sigma;
  r.FixIntensity = r.FixLifetime = true;
  r.FixDispersion = dispersed;
  return r;
}

SampleList List(std::initializer_list<ComponentRow> rows) {
  SampleList l;
  // The old count is the index from 0, so the first row lands in Rows[0], which is row(1).
  for (const ComponentRow& r : rows) l.Rows[static_cast<std::size_t>(l.Count++)] = r;
  return l;
}

// Original rows keep the text they were given and computed ones are padded, so \"1\" and \"
// 0.2500\" also tell which row was rewritten.
std::vector<std::string> Lifetimes(const SampleList& l) {
  std::vector<std::string> v;
  for (int k = 1; k <= l.Count; ++k) v.push_back(l.row(k).Lifetime);
  return v;
}

TEST(Components, DeleteKeepsTheUnchosenRowsInOrder) {
  // Covers an empty choice, one row, a choice out of order and the whole list.
  struct Case {
    std::vector<int> Chosen;
    std::vector<std::string> Left;
  } cases[] = {{{}, {"0.1", "0.2", "0.3"}}, {{2}, {"0.1", "0.3"}}, {{3, 1}, {"0.2"}}, {{1, 2, 3}, {}}};
  for (const Case& c : cases) {
    SampleList l = List({Row("10", "0.1"), Row("20", "0.2"), Row("70", "0.3")});
    EXPECT_TRUE(DeleteComponents(l, c.Chosen).Accepted);
    EXPECT_EQ(Lifetimes(l), c.Left);
    // With at most 3 rows left, Count + 1 is still inside the list's 10 places.
    EXPECT_EQ(l.row(l.Count + 1).Lifetime, "");  // the freed places are emptied
  }
}

TEST(Components, JoinMakesOneMeanRowAfterTheOthers) {
  // The second case mixes a dispersed row with one that is not: (50 · 0.05 + 50 · 0) / 100 =
  // 0.025, and the result counts as dispersed. The third joins one row with itself, which only
  // reformats its numbers.
  struct Case {
    std::vector<ComponentRow> Rows;
    std::vector<int> Chosen;
    const char *Ints, *Tau, *Sigma;
    bool Dispersed;
  } cases[] = {
      {{Row("60", "0.200"), Row("40", "0.400")}, {1, 2}, "100.000", "  0.2800", "  0.0000", false},
      {{Row("50", "0.3", true, "0.05"), Row("50", "0.3")}, {1, 2}, "100.000", "  0.3000",
       "  0.0250", true},
      {{Row("30", "0.25"), Row("70", "1")}, {1}, " 30.000", "  0.2500", "  0.0000", false},
  };
  for (const Case& c : cases) {
    SampleList l;
    for (const ComponentRow& r : c.Rows) l.Rows[static_cast<std::size_t>(l.Count++)] = r;
    ASSERT_TRUE(JoinComponents(l, c.Chosen).Accepted);
    // Holds because no case repeats a number in Chosen; the 1 is the joined row.
    EXPECT_EQ(l.Count, static_cast<int>(c.Rows.size() - c.Chosen.size()) + 1);
    const ComponentRow& j = l.row(l.Count);
    EXPECT_EQ(j.Intensity, c.Ints);
    EXPECT_EQ(j.Lifetime, c.Tau);
    EXPECT_EQ(j.Dispersion, c.Sigma);
    EXPECT_EQ(j.Dispersed, c.Dispersed);
    // The source rows had fixed boxes, but the joined row starts from a default row and does not
    // inherit them.
    EXPECT_FALSE(j.FixIntensity || j.FixLifetime || j.FixDispersion);
  }
}

TEST(Components, JoinOfASingleRowMovesItToTheEnd) {
  SampleList l = List({Row("30", "0.25"), Row("70", "1")});
  ASSERT_TRUE(JoinComponents(l, {1}).Accepted);
  EXPECT_EQ(Lifetimes(l), (std::vector<std::string>{"1", "  0.2500"}));
  // The unchosen row moved up with its fixed boxes intact, while the joined row lost its own.
  EXPECT_TRUE(l.row(1).FixIntensity);
  EXPECT_FALSE(l.row(2).FixIntensity);
}

TEST(Components, SplitGivesTwoRowsAroundTheLifetime) {
  SampleList l = List({Row("100", "0.300", true, "0.02"), Row("5", "2")});
  ASSERT_TRUE(SplitComponent(l, 1).Accepted);
  ASSERT_EQ(l.Count, 3);
  // The split row is gone, the untouched one has moved up, and the two halves follow at the end.
  EXPECT_EQ(l.row(1).Lifetime, "2");
  // The lifetimes are 0.3 / √3 = 0.1732 and three times that, 0.5196; the intensity of 100 is
  // shared as 0.366025 and 0.633975.
  EXPECT_EQ(l.row(2).Intensity, " 36.6025");
  EXPECT_EQ(l.row(2).Lifetime, "  0.1732");
  EXPECT_EQ(l.row(3).Intensity, " 63.3975");
  EXPECT_EQ(l.row(3).Lifetime, "  0.5196");
  for (int k : {2, 3}) {
    EXPECT_TRUE(l.row(k).Dispersed);
    // The dispersion text is copied and not reformatted, hence no padding.
    EXPECT_EQ(l.row(k).Dispersion, "0.02");
    EXPECT_FALSE(l.row(k).FixIntensity || l.row(k).FixLifetime || l.row(k).FixDispersion);
  }
}

TEST(Components, SplitOfAFullListOrOfNoRowChangesNothing) {
  SampleList full;
  full.Count = kMaxSampleRows;
  for (int k = 1; k <= kMaxSampleRows; ++k) full.row(k) = Row("10", "0.3");
  const EditorOutcome o = SplitComponent(full, 2);
  EXPECT_FALSE(o.Accepted);
  EXPECT_FALSE(o.Text.empty());
  EXPECT_EQ(full.Count, kMaxSampleRows);

  SampleList l = List({Row("10", "0.3")});
  // Row 0 stands for no selection: the call is accepted and does nothing.
  EXPECT_TRUE(SplitComponent(l, 0).Accepted);
  EXPECT_EQ(l.Count, 1);
}

// A text that is not a number, or values the operation would divide by zero with,
// stop it before any row changes.
TEST(Components, RefusedOperationsLeaveTheRows) {
  struct Case {
    // The lambdas capture nothing, so they convert to this plain function pointer; rows and
    // arguments are therefore written inside each one.
    EditorOutcome (*Op)(SampleList&);
    const char* Field;
    const char* Message;
  } cases[] = {
      {[](SampleList& l) { return JoinComponents(l, {1, 2}); }, "sample[2].lifetime", ""},
      {[](SampleList& l) { return SplitComponent(l, 2); }, "sample[2].lifetime", ""},
      {[](SampleList& l) {
         // A new source page has a count of 0, so the move gets past the occupied-source refusal
         // and reaches the bad lifetime.
         SourcePage s;
         return MoveToSource(l, s, {2});
       },
       "sample[2].lifetime", ""},
      {[](SampleList& l) { return JoinComponents(l, {3, 4}); }, "",
       "The chosen components have no intensity to join"},
      {[](SampleList& l) { return SplitComponent(l, 4); }, "sample[4].lifetime",
       "A component with a lifetime of 0 cannot be split"},
  };
  for (const Case& c : cases) {
    // Each row serves a case: row 2 has a lifetime that is not a number, rows 3 and 4 have
    // intensities that sum to 0, and row 4 has a lifetime of 0 that parses well.
    SampleList l = List({Row("30", "0.2"), Row("70", "0.4x"), Row("0", "0.5"), Row("0.000", "0")});
    const SampleList before = l;
    const EditorOutcome o = c.Op(l);
    EXPECT_FALSE(o.Accepted);
    EXPECT_EQ(o.Field, c.Field);
    EXPECT_EQ(o.Text, c.Message);
    // Compares lifetimes over the whole list, so a changed count or order would show up too.
    EXPECT_EQ(Lifetimes(l), Lifetimes(before));
    EXPECT_EQ(l.row(1).Intensity, "30");
    EXPECT_EQ(l.row(4).Intensity, "0.000");
  }
}

TEST(Components, MoveToSourceMakesFixedSourceComponents) {
  SampleList l = List({Row("80", "0.2"), Row("15", "0.38"), Row("5", "1.5")});
  SourcePage s;
  ASSERT_TRUE(MoveToSource(l, s, {2, 3}).Accepted);
  EXPECT_EQ(Lifetimes(l), std::vector<std::string>{"0.2"});
  EXPECT_EQ(s.Count, 2);
  // The moved intensities 15 and 5 sum to 20; within the source they become 15 / 20 = 75 % and 5 /
  // 20 = 25 %.
  EXPECT_EQ(s.Contribution.Text, " 20.0000");
  EXPECT_TRUE(s.Contribution.Fixed);
  EXPECT_EQ(s.row(1).Intensity, " 75.0000");
  // The lifetime keeps its typed text, unlike the recomputed intensity.
  EXPECT_EQ(s.row(1).Lifetime, "0.38");
  EXPECT_EQ(s.row(2).Intensity, " 25.0000");
  EXPECT_TRUE(s.row(2).FixIntensity && s.row(2).FixLifetime);
}

TEST(Components, MoveToSourceRefusals) {
  {
    SampleList l = List({Row("80", "0.2"), Row("20", "0.38")});
    SourcePage s;
    // The count alone makes the source occupied; its rows can stay empty.
    s.Count = 1;
    const EditorOutcome o = MoveToSource(l, s, {2});
    EXPECT_EQ(o.Text,
              "The moving of the chosen components to \"source\" is forbidden because the source components "
              "already exist ");
    EXPECT_EQ(l.Count, 2);
  }
  {
    SampleList l;
    // Six rows are one more than the source holds, yet a valid sample list.
    l.Count = 6;
    for (int k = 1; k <= 6; ++k) l.row(k) = Row("10", "0.3");
    SourcePage s;
    EXPECT_FALSE(MoveToSource(l, s, {1, 2, 3, 4, 5, 6}).Accepted);
    EXPECT_EQ(l.Count, 6);
    EXPECT_EQ(s.Count, 0);
  }
  {
    // The chosen row's intensity of 0 would be the divisor when the source intensities are scaled
    // to 100.
    SampleList l = List({Row("0", "0.2"), Row("20", "0.38")});
    SourcePage s;
    EXPECT_FALSE(MoveToSource(l, s, {1}).Accepted);
    EXPECT_EQ(s.Count, 0);
  }
}

TEST(Components, SortByLifetimeMovesWholeRows) {
  SampleList l = List({Row("10", "0.4", true, "0.01"), Row("20", "0.2"), Row("30", "0.3")});
  // Marks this row, so the check after sorting shows that the flags travel with the texts.
  l.row(2).FixIntensity = false;
  SortByLifetime(l);
  EXPECT_EQ(Lifetimes(l), (std::vector<std::string>{"0.2", "0.3", "0.4"}));
  EXPECT_EQ(l.row(1).Intensity, "20");
  EXPECT_FALSE(l.row(1).FixIntensity);
  EXPECT_EQ(l.row(3).Intensity, "10");
  EXPECT_TRUE(l.row(3).Dispersed);
  EXPECT_EQ(l.row(3).Dispersion, "0.01");

  // The keys are 0.5, 0 and 0.5. Rows 1 and 2 are exchanged once, and then nothing is strictly
  // greater than a later key.
  SampleList odd = List({Row("1", "0.5"), Row("2", "abc"), Row("3", "0.5")});
  SortByLifetime(odd);  // "abc" sorts as 0; the equal ones keep their order
  EXPECT_EQ(odd.row(1).Intensity, "2");
  EXPECT_EQ(odd.row(2).Intensity, "1");
  EXPECT_EQ(odd.row(3).Intensity, "3");
}

TEST(ComplexDialog, FillShowsTheRecordsSubComponents) {
  TParamRecord r = ZeroRecord();
  r.NbCompx = 3;
  r.CompxFract[1] = 30;
  r.CompxTau[1] = 0.2;
  // Item 2 has a dispersion but no fraction, so its fraction is expected to be an empty text and
  // not \"0.000\".
  r.CompxSigmaOn[2] = 1;
  r.CompxSigma[2] = 0.05;
  r.FixCompxSigma[2] = 1;
  r.FixCompxSigma[3] = 1;  // not dispersed: the box shows unticked
  r.CompxTau[4] = 9;       // beyond the count
  const ComplexDialog d = FillComplexDialog(r);
  EXPECT_EQ(d.Count, 3);
  EXPECT_EQ(d.item(1).Intensity, "30.000");
  EXPECT_EQ(d.item(1).Lifetime, "  0.200");
  EXPECT_EQ(d.item(2).Intensity, "");
  EXPECT_EQ(d.item(2).Dispersion, " 0.050");
  EXPECT_TRUE(d.item(2).FixDispersion);
  EXPECT_FALSE(d.item(3).FixDispersion);
  EXPECT_EQ(d.item(4).Lifetime, "");
}

TEST(ComplexDialog, LastFractionIsTheRestAndIsCheckedOnOk) {
  struct Case {
    const char *F1, *F2;
    const char* Last;
    const char* Message;
  } cases[] = {
      {"30", "50", "20.000", nullptr},
      {"70", "50", "-20.000", "Value of the last contribution<0"},
      {"60", "40", "", nullptr},  // a rest of exactly 0 empties it and the one before
  };
  for (const Case& c : cases) {
    ComplexDialog d;
    d.Count = 3;
    d.item(1) = Row(c.F1, "0.2");
    d.item(2) = Row(c.F2, "0.4");
    d.item(3) = Row("", "1");
    // Needed before the check: the last fraction starts out empty and would be reported as not a
    // number.
    ApplyComplexRules(d);
    EXPECT_EQ(d.item(3).Intensity, c.Last);
    const EditorOutcome o = CheckComplexDialog(d);
    if (std::string(c.Last).empty()) {
      // The check goes item by item, so it names the emptied item 2 before it gets to the equally
      // empty item 3.
      EXPECT_EQ(d.item(2).Intensity, "");
      EXPECT_EQ(o.Field, "complex.items[2].fraction");
    } else if (c.Message) {
      // 70 and 50 sum to 120, and the message comes from that sum, not from the negative text in
      // the last field.
      EXPECT_EQ(o.Text, c.Message);
    } else {
      EXPECT_TRUE(o.Accepted);
    }
  }
}

TEST(ComplexDialog, LoweringTheCountHidesItemsWithoutLosingThem) {
  ComplexDialog d;
  d.Count = 4;
  d.item(1) = Row("30", "0.2");
  d.item(2) = Row("20", "0.4");
  d.item(3) = Row("10", "0.8", true, "0.05");
  d.item(4) = Row("", "1.6");
  ApplyComplexRules(d);
  d.Count = 2;
  ApplyComplexRules(d);
  // With a count of 2 this item is the last one, so its typed 20 is replaced by 100 - 30.
  EXPECT_EQ(d.item(2).Intensity, "70.000");
  d.Count = 4;
  ApplyComplexRules(d);
  EXPECT_EQ(d.item(3).Lifetime, "0.8");
  EXPECT_EQ(d.item(3).Dispersion, "0.05");
  EXPECT_TRUE(d.item(3).Dispersed && d.item(3).FixIntensity);
  EXPECT_EQ(d.item(4).Lifetime, "1.6");
  EXPECT_EQ(d.item(4).Intensity, "-10.000");  // 30 + 70 + 10
}

TEST(ComplexDialog, TheLastFractionIsReadOnlyAndDispersionsShowWhereDispersed) {
  ComplexDialog d;
  d.Count = 3;
  d.item(2).Dispersed = true;
  // Set directly in a place past the count, as a lowered count would leave it.
  d.item(5).Dispersed = true;  // beyond the count: hidden, and no heading for it
  EXPECT_TRUE(ComplexItemControlsOf(d, 2).FractionEditable);
  EXPECT_TRUE(ComplexItemControlsOf(d, 2).DispersionShown);
  EXPECT_FALSE(ComplexItemControlsOf(d, 3).FractionEditable);
  EXPECT_FALSE(ComplexItemControlsOf(d, 3).FixFractionEnabled);
  EXPECT_FALSE(ComplexItemControlsOf(d, 4).Shown);
  EXPECT_TRUE(ComplexShowsDispersion(d));
  d.item(2).Dispersed = false;
  EXPECT_FALSE(ComplexShowsDispersion(d));
}

TEST(ComplexDialog, DispersionAndLifetimeChecks) {
  ComplexDialog d;
  d.Count = 2;
  // Dispersion and lifetime are equal on purpose: the dispersion has to be strictly below the
  // lifetime.
  d.item(1) = Row("40", "0.2", true, "0.2");
  d.item(2) = Row("", "0.4");
  ApplyComplexRules(d);
  EXPECT_EQ(CheckComplexDialog(d).Text, "lifetime[1] < lifetime standard deviation[1]");
  d.item(1).Dispersed = false;
  d.item(2).Lifetime = "0";  // not "dispersion not below it": no dispersion was given
  EXPECT_EQ(CheckComplexDialog(d).Text, "The lifetime 0 ns must be above 0");
  EXPECT_EQ(CheckComplexDialog(d).Field, "complex.items[2].lifetime");
  d.item(2).Lifetime = "0.4";
  // The item is fixed, so only the lower limit applies and the message says \"0 or above\" instead
  // of a range up to 100 %.
  d.item(1).Intensity = "-5";
  EXPECT_EQ(CheckComplexDialog(d).Text, "The fraction -5 % must be 0 or above");
  d.item(1).Intensity = "40";
  d.item(2).Lifetime = "0.4";
  // No refresh has run since the first one, so the last fraction still holds the 60.000 computed
  // from 40.
  EXPECT_TRUE(CheckComplexDialog(d).Accepted);
}

}  // namespace
}  // namespace vor
