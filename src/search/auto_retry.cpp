// Auto with retries: further starting sets after the peeling search's fit.

#include "search/auto_retry.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <utility>

#include "base/error.h"
#include "base/text.h"
#include "fit/fit_results.h"
#include "fit/fit_spectrum.h"
#include "fit/parameter_table.h"
#include "fit/result_checks.h"
#include "search/auto_search.h"
#include "search/refit.h"
#include "search/residual_screen.h"

namespace vor {

namespace {

// The score test's first-order decrease of chi^2 from which a component is
// added and fitted: a genuine one shows from about 5 when the others must move
// to make room for it (its full fit then gains 40), chance maxima over the
// lifetimes reach 5 to 10 without one, and the full fit decides.
constexpr double kScreenGain = 3;

// Rounds of retries, and fits in all, beyond the first attempt.
constexpr int kMaxRounds = 3;
constexpr int kMaxRetryFits = 8;

// A retry with more components than a sound best attempt only ranks its
// starting set against the others: once an iteration gains less than this in
// chi^2 while its score is still more than kSettleSlack behind the best's,
// its fit ends. Such a set is beaten, and is spared the crawl of a degenerate
// pair along its valley (700 evaluations where the search's own fit took
// 150). A ranked attempt that may yet be chosen is fitted again in full from
// its start, so that whatever Auto keeps, or derives its next starting sets
// from, is the fit's own result.
constexpr double kRankingGain = 0.1;
// Far more than a ranking fit leaves undone (below 0.1 in chi^2 on the table
// of simulated spectra).
constexpr double kSettleSlack = 2;

// The search's own fit is only ranked too when two of its lifetimes are
// within kNearlyEqual of each other, far closer than a fit of a spectrum can
// tell two apart, while it is beyond the statistics (a variance three of its
// standard deviations above 1) and would go on: after a first-stage
// iteration that lowered the sum of squares by less than kCrawl, or after a
// second-stage run that used its whole budget. Its set then has a component
// more than the spectrum shows, whose merge the automatic mode holds back
// while the fit is poor, and it crawls along the valley of the pair (40 times
// a fit from the truth), where the retries fit the merged and the reduced
// sets anyway. It is fitted in full when it may still be the one kept.
constexpr double kNearlyEqual = 1.2;
constexpr double kCrawl = 0.01;

// Fits the resolution's shape may take beyond kMaxRetryFits: the second
// Gaussian (twice), a right tail, a round of component changes, a right and a
// left tail on two.
constexpr int kMaxShapeFits = 7;

struct Component {
  double Tau = 0;
  double Ints = 0;
};

int SampleCount(const TParamRecord& r) { return std::clamp(static_cast<int>(r.NbComp), 0, 9); }

std::vector<Component> SampleOf(const TParamRecord& r) {
  std::vector<Component> list;
  for (int k = 1; k <= SampleCount(r); ++k) list.push_back({std::fabs(r.Tau[k]), std::fabs(r.Ints[k])});
  return list;
}

// `base` (a fitted set: its resolution, zero, background and source are the
// start) with the sample list `list`, every lifetime and intensity free.
TParamRecord WithSample(const TParamRecord& base, std::vector<Component> list) {
  TParamRecord r = base;
  r.ComplexOn = 0;
  r.NbCompx = 0;
  double sum = 0;
  for (const Component& c : list) sum += c.Ints;
  r.NbComp = static_cast<int>(list.size());
  for (int k = 1; k <= 14; ++k) {
    const bool used = k <= r.NbComp;
    r.Tau[k] = used ? list[k - 1].Tau : 0;
    r.Ints[k] = used ? (sum > 0 ? 100 * list[k - 1].Ints / sum : 100.0 / r.NbComp) : 0;
    r.FixTau[k] = r.FixInts[k] = 0;
    r.Sigma[k] = r.DevSigma[k] = r.DevTau[k] = r.DevInts[k] = 0;
    r.FixSigma[k] = 1;
    r.SigmaOn[k] = 0;
  }
  return r;
}

std::string Lifetimes(const TParamRecord& r) {
  std::vector<double> taus;
  for (int k = 1; k <= SampleCount(r); ++k) taus.push_back(std::fabs(r.Tau[k]));
  std::sort(taus.begin(), taus.end());
  std::string text;
  for (double t : taus) text += (text.empty() ? "" : "/") + BriefNumber(t);
  return text.empty() ? "none" : text + " ns";
}

int TailCount(const TParamRecord& r) {
  int n = 0;
  for (int k = 1; k <= std::clamp(static_cast<int>(r.NbESG), 1, 6); ++k) n += (r.LeftTailOn(k) ? 1 : 0) + (r.RightTailOn(k) ? 1 : 0);
  return n;
}

// What the fit pays for its size: kComponentPenalty per sample component and
// the resolution's parameters beyond one Gaussian.
double SizePenalty(const TParamRecord& r) {
  return kComponentPenalty * r.NbComp + kGaussianPenalty * (std::clamp(static_cast<int>(r.NbESG), 1, 6) - 1) +
         kTailPenalty * TailCount(r);
}

bool SameResolutionShape(const TParamRecord& a, const TParamRecord& b) {
  if (a.NbESG != b.NbESG) return false;
  for (int k = 1; k <= std::clamp(static_cast<int>(a.NbESG), 1, 6); ++k)
    if (a.LeftTailOn(k) != b.LeftTailOn(k) || a.RightTailOn(k) != b.RightTailOn(k)) return false;
  return true;
}

// "2 Gaussians (0.25/0.42 ns, 27 % at +1.2 channels), a right tail of 0.05 ns".
std::string ResolutionText(const TParamRecord& r) {
  const int n = std::clamp(static_cast<int>(r.NbESG), 1, 6);
  std::string text = n == 1 ? "1 Gaussian of " + BriefNumber(std::fabs(r.FWHM[1])) + " ns"
                            : std::to_string(n) + " Gaussians (";
  if (n > 1) {
    for (int k = 1; k <= n; ++k) text += (k > 1 ? "/" : "") + BriefNumber(std::fabs(r.FWHM[k]));
    text += " ns";
    for (int k = 2; k <= n; ++k)
      text += ", " + BriefNumber(std::fabs(r.ESGFract[k])) + " % at " + (r.ESGShift[k] >= 0 ? "+" : "") +
              BriefNumber(r.ESGShift[k]) + " channels";
    text += ")";
  }
  for (int k = 1; k <= n; ++k) {
    if (r.LeftTailOn(k)) text += ", a left tail of " + BriefNumber(std::fabs(r.TauLeft(k))) + " ns";
    if (r.RightTailOn(k)) text += ", a right tail of " + BriefNumber(std::fabs(r.TauRight(k))) + " ns";
  }
  return text;
}

int StandInCount(const TParamRecord& r) {
  int n = 0;
  for (int k = 1; k <= SampleCount(r); ++k) n += StandInOf(r, k) != StandIn::None ? 1 : 0;
  return n;
}

// A sample component that mends the resolution's shape rather than being one
// of the sample: shorter than a quarter of the FWHM, or a stand-in by the
// result's own warning.
bool ShapeComponent(const TParamRecord& r, int k) {
  const double tau = std::fabs(r.Tau[k]);
  return StandInOf(r, k) == StandIn::Resolution || (tau < std::fabs(r.FWHM[1]) / 4 && std::fabs(r.Ints[k]) > 1);
}

bool HasShapeComponent(const TParamRecord& r) {
  for (int k = 1; k <= SampleCount(r); ++k)
    if (ShapeComponent(r, k)) return true;
  return false;
}

// Why a fitted resolution beyond the one Gaussian is not physically sound
// (empty when it is): a share at the edge of 0-100 % (below 0.1 % or above
// 99.9 %: the share ran to where the Gaussian, or the first, is not in the
// spectrum; a broad pedestal of a few tenths of a per cent is), a value held
// at the edge of what it may be (the fit's at-bound warning). Whether it is
// determined is the score's to say.
std::string ResolutionDoubt(const TParamRecord& r, const TSpectrumFit& fit) {
  const int n = std::clamp(static_cast<int>(r.NbESG), 1, 6);
  for (int k = 2; k <= n; ++k) {
    const double share = std::fabs(r.ESGFract[k]);
    if (!(share >= 0.1 && share <= 99.9))
      return "resolution share " + std::to_string(k) + " is at " + BriefNumber(share) + " %";
  }
  for (const FitWarning& w : ResultWarnings(fit, r))
    if (w.Code == kWarnAtBound) return w.Text;
  return "";
}

struct Attempt {
  std::string What;
  std::unique_ptr<TSpectrumFit> Fit;
  TParamRecord Result = ZeroRecord();
  bool RanOff = false;
  std::string Doubt;
  // Fitted only as far as ranking it needs (kRankingGain), from Start.
  bool Ranked = false;
  TParamRecord Start = ZeroRecord();
  bool Search = false;         // the search's own fit: fitted again by SearchRecord
  bool Refitted = false;       // Fit is a refit, without the request's output
  bool DerivedInFull = false;  // the candidates came from its full fit
  bool Said = false;           // its attempt line is out
};

// The ranking end of the search's own fit (kNearlyEqual).
std::function<bool(const TSpectrumFit&)> FarBeyondAndCrawling() {
  return [last = std::numeric_limits<double>::infinity()](const TSpectrumFit& f) mutable {
    const double sum = f.Chisq * std::max(f.DegreesOfFreedom, 1), before = last;
    last = sum;
    const double beyond = 1 + 3 * std::sqrt(2.0 / std::max(f.DegreesOfFreedom, 1));
    if (!(f.Chisq > beyond) || (f.FirstStage && !(before - sum < kCrawl * sum))) return false;
    const TComponentGroup& s = f.Model.Sample;
    for (int i = 1; i <= s.Count; ++i)
      for (int j = i + 1; j <= s.Count; ++j) {
        const double a = std::fabs(s.Tau[i]), b = std::fabs(s.Tau[j]);
        if (std::max(a, b) < kNearlyEqual * std::min(a, b)) return true;
      }
    return false;
  };
}

void Judge(Attempt& a) {
  a.RanOff = RunOffReason(a.Result).has_value() || !std::isfinite(a.Result.FitVariance);
  a.Doubt = ComponentDoubt(a.Result);
  if (a.Doubt.empty() && (a.Result.NbESG > 1 || TailCount(a.Result) > 0)) a.Doubt = ResolutionDoubt(a.Result, *a.Fit);
}

double Score(const Attempt& a, double scale, bool plainPenalty = false) {
  return AutoScore(a.Result, a.Fit->DegreesOfFreedom, scale, plainPenalty);
}

// The same lifetimes within 3 %: a start that would only find an attempt again.
bool SameLifetimes(std::vector<Component> a, std::vector<Component> b) {
  if (a.size() != b.size()) return false;
  auto byTau = [](const Component& x, const Component& y) { return x.Tau < y.Tau; };
  std::sort(a.begin(), a.end(), byTau);
  std::sort(b.begin(), b.end(), byTau);
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::fabs(a[i].Tau - b[i].Tau) > 0.03 * std::max(a[i].Tau, b[i].Tau)) return false;
  return true;
}

// `list` with the screened component added, the others making room for its share.
std::vector<Component> WithAdded(std::vector<Component> list, const AddScreen& add) {
  for (Component& c : list) c.Ints *= 1 - add.Share / 100;
  list.push_back({add.Tau, add.Share});
  return list;
}

// A start of one retry: what it is, its sample list, and whether the
// resolution is first refitted with the lifetimes held.
struct Candidate {
  Candidate(std::string what, std::vector<Component> sample, bool refineResolution = false,
            std::optional<TParamRecord> base = std::nullopt)
      : What(std::move(what)), Sample(std::move(sample)), RefineResolution(refineResolution), Base(std::move(base)) {}

  std::string What;
  std::vector<Component> Sample;
  bool RefineResolution = false;
  std::optional<TParamRecord> Base;  // the set the sample list goes into; else the best attempt's
};

std::vector<Candidate> CandidatesOf(const Attempt& best, bool refineResolution, SpectrumVectors& spectrum,
                                    TSpectrumFit& probe) {
  std::vector<Candidate> out;
  const TParamRecord& r = best.Result;
  const std::vector<Component> list = SampleOf(r);
  const int n = static_cast<int>(list.size());
  std::vector<int> order(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](int a, int b) { return list[a].Tau < list[b].Tau; });

  // A set that ran off says nothing about the others; its lifetime beyond a
  // third of the analysed time starts again at a tenth of it (the range then
  // holds ten of them).
  const double span = std::max(1, r.LastChan - r.FirstChan + 1) * r.Calibr;
  for (int k = 0; k < n && best.RanOff; ++k) {
    if (!(list[k].Tau > span / 3)) continue;
    std::vector<Component> again = list;
    again[k].Tau = span / 10;
    out.push_back({"the lifetime of " + BriefNumber(list[k].Tau) + " ns started again at " + BriefNumber(span / 10) +
                       " ns",
                   again});
    if (n >= 2) {
      again.erase(again.begin() + k);
      out.push_back({"the component of " + BriefNumber(list[k].Tau) + " ns dropped", again});
    }
    break;
  }
  if (best.RanOff) return out;

  // Three or more lifetimes in a chain of nearly equal ones (kNearlyEqual
  // from one to the next) are one component that the set splits: merged at
  // once, where the pair's merge above would take a round for each.
  for (int a = 0; a < n;) {
    int b = a;
    while (b + 1 < n && list[order[b + 1]].Tau < kNearlyEqual * list[order[b]].Tau) ++b;
    if (b - a >= 2) {
      std::vector<Component> merged;
      double ints = 0, weighted = 0;
      for (int k = 0; k < n; ++k) {
        const bool inChain = std::find(order.begin() + a, order.begin() + b + 1, k) != order.begin() + b + 1;
        if (!inChain) merged.push_back(list[k]);
      }
      for (int q = a; q <= b; ++q) {
        ints += list[order[q]].Ints;
        weighted += list[order[q]].Tau * list[order[q]].Ints;
      }
      const double tau = ints > 0 ? weighted / ints : list[order[(a + b) / 2]].Tau;
      merged.push_back({tau, ints});
      out.push_back({"the lifetimes " + BriefNumber(list[order[a]].Tau) + " to " + BriefNumber(list[order[b]].Tau) +
                         " ns merged into one",
                     merged});
    }
    a = b + 1;
  }

  // Merge the nearest pair when it is near-equal, or when neither member is
  // determined.
  if (n >= 2) {
    int p = 0;
    double nearest = 1e300;
    for (int i = 0; i + 1 < n; ++i) {
      const Component& a = list[order[i]];
      const Component& b = list[order[i + 1]];
      const double gap = (b.Tau - a.Tau) / std::max(b.Tau, 1e-12);
      if (gap < nearest) {
        nearest = gap;
        p = i;
      }
    }
    const int i = order[p], j = order[p + 1];
    const auto undetermined = [&](int k) { return !(r.DevInts[k + 1] < r.Ints[k + 1]); };
    if (nearest < 0.05 || (undetermined(i) && undetermined(j))) {
      std::vector<Component> merged;
      for (int k = 0; k < n; ++k)
        if (k != i && k != j) merged.push_back(list[k]);
      const double ints = list[i].Ints + list[j].Ints;
      const double tau = ints > 0 ? (list[i].Tau * list[i].Ints + list[j].Tau * list[j].Ints) / ints
                                  : std::sqrt(list[i].Tau * list[j].Tau);
      merged.push_back({tau, ints});
      out.push_back(
          {"the lifetimes " + BriefNumber(list[i].Tau) + " and " + BriefNumber(list[j].Tau) + " ns merged", merged});
    }
  }

  // Drop the component least determined (deviation over intensity), when one
  // is determined to less than three deviations or the set is in doubt.
  bool weak = !best.Doubt.empty();
  for (int k = 0; k < n; ++k) weak = weak || !(3 * r.DevInts[k + 1] < list[k].Ints);
  if (n >= 2 && weak) {
    int weakest = 0;
    double worst = -1;
    for (int k = 0; k < n; ++k) {
      const double ratio = list[k].Ints > 0 ? r.DevInts[k + 1] / list[k].Ints : 1e300;
      const double rank = list[k].Tau < r.Calibr / 10 ? 1e301 : ratio;
      if (rank > worst) {
        worst = rank;
        weakest = k;
      }
    }
    std::vector<Component> dropped;
    for (int k = 0; k < n; ++k)
      if (k != weakest) dropped.push_back(list[k]);
    out.push_back({"the component of " + BriefNumber(list[weakest].Tau) + " ns dropped", dropped});
  }

  // Add the component that the residuals ask for most, when they ask for it;
  // not to a set that splits one component in two (two lifetimes within 5 %,
  // merged above): the added one would keep the split.
  bool split = false;
  for (int i = 0; i + 1 < n; ++i)
    split = split || list[order[i + 1]].Tau - list[order[i]].Tau <= 0.05 * list[order[i + 1]].Tau;
  if (n >= 1 && n < 9 && !split) {
    const AddScreen add = ScreenAddedComponent(best.Result, *best.Fit, spectrum, &probe);
    if (add.Gain >= kScreenGain)
      out.push_back({"a component added at " + BriefNumber(add.Tau) + " ns", WithAdded(list, add)});
  }

  // A fit beyond the statistics whose components are all determined may hide
  // two in its strongest one: split it into a shorter and a longer one.
  const int dof = std::max(best.Fit->DegreesOfFreedom, 1);
  if (n >= 1 && n < 9 && best.Doubt.empty() && r.FitVariance > 1 + 3 * std::sqrt(2.0 / dof)) {
    int strongest = 0;
    for (int k = 1; k < n; ++k)
      if (list[k].Ints > list[strongest].Ints) strongest = k;
    std::vector<Component> halves = list;
    const Component c = list[strongest];
    halves[strongest] = {c.Tau / 1.6, c.Ints / 2};
    halves.push_back({c.Tau * 1.25, c.Ints / 2});
    out.push_back({"the component of " + BriefNumber(c.Tau) + " ns split in two", halves});
  }

  if (refineResolution && n >= 1) out.push_back({"the resolution refitted with the lifetimes held", list, true});
  return out;
}

// A resolution that left the user's far behind: a Gaussian beyond the first
// whose share changed by more than a factor 2 (or fell below 2 %) or that
// moved further than its own width, or a width that changed by more than half.
bool ResolutionRanAway(const TParamRecord& fitted, const TParamRecord& start) {
  for (int k = 1; k <= std::clamp(static_cast<int>(start.NbESG), 1, 6); ++k) {
    const double fwhm = std::fabs(fitted.FWHM[k]), given = std::fabs(start.FWHM[k]);
    if (given > 0 && (fwhm > 1.5 * given || fwhm < given / 1.5)) return true;
    if (k == 1) continue;
    const double share = std::fabs(fitted.ESGFract[k]), givenShare = std::fabs(start.ESGFract[k]);
    if (share < 2 || (givenShare > 0 && (share > 2 * givenShare || share < givenShare / 2))) return true;
    if (std::fabs(fitted.ESGShift[k] - start.ESGShift[k]) * fitted.Calibr > fwhm) return true;
  }
  return false;
}

}  // namespace

std::string ComponentDoubt(const TParamRecord& r) {
  const int n = SampleCount(r);
  for (int k = 1; k <= n; ++k)
    if (!(r.DevInts[k] < std::fabs(r.Ints[k])))
      return "intensity " + std::to_string(k) + " (" + BriefNumber(r.Ints[k]) + " %) is not above its deviation";
  for (int k = 1; k <= n; ++k) {
    if (std::fabs(r.Tau[k]) < r.Calibr / 10)
      return "lifetime " + std::to_string(k) + " is below a tenth of a channel";
    if (!(r.DevTau[k] < std::fabs(r.Tau[k])))
      return "lifetime " + std::to_string(k) + " (" + BriefNumber(r.Tau[k]) + " ns) is not above its deviation";
  }
  for (int i = 1; i <= n; ++i)
    for (int j = i + 1; j <= n; ++j) {
      const double a = std::fabs(r.Tau[i]), b = std::fabs(r.Tau[j]);
      if (std::fabs(a - b) <= 0.05 * std::max(a, b))
        return "lifetimes " + std::to_string(i) + " and " + std::to_string(j) + " are within 5 %";
    }
  return "";
}

namespace {

// The retries of one Auto request: the attempts so far and what they cost.
class AutoRetries {
 public:
  AutoRetries(const TParamRecord& start, SpectrumVectors& spectrum) : start_(start), spectrum_(spectrum) {}

  void Run(TSpectrumFit& fit, TParamRecord& result) {
    FirstAttempt(fit);
    if (!attempts_[0].Ranked) {
      Post(Describe(0, attempts_[0]));
      attempts_[0].Said = true;
    }
    evaluations_ = attempts_[0].Fit->Evaluations;
    int best = BestIndex();
    for (int round = 0; round < kMaxRounds && fits_ < fitLimit_; ++round) {
      TryCandidatesFrom(best);
      const int next = SettledBest();
      // A best that was only ranked when its candidates were derived gives
      // them again from its full fit.
      if (next == best && attempts_[best].DerivedInFull) break;
      best = next;
    }
    if (ResolutionLeftToAuto(start_)) best = ShapeResolution(best);
    best = SettledBest(true);
    // Said once every attempt that may be kept has its full fit.
    for (std::size_t k = 0; k < attempts_.size(); ++k)
      if (!attempts_[k].Said) Post(Describe(static_cast<int>(k), attempts_[k]));
    spectrum_.Counts = spectrum_.CountsCopy;
    Keep(best, fit, result);
  }

 private:
  // The search's own fit, written back, as attempt 1.
  void FirstAttempt(TSpectrumFit& fit) {
    fit.Ranking = {};
    fit.Ranking.Ends = FarBeyondAndCrawling();
    AutoSearchAndFit(fit);
    Attempt first;
    first.What = "the search";
    first.Search = true;
    first.Ranked = fit.Ranking.Ended;
    first.Start = start_;
    fit.Ranking = {};
    first.Fit = std::make_unique<TSpectrumFit>(std::move(fit));
    first.Result = start_;
    WriteBackResults(*first.Fit, first.Result);
    Judge(first);
    attempts_.push_back(std::move(first));
    out_ = attempts_[0].Fit->Output;
    quiet_ = attempts_[0].Fit->QuietFit;
  }

  void Post(const std::string& line) const {
    if (out_) out_->PostLine(line);
  }

  std::string Describe(int k, const Attempt& a) const {
    std::string line = "Auto attempt " + std::to_string(k + 1) + " (" + a.What + "): " +
                       std::to_string(a.Result.NbComp) + " components, " + Lifetimes(a.Result) + ", variance " +
                       BriefNumber(a.Result.FitVariance);
    if (shapeTried_) line += ", resolution " + ResolutionText(a.Result);
    if (a.RanOff) return line + ", ran off";
    if (!a.Doubt.empty()) line += "; " + a.Doubt;
    // Its values are where its fit was ended, not its fit's own end.
    if (a.Ranked) line += "; fitted only until it could no longer be kept";
    return line;
  }

  double Scale() const {
    double scale = 1;
    for (const Attempt& a : attempts_)
      if (!a.RanOff) scale = std::max(scale, a.Result.FitVariance);
    for (const Attempt& a : attempts_)
      if (!a.RanOff) scale = std::min(scale, std::max(1.0, a.Result.FitVariance));
    return scale;
  }

  // The best acceptable attempt: no run-off, every component significant,
  // the lowest chi^2 with the penalty; else the lowest that did not run off.
  int BestIndex() const {
    const double scale = Scale();
    int best = -1;
    for (int pass = 0; pass < 2 && best < 0; ++pass)
      for (int k = 0; k < static_cast<int>(attempts_.size()); ++k) {
        const Attempt& a = attempts_[k];
        if (a.RanOff || (pass == 0 && !a.Doubt.empty())) continue;
        // A later attempt must be better by more than rounding to displace one.
        if (best < 0 || Score(a, scale) < Score(attempts_[best], scale) - 0.01) best = k;
      }
    return best < 0 ? 0 : best;
  }

  // The best attempt once every ranked one that may be it has been fitted in
  // full: the best itself, those within kSettleSlack of it in score whatever
  // their doubt (a ranking fit may end in a doubt the full fit leaves), and,
  // once the `last` round is over, every one while no attempt is without
  // doubt (before, the rounds may still find one without).
  int SettledBest(bool last = false) {
    for (;;) {
      const int b = BestIndex();
      const double scale = Scale();
      const Attempt& leader = attempts_[b];
      const bool sound = !leader.RanOff && leader.Doubt.empty();
      int next = -1;
      for (int k = 0; k < static_cast<int>(attempts_.size()) && next < 0; ++k) {
        const Attempt& a = attempts_[k];
        if (a.Ranked && (k == b || (last && !sound) || Score(a, scale) < Score(leader, scale) + kSettleSlack))
          next = k;
      }
      if (next < 0) return b;
      Attempt& a = attempts_[next];
      a.Ranked = false;
      try {
        Refit full = a.Search ? SearchRecord(a.Start, *attempts_[0].Fit, spectrum_, {}, Spare())
                              : FitRecord(a.Start, *attempts_[0].Fit, spectrum_, {}, Spare());
        evaluations_ += full.Fit->Evaluations;
        Drop(std::move(a.Fit));
        a.Fit = std::move(full.Fit);
        a.Result = full.Result;
        a.Refitted = true;
      } catch (const CancelledError&) {
        throw;
      } catch (const VorError&) {
        // A start the full fit cannot carry is no attempt, as for any retry;
        // the search's own (whose ranked part it carried) stays as ranked.
        if (!a.Search) {
          Drop(std::move(a.Fit));
          attempts_.erase(attempts_.begin() + next);
        }
        continue;
      }
      Judge(a);
    }
  }

  // One round: every candidate set from attempt `best` not tried yet, fitted
  // while the fits last.
  void TryCandidatesFrom(int best) {
    attempts_[best].DerivedInFull = !attempts_[best].Ranked;
    const Attempt& from = attempts_[best];
    const int dof = std::max(from.Fit->DegreesOfFreedom, 1);
    // The resolution is refitted once, from a set whose components are all
    // determined: when it ran away from the user's, or when the fit is three
    // of its standard deviations beyond the statistics.
    const bool refine = !resolutionRefitted_ && from.Doubt.empty() &&
                        (ResolutionRanAway(from.Result, start_) || from.Result.FitVariance > 1 + 3 * std::sqrt(2.0 / dof));
    std::vector<Candidate> candidates = CandidatesOf(from, refine, spectrum_, probe_);
    // Copies: the attempts (and the candidates) grow while they are tried.
    const TParamRecord fromResult = attempts_[best].Result;
    for (std::size_t ci = 0; ci < candidates.size(); ++ci) {
      if (fits_ >= fitLimit_) break;
      const Candidate c = candidates[ci];
      if (Tried(c, fromResult)) continue;
      Attempt a;
      a.What = c.What;
      try {
        TParamRecord r = WithSample(c.Base ? *c.Base : fromResult, c.Sample);
        if (c.RefineResolution) r = WithUsersResolution(r, candidates);
        const bool larger = r.NbComp > fromResult.NbComp || r.NbComp > attempts_[BestIndex()].Result.NbComp;
        FitAttempt(r, RankingAgainstTheBest(r, larger), a);
      } catch (const CancelledError&) {
        throw;
      } catch (const VorError&) {
        continue;  // a set the range cannot carry
      }
      Judge(a);
      attempts_.push_back(std::move(a));
    }
  }

  // Whether an attempt already has the candidate's lifetimes (a candidate that
  // refines the resolution or starts from a set of its own is always new).
  bool Tried(const Candidate& c, const TParamRecord& from) const {
    bool seen = false;
    for (const Attempt& a : attempts_)
      seen = seen || (!c.RefineResolution && !c.Base && SameLifetimes(c.Sample, SampleOf(a.Result)) &&
                      SameResolutionShape(from, a.Result));
    return seen;
  }

  // The user's resolution again, fitted with the found lifetimes held; the
  // result, its lifetimes free again. When the residuals of that fit show a
  // component, a candidate with it added joins `candidates`.
  TParamRecord WithUsersResolution(TParamRecord r, std::vector<Candidate>& candidates) {
    resolutionRefitted_ = true;
    r.NbESG = start_.NbESG;
    r.FWHM = start_.FWHM;
    r.ESGFract = start_.ESGFract;
    r.ESGShift = start_.ESGShift;
    r.FixFWHM = start_.FixFWHM;
    r.FixESGFract = start_.FixESGFract;
    r.FixESGShift = start_.FixESGShift;
    for (int k = 1; k <= 6; ++k) {
      r.LeftTailOn(k) = start_.LeftTailOn(k);
      r.RightTailOn(k) = start_.RightTailOn(k);
    }
    for (int k = 1; k <= r.NbComp; ++k) r.FixTau[k] = 1;
    Refit held = FitRecord(r, *attempts_[0].Fit, spectrum_, {}, Spare());
    ++fits_;
    evaluations_ += held.Fit->Evaluations;
    r = held.Result;
    for (int k = 1; k <= r.NbComp; ++k) r.FixTau[k] = 0;
    // A resolution that wandered off can hide a component; with the
    // user's the residuals may show it.
    if (r.NbComp < 9) {
      const AddScreen add = ScreenAddedComponent(held.Result, *held.Fit, spectrum_, &probe_);
      if (add.Gain >= kScreenGain)
        candidates.push_back({"a component added at " + BriefNumber(add.Tau) + " ns to the refitted resolution",
                              WithAdded(SampleOf(r), add), false, r});
    }
    Drop(std::move(held.Fit));
    return r;
  }

  // The fit of a candidate set `r` into `a`.
  // A set larger than the sound best attempt (more components, or a richer
  // resolution) must gain what it adds to SizePenalty to be kept, and seldom
  // does: it is only ranked, and fitted on in full while its sum of squares
  // could still have it kept.
  TSpectrumFit::RankingEnd RankingAgainstTheBest(const TParamRecord& r, bool larger) const {
    TSpectrumFit::RankingEnd ranking;
    const Attempt& leader = attempts_[BestIndex()];
    if ((larger || SizePenalty(r) > SizePenalty(leader.Result)) && !leader.RanOff && leader.Doubt.empty()) {
      const double scale = Scale();
      ranking.Gain = kRankingGain;
      ranking.Bound = (Score(leader, scale) + kSettleSlack - SizePenalty(r)) * scale;
      ranking.FitEnds = true;
    }
    return ranking;
  }

  // The fit of `r` from the start's fit into `a`, ended by `ranking`.
  void FitAttempt(const TParamRecord& r, const TSpectrumFit::RankingEnd& ranking, Attempt& a) {
    Refit refit = FitRecord(r, *attempts_[0].Fit, spectrum_, ranking, Spare());
    ++fits_;
    evaluations_ += refit.Fit->Evaluations;
    a.Ranked = refit.Fit->Ranking.Ended;
    a.Start = r;
    a.Fit = std::move(refit.Fit);
    a.Result = refit.Result;
  }

  // The resolution's shape, which the start leaves to Auto: when the best
  // attempt's one Gaussian leaves a fit beyond the statistics, when some
  // attempt needed a component that mends the peak's shape, or when the
  // residuals ask for a second Gaussian by more than it would have to gain,
  // a second Gaussian (free in width, share and shift) is fitted from the best
  // attempt without such components, started where the residuals ask for it.
  // When it is kept, the component changes are tried again from it; when the
  // fit is still beyond the statistics, a right tail on the first Gaussian.
  // Every richer resolution is kept only by the score (SizePenalty) and when
  // physically sound (ResolutionDoubt, no stand-in the one Gaussian lacked).
  int ShapeResolution(int best) {
    if (attempts_[best].RanOff || attempts_[best].Result.NbESG != 1) return best;
    auto beyond = [](const Attempt& a) {
      const int dof = std::max(a.Fit->DegreesOfFreedom, 1);
      return a.Result.FitVariance > 1 + 3 * std::sqrt(2.0 / dof);
    };
    bool shape = false;
    for (const Attempt& a : attempts_) shape = shape || (!a.RanOff && HasShapeComponent(a.Result));
    const GaussianScreen screen =
        ScreenSecondGaussian(attempts_[best].Result, *attempts_[best].Fit, spectrum_, &probe_);
    if (!beyond(attempts_[best]) && !shape && screen.Gain < kGaussianPenalty) return best;

    shapeTried_ = true;
    fitLimit_ = fits_ + kMaxShapeFits;
    const int standIns = StandInCount(attempts_[best].Result);
    const int before = static_cast<int>(attempts_.size());
    // From the best attempt as it is, and, when it has components that mend
    // the peak's shape, from the best one without them (or it, without them):
    // a second Gaussian may make them needless, or be what they were.
    std::vector<std::pair<int, std::vector<Component>>> origins = {{best, SampleOf(attempts_[best].Result)}};
    if (HasShapeComponent(attempts_[best].Result)) {
      const double scale = Scale();
      int origin = -1;
      for (int k = 0; k < static_cast<int>(attempts_.size()); ++k) {
        const Attempt& a = attempts_[k];
        if (a.RanOff || !a.Doubt.empty() || a.Ranked || HasShapeComponent(a.Result) || a.Result.NbESG != 1) continue;
        if (origin < 0 || Score(a, scale) < Score(attempts_[origin], scale)) origin = k;
      }
      const TParamRecord& o = attempts_[origin >= 0 ? origin : best].Result;
      std::vector<Component> list;
      for (int k = 1; k <= SampleCount(o); ++k)
        if (!ShapeComponent(o, k)) list.push_back({std::fabs(o.Tau[k]), std::fabs(o.Ints[k])});
      if (!list.empty()) origins.push_back({origin >= 0 ? origin : best, list});
    }
    for (const auto& [index, list] : origins) {
      // A second Gaussian that made the short components sound ones, or
      // needless, leaves nothing for the start without them to find.
      if (static_cast<int>(attempts_.size()) > before) {
        const Attempt& last = attempts_.back();
        if (!last.RanOff && last.Doubt.empty() && !HasShapeComponent(last.Result)) break;
      }
      const GaussianScreen g =
          index == best ? screen
                        : ScreenSecondGaussian(attempts_[index].Result, *attempts_[index].Fit, spectrum_, &probe_);
      TryShape(index == best && list.size() == SampleOf(attempts_[best].Result).size()
                   ? "a second resolution Gaussian"
                   : "a second resolution Gaussian, without the components shorter than a quarter of the FWHM",
               WithSecondGaussian(WithSample(attempts_[index].Result, list), g), standIns);
    }
    // A right tail is the cheaper shape (one parameter to the Gaussian's
    // three) where the resolution is skewed rather than of two widths.
    TryShape("a right tail on the first Gaussian", WithTail(attempts_[best].Result, true), standIns);
    int next = SettledBest();
    // The component changes once more from the best set with a sound second
    // Gaussian, also when one of its components is in doubt: the second
    // Gaussian may make a component needless, or two of them one.
    int sound = -1;
    {
      const double scale = Scale();
      for (int k = before; k < static_cast<int>(attempts_.size()); ++k) {
        const Attempt& a = attempts_[k];
        if (a.RanOff || a.Ranked || !ResolutionDoubt(a.Result, *a.Fit).empty()) continue;
        if (sound < 0 || Score(a, scale) < Score(attempts_[sound], scale)) sound = k;
      }
    }
    if (sound >= 0 && (next == sound || !attempts_[sound].Doubt.empty() || attempts_[next].Result.NbESG == 1)) {
      TryCandidatesFrom(sound);
      next = SettledBest();
    }
    // Two Gaussians that leave the fit more than one standard deviation of its
    // scatter above 1 may still miss a skew: the tails on their first.
    const auto aboveOne = [](const Attempt& a) {
      return a.Result.FitVariance > 1 + std::sqrt(2.0 / std::max(a.Fit->DegreesOfFreedom, 1));
    };
    if (aboveOne(attempts_[next]) && !attempts_[next].RanOff && attempts_[next].Result.NbESG > 1 &&
        TailCount(attempts_[next].Result) == 0 && fits_ < fitLimit_) {
      const TParamRecord two = attempts_[next].Result;
      TryShape("a right tail on the first Gaussian", WithTail(two, true), standIns);
      TryShape("a left tail on the first Gaussian", WithTail(two, false), standIns);
      next = SettledBest();
    }
    return next;
  }

  // `r` with a right (or left) tail on its first Gaussian of a quarter of its FWHM.
  static TParamRecord WithTail(TParamRecord r, bool right) {
    const double tau = std::max(0.25 * std::fabs(r.FWHM[1]), 0.002);
    if (right) {
      r.RightTailOn(1) = 1;
      r.TauRight(1) = tau;
      r.FixTauRight(1) = 0;
    } else {
      r.LeftTailOn(1) = 1;
      r.TauLeft(1) = tau;
      r.FixTauLeft(1) = 0;
    }
    return r;
  }

  // `r` (one Gaussian) with a second one where the screen found it, or, when
  // it found none, a wider one of a quarter of the counts.
  static TParamRecord WithSecondGaussian(TParamRecord r, const GaussianScreen& g) {
    const double fwhm = std::fabs(r.FWHM[1]);
    const bool screened = g.Gain > 0;
    const double share = screened ? g.Share : 25;
    r.NbESG = 2;
    r.FWHM[2] = screened ? g.Fwhm : 1.6 * fwhm;
    r.ESGShift[2] = screened ? g.Shift : 0;
    r.ESGFract[1] = 100 - share;
    r.ESGFract[2] = share;
    r.FixFWHM[2] = r.FixESGFract[2] = r.FixESGShift[2] = 0;
    r.LeftTailOn(2) = r.RightTailOn(2) = 0;
    return r;
  }

  // The fit of a richer resolution `r` as an attempt, when the range carries it.
  void TryShape(const std::string& what, const TParamRecord& r, int standIns) {
    Attempt a;
    a.What = what;
    try {
      // Its second stage is where the new widths and tails move: a ranking
      // that ended the first stage must not spare it that (a left tail was
      // ended at 1.27 that settles at 1.19).
      TSpectrumFit::RankingEnd ranking = RankingAgainstTheBest(r, false);
      ranking.FitEnds = false;
      FitAttempt(r, ranking, a);
    } catch (const CancelledError&) {
      throw;
    } catch (const VorError&) {
      return;
    }
    Judge(a);
    if (a.Doubt.empty() && StandInCount(a.Result) > standIns)
      a.Doubt = "it needs a stand-in component the one Gaussian did not";
    attempts_.push_back(std::move(a));
  }

  // Attempt `best` into `fit` and `result`, with the line that says why.
  void Keep(int best, TSpectrumFit& fit, TParamRecord& result) {
    Attempt& kept = attempts_[best];
    std::string why;
    if (kept.RanOff) {
      why = "every attempt ran off";
    } else if (!kept.Doubt.empty()) {
      why = "no attempt has every component significant; this one fits best";
    } else if (attempts_.size() == 1) {
      why = "every component is significant";
    } else {
      why = "the best fit with every component significant";
      const double scale = Scale();
      for (const Attempt& a : attempts_)
        if (&a != &kept && !a.RanOff && a.Doubt.empty() && StandInCount(a.Result) > 0 &&
            Score(a, scale, true) < Score(kept, scale, true)) {
          why = "it fits within one component's worth of a set with a component that stands in for the "
                "resolution's shape or the background, and needs none";
          break;
        }
    }
    if (shapeTried_) why += "; resolution " + ResolutionText(kept.Result);
    Post("Auto keeps attempt " + std::to_string(best + 1) + " (" + kept.What + "): " + why);
    if (best == 0 && !kept.Refitted)
      fit = std::move(*kept.Fit);  // the search's own fit, with the request's output
    else
      KeepRefit(fit, std::move(*kept.Fit), out_, quiet_);
    fit.Evaluations = evaluations_;
    result = kept.Result;
  }

  // Fits no attempt holds any more: the next fit takes their work vectors'
  // storage rather than allocating and faulting in its own.
  TSpectrumFit* Spare() {
    while (!spare_.empty() && spare_.back()->Model.Theory.empty()) spare_.pop_back();  // given away
    return spare_.empty() ? nullptr : spare_.back().get();
  }
  void Drop(std::unique_ptr<TSpectrumFit> fit) {
    if (fit) spare_.push_back(std::move(fit));
  }

  const TParamRecord& start_;
  SpectrumVectors& spectrum_;
  std::vector<Attempt> attempts_;
  std::vector<std::unique_ptr<TSpectrumFit>> spare_;
  TSpectrumFit probe_;  // where every screen draws its curves
  CalcOutput* out_ = nullptr;
  bool quiet_ = false;
  int fits_ = 0;
  int fitLimit_ = kMaxRetryFits;
  bool shapeTried_ = false;  // whether Auto tried a richer resolution
  int evaluations_ = 0;
  bool resolutionRefitted_ = false;
};

}  // namespace

double AutoScore(const TParamRecord& r, int dof, double scale, bool plainPenalty) {
  return r.FitVariance * std::max(dof, 1) / scale + SizePenalty(r) +
         (plainPenalty ? 0 : kComponentPenalty * StandInCount(r));
}

bool ResolutionLeftToAuto(const TParamRecord& start) {
  if (start.NbESG != 1 || start.FixFWHM[1]) return false;
  return !start.LeftTailOn(1) && !start.RightTailOn(1);
}

namespace {

// The first channel after the converter's rise from its empty leading
// channels to the background: windows of w channels from `first` on are left
// out while each differs from the next by more than kDeparture standard
// deviations, and both stay within a Poisson scatter of the level or below
// it (the peak's rise goes far above it and ends the walk), and one window
// more. `first` when nothing rises.
int AfterLeadingRise(const VecType& counts, int n, int first, int peak, double level) {
  constexpr double kDeparture = 4;
  const int w = std::max(8, n / 256);
  auto mean = [&](int start) {
    double sum = 0;
    for (int ch = start; ch < start + w; ++ch) sum += counts[static_cast<std::size_t>(ch)] - 1;
    return sum / w;
  };
  const double above = level + kDeparture * std::sqrt(level / w);
  const double step = kDeparture * std::sqrt(2 * level / w);
  int start = first;
  while (start + 3 * w < peak) {
    const double here = mean(start), next = mean(start + w);
    if (!(here < above && next < above && std::abs(next - here) > step)) break;
    start += w;
  }
  return start == first ? first : start + w;
}

// The last channel before the trailing channels up to `last` that depart
// from the flat background `level`: an ADC's roll-off, or the bump some
// converters make just before their cut. Windows of w channels are taken
// from the end back while each lies more than kDeparture standard deviations
// of a Poisson mean above the level (a bump), or differs by as much from the
// window before it (the steep sides of a bump or a roll-off). A tail that is
// still decaying lies below the level and falls slowly: it is kept. The first
// window that does not depart is left out too, as the departure may begin
// inside it. Never before 90 % of n, where the level's channels end. `last`
// when nothing departs.
int BeforeTrailingDeparture(const VecType& counts, int n, int last, double level) {
  constexpr double kDeparture = 4;
  const int w = std::max(8, n / 256);
  const int floor = static_cast<int>(0.9 * n);
  auto mean = [&](int end) {
    double sum = 0;
    for (int ch = end - w + 1; ch <= end; ++ch) sum += counts[static_cast<std::size_t>(ch)] - 1;
    return sum / w;
  };
  const double above = level + kDeparture * std::sqrt(level / w);
  const double step = kDeparture * std::sqrt(2 * level / w);
  auto departs = [&](int end) {
    const double here = mean(end);
    return here > above || std::abs(here - mean(end - w)) > step;
  };
  int end = last;
  while (end - 2 * w >= floor && departs(end)) end -= w;
  if (end == last) return last;
  return std::max(floor, end - w);
}

}  // namespace

SoundChannels SoundRange(const VecType& counts, int n) {
  SoundChannels out{1, n};
  if (n < 20 || static_cast<int>(counts.size()) <= n) return out;
  std::vector<double> tail(counts.begin() + static_cast<long>(0.6 * n), counts.begin() + static_cast<long>(0.9 * n) + 1);
  std::nth_element(tail.begin(), tail.begin() + static_cast<long>(tail.size() / 2), tail.end());
  const double level = tail[tail.size() / 2] - 1;  // the background, without the reader's 1
  if (!(level > 0)) return out;
  int peak = 1;
  for (int ch = 2; ch <= n; ++ch)
    if (counts[static_cast<std::size_t>(ch)] > counts[static_cast<std::size_t>(peak)]) peak = ch;
  while (out.First < peak && counts[static_cast<std::size_t>(out.First)] - 1 < 0.1 * level) ++out.First;
  if (level >= 5 && out.First > 1) out.First = AfterLeadingRise(counts, n, out.First, peak, level);
  if (level >= 5) {
    while (out.Last > peak && counts[static_cast<std::size_t>(out.Last)] - 1 < 0.5 * level) --out.Last;
    out.Last = BeforeTrailingDeparture(counts, n, out.Last, level);
  }
  return out;
}

void AutoSearchWithRetries(TSpectrumFit& fit, const TParamRecord& start, SpectrumVectors& spectrum,
                           TParamRecord& result) {
  const int n = fit.Model.NbChan;
  if (start.FirstChan > 1 || start.LastChan < n) {
    AutoRetries(start, spectrum).Run(fit, result);
    return;
  }
  const SoundChannels sound = SoundRange(spectrum.CountsCopy, n);
  if (sound.First == 1 && sound.Last == n) {
    AutoRetries(start, spectrum).Run(fit, result);
    return;
  }
  TParamRecord narrowed = start;
  narrowed.FirstChan = sound.First;
  narrowed.LastChan = sound.Last;
  spectrum.Counts = spectrum.CountsCopy;
  LoadModelContext(fit, narrowed, spectrum);
  if (fit.Output)
    fit.Output->PostLine("Auto analyses channels " + std::to_string(sound.First) + "-" + std::to_string(sound.Last) +
                         " of 1-" + std::to_string(n) + ": the channels before the spectrum starts and a roll-off or "
                         "bump at its end, off its flat background, are left out");
  result = narrowed;
  AutoRetries(narrowed, spectrum).Run(fit, result);
}

}  // namespace vor
