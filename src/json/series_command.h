#pragma once
// A series as the front ends run it: the primary spectrum read and fitted from a
// parameter file, the series settings given as keys (global, fixed), then the
// series run over every file, one record per file appended to the result base.

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/driver.h"
#include "base/error.h"
#include "io/foreign_spectrum.h"
#include "series/series_run.h"
#include "series/series_settings.h"

namespace vor {

// A key that names no row of the set, or one given both as global and fixed.
class SeriesKeyError : public VorError {
 public:
  using VorError::VorError;
};

struct SeriesKeys {
  std::vector<std::string> Globals;  // common to all files and fitted
  std::vector<std::string> Fixed;    // kept at the primary fit's value for all files
};

// Applies the parameter file `doc` (named `path`) to the primary spectrum
// loaded in `ws` as for a primary spectrum (CalcMode::Primary) and checks the keys
// against the accepted set. Raises ParamsFileError, ParamsRefusedError and
// SeriesKeyError.
void AcceptSeriesStart(Workspace& ws, const nlohmann::json& doc, const std::string& path, const SeriesKeys& keys);

// Reads the primary spectrum `primary` into `ws` (a fresh workspace), then
// AcceptSeriesStart. Raises IoError besides.
void PrepareSeries(Workspace& ws, const std::string& primary, const nlohmann::json& doc, const std::string& path,
                   const SeriesKeys& keys);

struct SeriesSteps {
  CalcOutcome Outcome;
  bool PrimaryEnded = false;  // the outcome is the primary fit's: the series never started
  SeriesSettings Settings;    // as the keys set them at the series' OK
  SeriesRunResult Result;
};

// How RunSeriesSteps runs the series besides its files and keys.
struct SeriesStepsOptions {
  int Jobs = 1;                 // files fitted side by side
  CalcOutput* Table = nullptr;  // the series table; the job's host when null
  ForeignReadOptions Foreign;   // how spectrometers' files are read
  // Told of a fit's warnings as its result is kept: the primary fit's first
  // (`primary` true), then every file's in file order.
  std::function<void(const std::string& file, bool primary, const std::vector<FitWarning>& warnings)> Warned;
};

// On the job PrepareSeries made ready (its ActiveBase the result base): fits the
// primary spectrum, creates the base when missing, and runs the series over
// `files`. Raises SeriesKeyError when the settings refuse the keys.
SeriesSteps RunSeriesSteps(CalcJob& job, const std::vector<std::string>& files, const SeriesKeys& keys,
                           const SeriesStepsOptions& options);

}  // namespace vor
