// A whole fit of one spectrum: "Main" started near the truth and "Auto" from
// the spectrum alone. The spectrum has 3 sample components (0.16, 0.40,
// 2.5 ns), 2 source components (0.38 and 1.5 ns, 11 % fixed) and one Gaussian
// over 1900 channels of 0.025 ns. Counters: model evaluations per fit and the
// fit variance reached, so both runs can be checked for the same minimum.

#include <benchmark/benchmark.h>

#include <algorithm>

#include "fit/testing/fit_test_support.h"
#include "fit/testing/pull_study.h"
#include "search/auto_retry.h"
#include "search/auto_search.h"

namespace vor {
namespace {

using testing::FitRun;

const TParamRecord& Truth() {
  static const TParamRecord truth =
      testing::TruthRecord({{0.16, 55}, {0.40, 35}, {2.5, 10}}, {{0.38, 80}, {1.5, 20}}, 11, {{0.22, 100}},
                           20, 1900, 0.025, 150.3);
  return truth;
}

const SpectrumVectors& Spectrum() {
  static const SpectrumVectors sv = testing::DrawSpectrum(Truth(), 2'000'000, 20, 7);
  return sv;
}

void Report(benchmark::State& state, const TSpectrumFit& fit, const TParamRecord& r) {
  state.counters["evaluations"] = fit.Evaluations;
  state.counters["chisq"] = r.FitVariance;
  double longest = 0;
  for (int k = 1; k <= r.NbComp; ++k) longest = std::max(longest, r.Tau[k]);
  state.counters["longest_tau"] = longest;
}

// Argument 0: component curves computed afresh at every evaluation (no cache).
void BM_MainFit(benchmark::State& state) {
  const TParamRecord start = testing::Perturbed(Truth());
  FitRun run;
  const bool cache = state.range(0) != 0;
  run.BeforeFit = [cache](TSpectrumFit& f) { f.Model.UseCurveCache = cache; };
  for (auto _ : state) run.Run(start, Spectrum());
  Report(state, *run.Fit, run.Result);
}
BENCHMARK(BM_MainFit)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The same fit with each statistic; argument 0 neyman, 1 poisson. The Poisson
// fit should take at most 1.5 times as long.
void BM_MainFitStatistic(benchmark::State& state) {
  const TParamRecord start = testing::Perturbed(Truth());
  FitRun run;
  const FitStatistic statistic = state.range(0) != 0 ? FitStatistic::Poisson : FitStatistic::Neyman;
  run.BeforeFit = [statistic](TSpectrumFit& f) { f.Statistic = statistic; };
  for (auto _ : state) run.Run(start, Spectrum());
  Report(state, *run.Fit, run.Result);
}
BENCHMARK(BM_MainFitStatistic)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The same at low counts, where the statistics differ most: the pull study's
// 3 components (0.16, 0.40, 2.5 ns) with 2e5 counts over 1024 channels and 2
// counts per channel of background, started as the study starts.
void BM_LowCountFitStatistic(benchmark::State& state) {
  static const testing::PullCase pc{{{0.16, 55}, {0.40, 35}, {2.5, 10}}, 2e5, 2};
  static const TParamRecord truth = testing::PullTruth(pc);
  static const SpectrumVectors sv =
      testing::PullSpectrum(testing::PullExpectedCounts(truth, pc), truth.NbChan, 1);
  const TParamRecord start = testing::Perturbed(truth);
  FitRun run;
  const FitStatistic statistic = state.range(0) != 0 ? FitStatistic::Poisson : FitStatistic::Neyman;
  run.BeforeFit = [statistic](TSpectrumFit& f) { f.Statistic = statistic; };
  for (auto _ : state) run.Run(start, sv);
  Report(state, *run.Fit, run.Result);
}
BENCHMARK(BM_LowCountFitStatistic)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_AutoFit(benchmark::State& state) {
  TParamRecord start = Truth();
  start.NbComp = 1;  // Auto finds the sample components itself
  FitRun run;
  for (auto _ : state) {
    run.Spectrum = Spectrum();
    run.Fit->Output = &run.Out;
    LoadModelContext(*run.Fit, start, run.Spectrum);
    AutoSearchAndFit(*run.Fit);
    run.Result = start;
    WriteBackResults(*run.Fit, run.Result);
  }
  Report(state, *run.Fit, run.Result);
  state.counters["components"] = run.Result.NbComp;
}
BENCHMARK(BM_AutoFit)->Unit(benchmark::kMillisecond);

// "Auto" as the driver runs it: the search and its fit, then the retries.
void BM_AutoWithRetries(benchmark::State& state) {
  TParamRecord start = Truth();
  start.NbComp = 1;
  FitRun run;
  for (auto _ : state) {
    run.Spectrum = Spectrum();
    run.Fit = std::make_unique<TSpectrumFit>();
    run.Fit->Output = &run.Out;
    LoadModelContext(*run.Fit, start, run.Spectrum);
    run.Result = start;
    AutoSearchWithRetries(*run.Fit, start, run.Spectrum, run.Result);
  }
  Report(state, *run.Fit, run.Result);
  state.counters["components"] = run.Result.NbComp;
}
BENCHMARK(BM_AutoWithRetries)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vor

BENCHMARK_MAIN();
