/*
 * Checks that a viewer opened on no records closes at once without a table, and that a pressed row
 * becomes the choice only when it is a record's row.
 */
#include "params/viewer_state.h"

#include <gtest/gtest.h>

namespace vor {
namespace {

std::vector<TParamRecord> Records(int n) {
  std::vector<TParamRecord> records;
  for (int k = 1; k <= n; ++k) {
    TParamRecord r = ZeroRecord();
    NewParameterSet(r, false);
    // Record k differs from the others in file name and lifetime, e.g. spectrum2.dat with 0.2.
    r.DataFile = "spectrum" + std::to_string(k) + ".dat";
    r.Tau[1] = 0.1 * k;
    records.push_back(r);
  }
  return records;
}

TEST(ViewerState, AnEmptyBaseClosesAtOnce) {
  const ViewerState v = OpenViewer({});
  EXPECT_EQ(v.Closing, ViewerClosing::EmptyBase);
  EXPECT_FALSE(v.Table.has_value());
}

TEST(ViewerState, OnlyARecordRowChangesTheChoice) {
  ViewerState v = OpenViewer(Records(3));
  ASSERT_TRUE(v.Table.has_value());
  EXPECT_EQ(v.Table->RowCount(), 3);
  EXPECT_EQ(v.Closing, ViewerClosing::Chosen);
  EXPECT_EQ(v.Chosen, 1);
  PressRow(v, 2);
  EXPECT_EQ(v.Chosen, 2);
  for (int outside : {0, 4, -1}) {  // the heading row, below the rows
    PressRow(v, outside);
    EXPECT_EQ(v.Chosen, 2) << outside;
  }
  // The last row is still accepted after the refused presses.
  PressRow(v, 3);
  EXPECT_EQ(v.Chosen, 3);
}

}  // namespace
}  // namespace vor
