// The elimination of the amplitude system: first acceptable pivot, saved solution.

#include "fit/linear_system.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vor {
namespace {

class RecordingOutput final : public CalcOutput {
 public:
  void PostLine(std::string_view text) override { Lines.emplace_back(text); }
  std::vector<std::string> Lines;
};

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
    RecordingOutput out;
    const int n = static_cast<int>(c.X.size());
    EXPECT_TRUE(SolveLinearSystem(n, a, x, saved, out)) << c.Name;
    for (int i = 0; i < n; ++i) {
      EXPECT_NEAR(x[i], c.X[i], 1e-7) << c.Name << " " << i;
      EXPECT_EQ(saved[i], x[i]) << c.Name;
    }
    EXPECT_TRUE(out.Lines.empty()) << c.Name;
  }
}

TEST(SolveLinearSystem, SingularMatrixPostsLineAndReturnsTheSavedSolution) {
  AugmentedMatrix a = Make({{1, 2, 3}, {2, 4, 6}});
  LinearSolution x{}, saved{};
  saved[0] = 7;
  saved[1] = -3;
  RecordingOutput out;
  EXPECT_FALSE(SolveLinearSystem(2, a, x, saved, out));
  ASSERT_EQ(out.Lines.size(), 1u);
  EXPECT_EQ(out.Lines[0], "singular matrix");
  EXPECT_EQ(x[0], 7);
  EXPECT_EQ(x[1], -3);
  EXPECT_EQ(saved[0], 7);
}

}  // namespace
}  // namespace vor
