#pragma once
// "Main" from the truth against a search, on one simulated spectrum, each fit
// timed; and the times summed over a run, for the Auto validation programs.

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "search/testing/auto_test_cases.h"

namespace vor::testing {

struct MainAgainstAuto {
  AutoFitted Main;   // from the truth
  AutoFitted Found;  // from the search's start
  double MainSeconds = 0;
  double AutoSeconds = 0;
};

inline MainAgainstAuto FitMainAndAuto(const Workspace& ws, const TParamRecord& autoStart, FitKind kind,
                                      FitStatistic statistic = FitStatistic::Neyman) {
  using Clock = std::chrono::steady_clock;
  MainAgainstAuto r;
  const auto t0 = Clock::now();
  r.Main = FitOnce(ws.Working, ws.Spectrum, FitKind::Main, statistic);
  const auto t1 = Clock::now();
  r.Found = FitOnce(autoStart, ws.Spectrum, kind, statistic);
  const auto t2 = Clock::now();
  r.MainSeconds = std::chrono::duration<double>(t1 - t0).count();
  r.AutoSeconds = std::chrono::duration<double>(t2 - t1).count();
  return r;
}

struct FitTimes {
  double Main = 0;
  double Auto = 0;
  double WorstRatio = 0;  // of one spectrum's Auto time to its Main time

  void Add(const MainAgainstAuto& r) {
    Main += r.MainSeconds;
    Auto += r.AutoSeconds;
    WorstRatio = std::max(WorstRatio, r.AutoSeconds / r.MainSeconds);
  }
  void Print(int spectra) const {
    std::printf("time: Main %.1f ms, Auto %.1f ms per spectrum (ratio %.2f; per spectrum at most %.2f)\n",
                1e3 * Main / spectra, 1e3 * Auto / spectra, Auto / Main, WorstRatio);
  }
};

}  // namespace vor::testing
