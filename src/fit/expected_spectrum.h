#pragma once
// The spectrum a parameter set predicts, as `vor simulate` writes it and the
// pull studies draw their counts around it.

#include "params/record.h"
#include "params/workspace.h"

namespace vor {

// `counts` annihilations over all components and all times, shared as the
// record's intensities say, through its resolution and channel integration,
// plus `background` counts per channel. Element k is channel k of
// 1..r.NbChan (element 0 unused, spare elements after); the record's range,
// zero and calibration are taken as they stand.
VecType ExpectedSpectrum(const TParamRecord& r, double counts, double background);

}  // namespace vor
