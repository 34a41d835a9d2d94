#pragma once
// The automatic search against the fit from the truth: a table of simulated
// spectra (1 to 4 sample components, with and without a source, one or two
// resolution Gaussians) and the two starting sets, shared by the test and the
// validation program.

#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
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

// Spectra whose resolution is two Gaussians, drawn at random: the second's
// share 20-50 %, both widths 0.18-0.40 ns, its shift 0-3 channels, 1e5 to
// 1e7 counts (uniform in their logarithm), the sample one of the first ten
// lists of AutoCases, no source. Case i of a seed is always the same.
inline AutoCase TwoGaussianCase(int i, std::uint64_t seed = 0) {
  const std::vector<AutoCase> table = AutoCases();
  std::mt19937_64 rng(0x5eed0000ULL + seed * 1000003ULL + static_cast<std::uint64_t>(i));
  std::uniform_real_distribution<double> u(0.0, 1.0);
  AutoCase c;
  McSetup& mc = c.Mc;
  mc.Channels = 1200;
  mc.Calibr = u(rng) < 0.5 ? 0.016 : 0.025;
  mc.Zero = 130.3;
  mc.Events = static_cast<std::int64_t>(std::pow(10.0, 5 + 2 * u(rng)));
  mc.Background = 5e-6 * static_cast<double>(mc.Events);
  mc.Seed = 7000 + static_cast<std::uint64_t>(i) + 100000 * seed;
  const double share = 20 + 30 * u(rng);
  const double fwhm1 = 0.18 + 0.22 * u(rng), fwhm2 = 0.18 + 0.22 * u(rng), shift = 3 * u(rng);
  mc.Resolution = {{100 - share, fwhm1}, {share, fwhm2, shift}};
  // Every fourth list of the table has a source; the lists without one.
  const int list = static_cast<int>(u(rng) * 10);
  c.Truth.Sample = table[static_cast<std::size_t>(4 * list)].Truth.Sample;
  char name[120];
  std::snprintf(name, sizeof name, "%s, %.0e counts, %.3f/%.3f ns %2.0f %% +%.1f ch", table[4 * list].Name.c_str(),
                static_cast<double>(mc.Events), fwhm1, fwhm2, share, shift);
  c.Name = name;
  return c;
}

// The set "Auto" starts from without any values of the user's: a new set
// with the spectrum's estimates (zero, background, one Gaussian of the
// estimated width), as the command line's --auto without --params makes it.
inline TParamRecord BareAutoStart(const Workspace& ws, const McSetup& mc) {
  TParamRecord r = ws.Working;
  const TParamRecord fresh = [] {
    TParamRecord n = ZeroRecord();
    NewParameterSet(n, false);
    return n;
  }();
  r.NbESG = 1;
  r.FWHM = fresh.FWHM;
  r.ESGFract = fresh.ESGFract;
  r.ESGShift = fresh.ESGShift;
  r.FixFWHM = fresh.FixFWHM;
  r.FixESGFract = fresh.FixESGFract;
  r.FixESGShift = fresh.FixESGShift;
  r.FixSourceTau = fresh.FixSourceTau;
  r.FixSourceInts = fresh.FixSourceInts;
  r.NbSource = 0;
  r.SourceContr = 0;
  TParamRecord out = AutoStart([&] {
    Workspace w = ws;
    w.Working = r;
    return w;
  }(), mc);
  return out;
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
