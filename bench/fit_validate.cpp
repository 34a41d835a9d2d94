// Validation of the fit's deviations: fits 100 seeded Monte Carlo spectra of
// one configuration and prints, per parameter, the mean and spread of
// (fitted - true) / deviation, once with the one-at-a-time deviations of the
// direction sums and once with those propagated from the covariance D S D^T
// (the ones the report prints). Honest deviations give a spread near 1. Not
// run by the tests.
//
//   fit_validate [spectra] [events]

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fit/testing/fit_test_support.h"

using namespace vor;
using namespace vor::testing;

namespace {

struct Pull {
  std::string Name;
  double Truth;
  std::vector<double> Report, Covariance;
};

void Print(const std::vector<Pull>& pulls) {
  std::printf("%-12s %10s | %9s %9s | %9s %9s\n", "parameter", "truth", "mean(R)", "spread(R)", "mean(C)",
              "spread(C)");
  for (const Pull& p : pulls) {
    auto stats = [](const std::vector<double>& v, double& mean, double& spread) {
      mean = 0;
      for (double x : v) mean += x;
      mean /= static_cast<double>(v.size());
      double s = 0;
      for (double x : v) s += (x - mean) * (x - mean);
      spread = std::sqrt(s / static_cast<double>(v.size() - 1));
    };
    double mr = 0, sr = 0, mc = 0, sc = 0;
    if (p.Report.size() > 1) stats(p.Report, mr, sr);
    if (p.Covariance.size() > 1) stats(p.Covariance, mc, sc);
    std::printf("%-12s %10.4f | %9.3f %9.3f | %9.3f %9.3f\n", p.Name.c_str(), p.Truth, mr, sr, mc, sc);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int spectra = argc > 1 ? std::atoi(argv[1]) : 100;
  const long events = argc > 2 ? std::atol(argv[2]) : 2'000'000;
  const double background = 20;
  // The benchmark's spectrum: 3 sample and 2 source components (11 % fixed),
  // one Gaussian, 1900 channels of 0.025 ns.
  const TParamRecord truth = TruthRecord({{0.16, 55}, {0.40, 35}, {2.5, 10}}, {{0.38, 80}, {1.5, 20}}, 11,
                                         {{0.22, 100}}, background, 1900, 0.025, 150.3);
  std::vector<Pull> pulls;
  for (int k = 1; k <= truth.NbComp; ++k) {
    pulls.push_back({"tau " + std::to_string(k), truth.Tau[k], {}, {}});
    pulls.push_back({"I " + std::to_string(k), truth.Ints[k], {}, {}});
  }
  pulls.push_back({"background", background, {}, {}});
  pulls.push_back({"zero", truth.Zero, {}, {}});
  pulls.push_back({"FWHM 1", truth.FWHM[1], {}, {}});
  int evaluations = 0;
  double chisq = 0;
  // How far the last minimiser call got from its start: the direction sums
  // are the covariance's diagonal only where directions were replaced.
  double lastIterations = 0, startDirections = 0, directions = 0;
  for (int i = 0; i < spectra; ++i) {
    const SpectrumVectors sv = DrawSpectrum(truth, events, background, 1000 + static_cast<std::uint64_t>(i));
    FitRun run;
    run.Run(Perturbed(truth), sv);
    const TParamRecord& r = run.Result;
    TSpectrumFit& fit = *run.Fit;
    evaluations += fit.Evaluations;
    const MinimizerResult& last = fit.LastRun;
    const std::size_t active = static_cast<std::size_t>(last.ActiveVariables);
    lastIterations += last.Iterations;
    directions += static_cast<double>(active);
    for (std::size_t t = 0; t < active; ++t) {
      int nonZero = 0;
      for (std::size_t v = 0; v < last.Variances.size(); ++v)
        if (last.Directions[v * active + t] != 0) ++nonZero;
      if (nonZero == 1) startDirections += 1;
    }
    chisq += r.FitVariance;
    const FitDeviations& prop = fit.Dev;
    const FitDeviations& rep = fit.DirectionDev;
    std::size_t p = 0;
    auto add = [&](double fitted, double t, double devR, double devC) {
      if (devR > 0) pulls[p].Report.push_back((fitted - t) / devR);
      if (devC > 0) pulls[p].Covariance.push_back((fitted - t) / devC);
      ++p;
    };
    for (int k = 1; k <= r.NbComp; ++k) {
      add(r.Tau[k], truth.Tau[k], rep.SampleTau[k], prop.SampleTau[k]);
      add(r.Ints[k], truth.Ints[k], rep.SampleInts[k], prop.SampleInts[k]);
    }
    add(r.Backgr, background, rep.Backgr, prop.Backgr);
    add(r.Zero, truth.Zero, rep.ZeroShift / truth.Calibr, prop.ZeroShift / truth.Calibr);
    // The report gives the first resolution component no deviation.
    const std::vector<double> cov = CovarianceDeviations(fit);
    double fwhmDev = 0;
    for (std::size_t e = 0; e < fit.Entries.size(); ++e)
      if (fit.Entries[e].Kind == FitEntryKind::EsgFwhm && fit.Entries[e].Index == 1) fwhmDev = cov[e];
    add(r.FWHM[1], truth.FWHM[1], 0, fwhmDev);
  }
  std::printf("%d spectra of %ld events; mean fit variance %.4f; %.1f model evaluations per fit\n", spectra,
              events, chisq / spectra, static_cast<double>(evaluations) / spectra);
  std::printf("last minimiser call: %.2f iterations; %.2f of its %.2f directions still those of its start\n",
              lastIterations / spectra, startDirections / spectra, directions / spectra);
  std::printf("R: one parameter at a time, variance = sum of squared direction components\n");
  std::printf("C: propagated with the covariance D S D^T (what the report prints)\n\n");
  Print(pulls);
  return 0;
}
