// Powell's 1965 sum-of-squares method: directions with their residual images,
// S = (G^T G)^-1 updated by bordering and downdating, a quadratic line search.

#include "fit/minimizer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "fit/direction_set.h"

namespace vor {

const char* StopReasonName(StopReason reason) {
  switch (reason) {
    case StopReason::Converged: return "converged";
    case StopReason::CallLimit: return "call limit";
    case StopReason::ZeroStep: return "zero step";
    case StopReason::NoActiveVariable: return "no active variable";
    case StopReason::Stopped: return "stopped";
    case StopReason::LostInfluence: return "lost influence";
  }
  return "unknown";
}

MinimizerResult SpectrumMinimizer(int m, int n, std::span<double> f, const MinimizerOptions& options,
                                  const MinimizerCallbacks& callbacks, std::span<const double> e,
                                  std::span<double> x) {
  const FitLimits& limits = kFitLimits;
  MinimizerResult result;
  result.Reason = StopReason::NoActiveVariable;  // unless the loop below ends otherwise
  result.Variances.assign(n, 0.0);
  const std::size_t mz = static_cast<std::size_t>(m);
  auto evaluate = [&](std::span<const double> at, std::span<double> out) {
    ++result.Evaluations;
    callbacks.Evaluate(at, out);
  };
  auto report = [&](double ss, int active, std::span<const double> res) {
    if (callbacks.Report) callbacks.Report(ss, active, res);
  };

  // Active variables in the order the directions are built; a dropped variable
  // is exchanged with the last active one, as the method prescribes.
  std::vector<int> active(n);
  std::iota(active.begin(), active.end(), 0);
  int nActive = n;
  DirectionSet dirs;
  std::vector<double> fCur(mz), fTry(mz);

  // Start, repeated from its first step after every dropped variable.
  for (;;) {
    evaluate(x, fCur);
    dirs.Clear();
    bool dropped = false;
    for (int p = 0; p < nActive; ++p) {
      const int k = active[p];
      const double saved = x[k];
      x[k] = saved + e[k];
      evaluate(x, fTry);
      x[k] = saved;  // restore the bits, not saved + e - e
      double s = 0;
      for (std::size_t i = 0; i < mz; ++i) {
        fTry[i] -= fCur[i];
        s += fTry[i] * fTry[i];
      }
      if (!(s > limits.NoInfluenceSum)) {
        std::swap(active[p], active[nActive - 1]);
        --nActive;
        dropped = true;
        break;
      }
      const double r = 1.0 / std::sqrt(s);
      std::vector<double> d(n, 0.0);
      d[k] = e[k] * r;
      std::vector<double> g(mz);
      for (std::size_t i = 0; i < mz; ++i) g[i] = fTry[i] * r;
      dirs.Add(std::move(d), std::move(g));
    }
    if (!dropped) break;
  }
  double ss = Dot(fCur, fCur);
  int calls = nActive + 1;
  report(ss, nActive, fCur);

  std::vector<double> xCur(x.begin(), x.end());
  std::vector<double> p, q, step(n);
  QuadraticLineSearch search;
  KeptPoint best, second;

  while (nActive > 0) {
    // Gauss-Newton step on the linear model of the images.
    const int k = dirs.Count();
    p.assign(k, 0.0);
    q.assign(k, 0.0);
    for (int t = 0; t < k; ++t) p[t] = Dot(dirs.Image(t), fCur);
    for (int i = 0; i < k; ++i)
      for (int j = 0; j < k; ++j) q[i] += dirs.S(i, j) * p[j];
    std::fill(step.begin(), step.end(), 0.0);
    for (int t = 0; t < k; ++t) {
      const std::vector<double>& d = dirs.Dir(t);
      for (int v = 0; v < n; ++v) step[v] += q[t] * d[v];
    }
    int replace = 0;
    double largest = -1;
    for (int t = 0; t < k; ++t) {
      const double w = std::abs(p[t] * q[t]);
      if (w > largest) {
        largest = w;
        replace = t;
      }
    }
    double ratio = 0;
    for (int a = 0; a < nActive; ++a) {
      const int v = active[a];
      ratio = std::max(ratio, std::abs(step[v]) / e[v]);
    }
    if (!(ratio > 0)) {  // a zero step cannot improve anything
      result.Reason = StopReason::ZeroStep;
      break;
    }
    const bool marked = ratio <= limits.ConvergedStepRatio;

    best.x = xCur;
    best.f = fCur;
    best.sum = ss;
    best.alpha = 0;
    best.valid = true;
    second.valid = false;
    second.sum = std::numeric_limits<double>::infinity();

    bool limitReached = false;
    search.Start(ss, options.FirstStep, limits.LineSearchAccuracy / ratio, limits.LineSearchRelativeAccuracy,
                 limits.LineSearchEvaluations);
    for (auto state = QuadraticLineSearch::State::Searching;
         state == QuadraticLineSearch::State::Searching;) {
      const double alpha = search.Alpha();
      if (++calls > options.MaxCalls) {
        limitReached = true;
        break;
      }
      std::vector<double> xt(xCur);
      for (int v = 0; v < n; ++v) xt[v] += alpha * step[v];
      evaluate(xt, fTry);
      const double sum = ClampedSum(fTry);
      if (sum < best.sum) {
        second = std::move(best);
        best = KeptPoint{std::move(xt), fTry, sum, alpha, true};
      } else if (sum < second.sum && sum - best.sum >= limits.DistinctSum) {
        second = KeptPoint{std::move(xt), fTry, sum, alpha, true};
      }
      state = search.Tell(sum);
    }

    xCur = best.x;
    fCur = best.f;
    if (best.sum < ss) {
      ss = best.sum;
      ratio *= std::abs(best.alpha);
    } else {
      ratio = 0;
    }
    if (limitReached) {
      result.Reason = StopReason::CallLimit;
      break;
    }

    if (second.valid) {
      std::vector<double> d(n), g(mz);
      double dff = 0, efb = 0, ssb = 0;
      for (int v = 0; v < n; ++v) d[v] = best.x[v] - second.x[v];
      for (std::size_t i = 0; i < mz; ++i) {
        const double df = best.f[i] - second.f[i];
        g[i] = df;
        dff += df * df;
        efb += df * best.f[i];
        ssb += best.f[i] * best.f[i];
      }
      const double h = ssb > 0 ? -efb / ssb : 0.0;
      const double z = 1.0 / std::sqrt(std::abs(dff + h * efb + limits.NormalisationGuard));
      for (double& v : d) v *= z;
      for (std::size_t i = 0; i < mz; ++i) g[i] = (g[i] + h * best.f[i]) * z;
      dirs.Remove(replace);
      dirs.Add(std::move(d), std::move(g));
    }
    ++result.Iterations;
    report(ss, nActive, fCur);
    if (marked && ratio <= limits.ConvergedStepRatio) {
      result.Reason = StopReason::Converged;
      break;
    }
  }

  // Final: the best point once more, so that the caller's state matches it.
  std::copy(xCur.begin(), xCur.end(), x.begin());
  if (callbacks.Final)
    callbacks.Final(x, f);
  else
    evaluate(x, f);
  if (callbacks.Final) ++result.Evaluations;

  const int k = dirs.Count();
  result.Calls = calls;
  result.SumOfSquares = ss;
  result.ActiveVariables = nActive;
  result.Directions.assign(static_cast<std::size_t>(n) * k, 0.0);
  result.S.assign(static_cast<std::size_t>(k) * k, 0.0);
  for (int t = 0; t < k; ++t) {
    const std::vector<double>& d = dirs.Dir(t);
    for (int v = 0; v < n; ++v) {
      result.Variances[v] += d[v] * d[v];
      result.Directions[static_cast<std::size_t>(v) * k + t] = d[v];
    }
    for (int u = 0; u < k; ++u) result.S[static_cast<std::size_t>(t) * k + u] = dirs.S(t, u);
  }
  return result;
}

std::vector<double> MinimizerCovariance(const MinimizerResult& r, int n) {
  const int k = r.ActiveVariables;
  std::vector<double> c(static_cast<std::size_t>(n) * n, 0.0);
  if (k == 0) return c;
  // DS[v][u] = sum_t D[v][t] S[t][u]
  std::vector<double> ds(static_cast<std::size_t>(n) * k, 0.0);
  for (int v = 0; v < n; ++v)
    for (int t = 0; t < k; ++t) {
      const double dvt = r.Directions[static_cast<std::size_t>(v) * k + t];
      if (dvt == 0) continue;
      for (int u = 0; u < k; ++u)
        ds[static_cast<std::size_t>(v) * k + u] += dvt * r.S[static_cast<std::size_t>(t) * k + u];
    }
  for (int a = 0; a < n; ++a)
    for (int b = 0; b < n; ++b) {
      double s = 0;
      for (int u = 0; u < k; ++u)
        s += ds[static_cast<std::size_t>(a) * k + u] * r.Directions[static_cast<std::size_t>(b) * k + u];
      c[static_cast<std::size_t>(a) * n + b] = s;
    }
  return c;
}

// ---------------------------------------------------------------------------

void QuadraticLineSearch::Start(double f0, double firstStep, double absAccuracy, double relAccuracy,
                                int maxEvaluations) {
  points_.assign(1, Point{0.0, f0});
  next_ = firstStep;
  step_ = firstStep;
  absAccuracy_ = absAccuracy;
  relAccuracy_ = relAccuracy;
  maxEvaluations_ = maxEvaluations;
  evaluations_ = 0;
}

double QuadraticLineSearch::BestAlpha() const {
  const Point* b = &points_.front();
  for (const Point& p : points_)
    if (p.sum < b->sum) b = &p;
  return b->alpha;
}

QuadraticLineSearch::State QuadraticLineSearch::Tell(double sum) {
  points_.push_back(Point{next_, sum});
  ++evaluations_;
  if (evaluations_ >= maxEvaluations_) return State::Limit;
  const Point& cur = points_.back();
  const Point& prev = points_[points_.size() - 2];
  const bool allEqual = std::all_of(points_.begin(), points_.end(),
                                    [&](const Point& pt) { return pt.sum == points_.front().sum; });
  if (allEqual) {
    // Nothing changes yet: move on with a doubled step.
    step_ *= 2;
    next_ = cur.alpha + (cur.alpha >= prev.alpha ? step_ : -step_);
    return State::Searching;
  }
  if (points_.size() < 3) {
    if (cur.sum < prev.sum)
      next_ = 2 * cur.alpha - prev.alpha;  // falls: extrapolate
    else
      next_ = 2 * prev.alpha - cur.alpha;  // rises: reverse about the better point
    return State::Searching;
  }
  return Predict();
}

QuadraticLineSearch::State QuadraticLineSearch::Predict() {
  // The parabola through the three lowest sums; ties keep the earlier point.
  std::vector<Point> low(points_);
  std::stable_sort(low.begin(), low.end(), [](const Point& a, const Point& b) { return a.sum < b.sum; });
  const Point& b0 = low[0];
  Point p3[3] = {low[0], low[1], low[2]};
  std::sort(std::begin(p3), std::end(p3), [](const Point& a, const Point& b) { return a.alpha < b.alpha; });
  const double a1 = p3[0].alpha, a2 = p3[1].alpha, a3 = p3[2].alpha;
  if (a1 == a2 || a2 == a3) return State::Failed;
  const double d12 = (p3[1].sum - p3[0].sum) / (a2 - a1);
  const double d23 = (p3[2].sum - p3[1].sum) / (a3 - a2);
  const double curv = (d23 - d12) / (a3 - a1);
  if (!std::isfinite(curv)) return State::Failed;
  if (curv <= 0) {
    // No minimum between them: go on downhill when the best lies at an end.
    if (b0.alpha == a1) {
      next_ = 2 * a1 - a2;
      return State::Searching;
    }
    if (b0.alpha == a3) {
      next_ = 2 * a3 - a2;
      return State::Searching;
    }
    return State::Failed;
  }
  const double star = 0.5 * (a1 + a2) - d12 / (2 * curv);
  if (!std::isfinite(star)) return State::Failed;
  const double move = std::abs(star - b0.alpha);
  if (move <= absAccuracy_ || move <= relAccuracy_ * std::abs(star)) return State::Converged;
  for (const Point& pt : points_)
    if (pt.alpha == star) return State::Converged;
  next_ = star;
  return State::Searching;
}

}  // namespace vor
