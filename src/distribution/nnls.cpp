// Lawson-Hanson active-set NNLS on the normal equations (Bro and de Jong).

#include "distribution/nnls.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace vor {

namespace {

// The unconstrained minimiser over the passive set; zero elsewhere. LDLT with
// pivoting, since columns of neighbouring lifetimes are nearly parallel.
Eigen::VectorXd PassiveSolution(const Eigen::MatrixXd& h, const Eigen::VectorXd& b, const std::vector<int>& passive) {
  const auto p = static_cast<Eigen::Index>(passive.size());
  Eigen::MatrixXd hp(p, p);
  Eigen::VectorXd bp(p);
  for (Eigen::Index i = 0; i < p; ++i) {
    bp(i) = b(passive[i]);
    for (Eigen::Index j = 0; j < p; ++j) hp(i, j) = h(passive[i], passive[j]);
  }
  const Eigen::VectorXd sp = hp.ldlt().solve(bp);
  Eigen::VectorXd s = Eigen::VectorXd::Zero(b.size());
  for (Eigen::Index i = 0; i < p; ++i) s(passive[i]) = std::isfinite(sp(i)) ? sp(i) : 0.0;
  return s;
}

}  // namespace

NnlsResult SolveNnls(const Eigen::MatrixXd& h, const Eigen::VectorXd& b, const Eigen::VectorXd& start) {
  const Eigen::Index n = b.size();
  NnlsResult r;
  r.X = Eigen::VectorXd::Zero(n);
  std::vector<bool> isPassive(static_cast<std::size_t>(n), false);
  if (start.size() == n) {
    for (Eigen::Index j = 0; j < n; ++j) {
      if (start(j) > 0) {
        r.X(j) = start(j);
        isPassive[static_cast<std::size_t>(j)] = true;
      }
    }
  }
  const double tol = 1e-12 * std::max(b.cwiseAbs().maxCoeff(), std::numeric_limits<double>::min()) *
                     static_cast<double>(n);
  auto passiveList = [&] {
    std::vector<int> p;
    for (Eigen::Index j = 0; j < n; ++j)
      if (isPassive[static_cast<std::size_t>(j)]) p.push_back(static_cast<int>(j));
    return p;
  };

  // Moves along x -> s until the first passive variable reaches 0, drops the
  // variables at 0 and solves again, until the passive solution is positive.
  auto feasibleSolve = [&] {
    for (int inner = 0; inner < 3 * n + 3; ++inner) {
      const std::vector<int> p = passiveList();
      if (p.empty()) return;
      const Eigen::VectorXd s = PassiveSolution(h, b, p);
      double step = 1.0;
      int limiting = -1;
      for (int j : p) {
        if (s(j) <= 0) {
          const double d = r.X(j) - s(j);
          const double t = d > 0 ? r.X(j) / d : 0.0;
          if (limiting < 0 || t < step) {
            step = std::min(step, t);
            limiting = j;
          }
        }
      }
      const bool positive = limiting < 0;
      if (positive) {
        r.X = s;
        return;
      }
      r.X += step * (s - r.X);
      // The variable that limited the step is at 0, others may be by rounding: they leave.
      r.X(limiting) = 0;
      for (int j : p) {
        if (r.X(j) <= 0) {
          r.X(j) = 0;
          isPassive[static_cast<std::size_t>(j)] = false;
        }
      }
    }
  };

  feasibleSolve();
  for (; r.Iterations < 3 * n; ++r.Iterations) {
    const Eigen::VectorXd w = b - h * r.X;
    Eigen::Index best = -1;
    double bestW = tol;
    for (Eigen::Index j = 0; j < n; ++j) {
      if (!isPassive[static_cast<std::size_t>(j)] && w(j) > bestW) {
        bestW = w(j);
        best = j;
      }
    }
    if (best < 0) return r;
    isPassive[static_cast<std::size_t>(best)] = true;
    feasibleSolve();
    // A variable that left again at once has a positive gradient only by
    // rounding: adding it again would cycle, so the point is the optimum.
    if (!isPassive[static_cast<std::size_t>(best)]) return r;
  }
  r.Converged = false;
  return r;
}

}  // namespace vor
