// The channel kernel and one whole theoretical spectrum, the work of one
// fit-function evaluation: a plain component, two resolution components, a
// dispersed component, and 3 sample + 1 source components through one
// Gaussian, all over 2000 channels.
#include <benchmark/benchmark.h>

#include "model/components.h"
#include "model/resolution.h"

namespace vor {
namespace {

constexpr int kChannels = 2000;

TModelContext Spectrum(int nbEsg) {
  TModelContext ctx;
  ctx.Calibr = 0.025;
  ctx.Zero = ctx.ZeroChan = 200.4;
  ctx.NbChan = kChannels;
  ctx.FirstChan = 1;
  ctx.LastChan = kChannels;
  ctx.FixDistort = true;
  ctx.NbESG = nbEsg;
  ctx.Esg[1] = {.FWHM = 0.23, .Fraction = 80};
  ctx.Esg[2] = {.FWHM = 0.35, .Shift = 1.5, .Fraction = 20};
  NormalizeEsgFractions(ctx);
  SizeWorkVectors(ctx, kChannels);
  BuildErfcCorrectionTable(ctx);
  return ctx;
}

void BM_ComponentCurvePlain(benchmark::State& state) {
  TModelContext ctx = Spectrum(1);
  VecType out(ctx.Theory.size());
  const double tau = static_cast<double>(state.range(0)) / 1000;
  for (auto _ : state) {
    ComponentCurve(ctx, 1, kChannels, tau, 0, ctx.Esg[1], ctx.Work, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["ns_per_channel"] = benchmark::Counter(
      static_cast<double>(kChannels), benchmark::Counter::kIsIterationInvariantRate |
                                          benchmark::Counter::kInvert);
}
BENCHMARK(BM_ComponentCurvePlain)->Arg(160)->Arg(400)->Arg(2500);

void BM_ComponentCurveTails(benchmark::State& state) {
  TModelContext ctx = Spectrum(1);
  ctx.Esg[1].LeftTailOn = ctx.Esg[1].RightTailOn = true;
  ctx.Esg[1].TauLeft = 0.05;
  ctx.Esg[1].TauRight = 0.12;
  VecType out(ctx.Theory.size());
  for (auto _ : state) {
    ComponentCurve(ctx, 1, kChannels, 0.4, 0, ctx.Esg[1], ctx.Work, out);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_ComponentCurveTails);

void BM_ResolutionSumTwoEsg(benchmark::State& state) {
  TModelContext ctx = Spectrum(2);
  VecType out(ctx.Theory.size());
  for (auto _ : state) {
    ResolutionSum(ctx, 1, kChannels, 0.4, 0, false, out);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_ResolutionSumTwoEsg);

void BM_ResolutionSumDispersed(benchmark::State& state) {
  TModelContext ctx = Spectrum(1);
  VecType out(ctx.Theory.size());
  for (auto _ : state) {
    ResolutionSum(ctx, 1, kChannels, 2.0, 0.3, false, out);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_ResolutionSumDispersed);

// One evaluation: coefficients, the four unit curves, basis curves and T.
// Arg 0 computes every curve afresh; arg 1 lets the cache serve the curves
// whose inputs did not change (here: one sample lifetime moves per evaluation).
void BM_FullSpectrum(benchmark::State& state) {
  TModelContext ctx = Spectrum(1);
  ctx.UseCurveCache = state.range(0) != 0;
  ctx.Source.Count = 1;
  ctx.Source.Tau[1] = 0.385;
  ctx.Source.Ints[1] = 100;
  ctx.SourceContr = 12;
  ctx.Sample.Count = 3;
  const double taus[] = {0.16, 0.42, 2.1};
  const double ints[] = {60, 35, 5};
  for (int k = 1; k <= 3; ++k) {
    ctx.Sample.Tau[k] = taus[k - 1];
    ctx.Sample.Ints[k] = ints[k - 1];
  }
  ctx.TotalArea = 1e6;
  ctx.Backgr = 10;
  StartAmplitudes(ctx);
  int i = 0;
  for (auto _ : state) {
    ctx.Sample.Tau[2] = 0.42 + 1e-4 * (++i & 1);
    IntensityCoefficients(ctx);
    BuildBasisCurves(ctx);
    TheoreticalSpectrum(ctx);
    benchmark::DoNotOptimize(ctx.Theory.data());
  }
}
BENCHMARK(BM_FullSpectrum)->Arg(0)->Arg(1);

}  // namespace
}  // namespace vor

BENCHMARK_MAIN();
