#include "series/series_spectra.h"

namespace vor {

const SpectrumFileData& SeriesSpectra::Read(const std::string& path) {
  {
    std::lock_guard lock(mutex_);
    if (const auto it = read_.find(path); it != read_.end()) return *it->second;
  }
  // Read outside the lock, so that threads read different files side by side;
  // of two reads of one file the first stored wins.
  auto data = std::make_unique<SpectrumFileData>(ReadSpectrumFile(path, ThirdHeader::SkipLine, foreign_));
  std::lock_guard lock(mutex_);
  return *read_.try_emplace(path, std::move(data)).first->second;
}

void LoadSeriesSpectrum(Workspace& ws, const std::string& path, SeriesSpectra* spectra,
                        const ForeignReadOptions& foreign) {
  if (spectra != nullptr) {
    LoadSeriesData(ws, path, spectra->Read(path));
  } else {
    LoadSeriesFile(ws, path, foreign);
  }
}

}  // namespace vor
