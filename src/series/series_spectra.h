#pragma once
// The spectra of one series run, each file read once: the calibration check and
// every fit of the run (a simultaneous series fits each file many times) take
// the same counts and header, so a file that changes during the run cannot be
// fitted unchecked.

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "io/foreign_spectrum.h"
#include "io/spectrum.h"

namespace vor {

class SeriesSpectra {
 public:
  SeriesSpectra() = default;
  // `foreign`: how files of spectrometers' formats are read.
  explicit SeriesSpectra(ForeignReadOptions foreign) : foreign_(std::move(foreign)) {}

  // The file as read the first time it was asked for (as a series file:
  // ThirdHeader::SkipLine); raises IoError when that first read fails. Safe
  // from several threads; the reference lives as long as the object.
  const SpectrumFileData& Read(const std::string& path);

 private:
  ForeignReadOptions foreign_;
  std::mutex mutex_;
  std::map<std::string, std::unique_ptr<SpectrumFileData>> read_;
};

// Loads the series file `path` into `ws`: as `spectra` read it when given,
// else read now with `foreign`.
void LoadSeriesSpectrum(Workspace& ws, const std::string& path, SeriesSpectra* spectra,
                        const ForeignReadOptions& foreign);

}  // namespace vor
