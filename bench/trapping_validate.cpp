// Trapping-model fits started over a box of rates (a factor 4 either way) and
// defect lifetimes (+-20 %) around the truth: how many end at the best
// minimum (variance within 0.01 of the fit from the truth), with the restart
// from a plain fit and without it. Not run by the tests.
//
//   trapping_validate [seed]

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "fit/fit_results.h"
#include "fit/fit_spectrum.h"
#include "fit/parameter_table.h"
#include "fit/result_checks.h"
#include "search/model_restart.h"
#include "search/testing/trapping_test_support.h"

using namespace vor;
using namespace vor::testing;

namespace {

// What one fit leaves for the tally. Variance is compared with the best one only when RanOff is
// false.
struct Outcome {
  double Variance;
  bool RanOff;
  double Kappa1;
};

// Runs one fit from `start` and returns what it ended with. Both branches leave their result in
// `r`, which begins as a copy of `start`: FitTrappingModel is handed `r` directly, while the plain
// fit works in `fit` and needs WriteBackResults before `r` can be judged.
Outcome Fit(const TParamRecord& start, SpectrumVectors spectrum, bool restart) {
  TSpectrumFit fit;
  fit.QuietFit = true;
  LoadModelContext(fit, start, spectrum);
  TParamRecord r = start;
  if (restart) {
    FitTrappingModel(fit, start, spectrum, r);
  } else {
    PrepareAndFit(fit);
    WriteBackResults(fit, r);
  }
  return {r.FitVariance, RunOffReason(r).has_value(), r.ModelPar1};
}

}  // namespace

int main(int argc, char** argv) {
  const std::uint64_t seed = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1;
  const double kappaFactors[] = {0.25, 0.5, 1, 2, 4};
  const double tauFactors[] = {0.8, 1.0, 1.2};
  std::printf("%-42s %6s | %14s %8s | %14s %8s\n", "spectrum", "starts", "without: best", "ran off", "with: best",
              "ran off");
  for (const TrapCase& c : TrapCases()) {
    // One spectrum per case, so every start and both methods fit the same data.
    const SpectrumVectors spectrum = TrapSpectrum(c, seed);
    TrapCase exact = c;
    exact.FwhmStart = 1;
    // The yardstick for the case: a fit without the restart, from a start with no factors applied
    // and FwhmStart set to 1.
    const double best = Fit(TrapStart(exact), spectrum, false).Variance;
    std::vector<TrapFactors> box;
    for (double k1 : kappaFactors)
      for (double t1 : tauFactors) {
        // Without a third state the second rate and lifetime keep factor 1, giving 5 x 3 = 15
        // starts. A three-state case crosses both pairs, giving 15 x 15 = 225.
        if (!c.ThreeState) {
          box.push_back({k1, 1, t1, 1});
          continue;
        }
        for (double k2 : kappaFactors)
          for (double t2 : tauFactors) box.push_back({k1, k2, t1, t2});
      }
    // Index 0 counts fits without the restart, index 1 those with it.
    int reached[2] = {0, 0}, ranOff[2] = {0, 0};
    double worst[2] = {0, 0};
    for (const TrapFactors& f : box)
      for (int with = 0; with < 2; ++with) {
        const Outcome o = Fit(TrapStart(c, f), spectrum, with == 1);
        if (o.RanOff) ++ranOff[with];
        // The test is one-sided, so a variance below `best` counts as reached too. With best
        // 1.002, a fit at 1.011 counts and one at 1.013 does not.
        if (!o.RanOff && o.Variance <= best + 0.01) ++reached[with];
        // The largest excess over `best` among fits that did not run off, missed ones included. It
        // starts at 0, so it never goes negative.
        if (!o.RanOff) worst[with] = std::max(worst[with], o.Variance - best);
        if (with == 1 && (o.RanOff || o.Variance > best + 0.01))
          std::printf("  missed: kappa x %.2f / %.2f, tau x %.1f / %.1f: variance %.4f (best %.4f)%s\n", f.Kappa1,
                      f.Kappa2, f.Tau1, f.Tau2, o.Variance, best, o.RanOff ? ", ran off" : "");
      }
    const int n = static_cast<int>(box.size());
    std::printf("%-42s %6d | %6d (+%.3f) %8d | %6d (+%.3f) %8d\n", c.Name, n, reached[0], worst[0], ranOff[0],
                reached[1], worst[1], ranOff[1]);
  }
  return 0;
}
