// Powell's method and its line search on problems with known minima.

#include "fit/minimizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace vor {
namespace {

// Straight line a + b t through noisy-free points plus a fixed offset pattern,
// so the least-squares solution is known in closed form.
struct LineProblem {
  std::vector<double> T, Y;
  LineProblem() {
    for (int i = 0; i < 20; ++i) {
      T.push_back(0.5 * i);
      Y.push_back(3.0 - 0.7 * (0.5 * i) + ((i % 3) - 1) * 0.05);
    }
  }
  void operator()(std::span<const double> x, std::span<double> f) const {
    for (std::size_t i = 0; i < T.size(); ++i) f[i] = x[0] + x[1] * T[i] - Y[i];
  }
  // Normal-equation solution and (J^T J)^-1.
  void Exact(double& a, double& b, double cov[2][2]) const {
    double n = static_cast<double>(T.size()), st = 0, stt = 0, sy = 0, sty = 0;
    for (std::size_t i = 0; i < T.size(); ++i) {
      st += T[i];
      stt += T[i] * T[i];
      sy += Y[i];
      sty += T[i] * Y[i];
    }
    const double det = n * stt - st * st;
    b = (n * sty - st * sy) / det;
    a = (sy - b * st) / n;
    cov[0][0] = stt / det;
    cov[1][1] = n / det;
    cov[0][1] = cov[1][0] = -st / det;
  }
};

// x0 exp(-t / x1) against 4 exp(-t / 1.7) on 30 points: many calls from a
// poor start.
struct DecayProblem {
  std::vector<double> T;
  DecayProblem() {
    for (int i = 0; i < 30; ++i) T.push_back(0.2 * i);
  }
  void operator()(std::span<const double> x, std::span<double> f) const {
    for (std::size_t i = 0; i < T.size(); ++i) f[i] = x[0] * std::exp(-T[i] / x[1]) - 4.0 * std::exp(-T[i] / 1.7);
  }
};

TEST(SpectrumMinimizer, LinearProblemReachesNormalEquationSolutionAndCovariance) {
  LineProblem prob;
  std::vector<double> x = {1.0, 0.0}, e = {1e-3, 1e-3}, f(prob.T.size());
  MinimizerCallbacks cb;
  cb.Evaluate = prob;
  int reports = 0;
  cb.Report = [&](double, int active, std::span<const double>) {
    ++reports;
    EXPECT_EQ(active, 2);
  };
  MinimizerOptions opt;
  opt.MaxCalls = 200;
  MinimizerResult r = SpectrumMinimizer(static_cast<int>(prob.T.size()), 2, f, opt, cb, e, x);
  double a, b, cov[2][2];
  prob.Exact(a, b, cov);
  EXPECT_NEAR(x[0], a, 1e-6);
  EXPECT_NEAR(x[1], b, 1e-6);
  EXPECT_EQ(reports, r.Iterations + 1);
  EXPECT_LT(r.Calls, opt.MaxCalls);
  EXPECT_EQ(r.Reason, StopReason::Converged);
  // On a linear problem D S D^T approaches (J^T J)^-1; not exactly, because the
  // replacing images are made orthogonal to the residuals, not taken as J d.
  std::vector<double> c = MinimizerCovariance(r, 2);
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j) EXPECT_NEAR(c[i * 2 + j], cov[i][j], 0.01 * std::abs(cov[i][i]));
  // f holds the residuals of the returned point.
  std::vector<double> g(f.size());
  prob(x, g);
  for (std::size_t i = 0; i < f.size(); ++i) EXPECT_DOUBLE_EQ(f[i], g[i]);
}

TEST(SpectrumMinimizer, NonLinearDecayFindsTruth) {
  std::vector<double> t;
  for (int i = 0; i < 40; ++i) t.push_back(0.1 * i);
  auto model = [&](std::span<const double> x, std::span<double> f) {
    for (std::size_t i = 0; i < t.size(); ++i)
      f[i] = x[0] * std::exp(-t[i] / x[1]) + x[2] - (5.0 * std::exp(-t[i] / 0.8) + 0.3);
  };
  std::vector<double> x = {3.0, 0.5, 0.0}, e = {1e-4, 1e-4, 1e-4}, f(t.size());
  MinimizerCallbacks cb;
  cb.Evaluate = model;
  MinimizerOptions opt;
  for (int round = 0; round < 10; ++round) {  // restarts, as the fit's stages do
    opt.MaxCalls = 60;
    SpectrumMinimizer(static_cast<int>(t.size()), 3, f, opt, cb, e, x);
  }
  EXPECT_NEAR(x[0], 5.0, 1e-4);
  EXPECT_NEAR(x[1], 0.8, 1e-5);
  EXPECT_NEAR(x[2], 0.3, 1e-4);
}

TEST(SpectrumMinimizer, VariableWithoutInfluenceIsDroppedAndKeepsItsValue) {
  LineProblem prob;
  // Variable 1 does nothing; the two real ones sit around it.
  auto eval = [&](std::span<const double> x, std::span<double> f) {
    const double ab[2] = {x[0], x[2]};
    prob(std::span<const double>(ab, 2), f);
  };
  std::vector<double> x = {1.0, 42.0, 0.0}, e = {1e-3, 1e-3, 1e-3}, f(prob.T.size());
  MinimizerCallbacks cb;
  cb.Evaluate = eval;
  MinimizerOptions opt;
  opt.MaxCalls = 200;
  MinimizerResult r = SpectrumMinimizer(static_cast<int>(prob.T.size()), 3, f, opt, cb, e, x);
  double a, b, cov[2][2];
  prob.Exact(a, b, cov);
  EXPECT_EQ(r.ActiveVariables, 2);
  EXPECT_EQ(x[1], 42.0);
  EXPECT_EQ(r.Variances[1], 0.0);
  EXPECT_GT(r.Variances[0], 0.0);
  EXPECT_GT(r.Variances[2], 0.0);
  EXPECT_NEAR(x[0], a, 1e-6);
  EXPECT_NEAR(x[2], b, 1e-6);
}

TEST(SpectrumMinimizer, EvaluationLimitEndsTheMethod) {
  const DecayProblem model;
  const std::vector<double>& t = model.T;
  struct Case {
    int Limit;
  };
  for (Case c : {Case{3}, Case{4}, Case{8}, Case{12}}) {
    std::vector<double> x = {1.0, 0.3}, e = {1e-4, 1e-4}, f(t.size());
    int evaluations = 0;
    MinimizerCallbacks cb;
    cb.Evaluate = [&](std::span<const double> xx, std::span<double> ff) {
      ++evaluations;
      model(xx, ff);
    };
    MinimizerOptions opt;
    opt.MaxCalls = c.Limit;
    MinimizerResult r = SpectrumMinimizer(static_cast<int>(t.size()), 2, f, opt, cb, e, x);
    // Start (3) + at most limit - 3 line-search points + the final evaluation.
    EXPECT_LE(evaluations, std::max(c.Limit, 3) + 1) << c.Limit;
    EXPECT_EQ(evaluations, r.Evaluations);
    EXPECT_GT(r.Calls, c.Limit) << "a hard problem uses the whole budget";
    EXPECT_EQ(r.Reason, StopReason::CallLimit) << c.Limit;
  }
}

TEST(SpectrumMinimizer, NoVariablesEvaluatesAndReportsOnce) {
  int evaluations = 0, reports = 0;
  MinimizerCallbacks cb;
  cb.Evaluate = [&](std::span<const double>, std::span<double> f) {
    ++evaluations;
    f[0] = 2.0;
    f[1] = -1.0;
  };
  cb.Report = [&](double ss, int active, std::span<const double>) {
    ++reports;
    EXPECT_EQ(ss, 5.0);
    EXPECT_EQ(active, 0);
  };
  std::vector<double> f(2);
  MinimizerResult r = SpectrumMinimizer(2, 0, f, MinimizerOptions{}, cb, {}, {});
  EXPECT_EQ(reports, 1);
  EXPECT_EQ(evaluations, 2);  // the start and the final evaluation
  EXPECT_EQ(r.Calls, 1);
  EXPECT_EQ(r.Reason, StopReason::NoActiveVariable);
}

TEST(SpectrumMinimizer, SaysWhyItStopped) {
  const DecayProblem decay;
  const std::vector<double>& t = decay.T;
  // A line whose residuals vanish at the start, and residuals no variable moves.
  auto exactLine = [&](std::span<const double> x, std::span<double> f) {
    for (std::size_t i = 0; i < t.size(); ++i) f[i] = (x[0] - 2) + (x[1] - 0.5) * t[i];
  };
  auto noInfluence = [&](std::span<const double>, std::span<double> f) {
    for (std::size_t i = 0; i < t.size(); ++i) f[i] = t[i];
  };
  struct Case {
    const char* Name;
    ResidualFunction Evaluate;
    int M;
    std::vector<double> X;
    int MaxCalls;
    StopReason Reason;
  };
  const int lineM = static_cast<int>(LineProblem{}.T.size()), m = static_cast<int>(t.size());
  const Case cases[] = {
      {"a line from afar", LineProblem{}, lineM, {1.0, 0.0}, 200, StopReason::Converged},
      {"a decay with too few calls", decay, m, {1.0, 0.3}, 8, StopReason::CallLimit},
      {"the minimum at the start", exactLine, m, {2.0, 0.5}, 200, StopReason::ZeroStep},
      {"nothing to vary", noInfluence, m, {1.0, 1.0}, 200, StopReason::NoActiveVariable},
  };
  for (const Case& c : cases) {
    std::vector<double> x = c.X, e = {1e-4, 1e-4}, f(static_cast<std::size_t>(c.M));
    MinimizerCallbacks cb;
    cb.Evaluate = c.Evaluate;
    MinimizerOptions opt;
    opt.MaxCalls = c.MaxCalls;
    const MinimizerResult r = SpectrumMinimizer(c.M, 2, f, opt, cb, e, x);
    EXPECT_EQ(StopReasonName(r.Reason), std::string(StopReasonName(c.Reason))) << c.Name;
    EXPECT_EQ(r.Reason == StopReason::CallLimit, r.Calls > opt.MaxCalls) << c.Name;
  }
}

// A repeatable evaluation is not made twice in a row: the final one is left
// out when the best point was evaluated last, and a run told that f holds the
// residuals at its start takes them. The path, the point, the residuals and
// the directions stay bit for bit those of the runs that evaluate every time.
TEST(SpectrumMinimizer, RepeatedEvaluationsAreLeftOutWithoutChangingTheRun) {
  DecayProblem prob;
  const int m = static_cast<int>(prob.T.size());
  struct Case {
    int MaxCalls;  // 9: cut off by the call limit, 200: converged
  };
  for (const Case c : {Case{9}, Case{200}}) {
    SCOPED_TRACE(c.MaxCalls);
    auto runTwice = [&](bool repeatable, int& evaluations, std::vector<double>& x, std::vector<double>& f,
                        std::vector<MinimizerResult>& runs) {
      std::vector<double> last;  // where the last evaluation was made
      MinimizerCallbacks cb;
      cb.Evaluate = [&](std::span<const double> at, std::span<double> out) {
        ++evaluations;
        last.assign(at.begin(), at.end());
        prob(at, out);
      };
      if (repeatable) cb.Repeatable = [] { return true; };
      const std::vector<double> e = {1e-3, 1e-3};
      x = {1.0, 1.0};
      f.assign(m, 0.0);
      MinimizerOptions opt;
      opt.MaxCalls = c.MaxCalls;
      runs.push_back(SpectrumMinimizer(m, 2, f, opt, cb, e, x));
      // The caller's state is that of the returned point either way.
      EXPECT_EQ(last, x);
      opt.StartKnown = repeatable;
      runs.push_back(SpectrumMinimizer(m, 2, f, opt, cb, e, x));
      EXPECT_EQ(last, x);
    };
    int every = 0, fewer = 0;
    std::vector<double> xEvery, fEvery, xFewer, fFewer;
    std::vector<MinimizerResult> rEvery, rFewer;
    runTwice(false, every, xEvery, fEvery, rEvery);
    runTwice(true, fewer, xFewer, fFewer, rFewer);
    EXPECT_EQ(xFewer, xEvery);
    EXPECT_EQ(fFewer, fEvery);
    for (std::size_t i = 0; i < rEvery.size(); ++i) {
      EXPECT_EQ(rFewer[i].Calls, rEvery[i].Calls);
      EXPECT_EQ(rFewer[i].Iterations, rEvery[i].Iterations);
      EXPECT_EQ(rFewer[i].Directions, rEvery[i].Directions);
      EXPECT_EQ(rFewer[i].S, rEvery[i].S);
    }
    // The second run's start is known; the finals that repeat the last point go.
    EXPECT_LE(fewer, every - 1);
    EXPECT_EQ(fewer, rFewer[0].Evaluations + rFewer[1].Evaluations);
  }
}

TEST(QuadraticLineSearch, ParabolaConvergesNearItsMinimum) {
  struct Case {
    double Minimum;
    double FirstStep;
  };
  for (Case c : {Case{-1.0, 0.1}, Case{0.35, 0.1}, Case{2.0, 0.1}, Case{-0.05, 0.1}}) {
    auto sum = [&](double a) { return 7.0 + 3.0 * (a - c.Minimum) * (a - c.Minimum); };
    QuadraticLineSearch ls;
    ls.Start(sum(0), c.FirstStep, 1e-3, 0.1, 5);
    auto state = QuadraticLineSearch::State::Searching;
    while (state == QuadraticLineSearch::State::Searching) state = ls.Tell(sum(ls.Alpha()));
    EXPECT_NE(state, QuadraticLineSearch::State::Failed) << c.Minimum;
    EXPECT_NEAR(ls.BestAlpha(), c.Minimum, 1e-9) << c.Minimum;
    EXPECT_LE(ls.Evaluations(), 5);
  }
}

TEST(QuadraticLineSearch, FlatSumDoublesTheStepUntilTheLimit) {
  QuadraticLineSearch ls;
  ls.Start(1.0, 0.1, 1e-3, 0.1, 5);
  std::vector<double> alphas;
  auto state = QuadraticLineSearch::State::Searching;
  while (state == QuadraticLineSearch::State::Searching) {
    alphas.push_back(ls.Alpha());
    state = ls.Tell(1.0);
  }
  EXPECT_EQ(state, QuadraticLineSearch::State::Limit);
  ASSERT_EQ(alphas.size(), 5u);
  for (std::size_t i = 2; i < alphas.size(); ++i)
    EXPECT_NEAR(alphas[i] - alphas[i - 1], 2 * (alphas[i - 1] - alphas[i - 2]), 1e-12);
  EXPECT_EQ(ls.BestAlpha(), 0.0);
}

}  // namespace
}  // namespace vor
