#pragma once
// The JSON document of a series run, for programs that read results: the
// settings (which keys were global, which fixed), the global values with their
// deviations and the correlation between them, and per file the result object
// of that file's fitted set, in file order.

#include <vector>

#include <nlohmann/json.hpp>

#include "params/record.h"
#include "series/series_run.h"
#include "series/series_settings.h"

namespace vor {

// `records` are the series' stored sets, one per file in file order (user
// form, as the base holds them). The global values and deviations are those the
// sets hold; the correlation comes from the simultaneous search's covariance of
// the parameters it varied, in its packing order (empty without globals).
nlohmann::json SeriesResultJson(const SeriesSettings& settings, const SeriesRunResult& run,
                                const std::vector<TParamRecord>& records);

}  // namespace vor
