// The distribution's report: its tables' heads stand over their columns, the
// numbers read alike in every locale.

#include "distribution/distribution_text.h"

#include <clocale>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/text.h"

namespace vor {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// A hand-made result: peaks of narrow cells (no deviations, one-digit number)
// and wide ones (long deviations), one o-Ps peak.
DistributionResult TwoSizesOfCells() {
  DistributionResult d;
  d.Tau = {0.05, 40};
  d.Amplitude = {1.5, 2.5e6};
  d.Density = d.BandLow = d.BandHigh = {0.125, 12.5};
  d.BandSd = {0.01, 1.25};
  // One entry against two grid points: of the lifetimes 0.05 and 40 ns, just the second lies above
  // 0.5 ns and so has a radius and a volume.
  d.Radius = {0.5};
  d.RadiusDensity = {33.25};
  d.Volume = {0.52};
  d.VolumeDensity = {10.5};
  d.FirstChan = 1;
  d.LastChan = 2000;
  d.Zero = 150.25;
  d.FwhmScale = 1.00078;
  // The Dev fields keep their defaults here, and the report is expected to print such values
  // without parentheses.
  DistributionPeak narrow;
  narrow.Centroid = 0.12;
  narrow.Area = 5;
  narrow.SdLogTau = 0.3;
  narrow.SdTau = 0.04;
  narrow.Mode = 0.1;
  narrow.SdTauQuarterWeight = 0.0315;
  narrow.SdTauFourfoldWeight = 0.0366;
  // Starts as a copy, so a field not set below would keep the narrow peak's value.
  DistributionPeak wide = narrow;
  wide.Centroid = 12.3456;
  wide.DevCentroid = 0.00012345;
  wide.Area = 95;
  wide.DevArea = 12.3;
  wide.SdLogTau = 0.25;
  wide.DevSdLogTau = 0.0051;
  wide.SdTau = 0.03441;
  wide.DevSdTau = 0.00038;
  wide.Mode = 11.5;
  wide.SdTauQuarterWeight = 0.0838;
  wide.SdTauFourfoldWeight = 0.1065;
  wide.OrthoPositronium = true;
  wide.RadiusAtCentroid = 1.23456;
  wide.MeanRadius = 0.5;
  wide.SdRadius = 0.044;
  wide.MeanVolume = 123.4567;
  wide.SdVolume = 0.0582;
  // The order matters: the rows are numbered 1 and 2 from it, and a test removes the
  // ortho-positronium peak with pop_back.
  d.Peaks = {narrow, wide};
  return d;
}

// The end is kept and not the start, because right-aligned columns share their last character's
// position.
struct Cell {
  std::string Text;
  std::size_t End;  // one past its last character
};

// A table line's cells: runs of text apart by two blanks or more.
std::vector<Cell> CellsOf(const std::string& line) {
  std::vector<Cell> cells;
  std::size_t i = 0;
  while (i < line.size()) {
    const std::size_t start = line.find_first_not_of(' ', i);
    if (start == std::string::npos) break;
    // A single blank stays inside the cell, as in "0.0315 to 0.0366". For "   1  0.1200" the cells
    // are "1" ending at 4 and "0.1200" ending at 12.
    std::size_t end = line.find("  ", start);
    if (end == std::string::npos) end = line.size();
    cells.push_back({line.substr(start, end - start), end});
    i = end;
  }
  return cells;
}

std::vector<std::size_t> Ends(const std::vector<Cell>& cells) {
  std::vector<std::size_t> ends;
  for (const Cell& c : cells) ends.push_back(c.End);
  return ends;
}

std::vector<std::string> Texts(const std::vector<Cell>& cells) {
  std::vector<std::string> texts;
  for (const Cell& c : cells) texts.push_back(c.Text);
  return texts;
}

// Index of the first line that begins with `start`, or lines.size() if there is none. Searching
// backwards from position 0 compares the beginning of the line alone.
std::size_t IndexOf(const std::vector<std::string>& lines, const std::string& start) {
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i].rfind(start, 0) == 0) return i;
  return lines.size();
}

TEST(DistributionReport, HeadsStandOverTheirColumns) {
  const DistributionResult d = TwoSizesOfCells();
  const std::vector<std::string> lines = DistributionReportLines(d);
  EXPECT_THAT(lines, ::testing::Contains("Zero 150.2500 channels, FWHM x 1.00078 (refined)"));

  // The peaks: a head of two lines (the width range's on both), two rows.
  const std::size_t head = IndexOf(lines, "Peak ");
  // Also fails when the head was not found, since head is then lines.size(); the two checks keep
  // head - 1 to head + 2 within the report.
  ASSERT_LT(head + 2, lines.size());
  ASSERT_GT(head, 0u);
  const std::vector<Cell> heads = CellsOf(lines[head]);
  EXPECT_THAT(Texts(heads), ElementsAre("Peak", "centroid/ns", "area/%", "sd(ln tau)", "sd(tau)/ns",
                                        "1/4 and 4 x weight", "mode/ns"));
  // The upper head line holds one cell, which must end where the sixth column ends.
  const std::vector<Cell> above = CellsOf(lines[head - 1]);
  ASSERT_EQ(above.size(), 1u);
  EXPECT_EQ(above[0].Text, "sd(tau)/ns at");
  EXPECT_EQ(above[0].End, heads[5].End);
  const std::vector<std::vector<std::string>> rows = {
      {"1", "0.1200", "5.0000", "0.3000", "0.0400", "0.0315 to 0.0366", "0.1000"},
      {"2", "12.34560(0.00012)", "95.0(12.3)", "0.2500(0.0051)", "0.03441(0.00038)",
       "0.0838 to 0.1065", "11.5000"}};
  // Equal ends in the head and both rows prove the alignment, whatever the widths of the cells.
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const std::vector<Cell> row = CellsOf(lines[head + 1 + r]);
    EXPECT_THAT(Texts(row), ElementsAreArray(rows[r])) << lines[head + 1 + r];
    EXPECT_EQ(Ends(row), Ends(heads)) << lines[head] << '\n' << lines[head + 1 + r];
  }
  // A column as wide as its widest cell: two blanks before the widest.
  EXPECT_EQ(lines[head + 2].find("  0.03441(0.00038)") + 2 + 16, heads[4].End);
  // Here the head itself is the widest cell, 18 characters against the 16 of "0.0838 to 0.1065".
  EXPECT_EQ(lines[head].find("  1/4 and 4 x weight") + 2 + 18, heads[5].End);

  // The holes of the o-Ps peak alone.
  const std::size_t holes = IndexOf(lines, "Peak  R(");
  // The hole table closes the report with one head and one row; a missing head fails here too, as
  // its index would be lines.size().
  ASSERT_EQ(holes + 2, lines.size());
  EXPECT_EQ(lines[holes - 1], "o-Ps holes (Tao-Eldrup, spherical, dR = 0.1656 nm)");
  const std::vector<Cell> holeHeads = CellsOf(lines[holes]);
  const std::vector<Cell> holeRow = CellsOf(lines[holes + 1]);
  // The row keeps the peak's number from the first table, 2, although it is the first row here.
  EXPECT_THAT(Texts(holeRow), ElementsAre("2", "1.2346", "0.5000", "0.0440", "123.4567", "0.0582"));
  EXPECT_EQ(Ends(holeRow), Ends(holeHeads)) << lines[holes] << '\n' << lines[holes + 1];
  for (const std::string& line : lines) EXPECT_NE(line.back(), ' ') << line;
}

TEST(DistributionReport, WithoutOrthoPositroniumThereIsNoHoleTable) {
  DistributionResult d = TwoSizesOfCells();
  // Removes the wide peak, the one marked as ortho-positronium.
  d.Peaks.pop_back();
  d.FreeResolution = false;
  const std::vector<std::string> lines = DistributionReportLines(d);
  EXPECT_EQ(IndexOf(lines, "o-Ps holes"), lines.size());
  // The last line is now the row of peak 1, its number right-aligned under the four letters of
  // "Peak".
  EXPECT_EQ(lines.back().substr(0, 4), "   1");
  EXPECT_THAT(lines, ::testing::Contains("Zero 150.2500 channels, FWHM x 1.00078 (as held)"));
}

// A window program or Python may run in a decimal-comma locale.
TEST(DistributionReport, ReadsAlikeInADecimalCommaLocale) {
  const DistributionResult d = TwoSizesOfCells();
  const std::vector<std::string> c = DistributionReportLines(d);
  // Copied into a string, because a later setlocale call may overwrite the text the returned
  // pointer refers to.
  const std::string before = std::setlocale(LC_ALL, nullptr);
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "no de_DE.UTF-8 locale here";
  const std::vector<std::string> german = DistributionReportLines(d);
  const std::string csv = DistributionCsv(d);
  // Restored before the checks, so that the CSV compared below is written in the earlier locale
  // and later tests are not affected.
  std::setlocale(LC_ALL, before.c_str());
  EXPECT_EQ(german, c);
  EXPECT_EQ(csv, DistributionCsv(d));
}

}  // namespace
}  // namespace vor
