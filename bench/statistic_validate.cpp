// Pull study of the two fit statistics side by side: for every case, spectra
// of exact expected counts with Poisson noise are fitted once with `neyman`
// and once with `poisson`, and per parameter the mean and the spread of
// (fitted - true)/deviation are printed as a Markdown table (docs/statistics.md
// holds a run of it). Not run by the tests; src/fit/poisson_test.cpp runs a
// small case.
//
//   statistic_validate [spectra per case (100)] [threads (4)]

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "pull_table.h"

using namespace vor;
using namespace vor::testing;

namespace {

std::vector<NamedCase> Cases() {
  const std::vector<McComponent> one = {{0.30, 100}};
  const std::vector<McComponent> three = {{0.16, 55}, {0.40, 35}, {2.5, 10}};
  std::vector<NamedCase> cases;
  for (const auto& [name, sample] : {std::pair{"1 comp.", one}, std::pair{"3 comp.", three}})
    for (double counts : {2e5, 2e6})
      for (double background : {2.0, 10.0}) {
        char text[80];
        std::snprintf(text, sizeof text, "%s, %.0e counts, bkg %g", name, counts, background);
        cases.push_back({text, {sample, counts, background}});
      }
  cases.push_back({"1 comp., 1e+07 counts, bkg 50", {one, 1e7, 50}});
  cases.push_back({"3 comp., 1e+07 counts, bkg 50", {three, 1e7, 50}});
  // A resolution of two Gaussians: 0.22 ns 70 %, 0.40 ns 30 % at +2 channels.
  const std::vector<McResolution> two = {{0.22, 70}, {0.40, 30, 2}};
  cases.push_back({"3 comp., 2 Gaussians, 2e+06 counts, bkg 10", {three, 2e6, 10, {}, two}});
  cases.push_back({"3 comp., 2 Gaussians, 1e+07 counts, bkg 50", {three, 1e7, 50, {}, two}});
  return cases;
}

}  // namespace

int main(int argc, char** argv) {
  const int spectra = argc > 1 ? std::atoi(argv[1]) : 100;
  const int threads = argc > 2 ? std::atoi(argv[2]) : 4;
  std::printf("%d spectra per case and statistic; 1024 channels of 0.025 ns, FWHM 0.25 ns;\n", spectra);
  std::printf("free: lifetimes, intensities, background, zero, FWHM; start: lifetimes +12/-8 %%,\n");
  std::printf("intensities evened, FWHM +5 %%, zero +0.4 channels, background x 1.3.\n");
  std::printf("1 comp.: 0.30 ns; 3 comp.: 0.16 ns 55 %%, 0.40 ns 35 %%, 2.5 ns 10 %%;\n");
  std::printf("2 Gaussians: 0.22 ns 70 %%, 0.40 ns 30 %% at +2 channels, fractions and shift free.\n\n");
  PrintPullTableHead();
  double seconds[2] = {0, 0};
  int failed[2] = {0, 0};
  std::vector<std::string> variances;
  std::uint64_t seed = 1;
  for (const NamedCase& c : Cases()) {
    const auto [n, p] = RunPullRows(c, spectra, threads, seed);
    seed += static_cast<std::uint64_t>(spectra);
    seconds[0] += n.Seconds;
    seconds[1] += p.Seconds;
    failed[0] += n.Failed;
    failed[1] += p.Failed;
    char line[160];
    std::snprintf(line, sizeof line, "%s: mean fit variance %.4f (neyman), %.4f (poisson)", c.Name.c_str(),
                  n.MeanChisq, p.MeanChisq);
    variances.push_back(line);
  }
  std::printf("\n");
  for (const std::string& v : variances) std::printf("%s\n", v.c_str());
  std::printf("\nfits that failed: %d (neyman), %d (poisson)\n", failed[0], failed[1]);
  std::printf("wall time of the fits on %d threads: %.1f s (neyman), %.1f s (poisson)\n", threads, seconds[0],
              seconds[1]);
  return 0;
}
