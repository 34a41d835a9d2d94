// Fit results: deviations by one-at-a-time perturbation, and the write-back.

#include "fit/fit_results.h"

#include <algorithm>
#include <cmath>

#include "fit/parameter_table.h"
#include "model/components.h"
#include "model/trapping.h"

namespace vor {

namespace {

// Mean lifetime and lifetime spread of a log-normal entry (centre tau0, ln-width sigma).
struct LogNormalMoments {
  double Mean, Spread;
};
LogNormalMoments MomentsOf(double tau0, double sigma) {
  const double t = tau0 * std::exp(sigma * sigma / 2);
  return {t, t * std::sqrt(std::exp(sigma * sigma) - 1)};
}

bool TrappingActive(const TModelContext& c) { return c.Trap.Trap && !c.Etla.On; }
bool DiffusionActive(const TModelContext& c) { return c.Trap.Dtm && !c.Trap.Trap && !c.Etla.On; }

// Calls f(value, accumulator) for every reported quantity, always in the same
// order, so the base copies and the perturbed values line up by position.
template <class F>
void VisitReported(const TModelContext& c, FitDeviations& d, F&& f) {
  for (int k = 1; k <= c.Source.Count; ++k) {
    f(c.Source.Ints[k], d.SourceInts[k]);
    f(c.Source.Tau[k], d.SourceTau[k]);
  }
  for (int k = 1; k <= c.Sample.Count; ++k) {
    f(c.Sample.Ints[k], d.SampleInts[k]);
    f(c.Sample.Tau[k], d.SampleTau[k]);
    f(c.Sample.Sigma[k], d.SampleSigma[k]);
    if (c.Sample.SigmaOn[k]) {
      const LogNormalMoments m = MomentsOf(c.Sample.Tau[k], c.Sample.Sigma[k]);
      f(m.Mean, d.SampleMeanTau[k]);
      f(m.Spread, d.SampleSpread[k]);
    }
  }
  if (c.Complex.On && !c.Etla.On)
    for (int k = 1; k <= c.Complex.NbCompx; ++k) f(c.Complex.FractPct[k], d.ComplexFract[k]);
  f(c.SourceContr, d.SourceContr);
  f(c.ZeroShift, d.ZeroShift);
  f(c.Backgr, d.Backgr);
  if (TrappingActive(c)) {
    f(c.Trap.ModelPar1, d.ModelPar1);
    f(c.Trap.ModelPar2, d.ModelPar2);
    f(c.Trap.FreeTau, d.FreeTau);
  } else if (DiffusionActive(c)) {
    f(c.Trap.ModelPar1, d.ModelPar1);
    f(c.Trap.ModelPar2, d.ModelPar2);
  }
  // The first ESG component's shift is the origin: it has no deviation. Its
  // fraction is what the others leave, and every fraction is the normalised
  // one the record shows, not the raw weight the fit moves.
  for (int k = 1; k <= c.NbESG; ++k) {
    const TEsgComponent& g = c.Esg[k];
    f(g.FWHM, d.EsgFwhm[k]);
    if (k > 1) f(g.Shift, d.EsgShift[k]);
    if (c.NbESG > 1) f(g.FractionPct, d.EsgFraction[k]);
    f(g.TauLeft, d.EsgTauLeft[k]);
    f(g.TauRight, d.EsgTauRight[k]);
  }
  if (c.Etla.On) {
    const TEtlaModel& e = c.Etla;
    for (int k = 1; k <= e.PsSlots + e.LocalizingSlots; ++k) {
      f(e.R[k], d.EtlaR[k]);
      f(e.InvGamma[k], d.EtlaInvGamma[k]);
    }
    f(e.EInf, d.EtlaEInf);
    f(e.Etha0, d.EtlaEtha0);
    f(e.IoIp, d.EtlaIoIp);
    f(e.SecondPhase, d.EtlaSecondPhase);
    f(e.SecondPhaseTau, d.EtlaSecondPhaseTau);
  }
}

void ToPercentAt(TSpectrumFit& fit, std::span<const double> x) {
  UnpackParameters(fit, x, true, true);
  ApplyIntensityConstraints(fit.Model);
  IntensitiesToPercent(fit.Model, true);
}

}  // namespace

namespace {

// Changes of every reported quantity (in VisitReported order) when entry k
// alone moves by step[k]; the context is left at x, in percent. Entries with
// a step of 0 get no row.
struct Perturbations {
  std::vector<double> Base;
  std::vector<std::size_t> Entry;          // which entry each row moved
  std::vector<double> Step;                // h_k
  std::vector<std::vector<double>> Delta;  // q(x + h_k e_k) - q(x)
};

// With `central`, half the change between x - h_k e_k and x + h_k e_k where
// both are on the side of 0 that x is.
Perturbations Perturb(TSpectrumFit& fit, const std::vector<double>& steps, bool central = false) {
  TModelContext& c = fit.Model;
  Perturbations p;
  std::vector<double> x = fit.X;
  FitDeviations scratch;
  VisitReported(c, scratch, [&](double q, double&) { p.Base.push_back(q); });
  for (std::size_t k = 0; k < x.size() && k < steps.size(); ++k) {
    if (!(steps[k] > 0)) continue;
    const double saved = x[k];
    x[k] = saved + steps[k];
    ToPercentAt(fit, x);
    std::vector<double> d;
    d.reserve(p.Base.size());
    std::size_t i = 0;
    VisitReported(c, scratch, [&](double q, double&) { d.push_back(q - p.Base[i++]); });
    // An entry within a step of 0 is at its edge (a width of 0): the change
    // into the allowed side is its slope there.
    if (central && std::fabs(saved) >= steps[k]) {
      x[k] = saved - steps[k];
      ToPercentAt(fit, x);
      i = 0;
      VisitReported(c, scratch, [&](double q, double&) {
        d[i] = (d[i] + p.Base[i] - q) / 2;
        ++i;
      });
    }
    x[k] = saved;
    p.Entry.push_back(k);
    p.Step.push_back(steps[k]);
    p.Delta.push_back(std::move(d));
  }
  ToPercentAt(fit, x);
  return p;
}

// Sum of the squared changes: each parameter alone, correlations ignored.
FitDeviations OneAtATime(const TModelContext& c, const Perturbations& p) {
  FitDeviations dev;
  for (const std::vector<double>& d : p.Delta) {
    std::size_t i = 0;
    VisitReported(c, dev, [&](double, double& acc) {
      acc += d[i] * d[i];
      ++i;
    });
  }
  return dev;
}

// g^T C g with g_k = change per unit of entry k.
FitDeviations Propagated(const TModelContext& c, const Perturbations& p, const std::vector<double>& cov,
                         std::size_t n) {
  FitDeviations dev;
  std::size_t i = 0;
  VisitReported(c, dev, [&](double, double& acc) {
    double v = 0;
    for (std::size_t a = 0; a < p.Entry.size(); ++a) {
      const double ga = p.Delta[a][i] / p.Step[a];
      if (ga == 0) continue;
      for (std::size_t b = 0; b < p.Entry.size(); ++b)
        v += ga * p.Delta[b][i] / p.Step[b] * cov[p.Entry[a] * n + p.Entry[b]];
    }
    acc = std::max(0.0, v);
    ++i;
  });
  return dev;
}

// Roots of the accumulated squares; the contribution goes to percent with c.
void Finish(const TModelContext& c, FitDeviations& d) {
  d.SourceContr *= 10000;
  VisitReported(c, d, [](double, double& acc) {
    acc = std::sqrt(acc);
    if (acc < 1e-8) acc = 0;
  });
}

}  // namespace

void ComputeUncertainties(TSpectrumFit& fit) {
  TModelContext& c = fit.Model;
  IntensitiesToPercent(c, true);
  const std::size_t n = fit.X.size();
  std::vector<double> var = fit.LastRun.Variances;
  var.resize(n, 0.0);
  std::vector<double> steps(n);
  for (std::size_t k = 0; k < n; ++k) steps[k] = std::sqrt(std::max(0.0, var[k]));
  fit.DirectionDev = OneAtATime(c, Perturb(fit, steps));

  // The sums above take each parameter alone with the direction sum as its
  // variance; on Monte Carlo spectra they come out up to six times too small
  // and unstable from spectrum to spectrum. The covariance of the same
  // directions gives deviations whose pulls have unit spread.
  const bool full = fit.CovarianceDeviations && fit.LastRun.Variances.size() == n;
  if (full) {
    // The gradient at the optimum: central differences over a thousandth of
    // each deviation.
    // A step of a whole deviation would take the secant instead, which for a
    // value the spectrum hardly determines (a dispersion's width about 0)
    // runs far into the curvature of what is derived from it.
    const std::vector<double> cov = FitCovariance(fit);
    for (std::size_t k = 0; k < n; ++k) steps[k] = 1e-3 * std::sqrt(std::max(0.0, cov[k * n + k]));
    fit.Dev = Propagated(c, Perturb(fit, steps, true), cov, n);
  } else {
    fit.Dev = fit.DirectionDev;
  }
  c.SourceContr *= 100;
  Finish(c, fit.DirectionDev);
  Finish(c, fit.Dev);
  if (c.Trap.Trap || c.Trap.Dtm) UpdateTrapFractions(c);
  fit.ResultsComputed = true;
}

namespace {

std::uint8_t Flag(bool v) { return static_cast<std::uint8_t>(v ? 1 : 0); }

// Writes a value with its deviation, and its fixed flag when `flags`.
auto ValueWriter(bool flags) {
  return [flags](double& value, double& dev, std::uint8_t& fix, double v, double dv, bool fixed) {
    value = v;
    dev = dv;
    if (flags) fix = Flag(fixed);
  };
}

// The ETLA model's components, slots and shared quantities. `flags`: the
// fixed flags too.
void WriteBackEtla(const TSpectrumFit& fit, TParamRecord& r, bool flags) {
  const TModelContext& c = fit.Model;
  const FitDeviations& d = fit.Dev;
  const TComponentGroup& s = c.Sample;
  const TEtlaModel& e = c.Etla;
  const auto put = ValueWriter(flags);
  r.NbComp = s.Count;
  for (int j = 1; j <= std::min(s.Count, 14); ++j) {
    put(r.Ints[j], r.DevInts[j], r.FixInts[j], s.Ints[j], d.SampleInts[j], s.FixInts[j]);
    put(r.Tau[j], r.DevTau[j], r.FixTau[j], s.Tau[j], d.SampleTau[j], s.FixTau[j]);
  }
  r.StoredPlainSlots() = e.PlainSlots;
  r.StoredLocalizingSlots() = e.LocalizingSlots;
  r.StoredPsSlots() = e.PsSlots;
  for (int k = 1; k <= e.PsSlots + e.LocalizingSlots; ++k) {
    put(r.CompxTau[k], r.DevCompxTau[k], r.FixCompxTau[k], e.R[k], d.EtlaR[k], e.FixR[k]);
    put(r.Sigma[k], r.DevSigma[k], r.FixSigma[k], e.InvGamma[k], d.EtlaInvGamma[k], e.FixInvGamma[k]);
  }
  put(r.EthaInf(), r.DevEthaInf(), r.FixEthaInf(), e.EInf, d.EtlaEInf, e.FixEInf);
  put(r.Etha0(), r.DevEtha0(), r.FixEtha0(), e.Etha0, d.EtlaEtha0, e.FixEtha0);
  put(r.IoIp(), r.DevIoIp(), r.FixIoIp(), e.IoIp, d.EtlaIoIp, e.FixIoIp);
  put(r.SecondPhase(), r.DevSecondPhase(), r.FixSecondPhase(), e.SecondPhase, d.EtlaSecondPhase,
      e.FixSecondPhase);
  put(r.SecondPhaseTau(), r.DevSecondPhaseTau(), r.FixSecondPhaseTau(), e.SecondPhaseTau,
      d.EtlaSecondPhaseTau, e.FixSecondPhaseTau);
}

// The complex's components, then the plain ones, each with its dispersion
// in the user's form.
void WriteBackComponents(const TSpectrumFit& fit, TParamRecord& r, bool flags) {
  const TModelContext& c = fit.Model;
  const FitDeviations& d = fit.Dev;
  const TComponentGroup& s = c.Sample;
  const auto put = ValueWriter(flags);
  const int nc = c.Complex.On ? std::min(c.Complex.NbCompx, s.Count) : 0;
  if (c.Complex.On) r.NbCompx = nc;
  r.NbComp = s.Count - nc;
  r.ComplexOn = Flag(c.Complex.On);
  for (int n = 1; n <= s.Count; ++n) {
    // A dispersed component shows its mean lifetime and spread, with the
    // deviations propagated from the covariance of tau0 and the width.
    struct {
      double Tau, Sigma, DevTau, DevSigma;
    } v{s.Tau[n], s.Sigma[n], d.SampleTau[n], d.SampleSigma[n]};
    if (s.SigmaOn[n]) {
      const LogNormalMoments m = MomentsOf(s.Tau[n], s.Sigma[n]);
      v = {m.Mean, m.Spread, d.SampleMeanTau[n], d.SampleSpread[n]};
    }
    if (n <= nc) {
      if (n == 1) put(r.CompxContr, r.DevCompxContr, r.FixCompxContr, s.Ints[1], d.SampleInts[1], s.FixInts[1]);
      put(r.CompxFract[n], r.DevCompxFract[n], r.FixCompxFract[n], c.Complex.FractPct[n], d.ComplexFract[n],
          c.Complex.FixFract[n]);
      put(r.CompxTau[n], r.DevCompxTau[n], r.FixCompxTau[n], v.Tau, v.DevTau, s.FixTau[n]);
      put(r.CompxSigma[n], r.DevCompxSigma[n], r.FixCompxSigma[n], v.Sigma, v.DevSigma, s.FixSigma[n]);
      continue;
    }
    const int j = n - nc;
    if (j > 14) break;  // Tau[15] and its flags belong to the free lifetime
    put(r.Ints[j], r.DevInts[j], r.FixInts[j], s.Ints[n], d.SampleInts[n], s.FixInts[n]);
    put(r.Tau[j], r.DevTau[j], r.FixTau[j], v.Tau, v.DevTau, s.FixTau[n]);
    put(r.Sigma[j], r.DevSigma[j], r.FixSigma[j], v.Sigma, v.DevSigma, s.FixSigma[n]);
  }
}

// The trapping or diffusion model's parameters.
void WriteBackModelParameters(const TSpectrumFit& fit, TParamRecord& r, bool flags) {
  const TModelContext& c = fit.Model;
  const FitDeviations& d = fit.Dev;
  r.ModelPar1 = c.Trap.ModelPar1;
  r.ModelPar2 = c.Trap.ModelPar2;
  r.FreeTau = c.Trap.FreeTau;
  r.TrapFract1 = c.Trap.TrapFract1;
  r.TrapFract2 = c.Trap.TrapFract2;
  if (TrappingActive(c) || DiffusionActive(c)) {
    r.DevModelPar1 = d.ModelPar1;
    r.DevModelPar2 = d.ModelPar2;
  }
  if (TrappingActive(c)) r.DevFreeTau() = d.FreeTau;
  if (flags) {
    r.FixModelPar1 = Flag(c.Trap.FixModelPar1);
    r.FixModelPar2 = Flag(c.Trap.FixModelPar2);
    r.FixFreeTau() = Flag(c.Trap.FixFreeTau);
  }
}

void WriteBackSource(const TSpectrumFit& fit, TParamRecord& r, bool flags) {
  const TModelContext& c = fit.Model;
  const FitDeviations& d = fit.Dev;
  r.NbSource = c.Source.Count;
  r.SourceContr = c.SourceContr;
  r.DevSourceContr = d.SourceContr;
  if (flags) r.FixSourceContr = Flag(c.FixSourceContr);
  for (int k = 1; k <= kMaxGroup; ++k) r.SourceTau[k] = c.Source.Tau[k];
  for (int k = 1; k <= c.Source.Count; ++k) {
    r.SourceInts[k] = c.Source.Ints[k];
    r.DevSourceInts[k] = d.SourceInts[k];
    r.DevSourceTau[k] = d.SourceTau[k];
    if (flags) {
      r.FixSourceTau[k] = Flag(c.Source.FixTau[k]);
      r.FixSourceInts[k] = Flag(c.Source.FixInts[k]);
    }
  }
}

void WriteBackResolution(const TSpectrumFit& fit, TParamRecord& r, bool flags) {
  const TModelContext& c = fit.Model;
  const FitDeviations& d = fit.Dev;
  r.NbESG = c.NbESG;
  for (int k = 1; k <= c.NbESG; ++k) {
    const TEsgComponent& g = c.Esg[k];
    r.FWHM[k] = g.FWHM;
    r.ESGFract[k] = std::abs(g.FractionPct);
    r.ESGShift[k] = g.Shift;
    r.TauLeft(k) = g.TauLeft;
    r.TauRight(k) = g.TauRight;
    r.DevFWHM[k] = d.EsgFwhm[k];
    r.DevESGFract[k] = d.EsgFraction[k];
    r.DevESGShift[k] = k == 1 ? 0 : d.EsgShift[k];
    r.DevTauLeft(k) = d.EsgTauLeft[k];
    r.DevTauRight(k) = d.EsgTauRight[k];
    if (flags) {
      r.FixFWHM[k] = Flag(g.FixFWHM);
      r.FixESGFract[k] = Flag(g.FixFraction);
      r.FixESGShift[k] = Flag(g.FixShift);
      r.FixTauLeft(k) = Flag(g.FixTauLeft);
      r.FixTauRight(k) = Flag(g.FixTauRight);
    }
  }
}

}  // namespace

void WriteBackResults(const TSpectrumFit& fit, TParamRecord& r) {
  const TModelContext& c = fit.Model;
  const FitDeviations& d = fit.Dev;
  const bool flags = !fit.RestoreMode;
  if (c.Etla.On) {
    WriteBackEtla(fit, r, flags);
  } else {
    WriteBackComponents(fit, r, flags);
    WriteBackModelParameters(fit, r, flags);
  }
  // An ETLA result has no component curves for the plot.
  r.NbAllComp = c.Etla.On ? 0 : c.Sample.Count + c.Source.Count;

  // The fitted distortion is kept with its flag; no deviation is computed.
  r.Distort = c.Distort;
  if (flags) r.FixDistort = Flag(c.FixDistort);

  WriteBackSource(fit, r, flags);
  WriteBackResolution(fit, r, flags);

  r.Backgr = c.Backgr;
  r.DevBackgr = d.Backgr;
  if (flags) r.FixBackgr = Flag(c.FixBackgr);
  r.Calibr = c.Calibr;
  r.Zero = c.Zero + (c.Calibr != 0 ? c.ZeroShift / c.Calibr : 0.0);
  r.DevZero = c.Calibr != 0 ? d.ZeroShift / c.Calibr : 0.0;
  if (flags) r.FixZero = Flag(c.FixZero);

  r.NbChan = c.NbChan;
  r.FirstChan = c.FirstChan;
  r.LastChan = c.LastChan;
  r.FitVariance = fit.Chisq;
}

std::vector<double> FitCovariance(const TSpectrumFit& fit) {
  const std::size_t n = fit.LastRun.Variances.size();
  if (n > 0 && fit.Covariance.size() == n * n) return fit.Covariance;
  return MinimizerCovariance(fit.LastRun, static_cast<int>(n));
}

std::vector<double> CovarianceDeviations(const TSpectrumFit& fit) {
  const int n = static_cast<int>(fit.LastRun.Variances.size());
  std::vector<double> cov = FitCovariance(fit);
  std::vector<double> dev(static_cast<std::size_t>(n), 0.0);
  for (int i = 0; i < n; ++i) dev[i] = std::sqrt(std::max(0.0, cov[static_cast<std::size_t>(i) * n + i]));
  return dev;
}

FitCorrelation CorrelationOfFit(const TSpectrumFit& fit) {
  FitCorrelation out;
  const int n = static_cast<int>(fit.LastRun.Variances.size());
  if (n != static_cast<int>(fit.Entries.size())) return out;  // not a second-stage result
  std::vector<double> cov = FitCovariance(fit);
  std::vector<int> kept;
  for (int i = 0; i < n; ++i)
    if (cov[static_cast<std::size_t>(i) * n + i] > 0) kept.push_back(i);
  for (int i : kept) out.Names.push_back(FitEntryName(fit.Entries[i]));
  for (int i : kept)
    for (int j : kept) {
      const double cii = cov[static_cast<std::size_t>(i) * n + i];
      const double cjj = cov[static_cast<std::size_t>(j) * n + j];
      out.Matrix.push_back(cov[static_cast<std::size_t>(i) * n + j] / std::sqrt(cii * cjj));
    }
  return out;
}

}  // namespace vor
