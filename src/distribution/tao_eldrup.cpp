// The Tao-Eldrup relation and its Jacobians (see tao_eldrup.h).

#include "distribution/tao_eldrup.h"

#include <cmath>
#include <numbers>

namespace vor {

namespace {
constexpr double kTwoPi = 2 * std::numbers::pi;
}

double TaoEldrupLifetime(double radius) {
  // Runs from 0 at R = 0 towards 1 for large holes, so lambda falls from 2 per ns towards 0; the
  // layer keeps the divisor above 0 for R >= 0.
  const double x = radius / (radius + kTaoEldrupLayer);
  const double lambda = 2.0 * (1.0 - x + std::sin(kTwoPi * x) / kTwoPi);
  return 1.0 / lambda;
}

double TaoEldrupRadius(double tau) {
  // Written as a negation so that NaN also gives 0.
  if (!(tau > kTaoEldrupMinTau)) return 0.0;
  // With both ends excluded, the root lies between 0 and the largest radius, as the bisection
  // needs.
  if (tau >= TaoEldrupLifetime(kTaoEldrupMaxRadius)) return kTaoEldrupMaxRadius;
  // tau(R) rises monotonically (its slope is 2 tau^2 (1 - cos) dR/R0^2 >= 0).
  double lo = 0, hi = kTaoEldrupMaxRadius;
  // About 46 halvings bring 50 nm down to this width.
  while (hi - lo > 1e-12) {
    const double mid = 0.5 * (lo + hi);
    (TaoEldrupLifetime(mid) < tau ? lo : hi) = mid;
  }
  return 0.5 * (lo + hi);
}

double TaoEldrupSlope(double radius) {
  const double r0 = radius + kTaoEldrupLayer;
  const double tau = TaoEldrupLifetime(radius);
  return 2.0 * tau * tau * (1.0 - std::cos(kTwoPi * radius / r0)) * kTaoEldrupLayer / (r0 * r0);
}

double LogTauDensityToRadius(double densityPerLogTau, double radius) {
  return densityPerLogTau * TaoEldrupSlope(radius) / TaoEldrupLifetime(radius);
}

double LogTauDensityToVolume(double densityPerLogTau, double radius) {
  // Keeps the division by R squared from a zero radius; NaN gives 0 as well.
  if (!(radius > 0)) return 0.0;
  return LogTauDensityToRadius(densityPerLogTau, radius) / (4.0 * std::numbers::pi * radius * radius);
}

double SphereVolume(double radius) { return 4.0 / 3.0 * std::numbers::pi * radius * radius * radius; }

}  // namespace vor
