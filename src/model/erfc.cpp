/*
 * Computes the complementary error function from a closed-form fit and a table of its deviations
 * from ReferenceErfc, or from an asymptotic series. BuildErfcCorrectionTable must fill the table
 * before GridBracket or GridErfc reads it.
 */
#include "model/erfc.h"

#include <cmath>

namespace vor {

double ReferenceErfc(double x) {
  const double z = std::fabs(x);
  const double t = 1.0 / (1.0 + 0.5 * z);
  const double y =
      t * std::exp(-z * z - 1.26551223 +
                   t * (1.00002368 +
                        t * (0.37409196 +
                             t * (0.09678418 +
                                  t * (-0.18628806 +
                                       t * (0.27886807 +
                                            t * (-1.13520398 +
                                                 t * (1.48851587 +
                                                      t * (-0.82215223 + t * 0.17087277)))))))));
  // Negative x uses the reflection erfc(-z) = 2 - erfc(z).
  return x >= 0 ? y : 2.0 - y;
}

double RationalErfc(double x) {
  if (x >= 3.9) return 0.0;
  return std::exp(-x * (kGridBeta * x + kGridAlpha)) * (1.0 - x * x * x * (kPoly0 - kPoly1 * x));
}

void BuildErfcCorrectionTable(ErfcTable& table) {
  double x = 0.0;
  for (int i = 1; i < kErfcTableEntries; ++i) {
    // Divided by the grid factor because GridBracket subtracts the entry before GridFactor
    // multiplies.
    table[i] = (RationalErfc(x) - ReferenceErfc(x)) / std::exp(-x * (kGridBeta * x + kGridAlpha));
    x += 0.02;
  }
  // GridBracket reads entry 0 for x just below zero; the copy keeps interpolation flat there.
  table[0] = table[1];
}

double GridFactor(double x) { return std::exp(-(kGridAlpha * x + kGridBeta * x * x)); }

double GridBracket(const ErfcTable& table, double x) {
  // x = 0.03 gives about 2.5, halfway between entries 2 (x = 0.02) and 3 (x = 0.04).
  const double pos = 50.0 * x + 1.0000001;
  // The negated test also sends NaN to 0, before the cast to int.
  if (!(pos < 200.0) || pos < 0.0) return 0.0;
  const int k = static_cast<int>(pos);
  const double phi = pos - k;
  return 1.0 - x * x * x * (kPoly0 - kPoly1 * x) - table[k] - phi * (table[k + 1] - table[k]);
}

double GridErfc(const ErfcTable& table, double x) { return GridFactor(x) * GridBracket(table, x); }

double AsymptoticBracket(double x) {
  const double r = 1.0 / (x * x);
  return (0.564189583547756 / x) * (1.0 - 0.5 * r * (1.0 - 1.5 * r * (1.0 - 2.5 * r)));
}

double AsymptoticErfc(double x) { return KernelExp(-x * x) * AsymptoticBracket(x); }

// Large positive arguments give 0 too, not a huge value.
double KernelExp(double arg) { return std::fabs(arg) > 86.0 ? 0.0 : std::exp(arg); }

}  // namespace vor
