#include "app/examples.h"

#include <gtest/gtest.h>

namespace vor {
namespace {

using P = ExamplePoint;

TEST(ExamplesTest, WhichWalkthroughListensWhere) {
  const struct {
    P point;
    bool one, two, three;
  } cases[] = {
      {P::MainCommand, true, true, false},         {P::AutoCommand, true, true, false},
      {P::SaveQuestion, true, true, false},        {P::NoBaseError, true, true, false},
      {P::OpenOrCreateClosed, true, false, false}, {P::SourceClosed, true, true, false},
      {P::SpectrumFileDialog, true, true, false},  {P::RangeClosed, true, true, true},
      {P::ParameterSourceClosed, true, true, true}, {P::ViewerOk, false, true, false},
      {P::EditorOk, false, true, false},           {P::EditorClosed, true, true, true},
      {P::SelectComponentsClosed, true, false, false}, {P::SplitClosed, true, false, false},
      {P::ComplexClosed, false, true, false},      {P::CreateBaseStart, true, false, false},
      {P::CreateBaseDone, true, true, false},      {P::OpenBaseStart, false, true, false},
      {P::OpenBaseDone, true, true, false},        {P::SaveCommand, true, true, false},
      {P::SeriesCommand, false, false, true},      {P::SelectFilesBefore, false, false, true},
      {P::SelectFilesAfter, false, false, true},   {P::SeriesFilesClosed, false, false, true},
      {P::SeriesBaseClosed, false, false, true},   {P::SeriesStartAnswered, false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.point));
    EXPECT_EQ(AdvancesAt(1, c.point), c.one);
    EXPECT_EQ(AdvancesAt(2, c.point), c.two);
    EXPECT_EQ(AdvancesAt(3, c.point), c.three);
  }
}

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
    for (int c = ExampleStartCounter(k) + 1; c <= ExampleLastPage(k); ++c) {
      page = w.Advance();
      ASSERT_EQ(page, ExamplePageName(k, c));
    }
    EXPECT_EQ(*page, ExamplePageName(k, k == 1 ? 37 : k == 2 ? 20 : 14));
    EXPECT_FALSE(w.Active());
    EXPECT_FALSE(w.Advance());  // the last page stays
    EXPECT_EQ(w.Counter(), ExampleLastPage(k));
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

TEST(ExamplesTest, OnePointMovesOnlyTheActiveListeners) {
  Examples ex;
  ex.Walk(1).Start();
  ex.Walk(3).Start();
  auto shown = ex.AdvanceAt(P::RangeClosed);  // all three listen; 2 is not active
  EXPECT_EQ(shown[0], "Examp1/Exa1_1.rtf");
  EXPECT_FALSE(shown[1]);
  EXPECT_EQ(shown[2], "Examp3/Exa3_2.rtf");
  shown = ex.AdvanceAt(P::SeriesCommand);
  EXPECT_FALSE(shown[0]);
  EXPECT_EQ(shown[2], "Examp3/Exa3_3.rtf");
  EXPECT_EQ(ex.Walk(1).Counter(), 1);
}

}  // namespace
}  // namespace vor
