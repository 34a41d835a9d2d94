// Gaussian elimination of the amplitude system.

#include "fit/linear_system.h"

#include <cmath>
#include <utility>

namespace vor {

unsigned SolveLinearSystem(int n, AugmentedMatrix& a, LinearSolution& solution, LinearSolution& saved) {
  const int rhs = kMaxLinearUnknowns;
  unsigned dropped = 0;
  for (int i = 0; i < n; ++i) {
    int pivot = -1;
    for (int r = i; r < n; ++r) {
      if (std::abs(a[r][i]) >= 1e-8) {
        pivot = r;
        break;
      }
    }
    if (pivot < 0) {
      // The rows below have nothing left in this column, so eliminating it
      // changes none of them; the row becomes x_i = 0.
      dropped |= 1u << i;
      for (int c = i + 1; c < n; ++c) a[i][c] = 0;
      a[i][i] = 1;
      a[i][rhs] = 0;
      continue;
    }
    if (pivot != i) std::swap(a[pivot], a[i]);
    const double p = a[i][i];
    for (int c = i; c < n; ++c) a[i][c] /= p;
    a[i][rhs] /= p;
    for (int r = i + 1; r < n; ++r) {
      const double factor = a[r][i];
      if (std::abs(factor) <= 1e-8) continue;
      for (int c = i; c < n; ++c) a[r][c] -= factor * a[i][c];
      a[r][rhs] -= factor * a[i][rhs];
    }
  }
  for (int i = n - 2; i >= 0; --i) {
    double sum = a[i][rhs];
    for (int l = i + 1; l < n; ++l) sum -= a[i][l] * a[l][rhs];
    a[i][rhs] = sum;
  }
  for (int i = 0; i < n; ++i) solution[i] = a[i][rhs];
  for (int i = n; i < kMaxLinearUnknowns; ++i) solution[i] = saved[i];
  saved = solution;
  return dropped;
}

}  // namespace vor
