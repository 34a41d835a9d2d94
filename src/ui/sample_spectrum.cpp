// The windows' sample spectrum through the core's simulation.

#include "ui/sample_spectrum.h"

#include <nlohmann/json.hpp>

#include "json/simulate.h"

namespace vor::ui {

namespace {

// Only the channel count, the seed and the title vary. Both public functions build their settings
// here, so the counts and the file of one shape describe the same spectrum.
SimulationSettings Settings(const SampleSpectrumShape& shape, const std::string& title) {
  SimulationSettings s;
  s.Channels = shape.Channels;
  s.Calibration = 0.025;
  s.Zero = 200;
  s.Counts = 2e6;
  s.Background = 20;
  s.Title = title;
  s.Seed = shape.Seed;
  return s;
}

SimulatedSpectrum Simulated(const SimulationSettings& s) {
  // Parsed once, on the first call, and shared by later ones. The intensities are percentages and
  // add up to 100.
  static const nlohmann::json kParams = nlohmann::json::parse(R"({
    "model": "none",
    "sample": [{"intensity": 70, "lifetime": 0.16}, {"intensity": 25, "lifetime": 0.40},
               {"intensity": 5, "lifetime": 2.5}],
    "resolution": {"components": [{"fwhm": 0.25}]}
  })");
  return SimulateSpectrum(kParams, "the sample spectrum", s);
}

}  // namespace

std::vector<double> SampleSpectrumCounts(const SampleSpectrumShape& shape) {
  return Simulated(Settings(shape, kSampleSpectrumTitle)).Counts;
}

std::string SampleSpectrumFile(const SampleSpectrumShape& shape, const std::string& title) {
  const SimulationSettings s = Settings(shape, title);
  // The settings that produced the counts also go to the text writer, so the file and its counts
  // agree.
  return SimulatedSpectrumText(s, Simulated(s));
}

}  // namespace vor::ui
