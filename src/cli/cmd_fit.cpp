// vor fit SPECTRUM: fits one spectrum from starting parameters given as a JSON
// parameter file, a record of a base, or a new set with the spectrum's estimates.
// The starting parameters always pass the parameter editor's own OK, so the
// command line accepts and refuses exactly what the window would. The fit runs
// the window program's request on the calling thread; iteration lines go to stderr,
// the report to stdout. Ctrl-C once stops the fit after its current iteration,
// twice cancels it (exit 130, nothing written).

#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/driver.h"
#include "app/terminal_host.h"
#include "app/worker.h"
#include "base/error.h"
#include "cli/commands.h"
#include "cli/interrupt.h"
#include "fit/fit_results.h"
#include "fit/parameter_table.h"
#include "io/composite.h"
#include "io/file_bytes.h"
#include "io/plot_text.h"
#include "io/temp_folder.h"
#include "io/report.h"
#include "io/spectrum.h"
#include "json/params_file.h"
#include "json/result_file.h"
#include "model/trapping.h"
#include "params/pdb.h"
#include "params/workspace.h"

namespace vor::cli {
namespace {

struct FitOptions {
  std::string Spectrum;
  std::string Params;
  std::string From;
  bool AutoSearch = false;
  std::string Range;
  std::string Report;
  std::string Json;
  std::string Save;
  std::string Curves;
  ForeignReadOptions Read;  // --calibration, --format
  bool Quiet = false;
  bool DryRun = false;
  std::string Statistic;  // empty: the parameter file's, else neyman
};

// What the report and the result file show: ETLA values in the user form.
TParamRecord ShownSet(const TParamRecord& accepted) {
  TParamRecord r = accepted;
  if (r.EtlaModel) EtlaToUser(r);
  return r;
}

// The report shows a trapping model's intensities from the fractions a fit
// computes; a set that was not fitted gets them from its starting values, as
// the editor shows them.
void StartingTrapFractions(TParamRecord& r, SpectrumVectors& spectrum) {
  TSpectrumFit fit;
  LoadModelContext(fit, r, spectrum);
  UpdateTrapFractions(fit.Model);
  r.TrapFract1 = fit.Model.Trap.TrapFract1;
  r.TrapFract2 = fit.Model.Trap.TrapFract2;
}

// The report goes to `file` ("-": stdout), else to stdout unless another
// output took stdout.
void PrintReport(const TParamRecord& r, const std::string& file, bool stdoutTaken) {
  if (!file.empty()) {
    WriteOutput(file, ReportText(r));
    return;
  }
  if (stdoutTaken) return;
  for (const std::string& line : ReportLines(r)) std::cout << EscapeControls(line) << '\n';
}

// The exit status of a cancelled calculation, as for a shell's interrupted command.

using NamedPaths = std::vector<std::pair<const char*, std::string>>;

// Writing a result over one of the inputs would lose it; a base given to both
// --from and --save is simply continued.
void CheckDistinct(const NamedPaths& outputs, const NamedPaths& inputs) {
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    const auto& [option, path] = outputs[i];
    for (const auto& [input, inPath] : inputs) {
      if (std::string(option) == "--save" && std::string(input) == "--from") continue;
      if (SameFile(path, inPath)) throw UsageError(std::string(option) + ": " + path + " is the file of " + input);
    }
    for (std::size_t j = 0; j < i; ++j) {
      if (SameFile(path, outputs[j].second))
        throw UsageError(std::string(option) + " and " + outputs[j].first + " name the same file " + path);
    }
  }
}

// The outputs of one run: when a later one fails, those already written are
// taken back, so that no result file is left of a fit whose save failed: a new
// file goes, a replaced one gets its old content back. The output whose own
// write failed kept its old content (it is replaced whole or not at all). A base
// that is appended to is taken back only when this run created it. Devices are
// never touched.
class WrittenFiles {
 public:
  template <class F>
  void Write(const std::string& path, F write, bool appends = false) {
    std::error_code ec;
    // Standard output is never taken back: what went out is gone.
    if (IsStdout(path)) {
      write();
      return;
    }
    Written w{path, std::nullopt};
    if (appends) {
      if (!std::filesystem::exists(path, ec)) written_.push_back(w);
      write();
      return;
    }
    if (std::filesystem::is_regular_file(path, ec)) w.Old = ReadFileBytes(path);
    write();
    written_.push_back(std::move(w));
  }
  // The run succeeded: everything stays.
  void Keep() { written_.clear(); }
  ~WrittenFiles() {
    for (const Written& w : written_) {
      std::error_code ec;
      if (!std::filesystem::is_regular_file(w.Path, ec)) continue;
      if (!w.Old) {
        std::filesystem::remove(w.Path, ec);
        continue;
      }
      try {
        WriteFileBytes(w.Path, *w.Old);
      } catch (const VorError&) {
        // The disk that failed the later write may refuse this one too; the
        // newer content then stays, whole.
      }
    }
  }

 private:
  struct Written {
    std::string Path;
    std::optional<std::string> Old;  // the content it replaced; none for a new file
  };
  std::vector<Written> written_;
};

int RunFit(const FitOptions& o) {
  if (!o.Params.empty() && !o.From.empty()) throw UsageError("--params and --from exclude each other");
  if (o.DryRun && !o.Save.empty()) throw UsageError("--save stores a fitted set; there is none with --dry-run");
  if (o.DryRun && !o.Curves.empty())
    throw UsageError("--curves writes fitted curves; there are none with --dry-run");

  const std::string fromBase = o.From.empty() ? std::string() : ParseFrom(o.From).first;
  const bool stdoutTaken =
      CheckStdoutOutputs({{"--report", o.Report}, {"--json", o.Json}, {"--curves", o.Curves}, {"--save", o.Save}},
                         {"--save"}) &&
      !IsStdout(o.Report);
  CheckDistinct({{"--report", o.Report}, {"--json", o.Json}, {"--curves", o.Curves}, {"--save", o.Save}},
                {{"SPECTRUM", o.Spectrum}, {"--params", o.Params}, {"--from", fromBase}});

  // Read the parameter file first: a broken file should not wait for the spectrum.
  nlohmann::json doc;
  if (!o.Params.empty()) doc = ReadParamsFile(o.Params);
  const FitStatistic statistic = ChosenStatistic(o.Statistic, doc, o.Params);

  Workspace ws;
  NewParameterSet(ws.Working, false);
  const std::string readAs =
      LoadCommandSpectrum(ws, o.Spectrum, ParseChannelRange(o.Range, "--range"), o.Read, true);
  if (!readAs.empty()) std::cerr << "vor fit: " << o.Spectrum << ": " << readAs << '\n';
  // A new set has no lifetimes: the editor would only refuse its first empty field.
  if (o.Params.empty() && o.From.empty() && !o.AutoSearch) {
    throw UsageError("no starting values: give --auto (found from the spectrum), --params FILE or --from "
                     "BASE.PDB[:N]");
  }

  FitStart start;
  start.Params = o.Params.empty() ? nullptr : &doc;
  start.ParamsPath = o.Params;
  start.Auto = o.AutoSearch;
  if (!o.From.empty()) start.StoredSet = [&o](Workspace& w) { TakeFromBase(w, o.From); };
  ThrowIfRefused(AcceptFitStart(ws, start), !o.Params.empty() ? o.Params : !o.From.empty() ? o.From : o.Spectrum);

  if (o.DryRun) {
    TParamRecord shown = ShownSet(ws.Working);
    if (shown.TrapModel || shown.DtmModel) StartingTrapFractions(shown, ws.Spectrum);
    PrintReport(shown, o.Report, stdoutTaken);
    if (!o.Json.empty()) WriteOutput(o.Json, ResultFileText(ResultJson(shown, statistic)));
    return kOk;
  }

  // Refuse an unusable base or output before the fit, not after it.
  if (!o.Save.empty()) CheckBaseCompatible(o.Save, ws.CurrentModel);
  for (const std::string* path : {&o.Report, &o.Json, &o.Curves, &o.Save})
    if (!path->empty()) CheckOutputWritable(*path);

  // The guard outlives the temporary folder, so that a SIGTERM at any time
  // still ends the program through the folder's removal.
  RunControl control;
  InterruptGuard guard(control);
  PrivateTempFolder temp;
  TerminalHost host(std::cerr, o.Quiet);
  auto job = std::make_unique<CalcJob>(ws, control, host, temp.path());
  job->EtlaOn = ws.CurrentModel == ModelKind::Etla;
  job->Statistic = statistic;
  // Only --curves reads the composite file.
  job->CompositeFile = !o.Curves.empty();
  // Nothing else happens meanwhile: the signals reach the fit through the
  // control's atomics, so no worker thread is needed.
  const CalcOutcome outcome = RunRequest(*job);
  if (outcome.End == CalcEnd::Cancelled || InterruptGuard::Terminated()) {
    std::cerr << "vor fit: cancelled; nothing written\n";
    return InterruptGuard::CancelledStatus();
  }
  if (outcome.End == CalcEnd::Failed) {
    std::cerr << "vor fit: " << outcome.Message << '\n';
    return kInputError;
  }

  // A result that carries warnings is still a result: the status stays 0.
  // Named by their file, as a series names them, for logs of many runs.
  for (const FitWarning& w : job->Fit.Warnings) std::cerr << "warning: " << o.Spectrum << ": " << w.Text << '\n';

  // The worker has put ETLA values back into the user form.
  // The record goes into the base last, so a failed file write leaves no
  // stored set behind that the user was told had failed; a failed save takes
  // back the files written for it.
  const TParamRecord& fitted = ws.Working;
  if (o.Report.empty()) PrintReport(fitted, o.Report, stdoutTaken);
  WrittenFiles written;
  if (!o.Curves.empty())
    written.Write(o.Curves, [&] {
      WriteOutput(o.Curves,
                  PlotTextOfComposite(fitted, fitted.SpectrumTitle.text(), temp.path() + kCompositeCurveFile));
    });
  if (!o.Json.empty())
    written.Write(o.Json, [&] { WriteOutput(o.Json, ResultFileText(FitResultJson(fitted, job->Fit))); });
  if (!o.Report.empty()) written.Write(o.Report, [&] { PrintReport(fitted, o.Report, stdoutTaken); });
  if (!o.Save.empty()) {
    written.Write(
        o.Save,
        [&] {
          if (!std::filesystem::exists(o.Save)) CreateBase(o.Save);
          AppendRecord(o.Save, fitted, EtlaForm::User);
        },
        true);
  }
  written.Keep();
  return kOk;
}

const bool registered = RegisterCommand(
    "fit", "Fits a spectrum and prints the report (--dry-run: checks the starting parameters only)",
    [](CLI::App& sub) {
      auto o = std::make_shared<FitOptions>();
      AddSpectrumOptions(sub, o->Spectrum, o->Read);
      auto* params = sub.add_option("--params", o->Params, std::string("JSON parameter file ") + kParamsFileDoc);
      auto* from = sub.add_option("--from", o->From, "starting set from a base: BASE.PDB[:N], default the last");
      params->excludes(from);
      sub.add_flag("--auto", o->AutoSearch, "find the sample components from the spectrum (\"Auto\")");
      sub.add_option("--range", o->Range, "analysed channels FIRST:LAST (default: the whole spectrum)");
      sub.add_option("--report", o->Report, "write the report to FILE instead of stdout (\"-\": stdout)");
      sub.add_option("--json", o->Json, "write the result as JSON to FILE (\"-\": stdout, in place of the report)");
      sub.add_option("--save", o->Save, "append the fitted set to BASE.PDB");
      sub.add_option("--curves", o->Curves, "write the plot values (.VORP) to FILE (\"-\": stdout, in place of the report)");
      sub.add_flag("--quiet", o->Quiet, "no iteration lines on stderr");
      sub.add_flag("--dry-run", o->DryRun, "apply the editor's rules and print the accepted set, without fitting");
      AddStatisticOption(sub, o->Statistic);
      return [o] { return RunFit(*o); };
    });

}  // namespace
}  // namespace vor::cli
