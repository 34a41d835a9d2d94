#pragma once
// The automatic search against the fit from the truth: a table of simulated
// spectra (1 to 4 sample components, with and without a source, one or two
// resolution Gaussians) and the two starting sets, shared by the test and the
// validation program.

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "fit/fit_results.h"
#include "fit/fit_spectrum.h"
#include "fit/parameter_table.h"
#include "io/resolution_estimate.h"
#include "search/auto_retry.h"
#include "search/auto_search.h"
#include "search/testing/test_spectra.h"

namespace vor::testing {

struct AutoCase {
  std::string Name;
  McSetup Mc;
  McTruth Truth;
};

inline std::vector<AutoCase> AutoCases() {
  const std::vector<std::pair<const char*, std::vector<McDecay>>> samples = {
      {"0.40", {{0.40, 100}}},
      {"0.22", {{0.22, 100}}},
      {"0.18/0.55", {{0.18, 60}, {0.55, 40}}},
      {"0.15/0.42", {{0.15, 70}, {0.42, 30}}},
      {"0.25/2.0", {{0.25, 80}, {2.0, 20}}},
      {"0.30/1.0", {{0.30, 50}, {1.0, 50}}},
      {"0.16/0.40/2.5", {{0.16, 55}, {0.40, 35}, {2.5, 10}}},
      {"0.125/0.35/1.8", {{0.125, 20}, {0.35, 70}, {1.8, 10}}},
      {"0.20/0.60/3.0 (3 %)", {{0.20, 60}, {0.60, 37}, {3.0, 3}}},
      {"0.16/0.40/2.5 (2.5 %)", {{0.16, 60}, {0.40, 37.5}, {2.5, 2.5}}},
      {"0.125/0.30/0.9/3.0", {{0.125, 15}, {0.30, 55}, {0.9, 20}, {3.0, 10}}},
      {"0.15/0.45/1.5/4.0", {{0.15, 40}, {0.45, 40}, {1.5, 15}, {4.0, 5}}},
  };
  std::vector<AutoCase> cases;
  std::uint64_t seed = 100;
  for (const auto& [name, sample] : samples)
    for (bool source : {false, true})
      for (bool twoGaussians : {false, true}) {
        McSetup mc;
        mc.Channels = 1200;
        mc.Calibr = 0.025;
        mc.Zero = 130.3;
        mc.Events = sample.size() >= 4 ? 5'000'000 : 2'000'000;
        mc.Background = 10;
        mc.Seed = ++seed;
        mc.Resolution = twoGaussians ? std::vector<McGaussian>{{0.8, 0.22}, {0.2, 0.40, 1.0}}
                                     : std::vector<McGaussian>{{1.0, 0.25}};
        McTruth truth;
        truth.Sample = sample;
        if (source) {
          truth.Source = {{0.385, 100}};
          truth.SourceContr = 10;
        }
        cases.push_back({std::string(name) + (source ? ", source" : "") + (twoGaussians ? ", 2 Gaussians" : ""),
                         mc, truth});
      }
  return cases;
}

// The set a user would start Auto from: the truth's source and number of
// Gaussians, the sample list ignored, the spectrum's estimates for the zero
// and the background, and for one Gaussian the resolution estimate (two are
// given 10 % wide).
inline TParamRecord AutoStart(const Workspace& ws, const McSetup& mc) {
  TParamRecord r = ws.Working;
  r.CalcMode = CalcMode::Auto;
  int peak = 1;
  for (int k = 2; k <= mc.Channels; ++k)
    if (ws.Spectrum.Counts[k] > ws.Spectrum.Counts[peak]) peak = k;
  r.Zero = peak - 2;
  const ResolutionEstimate e = EstimateResolution(ws.Spectrum.Counts, mc.Channels, mc.Calibr);
  r.Backgr = e.Background;
  if (r.NbESG == 1) {
    r.FWHM[1] = e.Fwhm;
  } else {
    for (int k = 1; k <= r.NbESG; ++k) r.FWHM[k] *= 1.1;
  }
  r.NbComp = 1;
  r.Tau[1] = 1.0;
  r.Ints[1] = 100;
  return r;
}

struct AutoFitted {
  TParamRecord Record = ZeroRecord();
  int Evaluations = 0;
  std::vector<std::string> Lines;
  FitStatistic Statistic = FitStatistic::Neyman;  // of the fit that ended in Record
};

class AutoLines : public CalcOutput {
 public:
  void PostLine(std::string_view text) override { All.emplace_back(text); }
  std::vector<std::string> All;
};

enum class FitKind { Main, SearchOnly, Auto };

// One fit of `start` on a copy of the spectrum: "Main", the search and its
// fit alone, or "Auto" with its retries.
inline AutoFitted FitOnce(const TParamRecord& start, SpectrumVectors spectrum, FitKind kind,
                          FitStatistic statistic = FitStatistic::Neyman) {
  auto fit = std::make_unique<TSpectrumFit>();
  AutoLines lines;
  fit->Output = &lines;
  fit->QuietFit = true;
  fit->Statistic = statistic;
  spectrum.CountsCopy = spectrum.Counts;
  LoadModelContext(*fit, start, spectrum);
  AutoFitted out;
  out.Record = start;
  if (kind == FitKind::Auto) {
    AutoSearchWithRetries(*fit, start, spectrum, out.Record);
  } else {
    if (kind == FitKind::SearchOnly) {
      AutoSearchAndFit(*fit);
    } else {
      PrepareAndFit(*fit);
    }
    WriteBackResults(*fit, out.Record);
  }
  out.Evaluations = fit->Evaluations;
  out.Lines = lines.All;
  out.Statistic = fit->Statistic;
  return out;
}

// Components of at least `share` % of the sample in a fitted record.
inline int ComponentsAbove(const TParamRecord& r, double share) {
  int n = 0;
  for (int k = 1; k <= r.NbComp; ++k)
    if (r.Ints[k] >= share) ++n;
  return n;
}

}  // namespace vor::testing
