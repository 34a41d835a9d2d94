#pragma once
// The sample spectrum of the windows' pictures and tests: three components of
// known content (0.16, 0.40 and 2.5 ns at 70, 25 and 5 %, one Gaussian of
// 0.25 ns FWHM, 1024 channels of 0.025 ns, time zero at channel 200, 2e6
// annihilations on 20 counts per channel), drawn by the core's simulation
// (json/simulate.h), the one `vor simulate` uses, so that a fit of it means
// what a fit of a measured spectrum means.

#include <cstdint>
#include <string>
#include <vector>

namespace vor::ui {

// A title that says what the sample spectrum holds.
inline constexpr const char* kSampleSpectrumTitle = "Simulated spectrum: 0.16, 0.40, 2.5 ns at 70, 25, 5 %";

struct SampleSpectrumShape {
  int Channels = 1024;
  std::uint64_t Seed = 7;  // of the Poisson counts
};

// The counts of channels 1..N, as measured (a file holds them so).
std::vector<double> SampleSpectrumCounts(const SampleSpectrumShape& shape = {});

// The text of a spectrum file of the sample spectrum.
std::string SampleSpectrumFile(const SampleSpectrumShape& shape = {}, const std::string& title = kSampleSpectrumTitle);

}  // namespace vor::ui
