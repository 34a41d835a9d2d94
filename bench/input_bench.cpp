// Reading spectra and Parameter Data Bases at the sizes users meet: the largest
// spectrum the readers take, and a base of a long series.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "base/testing/test_folder.h"
#include "io/spectrum.h"
#include "params/pdb.h"

namespace {

namespace fs = std::filesystem;

// Dir refers into Folder, so Folder must stay declared first: members are initialised in
// declaration order.
struct Scratch {
  vor::TestFolder Folder;
  const fs::path& Dir = Folder.path();
};

// Writes a text spectrum of four header lines and then the counts, ten to a line. The counts are a
// fixed pattern, the same on every run: channel 1 gets 7919, channel 13 gets 102947 % 100000 =
// 2947. The product is an int, so `channels` must stay below about 271,000. The stream closes on
// return, so the file is complete before it is read.
std::string WriteSpectrum(const fs::path& dir, int channels) {
  const std::string path = (dir / "big.dat").string();
  std::ofstream out(path, std::ios::binary);
  out << "Benchmark spectrum\r\n0.00613\r\n0\r\n0\r\n";
  for (int k = 1; k <= channels; ++k) out << (k * 7919) % 100000 << (k % 10 == 0 ? "\r\n" : " ");
  return path;
}

void BM_LoadSpectrumFile(benchmark::State& state) {
  Scratch s;
  const std::string path = WriteSpectrum(s.Dir, static_cast<int>(state.range(0)));
  // One workspace serves all iterations, so every load after the first goes into a workspace
  // already filled.
  vor::Workspace ws;
  for (auto _ : state) {
    vor::LoadSpectrumFile(ws, path);
    benchmark::DoNotOptimize(ws.Summary.FwhmEstimate);
  }
  // Items are channels, which makes the rates of the three sizes comparable.
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LoadSpectrumFile)->Arg(1024)->Arg(8192)->Arg(vor::kMaxChannels);

void BM_LoadSeriesFile(benchmark::State& state) {
  Scratch s;
  const std::string path = WriteSpectrum(s.Dir, 8192);
  vor::Workspace ws;
  // Set once before the loop, and below the 8192 channels written.
  ws.Working.LastChan = 8000;
  for (auto _ : state) {
    vor::LoadSeriesFile(ws, path);
    benchmark::DoNotOptimize(ws.Working.TotalCounts);
  }
}
BENCHMARK(BM_LoadSeriesFile);

// One record per fitted spectrum, each flushed to the disk before the next.
void BM_AppendRecord(benchmark::State& state) {
  Scratch s;
  const std::string path = (s.Dir / "series.PDB").string();
  // The base is created once, outside the timing, and then grows with the iterations.
  vor::CreateBase(path);
  vor::TParamRecord r = vor::ZeroRecord();
  vor::NewParameterSet(r, false);
  for (auto _ : state) vor::AppendRecord(path, r, vor::EtlaForm::User);
}
BENCHMARK(BM_AppendRecord);

void BM_ReadAllRecords(benchmark::State& state) {
  Scratch s;
  const std::string path = (s.Dir / "long.PDB").string();
  {
    // Records go out as raw bytes back to back. The inner scope closes the stream, so all of them
    // are in the file before the first read.
    std::ofstream out(path, std::ios::binary);
    const vor::TParamRecord r = vor::ZeroRecord();
    for (int i = 0; i < state.range(0); ++i) out.write(reinterpret_cast<const char*>(&r), sizeof r);
  }
  for (auto _ : state) benchmark::DoNotOptimize(vor::ReadAllRecords(path).size());
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ReadAllRecords)->Arg(100)->Arg(2000);

}  // namespace

BENCHMARK_MAIN();
