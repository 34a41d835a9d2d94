#pragma once
// Request kind 5 (CalcMode::Series) for the driver: the series run on the job's
// working record. The settings are shown first, on the record the primary fit
// left; the window program shows its dialog there, the command line applies
// its keys. Then the Save command is made unavailable and the series runs; the
// driver's guard catches what ends it early, and the records already appended
// stay.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/driver.h"
#include "io/foreign_spectrum.h"
#include "series/series_run.h"

namespace vor {

// Brings the settings, just shown for the record, to their OK (a window runs its
// modal dialog here); returns the message that refuses them, or nothing. Without
// one, OK is pressed at once: every parameter local or as the record fixes it.
using SeriesSettingsStep = std::function<std::optional<std::string>(SeriesSettings&, TParamRecord&)>;

struct SeriesRequest {
  SeriesSettings Settings;
  SeriesSettingsStep ShowSettings;
  SeriesFitter* Fitter = nullptr;  // the model's fitter when null
  std::vector<std::string> Files;
  int Jobs = 1;
  CalcOutput* Table = nullptr;  // the series table; the job's host when null
  ForeignReadOptions Foreign;   // how spectrometers' files are read by the model's fitter
  // Told of each file's warnings once its result is stored (SeriesRunSetup::Warned).
  std::function<void(int j, const std::vector<FitWarning>& warnings)> Warned;

  // After the run. Result's block is known even when the run ended early.
  std::string Refusal;
  SeriesRunResult Result;
};

// The job's SeriesRun for `request`, which must outlive the job's run. The base
// is the workspace's active base; the temporary files go to the job's folder.
SeriesRunFn MakeSeriesRun(SeriesRequest& request);

}  // namespace vor
