#include "io/resolution_estimate.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace vor {
namespace {

using ::testing::HasSubstr;

// Survival of an exponential of lifetime tau through a Gaussian of the given
// FWHM, written independently of the estimator (plain erfc forms; the
// arguments stay small enough here).
double Survival(double t, double tau, double fwhm) {
  const double sigma = fwhm / (2 * std::sqrt(2 * std::log(2.0)));
  const double prompt = 0.5 * std::erfc(t / (sigma * std::sqrt(2.0)));
  const double arg = (sigma / tau - t / sigma) / std::sqrt(2.0);
  return prompt + 0.5 * std::exp(0.5 * (sigma / tau) * (sigma / tau) - t / tau) * std::erfc(arg);
}

struct Decay {
  double Tau, Share;
};

// Expected counts (plus 1, as read) of `area` annihilations with time zero at
// channel `zero`, over `channels` channels of width `w`, on a flat background.
VecType Spectrum(const std::vector<Decay>& decays, double fwhm, double w, double zero, int channels, double area,
                 double background) {
  VecType c(static_cast<std::size_t>(channels) + 20, 0.0);
  for (int k = 1; k <= channels; ++k) {
    double v = background + 1;
    for (const Decay& d : decays)
      v += area * d.Share * (Survival((k - zero) * w, d.Tau, fwhm) - Survival((k + 1 - zero) * w, d.Tau, fwhm));
    c[k] = v;
  }
  return c;
}

TEST(ResolutionEstimate, NoiseFreePeaksGiveTheResolutionNotThePeakWidth) {
  struct Case {
    const char* Name;
    std::vector<Decay> Decays;
    double Fwhm, W, Zero;
    int Channels;
    double Tolerance;  // relative
  };
  // One exponential is the fitted shape itself; mixtures and long components
  // are what the step and the short window absorb.
  const Case cases[] = {
      {"one exponential", {{0.2, 1}}, 0.25, 0.025, 100.3, 1000, 0.002},
      {"short lifetime, wide resolution", {{0.1, 1}}, 0.35, 0.025, 100.3, 1000, 0.005},
      {"three components", {{0.16, 0.55}, {0.40, 0.35}, {2.5, 0.10}}, 0.28, 0.025, 100.3, 1000, 0.03},
      {"fine channels, zero far into the file", {{0.2, 0.6}, {0.45, 0.4}}, 0.22, 0.005, 2000.4, 8192, 0.03},
      {"coarse channels, narrow resolution", {{0.3, 0.7}, {2.0, 0.3}}, 0.15, 0.05, 40.7, 600, 0.03},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const VecType counts = Spectrum(c.Decays, c.Fwhm, c.W, c.Zero, c.Channels, 1e7, 10);
    const ResolutionEstimate e = EstimateResolution(counts, c.Channels, c.W);
    EXPECT_TRUE(e.NoPeak.empty()) << e.NoPeak;
    EXPECT_NEAR(e.Fwhm, c.Fwhm, c.Tolerance * c.Fwhm);
    EXPECT_NEAR(e.Background, 11, 0.5);
  }
}

TEST(ResolutionEstimate, SpectraWithoutAPeakSaySo) {
  struct Case {
    const char* Name;
    std::vector<double> Counts;  // as in the file
    const char* Reason;
  };
  std::vector<double> noisy(2000);
  // A flat level of 100 with deterministic scatter of +-4 standard deviations.
  for (std::size_t k = 0; k < noisy.size(); ++k) noisy[k] = 100 + 40 * std::sin(0.7 * static_cast<double>(k));
  const Case cases[] = {
      {"all zero", std::vector<double>(500, 0.0), "every count is 0 or below"},
      {"all negative", std::vector<double>(500, -3.0), "every count is 0 or below"},
      {"flat", std::vector<double>(500, 50.0), "does not stand out of the background"},
      {"flat with noise", noisy, "does not stand out of the background"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    VecType v(1, 0.0);
    for (double x : c.Counts) v.push_back(x + 1);
    v.resize(v.size() + 20, 0.0);
    const ResolutionEstimate e = EstimateResolution(v, static_cast<int>(c.Counts.size()), 0.025);
    EXPECT_THAT(e.NoPeak, HasSubstr(c.Reason));
    EXPECT_EQ(e.Fwhm, 0);
  }
}

TEST(ResolutionEstimate, APeakAtTheFileStartOrOneChannelWideIsStillAPeak) {
  // Time zero before the first channel: the flank is cut, the decay is there.
  const VecType cut = Spectrum({{0.3, 1}}, 0.25, 0.025, -2.0, 800, 1e6, 5);
  const ResolutionEstimate a = EstimateResolution(cut, 800, 0.025);
  EXPECT_TRUE(a.NoPeak.empty());
  EXPECT_GT(a.Fwhm, 0);
  EXPECT_TRUE(std::isfinite(a.Fwhm));

  // A single spike: narrower than a channel, but a peak.
  VecType spike(1044, 11.0);
  spike[0] = 0;
  spike[500] = 1e6;
  const ResolutionEstimate b = EstimateResolution(spike, 1024, 0.025);
  EXPECT_TRUE(b.NoPeak.empty());
  EXPECT_LT(b.Fwhm, 0.025);
}

}  // namespace
}  // namespace vor
