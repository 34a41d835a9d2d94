// Gaussian elimination of the amplitude system.

#include "fit/linear_system.h"

#include <cmath>
#include <utility>

namespace vor {

bool SolveLinearSystem(int n, AugmentedMatrix& a, LinearSolution& solution, LinearSolution& saved,
                       CalcOutput& out) {
  const int rhs = kMaxLinearUnknowns;
  for (int i = 0; i < n; ++i) {
    int pivot = -1;
    for (int r = i; r < n; ++r) {
      if (std::abs(a[r][i]) >= 1e-8) {
        pivot = r;
        break;
      }
    }
    if (pivot < 0) {
      out.PostLine("singular matrix");
      solution = saved;
      return false;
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
  return true;
}

}  // namespace vor
