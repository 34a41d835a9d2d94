// Speed of the lifetime distribution: 2000 channels and 100 grid points with
// the automatic weight on one core (the target is 2 s), and the resamplings
// on every core.

#include <benchmark/benchmark.h>

#include "distribution/distribution.h"
#include "json/testing/simulated_workspace.h"

namespace vor {
namespace {

Workspace Spectrum2000() {
  testing::SimulatedCase c;
  c.Sample = {{{"intensity", 75}, {"lifetime", 0.16}},
              {{"intensity", 25}, {"lifetime", 2.5}, {"dispersion", 0.5}}};
  c.SourceContr = 8;
  c.Channels = 2000;
  c.Calibration = 0.02;
  c.Zero = 150.3;
  c.Counts = 5e6;
  return testing::SimulatedWorkspace(c);
}

void BM_Distribution2000x100Automatic(benchmark::State& state) {
  Workspace ws = Spectrum2000();
  DistributionOptions o;
  o.Resamplings = 0;
  o.Threads = 1;
  for (auto _ : state) benchmark::DoNotOptimize(ComputeDistribution(ws.Working, ws.Spectrum, o));
}
BENCHMARK(BM_Distribution2000x100Automatic)->Unit(benchmark::kMillisecond);

void BM_Distribution2000x100With30Resamplings(benchmark::State& state) {
  Workspace ws = Spectrum2000();
  DistributionOptions o;
  o.Resamplings = 30;
  for (auto _ : state) benchmark::DoNotOptimize(ComputeDistribution(ws.Working, ws.Spectrum, o));
}
BENCHMARK(BM_Distribution2000x100With30Resamplings)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace vor

BENCHMARK_MAIN();
