#include "json/simulate.h"

#include <cmath>
#include <random>

#include "fit/expected_spectrum.h"
#include "io/foreign_spectrum.h"
#include "io/spectrum.h"
#include "json/params_file.h"
#include "model/etla.h"
#include "params/workspace.h"

namespace vor {

namespace {

// Beyond 1e15 counts a channel's Poisson draw no longer ends in reasonable time.
constexpr double kMaxCounts = 1e15;

// The state a read spectrum would leave: N channels, flat at the background, so
// that the editor's estimates are the settings' zero and background.
Workspace SpectrumWorkspace(const SimulationSettings& s) {
  Workspace ws;
  NewParameterSet(ws.Working, false);
  const int n = s.Channels;
  ws.Spectrum.Counts.assign(static_cast<std::size_t>(n) + 20, s.Background + 1);
  ws.Spectrum.Counts[0] = 0;
  ws.Spectrum.CountsCopy = ws.Spectrum.Counts;
  ws.Spectrum.NbChannels = n;
  ws.Summary = Summarize(ws.Spectrum.Counts, n, s.Calibration);
  ws.Summary.ZeroEstimate = s.Zero;
  ws.Summary.Background = s.Background;
  TParamRecord& r = ws.Working;
  r.NbChan = n;
  r.FirstChan = 1;
  r.LastChan = n;
  r.Calibr = s.Calibration;
  r.Zero = s.Zero;
  r.Backgr = s.Background;
  r.SpectrumTitle = s.Title;
  return ws;
}

// Channels 1..N of T = sum of amplitudes x unit curves + background, with the
// amplitudes sharing `Counts` annihilations as the intensities say.
VecType Theory(const TParamRecord& accepted, const SimulationSettings& s) {
  TParamRecord r = accepted;
  r.NbChan = s.Channels;
  r.FirstChan = 1;
  r.LastChan = s.Channels;
  r.Calibr = s.Calibration;
  r.Zero = s.Zero;
  return ExpectedSpectrum(r, s.Counts, s.Background);
}

}  // namespace

void CheckSimulationSettings(const SimulationSettings& s) {
  if (s.Channels < kMinChannels || s.Channels > kMaxChannels) {
    throw SimulationSettingError("channels",
                                 "from " + std::to_string(kMinChannels) + " to " + std::to_string(kMaxChannels));
  }
  // Infinite values would be written as text the reader refuses, and so would
  // a width outside the reader's limits.
  if (!CalibrationWithinLimits(s.Calibration))
    throw SimulationSettingError("calibration", "ns per channel, " + CalibrationLimitsText());
  if (!std::isfinite(s.Zero)) throw SimulationSettingError("zero", "a finite channel number");
  if (!(s.Counts >= 0 && s.Counts <= kMaxCounts)) throw SimulationSettingError("counts", "from 0 to 1e15");
  if (!(s.Background >= 0 && s.Background <= kMaxCounts))
    throw SimulationSettingError("background", "from 0 to 1e15");
  // The title is the file's first line; a line break in it would shift every header line.
  if (s.Title.find_first_of("\r\n") != std::string::npos)
    throw SimulationSettingError("title", "one line, no line breaks");
}

SimulatedSpectrum SimulateSpectrum(const nlohmann::json& doc, const std::string& path,
                                   const SimulationSettings& s) {
  CheckSimulationSettings(s);
  Workspace ws = SpectrumWorkspace(s);
  ThrowIfRefused(ApplyParamsFile(ws, doc, path), path);
  if (ws.Working.EtlaModel)
    if (const auto why = ValidateEtlaRecord(ws.Working)) throw ParamsRefusedError(path + ": " + *why, "");
  const VecType theory = Theory(ws.Working, s);

  SimulatedSpectrum out;
  out.KeyValue = ws.Working.KeyValue;
  out.Counts.resize(static_cast<std::size_t>(s.Channels));
  std::mt19937_64 random(s.Seed);
  for (int ch = 1; ch <= s.Channels; ++ch) {
    const double mean = theory[ch];
    double v = mean;
    if (s.Noise) v = mean > 0 ? static_cast<double>(std::poisson_distribution<long long>(mean)(random)) : 0.0;
    out.Counts[static_cast<std::size_t>(ch - 1)] = v;
  }
  return out;
}

std::string SimulatedSpectrumText(const SimulationSettings& s, const SimulatedSpectrum& spectrum) {
  return NativeSpectrumText(s.Title, s.Calibration, spectrum.KeyValue, spectrum.Counts);
}

}  // namespace vor
