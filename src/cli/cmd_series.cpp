// vor series FILE...: fits a series of spectra with one parameter set. The first
// file is the primary spectrum, fitted first from the parameter file; then every
// file is fitted, one after the other or, with global parameters, all together.
// Every file's result is appended to the result base; the series table goes to
// stdout and the calculation lines to stderr.

#include <algorithm>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include "app/driver.h"
#include "app/terminal_host.h"
#include "base/error.h"
#include "cli/commands.h"
#include "cli/interrupt.h"
#include "io/spectrum.h"
#include "io/temp_folder.h"
#include "json/params_file.h"
#include "json/result_file.h"
#include "json/series_command.h"
#include "json/series_result.h"
#include "params/pdb.h"
#include "params/workspace.h"
#include "series/series_run.h"

namespace vor::cli {
namespace {

struct SeriesOptions {
  std::vector<std::string> Files;
  std::string Params;
  std::string Base;
  std::vector<std::string> Globals;
  std::vector<std::string> Fixed;
  std::string Sum;
  std::string Json;
  double Calibration = 0;
  std::optional<SpectrumFormat> Format;
  int Jobs = 0;
  bool Quiet = false;
  std::string Statistic;  // empty: the parameter file's, else neyman
};

// The series table goes to stdout as each row is known, or to stderr when an
// output took stdout.
class TableLines final : public CalcOutput {
 public:
  explicit TableLines(std::ostream& out) : out_(out) {}
  void PostLine(std::string_view text) override { out_ << text << '\n' << std::flush; }

 private:
  std::ostream& out_;
};

int Finish(const CalcOutcome& outcome, const char* stage, const SeriesRunResult* run = nullptr) {
  int status = kInputError;
  switch (outcome.End) {
    case CalcEnd::Finished:
      return kOk;
    case CalcEnd::Cancelled:
      std::cerr << "vor series: cancelled during the " << stage << "; records already stored stay\n";
      status = InterruptGuard::CancelledStatus();
      break;
    case CalcEnd::Failed:
      std::cerr << "vor series: " << outcome.Message << '\n';
      break;
  }
  // A simultaneous run stores its block at every improvement, so one that ends
  // early leaves the values of the search as it stood, not its result.
  if (run && run->BlockRecords > 0 && !run->BlockFinal) {
    std::cerr << "vor series: the " << run->BlockRecords << " records " << run->BlockStart + 1 << ".."
              << run->BlockStart + run->BlockRecords
              << " of the base hold intermediate values of the global search, not its final results\n";
  }
  return status;
}

// Results written over a spectrum of the series or its parameter file would
// destroy it: a base takes any file, whatever it holds.
void CheckOutputs(const SeriesOptions& o) {
  const std::pair<const char*, const std::string*> outputs[] = {
      {"--base", &o.Base}, {"--sum", &o.Sum}, {"--json", &o.Json}};
  for (std::size_t i = 0; i < std::size(outputs); ++i) {
    const auto& [option, out] = outputs[i];
    for (const std::string& file : o.Files)
      if (SameFile(*out, file)) throw UsageError(std::string(option) + ": " + *out + " is a spectrum of the series");
    if (SameFile(*out, o.Params)) throw UsageError(std::string(option) + ": " + *out + " is the parameter file");
    for (std::size_t j = 0; j < i; ++j)
      if (SameFile(*out, *outputs[j].second))
        throw UsageError(std::string(option) + " and " + outputs[j].first + " name the same file " + *out);
  }
}

// Says how every further file of another format will be read. A file that does
// not read is left to the run, which names it when it comes to it.
void SayHowFilesAreRead(const SeriesOptions& o, const ForeignReadOptions& foreign) {
  for (std::size_t j = 1; j < o.Files.size(); ++j) {
    std::string source;
    try {
      source = ReadSpectrumFile(o.Files[j], ThirdHeader::SkipLine, foreign).Source;
    } catch (const VorError&) {
      continue;
    }
    if (!source.empty()) std::cerr << "vor series: " << o.Files[j] << ": " << source << '\n';
  }
}

// The keys' refusals are usage faults of the command line.
template <class F>
auto KeysChecked(F step) {
  try {
    return step();
  } catch (const SeriesKeyError& e) {
    throw UsageError(e.what());
  }
}

int RunSeriesCommand(const SeriesOptions& o, bool jobsGiven) {
  const bool stdoutTaken = CheckStdoutOutputs({{"--base", o.Base}, {"--sum", o.Sum}, {"--json", o.Json}}, {"--base"});
  CheckOutputs(o);
  const int jobs = o.Jobs > 0 ? o.Jobs : std::max(1u, std::thread::hardware_concurrency());
  if (jobsGiven && o.Jobs > 1 && o.Globals.empty())
    std::cerr << "vor series: the fits of a file-by-file series chain, each file from the previous one's result, so "
                 "they run one at a time; --jobs applies to a series with --global\n";
  const nlohmann::json doc = ReadParamsFile(o.Params);
  const FitStatistic statistic = ChosenStatistic(o.Statistic, doc, o.Params);
  const SeriesKeys keys{o.Globals, o.Fixed};

  Workspace ws;
  NewParameterSet(ws.Working, false);
  ForeignReadOptions foreign;
  foreign.Calibration = o.Calibration;
  foreign.Format = o.Format;
  // A Vor spectrum file of the series keeps its calibration line: no refusal here.
  const std::string readAs = LoadCommandSpectrum(ws, o.Files.front(), std::nullopt, foreign, false);
  if (!readAs.empty()) std::cerr << "vor series: " << o.Files.front() << ": " << readAs << '\n';
  SayHowFilesAreRead(o, foreign);
  KeysChecked([&] { AcceptSeriesStart(ws, doc, o.Params, keys); });
  // The sum and the result file are written after the whole run: an
  // unwritable one is found first.
  if (!o.Sum.empty()) CheckOutputWritable(o.Sum);
  if (!o.Json.empty()) CheckOutputWritable(o.Json);
  CheckBaseCompatible(o.Base, ws.CurrentModel);
  ws.ActiveBase = o.Base;
  // Files the series cannot fit with the primary's calibration are refused now,
  // before anything is written; the run itself posts the warnings, which
  // --quiet would keep from the terminal.
  const std::vector<std::string> warnings = CheckSeriesCalibrations(o.Files, ws.Working.Calibr, foreign);
  if (o.Quiet)
    for (const std::string& warning : warnings) std::cerr << "vor series: " << warning << '\n';

  // The guard outlives the temporary folder, so that a SIGTERM at any time
  // still ends the program through the folder's removal.
  RunControl control;
  InterruptGuard guard(control);
  PrivateTempFolder temp;
  // A sum for stdout is written into the temporary folder first, and copied out whole.
  const std::string sumFile = IsStdout(o.Sum) ? temp.path() + "/sum.dat" : o.Sum;
  TerminalHost host(std::cerr, o.Quiet, TerminalAnswers{!o.Sum.empty(), sumFile});
  CalcJob job{ws, control, host, temp.path()};
  job.EtlaOn = ws.CurrentModel == ModelKind::Etla;
  job.Statistic = statistic;

  TableLines table(stdoutTaken ? std::cerr : std::cout);
  SeriesStepsOptions run;
  run.Jobs = jobs;
  run.Table = &table;
  run.Foreign = foreign;
  // As vor fit's, a result's warnings are said whatever --quiet says.
  // A long file-by-file series counts its files on a terminal; a log gets no such lines.
  const bool progress = o.Globals.empty() && ::isatty(STDERR_FILENO) == 1;
  auto done = std::make_shared<std::size_t>(0);
  run.Warned = [progress, done, total = o.Files.size()](const std::string& file, bool primary,
                                                        const std::vector<FitWarning>& list) {
    for (const FitWarning& w : list)
      std::cerr << "warning: " << file << (primary ? " (primary fit)" : "") << ": " << w.Text << '\n';
    if (progress && !primary) std::cerr << "vor series: file " << ++*done << '/' << total << '\n';
  };
  const SeriesSteps steps = KeysChecked([&] { return RunSeriesSteps(job, o.Files, keys, run); });
  if (steps.PrimaryEnded) return Finish(steps.Outcome, "fit of the primary spectrum");
  if (steps.Outcome.End != CalcEnd::Finished) return Finish(steps.Outcome, "series run", &steps.Result);
  // The run posted these lines itself; --quiet keeps them from the terminal,
  // and a result that is not the minimum must be said whatever it says.
  if (o.Quiet) {
    if (!steps.Result.Stopped.empty()) std::cerr << "vor series: " << NotConvergedLine(steps.Result.Stopped) << '\n';
    for (const FitWarning& w : steps.Result.GlobalWarnings) std::cerr << "warning: " << w.Text << '\n';
  }
  // The run's own records: other programs may have saved to the base meanwhile.
  const std::vector<TParamRecord> records = ReadRunRecords(o.Base, steps.Result);
  if (steps.Result.Simultaneous) {
    // The simultaneous run writes its block at the end; show it as a table.
    for (std::size_t i = 0; i < records.size(); ++i)
      for (const std::string& line : SeriesTableLines(records[i], i == 0)) table.PostLine(line);
  }
  if (IsStdout(o.Sum)) WriteOutput(o.Sum, ReadFileBytes(sumFile));
  if (!o.Json.empty()) WriteOutput(o.Json, ResultFileText(SeriesResultJson(steps.Settings, steps.Result, records)));
  return kOk;
}

const bool registered = RegisterCommand(
    "series",
    "Fits a series of spectra, file by file or with global parameters (series.md in the folder of the "
    "documentation, which vor(1) names)",
    [](CLI::App& sub) {
      auto o = std::make_shared<SeriesOptions>();
      sub.add_option("FILE", o->Files, "spectrum files (or spectrometers' files); the first is the primary spectrum")
          ->required();
      sub.add_option("--params", o->Params,
                     std::string("JSON parameter file of the primary spectrum ") + kParamsFileDoc)
          ->required();
      sub.add_option("--base", o->Base, "result base: one record per file is appended (created when missing)")
          ->required();
      sub.add_option("--global", o->Globals, "KEY of a parameter common to all files and fitted (repeatable)");
      sub.add_option("--fixed", o->Fixed, "KEY of a parameter kept at its value for all files (repeatable)");
      sub.add_option("--sum", o->Sum, "sum the peak-aligned spectra into this text file (\"-\": stdout)");
      sub.add_option("--json", o->Json,
                     "write the settings, the global values and every file's result as JSON (\"-\": stdout; "
                     "the table then goes to stderr)");
      AddCalibrationOption(sub, o->Calibration);
      AddFormatOption(sub, o->Format);
      auto* jobs = sub.add_option("--jobs", o->Jobs,
                                  "files fitted side by side in a series with --global (default: the number of "
                                  "cores); a file-by-file series chains its fits, one at a time")
                       ->transform(DecimalWhole())
                       ->check(CLI::Range(1, 1024));
      sub.add_flag("--quiet", o->Quiet, "no calculation lines on stderr");
      AddStatisticOption(sub, o->Statistic);
      return [o, jobs] { return RunSeriesCommand(*o, jobs->count() > 0); };
    });

}  // namespace
}  // namespace vor::cli
