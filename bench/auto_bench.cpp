// "Auto" (the search, its fit and the retries) against one "Main" fit from the
// truth, on spectra of the table of auto_test_cases.h; the argument is the
// case. The target: Auto under 10 times that Main fit. Counters: the fit
// variance, the components found, the attempts Auto made and the model
// evaluations (Auto's: of all its attempts).

#include <benchmark/benchmark.h>

#include <string>

#include "search/testing/auto_test_cases.h"

namespace vor {
namespace {

using testing::AutoCases;
using testing::AutoFitted;
using testing::FitKind;

struct Prepared {
  Workspace Ws;
  TParamRecord AutoStartSet = ZeroRecord();
};

const Prepared& Case(int index) {
  static std::vector<std::unique_ptr<Prepared>> cache(AutoCases().size());
  auto& slot = cache[static_cast<std::size_t>(index)];
  if (!slot) {
    const testing::AutoCase c = AutoCases()[static_cast<std::size_t>(index)];
    slot = std::make_unique<Prepared>();
    slot->Ws = testing::WorkspaceFor(c.Mc, c.Truth, true);
    slot->AutoStartSet = testing::AutoStart(slot->Ws, c.Mc);
  }
  return *slot;
}

void Report(benchmark::State& state, const AutoFitted& f) {
  state.counters["variance"] = f.Record.FitVariance;
  state.counters["components"] = f.Record.NbComp;
  int attempts = 0;
  for (const std::string& line : f.Lines)
    if (line.rfind("Auto attempt", 0) == 0) ++attempts;
  state.counters["attempts"] = attempts;
  state.counters["evaluations"] = f.Evaluations;
  state.SetLabel(AutoCases()[static_cast<std::size_t>(state.range(0))].Name);
}

void BM_MainFromTruth(benchmark::State& state) {
  const Prepared& p = Case(static_cast<int>(state.range(0)));
  AutoFitted f;
  for (auto _ : state) f = testing::FitOnce(p.Ws.Working, p.Ws.Spectrum, FitKind::Main);
  Report(state, f);
}

void BM_Auto(benchmark::State& state) {
  const Prepared& p = Case(static_cast<int>(state.range(0)));
  AutoFitted f;
  for (auto _ : state) f = testing::FitOnce(p.AutoStartSet, p.Ws.Spectrum, FitKind::Auto);
  Report(state, f);
}

// The search and its fit alone, without the retries.
void BM_SearchOnly(benchmark::State& state) {
  const Prepared& p = Case(static_cast<int>(state.range(0)));
  AutoFitted f;
  for (auto _ : state) f = testing::FitOnce(p.AutoStartSet, p.Ws.Spectrum, FitKind::SearchOnly);
  Report(state, f);
}

// One, two, three and four components; with a source and two Gaussians.
// Then the costliest against their Main fit: a search that ends degenerate
// (6), and retries that add a component which does not pay (7, 15, 32).
#define VOR_AUTO_CASES \
  ->Arg(0)->Arg(11)->Arg(24)->Arg(31)->Arg(40)->Arg(47)->Arg(6)->Arg(7)->Arg(15)->Arg(32)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_MainFromTruth) VOR_AUTO_CASES;
BENCHMARK(BM_SearchOnly) VOR_AUTO_CASES;
BENCHMARK(BM_Auto) VOR_AUTO_CASES;

}  // namespace
}  // namespace vor

BENCHMARK_MAIN();
