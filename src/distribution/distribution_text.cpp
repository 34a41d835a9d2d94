// The distribution's report lines and CSV table.

#include "distribution/distribution_text.h"

#include <charconv>
#include <cstddef>

#include "base/text.h"

namespace vor {

std::string CNumber(double x, int digits) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::general, digits);
  return std::string(buf, r.ptr);
}

std::vector<std::string> DistributionReportLines(const DistributionResult& d) {
  std::vector<std::string> lines;
  lines.push_back("Lifetime distribution: " + std::to_string(d.Tau.size()) + " lifetimes from " +
                  CNumber(d.Tau.front(), 4) + " to " + CNumber(d.Tau.back(), 4) + " ns, channels " +
                  std::to_string(d.FirstChan) + " to " + std::to_string(d.LastChan));
  lines.push_back("Regularisation: " + CNumber(d.Regularization, 4) +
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
  lines.push_back("Peak  centroid/ns      area/%          sd(ln tau)       sd(tau)/ns       mode/ns");
  for (std::size_t k = 0; k < d.Peaks.size(); ++k) {
    const DistributionPeak& p = d.Peaks[k];
    std::string line = Str(static_cast<long long>(k + 1), 4) + "  ";
    auto cell = [&line](double v, double dev) {
      std::string t = FormatWithDeviation(v, dev);
      if (t.size() < 15) t.resize(15, ' ');
      line += t + "  ";
    };
    cell(p.Centroid, p.DevCentroid);
    cell(p.Area, p.DevArea);
    cell(p.SdLogTau, p.DevSdLogTau);
    cell(p.SdTau, p.DevSdTau);
    line += Str(p.Mode, 0, 4);
    lines.push_back(line);
  }
  if (!d.Peaks.empty()) {
    std::string line = "sd(tau)/ns at 1/4 and 4 x the weight:";
    for (std::size_t k = 0; k < d.Peaks.size(); ++k)
      line += (k ? "; " : " ") + std::to_string(k + 1) + ": " + CNumber(d.Peaks[k].SdTauQuarterWeight, 3) + " to " +
              CNumber(d.Peaks[k].SdTauFourfoldWeight, 3);
    lines.push_back(line);
  }
  bool header = false;
  for (std::size_t k = 0; k < d.Peaks.size(); ++k) {
    const DistributionPeak& p = d.Peaks[k];
    if (!p.OrthoPositronium) continue;
    if (!header) {
      lines.push_back("");
      lines.push_back("o-Ps holes (Tao-Eldrup, spherical, dR = 0.1656 nm)");
      lines.push_back("Peak  R(centroid)/nm  mean R/nm  sd R/nm  mean V/nm3  sd V/nm3");
      header = true;
    }
    lines.push_back(Str(static_cast<long long>(k + 1), 4) + "  " + Str(p.RadiusAtCentroid, 15, 4) + "  " +
                    Str(p.MeanRadius, 9, 4) + "  " + Str(p.SdRadius, 7, 4) + "  " + Str(p.MeanVolume, 10, 4) +
                    "  " + Str(p.SdVolume, 8, 4));
  }
  return lines;
}

std::string DistributionCsv(const DistributionResult& d) {
  std::string out =
      "tau_ns,amplitude,density_pct_per_ln_tau,band_low,band_high,band_sd,radius_nm,radius_density_pct_per_nm,"
      "volume_nm3,volume_density_pct_per_nm3\n";
  const std::size_t firstOps = d.Tau.size() - d.Radius.size();
  for (std::size_t j = 0; j < d.Tau.size(); ++j) {
    out += CNumber(d.Tau[j]) + ',' + CNumber(d.Amplitude[j]) + ',' + CNumber(d.Density[j]) + ',' +
           CNumber(d.BandLow[j]) + ',' + CNumber(d.BandHigh[j]) + ',' + CNumber(d.BandSd[j]) + ',';
    if (j >= firstOps) {
      const std::size_t k = j - firstOps;
      out += CNumber(d.Radius[k]) + ',' + CNumber(d.RadiusDensity[k]) + ',' + CNumber(d.Volume[k]) + ',' +
             CNumber(d.VolumeDensity[k]);
    } else {
      out += ",,,";
    }
    out += '\n';
  }
  return out;
}

}  // namespace vor
