#include "app/result_tables.h"

#include <gtest/gtest.h>

namespace vor {
namespace {

TEST(ResultTablesTest, CorrelationMatrixAsNamedRowsAndColumns) {
  FitCorrelation c;
  c.Names = {"tau1", "I1", "bkgr"};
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

}  // namespace
}  // namespace vor
