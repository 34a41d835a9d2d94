// The elimination of the amplitude system: first acceptable pivot, saved solution, dropped unknowns.

#include "fit/linear_system.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vor {
namespace {

AugmentedMatrix Make(std::initializer_list<std::initializer_list<double>> rows) {
  AugmentedMatrix a{};
  int i = 0;
  for (auto row : rows) {
    std::vector<double> v(row);
    for (std::size_t c = 0; c + 1 < v.size(); ++c) a[i][c] = v[c];
    a[i][kMaxLinearUnknowns] = v.back();
    ++i;
  }
  return a;
}

TEST(SolveLinearSystem, SolvesAndSavesTheSolution) {
  struct Case {
    const char* Name;
    AugmentedMatrix A;
    std::vector<double> X;
  };
  const Case cases[] = {
      {"diagonal", Make({{2, 0, 4}, {0, 4, 2}}), {2.0, 0.5}},
      {"full 3x3", Make({{2, 1, -1, 8}, {-3, -1, 2, -11}, {-2, 1, 2, -3}}), {2.0, 3.0, -1.0}},
      // A first pivot below 1e-8 forces the exchange with the next row.
      {"tiny first pivot", Make({{1e-9, 1, 1}, {1, 1, 2}}), {1.0, 1.0}},
      {"one unknown", Make({{4, 2}}), {0.5}},
  };
  for (const Case& c : cases) {
    AugmentedMatrix a = c.A;
    LinearSolution x{}, saved{};
    const int n = static_cast<int>(c.X.size());
    EXPECT_EQ(SolveLinearSystem(n, a, x, saved), 0u) << c.Name;
    for (int i = 0; i < n; ++i) {
      EXPECT_NEAR(x[i], c.X[i], 1e-7) << c.Name << " " << i;
      EXPECT_EQ(saved[i], x[i]) << c.Name;
    }
  }
}

TEST(SolveLinearSystem, AnUnknownWithoutPivotIsDroppedAndTheOthersSolved) {
  struct Case {
    const char* Name;
    AugmentedMatrix A;
    int N;
    std::vector<double> X;
    unsigned Dropped;
  };
  const Case cases[] = {
      // The second curve is twice the first: the first carries the fit alone.
      {"dependent columns", Make({{1, 2, 3}, {2, 4, 6}}), 2, {3.0, 0.0}, 2u},
      // A curve that is 0 over the range, beside the background.
      {"a zero column", Make({{0, 0, 0, 0}, {0, 2, 1, 4}, {0, 1, 3, 7}}), 3, {0.0, 1.0, 2.0}, 1u},
      {"all zero", Make({{0, 0, 0}, {0, 0, 0}}), 2, {0.0, 0.0}, 3u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    AugmentedMatrix a = c.A;
    LinearSolution x{}, saved{};
    saved[c.N] = 7;  // beyond the system: taken from the saved solution
    EXPECT_EQ(SolveLinearSystem(c.N, a, x, saved), c.Dropped);
    for (int i = 0; i < c.N; ++i) EXPECT_NEAR(x[i], c.X[i], 1e-12) << i;
    EXPECT_EQ(x[c.N], 7);
    EXPECT_EQ(saved[0], x[0]);
  }
}

}  // namespace
}  // namespace vor
