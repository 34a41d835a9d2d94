/*
 * Turns a parameter record into a JSON object of values paired with their deviations, and that
 * object into text and a file. ResultJson builds the object section by section; FitResultJson
 * calls it with a fit's statistic and warnings and then adds the correlation matrix. Formatting
 * and writing are separate steps that take a finished object. The record's component arrays are
 * read from element 1, while the JSON arrays start at 0.
 */
#include "json/result_file.h"

#include <algorithm>
#include <cmath>

#include "fit/fit_results.h"
#include "io/file_bytes.h"
#include "json/model_result.h"
#include "json/params_file.h"

namespace vor {

using nlohmann::json;

namespace {

// Stores a pair of keys: "lifetime" also yields "dev_lifetime". The std::string is needed because
// two char pointers cannot be added.
void Put(json& o, const char* name, double value, double dev) {
  o[name] = value;
  o[std::string("dev_") + name] = dev;
}

json Component(double ints, double dev_ints, double tau, double dev_tau, double sigma, double dev_sigma,
               const char* ints_name) {
  json c;
  Put(c, ints_name, ints, dev_ints);
  Put(c, "lifetime", tau, dev_tau);
  Put(c, "dispersion", sigma, dev_sigma);
  return c;
}

}  // namespace

// nlohmann::json keeps an object's keys sorted by name, so the order of the assignments below does
// not show in the written text.
json ResultJson(const TParamRecord& r, std::optional<FitStatistic> statistic,
                const std::vector<FitWarning>& warnings) {
  json o;
  o["spectrum"] = {{"file", r.DataFile.text()},
                   {"title", r.SpectrumTitle.text()},
                   {"first_channel", r.FirstChan},
                   {"last_channel", r.LastChan},
                   {"calibration", r.Calibr},
                   {"key_value", r.KeyValue},
                   {"total_counts", r.TotalCounts}};
  o["fit_variance"] = r.FitVariance;
  // Without a statistic the key is left out, not set to null.
  if (statistic) o["statistic"] = StatisticName(*statistic);
  o["model"] = ModelFileName(ModelKindOf(r));
  o["date"] = r.CalcDate.text();
  o["time"] = r.CalcTime.text();

  const bool etla = r.EtlaModel;
  // An explicit array, so that a set without components gives [] where a default json would give
  // null.
  json sample = json::array();
  // The count is capped at 15 to bound the index. With NbComp 2, elements 1 and 2 are listed and
  // whatever element 3 still holds is ignored.
  if (!etla)
    for (int k = 1; k <= std::min(static_cast<int>(r.NbComp), 15); ++k)
      sample.push_back(Component(r.Ints[k], r.DevInts[k], r.Tau[k], r.DevTau[k], r.Sigma[k], r.DevSigma[k],
                                 "intensity"));
  o["sample"] = std::move(sample);

  if (!etla && r.ComplexOn) {
    json c;
    Put(c, "contribution", r.CompxContr, r.DevCompxContr);
    json items = json::array();
    for (int k = 1; k <= std::min(static_cast<int>(r.NbCompx), 15); ++k)
      items.push_back(Component(r.CompxFract[k], r.DevCompxFract[k], r.CompxTau[k], r.DevCompxTau[k],
                                r.CompxSigma[k], r.DevCompxSigma[k], "fraction"));
    c["items"] = std::move(items);
    o["complex"] = std::move(c);
  } else {
    // The key stays present, so readers can test for null without first testing for the key.
    o["complex"] = nullptr;
  }

  json source;
  Put(source, "contribution", r.SourceContr, r.DevSourceContr);
  json comps = json::array();
  // Source components carry no dispersion, so Component does not fit here.
  for (int k = 1; k <= std::min(static_cast<int>(r.NbSource), 5); ++k) {
    json c;
    Put(c, "intensity", r.SourceInts[k], r.DevSourceInts[k]);
    Put(c, "lifetime", r.SourceTau[k], r.DevSourceTau[k]);
    comps.push_back(std::move(c));
  }
  source["components"] = std::move(comps);
  o["source"] = std::move(source);

  json resolution = json::array();
  for (int k = 1; k <= std::clamp(static_cast<int>(r.NbESG), 0, 6); ++k) {
    json c;
    Put(c, "fraction", r.ESGFract[k], r.DevESGFract[k]);
    Put(c, "shift", r.ESGShift[k], r.DevESGShift[k]);
    Put(c, "fwhm", r.FWHM[k], r.DevFWHM[k]);
    // The tails are stored in the second halves of the arrays.
    const bool left = r.LeftTailOn(k), right = r.RightTailOn(k);
    // Both branches are made json because a double and nullptr have no common type for the
    // conditional.
    c["tau_left"] = left ? json(r.TauLeft(k)) : json(nullptr);
    c["dev_tau_left"] = left ? json(r.DevTauLeft(k)) : json(nullptr);
    c["tau_right"] = right ? json(r.TauRight(k)) : json(nullptr);
    c["dev_tau_right"] = right ? json(r.DevTauRight(k)) : json(nullptr);
    resolution.push_back(std::move(c));
  }
  o["resolution"] = std::move(resolution);

  o["zero"] = {{"value", r.Zero}, {"dev", r.DevZero}};
  o["background"] = {{"value", r.Backgr}, {"dev", r.DevBackgr}};
  // Every count is read plus 1, and so is the background; this is the file's own.
  o["background_measured"] = {{"value", r.Backgr - 1}, {"dev", r.DevBackgr}};
  o["distortion"] = {{"value", r.Distort}, {"dev", r.DevDistort}};
  o["background_to_signal"] = r.BkgrToSignal;
  // Adds the model's own block, such as "trapping" or "etla", to the object in place.
  AddModelResult(o, r);
  json list = json::array();
  for (const FitWarning& w : warnings) list.push_back({{"code", w.Code}, {"text", w.Text}});
  o["warnings"] = std::move(list);
  return o;
}

json FitResultJson(const TParamRecord& r, const TSpectrumFit& fit) {
  json result = ResultJson(r, fit.Statistic, fit.Warnings);
  const FitCorrelation corr = CorrelationOfFit(fit);
  json matrix = json::array();
  const std::size_t n = corr.Names.size();
  for (std::size_t i = 0; i < n; ++i) {
    json row = json::array();
    // The matrix is stored flat, row by row: with n = 3, row 1 starts at element 3.
    for (std::size_t j = 0; j < n; ++j) row.push_back(corr.Matrix[i * n + j]);
    matrix.push_back(std::move(row));
  }
  result["correlation"] = {{"parameters", corr.Names}, {"matrix", std::move(matrix)}};
  return result;
}

// JSON has no spelling for NaN or infinity, so dump writes such numbers as null.
std::string ResultFileText(const json& result) { return result.dump(2) + '\n'; }

// The whole text is built before the writer is called, so an exception while formatting leaves the
// file at `path` untouched.
void WriteResultFile(const json& result, const std::string& path) { WriteFileBytes(path, ResultFileText(result)); }

}  // namespace vor
