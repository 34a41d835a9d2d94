// vor info SPECTRUM: what the reader finds in a spectrum file and the starting
// estimates the parameter editor would take from it.

#include <iostream>
#include <string>

#include "base/text.h"
#include "cli/commands.h"
#include "io/spectrum.h"
#include "json/result_file.h"
#include "params/workspace.h"

namespace vor::cli {
namespace {

void PrintInfo(const std::string& path, const ForeignReadOptions& read, std::ostream& out) {
  Workspace ws;
  NewParameterSet(ws.Working, false);
  const std::string source = LoadCommandSpectrum(ws, path, std::nullopt, read, true);
  const TParamRecord& r = ws.Working;
  const SpectrumSummary& s = ws.Summary;
  const auto row = [&out](const char* label, const std::string& value) {
    std::string padded = label;
    padded.resize(18, ' ');
    out << padded << EscapeControls(value) << '\n';
  };
  row("File:", path);
  if (!source.empty()) row("Read as:", source);
  row("Title:", r.SpectrumTitle.text());
  row("Variance factor:", Str(ws.Spectrum.VarianceFactor, 0, 4));
  row("Calibration:", Str(r.Calibr, 0, 6) + " ns/channel");
  row("Key value:", Str(r.KeyValue, 0, 4));
  row("Channels:", std::to_string(r.NbChan));
  // Counts are held plus 1; the peak is shown as the file has it.
  row("Peak:", Str(s.PeakCount - 1, 0, 0) + " counts at channel " + std::to_string(s.PeakChannel));
  // The fit, the report and the record hold it as read, each count plus 1.
  row("Background:", Str(s.Background, 0, 2) + " counts/channel (as read, count + 1; measured " +
                         Str(s.Background - 1, 0, 2) + "), mean of the last 20 channels");
  row("Zero:", Str(s.ZeroEstimate, 0, 0) + " (peak channel - 2)");
  // The resolution's FWHM as the editor and the automatic search start from it.
  row("FWHM:", s.NoPeak.empty() ? Str(s.FwhmEstimate, 0, 4) + " ns (resolution estimate)" : "no peak: " + s.NoPeak);
}

// The same as PrintInfo, for programs: numbers as numbers, counts as read (each
// plus 1, the fit's convention) beside the measured ones.
nlohmann::json InfoJson(const std::string& path, const ForeignReadOptions& read) {
  Workspace ws;
  NewParameterSet(ws.Working, false);
  const std::string source = LoadCommandSpectrum(ws, path, std::nullopt, read, true);
  const TParamRecord& r = ws.Working;
  const SpectrumSummary& s = ws.Summary;
  return {{"file", path},
          {"read_as", source.empty() ? nlohmann::json() : nlohmann::json(source)},
          {"title", r.SpectrumTitle.text()},
          {"variance_factor", ws.Spectrum.VarianceFactor},
          {"calibration", r.Calibr},
          {"key_value", r.KeyValue},
          {"channels", r.NbChan},
          {"peak_channel", s.PeakChannel},
          {"peak_counts", s.PeakCount - 1},
          {"background", s.Background},
          {"background_measured", s.Background - 1},
          {"zero", s.ZeroEstimate},
          {"fwhm", s.NoPeak.empty() ? nlohmann::json(s.FwhmEstimate) : nlohmann::json()},
          {"no_peak", s.NoPeak.empty() ? nlohmann::json() : nlohmann::json(s.NoPeak)}};
}

const bool registered = RegisterCommand(
    "info", "Shows a spectrum file's header, peak and starting estimates", [](CLI::App& sub) {
      auto path = std::make_shared<std::string>();
      auto read = std::make_shared<ForeignReadOptions>();
      auto json = std::make_shared<bool>(false);
      AddSpectrumOptions(sub, *path, *read);
      sub.add_flag("--json", *json, "the same as a JSON object on stdout");
      return [path, read, json] {
        if (*json) {
          WriteOutput(kStdoutPath, ResultFileText(InfoJson(*path, *read)));
          return static_cast<int>(kOk);
        }
        PrintInfo(*path, *read, std::cout);
        return static_cast<int>(kOk);
      };
    });

}  // namespace
}  // namespace vor::cli
