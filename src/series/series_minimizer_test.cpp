#include "series/series_minimizer.h"
#include "series/testing/series_test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <regex>
#include <vector>

namespace vor {
namespace {

using testing::LineCollector;

// y = a exp(-t / tau) + b on 40 points, exact data: the minimum is the truth
// with a sum of squares of zero.
struct DecayProblem {
  double A = 100, Tau = 3, B = 5;
  int M = 40;
  std::vector<SeriesEvalRequest> Requests;
  std::vector<std::vector<double>> Xs;

  SeriesObjectiveFn Objective() {
    return [this](std::span<const double> x, std::span<double> f, const SeriesEvalRequest& req) {
      Requests.push_back(req);
      Xs.emplace_back(x.begin(), x.end());
      for (int i = 0; i < M; ++i) {
        const double t = 0.5 * i;
        const double model = x[0] * std::exp(-t / std::fabs(x[1])) + x[2];
        const double data = A * std::exp(-t / Tau) + B;
        f[i] = (model - data) / std::sqrt(data);
      }
    };
  }
};

// The end of every search with n active parameters: the re-evaluation in mode 3,
// which saves each file's record at the final point, the point and its n
// differences from those records, and mode 30 there.
void ExpectFinalEvaluations(const std::vector<SeriesEvalRequest>& requests,
                            const std::vector<std::vector<double>>& xs, int n) {
  const std::size_t tail = static_cast<std::size_t>(n) + 3;
  ASSERT_GE(requests.size(), tail);
  const std::size_t at3 = requests.size() - tail;
  EXPECT_EQ(requests[at3].Mode, 3);
  EXPECT_TRUE(requests[at3].Save);
  EXPECT_TRUE(requests[at3].Restore);
  for (std::size_t i = at3 + 1; i + 1 < requests.size(); ++i) {
    EXPECT_EQ(requests[i].Mode, 4) << i;
    EXPECT_FALSE(requests[i].Save) << i;
    EXPECT_TRUE(requests[i].Restore) << i;
    EXPECT_FALSE(requests[i].Improvement) << i;
  }
  EXPECT_EQ(xs[at3 + 1], xs[at3]);
  for (int k = 0; k < n; ++k) {
    const std::vector<double>& moved = xs[at3 + 2 + k];
    int changed = 0;
    for (std::size_t i = 0; i < moved.size(); ++i) changed += moved[i] != xs[at3][i];
    EXPECT_EQ(changed, 1) << k;
  }
  EXPECT_EQ(requests.back().Mode, 30);
  EXPECT_FALSE(requests.back().Save);
  EXPECT_EQ(xs.back(), xs[at3]);
}

std::vector<double> Steps(const std::vector<double>& x) {
  std::vector<double> e;
  for (double v : x) e.push_back(0.005 * std::fabs(v) + 0.001);
  return e;
}

TEST(SeriesMinimizer, FindsTheMinimumOfANonlinearProblem) {
  DecayProblem p;
  std::vector<double> x = {80, 2, 8}, dev(3, -1);
  const std::vector<std::string> names = {"A", "TAU", "B"};
  LineCollector out;
  RunControl run;
  std::vector<double> covariance(9, -1);
  const SeriesMinimizerResult r =
      SeriesMinimizer(p.M, 3, Steps(x), x, dev, names, p.Objective(), {}, out, run, covariance);
  // The covariance is symmetric and its diagonal holds the variances.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(covariance[i * 3 + i], dev[i]) << i;
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(covariance[i * 3 + j], covariance[j * 3 + i], 1e-12 * dev[i]) << i << j;
  }
  EXPECT_NE(covariance[1], 0);  // amplitude and lifetime are correlated
  EXPECT_NEAR(x[0], 100, 0.05);
  EXPECT_NEAR(x[1], 3, 0.002);
  EXPECT_NEAR(x[2], 5, 0.05);
  EXPECT_LT(r.SumOfSquares, 1e-4);
  EXPECT_EQ(r.ActiveVariables, 3);
  EXPECT_EQ(r.Reason, StopReason::Converged);
  for (double d : dev) EXPECT_GT(d, 0);
  EXPECT_LE(r.Calls, 1000);
  EXPECT_GT(r.Iterations, 0);
}

TEST(SeriesMinimizer, EvaluationModesAndFlagsInOrder) {
  DecayProblem p;
  std::vector<double> x = {90, 2.5, 6}, dev(3);
  LineCollector out;
  RunControl run;
  SeriesMinimizer(p.M, 3, Steps(x), x, dev, std::vector<std::string>{"A", "TAU", "B"}, p.Objective(), {}, out,
                  run);
  ASSERT_GE(p.Requests.size(), 7u);
  EXPECT_EQ(p.Requests[0].Mode, 1);
  EXPECT_TRUE(p.Requests[0].Save);
  EXPECT_FALSE(p.Requests[0].Restore);
  for (std::size_t i = 1; i + 6 < p.Requests.size(); ++i) {
    EXPECT_EQ(p.Requests[i].Mode, 4) << i;
    EXPECT_FALSE(p.Requests[i].Save) << i;
    EXPECT_TRUE(p.Requests[i].Restore) << i;
  }
  // The three differences, then the improvement evaluation of the first report.
  EXPECT_FALSE(p.Requests[3].Improvement);
  EXPECT_TRUE(p.Requests[4].Improvement);
  EXPECT_EQ(p.Xs[4], p.Xs[0]);
  ExpectFinalEvaluations(p.Requests, p.Xs, 3);
  EXPECT_FALSE(p.Requests.back().Improvement);
  EXPECT_EQ(p.Xs.back(), x);
  // Every improvement evaluation lies at a point of strictly lower variance.
  int improvements = 0;
  for (const SeriesEvalRequest& q : p.Requests) improvements += q.Improvement;
  EXPECT_GE(improvements, 2);
}

TEST(SeriesMinimizer, ReportLines) {
  DecayProblem p;
  std::vector<double> x = {90, 2.5, 6}, dev(3);
  LineCollector out;
  RunControl run;
  const auto r = SeriesMinimizer(p.M, 3, Steps(x), x, dev, std::vector<std::string>{"A", "TAU", "B"},
                                 p.Objective(), {}, out, run);
  ASSERT_GE(out.Lines.size(), 5u);
  EXPECT_EQ(out.Lines[0], "");
  const std::regex head("ITERATION 0                   4 CALLS OF FCN        FIT VARIANCE=[0-9.E+-]+");
  EXPECT_TRUE(std::regex_match(out.Lines[1], head)) << out.Lines[1];
  EXPECT_EQ(out.Lines[2], "     A = 90");
  EXPECT_EQ(out.Lines[3], "     TAU = 2.5");
  EXPECT_EQ(out.Lines[4], "     B = 6");
  // The end: two lines of one space, the title, the report once more.
  const std::size_t n = out.Lines.size();
  EXPECT_EQ(out.Lines[n - 8], " ");
  EXPECT_EQ(out.Lines[n - 7], " ");
  EXPECT_EQ(out.Lines[n - 6], "     FINAL VALUES OF FUNCTIONS AND VARIABLES");
  EXPECT_EQ(out.Lines[n - 5], "");
  EXPECT_EQ(out.Lines[n - 4].rfind("ITERATION " + std::to_string(r.Iterations) + "                   " +
                                       std::to_string(r.Calls) + " CALLS OF FCN        FIT VARIANCE=",
                                   0),
            0u)
      << out.Lines[n - 4];
  EXPECT_EQ(out.Lines[n - 1], "     B = " + GeneralText(x[2]));
}

TEST(SeriesMinimizer, GeneralText) {
  struct Case {
    double V;
    const char* Text;
  };
  for (const Case& c : {Case{0.5, "0.5"}, Case{1.0 / 3, "0.333333333333333"}, Case{100, "100"},
                        Case{-2.25, "-2.25"}, Case{1.5e-7, "1.5E-7"}, Case{2e20, "2E20"}, Case{0, "0"}})
    EXPECT_EQ(GeneralText(c.V), c.Text) << c.V;
}

TEST(SeriesMinimizer, ParameterWithoutInfluenceIsRemovedAndKeepsItsValue) {
  // Residuals depend on x[0] and x[2]; x[1] is ignored.
  int firstModeCalls = 0;
  std::vector<std::vector<double>> seen;
  const SeriesObjectiveFn objective = [&](std::span<const double> x, std::span<double> f,
                                          const SeriesEvalRequest& req) {
    firstModeCalls += req.Mode == 1;
    seen.emplace_back(x.begin(), x.end());
    for (int i = 0; i < 10; ++i) f[i] = (x[0] - 2) * (1 + i) + (x[2] + 1) * (i % 3) + 0.01 * (x[0] - 2) * (x[0] - 2);
  };
  std::vector<double> x = {1, 7, 1}, dev(3, -1);
  LineCollector out;
  RunControl run;
  const auto r = SeriesMinimizer(10, 3, Steps(x), x, dev, std::vector<std::string>{"P", "DEAD", "Q"}, objective,
                                 {}, out, run);
  EXPECT_EQ(firstModeCalls, 2);  // the start is repeated once without the dead parameter
  EXPECT_EQ(r.ActiveVariables, 2);
  EXPECT_EQ(x[1], 7);
  EXPECT_EQ(dev[1], 0);
  EXPECT_NEAR(x[0], 2, 1e-4);
  EXPECT_NEAR(x[2], -1, 1e-4);
  // The objective always sees the dead parameter in its own place; only its own
  // difference step (the third evaluation) moves it.
  ASSERT_GT(seen.size(), 3u);
  EXPECT_EQ(seen[2][1], 7 + Steps(x)[1]);
  for (std::size_t i = 0; i < seen.size(); ++i)
    if (i != 2) {
      EXPECT_EQ(seen[i][1], 7) << i;
    }
  for (const std::string& line : out.Lines) EXPECT_EQ(line.find("DEAD"), std::string::npos) << line;
}

TEST(SeriesMinimizer, OneVariable) {
  // Linear residuals: the line search's parabola is exact, and the minimum is
  // x = 4 - sum(0.1 i (1 + i)) / sum((1 + i)^2) = 4 - 4 / 55.
  const SeriesObjectiveFn objective = [](std::span<const double> x, std::span<double> f, const SeriesEvalRequest&) {
    for (int i = 0; i < 5; ++i) f[i] = (x[0] - 4) * (1 + i) + 0.1 * i;
  };
  std::vector<double> x = {1}, dev(1);
  LineCollector out;
  RunControl run;
  const auto r = SeriesMinimizer(5, 1, Steps(x), x, dev, std::vector<std::string>{"X"}, objective, {}, out, run);
  EXPECT_NEAR(x[0], 4 - 4.0 / 55, 1e-6);
  EXPECT_EQ(r.ActiveVariables, 1);
  EXPECT_GT(dev[0], 0);
}

TEST(SeriesMinimizer, OneNonlinearVariableIsNotLeftAfterOneLineSearch) {
  // The image of the newest direction is orthogonal to the residuals, so the
  // step from the held direction alone is zero; fresh differences must confirm.
  const SeriesObjectiveFn objective = [](std::span<const double> x, std::span<double> f, const SeriesEvalRequest&) {
    for (int i = 0; i < 5; ++i) f[i] = std::exp(0.1 * x[0]) - std::exp(0.4) + 0.1 * i;
  };
  std::vector<double> x = {1}, dev(1);
  LineCollector out;
  RunControl run;
  SeriesMinimizer(5, 1, Steps(x), x, dev, std::vector<std::string>{"X"}, objective, {}, out, run);
  // Minimum where exp(0.1 x) = exp(0.4) - 0.2; the accuracy of x is about 0.006.
  EXPECT_NEAR(x[0], 10 * std::log(std::exp(0.4) - 0.2), 0.006);
}

TEST(SeriesMinimizer, StopEndsAtTheNextLineSearchWithFinalEvaluations) {
  DecayProblem p;
  std::vector<double> x = {80, 2, 8}, dev(3);
  LineCollector out;
  RunControl run;
  run.RequestStop();
  const auto r = SeriesMinimizer(p.M, 3, Steps(x), x, dev, std::vector<std::string>{"A", "TAU", "B"},
                                 p.Objective(), {}, out, run);
  EXPECT_FALSE(run.SeriesStopRequested.load());  // taken and cleared
  EXPECT_EQ(r.Iterations, 1);
  EXPECT_EQ(r.Calls, 5);  // 4 of the start, and the one request that was refused
  EXPECT_EQ(r.Reason, StopReason::Stopped);
  ExpectFinalEvaluations(p.Requests, p.Xs, 3);
  EXPECT_EQ(x, (std::vector<double>{80, 2, 8}));
}

TEST(SeriesMinimizer, EvaluationLimitEndsTheSearch) {
  DecayProblem p;
  std::vector<double> x = {50, 1, 20}, dev(3);
  LineCollector out;
  RunControl run;
  SeriesMinimizerOptions options;
  options.MaxCalls = 8;
  const auto r = SeriesMinimizer(p.M, 3, Steps(x), x, dev, std::vector<std::string>{"A", "TAU", "B"},
                                 p.Objective(), options, out, run);
  EXPECT_EQ(r.Calls, 9);
  EXPECT_EQ(r.Reason, StopReason::CallLimit);
  EXPECT_EQ(p.Requests.back().Mode, 30);
}

TEST(SeriesMinimizer, NoVariableWithInfluenceGoesToTheFinalStep) {
  const SeriesObjectiveFn objective = [](std::span<const double>, std::span<double> f, const SeriesEvalRequest&) {
    for (double& v : f) v = 1;
  };
  std::vector<double> x = {3, 4}, dev(2, -1);
  LineCollector out;
  RunControl run;
  const auto r = SeriesMinimizer(4, 2, Steps(x), x, dev, std::vector<std::string>{"A", "B"}, objective, {}, out, run);
  EXPECT_EQ(r.ActiveVariables, 0);
  EXPECT_EQ(r.Reason, StopReason::NoActiveVariable);
  EXPECT_EQ(x, (std::vector<double>{3, 4}));
  EXPECT_EQ(dev, (std::vector<double>{0, 0}));
}

// A residual that is flat below x = 1: the search walks into the flat part,
// where the renewed difference of the only parameter changes nothing.
TEST(SeriesMinimizer, ParameterThatLosesItsInfluenceEndsTheSearch) {
  const SeriesObjectiveFn objective = [](std::span<const double> x, std::span<double> f, const SeriesEvalRequest&) {
    for (std::size_t i = 0; i < f.size(); ++i) f[i] = std::max(0.0, x[0] - 1) * (1 + 0.1 * static_cast<double>(i));
  };
  std::vector<double> x = {3}, dev(1, -1);
  LineCollector out;
  RunControl run;
  const auto r = SeriesMinimizer(5, 1, Steps(x), x, dev, std::vector<std::string>{"X"}, objective, {}, out, run);
  EXPECT_EQ(r.Reason, StopReason::LostInfluence);
  EXPECT_LE(x[0], 1.0);
  EXPECT_EQ(r.SumOfSquares, 0.0);
}

}  // namespace
}  // namespace vor
