// Pull study of a dispersed component: spectra with one log-normal
// distribution of lifetimes among discrete ones, fitted with both statistics;
// per parameter the mean and spread of (fitted - true)/deviation, where a
// dispersed component's lifetime is its mean and its width the spread (the
// distribution's standard deviation), both derived from the fitted log-normal
// parameters through the covariance matrix, as are the intensities in % of
// their group. Prints a Markdown table (docs/statistics.md holds a run of it).
//
//   dispersion_validate [spectra per case (100)] [threads (4)]

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "pull_table.h"

using namespace vor;
using namespace vor::testing;

namespace {

std::vector<NamedCase> Cases() {
  const std::vector<McComponent> three = {{0.16, 55}, {0.40, 35}, {2.5, 10}};
  const std::vector<McComponent> two = {{0.20, 70}, {1.8, 30}};
  return {
      {"3 comp., 2.5 ns spread 0.6, 2e+06 counts, bkg 10", {three, 2e6, 10, {0, 0, 0.6}}},
      {"3 comp., 2.5 ns spread 0.6, 1e+07 counts, bkg 50", {three, 1e7, 50, {0, 0, 0.6}}},
      {"3 comp., 2.5 ns spread 0.3, 2e+06 counts, bkg 2", {three, 2e6, 2, {0, 0, 0.3}}},
      {"2 comp., 1.8 ns spread 0.5, 1e+06 counts, bkg 10", {two, 1e6, 10, {0, 0.5}}},
  };
}

}  // namespace

int main(int argc, char** argv) {
  const int spectra = argc > 1 ? std::atoi(argv[1]) : 100;
  const int threads = argc > 2 ? std::atoi(argv[2]) : 4;
  std::printf("%d spectra per case and statistic; 1024 channels of 0.025 ns, FWHM 0.25 ns;\n", spectra);
  std::printf("free: lifetimes, intensities, the spread, background, zero, FWHM; start: lifetimes +12/-8 %%,\n");
  std::printf("intensities evened, spread +20 %%, FWHM +5 %%, zero +0.4 channels, background x 1.3.\n\n");
  PrintPullTableHead();
  int failed[2] = {0, 0};
  double seconds = 0;
  std::uint64_t seed = 1;
  for (const NamedCase& c : Cases()) {
    const auto [n, p] = RunPullRows(c, spectra, threads, seed);
    seed += static_cast<std::uint64_t>(spectra);
    failed[0] += n.Failed;
    failed[1] += p.Failed;
    seconds += n.Seconds + p.Seconds;
  }
  std::printf("\nfits that failed: %d (neyman), %d (poisson); wall time %.1f s on %d threads\n", failed[0], failed[1],
              seconds, threads);
  return 0;
}
