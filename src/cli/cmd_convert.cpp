// vor convert IN -o OUT: writes a spectrum file of a spectrometer's own format
// (Maestro .Spe, ORTEC .Chn, text with # comments, HydraHarp/PicoHarp ASCII
// histograms, CSV) as a spectrum file of Vor's own format. What was read, and
// where the channel width came from, goes to stderr.

#include <cmath>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "base/error.h"
#include "cli/commands.h"
#include "io/file_bytes.h"
#include "io/foreign_spectrum.h"
#include "io/spectrum.h"

namespace vor::cli {
namespace {

struct ConvertOptions {
  std::string In;
  std::string Out;
  std::optional<SpectrumFormat> Format;
  double Calibration = 0;
  std::optional<int> Curve;
  std::string Channels;
  std::optional<std::string> Title;
  double Key = 0;
};

std::string FormatList() {
  std::string list;
  for (const std::string& name : FormatNames()) list += (list.empty() ? "" : ", ") + name;
  return list;
}

// The format to read IN in: the one asked for, else the one the file shows.
SpectrumFormat FormatToRead(const ConvertOptions& o, const std::string& bytes, const ForeignReadOptions& read) {
  const SpectrumFormat format = ChooseSpectrumFormat(o.In, bytes, read);
  if (format != SpectrumFormat::Native) return format;
  if (read.Format) throw UsageError("--format own: " + o.In + " is then a Vor spectrum file; there is nothing to convert");
  std::string reason;
  try {
    ReadSpectrumFile(o.In, ThirdHeader::Number);
  } catch (const IoError& e) {
    reason = e.reason();
  }
  if (!reason.empty()) {
    throw IoError(o.In, "is in none of the formats vor convert knows by their marks (give --format: " +
                            FormatList() + "); as a Vor spectrum file: " + reason);
  }
  throw IoError(o.In, "is a Vor spectrum file already");
}

int RunConvert(const ConvertOptions& o) {
  if (SameFile(o.Out, o.In)) throw UsageError("--output: " + o.Out + " is the file being converted");
  if (o.Title && o.Title->find_first_of("\r\n") != std::string::npos)
    throw UsageError("--title: one line, no line breaks");
  if (!std::isfinite(o.Key)) throw UsageError("--key: a finite number");

  const std::string bytes = ReadSpectrumBytes(o.In);
  ForeignReadOptions read;
  read.Calibration = o.Calibration;
  read.Curve = o.Curve;
  read.Format = o.Format;
  if (const std::optional<ChannelRange> range = ParseChannelRange(o.Channels, "--channels")) {
    read.FirstChannel = range->First;
    read.LastChannel = range->Last;
  }
  const ForeignSpectrum s = ReadForeignSpectrum(o.In, bytes, FormatToRead(o, bytes, read), read);
  // What is written must read back: a width the file states is held to the reader's limits too.
  RefuseCalibrationOutsideLimits(o.In, s.Calibration);
  // The text is whole before the file is opened: it is written whole or not at all.
  WriteOutput(o.Out, NativeSpectrumText(o.Title.value_or(s.Title), s.Calibration, o.Key, s.Counts));
  std::cerr << "vor convert: " << o.In << ": " << s.Description << '\n';
  return kOk;
}

const bool registered = RegisterCommand(
    "convert", "Writes a spectrometer's file (.Spe, .Chn, text, HydraHarp/PicoHarp, CSV) as a Vor spectrum file",
    [](CLI::App& sub) {
      auto o = std::make_shared<ConvertOptions>();
      sub.add_option("IN", o->In, "the spectrometer's file")->required();
      sub.add_option("-o,--output", o->Out, "spectrum file to write (\"-\": stdout)")->required();
      AddCalibrationOption(sub, o->Calibration);
      sub.add_option("--curve", o->Curve, "the file's own number of the curve to take (default: the first)")
          ->transform(DecimalWhole());
      sub.add_option("--channels", o->Channels, "the channels FIRST:LAST to take, from 1 (default: all)");
      sub.add_option("--title", o->Title, "title line (default: the file's name and its header fields)");
      sub.add_option("--key", o->Key, "key value of the spectrum (default 0)");
      AddFormatOption(sub, o->Format);
      return [o] { return RunConvert(*o); };
    });

}  // namespace
}  // namespace vor::cli
