#include "series/series_minimizer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include "base/text.h"
#include "fit/direction_set.h"
#include "fit/minimizer.h"

namespace vor {

std::string GeneralText(double v) {
  // Exponents without sign padding: 1.5E-7, 2E20.
  std::string t = GeneralNumber(v, 15);
  for (char& c : t) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::size_t e = t.find('E');
  if (e == std::string::npos) return t;
  std::string mantissa = t.substr(0, e), exponent = t.substr(e + 1);
  std::string sign;
  if (!exponent.empty() && (exponent[0] == '+' || exponent[0] == '-')) {
    if (exponent[0] == '-') sign = "-";
    exponent.erase(0, 1);
  }
  exponent.erase(0, std::min(exponent.find_first_not_of('0'), exponent.size() - 1));
  return mantissa + "E" + sign + exponent;
}

namespace {

class Search {
 public:
  Search(int m, int n, std::span<const double> e, std::span<double> x, std::span<double> deviations,
         std::span<const std::string> names, const SeriesObjectiveFn& objective,
         const SeriesMinimizerOptions& options, CalcOutput& out, RunControl& run, std::span<double> covariance)
      : m_(m),
        n_(n),
        e_(e.begin(), e.begin() + n),
        xCaller_(x),
        deviations_(deviations),
        covariance_(covariance),
        names_(names),
        objective_(objective),
        maxCalls_(options.MaxCalls),
        firstStep_(options.FirstStep),
        out_(out),
        run_(run),
        dirs_(DirectionSet::PivotGuard::AddTiny),
        f_(m),
        fTry_(m),
        fScratch_(m) {
    for (int k = 0; k < n; ++k) perm_.push_back(k);
    xStart_.assign(x.begin(), x.begin() + n);
  }

  SeriesMinimizerResult Run() {
    active_ = n_;
    bool go = Start();
    while (go) go = Iterate();
    Final();
    result_.Reason = reason_;
    result_.Iterations = iterations_;
    result_.Calls = calls_;
    result_.SumOfSquares = ss_;
    result_.ActiveVariables = active_;
    result_.Variance = Variance();
    return result_;
  }

 private:
  // The objective always sees the values in the packing order, whatever the
  // internal order after removals.
  void Evaluate(const std::vector<double>& xi, std::span<double> f, int mode, bool improvement = false) {
    std::vector<double> xo(xStart_);
    for (int i = 0; i < n_; ++i) xo[perm_[i]] = xi[i];
    SeriesEvalRequest req;
    req.Mode = mode;
    req.Save = save_;
    req.Restore = restore_;
    req.Improvement = improvement;
    req.Linearised = linearised_;
    ++result_.Evaluations;
    objective_(xo, f, req);
  }

  double E(int i) const { return e_[perm_[i]]; }
  double Variance() const { return m_ > active_ ? ss_ / (m_ - active_) : ss_; }

  // Returns false when no variable is left to search.
  bool Start() {
    for (;;) {
      xi_.assign(n_, 0.0);
      for (int i = 0; i < n_; ++i) xi_[i] = xStart_[perm_[i]];
      save_ = true;
      restore_ = false;
      Evaluate(xi_, f_, 1);
      save_ = false;
      restore_ = true;
      dirs_.Clear();
      bool restart = false;
      for (int k = 0; k < active_; ++k) {
        if (AddDifference(dirs_, k, f_) == 0) {
          // No influence on any residual: put it behind the active ones.
          std::rotate(perm_.begin() + k, perm_.begin() + k + 1, perm_.begin() + active_);
          --active_;
          restart = true;
          break;
        }
      }
      if (!restart) break;
    }
    fresh_ = true;
    ss_ = Dot(f_, f_);
    iterations_ = 0;
    calls_ = active_ + 1;
    if (active_ == 0) {
      reason_ = StopReason::NoActiveVariable;
      return false;
    }
    Report();
    return true;
  }

  // One iteration; returns whether another follows.
  bool Iterate() {
    ++iterations_;
    const bool freshAtStart = fresh_;
    const int nd = dirs_.Count();
    std::vector<double> p(nd), q(nd, 0.0);
    Dots(dirs_.Images(), f_, p);
    for (int i = 0; i < nd; ++i)
      for (int j = 0; j < nd; ++j) q[i] += dirs_.S(i, j) * p[j];
    std::vector<double> step(n_, 0.0);
    for (int t = 0; t < nd; ++t)
      for (int i = 0; i < active_; ++i) step[i] += q[t] * dirs_.Dir(t)[i];
    int replace = 0;
    for (int t = 1; t < nd; ++t)
      if (std::fabs(p[t] * q[t]) > std::fabs(p[replace] * q[replace])) replace = t;

    double ratio = 0;
    for (int i = 0; i < active_; ++i) ratio = std::max(ratio, std::fabs(step[i]) / E(i));
    const bool marked = ratio <= limits_.ConvergedStepRatio;

    KeptPoint best{xi_, std::vector<double>(f_.begin(), f_.end()), ss_, 0.0, true};
    KeptPoint second;
    bool first = true;
    bool limit = false;
    QuadraticLineSearch search;
    search.Start(ss_, firstStep_,
                 ratio > 0 ? limits_.LineSearchAccuracy / ratio : std::numeric_limits<double>::max(),
                 limits_.LineSearchRelativeAccuracy, limits_.LineSearchEvaluations);
    // A step far below every accuracy would only evaluate the current point again.
    auto state = ratio > limits_.SeriesNegligibleStepRatio ? QuadraticLineSearch::State::Searching : QuadraticLineSearch::State::Converged;
    while (state == QuadraticLineSearch::State::Searching) {
      const double alpha = search.Alpha();
      if (++calls_ > maxCalls_) {
        limit = true;
        break;
      }
      std::vector<double> xt(xi_);
      for (int i = 0; i < active_; ++i) xt[i] += alpha * step[i];
      Evaluate(xt, fTry_, 4);
      const double sum = ClampedSum(fTry_);
      const bool keep = first ? sum != best.Sum : (sum < second.Sum && std::fabs(sum - best.Sum) >= limits_.DistinctSum);
      first = false;
      if (keep) {
        KeptPoint point{std::move(xt), std::vector<double>(fTry_.begin(), fTry_.end()), sum, alpha, true};
        if (sum < best.Sum) {
          second = std::move(best);
          best = std::move(point);
        } else {
          second = std::move(point);
        }
      }
      state = search.Tell(sum);
    }

    xi_ = best.X;
    std::copy(best.F.begin(), best.F.end(), f_.begin());
    if (limit) {
      reason_ = LimitReason();
      return false;  // SS keeps its value from before the search
    }
    if (best.Sum < ss_) {
      ss_ = best.Sum;
      ratio *= std::fabs(best.Alpha);
    } else {
      ratio = 0;
    }

    if (second.Valid) {
      std::vector<double> d(n_, 0.0), g(m_);
      for (int i = 0; i < active_; ++i) d[i] = best.X[i] - second.X[i];
      double dd = 0, ef = 0;
      for (int i = 0; i < m_; ++i) {
        g[i] = best.F[i] - second.F[i];
        dd += g[i] * g[i];
        ef += g[i] * best.F[i];
      }
      const double h = best.Sum > 0 ? -ef / best.Sum : 0.0;
      const double norm = std::fabs(dd + h * ef);
      if (norm > 0 && std::isfinite(norm)) {
        const double z = 1 / std::sqrt(norm);
        for (double& v : d) v *= z;
        for (int i = 0; i < m_; ++i) g[i] = (g[i] + h * best.F[i]) * z;
        dirs_.Remove(replace);
        dirs_.Add(std::move(d), std::move(g));
        fresh_ = false;
      }
    }
    Report();
    if (!(marked && ratio <= limits_.ConvergedStepRatio)) return true;
    // The newest direction's image is orthogonal to the residuals, so a converged
    // look can come from stale directions alone (with one variable the step is
    // always zero after the first line search). Convergence is accepted only when
    // the directions were taken afresh at the start of the iteration.
    if (freshAtStart) {
      reason_ = StopReason::Converged;
      return false;
    }
    return Refresh();
  }

  // New difference directions at the current point; false when a parameter lost
  // its influence or the evaluation limit is reached (the search then ends).
  bool Refresh() {
    if (calls_ + active_ > maxCalls_) {
      reason_ = LimitReason();
      return false;
    }
    DirectionSet fresh(DirectionSet::PivotGuard::AddTiny);
    for (int k = 0; k < active_; ++k) {
      ++calls_;
      if (AddDifference(fresh, k, f_) == 0) {
        reason_ = StopReason::LostInfluence;
        return false;
      }
    }
    dirs_ = std::move(fresh);
    fresh_ = true;
    return true;
  }

  // Evaluates the step E along parameter k from the current point (residuals
  // `base`) and adds its direction of unit image to `set`; returns the length s
  // of the change, 0 for a parameter without influence (then nothing is added).
  double AddDifference(DirectionSet& set, int k, std::span<const double> base) {
    xi_[k] += E(k);
    Evaluate(xi_, fTry_, 4);
    xi_[k] -= E(k);
    std::vector<double> g(m_);
    for (int i = 0; i < m_; ++i) g[i] = fTry_[i] - base[i];
    const double s = std::sqrt(Dot(g, g));
    if (s == 0) return 0;
    std::vector<double> d(n_, 0.0);
    d[k] = E(k) / s;
    for (double& v : g) v /= s;
    set.Add(std::move(d), std::move(g));
    return s;
  }

  // One difference direction per active parameter at the current point, from
  // the records saved there. A parameter that lost its influence gets none, so
  // its variance stays 0. These evaluations are not counted: the search is over.
  DirectionSet FinalDirections() {
    DirectionSet set(DirectionSet::PivotGuard::AddTiny);
    std::vector<double> f0(m_);
    linearised_ = true;
    Evaluate(xi_, f0, 4);
    for (int k = 0; k < active_; ++k) AddDifference(set, k, f0);
    linearised_ = false;
    return set;
  }

  // The limit ends the search: the user's stop empties it.
  StopReason LimitReason() const { return stopRequested_ ? StopReason::Stopped : StopReason::CallLimit; }

  void Report() {
    const double variance = Variance();
    if (run_.SeriesStopRequested.exchange(false)) {
      maxCalls_ = 0;
      stopRequested_ = true;
    }
    out_.PostLine("");
    out_.PostLine("ITERATION " + std::to_string(iterations_) + "                   " + std::to_string(calls_) +
                  " CALLS OF FCN        FIT VARIANCE=" + GeneralText(variance));
    for (int i = 0; i < active_; ++i) {
      const int k = perm_[i];
      const std::string name = k < static_cast<int>(names_.size()) ? names_[k] : std::string();
      out_.PostLine("     " + name + " = " + GeneralText(xi_[i]));
    }
    // The records of an improved state go to the base at once, so a run that is
    // cancelled later still leaves its best results stored. The objective is
    // deterministic, so without an improvement this evaluation would change
    // nothing and is left out.
    if (bestVariance_ > variance) Evaluate(xi_, fScratch_, 4, /*improvement=*/true);
    bestVariance_ = variance;
  }

  void Final() {
    out_.PostLine(" ");
    out_.PostLine(" ");
    out_.PostLine("     FINAL VALUES OF FUNCTIONS AND VARIABLES");
    Report();
    // The variances come from differences taken afresh at the final point, with
    // every file's fit started from its own result there. Fits started from the
    // records of the first evaluation stop within their accuracy, not at their
    // minimum, and that error swells the differences: the search's directions,
    // or differences from those records, understate the deviations by up to a
    // factor 2. So the final re-evaluation also saves each file's record.
    save_ = true;
    Evaluate(xi_, f_, 3);
    save_ = false;
    const DirectionSet final = FinalDirections();
    for (int k = 0; k < n_; ++k) deviations_[k] = 0;
    const bool withCovariance = covariance_.size() == static_cast<std::size_t>(n_) * n_;
    if (withCovariance) std::fill(covariance_.begin(), covariance_.end(), 0.0);
    // The covariance is D S D^T; its diagonal gives the variances. The sum of the
    // squared direction components alone equals it only while the images are
    // orthonormal, which difference directions never are.
    for (int i = 0; i < active_; ++i) {
      for (int j = withCovariance ? 0 : i; j < (withCovariance ? active_ : i + 1); ++j) {
        double v = 0;
        for (int t = 0; t < final.Count(); ++t)
          for (int u = 0; u < final.Count(); ++u) v += final.Dir(t)[i] * final.S(t, u) * final.Dir(u)[j];
        if (i == j) deviations_[perm_[i]] = v;
        if (withCovariance) covariance_[perm_[i] * n_ + perm_[j]] = v;
      }
    }
    Evaluate(xi_, f_, 30);
    for (int i = 0; i < n_; ++i) xCaller_[perm_[i]] = xi_[i];
  }

  int m_, n_;
  std::vector<double> e_;  // per packing position
  std::span<double> xCaller_;
  std::span<double> deviations_;
  std::span<double> covariance_;
  std::span<const std::string> names_;
  const SeriesObjectiveFn& objective_;
  const FitLimits& limits_ = kFitLimits;
  int maxCalls_;
  double firstStep_;
  CalcOutput& out_;
  RunControl& run_;

  DirectionSet dirs_;
  std::vector<int> perm_;  // internal position -> packing position
  std::vector<double> xStart_;
  std::vector<double> xi_;  // internal order
  std::vector<double> f_, fTry_, fScratch_;
  int active_ = 0;
  int iterations_ = 0;
  int calls_ = 0;
  double ss_ = 0;
  double bestVariance_ = 1e50;
  bool save_ = false;
  bool restore_ = false;
  bool linearised_ = false;  // the evaluations of FinalDirections
  bool fresh_ = true;  // no direction replaced since the directions were built
  bool stopRequested_ = false;
  StopReason reason_ = StopReason::Converged;
  SeriesMinimizerResult result_;
};

}  // namespace

SeriesMinimizerResult SeriesMinimizer(int m, int n, std::span<const double> e, std::span<double> x,
                                      std::span<double> deviations, std::span<const std::string> names,
                                      const SeriesObjectiveFn& objective, const SeriesMinimizerOptions& options,
                                      CalcOutput& out, RunControl& run, std::span<double> covariance) {
  Search search(m, n, e, x, deviations, names, objective, options, out, run, covariance);
  return search.Run();
}

}  // namespace vor
