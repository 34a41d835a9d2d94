// The Python module's core (vor._core): the same roads as the `vor` command, from
// a spectrum and a parameter dict to the result dict, with the interpreter's lock
// released while a calculation runs. vor/__init__.py is the public face.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <chrono>
#include <climits>
#include <limits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/driver.h"
#include "app/worker.h"
#include "base/error.h"
#include "base/text.h"
#include "io/file_bytes.h"
#include "io/spectrum.h"
#include "io/temp_folder.h"
#include "distribution/distribution.h"
#include "json/distribution_result.h"
#include "json/params_file.h"
#include "json/result_file.h"
#include "json/series_command.h"
#include "json/series_result.h"
#include "json/simulate.h"
#include "params/pdb.h"
#include "python/json_objects.h"

namespace py = pybind11;

namespace vor::python {
namespace {

// Raised for a value given to a function that the core would refuse (a range, a
// setting); translated into vor.InputError.
class InputValueError : public VorError {
 public:
  using VorError::VorError;
};

// A calculation that ended with a failure ("the fit ran off: ..."); vor.FitError.
class FitFailedError : public VorError {
 public:
  using VorError::VorError;
};

// A spectrum as read or as given: the file's content with every count plus 1, as
// the reader keeps it, and the file it came from ("" for values).
struct PySpectrum {
  SpectrumFileData Data;
  std::string Path;

  int Channels() const { return Data.ValuesRead() - 1; }
};

std::string TypeName(const py::handle& o) { return py::str(py::type::of(o).attr("__name__")).cast<std::string>(); }

// The name a path-like argument stands for; "" for None. `name` is what the
// messages call the argument. Bytes are refused rather than shown as "b'...'",
// and an embedded NUL rather than cut the name short, as open() does.
std::string PathText(const py::handle& o, const std::string& name = "path") {
  if (o.is_none()) return {};
  py::object path;
  try {
    path = py::module_::import("os").attr("fspath")(o);
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_TypeError)) throw;
    throw py::type_error(name + ": a path (str or os.PathLike) is expected, not " + TypeName(o));
  }
  if (!py::isinstance<py::str>(path))
    throw py::type_error(name + ": a path as str is expected, not " + TypeName(path));
  const std::string text = path.cast<std::string>();
  if (text.find('\0') != std::string::npos) throw py::value_error(name + ": embedded null character in the path");
  return text;
}

// The spectrum an argument holds. An object made by Spectrum.__new__ alone holds
// no spectrum: it is refused, never read.
const PySpectrum& SpectrumOf(const py::handle& o, const std::string& name) {
  if (!py::isinstance<PySpectrum>(o))
    throw py::type_error(name + ": a vor.Spectrum is expected, not " + TypeName(o));
  auto* instance = reinterpret_cast<py::detail::instance*>(o.ptr());
  const py::detail::value_and_holder vh =
      instance->get_value_and_holder(py::detail::get_type_info(typeid(PySpectrum)));
  if (!vh || !vh.holder_constructed() || vh.value_ptr() == nullptr)
    throw py::type_error(name + ": a vor.Spectrum that vor.Spectrum() or vor.read_spectrum() did not build");
  return vh.value_ptr<PySpectrum>()[0];
}

// A whole number argument from `low` to the largest T, refused by type
// (TypeError) before by value (InputError).
template <class T>
T IntegerArg(const py::handle& o, const std::string& name, T low) {
  if (py::isinstance<py::bool_>(o) || !py::hasattr(o, "__index__"))
    throw py::type_error(name + ": an integer is expected, not " + TypeName(o));
  const auto v = py::reinterpret_steal<py::int_>(PyNumber_Index(o.ptr()));
  if (!v) throw py::error_already_set();
  const std::string range = name + ": a whole number from " + std::to_string(low) + " to " +
                            std::to_string(std::numeric_limits<T>::max()) + " is expected";
  if (v < py::int_(low)) throw InputValueError(range);
  try {
    return v.cast<T>();
  } catch (const py::cast_error&) {
    throw InputValueError(range);
  }
}

// The parameter set of an argument: a dict in the parameter file's form, or the
// path of a parameter file. `name` is what the messages call it.
// A vor.Params (FitResult.to_params) is a fitted set itself, taken as a
// stored set is (Stored).
struct ParamsArg {
  nlohmann::json Doc;
  std::string Name;
  bool Given = false;
  std::optional<TParamRecord> Stored;
};

// The attribute of vor.Params that holds its record's bytes.
constexpr const char* kRecordAttribute = "_vor_record";

TParamRecord RecordFromBytes(const py::handle& bytes) {
  if (!py::isinstance<py::bytes>(bytes)) throw py::type_error("params: a vor.Params holds its record as bytes");
  const std::string raw = bytes.cast<std::string>();
  if (raw.size() != sizeof(TParamRecord)) throw InputValueError("params: not the record of a vor.Params");
  TParamRecord r;
  std::memcpy(static_cast<void*>(&r), raw.data(), sizeof r);
  return r;
}

py::bytes RecordBytes(const TParamRecord& r) {
  return py::bytes(reinterpret_cast<const char*>(&r), sizeof r);
}

ParamsArg ReadParamsArg(const py::handle& params) {
  ParamsArg a;
  if (params.is_none()) return a;
  a.Given = true;
  if (py::hasattr(params, kRecordAttribute)) {
    a.Name = "params";
    a.Stored = RecordFromBytes(params.attr(kRecordAttribute));
  } else if (py::isinstance<py::dict>(params)) {
    a.Name = "params";
    a.Doc = FromPython(params, a.Name);
  } else {
    a.Name = PathText(params, "params");
    py::gil_scoped_release release;
    a.Doc = ReadParamsFile(a.Name);
  }
  return a;
}

// Lines of the calculation go to a Python callable (or nowhere). A line comes
// from a worker thread, which takes the interpreter's lock for the call; an
// error the callable raises cancels the calculation and is raised afterwards.
class PyHost final : public CalcHost {
 public:
  PyHost(py::object lines, RunControl& control, std::string sum)
      : lines_(std::move(lines)), control_(control), sum_(std::move(sum)) {}
  ~PyHost() override {
    py::gil_scoped_acquire acquire;
    lines_ = py::object();
  }

  void PostLine(std::string_view text) override {
    if (lines_.is_none()) return;
    std::lock_guard lock(mutex_);
    if (error_) return;
    py::gil_scoped_acquire acquire;
    try {
      lines_(py::str(std::string(text.substr(0, kProgressLineLimit))));
    } catch (py::error_already_set&) {
      error_ = std::current_exception();
      control_.RequestCancel();
    }
  }
  bool AddSpectraChecked() override { return !sum_.empty(); }
  std::string AskSumFileName() override { return sum_; }

  void RaiseCallbackError() {
    if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
  }

 private:
  py::object lines_;
  RunControl& control_;
  std::string sum_;
  std::mutex mutex_;
  std::exception_ptr error_;
};

// Runs `body` on a thread of its own while the caller waits without the
// interpreter's lock. Ctrl-C (seen on the main thread, where Python handles
// signals) acts as in the terminal: the first is Stop, the second Cancel.
// Returns the body's value and whether a Stop was asked.
template <class Body>
auto RunReleased(RunControl& control, Body body) -> std::pair<decltype(body()), bool> {
  using Result = decltype(body());
  int interrupts = 0;
  std::future<Result> done;
  {
    py::gil_scoped_release release;
    done = std::async(std::launch::async, std::move(body));
    while (done.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
      py::gil_scoped_acquire acquire;
      if (PyErr_CheckSignals() != 0) {
        // The handler's KeyboardInterrupt is the request itself, not an error.
        PyErr_Clear();
        if (++interrupts == 1) {
          control.RequestStop();
        } else {
          control.RequestCancel();
        }
      }
    }
  }
  return {done.get(), interrupts > 0};
}

// What a calculation's end means to a caller: Cancel is the interrupt the user
// gave, a failure is the calculation's own.
void RaiseUnlessFinished(const CalcOutcome& outcome, PyHost& host) {
  host.RaiseCallbackError();
  if (outcome.End == CalcEnd::Cancelled) throw CancelledError();
  if (outcome.End == CalcEnd::Failed) throw FitFailedError(outcome.Message);
}

py::array_t<double> ToArray(const std::vector<double>& v, std::size_t first = 0, std::size_t count = SIZE_MAX) {
  count = std::min(count, v.size() - std::min(first, v.size()));
  py::array_t<double> a(static_cast<py::ssize_t>(count));
  std::copy_n(v.begin() + static_cast<std::ptrdiff_t>(first), count, a.mutable_data());
  return a;
}

std::optional<ChannelRange> RangeArg(const py::handle& range) {
  if (range.is_none()) return std::nullopt;
  std::pair<int, int> pair;
  try {
    pair = range.cast<std::pair<int, int>>();
  } catch (const py::cast_error&) {
    throw InputValueError("range: (first, last), two channel numbers, expected");
  }
  ChannelRange r{pair.first, pair.second};
  if (r.First < 1 || r.Last <= r.First) throw InputValueError("range: first must be at least 1 and last above first");
  return r;
}

// The labels of the composite curves' components, in their order: complex
// sub-components, sample components, source components.
std::vector<std::string> ComponentLabels(const TModelContext& ctx) {
  std::vector<std::string> labels;
  if (ctx.Etla.On) return labels;
  const int nbCompx = ctx.Complex.On ? ctx.Complex.NbCompx : 0;
  const auto label = [](const char* kind, int j, double tau) {
    return std::string(kind) + " " + std::to_string(j) + " (" + FixedNumber(std::fabs(tau), 4) + " ns)";
  };
  for (int j = 1; j <= ctx.Sample.Count; ++j)
    labels.push_back(j <= nbCompx ? label("complex", j, ctx.Sample.Tau[j])
                                  : label("sample", j - nbCompx, ctx.Sample.Tau[j]));
  for (int j = 1; j <= ctx.Source.Count; ++j) labels.push_back(label("source", j, ctx.Source.Tau[j]));
  return labels;
}

// calibration: the channel width (ns) of a spectrometer's file that states
// none; format: "own", "spe", "chn", "text", "histogram" or "csv", as --format.
PySpectrum ReadSpectrum(const py::handle& path, std::optional<double> calibration,
                        std::optional<std::string> format) {
  PySpectrum s;
  s.Path = PathText(path, "path");
  ForeignReadOptions read;
  if (calibration) {
    if (!CalibrationWithinLimits(*calibration))
      throw InputValueError("calibration: ns per channel, a number " + CalibrationLimitsText());
    read.Calibration = *calibration;
  }
  if (format) {
    read.Format = FormatOfName(*format);
    if (!read.Format) {
      std::string names;
      for (const std::string& n : FormatNames()) names += (names.empty() ? "" : ", ") + n;
      throw InputValueError("format: one of " + names + ", not \"" + *format + "\"");
    }
  }
  py::gil_scoped_release release;
  try {
    s.Data = ReadSpectrumFile(s.Path, ThirdHeader::Number, read);
  } catch (const NoChannelWidthError& e) {
    throw IoError(e.path(), std::string("the ") + FormatName(e.format()) +
                                " file states no channel width; give it with read_spectrum(path, calibration=NS)");
  }
  return s;
}

PySpectrum MakeSpectrum(const py::array_t<double, py::array::c_style | py::array::forcecast>& counts,
                        double calibration, double key, std::string title, double varianceFactor) {
  if (counts.ndim() != 1) throw InputValueError("counts: a one-dimensional array is expected");
  const std::vector<double> values(counts.data(), counts.data() + counts.size());
  PySpectrum s;
  s.Data = SpectrumFromValues("counts", std::move(title), varianceFactor, calibration, key, values);
  return s;
}

// Counts as measured: the reader keeps each one plus 1.
std::vector<double> CountsOf(const PySpectrum& s) {
  std::vector<double> counts;
  counts.reserve(static_cast<std::size_t>(s.Channels()));
  for (int k = 1; k <= s.Channels(); ++k) counts.push_back(s.Data.Values[static_cast<std::size_t>(k)] - 1.0);
  return counts;
}

py::array_t<double> MeasuredCounts(const PySpectrum& s) {
  py::array_t<double> a = ToArray(CountsOf(s));
  a.attr("setflags")(py::arg("write") = false);
  return a;
}

// The statistic argument: "neyman", "poisson" or None (the parameter set's
// "statistic", else neyman).
std::optional<FitStatistic> StatisticArg(const py::handle& statistic) {
  if (statistic.is_none()) return std::nullopt;
  const std::string s = py::str(statistic).cast<std::string>();
  const std::optional<FitStatistic> chosen = StatisticFromName(s);
  if (!chosen) throw InputValueError("statistic: \"" + s + "\" is none of \"neyman\", \"poisson\"");
  return chosen;
}

// The spectrum loaded into a new workspace with the starting set of `p` (a
// parameter file, a dict or a fitted vor.Params) accepted, as `vor fit` starts.
std::unique_ptr<Workspace> StartedWorkspace(const PySpectrum& spectrum, const ParamsArg& p,
                                            const std::optional<ChannelRange>& channels, bool autoSearch) {
  auto ws = std::make_unique<Workspace>();
  NewParameterSet(ws->Working, false);
  const std::string source = !p.Name.empty() ? p.Name : !spectrum.Path.empty() ? spectrum.Path : "spectrum";
  py::gil_scoped_release release;
  LoadSpectrumData(*ws, spectrum.Path.empty() ? "None" : spectrum.Path, spectrum.Data, channels);
  FitStart start;
  start.Params = p.Given && !p.Stored ? &p.Doc : nullptr;
  if (p.Stored) {
    // As `vor fit --from` reads a stored set: the fitted resolution, and the
    // fitted zero and background for the same spectrum, are the start.
    start.StoredSet = [&p](Workspace& w) {
      TParamRecord stored = *p.Stored;
      ApplyReadRules(stored, w.SpectrumFile);
      TakeStoredSetWithItsModel(w.Working, stored);
    };
  }
  start.ParamsPath = p.Name;
  start.Auto = autoSearch;
  ThrowIfRefused(AcceptFitStart(*ws, start), source);
  return ws;
}

// One fit of a started workspace and what it leaves: the job (its fit, its
// curves) and whether Ctrl-C stopped it. The job refers to the rest, so they
// live together.
struct FitRun {
  FitRun(Workspace& ws, FitStatistic statistic, py::object lines)
      : Host(std::move(lines), Control, ""), Job(ws, Control, Host, Temp.path()) {
    Job.EtlaOn = ws.CurrentModel == ModelKind::Etla;
    Job.Statistic = statistic;
    Job.CompositeFile = false;  // the curves are taken from the job
    // RunReleased's thread is the worker.
    const auto [outcome, stopped] = RunReleased(Control, [this] { return RunRequest(Job); });
    Stopped = stopped;
    RaiseUnlessFinished(outcome, Host);
  }
  PrivateTempFolder Temp;
  RunControl Control;
  PyHost Host;
  CalcJob Job;
  bool Stopped = false;
};

py::tuple Fit(const py::handle& spectrumArg, const py::handle& params, bool autoSearch, const py::handle& range,
              const py::handle& statistic, py::object lines) {
  const PySpectrum& spectrum = SpectrumOf(spectrumArg, "spectrum");
  const std::optional<FitStatistic> given = StatisticArg(statistic);
  const ParamsArg p = ReadParamsArg(params);
  const FitStatistic chosen = ChooseStatistic(given, p.Given ? p.Doc : nlohmann::json(), p.Name);
  const std::optional<ChannelRange> channels = RangeArg(range);

  const std::unique_ptr<Workspace> ws = StartedWorkspace(spectrum, p, channels, autoSearch);
  const auto run = std::make_unique<FitRun>(*ws, chosen, std::move(lines));
  CalcJob* job = &run->Job;
  const bool stopped = run->Stopped;

  const TParamRecord& fitted = ws->Working;
  const nlohmann::json result = FitResultJson(fitted, job->Fit);
  const std::vector<VecType> curves = CompositeCurves(*job);
  const auto first = static_cast<std::size_t>(fitted.FirstChan);
  const std::size_t count = static_cast<std::size_t>(fitted.LastChan) - first + 1;
  py::list components;
  for (std::size_t i = 2; i < curves.size(); ++i) components.append(ToArray(curves[i], first, count));
  py::dict c;
  c["first"] = fitted.FirstChan;
  c["theory"] = ToArray(curves[0], first, count);
  c["measured"] = ToArray(curves[1], first, count);
  c["components"] = components;
  c["labels"] = ComponentLabels(job->Fit.Model);
  return py::make_tuple(ToPython(result), c, stopped, RecordBytes(fitted));
}

// The lifetime distribution of `spectrum` under the set `params` (fitted first
// with `fit` or `autoSearch`), as `vor distribution --json` writes it.
py::object Distribution(const py::handle& spectrumArg, const py::handle& params, bool autoSearch, bool fit,
                        const py::handle& range, const py::handle& grid, int points,
                        const py::handle& regularization, int resamplings, const py::handle& statistic,
                        bool fixedBackground, py::object lines, bool fixedResolution) {
  const PySpectrum& spectrum = SpectrumOf(spectrumArg, "spectrum");
  const std::optional<FitStatistic> given = StatisticArg(statistic);
  const ParamsArg p = ReadParamsArg(params);
  DistributionOptions o;
  o.Statistic = ChooseStatistic(given, p.Given ? p.Doc : nlohmann::json(), p.Name);
  o.Points = points;
  o.Resamplings = resamplings;
  o.FixBackground = fixedBackground;
  o.FixResolution = fixedResolution;
  if (!regularization.is_none()) o.Regularization = regularization.cast<double>();
  if (!grid.is_none()) {
    const auto ends = grid.cast<std::pair<double, double>>();
    if (!(ends.first > 0 && ends.second > ends.first))
      throw InputValueError("grid: (min, max) in ns with 0 < min < max expected");
    o.TauMin = ends.first;
    o.TauMax = ends.second;
  }
  const std::optional<ChannelRange> channels = RangeArg(range);

  const std::unique_ptr<Workspace> ws = StartedWorkspace(spectrum, p, channels, autoSearch);
  if (fit || autoSearch) {
    const auto run = std::make_unique<FitRun>(*ws, o.Statistic, std::move(lines));
  }
  nlohmann::json result;
  {
    py::gil_scoped_release release;
    result = DistributionJson(ComputeDistribution(ws->Working, ws->Spectrum, o), ws->Working);
  }
  return ToPython(result);
}

py::array_t<double> Simulate(const py::handle& params, int channels, double calibration, double zero,
                             double counts, double background, const py::handle& seed, bool noise,
                             std::string title) {
  SimulationSettings s;
  s.Channels = channels;
  s.Calibration = calibration;
  s.Zero = zero;
  s.Counts = counts;
  s.Background = background;
  s.Title = std::move(title);
  s.Noise = noise;
  if (!seed.is_none()) {
    if (!noise) throw InputValueError("seed: the theoretical spectrum (noise=False) draws nothing");
    s.Seed = IntegerArg<std::uint64_t>(seed, "seed", 0);
  } else {
    std::random_device entropy;
    s.Seed = (static_cast<std::uint64_t>(entropy()) << 32) ^ entropy();
  }
  try {
    CheckSimulationSettings(s);
  } catch (const SimulationSettingError& e) {
    throw InputValueError(e.what());
  }
  const ParamsArg p = ReadParamsArg(params);
  if (!p.Given) throw InputValueError("params: a parameter set is needed to simulate a spectrum");
  if (p.Stored) throw py::type_error("params: a dict or a parameter file's path is expected, not a fitted set");
  SimulatedSpectrum out;
  {
    py::gil_scoped_release release;
    out = SimulateSpectrum(p.Doc, p.Name, s);
  }
  return ToArray(out.Counts);
}

// A spectrum given as values goes to the series as a file of the program's own
// format; its variance factor has a line there only under a title starting with "_".
std::string WriteSeriesFile(const PySpectrum& s, const std::string& folder, std::size_t index) {
  if (s.Data.VarianceFactor != 1 && (s.Data.Title.empty() || s.Data.Title[0] != '_')) {
    throw InputValueError("spectra[" + std::to_string(index + 1) +
                          "]: a variance factor other than 1 needs a title starting with \"_\"");
  }
  const std::string path = folder + "spectrum_" + std::to_string(index + 1) + ".dat";
  WriteFileBytes(path, NativeSpectrumText(s.Data.Title, s.Data.Calibration, s.Data.KeyValue, CountsOf(s),
                                         s.Data.VarianceFactor));
  return path;
}

py::object Series(const py::sequence& spectra, const py::handle& params, const std::vector<std::string>& globals,
                  const std::vector<std::string>& fixed, const py::handle& jobs, const py::handle& base,
                  const py::handle& sum, py::object lines, const py::handle& statistic) {
  if (spectra.size() == 0) throw InputValueError("spectra: at least one spectrum is needed");
  const std::optional<FitStatistic> given = StatisticArg(statistic);
  const ParamsArg p = ReadParamsArg(params);
  if (!p.Given) throw InputValueError("params: the parameter set of the primary spectrum is needed");
  if (p.Stored) throw py::type_error("params: a dict or a parameter file's path is expected, not a fitted set");
  const FitStatistic chosen = ChooseStatistic(given, p.Doc, p.Name);
  const long long jobCount = jobs.is_none() ? std::max(1u, std::thread::hardware_concurrency())
                                             : IntegerArg<long long>(jobs, "jobs", LLONG_MIN);
  if (jobCount < 1 || jobCount > 1024) throw InputValueError("jobs: from 1 to 1024");

  PrivateTempFolder temp;
  std::vector<std::string> files;
  for (std::size_t i = 0; i < spectra.size(); ++i) {
    const py::handle item = spectra[i];
    const std::string name = "spectra[" + std::to_string(i + 1) + "]";
    if (py::isinstance<PySpectrum>(item)) {
      const PySpectrum& s = SpectrumOf(item, name);
      files.push_back(s.Path.empty() ? WriteSeriesFile(s, temp.path(), i) : s.Path);
    } else {
      files.push_back(PathText(item, name));
    }
  }
  const std::string basePath = base.is_none() ? temp.path() + "series.pdb" : PathText(base, "base");
  const std::string sumPath = PathText(sum, "sum");
  // Results written over a spectrum of the series or its parameter file would destroy it.
  for (const auto& [arg, out] : {std::pair{"base", &basePath}, std::pair{"sum", &sumPath}}) {
    for (const std::string& file : files)
      if (SameFile(*out, file)) throw InputValueError(std::string(arg) + ": " + *out + " is a spectrum of the series");
    if (p.Name != "params" && SameFile(*out, p.Name))
      throw InputValueError(std::string(arg) + ": " + *out + " is the parameter file");
  }
  if (SameFile(sumPath, basePath)) throw InputValueError("sum and base name the same file " + sumPath);

  const SeriesKeys keys{globals, fixed};
  auto ws = std::make_unique<Workspace>();
  {
    py::gil_scoped_release release;
    PrepareSeries(*ws, files.front(), p.Doc, p.Name, keys);
    if (!sumPath.empty()) CheckWritable(sumPath);
    CheckBaseCompatible(basePath, ws->CurrentModel);
    // Refused before the base is made; the run tells of smaller differences.
    CheckSeriesCalibrations(files, ws->Working.Calibr);
  }
  ws->ActiveBase = basePath;

  RunControl control;
  PyHost host(std::move(lines), control, sumPath);
  auto job = std::make_unique<CalcJob>(*ws, control, host, temp.path());
  job->EtlaOn = ws->CurrentModel == ModelKind::Etla;
  job->Statistic = chosen;
  SeriesStepsOptions options;
  options.Jobs = static_cast<int>(jobCount);
  const SeriesSteps steps = RunReleased(control, [&] { return RunSeriesSteps(*job, files, keys, options); }).first;
  RaiseUnlessFinished(steps.Outcome, host);

  // The run's own records: other programs may have saved to the base meanwhile.
  const std::vector<TParamRecord> records = ReadRunRecords(basePath, steps.Result);
  return ToPython(SeriesResultJson(steps.Settings, steps.Result, records));
}

py::list ReadBase(const py::handle& path) {
  BaseContents base;
  const std::string p = PathText(path, "path");
  {
    py::gil_scoped_release release;
    base = ReadBaseContents(p);
  }
  // As `vor records` tells them: the intact records are the result.
  for (const DamagedRecord& d : base.Damaged) {
    const std::string text = p + ": " + DamagedRecordText(d) + "; it is skipped";
    if (PyErr_WarnEx(PyExc_UserWarning, text.c_str(), 2) != 0) throw py::error_already_set();
  }
  py::list out;
  for (const TParamRecord& r : base.Records) out.append(ToPython(ResultJson(r)));
  return out;
}

// The module's exception types, kept alive by the module that holds them.
py::handle inputErrorType, parameterErrorType, fitErrorType, fileErrorType;

// Raises `type(message)` with the attribute `name` set to `value`.
void Raise(const py::object& type, const std::string& message, const char* name = nullptr,
           const std::string& value = {}) {
  py::object e = type(message);
  if (name != nullptr) e.attr(name) = value.empty() ? py::object(py::none()) : py::object(py::str(value));
  PyErr_SetObject(type.ptr(), e.ptr());
}

}  // namespace
}  // namespace vor::python

PYBIND11_MODULE(_core, m) {
  using namespace vor;
  using namespace vor::python;
  m.doc() = "Vor's core: PALS lifetime spectrum fits (use the package vor).";
  m.attr("__version__") = VOR_VERSION;
  // The functions take Python objects and check them themselves, so the
  // generated signatures would say "handle"; the docstrings say what they take
  // (and vor/__init__.pyi gives the types).
  py::options options;
  options.disable_function_signatures();

  const py::object error = py::reinterpret_steal<py::object>(PyErr_NewExceptionWithDoc(
      "vor.Error", "Every error of vor; the message is the one the vor command prints.", PyExc_Exception, nullptr));
  // A refused value is a ValueError too, so that callers that know only
  // Python's own classes catch it; a refused type raises TypeError itself.
  const auto subclass = [&](const char* name, const char* doc, bool valueError) {
    const py::object bases = valueError ? py::object(py::make_tuple(error, py::handle(PyExc_ValueError))) : error;
    return py::reinterpret_steal<py::object>(PyErr_NewExceptionWithDoc(name, doc, bases.ptr(), nullptr));
  };
  const py::object inputError =
      subclass("vor.InputError", "A file that cannot be read or a value that is refused.", true);
  const py::object parameterError =
      subclass("vor.ParameterError", "A parameter set refused; `key` names the key or field, when known.", true);
  const py::object fitError = subclass("vor.FitError", "A calculation that failed (e.g. a fit that ran off).", false);
  // A file that cannot be read or written is an OSError too, as open()'s is.
  const py::object fileError = py::reinterpret_steal<py::object>(PyErr_NewExceptionWithDoc(
      "vor.FileError", "A file that cannot be read or written; `path` names it.",
      py::make_tuple(inputError, py::handle(PyExc_OSError)).ptr(), nullptr));
  fileErrorType = fileError;
  m.attr("FileError") = fileError;
  inputErrorType = inputError;
  parameterErrorType = parameterError;
  fitErrorType = fitError;
  m.attr("Error") = error;
  m.attr("InputError") = inputError;
  m.attr("ParameterError") = parameterError;
  m.attr("FitError") = fitError;

  py::register_exception_translator([](std::exception_ptr p) {
    const auto input = py::reinterpret_borrow<py::object>(inputErrorType);
    const auto parameter = py::reinterpret_borrow<py::object>(parameterErrorType);
    try {
      if (p) std::rethrow_exception(p);
    } catch (const ParamsFileError& e) {
      Raise(parameter, e.what(), "key", e.key());
    } catch (const ParamsRefusedError& e) {
      Raise(parameter, e.what(), "key", e.field());
    } catch (const SeriesKeyError& e) {
      Raise(parameter, e.what(), "key", "");
    } catch (const FitFailedError& e) {
      Raise(py::reinterpret_borrow<py::object>(fitErrorType), e.what());
    } catch (const CancelledError&) {
      PyErr_SetNone(PyExc_KeyboardInterrupt);
    } catch (const IoError& e) {
      const auto file = py::reinterpret_borrow<py::object>(fileErrorType);
      Raise(file, e.what(), "path", e.path());
    } catch (const VorError& e) {
      Raise(input, e.what());
    }
  });

  py::class_<PySpectrum>(m, "Spectrum", "A lifetime spectrum: counts per channel with its header values.")
      .def(py::init(&MakeSpectrum), py::arg("counts"), py::arg("calibration"), py::arg("key") = 0.0,
           py::arg("title") = "", py::arg("variance_factor") = 1.0,
           "Spectrum(counts, calibration, key=0.0, title='', variance_factor=1.0)\n\n"
           "Builds a spectrum from the counts of channels 1..N (as measured), the calibration (ns per\n"
           "channel), the key value, the title and the variance factor; refused (InputError) as the\n"
           "same file would be.")
      .def_property_readonly("counts", [](const py::handle& self) { return MeasuredCounts(SpectrumOf(self, "self")); }, "The counts of channels 1..N, as measured (read-only).")
      .def_property_readonly("calibration", [](const py::handle& self) { return SpectrumOf(self, "self").Data.Calibration; },
                             "ns per channel")
      .def_property_readonly("key", [](const py::handle& self) { return SpectrumOf(self, "self").Data.KeyValue; }, "the key value")
      .def_property_readonly("title", [](const py::handle& self) { return SpectrumOf(self, "self").Data.Title; },
                             "the title line")
      .def_property_readonly("variance_factor", [](const py::handle& self) { return SpectrumOf(self, "self").Data.VarianceFactor; },
                             "the factor of the counts' variances (1 unless the file states one)")
      .def_property_readonly("path", [](const py::handle& self) -> py::object {
        const PySpectrum& s = SpectrumOf(self, "self");
        return s.Path.empty() ? py::object(py::none()) : py::object(py::str(s.Path));
      }, "The file it was read from, or None.")
      .def("__len__", [](const py::handle& self) { return SpectrumOf(self, "self").Channels(); })
      // Pickled whole (the values as read, the header, where it came from), so
      // that a spectrum goes to another process (multiprocessing, Dask) and
      // copy.copy and copy.deepcopy give an equal one.
      .def(py::pickle(
          [](const py::handle& self) {
            const PySpectrum& s = SpectrumOf(self, "self");
            return py::make_tuple(1, s.Data.Title, s.Data.VarianceFactor, s.Data.Calibration, s.Data.KeyValue,
                                  ToArray(s.Data.Values), s.Data.Source, s.Path);
          },
          [](const py::tuple& state) {
            if (state.size() != 8 || state[0].cast<int>() != 1) throw InputValueError("not a pickled vor.Spectrum");
            PySpectrum s;
            s.Data.Title = state[1].cast<std::string>();
            s.Data.VarianceFactor = state[2].cast<double>();
            s.Data.Calibration = state[3].cast<double>();
            s.Data.KeyValue = state[4].cast<double>();
            s.Data.Values = state[5].cast<std::vector<double>>();
            s.Data.Source = state[6].cast<std::string>();
            s.Path = state[7].cast<std::string>();
            return s;
          }))
      .def("__repr__", [](const py::handle& self) {
        const PySpectrum& s = SpectrumOf(self, "self");
        return "<vor.Spectrum " + py::repr(py::str(s.Data.Title)).cast<std::string>() + ", " +
               std::to_string(s.Channels()) + " channels of " + py::str(py::float_(s.Data.Calibration)).cast<std::string>() +
               " ns>";
      });

  m.def("read_spectrum", &ReadSpectrum, py::arg("path"), py::arg("calibration") = py::none(),
        py::arg("format") = py::none(),
        "read_spectrum(path, calibration=None, format=None) -> Spectrum\n\nReads a spectrum file as `vor fit` reads it; calibration: the channel width in ns of a spectrometer's "
        "file that states none; format: own, spe, chn, text, histogram or csv (default: as the file shows).");
  m.def("fit", &Fit, py::arg("spectrum"), py::arg("params"), py::arg("auto"), py::arg("range"),
        py::arg("statistic"), py::arg("lines"));
  m.def("distribution", &Distribution, py::arg("spectrum"), py::arg("params"), py::arg("auto"), py::arg("fit"),
        py::arg("range"), py::arg("grid"), py::arg("points"), py::arg("regularization"), py::arg("resamplings"),
        py::arg("statistic"), py::arg("fixed_background"), py::arg("lines"), py::arg("fixed_resolution"));
  m.def("simulate", &Simulate, py::arg("params"), py::arg("channels"), py::arg("calibration"), py::arg("zero"),
        py::arg("counts"), py::arg("background"), py::arg("seed"), py::arg("noise"), py::arg("title"));
  m.def("series", &Series, py::arg("spectra"), py::arg("params"), py::arg("globals"), py::arg("fixed"),
        py::arg("jobs"), py::arg("base"), py::arg("sum"), py::arg("lines"), py::arg("statistic"));
  m.def("read_base", &ReadBase, py::arg("path"));
}
