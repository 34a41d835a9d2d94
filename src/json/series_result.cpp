/*
 * Builds the JSON document of a series run from three sources. The settings say which keys were
 * global or fixed, the run gives the search figures, covariance and warnings, and the stored
 * records give the global values and the per-file results. KeyOf links a packed parameter's id to
 * its settings key, and CorrelationMatrix scales the covariance. ResultJson makes each file's
 * entry, so these have the same shape as a single result.
 */
#include "json/series_result.h"

#include <cmath>

#include "json/result_file.h"

namespace vor {

using nlohmann::json;

namespace {

std::string KeyOf(const SeriesSettings& s, SeriesParamId id) {
  for (const SeriesGridRow& row : s.Rows())
    if (row.Id == id) return row.Key;
  return "";
}

// C[i][j] / sqrt(C[i][i] C[j][j]); 0 beside a parameter without influence.
json CorrelationMatrix(const SeriesGlobals& g) {
  json matrix = json::array();
  const auto n = static_cast<std::size_t>(g.N);
  for (std::size_t i = 0; i < n; ++i) {
    json row = json::array();
    for (std::size_t j = 0; j < n; ++j) {
      // The covariance is flat, N values to a row. Variances 4 and 9 with covariance -3 give -3 /
      // sqrt(36) = -0.5.
      const double cii = g.Covariance[i * n + i], cjj = g.Covariance[j * n + j];
      const double scale = std::sqrt(cii * cjj);
      // The diagonal is set to exactly 1 to avoid rounding. The scale > 0 test prevents a division
      // by zero and also fails for NaN, the root of a negative product.
      row.push_back(i == j && cii > 0 ? 1.0 : scale > 0 ? g.Covariance[i * n + j] / scale : 0.0);
    }
    matrix.push_back(std::move(row));
  }
  return matrix;
}

}  // namespace

json SeriesResultJson(const SeriesSettings& settings, const SeriesRunResult& run,
                      const std::vector<TParamRecord>& records) {
  json doc;
  json global = json::array(), fixed = json::array();
  // Keys are listed in row order, whatever order they were chosen in.
  for (const SeriesGridRow& row : settings.Rows()) {
    if (!row.Global.empty()) global.push_back(row.Key);
    if (!row.Fixed.empty()) fixed.push_back(row.Key);
  }
  doc["settings"] = {{"global", std::move(global)}, {"fixed", std::move(fixed)}};
  doc["simultaneous"] = run.Simultaneous;
  doc["statistic"] = StatisticName(run.Statistic);

  const SeriesGlobals& g = run.Globals;
  json values = json::array();
  json keys = json::array();
  // Without records there is no set to read the values from, so the list stays empty.
  for (int i = 0; i < g.N && !records.empty(); ++i) {
    // Every file's set holds the same global values; the first one's are shown.
    TParamRecord first = records.front();
    const SeriesParamId id = g.Ids[static_cast<std::size_t>(i)];
    const std::string key = KeyOf(settings, id);
    values.push_back({{"key", key},
                      {"name", g.Names[static_cast<std::size_t>(i)]},
                      {"value", SeriesValue(first, id)},
                      {"dev", SeriesDeviation(first, id)}});
    // Collected in packing order, the order of the matrix's rows and columns, so entry i names row
    // i.
    keys.push_back(key);
  }
  doc["globals"] = std::move(values);
  // The matrix is filled after a simultaneous search that left a covariance; otherwise it is [].
  doc["correlation"] = {{"parameters", std::move(keys)},
                        {"matrix", run.Simultaneous && g.HasCovariance ? CorrelationMatrix(g) : json::array()}};
  if (run.Simultaneous) {
    doc["search"] = {{"iterations", run.Search.Iterations},
                     {"evaluations", run.Search.Evaluations},
                     {"sum_of_squares", run.Search.SumOfSquares},
                     {"variance", run.Search.Variance}};
  } else {
    doc["search"] = nullptr;
  }
  // A run that did not converge is no result to take as the minimum.
  doc["stopped"] = !run.Stopped.empty();
  doc["stop_reason"] = run.Stopped.empty() ? json(nullptr) : json(run.Stopped);
  json globalWarnings = json::array();
  for (const FitWarning& w : run.GlobalWarnings) globalWarnings.push_back({{"code", w.Code}, {"text", w.Text}});
  doc["global_warnings"] = std::move(globalWarnings);
  json files = json::array();
  // The run's warnings may be fewer than the records; a file without an entry gets an empty list.
  for (std::size_t i = 0; i < records.size(); ++i)
    files.push_back(ResultJson(records[i], run.Statistic, i < run.Warnings.size() ? run.Warnings[i] : std::vector<FitWarning>{}));
  doc["files"] = std::move(files);
  return doc;
}

}  // namespace vor
