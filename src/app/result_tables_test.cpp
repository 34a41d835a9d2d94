/*
 * Checks the result tables on small hand-made inputs: building them from a matrix or a compact
 * table, exporting them as text, and taking trends from their columns. The expected cells are
 * written out in full, so a change of rounding, trimming, quoting or line ends shows up here.
 */
#include "app/result_tables.h"

#include <gtest/gtest.h>

namespace vor {
namespace {

TEST(ResultTablesTest, CorrelationMatrixAsNamedRowsAndColumns) {
  FitCorrelation c;
  c.Names = {"tau1", "I1", "bkgr"};
  // Row by row and symmetric. The 0.0001 rounds to "0.000", and -0.8123 to "-0.812".
  c.Matrix = {1, -0.8123, 0.0001, -0.8123, 1, 0.25, 0.0001, 0.25, 1};
  const TextTable t = CorrelationTable(c);
  EXPECT_EQ(t.Heads, (std::vector<std::string>{"parameter", "tau1", "I1", "bkgr"}));
  ASSERT_EQ(t.Rows.size(), 3u);
  EXPECT_EQ(t.Rows[0], (std::vector<std::string>{"tau1", "1.000", "-0.812", "0.000"}));
  EXPECT_EQ(t.Rows[2][2], "0.250");
  // A matrix that does not fit the names gives the heads only.
  c.Matrix.pop_back();
  EXPECT_TRUE(CorrelationTable(c).Rows.empty());
}

TEST(ResultTablesTest, TabSeparatedAndCsvOfChosenRows) {
  TextTable t;
  t.Heads = {"file", "tau 1 [ns]"};
  t.Rows = {{"a.dat", "0.160"}, {"b, c.dat", "0.4\t1"}, {"say \"x\"", "1"}};
  EXPECT_EQ(TabSeparated(t), "file\ttau 1 [ns]\na.dat\t0.160\nb, c.dat\t0.4 1\nsay \"x\"\t1\n");
  // Row 2 comes before row 0 as asked, and 7 is dropped because the table has three rows.
  EXPECT_EQ(TabSeparated(t, {2, 0, 7}), "file\ttau 1 [ns]\nsay \"x\"\t1\na.dat\t0.160\n");
  EXPECT_EQ(CsvText(t), "file,tau 1 [ns]\r\na.dat,0.160\r\n\"b, c.dat\",0.4\t1\r\n\"say \"\"x\"\"\",1\r\n");
  EXPECT_EQ(CsvText(t, {1}), "file,tau 1 [ns]\r\n\"b, c.dat\",0.4\t1\r\n");
}

TEST(ResultTablesTest, CompactTableByRows) {
  CompactTable t;
  t.Columns = {{0, "Data File ", {" a.dat", "b.dat "}}, {5, "  tau 1", {" 0.160", "0.170"}}};
  const TextTable text = CompactTextTable(t);
  EXPECT_EQ(text.Heads, (std::vector<std::string>{"Data File", "tau 1"}));
  EXPECT_EQ(text.Rows, (std::vector<std::vector<std::string>>{{"a.dat", "0.160"}, {"b.dat", "0.170"}}));
}

TEST(ResultTablesTest, TrendOfAColumnByFileOrKeyValueWithItsDeviations) {
  TextTable t;
  t.Heads = {"Data File", "KeyValue", "Spectrum Title", "Lifetime1", "dev.", "FitVariance"};
  // Three rows each lack one thing: b.dat its key value, c.dat a readable lifetime, d.dat its
  // deviation. Only the first two gaps can cost a point.
  t.Rows = {{"a.dat", "20", "x", "0.160", "0.002", "1.02"},
            {"b.dat", "", "y", "0.170", "0.003", "0.98"},
            {"c.dat", "60", "z", "bad", "0.004", "1.10"},
            {"d.dat", "80", "w", "0.190", "", "1.01"}};
  EXPECT_EQ(TrendColumns(t), (std::vector<int>{3, 5}));  // not the names, the key value or "dev."
  const TrendPoints byFile = TrendOf(t, 3, false);
  EXPECT_EQ(byFile.X, (std::vector<double>{1, 2, 4}));
  EXPECT_EQ(byFile.Y, (std::vector<double>{0.160, 0.170, 0.190}));
  // The empty deviation of d.dat reads as 0.0, so its point stays.
  EXPECT_EQ(byFile.Errors, (std::vector<double>{0.002, 0.003, 0.0}));
  EXPECT_EQ(byFile.YLabel, "Lifetime1");
  EXPECT_EQ(byFile.XLabel, "file number");
  // By key value the row without one goes too.
  const TrendPoints byKey = TrendOf(t, 3, true);
  EXPECT_EQ(byKey.X, (std::vector<double>{20, 80}));
  EXPECT_EQ(byKey.XLabel, "key value");
  // A column without deviations has no error bars.
  EXPECT_TRUE(TrendOf(t, 5, false).Errors.empty());
  // FitVariance is the last column, so no "dev." can follow it, and all four rows have a number.
  EXPECT_EQ(TrendOf(t, 5, false).Y.size(), 4u);
  // Column 9 is past the six heads and gives no points.
  EXPECT_TRUE(TrendOf(t, 9, false).Y.empty());
}

}  // namespace
}  // namespace vor
