// vor simulate: writes a spectrum file computed from a parameter set, either
// the theoretical spectrum itself or Poisson counts drawn around it. The
// parameters pass the parameter editor's OK as for a fit; the spectrum's
// geometry, zero and background come from the command line.

#include <memory>
#include <string>

#include "base/error.h"
#include "cli/commands.h"
#include "io/file_bytes.h"
#include "json/params_file.h"
#include "json/simulate.h"

namespace vor::cli {
namespace {

struct SimulateOptions {
  std::string params;
  std::string out;
  SimulationSettings settings;
  bool noNoise = false;
};

int RunSimulate(SimulateOptions& o) {
  SimulationSettings& s = o.settings;
  s.Noise = !o.noNoise;
  try {
    CheckSimulationSettings(s);
  } catch (const SimulationSettingError& e) {
    throw UsageError("--" + e.setting() + ": " + e.reason());
  }
  if (SameFile(o.out, o.params)) throw UsageError("--output: " + o.out + " is the parameter file");
  const nlohmann::json doc = ReadParamsFile(o.params);
  const SimulatedSpectrum spectrum = SimulateSpectrum(doc, o.params, s);
  // Whole or not at all: the text is complete before the file is opened.
  WriteFileBytes(o.out, SimulatedSpectrumText(s, spectrum));
  return kOk;
}

const bool registered = RegisterCommand(
    "simulate", "Writes a spectrum file computed from a parameter set, with or without noise",
    [](CLI::App& sub) {
      auto o = std::make_shared<SimulateOptions>();
      sub.add_option("--params", o->params, "JSON parameter file (docs/parameters.md)")->required();
      sub.add_option("--channels", o->settings.Channels, "number of channels N")->required();
      sub.add_option("--calibration", o->settings.Calibration, "channel width, ns per channel")->required();
      sub.add_option("--zero", o->settings.Zero, "zero channel")->required();
      sub.add_option("--counts", o->settings.Counts,
                     "annihilations of all components over all times")->required();
      sub.add_option("--background", o->settings.Background, "background counts per channel")->required();
      auto* seed = sub.add_option("--seed", o->settings.Seed, "seed of the Poisson counts (default 1)");
      auto* exact = sub.add_flag("--no-noise", o->noNoise, "write the theoretical spectrum itself");
      seed->excludes(exact);
      sub.add_option("--title", o->settings.Title, "title line of the file");
      sub.add_option("-o,--output", o->out, "spectrum file to write")->required();
      return [o] { return RunSimulate(*o); };
    });

}  // namespace
}  // namespace vor::cli
