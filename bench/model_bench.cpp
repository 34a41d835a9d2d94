// The physical models per evaluation of the fit function: the diffusion modes
// (root search included, redone for every ESG component), the model curves
// through one Gaussian, and the ETLA Ps curve with its two Poisson series.
#include <benchmark/benchmark.h>

#include "model/etla.h"
#include "model/testing/model_test_context.h"
#include "model/trapping.h"

namespace vor {
namespace {

constexpr int kChannels = 2000;

TModelContext Geometry() { return GaussianTestContext(kChannels, 0.025, 200.4, 0.23); }

void BM_DiffusionModes(benchmark::State& state) {
  const double diameter = static_cast<double>(state.range(0)) / 10;
  int modes = 0;
  for (auto _ : state) {
    const DiffusionModesResult m = DiffusionModes(180, 1500, 0.34, 0.15, diameter);
    modes = m.N;
    benchmark::DoNotOptimize(m.It);
  }
  state.counters["modes"] = modes;
}
BENCHMARK(BM_DiffusionModes)->Arg(5)->Arg(50);

void BM_TrapCurve(benchmark::State& state) {
  TModelContext ctx = Geometry();
  const bool diffusion = state.range(0) != 0;
  ctx.Trap.Trap = !diffusion;
  ctx.Trap.Dtm = true;  // with Trap: three-state
  ctx.Trap.ModelPar1 = diffusion ? 1500 : 0.8;
  ctx.Trap.ModelPar2 = diffusion ? 180 : 1.6;
  ctx.Trap.FreeTau = 0.16;
  ctx.Trap.GrainDiameter = 0.6;
  ctx.Sample.Tau[1] = diffusion ? 0.15 : 0.28;
  ctx.Sample.Tau[2] = diffusion ? 0.34 : 0.48;
  VecType out(kChannels + kSpareChannels, 0.0);
  for (auto _ : state) {
    if (diffusion) {
      DiffusionTrappingCurve(ctx, 1, kChannels - 10, ctx.Esg[1], ctx.Work, out);
    } else {
      TrappingCurve(ctx, 1, kChannels - 10, ctx.Esg[1], ctx.Work, out);
    }
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_TrapCurve)->Arg(0)->Arg(1);

void BM_EtlaPsCurve(benchmark::State& state) {
  TModelContext ctx = EtlaTestContext(static_cast<int>(state.range(0)), Geometry());
  VecType out(kChannels + kSpareChannels, 0.0);
  for (auto _ : state) {
    EtlaComponentCurve(ctx, 1, 1, kChannels - 10, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["terms"] = static_cast<double>(EtlaComponentTerms(ctx, 1).size());
}
BENCHMARK(BM_EtlaPsCurve)->Arg(0)->Arg(1);

}  // namespace
}  // namespace vor

BENCHMARK_MAIN();
