#pragma once
// Spectrum files written by the spectrometers' own software: Maestro .Spe
// (ASCII), ORTEC .Chn (binary), text in one or two columns with "#" comment
// lines, the HydraHarp and PicoHarp ASCII histogram export, and CSV. Each is
// read into the counts of one curve, a title that says where the file came
// from and the channel width, taken from the file where it states one.
//
// Which of them a file is in, and whether it is one of them at all, is decided
// by the spectrum reader (io/spectrum.h, ChooseSpectrumFormat).

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace vor {

enum class SpectrumFormat { Native, MaestroSpe, OrtecChn, ColumnText, PicoQuantHistogram, Csv };

// The format's name as messages show it ("Maestro .Spe").
const char* FormatName(SpectrumFormat format);

// The short names of --format: "own", "spe", "chn", "text", "histogram", "csv".
const char* FormatKey(SpectrumFormat format);
std::optional<SpectrumFormat> FormatOfName(std::string_view name);
std::vector<std::string> FormatNames();

// The open dialog's filters for these files, in Qt's "Name (*.a *.b)" form.
std::vector<std::string> ForeignSpectrumFilters();

// How a file of another format is read.
struct ForeignReadOptions {
  // The format to read the file in (--format); none: as the file shows.
  std::optional<SpectrumFormat> Format;
  // ns per channel; 0: the width the file states (it must state one). A width
  // given here wins over the file's own.
  double Calibration = 0;
  // The file's own curve number (HydraHarp and PicoHarp); none: the first curve.
  std::optional<int> Curve;
  // The channels taken, counted from 1 over the file's channels; 0: the first
  // and the last.
  int FirstChannel = 0;
  int LastChannel = 0;
};

// A file that states no channel width, read without one: the caller may ask for
// the width and read it again.
class NoChannelWidthError : public IoError {
 public:
  NoChannelWidthError(const std::string& path, SpectrumFormat format, const std::string& reason)
      : IoError(path, reason), format_(format) {}
  // The format the file was read in.
  SpectrumFormat format() const { return format_; }

 private:
  SpectrumFormat format_;
};

struct ForeignSpectrum {
  SpectrumFormat Format = SpectrumFormat::Native;
  std::string Title;          // the file's name and its own header fields
  double Calibration = 0;     // ns per channel
  std::vector<double> Counts; // the channels taken, as the file holds them; channel 1 at [0]
  // How it was read, for messages: "HydraHarp/PicoHarp ASCII histogram, curve 1,
  // channels 1..1024 of 1024, 0.004 ns per channel as the file states (#ns/bin)".
  std::string Description;
  std::string WidthSource;    // "#ns/bin", "$MCA_CAL", ... or "--calibration"
};

// The format whose marks `bytes` carries: a .Spe or .Chn name, or content that
// no file of the program's own format has. Says nothing of whether the program's
// own reader would accept the file; io/spectrum.h decides that first.
std::optional<SpectrumFormat> MarkedForeignFormat(const std::string& path, std::string_view bytes);

// Reads the file's bytes as `format` (not Native). Raises IoError naming `path`
// when the content is not what the format says (a channel count the data do not
// hold, a .Chn shorter than its header, a curve the file does not have), when
// fewer than 21 or more than 51200 channels are taken, and NoChannelWidthError
// when neither the file nor `options` give a width.
ForeignSpectrum ReadForeignSpectrum(const std::string& path, std::string_view bytes, SpectrumFormat format,
                                    const ForeignReadOptions& options);

// The text of a spectrum file of the program's own format: the title (the
// variance factor line follows a title starting with "_", which would otherwise
// take the next line for one; only such a title can carry a factor other than
// 1), the calibration, the key value, 0, then the counts ten to a line, every
// line ended by CR LF.
std::string NativeSpectrumText(const std::string& title, double calibration, double keyValue,
                               std::span<const double> counts, double varianceFactor = 1);

}  // namespace vor
