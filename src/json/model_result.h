#pragma once
// The physical model's block of a fit result in JSON: "trapping" (two- and
// three-state), "diffusion" or "etla", taken from the written-back record (ETLA
// quantities in the user's forms). The result file adds it beside the
// ordinary components; a record without a model adds nothing. The names are
// those of the parameter file, each value with its "dev_" beside it.

#include <nlohmann/json.hpp>

#include "params/record.h"

namespace vor {

// The key of the record's model block ("trapping", "diffusion", "etla"), or
// nullptr for a record without a model.
const char* ModelResultKey(const TParamRecord& r);

// The block itself; an empty object without a model.
nlohmann::json ModelResultBlock(const TParamRecord& r);

// Adds the block under its key to `result` (an object); nothing without a model.
void AddModelResult(nlohmann::json& result, const TParamRecord& r);

}  // namespace vor
