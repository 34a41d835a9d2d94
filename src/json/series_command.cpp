#include "json/series_command.h"

#include <algorithm>
#include <filesystem>

#include "app/series_request.h"
#include "io/spectrum.h"
#include "json/params_file.h"
#include "params/pdb.h"

namespace vor {

using nlohmann::json;

namespace {

std::string KeyList(const SeriesSettings& s) {
  std::string list;
  for (const std::string& key : s.Keys()) list += (list.empty() ? "" : " ") + key;
  return list;
}

// Refuses keys that name no row of the set, and keys given both ways.
void CheckKeys(const SeriesSettings& s, const SeriesKeys& k) {
  for (const auto* keys : {&k.Globals, &k.Fixed})
    for (const std::string& key : *keys)
      if (s.RowOfKey(key) < 0)
        throw SeriesKeyError("no parameter \"" + key + "\" in this set; valid keys: " + KeyList(s));
  for (const std::string& key : k.Globals)
    if (std::find(k.Fixed.begin(), k.Fixed.end(), key) != k.Fixed.end())
      throw SeriesKeyError("\"" + key + "\" is given both with --global and --fixed");
}

// The settings window's clicks for the keys; a Global click switches a group.
void ApplyKeys(SeriesSettings& s, const SeriesKeys& k) {
  for (const std::string& key : k.Globals) {
    const int row = s.RowOfKey(key);
    if (s.Rows()[row].Global.empty()) s.ClickGlobal(row);
  }
  for (const std::string& key : k.Fixed) {
    const int row = s.RowOfKey(key);
    if (s.Rows()[row].Fixed.empty()) s.ClickFixed(row);
  }
}

}  // namespace

void AcceptSeriesStart(Workspace& ws, const json& doc, const std::string& path, const SeriesKeys& keys) {
  ws.Working.CalcMode = CalcMode::Primary;
  ThrowIfRefused(ApplyParamsFile(ws, doc, path), path);
  SeriesSettings probe;
  probe.Show(ws.Working);
  CheckKeys(probe, keys);
}

void PrepareSeries(Workspace& ws, const std::string& primary, const json& doc, const std::string& path,
                   const SeriesKeys& keys) {
  NewParameterSet(ws.Working, false);
  LoadSpectrumFile(ws, primary);
  AcceptSeriesStart(ws, doc, path, keys);
}

SeriesSteps RunSeriesSteps(CalcJob& job, const std::vector<std::string>& files, const SeriesKeys& keys,
                           const SeriesStepsOptions& options) {
  SeriesSteps steps;
  Workspace& ws = job.Ws;
  steps.Outcome = RunCalculation(job);
  if (steps.Outcome.End != CalcEnd::Finished) {
    steps.PrimaryEnded = true;
    return steps;
  }
  if (options.Warned) options.Warned(ws.SpectrumFile, true, job.Fit.Warnings);
  // Created only now, so that a refused primary fit leaves no empty base behind.
  if (!std::filesystem::exists(ws.ActiveBase)) CreateBase(ws.ActiveBase);

  // A calculation ends with the ETLA parameters in the user form, as the
  // settings show them; the series converts them again when it packs them.
  if (job.EtlaOn) EtlaToUser(ws.Working);

  SeriesRequest request;
  request.Files = files;
  request.Jobs = options.Jobs;
  request.Table = options.Table;
  request.Foreign = options.Foreign;
  if (options.Warned)
    request.Warned = [&](int j, const std::vector<FitWarning>& warnings) {
      options.Warned(files[static_cast<std::size_t>(j)], false, warnings);
    };
  request.ShowSettings = [&keys](SeriesSettings& s, TParamRecord& r) {
    ApplyKeys(s, keys);
    return s.Ok(r);
  };
  job.QuietFit = true;
  job.SeriesRun = MakeSeriesRun(request);
  ws.Working.CalcMode = CalcMode::Series;
  job.Control.StopRequested.store(false);
  job.Control.SeriesStopRequested.store(false);
  steps.Outcome = RunCalculation(job);
  job.SeriesRun = {};
  if (!request.Refusal.empty()) throw SeriesKeyError(request.Refusal);
  steps.Settings = std::move(request.Settings);
  steps.Result = std::move(request.Result);
  return steps;
}

}  // namespace vor
