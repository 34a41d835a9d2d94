// Validation of the lifetime distribution on simulated spectra: a 0.16 ns
// component with a log-normal o-Ps component (mean, relative width and
// intensity varied), 1e6 to 1e7 counts, one or two Gaussians; and two
// discrete components of 0.2 and 0.5 ns. Each spectrum is taken apart three times:
// under the true set (resolution, zero, source, background) and under the set
// discrete fits of it give (the o-Ps component as one discrete lifetime, or as
// a log-normal one; the FWHM, zero and background free), as `vor distribution
// --fit` does. Prints a
// Markdown table with the criteria: o-Ps centroid within 3 %, width (sd of
// tau) within 25 %, area within 2 points; 0.2 and 0.5 ns as two peaks within
// 5 %; the fit variance within 3 standard deviations of 1. Not run by the
// tests; src/distribution/distribution_test.cpp runs short versions.
//
//   distribution_validate [seeds per case (3)] [only the cases whose name holds this] [only set 0, 1 or 2, -1 all]
//                         [poisson: the distribution with Poisson weights]

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/driver.h"
#include "app/terminal_host.h"
#include "app/worker.h"
#include "distribution/distribution.h"
#include "io/temp_folder.h"
#include "json/testing/simulated_workspace.h"

using namespace vor;
using vor::testing::CaseParams;
using vor::testing::SimulatedCase;
using vor::testing::SimulatedWorkspace;

namespace {

struct Case {
  std::string Name;
  SimulatedCase Sim;
  double OpsMean = 0, OpsSd = 0, OpsInt = 0;  // 0: the two-component case
};

nlohmann::json TwoGaussians() {
  return {{"components", nlohmann::json::array({{{"fwhm", 0.23}}, {{"fwhm", 0.40}, {"fraction", 20}}})}};
}

std::vector<Case> Cases() {
  std::vector<Case> cases;
  struct Ops {
    double Mean, Rel, Int, Counts;
    bool Two;
  };
  for (const Ops& o : {Ops{1.5, 0.10, 10, 1e6, false}, Ops{1.5, 0.25, 30, 1e7, false}, Ops{2.5, 0.20, 25, 4e6, false},
                       Ops{2.5, 0.40, 10, 1e7, false}, Ops{4.0, 0.10, 2, 1e7, false}, Ops{4.0, 0.25, 5, 1e6, false},
                       Ops{3.0, 0.30, 20, 5e6, true}, Ops{2.0, 0.15, 15, 2e6, true}}) {
    Case c;
    char name[120];
    std::snprintf(name, sizeof name, "o-Ps %.1f ns, %.0f %%, %.0f %%; %.0e; %s", o.Mean, 100 * o.Rel, o.Int, o.Counts,
                  o.Two ? "2 G" : "1 G");
    c.Name = name;
    c.Sim.Sample = {{{"intensity", 100 - o.Int}, {"lifetime", 0.16}},
                    {{"intensity", o.Int}, {"lifetime", o.Mean}, {"dispersion", o.Rel * o.Mean}}};
    c.Sim.SourceContr = 8;
    c.Sim.Counts = o.Counts;
    c.Sim.Channels = 2000;
    c.Sim.Calibration = 0.02;
    c.Sim.Zero = 150.3;
    if (o.Two) c.Sim.Resolution = TwoGaussians();
    c.OpsMean = o.Mean;
    c.OpsSd = o.Rel * o.Mean;
    c.OpsInt = o.Int;
    cases.push_back(c);
  }
  for (double counts : {1e6, 1e7}) {
    Case c;
    c.Name = "0.2 + 0.5 ns, 60/40 %; " + std::string(counts > 5e6 ? "1e+07" : "1e+06") + "; 1 G";
    c.Sim.Sample = {{{"intensity", 60}, {"lifetime", 0.2}}, {{"intensity", 40}, {"lifetime", 0.5}}};
    c.Sim.Counts = counts;
    c.Sim.Channels = 2000;
    c.Sim.Calibration = 0.02;
    c.Sim.Zero = 150.3;
    cases.push_back(c);
  }
  return cases;
}

// The discrete fit a user would start from: the true lifetimes as discrete
// ones, FWHM (every Gaussian), zero and background free from the estimates.
void FitDiscrete(Workspace& ws, const Case& c, bool dispersed) {
  nlohmann::json start = CaseParams(c.Sim, false);
  for (auto& comp : start["sample"]) {
    if (!dispersed) comp.erase("dispersion");
    comp["fix_lifetime"] = false;
  }
  start["zero"] = {{"value", "estimate"}};
  start["background"] = {{"value", "estimate"}};
  FitStart fs;
  fs.Params = &start;
  fs.ParamsPath = "start";
  ThrowIfRefused(AcceptFitStart(ws, fs), "start");
  RunControl control;
  PrivateTempFolder temp;
  TerminalHost host(std::cerr, true);
  auto job = std::make_unique<CalcJob>(ws, control, host, temp.path());
  TCalculations worker(*job);
  const CalcOutcome outcome = worker.Wait();
  if (outcome.End != CalcEnd::Finished) throw VorError("the discrete fit failed: " + outcome.Message);
}

struct Verdict {
  std::string Text;
  bool Pass = true;
};

Verdict Judge(const Case& c, const DistributionResult& d) {
  char text[256];
  const double limit = 3 * std::sqrt(2.0 / static_cast<double>(d.Residuals.size()));
  const bool variance = std::abs(d.FitVariance - 1) <= limit;
  if (c.OpsMean > 0) {
    const DistributionPeak* ops = nullptr;
    for (const auto& p : d.Peaks)
      if (p.OrthoPositronium && (!ops || p.Area > ops->Area)) ops = &p;
    if (!ops) return {"no o-Ps peak", false};
    const double dc = 100 * (ops->Centroid / c.OpsMean - 1), dw = 100 * (ops->SdTau / c.OpsSd - 1);
    const double da = ops->Area - c.OpsInt;
    const bool pass = std::abs(dc) <= 3 && std::abs(dw) <= 25 && std::abs(da) <= 2 && variance;
    std::snprintf(text, sizeof text, "%.3f (%+.1f %%) | %.3f (%+.0f %%) [%.3f to %.3f] | %.2f (%+.2f) | %.4f | %d | %s",
                  ops->Centroid, dc, ops->SdTau, dw, ops->SdTauQuarterWeight, ops->SdTauFourfoldWeight, ops->Area,
                  da, d.FitVariance,
                  static_cast<int>(d.Peaks.size()), pass ? "pass" : "FAIL");
    return {text, pass};
  }
  bool pass = d.Peaks.size() == 2 && variance;
  if (d.Peaks.size() >= 2) {
    pass = pass && std::abs(d.Peaks[0].Centroid / 0.2 - 1) <= 0.05 && std::abs(d.Peaks[1].Centroid / 0.5 - 1) <= 0.05;
    std::snprintf(text, sizeof text, "%.3f, %.3f | %.3f, %.3f | %.1f, %.1f | %.4f | %d | %s", d.Peaks[0].Centroid,
                  d.Peaks[1].Centroid, d.Peaks[0].SdTau, d.Peaks[1].SdTau, d.Peaks[0].Area, d.Peaks[1].Area,
                  d.FitVariance, static_cast<int>(d.Peaks.size()), pass ? "pass" : "FAIL");
  } else {
    std::snprintf(text, sizeof text, "one peak at %.3f | | | %.4f | %d | FAIL",
                  d.Peaks.empty() ? 0.0 : d.Peaks[0].Centroid, d.FitVariance, static_cast<int>(d.Peaks.size()));
  }
  return {text, pass};
}

}  // namespace

int main(int argc, char** argv) {
  const int seeds = argc > 1 ? std::atoi(argv[1]) : 3;
  const std::string only = argc > 2 ? argv[2] : "";  // the cases whose name holds this text
  const int onlySet = argc > 3 ? std::atoi(argv[3]) : -1;
  const bool poisson = argc > 4 && std::string(argv[4]) == "poisson";  // the distribution's statistic
  std::printf("2000 channels of 0.02 ns, FWHM 0.25 ns (2 G: 0.23 and 0.40 ns, 80/20 %%), source 8 %% of 0.38 ns,\n");
  std::printf("background 20; 100 grid points, automatic weight, no resamplings; %d seeds per case.\n\n", seeds);
  std::printf("| case | set | seed | o-Ps centroid / ns | sd(tau) / ns [at 1/4 to 4 x the weight] | area / %% | fit variance | peaks | | log-normal fit's sd(tau) / ns |\n");
  std::printf("|---|---|---|---|---|---|---|---|---|---|\n");
  int passed = 0, total = 0;
  for (const Case& c : Cases()) {
    if (c.Name.find(only) == std::string::npos) continue;
    for (int seed = 1; seed <= seeds; ++seed) {
      for (int set : {0, 1, 2}) {
        if (onlySet >= 0 && set != onlySet) continue;
        Case k = c;
        k.Sim.Seed = static_cast<std::uint64_t>(seed);
        Workspace ws = SimulatedWorkspace(k.Sim);
        std::string text, dispersion;
        bool pass = false;
        try {
          if (set > 0) FitDiscrete(ws, k, set == 2);
          // What the data hold of the o-Ps width: the log-normal fit's own
          // dispersion and its standard deviation.
          if (set == 2 && c.OpsMean > 0) {
            char fitted[80];
            std::snprintf(fitted, sizeof fitted, "%.3f (%.3f)", ws.Working.Sigma[2], ws.Working.DevSigma[2]);
            dispersion = fitted;
          }
          DistributionOptions o;
          o.Resamplings = 0;
          if (poisson) o.Statistic = FitStatistic::Poisson;
          const Verdict v = Judge(k, ComputeDistribution(ws.Working, ws.Spectrum, o));
          text = v.Text;
          pass = v.Pass;
        } catch (const std::exception& e) {
          text = std::string("error: ") + e.what();
        }
        std::printf("| %s | %s | %d | %s | %s |\n", c.Name.c_str(),
                    set == 0 ? "true" : set == 1 ? "fitted, discrete" : "fitted, log-normal", seed, text.c_str(),
                    dispersion.c_str());
        std::fflush(stdout);
        passed += pass ? 1 : 0;
        ++total;
      }
    }
  }
  std::printf("\n%d of %d pass every criterion.\n", passed, total);
  return 0;
}
