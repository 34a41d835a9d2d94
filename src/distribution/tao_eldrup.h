#pragma once
// The Tao-Eldrup relation between the ortho-positronium pick-off lifetime and
// the radius of a spherical hole, and the Jacobians that carry a lifetime
// density over to radius and volume densities.
//
//   lambda(R) = 2 ns^-1 [1 - R/R0 + sin(2 pi R/R0) / (2 pi)],  R0 = R + dR,
//   tau(R) = 1/lambda(R),  dR = 0.1656 nm (the empirical electron layer).
//
// tau(0) = 0.5 ns, the spin-averaged lifetime in a vanishing hole, so only
// lifetimes above 0.5 ns have a radius; tau grows without bound with R.

namespace vor {

inline constexpr double kTaoEldrupLayer = 0.1656;   // dR, nm
inline constexpr double kTaoEldrupMinTau = 0.5;     // ns, tau(R = 0)
inline constexpr double kTaoEldrupMaxRadius = 50;   // nm; beyond, the relation is meaningless

// ns, for a radius in nm (R >= 0).
double TaoEldrupLifetime(double radius);

// nm, for a lifetime in ns above 0.5 ns (the inverse, by bisection to 1e-12
// nm); 0 for tau <= 0.5 ns, kTaoEldrupMaxRadius beyond its lifetime.
double TaoEldrupRadius(double tau);

// d tau / d R at R (ns per nm):
//   2 tau^2 (1 - cos(2 pi R/R0)) dR / R0^2.
double TaoEldrupSlope(double radius);

// A density per unit ln tau (any unit of amount) at the lifetime of radius R,
// as a density per nm of radius: f_R = f_ln(tau) (1/tau) d tau/d R.
double LogTauDensityToRadius(double densityPerLogTau, double radius);

// The same density per nm^3 of hole volume V = 4/3 pi R^3: f_V = f_R / (4 pi R^2).
double LogTauDensityToVolume(double densityPerLogTau, double radius);

// nm^3 of a sphere of radius R nm.
double SphereVolume(double radius);

}  // namespace vor
