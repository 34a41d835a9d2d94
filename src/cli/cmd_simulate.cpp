// vor simulate: writes a spectrum file computed from a parameter set, either
// the theoretical spectrum itself or Poisson counts drawn around it. The
// parameters pass the parameter editor's OK as for a fit; the spectrum's
// geometry, zero and background come from the command line.

#include <charconv>
#include <cstdint>
#include <memory>
#include <string>

#include "cli/commands.h"
#include "io/file_bytes.h"
#include "json/params_file.h"
#include "json/simulate.h"

namespace vor::cli {
namespace {

struct SimulateOptions {
  std::string Params;
  std::string Out;
  SimulationSettings Settings;
  bool NoNoise = false;
};

int RunSimulate(SimulateOptions o) {
  SimulationSettings& s = o.Settings;
  s.Noise = !o.NoNoise;
  // The settings are checked before any file is read, under the options' names.
  try {
    CheckSimulationSettings(s);
  } catch (const SimulationSettingError& e) {
    throw UsageError("--" + e.setting() + ": " + e.reason());
  }
  if (SameFile(o.Out, o.Params)) throw UsageError("--output: " + o.Out + " is the parameter file");
  const SimulatedSpectrum spectrum = SimulateSpectrum(ReadParamsFile(o.Params), o.Params, s);
  // Whole or not at all: the text is complete before the file is opened.
  WriteOutput(o.Out, SimulatedSpectrumText(s, spectrum));
  return kOk;
}

// An unsigned option reads "-1" as 2^64 - 1 and 2^64 as 0: the text is checked
// before it is converted.
std::string WholeSeed(std::string& text) {
  std::uint64_t v = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, v);
  if (text.empty() || ec != std::errc{} || ptr != end) return "a whole number from 0 to 18446744073709551615 is expected";
  return {};
}

const bool registered = RegisterCommand(
    "simulate", "Writes a spectrum file computed from a parameter set, with or without noise",
    [](CLI::App& sub) {
      auto o = std::make_shared<SimulateOptions>();
      sub.add_option("--params", o->Params, std::string("JSON parameter file ") + kParamsFileDoc)->required();
      SimulationSettings& s = o->Settings;
      sub.add_option("--channels", s.Channels, "number of channels N")->transform(DecimalWhole())->required();
      sub.add_option("--calibration", s.Calibration, "channel width, ns per channel")->required();
      sub.add_option("--zero", s.Zero, "zero channel")->required();
      sub.add_option("--counts", s.Counts,
                     "annihilations of all components over all times")->required();
      sub.add_option("--background", s.Background, "background counts per channel")->required();
      auto* seed = sub.add_option("--seed", s.Seed, "seed of the Poisson counts (default 1)")
                       ->transform(DecimalWhole())
                       ->check(CLI::Validator(WholeSeed, "0..18446744073709551615"));
      auto* exact = sub.add_flag("--no-noise", o->NoNoise, "write the theoretical spectrum itself");
      seed->excludes(exact);
      sub.add_option("--title", s.Title, "title line of the file");
      sub.add_option("-o,--output", o->Out, "spectrum file to write (\"-\": stdout)")->required();
      return [o] { return RunSimulate(*o); };
    });

}  // namespace
}  // namespace vor::cli
