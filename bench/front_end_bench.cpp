// A fit as the front ends run it: the spectrum given as values, the starting set
// from bench/data/start.json through the parameter editor's OK, the fit on its
// worker thread, then the JSON result and the plot curves. The spectrum is
// drawn from bench/data/truth.json (1900 channels of 0.025 ns, 2e6 counts, seed
// 7). bench/python_fit_bench.py times the same fit called from Python; the two
// differ by the cost of the call alone.
//
// BM_TwoGaussianFit is the fit of bench/scipy_fit_compare.py, which times the
// whole `vor fit` process against the same model fitted with SciPy: 3 sample
// and 2 source components through two Gaussians, 2048 channels.

#include <benchmark/benchmark.h>

#include <optional>
#include <string>

#include "app/driver.h"
#include "app/worker.h"
#include "io/spectrum.h"
#include "io/temp_folder.h"
#include "json/params_file.h"
#include "json/result_file.h"
#include "json/simulate.h"

namespace vor {
namespace {

const std::string kData = std::string(VOR_SOURCE_DIR) + "/bench/data/";

class Quiet final : public CalcHost {
 public:
  void PostLine(std::string_view) override {}
};

// 2e6 counts from `truthFile` over `channels` of 0.025 ns, seed 7.
SpectrumFileData Drawn(const std::string& truthFile, int channels, double zero) {
  SimulationSettings s;
  s.Channels = channels;
  s.Calibration = 0.025;
  s.Zero = zero;
  s.Counts = 2e6;
  s.Background = 20;
  s.Seed = 7;
  const std::string truth = kData + truthFile;
  const SimulatedSpectrum drawn = SimulateSpectrum(ReadParamsFile(truth), truth, s);
  return SpectrumFromValues("bench", "Bench spectrum", 1, s.Calibration, 0, drawn.Counts);
}

const SpectrumFileData& BenchSpectrum() {
  static const SpectrumFileData data = Drawn("truth.json", 1900, 150.3);
  return data;
}

// `ws` as a front end holds it once the editor's OK took the set in `start`
// over `data`.
void StartFit(Workspace& ws, const std::string& start, const SpectrumFileData& data,
              std::optional<ChannelRange> range = {}) {
  const nlohmann::json doc = ReadParamsFile(start);
  NewParameterSet(ws.Working, false);
  LoadSpectrumData(ws, "None", data, range);
  FitStart fitStart;
  fitStart.Params = &doc;
  fitStart.ParamsPath = start;
  ThrowIfRefused(AcceptFitStart(ws, fitStart), start);
}

// The fit as vor fit runs it, on the calling thread and without the composite
// file; `range` as --range gives it.
double FitAsTheCommandDoes(const std::string& start, const SpectrumFileData& data,
                           std::optional<ChannelRange> range, bool compositeFile) {
  Workspace ws;
  StartFit(ws, start, data, range);
  PrivateTempFolder temp;
  RunControl control;
  Quiet host;
  CalcJob job(ws, control, host, temp.path());
  job.CompositeFile = compositeFile;
  if (RunRequest(job).End != CalcEnd::Finished) return -1;
  return ws.Working.FitVariance;
}

// Argument 1: with the composite file, as the window program leaves it.
void BM_TwoGaussianFit(benchmark::State& state) {
  static const SpectrumFileData data = Drawn("two_gauss_truth.json", 2048, 200.3);
  const std::string start = kData + "two_gauss_start.json";
  double variance = 0;
  for (auto _ : state) variance = FitAsTheCommandDoes(start, data, ChannelRange{151, 2048}, state.range(0) != 0);
  if (variance < 0) state.SkipWithError("the fit did not finish");
  state.counters["chisq"] = variance;
}
BENCHMARK(BM_TwoGaussianFit)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_FrontEndFit(benchmark::State& state) {
  const std::string start = kData + "start.json";
  double variance = 0;
  for (auto _ : state) {
    // Read each time, as a front end given the file's name does.
    Workspace ws;
    StartFit(ws, start, BenchSpectrum());
    PrivateTempFolder temp;
    RunControl control;
    Quiet host;
    CalcJob job(ws, control, host, temp.path());
    TCalculations worker(job);
    if (worker.Wait().End != CalcEnd::Finished) state.SkipWithError("the fit did not finish");
    const nlohmann::json result = FitResultJson(ws.Working, job.Fit);
    benchmark::DoNotOptimize(CompositeCurves(job));
    variance = result["fit_variance"].get<double>();
  }
  state.counters["chisq"] = variance;
}
BENCHMARK(BM_FrontEndFit)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vor

BENCHMARK_MAIN();
