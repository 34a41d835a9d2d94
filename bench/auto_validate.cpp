// "Auto" against "Main" from the truth over the table of simulated spectra of
// auto_test_cases.h: per case both variances, the components found and the
// model evaluations; then how many cases end within 0.02 of the truth's
// variance and with its number of components (those of 3 % and more). Not run
// by the tests.
//
//   auto_validate [seed offset] [search]

#include <cstdio>
#include <cstdlib>
#include <string>

#include "auto_timing.h"

using namespace vor;
using namespace vor::testing;

int main(int argc, char** argv) {
  const std::uint64_t offset = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 0;
  // "search": the peeling search and its fit alone, without the retries.
  const FitKind kind = argc > 2 && std::string(argv[2]) == "search" ? FitKind::SearchOnly : FitKind::Auto;
  int within = 0, sameCount = 0, cases = 0, countableCases = 0;
  FitTimes times;
  std::printf("%-40s %8s %8s %7s %5s %5s %s\n", "spectrum", "Main", "Auto", "diff", "found", "true", "tries   Main   Auto (ms)  evaluations  kept");
  for (AutoCase c : AutoCases()) {
    c.Mc.Seed += offset;
    const Workspace ws = WorkspaceFor(c.Mc, c.Truth, true);
    const MainAgainstAuto fitted = FitMainAndAuto(ws, AutoStart(ws, c.Mc), kind);
    const auto& [main, found, mainSeconds, autoSeconds] = fitted;
    times.Add(fitted);
    // The number of components counts where each holds at least 3 %.
    bool countable = true;
    for (const McDecay& d : c.Truth.Sample) countable = countable && d.Weight >= 3;
    const int truthCount = static_cast<int>(c.Truth.Sample.size());
    const double diff = found.Record.FitVariance - main.Record.FitVariance;
    const int count = found.Record.NbComp;
    ++cases;
    if (diff <= 0.02) ++within;
    if (countable) ++countableCases;
    if (countable && count == truthCount) ++sameCount;
    int attempts = 0;
    std::string kept;
    for (const std::string& line : found.Lines) {
      if (line.rfind("Auto attempt", 0) == 0) ++attempts;
      if (line.rfind("Auto keeps", 0) == 0) kept = line.substr(11, line.find(':') - 11);
    }
    std::printf("%-40s %8.4f %8.4f %+7.3f %5d %5d %4d %6.1f %6.1f %5d %5d  %s%s\n", c.Name.c_str(),
                main.Record.FitVariance, found.Record.FitVariance, diff, count, truthCount, attempts, 1e3 * mainSeconds,
                1e3 * autoSeconds, main.Evaluations, found.Evaluations, kept.c_str(),
                diff > 0.02 || (countable && count != truthCount) ? "  <--" : "");
  }
  std::printf("\n%d of %d within 0.02 of Main from the truth; %d of %d with the true number of components\n",
              within, cases, sameCount, countableCases);
  times.Print(cases);
  return 0;
}
