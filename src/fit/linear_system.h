#pragma once
// The small linear system of the amplitudes and the background (at most 9 unknowns).

#include <array>


namespace vor {

inline constexpr int kMaxLinearUnknowns = 9;

// Augmented matrix: row i holds the 9 coefficients of equation i in columns 0..8
// and its right-hand side in column 9 (only the first n columns of each row are
// read besides the right-hand side).
using AugmentedMatrix = std::array<std::array<double, kMaxLinearUnknowns + 1>, kMaxLinearUnknowns>;
using LinearSolution = std::array<double, kMaxLinearUnknowns>;

// Solves the n x n system by elimination with the first acceptable pivot of each
// column (magnitude >= 1e-8, not the largest: the rows are ordered so that the
// amplitudes come first). The matrix is destroyed; the solution is copied into
// `saved`, whose entries from n on fill the rest of `solution`. An unknown whose
// column has no acceptable pivot (a curve that is 0 over the range, or one the
// unknowns before it already give) is dropped with its equation: it is 0 in
// the solution and bit i of the returned mask is set (0: every unknown solved).
unsigned SolveLinearSystem(int n, AugmentedMatrix& a, LinearSolution& solution, LinearSolution& saved);

}  // namespace vor
