#pragma once
// Sums over a range kept in four partial sums, so that consecutive additions
// need not wait on each other (and the compiler may use vectors). Their
// rounding differs from that of a plain loop.

namespace vor {

// sum of x[k] y[k] (y null: of x[k]) for k = 0..n-1.
inline double Sum4(const double* x, const double* y, int n) {
  double s[4] = {0, 0, 0, 0};
  int k = 0;
  if (y) {
    for (; k + 3 < n; k += 4)
      for (int i = 0; i < 4; ++i) s[i] += x[k + i] * y[k + i];
    for (; k < n; ++k) s[0] += x[k] * y[k];
  } else {
    for (; k + 3 < n; k += 4)
      for (int i = 0; i < 4; ++i) s[i] += x[k + i];
    for (; k < n; ++k) s[0] += x[k];
  }
  return (s[0] + s[1]) + (s[2] + s[3]);
}

}  // namespace vor
