/*
 * Checks the print layout against numbers worked out by hand for one page size, then walks lines
 * across page breaks, counts pages around those breaks, and tries an oversized font and the
 * splitting of file bytes.
 */
#include "io/print_layout.h"

#include <gtest/gtest.h>

namespace vor {
namespace {

// An A4 page's printable area at 1200 dpi (Qt's PDF output) and an 8-point font:
// 8 x 1200 / 72 = 133 pixels, a pitch of Round(1.2 x 133) = 160.
constexpr int kWidth = 9921, kHeight = 14031, kFont = 133;

TEST(PrintLayoutTest, MarginsAndPitchOfTheFont) {
  const TextPageLayout l = LayoutTextPages(kWidth, kHeight, kFont);
  EXPECT_EQ(l.LeftMargin, 1488);    // Round(0.15 x 9921)
  EXPECT_EQ(l.FirstTop, 992);       // Round(0.1 x 9921)
  EXPECT_EQ(l.LinesPerPage, 87);    // 14031 div 160
  EXPECT_EQ(l.LineStep, 161);       // 14031 div 87
  EXPECT_EQ(l.FirstPageLines, 80);  // (14031 - 992) div 161
}

TEST(PrintLayoutTest, EveryLineLiesWhollyOnItsPage) {
  // The pitches are 24, 60, 160 and 480 pixels, so 1000 lines cross at least one page break with
  // each font.
  for (int font : {20, 50, 133, 400}) {
    SCOPED_TRACE(font);
    const TextPageLayout l = LayoutTextPages(kWidth, kHeight, font);
    int page = 0, previousTop = -1;
    for (int i = 0; i < 1000; ++i) {
      const LinePlace p = PlaceLine(l, i);
      ASSERT_LE(p.Top + l.LineStep, kHeight) << i;
      if (p.Page == page) {
        ASSERT_EQ(i == 0 ? l.FirstTop : previousTop + l.LineStep, p.Top) << i;
      } else {
        ASSERT_EQ(p.Page, page + 1) << i;
        ASSERT_EQ(p.Top, 0) << i;  // later pages start at the top edge
        page = p.Page;
      }
      previousTop = p.Top;
    }
  }
}

TEST(PrintLayoutTest, PageCountsAtTheBreaks) {
  const TextPageLayout l = LayoutTextPages(kWidth, kHeight, kFont);
  // Page 1 takes 80 lines and each later page 87, so the counts sit on both sides of a break: 167
  // lines end page 2, the 168th opens page 3.
  const struct {
    int Lines, Pages;
  } cases[] = {{0, 1},       {1, 1},           {80, 1},          {81, 2},
               {80 + 87, 2}, {80 + 87 + 1, 3}, {80 + 2 * 87, 3}, {80 + 2 * 87 + 1, 4}};
  for (const auto& c : cases) EXPECT_EQ(PageCount(l, c.Lines), c.Pages) << c.Lines;
}

TEST(PrintLayoutTest, AFontTallerThanThePageStillPrintsEveryLine) {
  // The pitch is 2400, so 1400 / 2400 = 0 is raised to 1 line.
  const TextPageLayout l = LayoutTextPages(1000, 1400, 2000);
  EXPECT_EQ(l.LinesPerPage, 1);
  EXPECT_EQ(l.FirstPageLines, 1);
  EXPECT_EQ(PageCount(l, 3), 3);
}

TEST(PrintLayoutTest, LinesOfTheFileWithTabsExpanded) {
  EXPECT_EQ(PrintLines("a\tb\r\n\xC3\xA9\tc\r\n\r\nlast"),
            (std::vector<std::string>{"a       b", "\xC3\xA9       c", "", "last"}));
  // A lone \xE9 is not valid UTF-8, so the line is read as 8-bit text.
  EXPECT_EQ(PrintLines("\xE9t\xE9\r\n"), std::vector<std::string>{"\xC3\xA9t\xC3\xA9"});  // 8-bit text
}

}  // namespace
}  // namespace vor
