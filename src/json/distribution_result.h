#pragma once
// The JSON of a lifetime distribution, as `vor distribution --json` writes it
// and the Python module returns it: the grid with its densities and band, the
// peaks, the radius and volume densities, the residuals, and the discrete set
// the distribution was computed under.

#include <nlohmann/json.hpp>

#include "distribution/distribution.h"
#include "params/record.h"

namespace vor {

// `set` is the discrete set (ResultJson of it goes under "discrete").
nlohmann::json DistributionJson(const DistributionResult& d, const TParamRecord& set);

}  // namespace vor
