// The resolution estimate on spectra that `vor simulate` writes over a grid of
// resolutions, lifetimes, long components, channel widths and counts: within
// 8 % of the true FWHM in at least 95 % of the cases. The table of the worst
// relative error per resolution and channel width is printed.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "base/testing/test_folder.h"
#include "io/spectrum.h"
#include "params/workspace.h"
#include "run_vor.h"

namespace vor {
namespace {

struct GridCase {
  double fwhm;      // ns
  double tau;       // main lifetime, ns
  double longInts;  // % of the long component (0: none)
  double longTau;   // ns
  double width;     // ns per channel
  double counts;
  double sourceContr = 0;  // % of a 0.385 ns source component
  double zeroNs = 1.0;     // time zero after the first channel
};

// Simulates the case with vor simulate and gives the estimate's relative error.
double RelativeError(const GridCase& c, int seed, const TestFolder& dir) {
  std::string sample = "{\"intensity\": " + std::to_string(100 - c.longInts) +
                       ", \"lifetime\": " + std::to_string(c.tau) + "}";
  if (c.longInts > 0)
    sample += ", {\"intensity\": " + std::to_string(c.longInts) + ", \"lifetime\": " + std::to_string(c.longTau) + "}";
  std::string source;
  if (c.sourceContr > 0)
    source = ", \"source\": {\"contribution\": " + std::to_string(c.sourceContr) +
             ", \"components\": [{\"lifetime\": 0.385}]}";
  std::ofstream(dir / "p.json") << "{\"model\": \"none\", \"sample\": [" << sample << "]" << source
                                << ", \"resolution\": {\"components\": [{\"fwhm\": " << c.fwhm << "}]}}";
  const double span = c.zeroNs + 12 * (c.longInts > 0 ? c.longTau : 1.5 * c.tau) + 0.5;
  const int channels = std::min(kMaxChannels, static_cast<int>(span / c.width));
  const double zero = std::round(c.zeroNs / c.width) + 0.37;
  const double background = std::max(1.0, c.counts * 3e-6 * c.width / 0.02);
  const test::VorRun run = test::RunVor(
      {"simulate", "--params", "p.json", "--channels", std::to_string(channels), "--calibration",
       std::to_string(c.width), "--zero", std::to_string(zero), "--counts", std::to_string(c.counts),
       "--background", std::to_string(background), "--seed", std::to_string(seed), "-o", "s.dat"},
      dir.path());
  EXPECT_EQ(run.Status, 0) << run.Err;
  Workspace ws;
  NewParameterSet(ws.Working, false);
  LoadSpectrumFile(ws, dir / "s.dat");
  EXPECT_TRUE(ws.Summary.NoPeak.empty()) << ws.Summary.NoPeak;
  return (ws.Summary.FwhmEstimate - c.fwhm) / c.fwhm;
}

TEST(ResolutionEstimateGrid, WithinEightPercentOfTheTrueFwhm) {
  TestFolder dir;
  std::vector<GridCase> cases;
  for (double fwhm : {0.15, 0.20, 0.25, 0.30, 0.35})
    for (double tau : {0.1, 0.25, 0.5})
      for (const auto& [ints, longTau] : {std::pair{0.0, 0.0}, {20.0, 2.0}, {40.0, 3.0}})
        for (double width : {0.005, 0.02, 0.05})
          for (double counts : {2e5, 1e7}) cases.push_back({fwhm, tau, ints, longTau, width, counts});
  // What a measured spectrum adds: a source component, time zero far into the file.
  for (double fwhm : {0.15, 0.25, 0.35})
    for (double width : {0.00613, 0.05}) {
      cases.push_back({fwhm, 0.2, 30, 2.5, width, 1e6, 12, 1.0});
      cases.push_back({fwhm, 0.2, 30, 2.5, width, 1e6, 12, 12.0});
    }

  int within = 0;
  std::map<std::pair<double, double>, double> worst;  // (fwhm, width) -> largest |error|
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const GridCase& c = cases[i];
    const double error = RelativeError(c, static_cast<int>(i) + 1, dir);
    if (std::fabs(error) <= 0.08) ++within;
    double& w = worst[{c.fwhm, c.width}];
    w = std::max(w, std::fabs(error));
  }

  std::printf("worst |estimate - true| / true, per resolution FWHM (rows) and channel width (columns):\n");
  std::printf("%8s", "FWHM");
  std::vector<double> widths;
  for (const auto& [key, value] : worst)
    if (std::find(widths.begin(), widths.end(), key.second) == widths.end()) widths.push_back(key.second);
  std::sort(widths.begin(), widths.end());
  for (double w : widths) std::printf(" %9.5f", w);
  std::printf("\n");
  for (double fwhm : {0.15, 0.20, 0.25, 0.30, 0.35}) {
    std::printf("%8.2f", fwhm);
    for (double w : widths) {
      const auto it = worst.find({fwhm, w});
      if (it == worst.end()) {
        std::printf(" %9s", "");
      } else {
        std::printf(" %8.1f%%", 100 * it->second);
      }
    }
    std::printf("\n");
  }
  std::printf("%d of %zu cases within 8 %%\n", within, cases.size());
  EXPECT_GE(within, 0.95 * static_cast<double>(cases.size()));
}

}  // namespace
}  // namespace vor
