#pragma once
// The direction set of Powell's sum-of-squares method, shared by the spectrum
// minimiser and the series minimiser: search directions d_t with their
// residual images g_t of unit length, and S = (G^T G)^-1 of the images, kept
// up to date by bordering (a new direction) and downdating (a removed one).

#include <limits>
#include <span>
#include <vector>

namespace vor {

double Dot(std::span<const double> a, std::span<const double> b);

// out[t] = Dot(rows[t], b) for every row, bit for bit, with four sums running
// side by side (a long sum waits on each addition in turn).
void Dots(const std::vector<std::vector<double>>& rows, std::span<const double> b, std::span<double> out);

// The sum of squares a line search compares: each residual capped at 1e16, so
// an overflowing trial point still compares as very bad instead of NaN.
double ClampedSum(std::span<const double> f);

// One point kept by a line search.
struct KeptPoint {
  std::vector<double> X;
  std::vector<double> F;
  double Sum = std::numeric_limits<double>::infinity();
  double Alpha = 0;
  bool Valid = false;
};

class DirectionSet {
 public:
  // How a new image that depends on the held ones is kept finite: the spectrum
  // fit replaces an exactly singular pivot by 1e10, the series search adds 1e-30
  // to every pivot. Both are kept as the two methods have them.
  enum class PivotGuard { ExactZeroToLarge, AddTiny };

  explicit DirectionSet(PivotGuard guard = PivotGuard::ExactZeroToLarge) : guard_(guard) {}

  int Count() const { return static_cast<int>(dirs_.size()); }
  const std::vector<double>& Dir(int t) const { return dirs_[t]; }
  const std::vector<double>& Image(int t) const { return images_[t]; }
  const std::vector<std::vector<double>>& Images() const { return images_; }
  double S(int i, int j) const { return s_[static_cast<std::size_t>(i) * Count() + j]; }

  void Clear();
  // Appends d with its unit-length image g, bordering S.
  void Add(std::vector<double> d, std::vector<double> g);
  // Takes direction t out: S' = S - S(.,t) S(t,.) / S(t,t) on the other indices.
  void Remove(int t);

 private:
  PivotGuard guard_;
  std::vector<std::vector<double>> dirs_;
  std::vector<std::vector<double>> images_;
  std::vector<double> s_;  // Count() x Count(), row by row
};

}  // namespace vor
