#pragma once
// The state one analysis works on: the working and previous records and the
// spectrum vectors. Each window copy, command or test owns its own Workspace,
// so nothing here is global and fits can run side by side.

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "params/record.h"

namespace vor {

// A channel vector: element k is channel k, element 0 is no channel, and spare
// elements follow the last channel.
using VecType = std::vector<double>;

// Spectra have at most this many channels.
inline constexpr int kMaxChannels = 51200;

// What the editor and the range selection need to know of a spectrum just read.
struct SpectrumSummary {
  double Background = 0;        // mean of the last 20 channels
  double PeakCount = 0;
  int PeakChannel = 0;          // first channel holding the peak count
  double ZeroEstimate = 0;      // peak channel - 2
  double BackgrLowerBound = 0;  // -3 x background
  double FwhmEstimate = 0;      // ns; the resolution's FWHM estimated from the peak, 0 without one
  std::string NoPeak;           // why the spectrum has no usable peak; empty when it has one
};

struct SpectrumVectors {
  VecType Counts;      // count + 1 per channel, as read
  VecType CountsCopy;  // untouched copy for the fit and the series
  double VarianceFactor = 1.0;
  int NbChannels = 0;  // n: channels 1..n hold the spectrum
};

struct Workspace {
  TParamRecord Working = ZeroRecord();
  TParamRecord Previous = ZeroRecord();
  SpectrumVectors Spectrum;
  SpectrumSummary Summary;
  std::string SpectrumFile = "None";
  std::string ActiveBase = "None";
  ModelKind CurrentModel = ModelKind::None;  // the program's model, not the record's flags
  bool HasPrevious = false;                  // a calculation has ended since start
};

}  // namespace vor
