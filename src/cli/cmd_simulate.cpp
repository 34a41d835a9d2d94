// vor simulate: writes a spectrum file computed from a parameter set, either
// the theoretical spectrum itself or Poisson counts drawn around it. The
// parameters pass the parameter editor's OK as for a fit; the spectrum's
// geometry, zero and background come from the command line.

#include <charconv>
#include <cstdint>
#include <cmath>
#include <iostream>
#include <memory>
#include <optional>
#include <random>
#include <string>

#include "base/error.h"
#include "cli/commands.h"
#include "fit/parameter_table.h"
#include "io/file_bytes.h"
#include "io/foreign_spectrum.h"
#include "io/spectrum.h"
#include "json/params_file.h"
#include "model/components.h"
#include "model/etla.h"
#include "params/workspace.h"

namespace vor::cli {
namespace {

struct SimulateOptions {
  std::string params;
  std::string out;
  std::string title = "Simulated spectrum";
  int channels = 0;
  double calibration = 0;
  double zero = 0;
  double counts = 0;
  double background = 0;
  std::uint64_t seed = 1;
  bool noNoise = false;
};

constexpr double kMaxCounts = 1e15;

void Check(const SimulateOptions& o) {
  if (o.channels < kMinChannels || o.channels > kMaxChannels) {
    throw UsageError("--channels: from " + std::to_string(kMinChannels) + " to " +
                     std::to_string(kMaxChannels));
  }
  // Infinite values would be written as text the reader refuses; beyond 1e15
  // counts a channel's Poisson draw no longer ends in reasonable time.
  if (!(o.calibration >= kMinCalibration && o.calibration <= kMaxCalibration))
    throw UsageError("--calibration: ns per channel, from 1e-06 to 1000");
  if (!std::isfinite(o.zero)) throw UsageError("--zero: a finite channel number");
  if (!(o.counts >= 0 && o.counts <= kMaxCounts)) throw UsageError("--counts: from 0 to 1e15");
  if (!(o.background >= 0 && o.background <= kMaxCounts)) throw UsageError("--background: from 0 to 1e15");
  // The title is the file's first line; a line break in it would shift every header line.
  if (o.title.find_first_of("\r\n") != std::string::npos) throw UsageError("--title: one line, no line breaks");
  if (SameFile(o.out, o.params)) throw UsageError("--output: " + o.out + " is the parameter file");
}

// The state a read spectrum would leave: N channels, flat at the background, so
// that the editor's estimates are the command line's zero and background.
Workspace SpectrumWorkspace(const SimulateOptions& o) {
  Workspace ws;
  NewParameterSet(ws.Working, false);
  const int n = o.channels;
  ws.Spectrum.Counts.assign(static_cast<std::size_t>(n) + 20, o.background + 1);
  ws.Spectrum.Counts[0] = 0;
  ws.Spectrum.CountsCopy = ws.Spectrum.Counts;
  ws.Spectrum.NbChannels = n;
  ws.Summary = Summarize(ws.Spectrum.Counts, n, o.calibration);
  ws.Summary.ZeroEstimate = o.zero;
  ws.Summary.Background = o.background;
  TParamRecord& r = ws.Working;
  r.NbChan = n;
  r.FirstChan = 1;
  r.LastChan = n;
  r.Calibr = o.calibration;
  r.Zero = o.zero;
  r.Backgr = o.background;
  r.SpectrumTitle = o.title;
  return ws;
}

// Channels 1..N of T = sum of amplitudes x unit curves + background, with the
// amplitudes sharing `counts` annihilations as the intensities say.
VecType Theory(const TParamRecord& accepted, const SimulateOptions& o, SpectrumVectors& spectrum) {
  TParamRecord r = accepted;
  r.NbChan = o.channels;
  r.FirstChan = 1;
  r.LastChan = o.channels;
  r.Calibr = o.calibration;
  r.Zero = o.zero;
  r.Backgr = o.background;
  TSpectrumFit fit;
  LoadModelContext(fit, r, spectrum);
  TModelContext& ctx = fit.Model;
  ctx.TotalArea = o.counts;
  ctx.Backgr = o.background;
  StartAmplitudes(ctx);
  EvaluateModel(ctx);
  return ctx.Theory;
}

void WriteSpectrum(const std::string& path, const SimulateOptions& o, double keyValue,
                   const VecType& theory) {
  std::vector<double> counts(theory.begin() + 1, theory.begin() + 1 + o.channels);
  if (!o.noNoise) {
    std::mt19937_64 random(o.seed);
    for (double& c : counts) {
      const double mean = c;
      c = mean > 0 ? static_cast<double>(std::poisson_distribution<long long>(mean)(random)) : 0;
    }
  }
  // Whole or not at all: the text is complete before the file is opened.
  WriteFileBytes(path, NativeSpectrumText(o.title, o.calibration, keyValue, counts));
}

int RunSimulate(const SimulateOptions& o) {
  Check(o);
  const nlohmann::json doc = ReadParamsFile(o.params);
  Workspace ws = SpectrumWorkspace(o);
  const ParamsFileResult result = ApplyParamsFile(ws, doc, o.params);
  if (!result.outcome.accepted) {
    std::cerr << "vor simulate: " << o.params << ": refused: " << RefusalText(result.outcome)
              << '\n';
    return kInputError;
  }
  if (ws.Working.EtlaModel) {
    if (const auto why = ValidateEtlaRecord(ws.Working)) {
      std::cerr << "vor simulate: " << o.params << ": " << *why << '\n';
      return kInputError;
    }
  }
  const VecType theory = Theory(ws.Working, o, ws.Spectrum);
  WriteSpectrum(o.out, o, ws.Working.KeyValue, theory);
  return kOk;
}

// An unsigned option reads "-1" as 2^64 - 1 and 2^64 as 0: the text is checked
// before it is converted.
std::string WholeSeed(std::string& text) {
  std::uint64_t v = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, v);
  if (text.empty() || ec != std::errc{} || ptr != end) return "a whole number from 0 to 18446744073709551615 is expected";
  return {};
}

const bool registered = RegisterCommand(
    "simulate", "Writes a spectrum file computed from a parameter set, with or without noise",
    [](CLI::App& sub) {
      auto o = std::make_shared<SimulateOptions>();
      sub.add_option("--params", o->params, "JSON parameter file (docs/parameters.md)")->required();
      sub.add_option("--channels", o->channels, "number of channels N")->required();
      sub.add_option("--calibration", o->calibration, "channel width, ns per channel")->required();
      sub.add_option("--zero", o->zero, "zero channel")->required();
      sub.add_option("--counts", o->counts,
                     "annihilations of all components over all times")->required();
      sub.add_option("--background", o->background, "background counts per channel")->required();
      auto* seed = sub.add_option("--seed", o->seed, "seed of the Poisson counts (default 1)")
                       ->check(CLI::Validator(WholeSeed, "0..18446744073709551615"));
      auto* exact = sub.add_flag("--no-noise", o->noNoise, "write the theoretical spectrum itself");
      seed->excludes(exact);
      sub.add_option("--title", o->title, "title line of the file");
      sub.add_option("-o,--output", o->out, "spectrum file to write")->required();
      return [o] { return RunSimulate(*o); };
    });

}  // namespace
}  // namespace vor::cli
