/*
 * Checks the page names and the two ways a walkthrough moves: Advance, which needs a started walk
 * and ends at its last page, and Next, which depends on the counter. The cases run from the plain
 * name functions through single walks to the set of three, where moving one must leave the others
 * alone.
 */
#include "app/examples.h"

#include <gtest/gtest.h>

namespace vor {
namespace {

TEST(ExamplesTest, PagesCaptionsAndLimits) {
  EXPECT_EQ(ExamplePageName(1, 7), "Examp1/Exa1_7.rtf");
  EXPECT_EQ(ExampleNotesPageName(3), "Examp3/Exa3_not.rtf");
  EXPECT_EQ(ExampleCaption(1), "Ex. 1. PTFE with Mo (refer.)");
  EXPECT_EQ(ExampleCaption(2), "Ex. 1. PTFE with Mo (refer.)");
  EXPECT_EQ(ExampleCaption(3), "Ex. 3 Series");
  EXPECT_THROW(ExampleCaption(4), std::out_of_range);
}

TEST(ExamplesTest, EachWalkthroughStopsOnItsLastPage) {
  for (int k = 1; k <= 3; ++k) {
    SCOPED_TRACE(k);
    ExampleWalk w(k);
    EXPECT_FALSE(w.Advance());  // not started: nothing moves
    EXPECT_EQ(w.Start(), ExamplePageName(k, 0));
    EXPECT_EQ(w.Counter(), ExampleStartCounter(k));
    std::optional<std::string> page;
    // Walkthrough 3 starts at 1 and ends at 14, so it takes 13 advances, the first giving page 2.
    for (int c = ExampleStartCounter(k) + 1; c <= ExampleLastPage(k); ++c) {
      page = w.Advance();
      ASSERT_EQ(page, ExamplePageName(k, c));
    }
    EXPECT_EQ(*page, ExamplePageName(k, k == 1 ? 37 : k == 2 ? 20 : 14));
    EXPECT_FALSE(w.Active());
    EXPECT_FALSE(w.Advance());  // the last page stays
    EXPECT_EQ(w.Counter(), ExampleLastPage(k));
    // The counter is now 37, 20 or 14, and Next answers only at 0 or 1.
    EXPECT_FALSE(w.Next());
    // Starting again begins anew.
    w.Start();
    EXPECT_TRUE(w.Active());
    EXPECT_EQ(w.Advance(), ExamplePageName(k, ExampleStartCounter(k) + 1));
  }
}

TEST(ExamplesTest, NextLeadsFromTheStartPageToPageOne) {
  ExampleWalk one(1);
  one.Start();
  auto step = one.Next();
  ASSERT_TRUE(step);
  EXPECT_EQ(step->Page, "Examp1/Exa1_not.rtf");
  EXPECT_TRUE(step->NormalSize);
  EXPECT_FALSE(step->HideNext);
  step = one.Next();
  ASSERT_TRUE(step);
  EXPECT_EQ(step->Page, "Examp1/Exa1_1.rtf");
  EXPECT_TRUE(step->HideNext);
  EXPECT_FALSE(step->NormalSize);
  // The second press showed page 1 with the counter left at 1, so this advance reaches page 2.
  EXPECT_EQ(one.Advance(), "Examp1/Exa1_2.rtf");
  EXPECT_FALSE(one.Next());

  // Examples 2 and 3 start at 1: one press shows page 1 and the button goes.
  for (int k : {2, 3}) {
    ExampleWalk w(k);
    w.Start();
    step = w.Next();
    ASSERT_TRUE(step);
    EXPECT_EQ(step->Page, ExamplePageName(k, 1));
    EXPECT_TRUE(step->HideNext);
    EXPECT_TRUE(step->NormalSize);
    EXPECT_EQ(w.Counter(), 1);
  }
}

TEST(ExamplesTest, OnlyAnActiveWalkthroughMoves) {
  Examples ex;
  ex.Walk(1).Start();
  EXPECT_EQ(ex.Advance(1), "Examp1/Exa1_1.rtf");
  EXPECT_FALSE(ex.Advance(2));
  // An inactive walk returns before its counter is raised, so the refused advance leaves no trace.
  EXPECT_EQ(ex.Walk(2).Counter(), 0);
  EXPECT_EQ(ex.Walk(1).Counter(), 1);
}

}  // namespace
}  // namespace vor
