#include "io/range_selection.h"

#include <gtest/gtest.h>

namespace vor {
namespace {

Workspace AfterFit(int first, int last) {
  Workspace ws;
  ws.HasPrevious = true;
  ws.Previous.FirstChan = first;
  ws.Previous.LastChan = last;
  return ws;
}

TEST(RangeSelection, StartRangeFollowsThePreviousFitWithinTheNewSpectrum) {
  const struct {
    bool Fitted;
    int First, Last, N;
    int Left, Right;
  } cases[] = {
      {false, 100, 800, 1000, 1, 1000},  // nothing fitted yet: the whole spectrum
      {true, 100, 800, 1000, 100, 800},
      {true, 100, 800, 600, 100, 600},   // a shorter spectrum cuts the right limit
      {true, 1901, 4508, 4096, 1901, 4096},
      {true, 100, 800, 500, 100, 500},   // half of the range is kept: still the user's range
      {true, 100, 800, 400, 1, 400},     // less than half: the whole spectrum
      {true, 900, 950, 600, 1, 600},     // nothing of it inside
      {true, 1901, 4508, 1024, 1, 1024},  // was 1023..1024: two channels fitted without a word
      {true, 800, 100, 1000, 1, 1000},   // a range that is no range is not taken
  };
  for (const auto& c : cases) {
    Workspace ws = AfterFit(c.First, c.Last);
    ws.HasPrevious = c.Fitted;
    const RangeStart start = StartRange(ws, c.N);
    const RangeSelection sel(c.N, start.Range);
    EXPECT_EQ(sel.Left(), c.Left) << c.First << ".." << c.Last << " on " << c.N;
    EXPECT_EQ(sel.Right(), c.Right) << c.First << ".." << c.Last << " on " << c.N;
    // Set aside only with a word, and only a range the user had.
    const bool setAside = c.Fitted && c.Last > c.First && c.Left == 1 && c.First != 1;
    EXPECT_EQ(start.Note.empty(), !setAside) << start.Note;
  }
  Workspace ws = AfterFit(1901, 4508);
  EXPECT_EQ(StartRange(ws, 1024).Note,
            "The previous range 1901..4508 does not fit this spectrum of 1024 channels: the whole spectrum is "
            "proposed.");
}

TEST(RangeSelection, BarsKeepTheLeftLimitBelowTheRightOne) {
  RangeSelection sel(1000, {1, 1000});
  sel.MoveRight(300);
  EXPECT_EQ(sel.LeftBar().Max, 299);
  sel.MoveLeft(500);  // beyond the right limit: held at right - 1
  EXPECT_EQ(sel.Left(), 299);
  EXPECT_EQ(sel.RightBar().Min, 300);
  sel.MoveRight(10);
  EXPECT_EQ(sel.Right(), 300);
  EXPECT_TRUE(sel.InRange(299));
  EXPECT_TRUE(sel.InRange(300));
  EXPECT_FALSE(sel.InRange(298));
  EXPECT_FALSE(sel.InRange(301));
}

TEST(RangeSelection, TypedTextMovesOnlyToIntegersWithinTheBar) {
  const struct {
    const char* Text;
    bool Moves;
    int Right;             // while typed
    const char* Finished;  // the field once left
  } cases[] = {
      {"700", true, 700, "700"},
      {" 650 ", true, 650, " 650 "},
      {"2000", false, 1000, "1000"},  // beyond n: the old position comes back
      {"50", false, 1000, "1000"},    // not above the left limit of 100
      {"7a", false, 1000, "7a"},      // not an integer: left alone
      {"", false, 1000, ""},
      {"700.5", false, 1000, "700.5"},
  };
  for (const auto& c : cases) {
    RangeSelection sel(1000, {100, 1000});
    EXPECT_EQ(sel.TypeRight(c.Text), c.Moves) << '"' << c.Text << '"';
    EXPECT_EQ(sel.Right(), c.Right) << '"' << c.Text << '"';
    EXPECT_EQ(sel.FinishRight(c.Text), c.Finished) << '"' << c.Text << '"';
  }
  RangeSelection sel(1000, {100, 800});
  EXPECT_TRUE(sel.TypeLeft("799"));
  EXPECT_FALSE(sel.TypeLeft("800"));
  EXPECT_EQ(sel.FinishLeft("800"), "100");
  EXPECT_EQ(sel.Left(), 100);
}

TEST(RangeSelection, AnIntegerOutOfRangeGivesBackTheLimitTheTypingStartedFrom) {
  RangeSelection sel(1000, {100, 750});
  // "2000" key by key: "200" is a limit on the way.
  for (const char* typed : {"2", "20", "200", "2000"}) sel.TypeRight(typed);
  EXPECT_EQ(sel.FinishRight("2000"), "750");
  EXPECT_EQ(sel.Right(), 750);
  // A text that is not an integer keeps where the typing got to.
  for (const char* typed : {"3", "30", "300", "300x"}) sel.TypeRight(typed);
  EXPECT_EQ(sel.FinishRight("300x"), "300x");
  EXPECT_EQ(sel.Right(), 300);
}

TEST(RangeSelection, AClickProposesTheChannelAfterThePoint) {
  const RangeSelection sel(1000, {100, 800});
  EXPECT_EQ(sel.LeftClick(49), 50);
  EXPECT_EQ(sel.LeftClick(798), 799);
  EXPECT_EQ(sel.LeftClick(799), std::nullopt);  // 800 would meet the right limit
  EXPECT_EQ(sel.RightClick(100), 101);
  EXPECT_EQ(sel.RightClick(99), std::nullopt);  // 100 is the left limit itself
  EXPECT_EQ(sel.RightClick(1000), std::nullopt);  // beyond the last channel
}

}  // namespace
}  // namespace vor
