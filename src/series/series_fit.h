#pragma once
// The series' fitter of one file: the spectrum read as a series file, the plain
// single-spectrum fit of the record's free parameters, and the results written
// back. Each call works on a workspace and fit of its own, so files can be fitted
// on several threads at once.

#include "io/foreign_spectrum.h"
#include "series/series_run.h"
#include "series/series_spectra.h"

namespace vor {

class ModelSeriesFitter final : public SeriesFitter {
 public:
  ModelSeriesFitter() = default;
  // `foreign`: how files of spectrometers' formats are read (their width when
  // they state none).
  explicit ModelSeriesFitter(ForeignReadOptions foreign) : foreign_(std::move(foreign)) {}
  // Takes every file from `spectra` (the run's files, read once), which must
  // outlive the fitter.
  explicit ModelSeriesFitter(SeriesSpectra& spectra) : spectra_(&spectra) {}

  SeriesFileFit Fit(const std::string& path, TParamRecord& r, const SeriesFitOptions& options,
                    RunControl& control) override;

 private:
  ForeignReadOptions foreign_;
  SeriesSpectra* spectra_ = nullptr;
};

}  // namespace vor
