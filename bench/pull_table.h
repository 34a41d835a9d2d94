#pragma once
// The Markdown table of a pull study under both fit statistics side by side,
// for the validation programs that print one.

#include <cstdint>
#include <cstdio>
#include <string>

#include "fit/testing/pull_study.h"

namespace vor::testing {

struct NamedCase {
  std::string Name;
  PullCase Case;
};

struct PullPair {
  PullOutcome Neyman;
  PullOutcome Poisson;
};

inline void PrintPullTableHead() {
  std::printf("| case | parameter | neyman mean | neyman spread | poisson mean | poisson spread |\n");
  std::printf("|---|---|---|---|---|---|\n");
}

// Fits `c` with both statistics on the same seeds and prints its rows.
inline PullPair RunPullRows(const NamedCase& c, int spectra, int threads, std::uint64_t seed) {
  PullPair r{RunPullStudy(c.Case, FitStatistic::Neyman, spectra, threads, seed),
             RunPullStudy(c.Case, FitStatistic::Poisson, spectra, threads, seed)};
  for (std::size_t k = 0; k < r.Neyman.Parameters.size(); ++k) {
    const PullSeries& a = r.Neyman.Parameters[k];
    const PullSeries& b = r.Poisson.Parameters[k];
    std::printf("| %s | %s | %+.2f | %.2f | %+.2f | %.2f |\n", k == 0 ? c.Name.c_str() : "", a.Name.c_str(), a.Mean(),
                a.Spread(), b.Mean(), b.Spread());
  }
  return r;
}

}  // namespace vor::testing
