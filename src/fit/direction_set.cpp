/*
 * Keeps S, the inverse of the images' Gram matrix, in step with the directions, so that it is
 * never inverted afresh. Add borders S with the products of the new image and the held ones, and
 * Remove eliminates one row and column. S is indexed through Count(), the number of directions, so
 * both build the new matrix before they change the lists.
 */
#include "fit/direction_set.h"

#include <algorithm>
#include <cmath>

#include "base/wide_loops.h"

namespace vor {

double Dot(std::span<const double> a, std::span<const double> b) {
  double s = 0;
  for (std::size_t i = 0; i < a.size(); ++i) s += a[i] * b[i];
  return s;
}

VOR_WIDE_LOOPS void Dots(const std::vector<std::vector<double>>& rows, std::span<const double> b,
                         std::span<double> out) {
  const std::size_t count = rows.size(), m = b.size();
  for (std::size_t at = 0; at < count; at += 4) {
    const std::size_t n = std::min<std::size_t>(4, count - at);
    const double* r[4];
    // A short last group repeats its last row to fill the four places: with five rows, the second
    // group reads row 4 four times and writes one result.
    for (std::size_t i = 0; i < 4; ++i) r[i] = rows[at + std::min(i, n - 1)].data();
    // Four dot products side by side, each summed in its own order.
    Double4 s = {};
    for (std::size_t i = 0; i < m; ++i) {
      const Double4 ri = {r[0][i], r[1][i], r[2][i], r[3][i]};
      s += ri * b[i];
    }
    for (std::size_t i = 0; i < n; ++i) out[at + i] = s[i];
  }
}

double ClampedSum(std::span<const double> f) {
  double s = 0;
  for (double v : f) {
    const double a = std::min(std::fabs(v), 1e16);
    s += a * a;
  }
  return s;
}

void DirectionSet::Clear() {
  dirs_.clear();
  images_.clear();
  s_.clear();
}

void DirectionSet::Add(std::vector<double> d, std::vector<double> g) {
  const int k = Count();
  std::vector<double> v(k), u(k, 0.0);
  Dots(images_, g, v);
  for (int i = 0; i < k; ++i)
    for (int j = 0; j < k; ++j) u[i] += S(i, j) * v[j];
  double c;
  if (guard_ == PivotGuard::AddTiny) {
    c = 1.0 / (1.0 - Dot(v, u) + 1e-30);
  } else {
    // The 1 is the squared length of g, hence the need for unit images. With one held image, S = 1
    // and v = 0.6, u is 0.6 and c = 1 / 0.64 = 1.5625; the new S has 1.5625 on its diagonal and
    // -0.9375 beside it.
    c = 1.0 - Dot(v, u);
    c = (c == 0.0) ? 1e10 : 1.0 / c;
  }
  const std::size_t n = static_cast<std::size_t>(k) + 1;
  std::vector<double> next(n * n);
  for (int i = 0; i < k; ++i) {
    for (int j = 0; j < k; ++j) next[i * n + j] = S(i, j) + c * u[i] * u[j];
    next[i * n + k] = -c * u[i];
    next[k * n + i] = -c * u[i];
  }
  next[k * n + k] = c;
  s_ = std::move(next);
  dirs_.push_back(std::move(d));
  images_.push_back(std::move(g));
}

void DirectionSet::Remove(int t) {
  const int k = Count();
  const double stt = S(t, t);
  std::vector<double> next;
  next.reserve(static_cast<std::size_t>(k - 1) * (k - 1));
  for (int i = 0; i < k; ++i) {
    if (i == t) continue;
    for (int j = 0; j < k; ++j) {
      if (j == t) continue;
      const double corr = stt != 0.0 ? S(i, t) * S(t, j) / stt : 0.0;
      next.push_back(S(i, j) - corr);
    }
  }
  s_ = std::move(next);
  dirs_.erase(dirs_.begin() + t);
  images_.erase(images_.begin() + t);
}

}  // namespace vor
