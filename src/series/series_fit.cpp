/*
 * Fits one spectrum of a series on a copy of the caller's record. Loading fills the copy and the
 * workspace's spectrum, the model context is built from both, and the results are written back to
 * the copy. Only then does it replace the caller's record, so a load or fit that throws leaves
 * that record as it was.
 */
#include "series/series_fit.h"

#include <algorithm>

#include "base/error.h"
#include "fit/fit_results.h"
#include "fit/fit_spectrum.h"
#include "fit/parameter_table.h"
#include "fit/result_checks.h"
#include "io/spectrum.h"
#include "params/workspace.h"

namespace vor {

namespace {

// Holds only a reference, so the vector must outlive it.
class LineBuffer final : public CalcOutput {
 public:
  explicit LineBuffer(std::vector<std::string>& lines) : lines_(lines) {}
  void PostLine(std::string_view text) override { lines_.emplace_back(text); }

 private:
  std::vector<std::string>& lines_;
};

}  // namespace

SeriesFileFit ModelSeriesFitter::Fit(const std::string& path, TParamRecord& r, const SeriesFitOptions& options,
                                     RunControl& control) {
  SeriesFileFit out;
  LineBuffer lines(out.Lines);
  Workspace ws;
  ws.Working = r;
  LoadSeriesSpectrum(ws, path, spectra_, foreign_);
  // One time axis for the whole series: the calibrations were checked to agree.
  ws.Working.Calibr = r.Calibr;

  TSpectrumFit fit;
  fit.Output = &lines;
  fit.Control = &control;
  fit.QuietFit = true;
  fit.RestoreMode = options.Restore;
  fit.PeakAlignAtEnd = options.PeakAlign;
  fit.Statistic = options.Statistic;
  LoadModelContext(fit, ws.Working, ws.Spectrum);
  try {
    PrepareAndFit(fit);
  } catch (const CancelledError&) {
    // A cancel keeps its own type and gets no path prefix.
    throw;
  } catch (const VorError& e) {
    // Of all the files of a series, say which one the fit refused.
    throw VorError(path + ": " + e.what());
  }
  WriteBackResults(fit, ws.Working);
  r = ws.Working;
  out.RunOff = RunOffReason(r);
  if (!out.RunOff) out.Warnings = ResultWarnings(fit, r);

  out.Residuals = fit.Residuals;
  if (options.Statistic == FitStatistic::Poisson) {
    const TModelContext& c = fit.Model;
    // Both vectors start at FirstChan: with FirstChan 100, element 0 is channel 100.
    for (int ch = c.FirstChan; ch <= c.LastChan; ++ch) {
      out.Theory.push_back(c.Theory[static_cast<std::size_t>(ch)]);
      out.Counts.push_back(ws.Spectrum.Counts[static_cast<std::size_t>(ch)]);
    }
    out.VarianceFactor = fit.VarianceFactor;
  }
  // The lower bound 1 copies the first fraction even when NbESG is 0; the loop below may copy
  // none.
  for (int k = 1; k <= std::clamp(fit.Model.NbESG, 1, kMaxEsg); ++k) out.EsgFractPct[k] = fit.Model.Esg[k].FractionPct;
  for (int k = 1; k <= std::clamp(fit.Model.Complex.NbCompx, 0, kMaxGroup); ++k)
    out.CompxFractPct[k] = fit.Model.Complex.FractPct[k];
  if (options.PeakAlign) {
    // Channels keep their index and slot 0 carries the shift. An empty aligned spectrum gives last
    // = -1, leaving slot 0 alone.
    const int last = std::min<int>(r.LastChan, static_cast<int>(fit.AlignedSpectrum.size()) - 1);
    out.Aligned.assign(static_cast<std::size_t>(std::max(last, 0)) + 1, 0.0);
    for (int c = 1; c <= last; ++c) out.Aligned[c] = fit.AlignedSpectrum[c];
    out.Aligned[0] = static_cast<double>(fit.AlignedShift);
  }
  return out;
}

}  // namespace vor
