#pragma once
// The JSON result of a parameter set: the values the record holds with their
// deviations, as the report prints them, for programs that read results. A set
// straight from the editor (vor fit --dry-run) has deviations of 0.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include <vector>

#include "fit/fit_state.h"
#include "fit/statistic.h"
#include "params/record.h"

namespace vor {

// The result object of `r`. ETLA sets must be in the user form; their components
// are in "etla", and "sample" is empty. A resolution tail that is off is null.
// With a statistic (the record holds none), "statistic" names it. "warnings"
// lists `warnings` as {"code", "text"} objects (empty for a set that was not
// fitted or a clean result).
nlohmann::json ResultJson(const TParamRecord& r, std::optional<FitStatistic> statistic = std::nullopt,
                          const std::vector<FitWarning>& warnings = {});

// ResultJson of the fitted `r` with the warnings the driver left in `fit` and
// "correlation": the free parameters' names and their correlation matrix from
// the last minimiser call of `fit` (covariance D S D^T of its final
// directions), as `vor fit --json` writes it.
nlohmann::json FitResultJson(const TParamRecord& r, const TSpectrumFit& fit);

// The text of a result file: `result` two-space indented, a line end at the end.
std::string ResultFileText(const nlohmann::json& result);

// Writes ResultFileText(result) to `path`, replacing the file. Raises IoError
// naming the file when it cannot be written.
void WriteResultFile(const nlohmann::json& result, const std::string& path);

}  // namespace vor
