#pragma once
// The small linear system of the amplitudes and the background (at most 9 unknowns).

#include <array>

#include "fit/run_control.h"

namespace vor {

inline constexpr int kMaxLinearUnknowns = 9;

// Augmented matrix: row i holds the 9 coefficients of equation i in columns 0..8
// and its right-hand side in column 9 (only the first n columns of each row are
// read besides the right-hand side).
using AugmentedMatrix = std::array<std::array<double, kMaxLinearUnknowns + 1>, kMaxLinearUnknowns>;
using LinearSolution = std::array<double, kMaxLinearUnknowns>;

// Solves the n x n system by elimination with the first acceptable pivot of each
// column (magnitude >= 1e-8, not the largest: the rows are ordered so that the
// amplitudes come first). The matrix is destroyed. On success the solution is
// copied into `saved`. Without an acceptable pivot it posts "singular matrix",
// returns the saved solution of the last successful call and gives false.
bool SolveLinearSystem(int n, AugmentedMatrix& a, LinearSolution& solution, LinearSolution& saved,
                       CalcOutput& out);

}  // namespace vor
