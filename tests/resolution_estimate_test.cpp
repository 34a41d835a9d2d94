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
  double Fwhm;      // ns
  double Tau;       // main lifetime, ns
  double LongInts;  // % of the long component (0: none)
  double LongTau;   // ns
  double Width;     // ns per channel
  double Counts;
  double SourceContr = 0;  // % of a 0.385 ns source component
  double ZeroNs = 1.0;     // time zero after the first channel
};

// Simulates the case with vor simulate and gives the estimate's relative error.
double RelativeError(const GridCase& c, int seed, const TestFolder& dir) {
  std::string sample = "{\"intensity\": " + std::to_string(100 - c.LongInts) +
                       ", \"lifetime\": " + std::to_string(c.Tau) + "}";
  if (c.LongInts > 0)
    sample += ", {\"intensity\": " + std::to_string(c.LongInts) + ", \"lifetime\": " + std::to_string(c.LongTau) + "}";
  std::string source;
  if (c.SourceContr > 0)
    source = ", \"source\": {\"contribution\": " + std::to_string(c.SourceContr) +
             ", \"components\": [{\"lifetime\": 0.385}]}";
  std::ofstream(dir / "p.json") << "{\"model\": \"none\", \"sample\": [" << sample << "]" << source
                                << ", \"resolution\": {\"components\": [{\"fwhm\": " << c.Fwhm << "}]}}";
  const double span = c.ZeroNs + 12 * (c.LongInts > 0 ? c.LongTau : 1.5 * c.Tau) + 0.5;
  const int channels = std::min(kMaxChannels, static_cast<int>(span / c.Width));
  const double zero = std::round(c.ZeroNs / c.Width) + 0.37;
  const double background = std::max(1.0, c.Counts * 3e-6 * c.Width / 0.02);
  const test::VorRun run = test::RunVor(
      {"simulate", "--params", "p.json", "--channels", std::to_string(channels), "--calibration",
       std::to_string(c.Width), "--zero", std::to_string(zero), "--counts", std::to_string(c.Counts),
       "--background", std::to_string(background), "--seed", std::to_string(seed), "-o", "s.dat"},
      dir.path());
  EXPECT_EQ(run.Status, 0) << run.Err;
  Workspace ws;
  NewParameterSet(ws.Working, false);
  LoadSpectrumFile(ws, dir / "s.dat");
  EXPECT_TRUE(ws.Summary.NoPeak.empty()) << ws.Summary.NoPeak;
  return (ws.Summary.FwhmEstimate - c.Fwhm) / c.Fwhm;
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
    double& w = worst[{c.Fwhm, c.Width}];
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
