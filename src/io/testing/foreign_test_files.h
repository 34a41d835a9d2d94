#pragma once
// For tests only: spectrometers' files written from the formats' published
// descriptions (ORTEC's file structure manual for .Spe and .Chn, PicoQuant's
// ASCII export of histograms), holding counts the test chooses.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace vor::testing {

// A lifetime spectrum's shape in whole counts: flat background, a rise at
// `peak`, then two exponential decays; deterministic.
inline std::vector<double> ShapedCounts(int channels, int peak = 60, double height = 5000) {
  std::vector<double> c(static_cast<std::size_t>(channels));
  for (int k = 0; k < channels; ++k) {
    const double t = k - peak;
    double v = 12;
    if (t >= -2) v += height * (0.7 * std::exp(-std::max(t, 0.0) / 6) + 0.3 * std::exp(-std::max(t, 0.0) / 25)) *
                      (t < 0 ? 0.5 : 1);
    c[static_cast<std::size_t>(k)] = std::floor(v);
  }
  return c;
}

inline std::string CountText(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.0f", v);
  return buf;
}

// Maestro's ASCII .Spe: "$NAME:" blocks, $DATA: with the first and last channel
// numbers, then one right-aligned count per line. `mcaCal` is the $MCA_CAL line
// of coefficients and unit ("" for no $MCA_CAL block).
inline std::string MaestroSpe(const std::vector<double>& counts, const std::string& mcaCal,
                              const std::string& id = "Cu reference", int firstChannel = 0) {
  std::string s = "$SPEC_ID:\r\n" + id + "\r\n$SPEC_REM:\r\nDET# 1\r\nDETDESC# MCB 129\r\n$DATE_MEA:\r\n"
                  "03/19/2019 10:22:01\r\n$MEAS_TIM:\r\n3600 3612\r\n$DATA:\r\n" +
                  std::to_string(firstChannel) + " " +
                  std::to_string(firstChannel + static_cast<int>(counts.size()) - 1) + "\r\n";
  for (double c : counts) {
    char line[32];
    std::snprintf(line, sizeof line, "%8.0f\r\n", c);
    s += line;
  }
  s += "$ROI:\r\n0\r\n$PRESETS:\r\nLive Time\r\n3600\r\n0\r\n";
  if (!mcaCal.empty()) s += "$MCA_CAL:\r\n3\r\n" + mcaCal + "\r\n";
  return s;
}

// ORTEC's binary .Chn: a 32-byte header (-1, MCA and segment numbers, start
// seconds, real and live time in 20 ms ticks, "DDMMMYY*" date with "1" for the
// 2000s, "HHMM" time, channel offset, channel count), 32-bit counts, and the
// 512-byte trailer (-101, energy calibration, descriptions at 256 and 320).
inline std::string OrtecChn(const std::vector<double>& counts, const std::string& sample = "Cu reference",
                            int statedChannels = -1) {
  std::string b;
  const auto put16 = [&b](int v) {
    b += static_cast<char>(v & 0xFF);
    b += static_cast<char>((v >> 8) & 0xFF);
  };
  const auto put32 = [&b](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b += static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  put16(-1);
  put16(1);
  put16(1);
  b += "07";
  put32(180'600);
  put32(180'000);
  b += "19MAR191";
  b += "1022";
  put16(0);
  put16(statedChannels >= 0 ? statedChannels : static_cast<int>(counts.size()));
  for (double c : counts) put32(static_cast<std::uint32_t>(c));
  std::string trailer(512, '\0');
  trailer[0] = static_cast<char>(-101 & 0xFF);
  trailer[1] = static_cast<char>((-101 >> 8) & 0xFF);
  trailer[320] = static_cast<char>(sample.size());
  trailer.replace(321, sample.size(), sample);
  return b + trailer;
}

// The HydraHarp/PicoHarp ASCII histogram export: "#label" lines, each followed
// by a line of values (one per curve), "#counts", then one row per channel with
// one count per curve, separated by tabs.
inline std::string PicoQuantHistogram(const std::vector<std::vector<double>>& curves,
                                      const std::vector<int>& curveNumbers, const std::string& nsPerBin,
                                      int statedChannels = -1, const char* widthLabel = "#ns/bin") {
  const std::size_t n = curves.front().size();
  std::string s = "#HydraHarp 400  Histogram Data\t\t\t2019-03-19 10:22:01\r\n#channels per curve\r\n" +
                  std::to_string(statedChannels >= 0 ? statedChannels : static_cast<int>(n)) +
                  "\r\n#display curve no.\r\n";
  std::string numbers, blocks, widths;
  for (std::size_t k = 0; k < curves.size(); ++k) {
    numbers += std::to_string(curveNumbers[k]) + "\t";
    blocks += "0\t";
    widths += nsPerBin + "\t";
  }
  s += numbers + "\r\n#memory block no.\r\n" + blocks + "\r\n" + widthLabel + "\r\n" + widths + "\r\n#counts\r\n";
  for (std::size_t i = 0; i < n; ++i) {
    for (const auto& curve : curves) s += CountText(curve[i]) + "\t";
    s += "\r\n";
  }
  return s;
}

// Two columns "channel counts" (or one of counts) with "#" header lines, as the
// digital spectrometers' software writes them.
inline std::string ColumnText(const std::vector<double>& counts, const std::string& header, bool channelColumn,
                              int firstChannel = 0) {
  std::string s = header;
  for (std::size_t i = 0; i < counts.size(); ++i) {
    if (channelColumn) s += std::to_string(firstChannel + static_cast<int>(i)) + "\t";
    s += CountText(counts[i]) + "\n";
  }
  return s;
}

// CSV with a header row: "Channel,Counts" rows.
inline std::string Csv(const std::vector<double>& counts, char sep = ',') {
  std::string s = std::string("Channel") + sep + "Counts\r\n";
  for (std::size_t i = 0; i < counts.size(); ++i) s += std::to_string(i + 1) + sep + CountText(counts[i]) + "\r\n";
  return s;
}

}  // namespace vor::testing
