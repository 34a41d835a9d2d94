// The Tao-Eldrup relation against hand-computed and published values, and the
// Jacobians against numerical derivatives.

#include "distribution/tao_eldrup.h"

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

namespace vor {
namespace {

TEST(TaoEldrup, LifetimeMatchesTheFormulaWorkedByHand) {
  // R = 0.3 nm: R0 = 0.4656, x = 0.644330, sin(2 pi x) = -0.787570,
  // lambda = 2 (1 - 0.644330 - 0.125346) = 0.460650 /ns.
  EXPECT_NEAR(TaoEldrupLifetime(0.3), 1 / 0.460650, 2e-5);
  EXPECT_DOUBLE_EQ(TaoEldrupLifetime(0.0), 0.5);
  // R = dR: x = 1/2, sin(pi) = 0, lambda = 1, tau = 1 ns exactly.
  EXPECT_NEAR(TaoEldrupLifetime(kTaoEldrupLayer), 1.0, 1e-12);
}

// Pairs quoted in the literature for the spherical relation with dR = 0.1656 nm
// (2 ns for a hole of about 0.29 nm and 0.1 nm^3, 3 ns for 0.36 nm, 5 ns for
// 0.47 nm), and the exact point tau(dR) = 1 ns.
TEST(TaoEldrup, RadiusMatchesPublishedValues) {
  struct Case {
    double Tau, Radius, Tolerance;
  };
  for (const Case& c : {Case{1.0, 0.1656, 1e-6}, Case{2.0, 0.29, 0.01}, Case{2.17, 0.300, 0.001},
                        Case{3.0, 0.36, 0.01}, Case{5.0, 0.47, 0.01}}) {
    EXPECT_NEAR(TaoEldrupRadius(c.Tau), c.Radius, c.Tolerance) << c.Tau;
    EXPECT_NEAR(TaoEldrupLifetime(TaoEldrupRadius(c.Tau)), c.Tau, 1e-9) << c.Tau;
  }
  EXPECT_NEAR(SphereVolume(TaoEldrupRadius(2.0)), 0.1, 0.01);
  EXPECT_EQ(TaoEldrupRadius(0.4), 0.0);
  EXPECT_EQ(TaoEldrupRadius(0.5), 0.0);
  EXPECT_EQ(TaoEldrupRadius(1e12), kTaoEldrupMaxRadius);
}

TEST(TaoEldrup, JacobiansAreTheDerivatives) {
  for (double r : {0.1, 0.25, 0.4, 0.8}) {
    const double h = 1e-6;
    const double slope = (TaoEldrupLifetime(r + h) - TaoEldrupLifetime(r - h)) / (2 * h);
    EXPECT_NEAR(TaoEldrupSlope(r), slope, 1e-6 * slope) << r;
    // f_R dR = f_ln(tau) d ln tau.
    const double dlog = (std::log(TaoEldrupLifetime(r + h)) - std::log(TaoEldrupLifetime(r - h))) / (2 * h);
    EXPECT_NEAR(LogTauDensityToRadius(3.0, r), 3.0 * dlog, 1e-6 * dlog) << r;
    EXPECT_NEAR(LogTauDensityToVolume(3.0, r), 3.0 * dlog / (4 * std::numbers::pi * r * r), 1e-5) << r;
  }
  EXPECT_NEAR(SphereVolume(0.3), 0.113097, 1e-6);
}

}  // namespace
}  // namespace vor
