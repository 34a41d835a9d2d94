// vor series FILE...: fits a series of spectra with one parameter set. The first
// file is the primary spectrum, fitted first from the parameter file; then every
// file is fitted, one after the other or, with global parameters, all together.
// Every file's result is appended to the result base; the series table goes to
// stdout and the calculation lines to stderr.

#include <algorithm>
#include <filesystem>
#include <utility>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/driver.h"
#include "app/terminal_host.h"
#include "base/error.h"
#include "cli/commands.h"
#include "cli/interrupt.h"
#include "io/spectrum.h"
#include "io/temp_folder.h"
#include "json/params_file.h"
#include "params/pdb.h"
#include "params/workspace.h"
#include "search/series_run.h"
#include "json/series_command.h"

namespace vor::cli {
namespace {

struct SeriesOptions {
  std::vector<std::string> files;
  std::string params;
  std::string base;
  std::vector<std::string> globals;
  std::vector<std::string> fixed;
  std::string sum;
  int jobs = 0;
  bool quiet = false;
};

// The series table goes to stdout as each row is known.
class StdoutLines final : public CalcOutput {
 public:
  void PostLine(std::string_view text) override { std::cout << text << '\n' << std::flush; }
};

int Finish(const CalcOutcome& outcome, const char* stage) {
  switch (outcome.End) {
    case CalcEnd::Finished:
      return kOk;
    case CalcEnd::Cancelled:
      std::cerr << "vor series: cancelled during the " << stage << "; records already stored stay\n";
      return 130;  // as a shell reports an interrupted command
    case CalcEnd::Failed:
      std::cerr << "vor series: " << outcome.Message << '\n';
      return kInputError;
  }
  return kInputError;
}

// Results written over a spectrum of the series or its parameter file would
// destroy it: a base takes any file, whatever it holds.
void CheckOutputs(const SeriesOptions& o) {
  for (const auto& [option, out] : {std::pair{"--base", &o.base}, std::pair{"--sum", &o.sum}}) {
    for (const std::string& file : o.files)
      if (SameFile(*out, file)) throw UsageError(std::string(option) + ": " + *out + " is a spectrum of the series");
    if (SameFile(*out, o.params)) throw UsageError(std::string(option) + ": " + *out + " is the parameter file");
  }
  if (SameFile(o.sum, o.base)) throw UsageError("--sum and --base name the same file " + o.sum);
}

int RunSeriesCommand(const SeriesOptions& o) {
  CheckOutputs(o);
  const int jobs = o.jobs > 0 ? o.jobs : std::max(1u, std::thread::hardware_concurrency());
  const nlohmann::json doc = ReadParamsFile(o.params);
  const SeriesKeys keys{o.globals, o.fixed};

  Workspace ws;
  try {
    PrepareSeries(ws, o.files.front(), doc, o.params, keys);
  } catch (const SeriesKeyError& e) {
    throw UsageError(e.what());
  }
  // The sum is written after the whole run: an unwritable one is found first.
  if (!o.sum.empty()) CheckWritable(o.sum);
  CheckBaseCompatible(o.base, ws.CurrentModel);
  ws.ActiveBase = o.base;

  PrivateTempFolder temp;
  TerminalHost host(std::cerr, o.quiet, TerminalAnswers{!o.sum.empty(), o.sum});
  RunControl control;
  CalcJob job{ws, control, host, temp.path()};
  job.EtlaOn = ws.CurrentModel == ModelKind::Etla;
  InterruptGuard guard(control);

  StdoutLines table;
  SeriesSteps steps;
  try {
    steps = RunSeriesSteps(job, o.files, keys, jobs, table);
  } catch (const SeriesKeyError& e) {
    throw UsageError(e.what());
  }
  if (steps.PrimaryEnded) return Finish(steps.Outcome, "fit of the primary spectrum");
  const CalcOutcome& outcome = steps.Outcome;
  if (outcome.End == CalcEnd::Finished && steps.Result.Simultaneous) {
    // The simultaneous run writes its block at the end; show it as a table.
    const std::vector<TParamRecord> records = ReadAllRecords(o.base);
    const auto first = static_cast<std::size_t>(steps.Result.RecordsBefore);
    for (std::size_t i = first; i < records.size(); ++i)
      for (const std::string& line : SeriesTableLines(records[i], i == first)) table.PostLine(line);
  }
  return Finish(outcome, "series run");
}

const bool registered = RegisterCommand(
    "series", "Fits a series of spectra, file by file or with global parameters (docs/series.md)",
    [](CLI::App& sub) {
      auto o = std::make_shared<SeriesOptions>();
      sub.add_option("FILE", o->files, "spectrum files; the first is the primary spectrum")->required();
      sub.add_option("--params", o->params, "JSON parameter file of the primary spectrum (docs/parameters.md)")
          ->required();
      sub.add_option("--base", o->base, "result base: one record per file is appended (created when missing)")
          ->required();
      sub.add_option("--global", o->globals, "KEY of a parameter common to all files and fitted (repeatable)");
      sub.add_option("--fixed", o->fixed, "KEY of a parameter kept at its value for all files (repeatable)");
      sub.add_option("--sum", o->sum, "sum the peak-aligned spectra into this text file");
      sub.add_option("--jobs", o->jobs, "files fitted side by side (default: the number of cores)")
          ->check(CLI::Range(1, 1024));
      sub.add_flag("--quiet", o->quiet, "no calculation lines on stderr");
      return [o] { return RunSeriesCommand(*o); };
    });

}  // namespace
}  // namespace vor::cli
