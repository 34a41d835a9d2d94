// Restarts of trapping-model fits from a plain fit of the same spectrum.

#include "search/model_restart.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/text.h"
#include "fit/fit_results.h"
#include "fit/fit_spectrum.h"
#include "fit/parameter_table.h"
#include "fit/result_checks.h"
#include "model/trapping.h"
#include "search/refit.h"

namespace vor {

namespace {

struct Exponential {
  double Tau = 0;    // ns
  double Share = 0;  // of the sample, 0..1
  bool FixTau = false;
};

double Rate(double tau) { return 1 / std::clamp(std::fabs(tau), 1e-5, kLongestLifetime); }

double GrainRadiusNm(const TParamRecord& r) { return r.KeyValue / 2 * 1000; }

// The diffusion model's trapping rate for small alpha (1/ns).
double DiffusionRate(const TParamRecord& r) {
  const double ratio = std::fabs(r.ModelPar2) / GrainRadiusNm(r);
  return 3 * std::fabs(r.ModelPar1) / 1000 * ratio * ratio * Rate(r.Tau[1]);
}

// The model's exponentials at the values of `r`: reduced bulk first, then the
// defects (the trapped state for diffusion trapping).
std::vector<Exponential> ModelExponentials(const TParamRecord& r) {
  const ModelKind kind = ModelKindOf(r);
  // Shares kept inside (0, 1): a start whose rates give none still names the
  // lifetimes the plain fit should look at.
  auto share = [](double i) { return std::isfinite(i) ? std::clamp(i, 0.05, 0.9) : 0.3; };
  if (kind == ModelKind::Stm) {
    const double kappa = std::fabs(r.ModelPar1), lambdaA = kappa + Rate(r.FreeTau);
    const double i1 = share(TrappingIntensities(0, kappa, std::fabs(r.FreeTau), 0, r.Tau[1], false).I1);
    return {{1 / lambdaA, 1 - i1, false}, {r.Tau[1], i1, r.FixTau[1] != 0}};
  }
  if (kind == ModelKind::ThreeStm) {
    const double k1 = std::fabs(r.ModelPar1), k2 = std::fabs(r.ModelPar2);
    const double lambdaA = k1 + k2 + Rate(r.FreeTau);
    const TrapIntensities t = TrappingIntensities(k2, k1, std::fabs(r.FreeTau), r.Tau[2], r.Tau[1], true);
    double i1 = share(t.I1), i2 = share(t.I2);
    if (i1 + i2 > 0.9) {
      const double scale = 0.9 / (i1 + i2);
      i1 *= scale;
      i2 *= scale;
    }
    return {{1 / lambdaA, 1 - i1 - i2, false}, {r.Tau[1], i1, r.FixTau[1] != 0}, {r.Tau[2], i2, r.FixTau[2] != 0}};
  }
  // Diffusion trapping: the two-state picture of bulk (component 1) and trap (2).
  const double kappa = DiffusionRate(r), lambdaA = Rate(r.Tau[1]) + kappa;
  const double it = share(kappa / (lambdaA - Rate(r.Tau[2])));
  return {{1 / lambdaA, 1 - it, false}, {r.Tau[2], it, r.FixTau[2] != 0}};
}

void Post(const TSpectrumFit& fit, const std::string& line) {
  if (fit.Output) fit.Output->PostLine(line);
}

}  // namespace

bool IsTrappingModelSet(const TParamRecord& r) {
  const ModelKind kind = ModelKindOf(r);
  return kind == ModelKind::Stm || kind == ModelKind::ThreeStm || kind == ModelKind::Dtm;
}

TParamRecord PlainSetOfModel(const TParamRecord& start) {
  TParamRecord r = start;
  const std::vector<Exponential> parts = ModelExponentials(start);
  SetModelFlags(r, ModelKind::None);
  r.ComplexOn = 0;
  r.NbCompx = 0;
  r.NbComp = static_cast<int>(parts.size());
  for (int k = 1; k <= 14; ++k) {
    const bool used = k <= r.NbComp;
    r.Tau[k] = used ? std::fabs(parts[k - 1].Tau) : 0;
    r.Ints[k] = used ? 100 * parts[k - 1].Share : 0;
    r.FixTau[k] = used && parts[k - 1].FixTau ? 1 : 0;
    r.FixInts[k] = 0;
    r.Sigma[k] = 0;
    r.FixSigma[k] = 1;
    r.SigmaOn[k] = 0;
  }
  return r;
}

std::optional<TParamRecord> ModelStartFromPlainFit(const TParamRecord& start, const TParamRecord& plain) {
  const ModelKind kind = ModelKindOf(start);
  const int n = ModelKind::ThreeStm == kind ? 3 : 2;
  if (plain.NbComp != n) return std::nullopt;
  std::vector<double> tau(n), share(n);
  double sum = 0;
  for (int k = 0; k < n; ++k) {
    tau[k] = std::fabs(plain.Tau[k + 1]);
    share[k] = std::fabs(plain.Ints[k + 1]);
    sum += share[k];
  }
  if (!(sum > 0)) return std::nullopt;
  for (double& s : share) s /= sum;
  const int a = static_cast<int>(std::min_element(tau.begin(), tau.end()) - tau.begin());
  // The defects, in the model's order: by position when the plain fit kept the
  // reduced bulk first, else by the lifetimes nearest the model's own.
  std::vector<int> defects;
  for (int k = 0; k < n; ++k)
    if (k != a) defects.push_back(k);
  const double lambdaA = Rate(tau[a]);
  auto kappaOf = [&](int d) { return share[d] * (lambdaA - Rate(tau[d])); };
  auto usable = [](double kappa) { return std::isfinite(kappa) && kappa > 0; };

  // What the plain fit found of the rest (resolution, zero, background, source)
  // is a better start than the first fit's.
  TParamRecord r = start;
  r.Zero = plain.Zero;
  r.Backgr = plain.Backgr;
  r.Distort = plain.Distort;
  r.FWHM = plain.FWHM;
  r.ESGFract = plain.ESGFract;
  r.ESGShift = plain.ESGShift;
  r.SourceContr = plain.SourceContr;
  r.SourceInts = plain.SourceInts;
  r.SourceTau = plain.SourceTau;
  if (kind == ModelKind::Stm) {
    const int d = defects[0];
    const double kappa = kappaOf(d);
    if (!usable(kappa)) return std::nullopt;
    if (!r.FixModelPar1) r.ModelPar1 = kappa;
    if (!r.FixTau[1]) r.Tau[1] = tau[d];
    if (!r.FixFreeTau()) r.FreeTau = 1 / (share[a] * lambdaA + share[d] * Rate(tau[d]));
    return r;
  }
  if (kind == ModelKind::ThreeStm) {
    if (a != 0) {
      auto distance = [&](int k, double model) { return std::fabs(std::log(tau[k] / std::fabs(model))); };
      if (distance(defects[0], start.Tau[1]) + distance(defects[1], start.Tau[2]) >
          distance(defects[1], start.Tau[1]) + distance(defects[0], start.Tau[2]))
        std::swap(defects[0], defects[1]);
    }
    const double k1 = kappaOf(defects[0]), k2 = kappaOf(defects[1]);
    if (!usable(k1) || !usable(k2)) return std::nullopt;
    if (!r.FixModelPar1) r.ModelPar1 = k1;
    if (!r.FixModelPar2) r.ModelPar2 = k2;
    if (!r.FixTau[1]) r.Tau[1] = tau[defects[0]];
    if (!r.FixTau[2]) r.Tau[2] = tau[defects[1]];
    double lambdaF = share[a] * lambdaA;
    for (int d : defects) lambdaF += share[d] * Rate(tau[d]);
    if (!r.FixFreeTau()) r.FreeTau = 1 / lambdaF;
    return r;
  }
  // Diffusion trapping: bulk lifetime by the two-state relation, then alpha
  // (or L+) from the trapping rate.
  const int t = defects[0];
  const double kappa = kappaOf(t);
  if (!usable(kappa)) return std::nullopt;
  if (!r.FixTau[1]) r.Tau[1] = 1 / (share[a] * lambdaA + share[t] * Rate(tau[t]));
  if (!r.FixTau[2]) r.Tau[2] = tau[t];
  const double radius = GrainRadiusNm(r), tauBulk = std::fabs(r.Tau[1]);
  if (!(radius > 0)) return std::nullopt;
  if (!r.FixModelPar1 && std::fabs(r.ModelPar2) > 0) {
    const double ratio = std::fabs(r.ModelPar2) / radius;
    r.ModelPar1 = 1000 * kappa * tauBulk / (3 * ratio * ratio);
  } else if (!r.FixModelPar2 && std::fabs(r.ModelPar1) > 0) {
    r.ModelPar2 = radius * std::sqrt(kappa * tauBulk / (3 * std::fabs(r.ModelPar1) / 1000));
  }
  return r;
}

void FitTrappingModel(TSpectrumFit& fit, const TParamRecord& start, SpectrumVectors& spectrum,
                      TParamRecord& result) {
  const bool quiet = fit.QuietFit;
  PrepareAndFit(fit);
  result = start;
  WriteBackResults(fit, result);
  const std::optional<std::string> ranOff = RunOffReason(result);

  // The trapping models have long valleys of rates and lifetimes that trade
  // off against each other, in which a fit from the user's values may stop or
  // run off (three-state: about 1 in 10 starts of a box of rates a factor 4
  // either way); a second start from the spectrum's own values finds the
  // minimum. The better fit is kept.
  const TParamRecord plainStart = PlainSetOfModel(start);
  const Refit plain = FitRecord(plainStart, fit, spectrum);
  std::optional<TParamRecord> restart;
  if (!RunOffReason(plain.Result)) restart = ModelStartFromPlainFit(start, plain.Result);
  std::optional<Refit> second;
  if (restart) second = FitRecord(*restart, fit, spectrum);
  spectrum.Counts = spectrum.CountsCopy;

  const std::string first = ranOff ? "the fit ran off (" + *ranOff + ")"
                                   : "the fit ended at variance " + BriefNumber(result.FitVariance);
  const std::string from = "a fit from the rates of a plain fit of " + std::to_string(plainStart.NbComp) +
                           " components";
  if (!second) {
    if (ranOff) Post(fit, first + "; the plain fit gives no trapping rates to start again from");
    return;
  }
  const bool secondRanOff = RunOffReason(second->Result).has_value();
  const bool better = !secondRanOff && (ranOff || second->Result.FitVariance < result.FitVariance * (1 - 1e-6));
  if (better) {
    Post(fit, first + "; " + from + " ends at variance " + BriefNumber(second->Result.FitVariance) + " and is kept");
    KeepRefit(fit, std::move(*second->Fit), fit.Output, quiet);
    result = second->Result;
  } else if (ranOff) {
    Post(fit, first + "; " + from + (secondRanOff ? " ran off too" : " is no better"));
  }
}

}  // namespace vor
