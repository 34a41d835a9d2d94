// Least-squares iteration: fit function, linear amplitudes, the two stages.

#include "fit/fit_spectrum.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#include "base/error.h"
#include "base/text.h"
#include "base/wide_loops.h"
#include "fit/fit_limits.h"
#include "fit/fit_results.h"
#include "fit/parameter_table.h"
#include "fit/poisson.h"
#include "model/components.h"

namespace vor {

namespace {

void Post(TSpectrumFit& fit, std::string_view line) {
  if (fit.Output) fit.Output->PostLine(line);
}

bool StopRequested(const TSpectrumFit& fit) {
  return fit.Control && fit.Control->StopRequested.load(std::memory_order_relaxed);
}

bool Cancelled(const TSpectrumFit& fit) { return fit.Control && fit.Control->Cancelled(); }

// sqrt(y) of a channel; a spectrum with negative counts (background already
// subtracted by the user) can give 0 there, which would make the residual
// infinite, so such a channel is weighted as a count of 1.
double SqrtY(const TSpectrumFit& fit, int ch) {
  const double s = (*fit.Counts)[static_cast<std::size_t>(ch)];
  return s > 0 ? s : 1.0;
}

int RangeLength(const TModelContext& c) { return std::max(0, c.LastChan - c.FirstChan + 1); }

void PostIteration(TSpectrumFit& fit, int j) {
  fit.Iterations = j;
  if (fit.QuietFit) return;
  Post(fit, " ");
  Post(fit, IterationLine(j, fit.Chisq));
}

MinimizerCallbacks Callbacks(TSpectrumFit& fit, int m) {
  MinimizerCallbacks cb;
  cb.Evaluate = [&fit](std::span<const double> x, std::span<double> f) { FitFunction(fit, x, f); };
  cb.Report = [&fit, m](double ss, int active, std::span<const double> f) {
    const int dof = m - active;
    // FitSpectrum refuses a range without channels to spare; this only keeps
    // CHISQ finite for a caller that did not go through it.
    fit.Chisq = ss / (dof > 0 ? dof : 1);
    fit.DegreesOfFreedom = dof;
    fit.Residuals.assign(f.begin(), f.end());
  };
  if (fit.PeakAlignAtEnd)
    cb.Final = [&fit](std::span<const double> x, std::span<double> f) { PeakAlignedSpectrum(fit, x, f); };
  cb.Repeatable = [&fit] { return fit.LastEvaluationRepeatable; };
  return cb;
}

}  // namespace

std::string IterationLine(int iteration, double chisq) {
  return "     ITERATION " + Str(static_cast<long long>(iteration), 4) + "         CHISQ = " +
         Str(chisq, 13, 6);
}

void EvaluateTheory(TSpectrumFit& fit, std::span<const double> x) {
  TModelContext& c = fit.Model;
  const int nLinear = fit.NbLinear;
  if (fit.FirstStage) {
    std::copy(x.begin(), x.end(), fit.X.begin() + nLinear);
  } else {
    std::copy(x.begin(), x.end(), fit.X.begin());
  }
  UnpackParameters(fit, fit.X, false, true);

  std::array<double, kMaxLinear + 1> saved{};
  if (!fit.FirstStage)
    for (int j = 0; j < nLinear; ++j) saved[j] = std::abs(fit.X[j]);

  IntensityCoefficients(c);
  BuildBasisCurves(c);

  if (fit.FirstStage)
    SolveAmplitudes(fit);
  else
    for (int j = 0; j < nLinear; ++j) fit.X[j] = saved[j];

  UnpackParameters(fit, fit.X, true, true);
  ApplyIntensityConstraints(c);

  c.NbLinear = nLinear;
  for (int j = 1; j <= nLinear; ++j) c.Linear[j] = fit.X[j - 1];
  TheoreticalSpectrum(c);
  ++fit.Evaluations;
  if (Cancelled(fit)) throw CancelledError();
}

namespace {

// The weighted residuals (T / sqrt(y) - sqrt(y)) / sqrt(v), sqrt(y) as SqrtY
// takes it.
VOR_WIDE_LOOPS void NeymanResiduals(const double* theory, const double* sqrtY, double rv, int m, double* f) {
  for (int k = 0; k < m; ++k) {
    const double sy = sqrtY[k] > 0 ? sqrtY[k] : 1.0;
    f[k] = (theory[k] / sy - sy) * rv;
  }
}

}  // namespace

void FitFunction(TSpectrumFit& fit, std::span<const double> x, std::span<double> f) {
  const bool poisson = fit.Statistic == FitStatistic::Poisson;
  if (poisson) std::fill(f.begin(), f.end(), 0.0);
  // An evaluation depends on x alone, unless a singular solve fell back on
  // the last solution, or a Poisson solve of the amplitudes (first stage)
  // started where the last one ended.
  fit.LastEvaluationRepeatable = false;
  const int singular = fit.Singular.Count;
  EvaluateTheory(fit, x);
  fit.LastEvaluationRepeatable = !(poisson && fit.FirstStage) && fit.Singular.Count == singular;
  const TModelContext& c = fit.Model;
  const double rv = 1.0 / std::sqrt(fit.VarianceFactor);
  const int m = std::max(0, std::min<int>(RangeLength(c), static_cast<int>(f.size())));
  if (poisson) {
    PoissonResiduals(fit, f.first(static_cast<std::size_t>(m)));
  } else {
    // Every residual of the range is written; only those beyond it are cleared.
    std::fill(f.begin() + m, f.end(), 0.0);
    if (m > 0)
      NeymanResiduals(c.Theory.data() + c.FirstChan, fit.Counts->data() + c.FirstChan, rv, m, f.data());
  }
}

namespace {

// Sums of a[k] b[k] / d[k] over k < m for one divisor d, up to eight at once:
// each sum takes its own steps in order, only they run side by side in the
// lanes. The division bounds these sums, so a lane never divides for a sum
// that is not asked for.
struct SumTerm {
  const double* A;
  const double* B;
  double* Out;
};

template <int Vectors>
[[gnu::always_inline]] inline void SumQuotientGroup(const SumTerm* terms, int n, const double* d, int m) {
  constexpr int kLanes = 4 * Vectors;
  const double* a[kLanes];
  const double* b[kLanes];
  for (int i = 0; i < kLanes; ++i) {
    const SumTerm& t = terms[std::min(i, n - 1)];
    a[i] = t.A;
    b[i] = t.B;
  }
  Double4 s[Vectors] = {};
  for (int k = 0; k < m; ++k) {
    const Double4 dv = {d[k], d[k], d[k], d[k]};
    for (int v = 0; v < Vectors; ++v) {
      const int l = 4 * v;
      const Double4 av = {a[l][k], a[l + 1][k], a[l + 2][k], a[l + 3][k]};
      const Double4 bv = {b[l][k], b[l + 1][k], b[l + 2][k], b[l + 3][k]};
      s[v] += av * bv / dv;
    }
  }
  for (int i = 0; i < n; ++i) *terms[i].Out = s[i / 4][i % 4];
}

VOR_WIDE_LOOPS void SumQuotients(const SumTerm* terms, int count, const double* d, int m) {
  for (int at = 0; at < count; at += 8) {
    const int n = std::min(8, count - at);
    if (n > 4)
      SumQuotientGroup<2>(terms + at, n, d, m);
    else
      SumQuotientGroup<1>(terms + at, n, d, m);
  }
}

// Plain sums of a[k] over k < m, four at once, each in its own order.
struct PlainSum {
  const double* A;
  double* Out;
};

VOR_WIDE_LOOPS void SumPlain(const PlainSum* sums, int count, int m) {
  for (int at = 0; at < count; at += 4) {
    const int n = std::min(4, count - at);
    const double* a[4];
    for (int i = 0; i < 4; ++i) a[i] = sums[at + std::min(i, n - 1)].A;
    Double4 s = {};
    for (int k = 0; k < m; ++k) {
      const Double4 av = {a[0][k], a[1][k], a[2][k], a[3][k]};
      s += av;
    }
    for (int i = 0; i < n; ++i) *sums[at + i].Out = s[i];
  }
}

// The normal equations of the weights 1/y, in the one summation order the fit
// has always had: A_jl = sum B_j B_l / y, Rhs_j = sum B_j (the target y/y is 1),
// Cross_j = sum B_j / y. Only the entries of basis curves formed anew since
// `formed` was taken are summed again; the others are what they were.
void NeymanEquations(const TModelContext& c, int nl, const std::vector<double>& divisor,
                     const std::vector<double>& ones, KeptEquations& e,
                     const std::array<std::uint64_t, kMaxBasis>* formed) {
  const int first = c.FirstChan, last = c.LastChan;
  const int m = std::max(0, last - first + 1);
  const double* div = divisor.data();
  const double* one = ones.data();
  auto fresh = [&](int j) { return formed == nullptr || (*formed)[j] != c.BasisVersion[j]; };
  std::array<SumTerm, kMaxBasis * (kMaxBasis + 1) / 2 + kMaxBasis> terms;
  std::array<PlainSum, kMaxBasis> plain;
  int count = 0, plainCount = 0;
  std::array<double, kMaxBasis * kMaxBasis> pair{};
  for (int j = 0; j < nl; ++j) {
    const double* bj = c.Basis[j].data() + first;
    const bool jFresh = fresh(j);
    for (int l = j; l < nl; ++l) {
      if (!jFresh && !fresh(l)) continue;
      if (!c.BasisUsed[j] && !c.BasisUsed[l]) {
        e.A[j][l] = e.A[l][j] = 0;
        continue;
      }
      terms[count++] = {bj, c.Basis[l].data() + first, &pair[j * kMaxBasis + l]};
    }
    if (!jFresh) continue;
    if (!c.BasisUsed[j]) {
      e.Rhs[j] = e.Cross[j] = 0;
      continue;
    }
    // B_j 1 / 1 is B_j to the bit: the right-hand side needs no division.
    plain[plainCount++] = {bj, &e.Rhs[j]};
    terms[count++] = {bj, one, &e.Cross[j]};
  }
  SumQuotients(terms.data(), count, div, m);
  SumPlain(plain.data(), plainCount, m);
  for (int t = 0; t < count; ++t) {
    const double* out = terms[t].Out;
    if (out < pair.data() || out >= pair.data() + pair.size()) continue;
    const auto at = static_cast<int>(out - pair.data());
    const int j = at / kMaxBasis, l = at % kMaxBasis;
    e.A[j][l] = e.A[l][j] = *out;
  }
}

}  // namespace

bool SolveNormalEquations(TSpectrumFit& fit, const NormalEquations& e, double backgroundFloor) {
  TModelContext& c = fit.Model;
  const int nl = fit.NbLinear;
  const auto& a = e.A;
  const auto& b = e.Rhs;
  const auto& cj = e.Cross;

  // Unknowns: amplitudes / 1e8, then the background unless it is held at
  // `held`.
  constexpr int rhs = kMaxLinearUnknowns;
  auto solve = [&](bool backgroundFree, double held, LinearSolution& solution) {
    AugmentedMatrix m{};
    for (int j = 0; j < nl; ++j) {
      for (int l = 0; l < nl; ++l) m[j][l] = 1e8 * a[j][l];
      m[j][nl] = cj[j];
      m[j][rhs] = backgroundFree ? b[j] : b[j] - held * cj[j];
    }
    for (int l = 0; l < nl; ++l) m[nl][l] = 1e8 * cj[l];
    m[nl][nl] = e.SumWeights;
    m[nl][rhs] = e.SumTargets;
    const unsigned dropped = SolveLinearSystem(backgroundFree ? nl + 1 : nl, m, solution, fit.SavedSolution);
    if (dropped != 0) {
      ++fit.Singular.Count;
      fit.Singular.Unknowns |= dropped;
    }
    return dropped == 0;
  };
  LinearSolution solution{};
  bool solved = solve(!c.FixBackgr, c.Backgr, solution);
  // The second stage can only hold a background of at least 0 (it enters as
  // its absolute value). A negative one here would be flipped at the hand-over
  // and throw the first stage's result away, so the best fit with the
  // background at its floor is taken instead; for this convex problem that is
  // the best fit with a background of at least the floor.
  bool backgroundAtFloor = false;
  if (!c.FixBackgr && solution[nl] < backgroundFloor) {
    solved = solve(false, backgroundFloor, solution);
    backgroundAtFloor = true;
  }

  for (int j = 0; j < nl; ++j) fit.X[j] = solution[j] * 1e8;
  if (!c.FixBackgr) c.Backgr = backgroundAtFloor ? backgroundFloor : solution[nl];
  return solved;
}

bool ReplaceNegativeAmplitudes(TSpectrumFit& fit) {
  const TModelContext& c = fit.Model;
  const int nl = fit.NbLinear;
  bool replaced = false;
  for (int j = 0; j < nl; ++j) {
    if (fit.X[j] < 0) {
      fit.X[j] = c.TotalArea * 0.01;
      replaced = true;
    }
  }
  if (replaced) {
    double sum = 0;
    for (int j = 0; j < nl; ++j) sum += fit.X[j];
    if (sum != 0)
      for (int j = 0; j < nl; ++j) fit.X[j] *= c.TotalArea / sum;
  }
  return replaced;
}

void SolveAmplitudes(TSpectrumFit& fit) {
  if (fit.Statistic == FitStatistic::Poisson) {
    SolvePoissonAmplitudes(fit);
    return;
  }
  const TModelContext& c = fit.Model;
  const int first = c.FirstChan, last = c.LastChan;
  // The weights depend on the counts and the range alone, as the sums do.
  std::vector<double>& divisor = fit.WeightWork;
  if (fit.RecomputeConstantSums || divisor.size() != static_cast<std::size_t>(RangeLength(c))) {
    divisor.resize(static_cast<std::size_t>(RangeLength(c)));
    fit.OnesWork.assign(divisor.size(), 1.0);
    double d = 0;
    for (int ch = first; ch <= last; ++ch) {
      const double sy = SqrtY(fit, ch);
      divisor[ch - first] = sy * sy;
      d += 1.0 / divisor[ch - first];
    }
    fit.SumInverseY = d;
    fit.RangeChannels = RangeLength(c);
    fit.RecomputeConstantSums = false;
    fit.Equations.Valid = false;
  }
  // The sums of the last solve stand for every basis curve formed since.
  KeptEquations& kept = fit.Equations;
  const bool reuse = kept.Valid && kept.Count == fit.NbLinear;
  if (!reuse) kept = KeptEquations{};
  NeymanEquations(c, fit.NbLinear, divisor, fit.OnesWork, kept, reuse ? &kept.Formed : nullptr);
  kept.Formed = c.BasisVersion;
  kept.Count = fit.NbLinear;
  kept.Valid = true;
  NormalEquations e;
  e.A = kept.A;
  e.Rhs = kept.Rhs;
  e.Cross = kept.Cross;
  // Weights 1/y: the right-hand sides sum B_j y / y = B_j and 1.
  e.SumWeights = fit.SumInverseY;
  e.SumTargets = fit.RangeChannels;
  SolveNormalEquations(fit, e, 0);
  ReplaceNegativeAmplitudes(fit);
}

void MergeCloseComponents(TSpectrumFit& fit) {
  TModelContext& c = fit.Model;
  TComponentGroup& s = c.Sample;
  for (int k = 1; k <= s.Count; ++k) s.Tau[k] = std::abs(s.Tau[k]);
  UnpackParameters(fit, fit.X, true, false);
  ApplyIntensityConstraints(c);

  bool any = false;
  for (bool merged = true; merged;) {
    merged = false;
    for (int k = 1; k < s.Count; ++k) {
      const double i1 = s.Ints[k], i2 = s.Ints[k + 1];
      const double t = (s.Tau[k] * i1 + s.Tau[k + 1] * i2) / (i1 + i2);
      const bool close = std::abs(s.Tau[k + 1] - t) <= 0.07 * t || std::abs(s.Tau[k] - t) <= 0.07 * t;
      if (!close || !(fit.Chisq < 1.5)) continue;
      s.Tau[k + 1] = t;
      s.Ints[k + 1] = i1 + i2;
      s.Remove(k);
      if (fit.AutoFound > 0) --fit.AutoFound;
      merged = any = true;
      break;
    }
  }
  if (any) fit.RecomputeConstantSums = true;
  PackParameters(fit);
}

void PeakAlignedSpectrum(TSpectrumFit& fit, std::span<const double> x, std::span<double> f) {
  FitFunction(fit, x, f);
  const TModelContext& c = fit.Model;
  const int first = c.FirstChan, last = c.LastChan;
  const double sv = std::sqrt(fit.VarianceFactor);
  VecType t(c.Theory.size(), 0.0);
  int peak = first;
  const bool poisson = fit.Statistic == FitStatistic::Poisson;
  for (int ch = first; ch <= last; ++ch) {
    const double sy = SqrtY(fit, ch);
    // A deviance residual does not give T back; the evaluation has just left it.
    t[ch] = poisson ? c.Theory[static_cast<std::size_t>(ch)] : sy * (f[ch - first] * sv + sy);
    if (t[ch] > t[peak]) peak = ch;
  }
  // Parabola through the 11 channels around the maximum, in coordinates
  // relative to it (better conditioned; the vertex is the same).
  const int lo = std::max(first, peak - 5), hi = std::min(last, peak + 5);
  double s0 = 0, s1 = 0, s2 = 0, s3 = 0, s4 = 0, y0 = 0, y1 = 0, y2 = 0;
  for (int ch = lo; ch <= hi; ++ch) {
    const double u = ch - peak, v = t[ch];
    s0 += 1;
    s1 += u;
    s2 += u * u;
    s3 += u * u * u;
    s4 += u * u * u * u;
    y0 += v;
    y1 += u * v;
    y2 += u * u * v;
  }
  using Row = std::array<double, 3>;
  auto det3 = [](const Row& r0, const Row& r1, const Row& r2) {
    return r0[0] * (r1[1] * r2[2] - r1[2] * r2[1]) - r0[1] * (r1[0] * r2[2] - r1[2] * r2[0]) +
           r0[2] * (r1[0] * r2[1] - r1[1] * r2[0]);
  };
  const double det = det3({s0, s1, s2}, {s1, s2, s3}, {s2, s3, s4});
  double e = peak;
  if (det != 0) {
    const double bCoef = det3({s0, y0, s2}, {s1, y1, s3}, {s2, y2, s4}) / det;
    const double cCoef = det3({s0, s1, y0}, {s1, s2, y1}, {s2, s3, y2}) / det;
    if (cCoef != 0) e = peak - bCoef / (2 * cCoef);
  }
  const long rounded = std::lround(e);
  const double frac = e - static_cast<double>(rounded);
  fit.AlignedShift = rounded;
  fit.AlignedSpectrum.assign(c.Theory.size(), 0.0);
  VecType& s = fit.AlignedSpectrum;
  for (int ch = first + 1; ch <= last - 1; ++ch) {
    const double sy = (*fit.Counts)[ch];
    s[ch] = sy * sy + 0.5 * (t[ch + 1] - t[ch - 1]) * frac;
  }
  if (last - first >= 2) {
    s[first] = s[first + 1];
    s[last] = s[last - 1];
  }
}

namespace {

void SquareCountsBack(TSpectrumFit& fit) {
  VecType& y = *fit.Counts;
  for (int ch = 1; ch <= fit.Model.NbChan && ch < static_cast<int>(y.size()); ++ch) y[ch] *= y[ch];
}

void RunStages(TSpectrumFit& fit, bool automatic);

}  // namespace

int FreeParameterCount(const TSpectrumFit& fit) {
  return static_cast<int>(fit.X.size()) + (fit.Model.FixBackgr ? 0 : 1);
}

std::string SingularLine(const TSpectrumFit& fit) {
  if (fit.Singular.Count == 0) return "";
  std::string what;
  int named = 0;
  for (int j = 0; j < kMaxLinearUnknowns; ++j) {
    if (!(fit.Singular.Unknowns & (1u << j))) continue;
    const std::string name = j < fit.NbLinear ? "amplitude " + std::to_string(j + 1) : "the background";
    what += (named++ == 0 ? "" : ", ") + name;
  }
  return "singular matrix: " + std::to_string(fit.Singular.Count) + " linear solves could not determine " + what +
         " over channels " + std::to_string(fit.Model.FirstChan) + "-" + std::to_string(fit.Model.LastChan) +
         " (a component curve that is 0 there, or that the others already give); " +
         (named == 1 ? "it was" : "each was") + " held at 0 in those solves";
}

void FitSpectrum(TSpectrumFit& fit, bool automatic) {
  fit.Singular = {};
  auto saySingular = [&fit] {
    const std::string line = SingularLine(fit);
    if (!line.empty() && fit.Output) fit.Output->PostLine(line);
  };
  try {
    RunStages(fit, automatic);
  } catch (...) {
    // Cancel or any failure: the spectrum must not stay as standard
    // deviations, a repeated fit or a plot would take them for counts.
    SquareCountsBack(fit);
    saySingular();
    throw;
  }
  SquareCountsBack(fit);
  saySingular();
  ComputeUncertainties(fit);
  if (automatic)
    for (int k = 1; k <= fit.Model.Sample.Count; ++k) {
      fit.Model.Sample.FixTau[k] = false;
      fit.Model.Sample.FixInts[k] = false;
    }
}

namespace {

void RequireMoreChannelsThanParameters(const TSpectrumFit& fit) {
  const int channels = RangeLength(fit.Model);
  const int free = FreeParameterCount(fit);
  // With no channel to spare the fit has no variance, and its deviations would
  // be numbers without meaning.
  if (channels > free) return;
  throw VorError("channels " + std::to_string(fit.Model.FirstChan) + ".." + std::to_string(fit.Model.LastChan) +
                 ": " + std::to_string(channels) + " channels cannot determine " + std::to_string(free) +
                 " free parameters (at least " + std::to_string(free + 1) + " are needed)");
}

// Whether a minimiser run ended with calls to spare, the stages' test of a run
// that ended on its own. A run that converged on its very last allowed call
// counts as cut off and is run again: the shipped examples' results depend on
// that, so the stop reason alone (CallLimit or not) cannot replace the count.
bool EndedWithCallsToSpare(const MinimizerResult& run, int limit) { return run.Calls < limit; }

// The point a minimiser run of a stage ended on, where its last evaluation
// was made. The next run of the stage starts from the same point: when nothing
// has changed since (no merge of components) and that evaluation could be
// repeated, the residuals it left stand for the next run's first evaluation.
struct RunEnd {
  std::vector<double> X;
  bool Valid = false;

  void Keep(const std::vector<double>& x, const TSpectrumFit& fit) {
    X = x;
    Valid = fit.LastEvaluationRepeatable && !fit.PeakAlignAtEnd;
  }
  bool At(const std::vector<double>& x, const std::vector<double>& f, int m) const {
    return Valid && f.size() == static_cast<std::size_t>(m) && X.size() == x.size() &&
           (x.empty() || std::memcmp(X.data(), x.data(), x.size() * sizeof(double)) == 0);
  }
};

// The accuracies of a second-stage run scaled down to the deviations of the
// last run's directions, when the table's accuracy of some variable exceeds
// FarAccuracyRatio of its deviations; else empty.
std::vector<double> AccuraciesWithinDeviations(const TSpectrumFit& fit) {
  const std::size_t n = fit.X.size();
  if (fit.LastRun.Variances.size() != n || fit.Steps.size() != n) return {};
  const std::vector<double> cov = MinimizerCovariance(fit.LastRun, static_cast<int>(n));
  std::vector<double> finer = fit.Steps;
  bool far = false;
  for (std::size_t k = 0; k < n; ++k) {
    const double dev = std::sqrt(std::max(0.0, cov[k * n + k]));
    if (!(dev > 0) || !std::isfinite(dev)) continue;
    if (fit.Steps[k] > kFitLimits.FarAccuracyRatio * dev) far = true;
    finer[k] = std::min(fit.Steps[k], dev);
  }
  if (!far) finer.clear();
  return finer;
}

void RunStages(TSpectrumFit& fit, bool automatic) {
  const FitLimits& limits = kFitLimits;
  TModelContext& c = fit.Model;
  fit.Automatic = automatic;
  fit.RecomputeConstantSums = true;
  fit.Evaluations = 0;
  fit.PoissonStart.clear();
  fit.Covariance.clear();
  fit.StoppedAfterIteration = 0;
  fit.UnsettledChange = 0;
  fit.Ranking.Ended = false;
  // Whether a Stop ended a stage that would have gone on.
  bool cutShort = false;
  StartAmplitudes(c);
  PackParameters(fit);

  if (!fit.RestoreMode) {
    c.LastChan = fit.FitLastChan;
    c.FixBackgr = c.SavedFixBackgr;
    for (int k = 1; k <= std::min(fit.AutoFound, c.Sample.Count); ++k) {
      c.Sample.FixTau[k] = false;
      c.Sample.FixInts[k] = false;
    }
    PackParameters(fit);
  }
  RequireMoreChannelsThanParameters(fit);

  int j = 0;
  std::vector<double> f;
  // The sum of squares of the last report, for a ranking fit's end.
  double lastSum = std::numeric_limits<double>::infinity();
  auto gainedLittle = [&fit, &lastSum] {
    const double sum = fit.Chisq * fit.DegreesOfFreedom;
    const TSpectrumFit::RankingEnd& r = fit.Ranking;
    const bool little = (r.Gain > 0 && lastSum - sum < r.Gain && sum > r.Bound) || (r.Ends && r.Ends(fit));
    lastSum = sum;
    return little;
  };
  // Where the last run of the stage ended: the next one starts from there.
  RunEnd runEnd;
  if (!fit.RestoreMode) {
    fit.FirstStage = true;
    double previous = 1e25;
    for (;;) {
      const int p = static_cast<int>(fit.X.size());
      const int nl = fit.NbLinear;
      const int limit = limits.FirstStageCallLimit(p);
      std::vector<double> x1(fit.X.begin() + nl, fit.X.end());
      std::vector<double> e(x1.size());
      for (std::size_t k = 0; k < x1.size(); ++k) e[k] = std::abs(x1[k]) * limits.FirstStageRelativeStep + fit.FirstStageAccuracy[k];
      const int m = RangeLength(c);
      MinimizerOptions options{limits.SpectrumFirstStep, limit};
      options.StartKnown = runEnd.At(x1, f, m);
      if (!options.StartKnown) f.assign(static_cast<std::size_t>(m), 0.0);
      fit.LastRun = SpectrumMinimizer(m, p - nl, f, options, Callbacks(fit, m), e, x1);
      runEnd.Keep(x1, fit);
      PostIteration(fit, ++j);
      const bool little = gainedLittle();
      if (automatic) {
        const int components = c.Sample.Count;
        MergeCloseComponents(fit);
        if (c.Sample.Count != components) runEnd.Valid = false;
      }
      const bool converged = std::abs(fit.Chisq - previous) < limits.FirstStageChisqChange;
      previous = fit.Chisq;
      if (Cancelled(fit)) throw CancelledError();
      const bool own = EndedWithCallsToSpare(fit.LastRun, limit) || converged;
      if (little && !own) fit.Ranking.Ended = true;
      const bool ended = own || little;
      if (StopRequested(fit) && !ended) cutShort = true;
      if (StopRequested(fit) || ended) break;
    }
  }

  fit.FirstStage = false;
  const bool secondStage = !(fit.Ranking.Ended && fit.Ranking.FitEnds);
  if (fit.Statistic == FitStatistic::Poisson && fit.RestoreMode) StartInsideDomain(fit);
  if (!c.FixBackgr && secondStage) {
    fit.X.push_back(std::abs(c.Backgr));
    fit.Steps.push_back(limits.BackgroundStep);
    fit.Entries.push_back({FitEntryKind::Background, 0});
    double highest = 0;
    for (int ch = c.FirstChan; ch <= c.LastChan; ++ch) highest = std::max(highest, SqrtY(fit, ch) * SqrtY(fit, ch));
    fit.Ranges.push_back(RangeOfEntry(c, FitEntryKind::Background, highest));
  }
  // Runs of all parameters with the accuracies `accuracy`, until they settle,
  // stop or use their runs up; whether the last one ended on its own with
  // calls to spare (the minimiser's accuracy test).
  auto secondStageRuns = [&](std::span<const double> accuracy) {
    double previous = fit.Chisq;
    runEnd = RunEnd{};
    bool spare = false;
    for (int i = 1;; ++i) {
      const int p = static_cast<int>(fit.X.size());
      const int limit = limits.SecondStageCallLimit(p);
      std::vector<double> x2 = fit.X;
      const int m = RangeLength(c);
      MinimizerOptions options{limits.SpectrumFirstStep, limit};
      options.StartKnown = runEnd.At(x2, f, m);
      if (!options.StartKnown) f.assign(static_cast<std::size_t>(m), 0.0);
      fit.LastRun = SpectrumMinimizer(m, p, f, options, Callbacks(fit, m), accuracy, x2);
      runEnd.Keep(x2, fit);
      PostIteration(fit, ++j);
      const double chisq = fit.Chisq;
      // A perfect fit (CHISQ 0) has nothing left to improve.
      const bool little = gainedLittle();
      const bool converged =
          chisq == 0 || std::abs(chisq - previous) / (chisq * chisq * chisq) < limits.SecondStageChisqChange;
      const double change = previous - chisq;
      previous = chisq;
      const bool stopped = StopRequested(fit) && !fit.RestoreMode;
      spare = EndedWithCallsToSpare(fit.LastRun, limit);
      // A change of the sum of squares by 0.1 moves the values by about a
      // third of their deviations: far enough to say so.
      fit.UnsettledChange = 0;
      if (i == limits.SecondStageRuns && !spare && !converged && !little &&
          std::abs(change) * fit.DegreesOfFreedom > limits.UnsettledSumChange)
        fit.UnsettledChange = change;
      const bool own = spare || i == limits.SecondStageRuns || converged;
      if (little && !own) fit.Ranking.Ended = true;
      const bool ended = own || little;
      if (stopped && !ended) cutShort = true;
      if (stopped || ended) return spare && fit.LastRun.Reason == StopReason::Converged && !little && !stopped;
    }
  };
  if (secondStage && secondStageRuns(fit.Steps)) {
    // At very high counts the table's accuracies can be a thousand deviations
    // or more: the accuracy test then ends the fit far from the minimum, and
    // the variance would blame the model. Go on with accuracies of one
    // deviation each.
    const std::vector<double> finer = AccuraciesWithinDeviations(fit);
    if (!finer.empty()) secondStageRuns(finer);
  }

  PostIteration(fit, j);
  if (fit.Statistic == FitStatistic::Poisson) {
    CheckInsideDomain(fit);
    ComputePoissonCovariance(fit);
  } else {
    ComputeNeymanCovarianceWhereNeeded(fit);
  }
  if (cutShort) fit.StoppedAfterIteration = j;
}

}  // namespace

void PrepareAndFit(TSpectrumFit& fit) {
  TModelContext& c = fit.Model;
  fit.FitLastChan = c.LastChan;
  fit.AutoFound = 0;
  VecType& y = *fit.Counts;
  const int n = std::min<int>(c.NbChan, static_cast<int>(y.size()) - 1);
  double total = 0;
  for (int ch = 1; ch <= n; ++ch) total += y[ch];
  c.TotalArea = total - n * c.Backgr;
  PrepareMeasuredCounts(fit);
  for (int ch = 1; ch <= n; ++ch) y[ch] = std::sqrt(std::abs(y[ch]));
  FitSpectrum(fit, false);
}

}  // namespace vor
