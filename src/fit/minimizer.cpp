// Powell's 1965 sum-of-squares method: directions with their residual images,
// S = (G^T G)^-1 updated by bordering and downdating, a quadratic line search.

#include "fit/minimizer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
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

namespace {

// One run of the method: the state its steps share.
class PowellSearch {
 public:
  PowellSearch(int m, int n, const MinimizerOptions& options, const MinimizerCallbacks& callbacks,
               std::span<const double> e)
      : n_(n), mz_(static_cast<std::size_t>(m)), options_(options), callbacks_(callbacks), e_(e) {}

  MinimizerResult Run(std::span<double> f, std::span<double> x) {
    result_.Reason = StopReason::NoActiveVariable;  // unless the loop below ends otherwise
    result_.Variances.assign(n_, 0.0);
    Start(x, f);
    xCur_.assign(x.begin(), x.end());
    step_.assign(n_, 0.0);
    while (nActive_ > 0) {
      const int replace = GaussNewtonStep();
      double ratio = StepRatio();
      if (!(ratio > 0)) {  // a zero step cannot improve anything
        result_.Reason = StopReason::ZeroStep;
        break;
      }
      const bool marked = ratio <= limits_.ConvergedStepRatio;
      const bool limitReached = SearchAlongStep(ratio);
      xCur_ = best_.X;
      fCur_ = best_.F;
      if (best_.Sum < ss_) {
        ss_ = best_.Sum;
        ratio *= std::abs(best_.Alpha);
      } else {
        ratio = 0;
      }
      if (limitReached) {
        result_.Reason = StopReason::CallLimit;
        break;
      }
      if (second_.Valid) ReplaceDirection(replace);
      ++result_.Iterations;
      Report(ss_, nActive_, fCur_);
      if (marked && ratio <= limits_.ConvergedStepRatio) {
        result_.Reason = StopReason::Converged;
        break;
      }
    }
    EvaluateFinal(f, x);
    return TakeResult();
  }

 private:
  void Evaluate(std::span<const double> at, std::span<double> out) {
    ++result_.Evaluations;
    lastX_.assign(at.begin(), at.end());
    callbacks_.Evaluate(at, out);
  }

  // Whether the last evaluation was made at exactly `at` (bit for bit) and
  // repeating it there would change nothing.
  bool LastEvaluatedAt(std::span<const double> at) const {
    // No variables: data() may be null, which memcmp must not see.
    return lastX_.size() == at.size() &&
           (at.empty() || std::memcmp(lastX_.data(), at.data(), at.size() * sizeof(double)) == 0) &&
           callbacks_.Repeatable && callbacks_.Repeatable();
  }

  void Report(double ss, int active, std::span<const double> res) {
    if (callbacks_.Report) callbacks_.Report(ss, active, res);
  }

  // The start's difference directions, one per active variable, repeated from
  // its first step after every dropped variable; then the first report.
  void Start(std::span<double> x, std::span<const double> f) {
    active_.resize(n_);
    std::iota(active_.begin(), active_.end(), 0);
    nActive_ = n_;
    fCur_.assign(mz_, 0.0);
    fTry_.assign(mz_, 0.0);
    // The caller's last evaluation was at x: its residuals stand for the
    // first evaluation of the start.
    bool known = options_.StartKnown && f.size() == mz_;
    if (known) {
      std::copy(f.begin(), f.end(), fCur_.begin());
      lastX_.assign(x.begin(), x.end());
    }
    while (!StartDirections(x, known)) known = false;
    ss_ = Dot(fCur_, fCur_);
    calls_ = nActive_ + 1;
    Report(ss_, nActive_, fCur_);
  }

  // One attempt of the start; false when a variable was dropped. A dropped
  // variable is exchanged with the last active one, as the method prescribes.
  bool StartDirections(std::span<double> x, bool known) {
    if (!known) Evaluate(x, fCur_);
    dirs_.Clear();
    for (int p = 0; p < nActive_; ++p) {
      const int k = active_[p];
      const double saved = x[k];
      x[k] = saved + e_[k];
      Evaluate(x, fTry_);
      x[k] = saved;  // restore the bits, not saved + e - e
      double s = 0;
      for (std::size_t i = 0; i < mz_; ++i) {
        fTry_[i] -= fCur_[i];
        s += fTry_[i] * fTry_[i];
      }
      if (!(s > limits_.NoInfluenceSum)) {
        std::swap(active_[p], active_[nActive_ - 1]);
        --nActive_;
        return false;
      }
      const double r = 1.0 / std::sqrt(s);
      std::vector<double> d(n_, 0.0);
      d[k] = e_[k] * r;
      std::vector<double> g(mz_);
      for (std::size_t i = 0; i < mz_; ++i) g[i] = fTry_[i] * r;
      dirs_.Add(std::move(d), std::move(g));
    }
    return true;
  }

  // The Gauss-Newton step on the linear model of the images, into step_;
  // returns the direction that contributes most to it (the one to replace).
  int GaussNewtonStep() {
    const int k = dirs_.Count();
    p_.assign(k, 0.0);
    q_.assign(k, 0.0);
    Dots(dirs_.Images(), fCur_, p_);
    for (int i = 0; i < k; ++i)
      for (int j = 0; j < k; ++j) q_[i] += dirs_.S(i, j) * p_[j];
    std::fill(step_.begin(), step_.end(), 0.0);
    for (int t = 0; t < k; ++t) {
      const std::vector<double>& d = dirs_.Dir(t);
      for (int v = 0; v < n_; ++v) step_[v] += q_[t] * d[v];
    }
    int replace = 0;
    double largest = -1;
    for (int t = 0; t < k; ++t) {
      const double w = std::abs(p_[t] * q_[t]);
      if (w > largest) {
        largest = w;
        replace = t;
      }
    }
    return replace;
  }

  // The largest move of the step in units of the variables' accuracies.
  double StepRatio() const {
    double ratio = 0;
    for (int a = 0; a < nActive_; ++a) {
      const int v = active_[a];
      ratio = std::max(ratio, std::abs(step_[v]) / e_[v]);
    }
    return ratio;
  }

  // The line search along step_ from the current point, keeping the best and
  // the second-best point met; true when the call limit ended it.
  bool SearchAlongStep(double ratio) {
    best_.X = xCur_;
    best_.F = fCur_;
    best_.Sum = ss_;
    best_.Alpha = 0;
    best_.Valid = true;
    second_.Valid = false;
    second_.Sum = std::numeric_limits<double>::infinity();

    search_.Start(ss_, options_.FirstStep, limits_.LineSearchAccuracy / ratio, limits_.LineSearchRelativeAccuracy,
                  limits_.LineSearchEvaluations);
    for (auto state = QuadraticLineSearch::State::Searching; state == QuadraticLineSearch::State::Searching;) {
      const double alpha = search_.Alpha();
      if (++calls_ > options_.MaxCalls) return true;
      std::vector<double> xt(xCur_);
      for (int v = 0; v < n_; ++v) xt[v] += alpha * step_[v];
      Evaluate(xt, fTry_);
      const double sum = ClampedSum(fTry_);
      if (sum < best_.Sum) {
        second_ = std::move(best_);
        best_ = KeptPoint{std::move(xt), fTry_, sum, alpha, true};
      } else if (sum < second_.Sum && sum - best_.Sum >= limits_.DistinctSum) {
        second_ = KeptPoint{std::move(xt), fTry_, sum, alpha, true};
      }
      state = search_.Tell(sum);
    }
    return false;
  }

  // The direction from the second-best to the best point, its image made
  // orthogonal to the best residuals, takes the place of direction `replace`.
  void ReplaceDirection(int replace) {
    std::vector<double> d(n_), g(mz_);
    double dff = 0, efb = 0, ssb = 0;
    for (int v = 0; v < n_; ++v) d[v] = best_.X[v] - second_.X[v];
    for (std::size_t i = 0; i < mz_; ++i) {
      const double df = best_.F[i] - second_.F[i];
      g[i] = df;
      dff += df * df;
      efb += df * best_.F[i];
      ssb += best_.F[i] * best_.F[i];
    }
    const double h = ssb > 0 ? -efb / ssb : 0.0;
    const double z = 1.0 / std::sqrt(std::abs(dff + h * efb + limits_.NormalisationGuard));
    for (double& v : d) v *= z;
    for (std::size_t i = 0; i < mz_; ++i) g[i] = (g[i] + h * best_.F[i]) * z;
    dirs_.Remove(replace);
    dirs_.Add(std::move(d), std::move(g));
  }

  // The best point once more, so that the caller's state matches it; not
  // needed when the best point is the one evaluated last.
  void EvaluateFinal(std::span<double> f, std::span<double> x) {
    std::copy(xCur_.begin(), xCur_.end(), x.begin());
    if (callbacks_.Final) {
      callbacks_.Final(x, f);
      ++result_.Evaluations;
    } else if (LastEvaluatedAt(xCur_)) {
      std::copy(fCur_.begin(), fCur_.end(), f.begin());
    } else {
      Evaluate(x, f);
    }
  }

  // The counts, the sum and the final directions with their S.
  MinimizerResult TakeResult() {
    const int k = dirs_.Count();
    result_.Calls = calls_;
    result_.SumOfSquares = ss_;
    result_.ActiveVariables = nActive_;
    result_.Directions.assign(static_cast<std::size_t>(n_) * k, 0.0);
    result_.S.assign(static_cast<std::size_t>(k) * k, 0.0);
    for (int t = 0; t < k; ++t) {
      const std::vector<double>& d = dirs_.Dir(t);
      for (int v = 0; v < n_; ++v) {
        result_.Variances[v] += d[v] * d[v];
        result_.Directions[static_cast<std::size_t>(v) * k + t] = d[v];
      }
      for (int u = 0; u < k; ++u) result_.S[static_cast<std::size_t>(t) * k + u] = dirs_.S(t, u);
    }
    return std::move(result_);
  }

  const FitLimits& limits_ = kFitLimits;
  const int n_;
  const std::size_t mz_;
  const MinimizerOptions& options_;
  const MinimizerCallbacks& callbacks_;
  std::span<const double> e_;

  std::vector<int> active_;  // active variables first, in the order their directions were built
  int nActive_ = 0;
  DirectionSet dirs_;
  std::vector<double> xCur_, fCur_, fTry_;
  std::vector<double> lastX_;  // where the last evaluation was made
  double ss_ = 0;
  int calls_ = 0;
  std::vector<double> p_, q_, step_;
  QuadraticLineSearch search_;
  KeptPoint best_, second_;
  MinimizerResult result_;
};

}  // namespace

MinimizerResult SpectrumMinimizer(int m, int n, std::span<double> f, const MinimizerOptions& options,
                                  const MinimizerCallbacks& callbacks, std::span<const double> e,
                                  std::span<double> x) {
  return PowellSearch(m, n, options, callbacks, e).Run(f, x);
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
    if (p.Sum < b->Sum) b = &p;
  return b->Alpha;
}

QuadraticLineSearch::State QuadraticLineSearch::Tell(double sum) {
  points_.push_back(Point{next_, sum});
  ++evaluations_;
  if (evaluations_ >= maxEvaluations_) return State::Limit;
  const Point& cur = points_.back();
  const Point& prev = points_[points_.size() - 2];
  const bool allEqual = std::all_of(points_.begin(), points_.end(),
                                    [&](const Point& pt) { return pt.Sum == points_.front().Sum; });
  if (allEqual) {
    // Nothing changes yet: move on with a doubled step.
    step_ *= 2;
    next_ = cur.Alpha + (cur.Alpha >= prev.Alpha ? step_ : -step_);
    return State::Searching;
  }
  if (points_.size() < 3) {
    if (cur.Sum < prev.Sum)
      next_ = 2 * cur.Alpha - prev.Alpha;  // falls: extrapolate
    else
      next_ = 2 * prev.Alpha - cur.Alpha;  // rises: reverse about the better point
    return State::Searching;
  }
  return Predict();
}

QuadraticLineSearch::State QuadraticLineSearch::Predict() {
  // The parabola through the three lowest sums; ties keep the earlier point.
  std::vector<Point> low(points_);
  std::stable_sort(low.begin(), low.end(), [](const Point& a, const Point& b) { return a.Sum < b.Sum; });
  const Point& b0 = low[0];
  Point p3[3] = {low[0], low[1], low[2]};
  std::sort(std::begin(p3), std::end(p3), [](const Point& a, const Point& b) { return a.Alpha < b.Alpha; });
  const double a1 = p3[0].Alpha, a2 = p3[1].Alpha, a3 = p3[2].Alpha;
  if (a1 == a2 || a2 == a3) return State::Failed;
  const double d12 = (p3[1].Sum - p3[0].Sum) / (a2 - a1);
  const double d23 = (p3[2].Sum - p3[1].Sum) / (a3 - a2);
  const double curv = (d23 - d12) / (a3 - a1);
  if (!std::isfinite(curv)) return State::Failed;
  if (curv <= 0) {
    // No minimum between them: go on downhill when the best lies at an end.
    if (b0.Alpha == a1) {
      next_ = 2 * a1 - a2;
      return State::Searching;
    }
    if (b0.Alpha == a3) {
      next_ = 2 * a3 - a2;
      return State::Searching;
    }
    return State::Failed;
  }
  const double star = 0.5 * (a1 + a2) - d12 / (2 * curv);
  if (!std::isfinite(star)) return State::Failed;
  const double move = std::abs(star - b0.Alpha);
  if (move <= absAccuracy_ || move <= relAccuracy_ * std::abs(star)) return State::Converged;
  for (const Point& pt : points_)
    if (pt.Alpha == star) return State::Converged;
  next_ = star;
  return State::Searching;
}

}  // namespace vor
