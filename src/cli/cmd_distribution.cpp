// vor distribution SPECTRUM: the spectrum as a continuous distribution of
// lifetimes under a discrete set's resolution, zero, source and background:
// the set of a parameter file or a base as given, or fitted first (--fit), or
// found and fitted by the automatic search (--auto). The summary goes to
// stdout, the grid to --csv, everything to --json.

#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/driver.h"
#include "app/terminal_host.h"
#include "app/worker.h"
#include "base/error.h"
#include "base/text.h"
#include "cli/commands.h"
#include "cli/interrupt.h"
#include "distribution/distribution.h"
#include "distribution/distribution_text.h"
#include "io/file_bytes.h"
#include "io/temp_folder.h"
#include "json/distribution_result.h"
#include "json/params_file.h"
#include "json/result_file.h"
#include "params/workspace.h"

namespace vor::cli {
namespace {

// The command line as parsed, before any check across options. Empty strings and empty optionals
// mean "not given"; RunDistribution turns them into the options of the computation, the start of
// the discrete set and the output paths.
struct DistributionCommand {
  std::string Spectrum;
  std::string Params;
  std::string From;
  bool AutoSearch = false;
  bool Fit = false;
  bool FixBackground = false;
  bool FixResolution = false;
  std::string Range;
  std::string Grid;
  int Points = kDefaultDistributionPoints;
  // Without a value the smoothing weight is chosen automatically.
  std::optional<double> Regularization;
  int Resamplings = kDefaultResamplings;
  // 0 stands for every core.
  unsigned Threads = 0;
  std::string Json;
  std::string Csv;
  ForeignReadOptions Read;  // --calibration, --format
  bool Quiet = false;
  std::string Statistic;
};

// 128 + 2, the status a shell gives a command ended by SIGINT.
constexpr int kCancelled = 130;

// MIN:MAX in ns.
void ParseGrid(const std::string& text, DistributionOptions& o) {
  // Without --grid the limits keep the defaults of DistributionOptions.
  if (text.empty()) return;
  const auto colon = text.find(':');
  // "0.1:10" gives 0.1 and 10. A missing colon leaves both empty, so it ends in the same error as
  // a part that is no number.
  const std::optional<double> lo = colon == std::string::npos ? std::nullopt : ParseDecimal(text.substr(0, colon));
  const std::optional<double> hi = colon == std::string::npos ? std::nullopt : ParseDecimal(text.substr(colon + 1));
  if (!lo || !hi) throw UsageError("--grid: MIN:MAX in ns expected, got \"" + text + "\"");
  o.TauMin = *lo;
  o.TauMax = *hi;
  // Put as a negation so that a NaN would be refused as well; "5:5" fails because the range must
  // have a width.
  if (!(o.TauMin > 0 && o.TauMax > o.TauMin))
    throw UsageError("--grid: MIN:MAX with 0 < MIN < MAX expected, got \"" + text + "\"");
}

// Checks the options, loads the spectrum, has the starting set accepted, runs the discrete fit if
// asked, then computes and writes the distribution. Wrong usage and refused input leave as
// exceptions; a cancelled or failed discrete fit returns its own status before any result is
// written.
int RunDistribution(const DistributionCommand& c) {
  if (!c.Params.empty() && !c.From.empty()) throw UsageError("--params and --from exclude each other");
  DistributionOptions o;
  ParseGrid(c.Grid, o);
  o.Points = c.Points;
  o.Regularization = c.Regularization;
  o.Resamplings = c.Resamplings;
  o.Threads = c.Threads;
  o.FixBackground = c.FixBackground;
  o.FixResolution = c.FixResolution;
  // Checked before anything is read, since writing a result over an input would lose it.
  for (const auto& [option, path] : {std::pair{"--json", c.Json}, std::pair{"--csv", c.Csv}}) {
    if (path.empty()) continue;
    if (SameFile(path, c.Spectrum)) throw UsageError(std::string(option) + ": " + path + " is the spectrum");
    if (SameFile(path, c.Params)) throw UsageError(std::string(option) + ": " + path + " is the file of --params");
  }
  if (!c.Json.empty() && SameFile(c.Json, c.Csv)) throw UsageError("--json and --csv name the same file");

  // Stays null without --params; the choice of the statistic below gets it either way, as the
  // parameter file may name one when --statistic does not.
  nlohmann::json doc;
  if (!c.Params.empty()) doc = ReadParamsFile(c.Params);
  o.Statistic = ChosenStatistic(c.Statistic, doc, c.Params);

  Workspace ws;
  // The workspace starts from a new set, and the spectrum is loaded before the starting set is
  // accepted, because --auto and the set's rules work on the loaded spectrum.
  NewParameterSet(ws.Working, false);
  const std::string readAs =
      LoadCommandSpectrum(ws, c.Spectrum, ParseChannelRange(c.Range, "--range"), c.Read, true);
  if (!readAs.empty()) std::cerr << "vor distribution: " << c.Spectrum << ": " << readAs << '\n';
  // Holds a pointer to doc and a callback that refers to c, so both must outlive the call of
  // AcceptFitStart.
  FitStart start;
  start.Params = c.Params.empty() ? nullptr : &doc;
  start.ParamsPath = c.Params;
  start.Auto = c.AutoSearch;
  if (!c.From.empty()) start.StoredSet = [&c](Workspace& w) { TakeFromBase(w, c.From); };
  // A refusal names the file the set came from: the parameter file, else the base, else the
  // spectrum itself.
  ThrowIfRefused(AcceptFitStart(ws, start), !c.Params.empty() ? c.Params : !c.From.empty() ? c.From : c.Spectrum);
  // An output that cannot be written should stop the run here, not after a long fit.
  for (const std::string* path : {&c.Json, &c.Csv})
    if (!path->empty()) CheckWritable(*path);

  // Without --fit or --auto this block is skipped and the accepted set is used with its values as
  // given.
  if (c.Fit || c.AutoSearch) {
    RunControl control;
    // Declared before the temporary folder and so destroyed after it: a signal that comes late
    // still finds the guard in place while the folder is removed.
    InterruptGuard guard(control);
    PrivateTempFolder temp;
    TerminalHost host(std::cerr, c.Quiet);
    auto job = std::make_unique<CalcJob>(ws, control, host, temp.path());
    job->EtlaOn = ws.CurrentModel == ModelKind::Etla;
    // The discrete fit uses the same statistic as the distribution that follows.
    job->Statistic = o.Statistic;
    CalcOutcome outcome;
    {
      // The inner scope ends the worker object before the outcome is judged and the job's results
      // are read.
      TCalculations worker(*job);
      outcome = worker.Wait();
    }
    // A termination signal counts as a cancel even if the calculation itself came to its end.
    if (outcome.End == CalcEnd::Cancelled || InterruptGuard::Terminated()) {
      std::cerr << "vor distribution: cancelled; nothing written\n";
      return kCancelled;
    }
    if (outcome.End == CalcEnd::Failed) {
      std::cerr << "vor distribution: the discrete fit failed: " << outcome.Message << '\n';
      return kInputError;
    }
    // Warnings do not stop the run; the distribution is still computed from the fitted set.
    for (const FitWarning& w : job->Fit.Warnings) std::cerr << "warning: " << c.Spectrum << ": " << w.Text << '\n';
  }

  // ws.Working is now the set as given, fitted or found, whichever way was taken; from here on the
  // three cases are treated alike.
  const DistributionResult d = ComputeDistribution(ws.Working, ws.Spectrum, o);
  for (const std::string& line : DistributionReportLines(d)) std::cout << line << '\n';
  // The summary is already on stdout when the files are written, and the CSV comes first: if its
  // write throws, no JSON is written.
  if (!c.Csv.empty()) WriteFileBytes(c.Csv, DistributionCsv(d));
  if (!c.Json.empty()) WriteResultFile(DistributionJson(d, ws.Working), c.Json);
  return kOk;
}

const bool registered = RegisterCommand(
    "distribution",
    "The spectrum as a continuous distribution of lifetimes under a set's resolution, zero, source and "
    "background",
    [](CLI::App& sub) {
      // Shared with the returned callback, because the parser fills these fields only after this
      // function has returned.
      auto c = std::make_shared<DistributionCommand>();
      AddSpectrumOptions(sub, c->Spectrum, c->Read);
      auto* params = sub.add_option("--params", c->Params, std::string("JSON parameter file ") + kParamsFileDoc);
      auto* from = sub.add_option("--from", c->From, "the set from a base: BASE.PDB[:N], default the last");
      // The parser refuses the pair itself; RunDistribution checks it again and does not depend on
      // the parser for it.
      params->excludes(from);
      sub.add_flag("--auto", c->AutoSearch, "find and fit the discrete components first (\"Auto\")");
      sub.add_flag("--fit", c->Fit, "fit the set of --params or --from first, then use the fitted set");
      sub.add_option("--range", c->Range, "analysed channels FIRST:LAST (default: the set's, or the whole spectrum)");
      sub.add_option("--grid", c->Grid, "the lifetimes' range MIN:MAX in ns (default: FWHM/4 to the window)");
      sub.add_option("--points", c->Points, "lifetimes of the logarithmic grid (default 100)");
      sub.add_option("--regularization", c->Regularization,
                     "the smoothing weight, relative to the data's (default: chosen automatically)");
      sub.add_option("--resamplings", c->Resamplings, "Poisson resamplings for the band (default 30)");
      sub.add_flag("--fixed-background", c->FixBackground,
                   "hold the set's background (default: solved with the distribution)");
      sub.add_flag("--fixed-resolution", c->FixResolution,
                   "hold the set's zero and FWHM (default: refined on the distribution's own fit)");
      sub.add_option("--threads", c->Threads, "threads of the resamplings (default: every core)");
      sub.add_option("--json", c->Json, "write the distribution, its peaks and residuals as JSON to FILE");
      sub.add_option("--csv", c->Csv, "write the grid as comma-separated values to FILE");
      sub.add_flag("--quiet", c->Quiet, "no iteration lines of the discrete fit on stderr");
      AddStatisticOption(sub, c->Statistic);
      return [c] { return RunDistribution(*c); };
    });

}  // namespace
}  // namespace vor::cli
