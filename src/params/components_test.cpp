#include "params/components.h"

#include <gtest/gtest.h>

namespace vor {
namespace {

ComponentRow Row(const char* ints, const char* tau, bool dispersed = false, const char* sigma = "") {
  ComponentRow r;
  r.intensity = ints;
  r.lifetime = tau;
  r.dispersed = dispersed;
  r.dispersion = sigma;
  r.fix_intensity = r.fix_lifetime = true;
  r.fix_dispersion = dispersed;
  return r;
}

SampleList List(std::initializer_list<ComponentRow> rows) {
  SampleList l;
  for (const ComponentRow& r : rows) l.rows[static_cast<std::size_t>(l.count++)] = r;
  return l;
}

std::vector<std::string> Lifetimes(const SampleList& l) {
  std::vector<std::string> v;
  for (int k = 1; k <= l.count; ++k) v.push_back(l.row(k).lifetime);
  return v;
}

TEST(Components, DeleteKeepsTheUnchosenRowsInOrder) {
  struct Case {
    std::vector<int> chosen;
    std::vector<std::string> left;
  } cases[] = {{{}, {"0.1", "0.2", "0.3"}}, {{2}, {"0.1", "0.3"}}, {{3, 1}, {"0.2"}}, {{1, 2, 3}, {}}};
  for (const Case& c : cases) {
    SampleList l = List({Row("10", "0.1"), Row("20", "0.2"), Row("70", "0.3")});
    EXPECT_TRUE(DeleteComponents(l, c.chosen).accepted);
    EXPECT_EQ(Lifetimes(l), c.left);
    EXPECT_EQ(l.row(l.count + 1).lifetime, "");  // the freed places are emptied
  }
}

TEST(Components, JoinMakesOneMeanRowAfterTheOthers) {
  struct Case {
    std::vector<ComponentRow> rows;
    std::vector<int> chosen;
    const char *ints, *tau, *sigma;
    bool dispersed;
  } cases[] = {
      {{Row("60", "0.200"), Row("40", "0.400")}, {1, 2}, "100.000", "  0.2800", "  0.0000", false},
      {{Row("50", "0.3", true, "0.05"), Row("50", "0.3")}, {1, 2}, "100.000", "  0.3000",
       "  0.0250", true},
      {{Row("30", "0.25"), Row("70", "1")}, {1}, " 30.000", "  0.2500", "  0.0000", false},
  };
  for (const Case& c : cases) {
    SampleList l;
    for (const ComponentRow& r : c.rows) l.rows[static_cast<std::size_t>(l.count++)] = r;
    ASSERT_TRUE(JoinComponents(l, c.chosen).accepted);
    EXPECT_EQ(l.count, static_cast<int>(c.rows.size() - c.chosen.size()) + 1);
    const ComponentRow& j = l.row(l.count);
    EXPECT_EQ(j.intensity, c.ints);
    EXPECT_EQ(j.lifetime, c.tau);
    EXPECT_EQ(j.dispersion, c.sigma);
    EXPECT_EQ(j.dispersed, c.dispersed);
    EXPECT_FALSE(j.fix_intensity || j.fix_lifetime || j.fix_dispersion);
  }
}

TEST(Components, JoinOfASingleRowMovesItToTheEnd) {
  SampleList l = List({Row("30", "0.25"), Row("70", "1")});
  ASSERT_TRUE(JoinComponents(l, {1}).accepted);
  EXPECT_EQ(Lifetimes(l), (std::vector<std::string>{"1", "  0.2500"}));
  EXPECT_TRUE(l.row(1).fix_intensity);
  EXPECT_FALSE(l.row(2).fix_intensity);
}

TEST(Components, SplitGivesTwoRowsAroundTheLifetime) {
  SampleList l = List({Row("100", "0.300", true, "0.02"), Row("5", "2")});
  ASSERT_TRUE(SplitComponent(l, 1).accepted);
  ASSERT_EQ(l.count, 3);
  EXPECT_EQ(l.row(1).lifetime, "2");
  EXPECT_EQ(l.row(2).intensity, " 36.6025");
  EXPECT_EQ(l.row(2).lifetime, "  0.1732");
  EXPECT_EQ(l.row(3).intensity, " 63.3975");
  EXPECT_EQ(l.row(3).lifetime, "  0.5196");
  for (int k : {2, 3}) {
    EXPECT_TRUE(l.row(k).dispersed);
    EXPECT_EQ(l.row(k).dispersion, "0.02");
    EXPECT_FALSE(l.row(k).fix_intensity || l.row(k).fix_lifetime || l.row(k).fix_dispersion);
  }
}

TEST(Components, SplitOfAFullListOrOfNoRowChangesNothing) {
  SampleList full;
  full.count = kMaxSampleRows;
  for (int k = 1; k <= kMaxSampleRows; ++k) full.row(k) = Row("10", "0.3");
  const EditorOutcome o = SplitComponent(full, 2);
  EXPECT_FALSE(o.accepted);
  EXPECT_FALSE(o.message.empty());
  EXPECT_EQ(full.count, kMaxSampleRows);

  SampleList l = List({Row("10", "0.3")});
  EXPECT_TRUE(SplitComponent(l, 0).accepted);
  EXPECT_EQ(l.count, 1);
}

// A text that is not a number, or values the operation would divide by zero with,
// stop it before any row changes.
TEST(Components, RefusedOperationsLeaveTheRows) {
  struct Case {
    EditorOutcome (*op)(SampleList&);
    const char* field;
    const char* message;
  } cases[] = {
      {[](SampleList& l) { return JoinComponents(l, {1, 2}); }, "sample[2].lifetime", ""},
      {[](SampleList& l) { return SplitComponent(l, 2); }, "sample[2].lifetime", ""},
      {[](SampleList& l) {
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
    SampleList l = List({Row("30", "0.2"), Row("70", "0.4x"), Row("0", "0.5"), Row("0.000", "0")});
    const SampleList before = l;
    const EditorOutcome o = c.op(l);
    EXPECT_FALSE(o.accepted);
    EXPECT_EQ(o.field, c.field);
    EXPECT_EQ(o.message, c.message);
    EXPECT_EQ(Lifetimes(l), Lifetimes(before));
    EXPECT_EQ(l.row(1).intensity, "30");
    EXPECT_EQ(l.row(4).intensity, "0.000");
  }
}

TEST(Components, MoveToSourceMakesFixedSourceComponents) {
  SampleList l = List({Row("80", "0.2"), Row("15", "0.38"), Row("5", "1.5")});
  SourcePage s;
  ASSERT_TRUE(MoveToSource(l, s, {2, 3}).accepted);
  EXPECT_EQ(Lifetimes(l), std::vector<std::string>{"0.2"});
  EXPECT_EQ(s.count, 2);
  EXPECT_EQ(s.contribution.text, " 20.0000");
  EXPECT_TRUE(s.contribution.fixed);
  EXPECT_EQ(s.row(1).intensity, " 75.0000");
  EXPECT_EQ(s.row(1).lifetime, "0.38");
  EXPECT_EQ(s.row(2).intensity, " 25.0000");
  EXPECT_TRUE(s.row(2).fix_intensity && s.row(2).fix_lifetime);
}

TEST(Components, MoveToSourceRefusals) {
  {
    SampleList l = List({Row("80", "0.2"), Row("20", "0.38")});
    SourcePage s;
    s.count = 1;
    const EditorOutcome o = MoveToSource(l, s, {2});
    EXPECT_EQ(o.message,
              "The moving of the chosen components to \"source\" is forbidden because the source components "
              "already exist ");
    EXPECT_EQ(l.count, 2);
  }
  {
    SampleList l;
    l.count = 6;
    for (int k = 1; k <= 6; ++k) l.row(k) = Row("10", "0.3");
    SourcePage s;
    EXPECT_FALSE(MoveToSource(l, s, {1, 2, 3, 4, 5, 6}).accepted);
    EXPECT_EQ(l.count, 6);
    EXPECT_EQ(s.count, 0);
  }
  {
    SampleList l = List({Row("0", "0.2"), Row("20", "0.38")});
    SourcePage s;
    EXPECT_FALSE(MoveToSource(l, s, {1}).accepted);
    EXPECT_EQ(s.count, 0);
  }
}

TEST(Components, SortByLifetimeMovesWholeRows) {
  SampleList l = List({Row("10", "0.4", true, "0.01"), Row("20", "0.2"), Row("30", "0.3")});
  l.row(2).fix_intensity = false;
  SortByLifetime(l);
  EXPECT_EQ(Lifetimes(l), (std::vector<std::string>{"0.2", "0.3", "0.4"}));
  EXPECT_EQ(l.row(1).intensity, "20");
  EXPECT_FALSE(l.row(1).fix_intensity);
  EXPECT_EQ(l.row(3).intensity, "10");
  EXPECT_TRUE(l.row(3).dispersed);
  EXPECT_EQ(l.row(3).dispersion, "0.01");

  SampleList odd = List({Row("1", "0.5"), Row("2", "abc"), Row("3", "0.5")});
  SortByLifetime(odd);  // "abc" sorts as 0; the equal ones keep their order
  EXPECT_EQ(odd.row(1).intensity, "2");
  EXPECT_EQ(odd.row(2).intensity, "1");
  EXPECT_EQ(odd.row(3).intensity, "3");
}

TEST(ComplexDialog, FillShowsTheRecordsSubComponents) {
  TParamRecord r = ZeroRecord();
  r.NbCompx = 3;
  r.CompxFract[1] = 30;
  r.CompxTau[1] = 0.2;
  r.CompxSigmaOn[2] = 1;
  r.CompxSigma[2] = 0.05;
  r.FixCompxSigma[2] = 1;
  r.FixCompxSigma[3] = 1;  // not dispersed: the box shows unticked
  r.CompxTau[4] = 9;       // beyond the count
  const ComplexDialog d = FillComplexDialog(r);
  EXPECT_EQ(d.count, 3);
  EXPECT_EQ(d.item(1).intensity, "30.000");
  EXPECT_EQ(d.item(1).lifetime, "  0.200");
  EXPECT_EQ(d.item(2).intensity, "");
  EXPECT_EQ(d.item(2).dispersion, " 0.050");
  EXPECT_TRUE(d.item(2).fix_dispersion);
  EXPECT_FALSE(d.item(3).fix_dispersion);
  EXPECT_EQ(d.item(4).lifetime, "");
}

TEST(ComplexDialog, LastFractionIsTheRestAndIsCheckedOnOk) {
  struct Case {
    const char *f1, *f2;
    const char* last;
    const char* message;
  } cases[] = {
      {"30", "50", "20.000", nullptr},
      {"70", "50", "-20.000", "Value of the last contribution<0"},
      {"60", "40", "", nullptr},  // a rest of exactly 0 empties it and the one before
  };
  for (const Case& c : cases) {
    ComplexDialog d;
    d.count = 3;
    d.item(1) = Row(c.f1, "0.2");
    d.item(2) = Row(c.f2, "0.4");
    d.item(3) = Row("", "1");
    ApplyComplexRules(d);
    EXPECT_EQ(d.item(3).intensity, c.last);
    const EditorOutcome o = CheckComplexDialog(d);
    if (std::string(c.last).empty()) {
      EXPECT_EQ(d.item(2).intensity, "");
      EXPECT_EQ(o.field, "complex.items[2].fraction");
    } else if (c.message) {
      EXPECT_EQ(o.message, c.message);
    } else {
      EXPECT_TRUE(o.accepted);
    }
  }
}

TEST(ComplexDialog, LoweringTheCountHidesItemsWithoutLosingThem) {
  ComplexDialog d;
  d.count = 4;
  d.item(1) = Row("30", "0.2");
  d.item(2) = Row("20", "0.4");
  d.item(3) = Row("10", "0.8", true, "0.05");
  d.item(4) = Row("", "1.6");
  ApplyComplexRules(d);
  d.count = 2;
  ApplyComplexRules(d);
  EXPECT_EQ(d.item(2).intensity, "70.000");
  d.count = 4;
  ApplyComplexRules(d);
  EXPECT_EQ(d.item(3).lifetime, "0.8");
  EXPECT_EQ(d.item(3).dispersion, "0.05");
  EXPECT_TRUE(d.item(3).dispersed && d.item(3).fix_intensity);
  EXPECT_EQ(d.item(4).lifetime, "1.6");
  EXPECT_EQ(d.item(4).intensity, "-10.000");  // 30 + 70 + 10
}

TEST(ComplexDialog, TheLastFractionIsReadOnlyAndDispersionsShowWhereDispersed) {
  ComplexDialog d;
  d.count = 3;
  d.item(2).dispersed = true;
  d.item(5).dispersed = true;  // beyond the count: hidden, and no heading for it
  EXPECT_TRUE(ComplexItemControlsOf(d, 2).fraction_editable);
  EXPECT_TRUE(ComplexItemControlsOf(d, 2).dispersion_shown);
  EXPECT_FALSE(ComplexItemControlsOf(d, 3).fraction_editable);
  EXPECT_FALSE(ComplexItemControlsOf(d, 3).fix_fraction_enabled);
  EXPECT_FALSE(ComplexItemControlsOf(d, 4).shown);
  EXPECT_TRUE(ComplexShowsDispersion(d));
  d.item(2).dispersed = false;
  EXPECT_FALSE(ComplexShowsDispersion(d));
}

TEST(ComplexDialog, DispersionAndLifetimeChecks) {
  ComplexDialog d;
  d.count = 2;
  d.item(1) = Row("40", "0.2", true, "0.2");
  d.item(2) = Row("", "0.4");
  ApplyComplexRules(d);
  EXPECT_EQ(CheckComplexDialog(d).message, "lifetime[1] < lifetime standard deviation[1]");
  d.item(1).dispersed = false;
  d.item(2).lifetime = "0";  // not "dispersion not below it": no dispersion was given
  EXPECT_EQ(CheckComplexDialog(d).message, "The lifetime 0 ns must be above 0");
  EXPECT_EQ(CheckComplexDialog(d).field, "complex.items[2].lifetime");
  d.item(2).lifetime = "0.4";
  d.item(1).intensity = "-5";
  EXPECT_EQ(CheckComplexDialog(d).message, "The fraction -5 % must be 0 or above");
  d.item(1).intensity = "40";
  d.item(2).lifetime = "0.4";
  EXPECT_TRUE(CheckComplexDialog(d).accepted);
}

}  // namespace
}  // namespace vor
