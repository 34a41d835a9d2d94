#pragma once
// Spectrum data files: reading them into the workspace.
//
// A file holds a title line, an optional variance factor (only when the title
// starts with "_"), the calibration (ns per channel), the key value, a third
// header number and then the counts of channels 1, 2, 3, ... separated by any
// white space. Every count is stored increased by 1.
//
// The readers never change the spectrum vectors unless the whole file was read;
// a failure raises IoError naming the file ("File not found", "Invalid numeric
// input at line 7", and the refusals of too long and too short spectra).
//
// A file of a spectrometer's format (io/foreign_spectrum.h) is read in that
// format instead, as if it had been converted: its counts end with a line
// break. Which format a file is in is decided by one rule, ChooseSpectrumFormat,
// for every command, the window program and the Python module.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "io/foreign_spectrum.h"
#include "params/workspace.h"

namespace vor {

// Fewest channels a spectrum may have: the background estimate averages the last 20.
inline constexpr int kMinChannels = 21;

// The calibrations (ns per channel) a spectrum may have: from a femtosecond
// channel to a microsecond one. Outside them a file holds no lifetime spectrum.
inline constexpr double kMinCalibration = 1e-6;
inline constexpr double kMaxCalibration = 1000;

// The largest file a spectrum is read from: 51200 channels of text in two
// columns of long numbers, with room for generous headers (spectrometers' files
// of up to 65536 channels, of which a range is taken, fit as well). A larger
// file is refused by its size before it is loaded.
inline constexpr std::size_t kMaxSpectrumFileBytes = std::size_t{8} << 20;
// The most lines a spectrum text may have: the text readers keep a few words a line.
inline constexpr std::size_t kMaxTextLines = 262144;

// Whether a calibration (ns per channel) lies within kMinCalibration..kMaxCalibration
// (false for NaN), and those limits as every refusal words them: "from 1e-06 to 1000".
bool CalibrationWithinLimits(double calibration);
std::string CalibrationLimitsText();

// Refuses (IoError naming `name`) a calibration outside kMinCalibration..kMaxCalibration.
void RefuseCalibrationOutsideLimits(const std::string& name, double calibration);

// The bytes of a spectrum file, refused by its size above kMaxSpectrumFileBytes.
std::string ReadSpectrumBytes(const std::string& path);

// What in a text says it was written by another program, not in the program's
// own format, each as a message shows it ("its first line begins with \"#\""):
// a first line that begins with "#", holds only numbers or names columns;
// header lines that hold two numbers each; first rows that begin with channel
// numbers counting by one. Empty when there is none.
std::vector<std::string> ForeignTextSigns(std::string_view bytes);

// The format a file is read in, the one rule of every reader: `options.Format`
// when given; else the program's own when its reader accepts the file and it
// has no sign of a foreign text; else the foreign format it reads in. A file
// with signs of a foreign text that the own reader accepts is read in the
// foreign format when that reads it and the own reading's calibration is a
// whole number (a count or a channel number, no channel width); otherwise it is
// refused with a message naming both readings and --format. UTF-16 text and
// texts of more than kMaxTextLines lines are refused.
SpectrumFormat ChooseSpectrumFormat(const std::string& path, const std::string& bytes,
                                    const ForeignReadOptions& options);

// What the third header line is to the reader: a number that must convert (the
// single-spectrum readers) or a line skipped whatever it holds (series files).
enum class ThirdHeader { Number, SkipLine };

// A spectrum file as read, before anything is put into the workspace.
struct SpectrumFileData {
  std::string Title;            // line 1, at most 255 bytes
  double VarianceFactor = 1.0;  // from line 2 when the title starts with "_"
  double Calibration = 0;       // ns per channel
  double KeyValue = 0;
  // The m values read, each plus 1, at 1..m; element 0 is no channel. The last
  // one is the empty 0 of the end of the file: after a final line break it is
  // read as such, and a file whose last count has none gets it added, so that
  // this count stays a channel.
  std::vector<double> Values;
  // How a file of another format was read ("Maestro .Spe, channels 1..4096 of
  // 4096, 0.0125 ns per channel from --calibration"); empty for the own format.
  std::string Source;

  int ValuesRead() const { return static_cast<int>(Values.size()) - 1; }
};

// Reads a spectrum file in the format ChooseSpectrumFormat gives; the own
// format by the number rule: white space (codes below 33) is
// skipped, the end of the file reads as 0, otherwise a token of at most 64
// characters must be a decimal real number. Refuses more than kMaxChannels count
// values, fewer than kMinChannels channels and calibrations outside
// kMinCalibration..kMaxCalibration. A UTF-8 byte order mark before the title is
// dropped. `foreign` says how a file of another format is read (its channel
// width when it states none).
SpectrumFileData ReadSpectrumFile(const std::string& path, ThirdHeader third, const ForeignReadOptions& foreign = {});

// ChooseSpectrumFormat without a format asked for.
SpectrumFormat SpectrumFormatOf(const std::string& path, const std::string& bytes);

// A spectrum given as values instead of a file: `counts` are channels 1..N as
// measured. Refused as a file of the same content would be (IoError naming
// `name`): fewer than kMinChannels or more than kMaxChannels channels, a count,
// calibration or variance factor that is not finite, a calibration or variance
// factor of 0 or below, a calibration outside kMinCalibration..kMaxCalibration,
// a title with a line break. The title is cut to 255 bytes.
SpectrumFileData SpectrumFromValues(const std::string& name, std::string title, double varianceFactor,
                                    double calibration, double keyValue, const std::vector<double>& counts);

// Computes the background, peak and zero estimates and the resolution estimate
// (FWHM in ns, or the reason there is no usable peak; see resolution_estimate.h)
// of channels 1..n of `counts` (count + 1 per channel).
SpectrumSummary Summarize(const VecType& counts, int n, double calibration);

// A channel range chosen by the user (the whole spectrum when none is given).
struct ChannelRange {
  int First = 0;
  int Last = 0;
};

// What the range window needs of a file just read, and what its OK stores.
struct PendingSpectrum {
  int NbChannels = 0;  // n
  std::string Title;
  double Calibration = 0;
  double KeyValue = 0;
  std::string Source;  // as in SpectrumFileData
};

// LoadSpectrumFile's reading part: SpectrumFile and DataFile := path, reads the
// file, sizes Counts (n + 20 elements, channels 1..n), computes the summary and
// applies the same-file rule against the previous record. The record's range,
// calibration, key value and title are not touched: AcceptSpectrumRange writes
// them once the range is chosen.
PendingSpectrum ReadSpectrumForRange(Workspace& ws, const std::string& path, const ForeignReadOptions& foreign = {});

// The range window's OK: SpectrumFile := DataFile; NbChan, FirstChan, LastChan,
// Calibr, SpectrumTitle and KeyValue := those of the file just read.
void AcceptSpectrumRange(Workspace& ws, const PendingSpectrum& read, const ChannelRange& range);

// Both steps: reads the file and accepts `range`, by default channels 1..n.
void LoadSpectrumFile(Workspace& ws, const std::string& path, std::optional<ChannelRange> range = {},
                      const ForeignReadOptions& foreign = {});

// LoadSpectrumFile for a spectrum read already: `path` is its file (or "None").
void LoadSpectrumData(Workspace& ws, const std::string& path, SpectrumFileData data,
                      std::optional<ChannelRange> range = {});

// "Crrrent Data": reads the previous calculation's file again and takes its range,
// calibration, key value, title, background, zero and distortion from the
// previous record; the variance factor comes from the file. A file of another
// format that states no channel width is read with the previous calibration.
void ReloadCurrentSpectrum(Workspace& ws);

// Reads one file of a series: DataFile, SpectrumTitle, Calibr and KeyValue from
// the file; Counts and CountsCopy get m + 20 elements (channels 1..m, the last
// being the value after the last count); LastChan := m - 1 when it lies beyond
// that last count; TotalCounts := the sum of channels 1..m - 1.
void LoadSeriesFile(Workspace& ws, const std::string& path, const ForeignReadOptions& foreign = {});
// LoadSeriesFile for a file read already (as ReadSpectrumFile with ThirdHeader::SkipLine).
void LoadSeriesData(Workspace& ws, const std::string& path, const SpectrumFileData& data);

}  // namespace vor
