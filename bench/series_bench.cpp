// A simultaneous series: 8 (and 40) simulated spectra of 1500 channels sharing
// two lifetimes (0.2 and 0.5 ns) with intensities that change from file to
// file, both lifetimes global. Run with 1 and 2 jobs (files fitted side by side);
// wall time counts, as the work is spread over threads. Counters: objective
// evaluations of the search and the two lifetimes found, equal for every job
// count.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/testing/test_folder.h"
#include "params/pdb.h"
#include "series/series_fit.h"
#include "series/series_run.h"
#include "series/testing/series_test_support.h"

namespace vor {
namespace {

constexpr int kChannels = 1500;

class NoLines final : public CalcOutput {
 public:
  void PostLine(std::string_view) override {}
};

// The first share runs from 30 % in steps of 5 % over 8 files, of 1 % over more.
testing::McSetup Setup(int j, int count = 8) {
  return testing::SeriesMember(j, kChannels, 30, count > 8 ? 1 : 5, 1'000'000);
}

// The series files, written once into a folder of the benchmark's own.
struct SeriesFiles {
  TestFolder Folder;
  const std::filesystem::path& Dir = Folder.path();
  std::vector<std::string> Files;
  explicit SeriesFiles(int count) {
    for (int j = 0; j < count; ++j) {
      const std::string path = (Dir / ("s" + std::to_string(j) + ".dat")).string();
      Files.push_back(path);
      testing::WriteSeriesMember(path, Setup(j, count), "bench " + std::to_string(j), j);
    }
  }
};

const SeriesFiles& Files(int count) {
  static const SeriesFiles eight(8);
  if (count == 8) return eight;
  static const SeriesFiles forty(40);
  return forty;
}

TParamRecord Start() {
  testing::McTruth truth;
  truth.Sample = {{0.2, 50}, {0.5, 50}};
  TParamRecord r = testing::TruthRecord(Setup(0), truth);
  r.Tau[1] = 0.23, r.Tau[2] = 0.45;
  r.FirstChan = 100;
  r.LastChan = kChannels - 10;
  r.CalcMode = CalcMode::Series;
  return r;
}

void BM_SimultaneousSeries(benchmark::State& state) {
  const SeriesFiles& files = Files(static_cast<int>(state.range(1)));
  SeriesRunSetup setup;
  setup.Files = files.Files;
  setup.Base = (files.Dir / "BENCH.PDB").string();
  setup.TempFolder = (files.Dir / "").string();
  setup.Jobs = static_cast<int>(state.range(0));
  ModelSeriesFitter fitter;
  NoLines out;
  SeriesRunResult result;
  for (auto _ : state) {
    CreateBase(setup.Base);
    TParamRecord r = Start();
    SeriesSettings settings;
    settings.Show(r);
    settings.ClickGlobal(settings.RowOfKey("tau1"));
    settings.ClickGlobal(settings.RowOfKey("tau2"));
    if (settings.Ok(r)) state.SkipWithError("settings refused");
    RunControl control;
    result = RunSeries(r, settings, fitter, setup, out, control);
  }
  state.counters["evaluations"] = result.Search.Evaluations;
  state.counters["tau1"] = result.Globals.X[0];
  state.counters["tau2"] = result.Globals.X[1];
}
// Arguments: jobs, files.
BENCHMARK(BM_SimultaneousSeries)
    ->Args({1, 8})
    ->Args({2, 8})
    ->Args({1, 40})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace vor

BENCHMARK_MAIN();
