#pragma once
// Non-negative least squares on the normal equations: minimises
// 1/2 x^T H x - b^T x over x >= 0 for a symmetric positive (semi)definite H,
// by the active-set method of Lawson and Hanson in the form of Bro and de Jong
// (1997), which works on H = A^T A and b = A^T y instead of A. A distribution's
// grid is small (some hundred points) and its channels many, so the products
// are formed once and every solve after that costs only the grid's size.

#include <Eigen/Dense>

namespace vor {

struct NnlsResult {
  Eigen::VectorXd X;
  int Iterations = 0;    // outer (variable-adding) steps
  bool Converged = true; // false: the iteration limit (3 n) ended it
};

// `start` (may be empty) is a feasible point whose positive entries form the
// first passive set: a warm start from a neighbouring problem. The tolerance of
// the optimality test is relative to the largest |b|.
NnlsResult SolveNnls(const Eigen::MatrixXd& h, const Eigen::VectorXd& b, const Eigen::VectorXd& start = {});

}  // namespace vor
