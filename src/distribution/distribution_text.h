#pragma once
// The distribution as people and spreadsheets read it: the report's lines and
// the grid as comma-separated values. Numbers in C notation whatever the
// locale, so that a file reads alike everywhere.

#include <string>
#include <vector>

#include "distribution/distribution.h"

namespace vor {

// The summary: the weight, the fit variance, each peak with its deviations
// and, for ortho-positronium peaks, the hole radius and volume. The tables'
// columns are right-aligned, each as wide as its widest cell.
std::vector<std::string> DistributionReportLines(const DistributionResult& d);

// A peak's sd(tau) at a quarter and at four times the weight, to three
// significant digits of the smaller: "0.0838 to 0.1060".
std::string PeakWidthRange(const DistributionPeak& p);

// One header line, then one line per grid point: tau_ns, amplitude,
// density_pct_per_ln_tau, band_low, band_high, band_sd, radius_nm,
// radius_density_pct_per_nm, volume_nm3, volume_density_pct_per_nm3 (the last
// four empty at and below 0.5 ns). Lines end with LF.
std::string DistributionCsv(const DistributionResult& d);

}  // namespace vor
