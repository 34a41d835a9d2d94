#pragma once
// Simulated spectra for tests and validations (the lifetime distribution): Poisson
// counts drawn from a parameter set by the simulator, read back into a
// workspace whose record holds the true resolution, zero, source and
// background (the background as the reader holds it, plus 1), as a good
// discrete fit would leave them.

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "io/spectrum.h"
#include "json/params_file.h"
#include "json/simulate.h"
#include "params/editor.h"
#include "params/workspace.h"

namespace vor::testing {

struct SimulatedCase {
  nlohmann::json Sample = nlohmann::json::array();  // the parameter file's "sample"
  double Fwhm = 0.25;               // ns, one Gaussian unless Resolution is given
  nlohmann::json Resolution;        // the parameter file's "resolution", when given
  double SourceContr = 0;           // percent; one 0.38 ns source component
  int Channels = 1024;
  double Calibration = 0.025;
  double Zero = 100.3;
  double Counts = 2e6;
  double Background = 20;
  std::uint64_t Seed = 7;
};

inline nlohmann::json CaseParams(const SimulatedCase& c, bool forSimulation) {
  nlohmann::json doc;
  doc["model"] = "none";
  doc["sample"] = c.Sample;
  if (c.SourceContr > 0) {
    doc["source"] = {{"contribution", c.SourceContr}, {"fix_contribution", true},
                     {"components", nlohmann::json::array({{{"lifetime", 0.38}, {"fix_lifetime", true}}})}};
  }
  doc["resolution"] = c.Resolution.is_null()
                          ? nlohmann::json{{"components", nlohmann::json::array({{{"fwhm", c.Fwhm}}})}}
                          : c.Resolution;
  doc["zero"] = {{"value", c.Zero}};
  doc["background"] = {{"value", forSimulation ? c.Background : c.Background + 1}};
  doc["distortion"] = {{"value", 0}, {"fixed", true}};
  return doc;
}

// The workspace of the drawn spectrum, its record holding the true set.
inline Workspace SimulatedWorkspace(const SimulatedCase& c) {
  SimulationSettings s;
  s.Channels = c.Channels;
  s.Calibration = c.Calibration;
  s.Zero = c.Zero;
  s.Counts = c.Counts;
  s.Background = c.Background;
  s.Seed = c.Seed;
  const SimulatedSpectrum sim = SimulateSpectrum(CaseParams(c, true), "case", s);
  SpectrumFileData data;
  data.Title = "simulated";
  data.Calibration = c.Calibration;
  data.Values.push_back(0);
  for (double v : sim.Counts) data.Values.push_back(v + 1);
  Workspace ws;
  NewParameterSet(ws.Working, false);
  LoadSpectrumData(ws, "simulated", data);
  ThrowIfRefused(ApplyParamsFile(ws, CaseParams(c, false), "case"), "case");
  return ws;
}

}  // namespace vor::testing
