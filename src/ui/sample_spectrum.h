#pragma once
// A lifetime spectrum of known content, for the windows' pictures and tests:
// exponential components convolved with one Gaussian, integrated at channel
// centres, on a flat background, with Poisson-like noise from a fixed seed.

#include <string>
#include <vector>

namespace vor::ui {

struct SampleSpectrumShape {
  int channels = 1024;
  double calibration = 0.025;  // ns per channel
  double zero = 200;           // channel of time 0
  double fwhm = 0.25;          // ns
  double background = 20;      // counts per channel
  double area = 2e6;           // counts above the background
  std::vector<std::pair<double, double>> components{{70, 0.16}, {25, 0.40}, {5, 2.5}};  // %, ns
  unsigned seed = 7;
};

// The counts of channels 1..n, as a file holds them.
std::vector<double> SampleSpectrumCounts(const SampleSpectrumShape& shape = {});

// The text of a spectrum file of those counts.
std::string SampleSpectrumFile(const SampleSpectrumShape& shape = {}, const std::string& title = "Sample spectrum");

}  // namespace vor::ui
