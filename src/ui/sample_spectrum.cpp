#include "ui/sample_spectrum.h"

#include <cmath>
#include <random>

#include "base/text.h"

namespace vor::ui {

std::vector<double> SampleSpectrumCounts(const SampleSpectrumShape& s) {
  const double sigma = s.fwhm / (2 * std::sqrt(2 * std::log(2.0)));
  double total = 0;
  for (const auto& c : s.components) total += c.first;
  std::mt19937 random(s.seed);
  std::vector<double> counts;
  for (int channel = 1; channel <= s.channels; ++channel) {
    const double t = (channel - s.zero) * s.calibration;
    double density = 0;  // per ns
    for (const auto& [intensity, tau] : s.components) {
      const double arg = (sigma * sigma / tau - t) / (std::sqrt(2.0) * sigma);
      const double exponent = sigma * sigma / (2 * tau * tau) - t / tau;
      density += intensity / total / tau * 0.5 * std::exp(exponent) * std::erfc(arg);
    }
    const double mean = s.background + s.area * density * s.calibration;
    std::poisson_distribution<long long> draw(mean);
    counts.push_back(static_cast<double>(draw(random)));
  }
  return counts;
}

std::string SampleSpectrumFile(const SampleSpectrumShape& shape, const std::string& title) {
  std::string text = title + "\r\n" + Str(shape.calibration, 0, 6) + "\r\n0\r\n0\r\n";
  const std::vector<double> counts = SampleSpectrumCounts(shape);
  for (std::size_t i = 0; i < counts.size(); ++i)
    text += Str(static_cast<long long>(counts[i]), 0) + ((i + 1) % 10 == 0 ? "\r\n" : " ");
  return text + "\r\n";
}

}  // namespace vor::ui
