// Bare "Auto" (a new set: one Gaussian of the estimated width, no values of
// the user's) on spectra whose resolution is two Gaussians (TwoGaussianCase),
// against "Main" from the truth with the resolution free: per case both
// variances, the resolution Auto kept and the time of both; then how many
// cases end within 0.02 of the truth's variance, by counts. Not run by the
// tests.
//
//   auto_shape_validate [cases] [seed] [neyman|poisson] [case]
//
// With a case number, only that case, with Auto's lines.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "auto_timing.h"

using namespace vor;
using namespace vor::testing;

// The tails on the first Gaussian, as the table shows them.
const char* Tails(const TParamRecord& r) {
  if (r.LeftTailOn(1) && r.RightTailOn(1)) return " tails";
  if (r.LeftTailOn(1)) return " left tail";
  return r.RightTailOn(1) ? " right tail" : "";
}

int main(int argc, char** argv) {
  const int cases = argc > 1 ? std::atoi(argv[1]) : 100;
  const std::uint64_t seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 0;
  const FitStatistic statistic =
      argc > 3 && std::string(argv[3]) == "poisson" ? FitStatistic::Poisson : FitStatistic::Neyman;
  // Within 0.02, and cases, per decade of counts (1e5, 1e6).
  int within[2] = {0, 0}, count[2] = {0, 0}, twoKept = 0;
  FitTimes times;
  std::printf("%-62s %8s %8s %7s %-44s %s\n", "spectrum", "truth", "Auto", "diff", "resolution kept",
              "comp  Main   Auto (ms)");
  const int only = argc > 4 ? std::atoi(argv[4]) : -1;
  for (int i = 0; i < cases; ++i) {
    if (only >= 0 && i != only) continue;
    const AutoCase c = TwoGaussianCase(i, seed);
    const Workspace ws = WorkspaceFor(c.Mc, c.Truth, true);
    const MainAgainstAuto fitted = FitMainAndAuto(ws, BareAutoStart(ws, c.Mc), FitKind::Auto, statistic);
    const auto& [main, found, mainSeconds, autoSeconds] = fitted;
    times.Add(fitted);
    const double diff = found.Record.FitVariance - main.Record.FitVariance;
    const int decade = c.Mc.Events < 1'000'000 ? 0 : 1;
    ++count[decade];
    if (diff <= 0.02) ++within[decade];
    const TParamRecord& r = found.Record;
    char resolution[80];
    if (r.NbESG >= 2) {
      ++twoKept;
      std::snprintf(resolution, sizeof resolution, "%d G %.3f/%.3f ns %4.1f %% %+5.2f ch%s", static_cast<int>(r.NbESG),
                    r.FWHM[1], r.FWHM[2], r.ESGFract[2], r.ESGShift[2], Tails(r));
    } else {
      std::snprintf(resolution, sizeof resolution, "1 G %.3f ns%s", r.FWHM[1], Tails(r));
    }
    std::printf("%-62s %8.4f %8.4f %+7.3f %-44s %d/%zu %6.1f %6.1f%s\n", c.Name.c_str(), main.Record.FitVariance,
                r.FitVariance, diff, resolution, static_cast<int>(r.NbComp), c.Truth.Sample.size(), 1e3 * mainSeconds,
                1e3 * autoSeconds, diff > 0.02 ? "  <--" : "");
    if (only >= 0)
      for (const std::string& line : found.Lines)
        if (line.rfind("Auto", 0) == 0) std::printf("  %s\n", line.c_str());
    std::fflush(stdout);
  }
  std::printf("\n%d of %d within 0.02 of Main from the truth (1e5-1e6 counts: %d of %d; 1e6-1e7: %d of %d); two "
              "Gaussians kept in %d\n",
              within[0] + within[1], count[0] + count[1], within[0], count[0], within[1], count[1], twoKept);
  // With one case chosen, only that one was fitted.
  times.Print(count[0] + count[1]);
  return 0;
}
