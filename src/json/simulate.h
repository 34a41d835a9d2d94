#pragma once
// Simulated spectra: the theoretical spectrum of a parameter set over a given
// channel geometry, or Poisson counts drawn around it. The parameters pass the
// parameter editor's OK as for a fit; the geometry, zero and background are the
// caller's.

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.h"

namespace vor {

struct SimulationSettings {
  int Channels = 0;          // N, from kMinChannels to kMaxChannels
  double Calibration = 0;    // ns per channel, above 0
  double Zero = 0;           // the zero channel
  double Counts = 0;         // annihilations of all components over all times, 0 to 1e15
  double Background = 0;     // counts per channel, 0 to 1e15
  std::string Title = "Simulated spectrum";  // one line
  std::uint64_t Seed = 1;    // of the Poisson draw (std::mt19937_64)
  bool Noise = true;         // false: the theoretical spectrum itself
};

// A setting out of its range: what() is "SETTING: REASON", e.g. "channels: from
// 21 to 51200"; each front end names the setting its own way.
class SimulationSettingError : public VorError {
 public:
  SimulationSettingError(std::string setting, std::string reason)
      : VorError(setting + ": " + reason), setting_(std::move(setting)), reason_(std::move(reason)) {}
  const std::string& setting() const { return setting_; }
  const std::string& reason() const { return reason_; }

 private:
  std::string setting_;
  std::string reason_;
};

// Raises SimulationSettingError for the first setting out of its range.
void CheckSimulationSettings(const SimulationSettings& s);

struct SimulatedSpectrum {
  std::vector<double> Counts;  // channels 1..N at elements 0..N-1
  double KeyValue = 0;         // the accepted set's key value (the DTM grain diameter)
};

// The spectrum of the parameter file `doc` (named `path` in messages). Raises
// SimulationSettingError, ParamsFileError, and ParamsRefusedError when the
// editor refuses the set or the ETLA model cannot draw it.
SimulatedSpectrum SimulateSpectrum(const nlohmann::json& doc, const std::string& path,
                                   const SimulationSettings& s);

// The spectrum file's text, as vor simulate writes it: a file of the
// program's own format (NativeSpectrumText) with the settings' title and
// calibration and the set's key value.
std::string SimulatedSpectrumText(const SimulationSettings& s, const SimulatedSpectrum& spectrum);

}  // namespace vor
