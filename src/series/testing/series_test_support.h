#pragma once
// For the series tests and benchmarks: an output that keeps every posted line,
// the simulated members of a series (two shared lifetimes, intensities that
// change from file to file) and their spectrum files.

#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "fit/run_control.h"
#include "search/testing/test_spectra.h"

namespace vor::testing {

class LineCollector final : public CalcOutput {
 public:
  void PostLine(std::string_view text) override { Lines.emplace_back(text); }
  std::vector<std::string> Lines;
};

inline constexpr double kSeriesTau1 = 0.2, kSeriesTau2 = 0.5;  // ns

// A parameter file for the members: two free components started off the truth.
inline constexpr const char* kSeriesParams = R"({
  "model": "none",
  "sample": [{"intensity": 50, "lifetime": 0.22}, {"intensity": 50, "lifetime": 0.45}],
  "resolution": {"from": "estimate", "components": [{"fwhm": 0.25}]},
  "zero": {"value": "estimate"},
  "background": {"value": "estimate"}
})";

// Member j of a series: the first component's share is first + step * j (%).
inline McSetup SeriesMember(int j, int channels, double first, double step, std::int64_t events,
                            double zero = 150.3) {
  McSetup mc;
  mc.Channels = channels;
  mc.Calibr = 0.025;
  mc.Zero = zero;
  mc.Decays = {{kSeriesTau1, first + step * j}, {kSeriesTau2, 100 - first - step * j}};
  mc.Resolution = {{1.0, 0.25}};
  mc.Events = events;
  mc.Background = 5;
  mc.Seed = 1000 + static_cast<std::uint64_t>(j);
  return mc;
}

// Writes the spectrum file of `mc`'s counts (the file holds them without the
// reader's +1), with `key` as its key value.
inline void WriteSeriesMember(const std::string& path, const McSetup& mc, const std::string& title, double key) {
  const VecType counts = McSpectrum(mc);
  std::ofstream f(path, std::ios::binary);
  f << title << "\r\n" << mc.Calibr << "\r\n" << key << "\r\n0\r\n";
  for (int c = 1; c <= mc.Channels; ++c) f << static_cast<long>(counts[c] - 1) << (c % 10 ? " " : "\r\n");
}

}  // namespace vor::testing
