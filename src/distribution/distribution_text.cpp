// The distribution's report lines and CSV table.

#include "distribution/distribution_text.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "base/text.h"

namespace vor {

namespace {

using Cells = std::vector<std::string>;

// Characters on the screen: UTF-8 continuation bytes take no column.
std::size_t Columns(const std::string& s) {
  return static_cast<std::size_t>(std::count_if(s.begin(), s.end(), [](char c) {
    // The top two bits of a continuation byte are 10, so masking with 0xC0 leaves 0x80; a two-byte
    // character such as C3 A9 counts once, for its lead byte. The cast keeps the test independent
    // of whether char is signed.
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// Every cell right-aligned in its column, each column as wide as its widest
// cell (heads included), two blanks between columns, none at a line's end.
std::vector<std::string> AlignedColumns(const std::vector<Cells>& rows) {
  // The widths need a full pass of their own before any line is built: the padding below is an
  // unsigned difference, and it cannot wrap only because width[c] is already the maximum over all
  // rows. Rows may differ in length; the vector grows to the longest.
  std::vector<std::size_t> width;
  for (const Cells& row : rows) {
    if (width.size() < row.size()) width.resize(row.size(), 0);
    for (std::size_t c = 0; c < row.size(); ++c) width[c] = std::max(width[c], Columns(row[c]));
  }
  std::vector<std::string> lines;
  for (const Cells& row : rows) {
    std::string line;
    for (std::size_t c = 0; c < row.size(); ++c) {
      if (c) line += "  ";
      line += std::string(width[c] - Columns(row[c]), ' ') + row[c];
    }
    // For a line of blanks alone find_last_not_of gives npos, and npos + 1 wraps to 0, so the
    // whole line is erased. Rows ending in empty cells, like the upper head of the peak table,
    // rely on this trimming.
    line.erase(line.find_last_not_of(' ') + 1);
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace

std::string PeakWidthRange(const DistributionPeak& p) {
  // Three significant digits of the smaller, the same decimals for both.
  const double low = std::min(p.SdTauQuarterWeight, p.SdTauFourfoldWeight);
  // A smaller width of 0.412 has floor(log10) = -1 and gets 3 decimals; 12.3 gets 1, and 2500
  // would give -1, clamped to 0. Zero and non-finite values are caught first, since their
  // logarithm has no usable integer part, and take 4 decimals.
  const int decimals =
      low > 0 && std::isfinite(low) ? std::clamp(2 - static_cast<int>(std::floor(std::log10(low))), 0, 8) : 4;
  return Str(p.SdTauQuarterWeight, 0, decimals) + " to " + Str(p.SdTauFourfoldWeight, 0, decimals);
}

// The grid must not be empty, as its front and back are read unconditionally. Lines carry no line
// ends, and an empty string stands for a blank line between blocks.
std::vector<std::string> DistributionReportLines(const DistributionResult& d) {
  std::vector<std::string> lines;
  lines.push_back("Lifetime distribution: " + std::to_string(d.Tau.size()) + " lifetimes from " +
                  GeneralNumber(d.Tau.front(), 4) + " to " + GeneralNumber(d.Tau.back(), 4) + " ns, channels " +
                  std::to_string(d.FirstChan) + " to " + std::to_string(d.LastChan));
  lines.push_back("Regularisation: " + GeneralNumber(d.Regularization, 4) +
                  (d.AutomaticRegularization ? " (automatic)" : " (as given)") + ", effective parameters " +
                  Str(d.EffectiveParameters, 0, 2));
  lines.push_back(std::string("Fit variance: ") + Str(d.FitVariance, 0, 4) + " (" + StatisticName(d.Statistic) +
                  "), sum of squares " + Str(d.Chisq, 0, 2));
  lines.push_back("Source contribution " + Str(d.SourceContr, 0, 3) + " % (as held), background " +
                  Str(d.Background, 0, 3) + " counts per channel (" + (d.FreeBackground ? "solved" : "as held") +
                  "); sample area " + Str(d.SampleArea, 0, 0) + " counts");
  lines.push_back("Zero " + Str(d.Zero, 0, 4) + " channels, FWHM x " + Str(d.FwhmScale, 0, 5) + " (" +
                  (d.FreeResolution ? "refined" : "as held") + ")");
  lines.push_back("Band and deviations from " + std::to_string(d.Resamplings) + " Poisson resamplings");
  lines.push_back("");
  // The width at a quarter and four times the weight sits by the width itself.
  std::vector<Cells> peaks{{"", "", "", "", "", "sd(tau)/ns at", ""},
                           {"Peak", "centroid/ns", "area/%", "sd(ln tau)", "sd(tau)/ns", "1/4 and 4 x weight", "mode/ns"}};
  // Peaks are numbered from 1 in the order of d.Peaks; the hole table below repeats these numbers.
  for (std::size_t k = 0; k < d.Peaks.size(); ++k) {
    const DistributionPeak& p = d.Peaks[k];
    peaks.push_back({std::to_string(k + 1), FormatWithDeviation(p.Centroid, p.DevCentroid),
                     FormatWithDeviation(p.Area, p.DevArea), FormatWithDeviation(p.SdLogTau, p.DevSdLogTau),
                     FormatWithDeviation(p.SdTau, p.DevSdTau), PeakWidthRange(p), Str(p.Mode, 0, 4)});
  }
  for (std::string& line : AlignedColumns(peaks)) lines.push_back(std::move(line));

  std::vector<Cells> holes{{"Peak", "R(centroid)/nm", "mean R/nm", "sd R/nm", "mean V/nm3", "sd V/nm3"}};
  for (std::size_t k = 0; k < d.Peaks.size(); ++k) {
    const DistributionPeak& p = d.Peaks[k];
    // Skipped peaks still use up their number, so if only the third peak is ortho-positronium its
    // row is labelled 3, matching the table above.
    if (!p.OrthoPositronium) continue;
    Cells row{std::to_string(k + 1)};
    // The order of these values must follow the heads of the hole table.
    for (double v : {p.RadiusAtCentroid, p.MeanRadius, p.SdRadius, p.MeanVolume, p.SdVolume})
      row.push_back(Str(v, 0, 4));
    holes.push_back(std::move(row));
  }
  // The head row is always present, so the block appears only when at least one peak added a row.
  if (holes.size() > 1) {
    lines.push_back("");
    lines.push_back("o-Ps holes (Tao-Eldrup, spherical, dR = 0.1656 nm)");
    for (std::string& line : AlignedColumns(holes)) lines.push_back(std::move(line));
  }
  return lines;
}

std::string DistributionCsv(const DistributionResult& d) {
  std::string out =
      "tau_ns,amplitude,density_pct_per_ln_tau,band_low,band_high,band_sd,radius_nm,radius_density_pct_per_nm,"
      "volume_nm3,volume_density_pct_per_nm3\n";
  const auto number = [](double x) { return GeneralNumber(x, 8); };
  // The radius and volume vectors cover only the long-lifetime tail of the grid, so they are
  // aligned at its end: with 80 lifetimes and 30 radii, row 50 takes radius 0. Without radii
  // firstOps equals the grid size and every row leaves those columns blank. All four vectors are
  // read with the same index and must be equally long.
  const std::size_t firstOps = d.Tau.size() - d.Radius.size();
  for (std::size_t j = 0; j < d.Tau.size(); ++j) {
    out += number(d.Tau[j]) + ',' + number(d.Amplitude[j]) + ',' + number(d.Density[j]) + ',' +
           number(d.BandLow[j]) + ',' + number(d.BandHigh[j]) + ',' + number(d.BandSd[j]) + ',';
    if (j >= firstOps) {
      const std::size_t k = j - firstOps;
      out += number(d.Radius[k]) + ',' + number(d.RadiusDensity[k]) + ',' + number(d.Volume[k]) + ',' +
             number(d.VolumeDensity[k]);
    } else {
      // The six leading fields already end in a comma, so three more make four empty fields and
      // keep every row at the header's ten columns.
      out += ",,,";
    }
    out += '\n';
  }
  return out;
}

}  // namespace vor
