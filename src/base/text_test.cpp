/*
 * Pins the exact texts that the functions of base/text.h give, mostly at their edges: widths too
 * small, signs of zero, non-finite numbers, deviations on either side of a rule's bound, split
 * characters and mixed line ends. The two table tests run rows of input and expected text through
 * one loop, so a new case is a new row. Bytes beyond ASCII are written as hex escapes, which keeps
 * the source file's own encoding out of the results.
 */
#include "base/text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace vor {
namespace {

struct StrCase {
  double X;
  int Width;
  int Decimals;
  const char* Text;
};

TEST(StrTest, FixedNotationRightAlignedInAtLeastWidth) {
  const StrCase cases[] = {
      {3.14159, 8, 3, "   3.142"},
      {3.14159, 0, 2, "3.14"},
      {123.456, 2, 1, "123.5"},  // wider than asked: never cut
      {-1.5, 0, 1, "-1.5"},
      {-1.5, 6, 2, " -1.50"},
      {0.0425, 0, 6, "0.042500"},
      {120, 0, 6, "120.000000"},
      {2.5e6, 0, 0, "2500000"},
      {0.36452, 3, 4, "0.3645"},
      {-0.001, 0, 2, "-0.00"},  // a negative number keeps its sign
      {-0.0, 0, 2, "0.00"},     // a negative zero is no negative number
      {-0.0, 5, 1, "  0.0"},
      {0.66666666, 1, 5, "0.66667"},
  };
  for (const auto& c : cases) {
    // The streamed input names the failing row, as the loop reports the same source line for each.
    EXPECT_EQ(Str(c.X, c.Width, c.Decimals), c.Text) << c.X << ":" << c.Width << ":" << c.Decimals;
  }
}

TEST(StrTest, NonFiniteValuesAreNamed) {
  // Width 5 less the three letters leaves two blanks.
  EXPECT_EQ(Str(std::numeric_limits<double>::quiet_NaN(), 5, 2), "  Nan");
  EXPECT_EQ(Str(std::numeric_limits<double>::infinity(), 0, 2), "+Inf");
  EXPECT_EQ(Str(-std::numeric_limits<double>::infinity(), 6, 2), "  -Inf");
}

TEST(StrTest, IntegerRightAlignedInAtLeastWidth) {
  EXPECT_EQ(Str(120LL, 4), " 120");
  EXPECT_EQ(Str(-5LL, 3), " -5");
  EXPECT_EQ(Str(12345LL, 2), "12345");
  EXPECT_EQ(Str(7LL, 15), "              7");
}

struct DevCase {
  double Value;
  double Dev;
  const char* Text;
};

TEST(FormatWithDeviationTest, DecimalsFollowTheDeviation) {
  const DevCase cases[] = {
      // The deviation 0.0001 or less: the value alone, four decimals.
      {1.23456, 0.0001, "1.2346"},
      {1.23456, 0, "1.2346"},
      {-2.5, -1, "-2.5000"},  // a negative deviation too
      {-2.5, 0.00005, "-2.5000"},
      // Just above: five decimals.
      {1.23456, 0.00011, "1.23456(0.00011)"},
      {0.36452, 0.0123, "0.365(0.012)"},
      {-0.36452, 0.0123, "-0.365(0.012)"},
      {1.5, 25, "1.5(25.0)"},
      {2, 0.5, "2.00(0.50)"},
      {2, 0.05, "2.000(0.050)"},
      {2, 0.005, "2.0000(0.0050)"},
      // The bounds of the 0.1 <= dev < 1 band.
      {0.5, 0.1, "0.50(0.10)"},
      {0.5, 0.0999999999, "0.500(0.100)"},
      {0.5, 0.999, "0.50(1.00)"},
      // One decimal for any deviation of 1 or more.
      {12.345, 1, "12.3(1.0)"},
      {12.345, 9.99, "12.3(10.0)"},
      {12.345, 10, "12.3(10.0)"},
      {250, 123.4, "250.0(123.4)"},
      {1234.5, 5000, "1234.5(5000.0)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatWithDeviation(c.Value, c.Dev), c.Text) << c.Value << " dev " << c.Dev;
  }
}

TEST(FormatWithDeviationTest, NonFiniteDeviationIsShownNotMisread) {
  // The value falls back to four decimals, as no number of decimals can be derived from such a
  // deviation.
  EXPECT_EQ(FormatWithDeviation(1.5, std::numeric_limits<double>::quiet_NaN()), "1.5000(Nan)");
  EXPECT_EQ(FormatWithDeviation(1.5, std::numeric_limits<double>::infinity()), "1.5000(+Inf)");
}

TEST(FileNamePartTest, AfterEitherSeparator) {
  EXPECT_EQ(FileNamePart("C:\\data\\a.dat"), "a.dat");
  EXPECT_EQ(FileNamePart("/home/u/b.PDB"), "b.PDB");
  EXPECT_EQ(FileNamePart("None"), "None");
  // Nothing follows the last separator, so the name is empty.
  EXPECT_EQ(FileNamePart("dir/"), "");
}

TEST(Utf8Test, CutNeverSplitsACharacter) {
  const std::string e_acute = "\xC3\xA9";  // two bytes
  EXPECT_EQ(CutUtf8("abc", 5), "abc");
  // The limit of 3 falls inside the two-byte character, so the result is shorter than the limit.
  EXPECT_EQ(CutUtf8("ab" + e_acute, 3), "ab");
  EXPECT_EQ(CutUtf8("ab" + e_acute, 4), "ab" + e_acute);
  // E9 announces a three-byte sequence but "c" does not continue it, so the text is not UTF-8. The
  // literal is split because "c" and "d" would otherwise be read as further hex digits.
  EXPECT_EQ(CutUtf8("ab\xE9" "cd", 3), "ab\xE9");  // 8-bit text: cut plainly
}

TEST(Utf8Test, EightBitTextIsShownAsWindows1252) {
  EXPECT_TRUE(IsValidUtf8("plain \xC3\xA9"));
  EXPECT_FALSE(IsValidUtf8("\xC0\x80"));  // overlong
  EXPECT_EQ(DisplayText("\xE9t\xE9"), "\xC3\xA9t\xC3\xA9");
  // 0x80 alone is a continuation byte without a start, so it goes through the Windows-1252 table:
  // its first entry, U+20AC, takes three bytes.
  EXPECT_EQ(DisplayText("\x80"), "\xE2\x82\xAC");  // the euro sign
}

TEST(SplitLinesTest, EveryLineEndCountsOnce) {
  using V = std::vector<std::string_view>;
  // The LF after "c" ends that line and the following CR LF ends an empty one. The views stay
  // valid because they point into a string literal.
  EXPECT_EQ(SplitLines("a\r\nb\rc\n\r\nd"), (V{"a", "b", "c", "", "d"}));
  EXPECT_EQ(SplitLines("a\r\n"), V{"a"});
  EXPECT_EQ(SplitLines("\n\n"), (V{"", ""}));
  EXPECT_TRUE(SplitLines("").empty());
}

TEST(CsvLineTest, QuotesOnlyTheCellsThatNeedIt) {
  EXPECT_EQ(CsvLine({"1", "T 300K.dat", "0.97"}), "1,T 300K.dat,0.97\r\n");
  // The empty last cell stays unquoted, so the line ends in a comma before CR LF. The LF inside
  // the third cell is kept as it is, not turned into CR LF.
  EXPECT_EQ(CsvLine({"a,b", "say \"hi\"", "two\nlines", ""}), "\"a,b\",\"say \"\"hi\"\"\",\"two\nlines\",\r\n");
  EXPECT_EQ(CsvLine({}), "\r\n");
}

}  // namespace
}  // namespace vor
