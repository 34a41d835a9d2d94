#pragma once
// The complementary error function in the three forms the channel kernel uses,
// and the correction table that ties the fast form to the accurate one.
//
// The kernel never calls these per channel: it evaluates one of them at the
// first boundary of a run and advances the exponential factor by recurrence
// (see resolution.cpp). They are public so tests can check each form.

#include <array>

namespace vor {

// Coefficients of the grid form: E(x) = exp(-(kGridAlpha x + kGridBeta x^2)),
// polynomial kPoly0 - kPoly1 x.
inline constexpr double kGridAlpha = 1.1283791;
inline constexpr double kGridBeta = 0.6366197;
inline constexpr double kPoly0 = 0.1027726;
inline constexpr double kPoly1 = 0.019128447;

inline constexpr int kErfcTableEntries = 202;  // index 0..201
using ErfcTable = std::array<double, kErfcTableEntries>;

// Chebyshev-fitted erfc, good to about 1.2e-7 relative everywhere.
double ReferenceErfc(double x);

// The cheap rational form exp(-x(0.6366197x + 1.1283791))(1 - x^3(0.1027726 -
// 0.019128447x)) for x < 3.9, else 0.
double RationalErfc(double x);

// T[i] = (RationalErfc(x) - ReferenceErfc(x)) / E(x) at x = 0.02 (i - 1),
// x grown by repeated addition; T[0] = T[1].
void BuildErfcCorrectionTable(ErfcTable& table);

// E(x) = exp(-(1.1283791 x + 0.6366197 x^2)), the factor the grid form and the
// recurrences share.
double GridFactor(double x);

// The bracket of the grid form, so erfc(x) = GridFactor(x) * GridBracket(x)
// for 0 <= x < 3.98; 0 once the table index reaches 200.
double GridBracket(const ErfcTable& table, double x);

// Table-corrected erfc for 0 <= x below about 4.
double GridErfc(const ErfcTable& table, double x);

// Three-term asymptotic series for large x; the bracket alone (without
// exp(-x^2)) is AsymptoticBracket.
double AsymptoticBracket(double x);
double AsymptoticErfc(double x);

// exp that returns 0 when |arg| > 86, as every exponential of the kernel.
double KernelExp(double arg);

}  // namespace vor
