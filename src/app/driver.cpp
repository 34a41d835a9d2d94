// Calculation driver: stamping, preparation, dispatch, composite curve file.

#include "app/driver.h"

#include <cmath>
#include <exception>

#include "base/error.h"
#include "fit/fit_results.h"
#include "fit/fit_spectrum.h"
#include "fit/parameter_table.h"
#include "fit/result_checks.h"
#include "io/composite.h"
#include "io/resolution_estimate.h"
#include "model/etla.h"
#include "model/resolution.h"
#include "search/auto_retry.h"
#include "search/auto_search.h"
#include "search/model_restart.h"

namespace vor {

void StampRecord(TParamRecord& r, std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  char date[32], time[32];
  std::strftime(date, sizeof date, "%Y-%m-%d", &local);
  std::strftime(time, sizeof time, "%H:%M:%S", &local);
  r.CalcDate = date;
  r.CalcTime = time;
}

std::string AskSumFileName(CalcJob& job) {
  std::string name = job.Host.AskSumFileName();
  if (!name.empty()) job.SumFileName = std::move(name);
  return job.SumFileName;
}

void PrepareCalculation(CalcJob& job) {
  TSpectrumFit& fit = job.Fit;
  LoadModelContext(fit, job.Ws.Working, job.Ws.Spectrum);
  BuildErfcCorrectionTable(fit.Model);
  fit.Output = &job.Host;
  fit.Control = &job.Control;
  fit.Model.RunFactor = &job.Control.RunFactor;
  fit.QuietFit = job.QuietFit;
  fit.Statistic = job.Statistic;
  fit.ResultsComputed = false;
  fit.Warnings.clear();
}

void CheckResult(CalcJob& job) {
  // Parameters that ran off to where the model no longer computes them are
  // no result to report or store.
  if (const auto why = RunOffReason(job.Ws.Working)) throw VorError("the fit ran off: " + *why);
  job.Fit.Warnings = ResultWarnings(job.Fit, job.Ws.Working);
}

CalcOutcome RunCalculation(CalcJob& job) {
  CalcOutcome outcome;
  // Whatever ends the calculation early ends it quietly; the caller decides
  // what, if anything, to show.
  try {
    Workspace& ws = job.Ws;
    StampRecord(ws.Working, std::time(nullptr));
    const RequestKind kind = RequestKindOf(ws.Working.CalcMode);
    // An ETLA set the model cannot draw would only be fitted into garbage. A
    // series run starts from the user form, which its packing converts.
    if (ws.Working.EtlaModel && kind != RequestKind::Series)
      if (const auto why = ValidateEtlaRecord(ws.Working)) throw VorError(*why);
    // A spectrum without a peak has nothing to fit; an all-zero one would fit
    // "successfully" to a variance of 0 with every intensity 0.
    if (kind == RequestKind::Auto || kind == RequestKind::Main || kind == RequestKind::Primary) {
      const std::string noPeak = NoPeakReason(ws.Spectrum.Counts, ws.Spectrum.NbChannels);
      if (!noPeak.empty()) throw VorError(ws.SpectrumFile + ": no peak: " + noPeak);
    }
    PrepareCalculation(job);
    ws.Spectrum.CountsCopy = ws.Spectrum.Counts;
    switch (kind) {
      case RequestKind::Auto: {
        const TParamRecord start = ws.Working;
        AutoSearchWithRetries(job.Fit, start, ws.Spectrum, ws.Working);
        CheckResult(job);
        break;
      }
      case RequestKind::Main:
      case RequestKind::Primary:
        if (IsTrappingModelSet(ws.Working)) {
          const TParamRecord start = ws.Working;
          FitTrappingModel(job.Fit, start, ws.Spectrum, ws.Working);
        } else {
          PrepareAndFit(job.Fit);
          WriteBackResults(job.Fit, ws.Working);
        }
        CheckResult(job);
        break;
      case RequestKind::Series:
        if (job.SeriesRun) job.SeriesRun(job);
        break;
      default:
        break;
    }
    if (job.CompositeFile) WriteCompositeFile(job);
    outcome.Warnings = job.Fit.Warnings;
    if (kind != RequestKind::Series) outcome.Correlation = CorrelationOfFit(job.Fit);
  } catch (const CancelledError&) {
    outcome.End = CalcEnd::Cancelled;
  } catch (const std::exception& e) {
    outcome.End = CalcEnd::Failed;
    outcome.Message = e.what();
  } catch (...) {
    outcome.End = CalcEnd::Failed;
    outcome.Message = "unknown failure";
  }
  return outcome;
}

namespace {

// A copy of `curve` over channels first..last, as amplitude x curve + background,
// in a vector of elements 0..last.
VecType Scaled(const VecType& curve, int first, int last, double amplitude, double background) {
  VecType out(static_cast<std::size_t>(last) + 1, 0.0);
  for (int k = first; k <= last; ++k) out[k] = amplitude * curve[k] + background;
  return out;
}

}  // namespace

std::vector<VecType> CompositeCurves(CalcJob& job) {
  TModelContext& ctx = job.Fit.Model;
  const int first = ctx.FirstChan;
  const int last = ctx.LastChan;
  const double background = ctx.Backgr;
  std::vector<VecType> curves;

  VecType theory(static_cast<std::size_t>(last) + 1, 0.0);
  VecType measured(static_cast<std::size_t>(last) + 1, 0.0);
  const VecType& copy = job.Ws.Spectrum.CountsCopy;
  for (int k = 0; k <= last; ++k) {
    if (static_cast<std::size_t>(k) < ctx.Theory.size()) theory[k] = ctx.Theory[k];
    if (static_cast<std::size_t>(k) < copy.size()) measured[k] = copy[k];
  }
  curves.push_back(std::move(theory));
  curves.push_back(std::move(measured));
  if (ctx.Etla.On) return curves;

  // The unit-area curve of every entry, with its lifetime taken as |tau|. The
  // complex component's share goes to its sub-components by their fractions.
  const TComponentGroup& sample = ctx.Sample;
  const TComponentGroup& source = ctx.Source;
  const int nbCompx = ctx.Complex.On ? ctx.Complex.NbCompx : 0;
  const std::size_t size = std::max(ctx.Theory.size(), static_cast<std::size_t>(last) + 20);
  std::vector<VecType> sampleCurves(static_cast<std::size_t>(sample.Count) + 1, VecType(size, 0.0));
  std::vector<VecType> sourceCurves(static_cast<std::size_t>(source.Count) + 1, VecType(size, 0.0));
  for (int j = 1; j <= sample.Count; ++j) {
    const double sigma = sample.SigmaOn[j] ? sample.Sigma[j] : 0.0;
    ResolutionSum(ctx, first, last, std::fabs(sample.Tau[j]), sigma, false, sampleCurves[j]);
  }
  for (int j = 1; j <= source.Count; ++j)
    ResolutionSum(ctx, first, last, std::fabs(source.Tau[j]), 0.0, true, sourceCurves[j]);

  // Share of all counts per entry, from the percentages the fit ends with.
  const double c = source.Count > 0 ? ctx.SourceContr / 100 : 0.0;
  std::vector<double> sampleShare(static_cast<std::size_t>(sample.Count) + 1, 0.0);
  std::vector<double> sourceShare(static_cast<std::size_t>(source.Count) + 1, 0.0);
  const double complexShare = nbCompx > 0 ? (1 - c) * sample.Ints[1] / 100 : 0.0;
  for (int j = 1; j <= sample.Count; ++j) {
    if (j <= nbCompx) {
      sampleShare[j] = complexShare * ctx.Complex.FractPct[j] / 100;
    } else {
      sampleShare[j] = (1 - c) * sample.Ints[j] / 100;
    }
  }
  for (int j = 1; j <= source.Count; ++j) sourceShare[j] = c * source.Ints[j] / 100;

  // The fit keeps percentages, not amplitudes; the total amplitude is the one
  // for which the components add up to the fitted theory over the range.
  double model = 0, shares = 0;
  for (int k = first; k <= last; ++k) {
    model += ctx.Theory[k] - background;
    for (int j = 1; j <= sample.Count; ++j) shares += sampleShare[j] * sampleCurves[j][k];
    for (int j = 1; j <= source.Count; ++j) shares += sourceShare[j] * sourceCurves[j][k];
  }
  const double total = shares != 0 ? model / shares : 0.0;

  // With a trapping model each entry's curve is the whole model; the first two
  // show the model's two trapping fractions of it.
  std::vector<double> factor(static_cast<std::size_t>(sample.Count) + 1, 1.0);
  if (ctx.Trap.Trap || ctx.Trap.Dtm) {
    if (sample.Count >= 1) factor[1] = ctx.Trap.TrapFract1;
    if (sample.Count >= 2) factor[2] = ctx.Trap.TrapFract2;
  }
  for (int j = 1; j <= sample.Count; ++j)
    curves.push_back(Scaled(sampleCurves[j], first, last, total * sampleShare[j] * factor[j], background));
  for (int j = 1; j <= source.Count; ++j)
    curves.push_back(Scaled(sourceCurves[j], first, last, total * sourceShare[j], background));
  return curves;
}

void WriteCompositeFile(CalcJob& job) {
  WriteCompositeCurves(CompositeFilePath(job.TempFolder), CompositeCurves(job));
}

}  // namespace vor
