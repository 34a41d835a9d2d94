/*
 * Runs a series of spectra through a single-spectrum fitter. Without global parameters the files
 * are fitted one after another, each result being appended to the base at once. With globals, a
 * minimizer repeatedly calls an objective that fits each file for trial global values and lines
 * the residuals up in one long vector. The working record is shared state: it carries one file's
 * result to the next, so its channel range, channel count and calibration are put back before each
 * fit. Temporary files hold per-file records between evaluations and peak-aligned spectra until
 * they are summed. The calibration check comes first, so a mismatched file ends the run before any
 * record is stored.
 */
#include "series/series_run.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <thread>

#include "base/error.h"
#include "base/text.h"
#include "fit/poisson.h"
#include "fit/result_checks.h"
#include "io/file_bytes.h"
#include "io/spectrum.h"
#include "params/pdb.h"
#include "series/series_spectra.h"

namespace vor {

namespace {

// Element 0 holds the peak channel and elements 1 to 51200 the counts, so channel numbers index
// the buffer directly.
constexpr int kBufferDoubles = 51201;

EtlaForm FormOf(const TParamRecord& r) {
  // While a calculation with the ETLA model runs, the record is in the internal form.
  return ModelKindOf(r) == ModelKind::Etla ? EtlaForm::Internal : EtlaForm::User;
}

// Dumps the record's memory as it stands. Such a file can be read back only by a build with the
// same record layout, which suits files that RunSeries deletes after the search.
void WriteRecordFile(const std::string& path, const TParamRecord& r) {
  WriteFileBytes(path, std::string_view(reinterpret_cast<const char*>(&r), sizeof r));
}

// The size is the only thing checked: a file of the right length but other content is taken as a
// record.
TParamRecord ReadRecordFile(const std::string& path) {
  const std::string bytes = ReadFileBytes(path);
  if (bytes.size() != sizeof(TParamRecord)) throw IoError(path, "not a parameter record");
  TParamRecord r;
  std::memcpy(&r, bytes.data(), sizeof r);
  return r;
}

// Counterpart of StoreCorrectedSpectrum, which writes the full buffer whatever the file's channel
// count, so another length means a damaged or foreign file.
std::vector<double> ReadAlignedFile(const std::string& path) {
  const std::string bytes = ReadFileBytes(path);
  if (bytes.size() != sizeof(double) * kBufferDoubles) throw IoError(path, "not a series spectrum file");
  std::vector<double> values(kBufferDoubles);
  std::memcpy(values.data(), bytes.data(), bytes.size());
  return values;
}

void RemoveFile(const std::string& path) {
  if (std::remove(path.c_str()) != 0) throw IoError(path, SystemReason());
}

void Post(CalcOutput& out, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) out.PostLine(line);
}

// A file's fit that ran off is no result to store.
void ThrowIfRanOff(const std::string& path, const SeriesFileFit& fit) {
  if (fit.RunOff) throw VorError(path + ": the fit ran off: " + *fit.RunOff);
}

// Keeps a fit's lines so that files fitted side by side post them in file order.
class LineBuffer final : public CalcOutput {
 public:
  void PostLine(std::string_view text) override { Lines.emplace_back(text); }
  std::vector<std::string> Lines;
};

}  // namespace

// Loads each file into a workspace of its own, so the caller's record is not touched. The warnings
// come back only if every file passes; a file beyond the tolerance throws, and those gathered
// before it are dropped.
std::vector<std::string> CheckSeriesCalibrations(const std::vector<std::string>& files, double calibr,
                                                 const ForeignReadOptions& foreign, SeriesSpectra* spectra) {
  std::vector<std::string> warnings;
  for (const std::string& path : files) {
    Workspace ws;
    LoadSeriesSpectrum(ws, path, spectra, foreign);
    const double own = ws.Working.Calibr;
    const double apart = std::fabs(own - calibr) / std::fabs(calibr);
    // Equal values leave here, before the tolerance test. That matters when both are 0, since 0/0
    // makes apart a NaN, which the test below rejects.
    if (own == calibr) continue;
    const std::string percent = GeneralNumber(100 * apart, 3);
    const std::string text = "the calibration " + ShortNumber(own) +
                             " ns per channel differs from the primary spectrum's " + ShortNumber(calibr) + " by " +
                             percent + " %";
    // Written as a negated <= so that a NaN calibration is refused too. With a primary of 0.025, a
    // file at 0.02501 is apart by 0.0004 and gets a warning of 0.04 %, while one at 0.0251 is
    // apart by 0.004 and ends the check.
    if (!(apart <= kSeriesCalibrationTolerance))
      throw IoError(path, text + "; a series fits every file with the primary's, so they may differ by 0.1 % at most");
    warnings.push_back("Warning: " + path + ": " + text + "; it is fitted with the primary's");
  }
  return warnings;
}

std::string PerFileRecordPath(const std::string& tempFolder, int j) {
  return tempFolder + "var___" + std::to_string(j) + ".tmp";
}

std::string AlignedSpectrumPath(const std::string& tempFolder, int j) {
  return tempFolder + "_s104xpx00_" + std::to_string(j) + ".TMP";
}

void StoreCorrectedSpectrum(const std::string& tempFolder, int j, const std::vector<double>& aligned) {
  // Elements past the last channel are not defined; zero keeps the file reproducible.
  std::vector<double> buffer(kBufferDoubles, 0.0);
  // The copy is cut at the buffer's size, so a longer vector cannot write past its end.
  std::copy_n(aligned.begin(), std::min<std::size_t>(aligned.size(), kBufferDoubles), buffer.begin());
  WriteFileBytes(AlignedSpectrumPath(tempFolder, j),
                 std::string_view(reinterpret_cast<const char*>(buffer.data()), buffer.size() * sizeof(double)));
}

// Works in two passes, because the earliest peak must be known before any file can be shifted. All
// spectra are therefore held in memory together, about 400 KB per file.
void SumOfSeries(const std::string& tempFolder, int nlast, const std::string& output, const std::string& title,
                 double calibr, int first, int last) {
  std::vector<std::vector<double>> spectra;
  // Also the upper bound of the result: if every peak lies beyond channel 10000, z0 stays 10000
  // and all files are shifted towards it.
  int z0 = 10000;
  for (int f = 0; f <= nlast; ++f) {
    spectra.push_back(ReadAlignedFile(AlignedSpectrumPath(tempFolder, f)));
    z0 = std::min(z0, static_cast<int>(std::lround(spectra.back()[0])));
  }
  first = std::max(first, 1);
  // The lower limit first - 1 makes an inverted range an empty one, and the upper limit keeps
  // every index inside the buffer read from file.
  last = std::clamp(last, first - 1, kBufferDoubles - 1);
  std::vector<double> sum(static_cast<std::size_t>(last) + 1, 0.0);
  for (const std::vector<double>& s : spectra) {
    const int zf = static_cast<int>(std::lround(s[0]));
    for (int c = first; c <= last; ++c) {
      // Moves each file's peak onto z0. With peaks at 1000 and 1003, z0 is 1000, and sum[c] takes
      // channel c of the first file and channel c + 3 of the second. Channels shifted outside
      // 1..last add nothing.
      const int at = c + zf - z0;
      // The stored counts carry the reader's +1; the sum holds measured counts.
      if (at >= 1 && at <= last) sum[c] += s[at] - 1;
    }
  }
  // Tested before anything is written or deleted, so a run without a file name keeps its aligned
  // spectra.
  if (output.empty()) throw IoError(output, "no file name for the sum of the series");
  std::string text = "sum of series " + title + "\r\n";
  text += Str(calibr, 10, 5) + "\r\n";
  text += Str(static_cast<long long>(z0), 10) + "\r\n";
  text += Str(0.25, 10, 5) + "\r\n";
  for (int c = first; c <= last - z0 - 1; ++c) {
    // Lines break at channels divisible by 5, not after five values. Starting at channel 1, the
    // first line holds channels 1 to 4 and the next 5 to 9; the test on first avoids an empty line
    // when the range itself starts at a multiple of 5.
    if (c % 5 == 0 && c != first) text += "\r\n";
    text += Str(sum[c], 15, 0);
  }
  WriteFileBytes(output, text);
  // Deletion comes last: if reading or writing throws, the inputs are still there.
  for (int f = 0; f <= nlast; ++f) RemoveFile(AlignedSpectrumPath(tempFolder, f));
}

// Header and row are built by separate loops that must test the same conditions in the same order,
// or the columns drift apart. Each title and each value is 10 characters wide. A trapping model
// shows lifetimes only, without intensities or dispersions of the sample components.
std::vector<std::string> SeriesTableLines(const TParamRecord& r, bool first) {
  const bool trapping = ModelKindOf(r) != ModelKind::None && ModelKindOf(r) != ModelKind::Etla;
  // The clamps keep a record with an odd component count from indexing past the arrays.
  const int nb = std::clamp(r.NbComp, 0, 15);
  const int ncx = r.ComplexOn ? std::clamp(r.NbCompx, 0, 15) : 0;
  std::vector<std::string> lines;
  if (first) {
    std::string head = " Key Value     Chisq";
    for (int k = 1; k <= nb; ++k) {
      if (trapping) {
        head += "  Lifetime";
      } else {
        head += " Intensity";
        head += "  Lifetime";
        if (k <= 14 && r.SigmaOn[k]) head += "Dispersion";
      }
    }
    for (int k = 1; k <= ncx; ++k) {
      head += "Compx Frac";
      head += "  Compx LT";
      if (r.CompxSigmaOn[k]) head += "Compx Disp";
    }
    lines.push_back(head);
  }
  std::string row = Str(r.KeyValue, 10, 3) + Str(r.FitVariance, 10, 3);
  for (int k = 1; k <= nb; ++k) {
    if (!trapping) row += Str(r.Ints[k], 10, 3);
    row += Str(r.Tau[k], 10, 3);
    if (!trapping && k <= 14 && r.SigmaOn[k]) row += Str(r.Sigma[k], 10, 3);
  }
  for (int k = 1; k <= ncx; ++k) {
    row += Str(r.CompxFract[k], 10, 3);
    row += Str(r.CompxTau[k], 10, 3);
    if (r.CompxSigmaOn[k]) row += Str(r.CompxSigma[k], 10, 3);
  }
  lines.push_back(row);
  return lines;
}

// ---------------------------------------------------------------------------
// The objective of the simultaneous search

namespace {

// (T - y)/sqrt(v mu_ref) per channel, mu_ref = reference T - 1: linear in the
// model, and at the reference the Fisher information's own weights. Without a
// reference (none was kept) the fit's residuals stand.
std::vector<double> LinearisedResiduals(const SeriesFileFit& fit, const std::vector<double>& reference) {
  // Channel k must mean the same in all three vectors, so any difference in length falls back to
  // the ordinary residuals. An empty reference, the state before the first one is stored, ends
  // here as well.
  if (reference.size() != fit.Theory.size() || fit.Counts.size() != fit.Theory.size()) return fit.Residuals;
  std::vector<double> f(fit.Theory.size());
  for (std::size_t k = 0; k < f.size(); ++k)
    f[k] = LinearisedPoissonResidual(fit.Theory[k], fit.Counts[k], reference[k], fit.VarianceFactor);
  return f;
}

}  // namespace

// Carries one file's result from the thread that fitted it to the merge step. When Error is set
// the other fields may be only partly filled and are not to be used.
struct SeriesObjective::FileOutcome {
  TParamRecord Record;           // after the fraction copy: the next working record
  TParamRecord BaseRecord;       // as written to the base
  bool WritesBase = false;
  std::vector<double> Residuals;
  std::vector<std::string> Lines;
  std::vector<FitWarning> Warnings;
  std::exception_ptr Error;
};

// Range, channel count and calibration are copied here because the fits change them in the working
// record. The other arguments are kept by reference and must outlive the objective. The per-file
// vectors get their full size now, so threads can later write their own elements without a resize.
SeriesObjective::SeriesObjective(TParamRecord& working, SeriesSettings& settings, SeriesGlobals& globals,
                                 SeriesFitter& fitter, const SeriesRunSetup& setup, CalcOutput& out,
                                 RunControl& control)
    : working_(working),
      settings_(settings),
      globals_(globals),
      fitter_(fitter),
      setup_(setup),
      out_(out),
      control_(control),
      block_(setup.Base),
      first_(working.FirstChan),
      seriesLast_(working.LastChan),
      nbChan_(working.NbChan),
      calibr_(working.Calibr),
      reference_(setup.Files.size()),
      finalWarnings_(setup.Files.size()) {}

// Sized by the series' range for every file, including files with fewer channels. Channels 100 to
// 1099 and three files give 3000 residuals; an inverted range gives 0.
int SeriesObjective::FunctionCount() const {
  return std::max(0, seriesLast_ - first_ + 1) * static_cast<int>(setup_.Files.size());
}

// Fits file j for the current globals and collects all that the merge needs in o. It may run on
// several threads at once, so it works on the caller's r and a copy of the globals, and writes
// only files and reference elements that belong to j.
void SeriesObjective::FitOne(int j, const SeriesEvalRequest& request, bool addSpectra, TParamRecord& r,
                             FileOutcome& o) {
  // Replaces the whole record, so it has to come before the range, the calibration and the globals
  // are set; otherwise the saved values would overwrite them.
  if (request.Restore) r = ReadRecordFile(PerFileRecordPath(setup_.TempFolder, j));
  // The previous file may have been shorter: every file starts from the series' range.
  r.LastChan = seriesLast_;
  r.NbChan = nbChan_;
  r.Calibr = calibr_;
  SeriesGlobals g = globals_;  // ApplyGlobals counts into it; each file has its own
  ApplyGlobals(r, settings_, g, false);
  SeriesFitOptions options;
  options.Restore = request.Restore;
  options.PeakAlign = addSpectra;
  options.Statistic = setup_.Statistic;
  SeriesFileFit fit = fitter_.Fit(setup_.Files[j], r, options, control_);
  // The final evaluation's fits are the results; the search's trial points may
  // run off on their way.
  if (request.Mode == 30) ThrowIfRanOff(setup_.Files[j], fit);
  if (addSpectra) StoreCorrectedSpectrum(setup_.TempFolder, j, fit.Aligned);
  o.WritesBase = request.Mode == 30 || request.Improvement;
  if (o.WritesBase) {
    ApplyGlobals(r, settings_, g, true);
    // Copied before the fractions below are taken over, so the base receives the record without
    // them while the next evaluation starts with them.
    o.BaseRecord = r;
  }
  const int nesg = std::clamp(r.NbESG, 1, 6);
  // The normalised fractions become the starting values of the next fit from this record, with
  // their sign removed.
  for (int k = 1; k <= nesg; ++k) r.ESGFract[k] = std::fabs(fit.EsgFractPct[k]);
  if (ModelKindOf(r) != ModelKind::Etla && r.ComplexOn)
    for (int k = 1; k <= std::clamp(r.NbCompx, 0, 15); ++k) r.CompxFract[k] = std::fabs(fit.CompxFractPct[k]);
  // Saved after the fraction copy, so that a later request with Restore starts from the same state
  // as o.Record.
  if (request.Save) WriteRecordFile(PerFileRecordPath(setup_.TempFolder, j), r);
  o.Record = r;
  // Copied, not moved, since LinearisedResiduals still reads fit.Theory just below. Stored first,
  // so a linearised request of Mode 3 is weighted with its own model. Threads need no lock here
  // because each writes a different element.
  if (setup_.Statistic == FitStatistic::Poisson && request.Mode == 3) reference_[j] = fit.Theory;
  const bool linearised = setup_.Statistic == FitStatistic::Poisson && request.Linearised;
  o.Residuals = linearised ? LinearisedResiduals(fit, reference_[j]) : std::move(fit.Residuals);
  o.Lines = std::move(fit.Lines);
  o.Warnings = std::move(fit.Warnings);
  control_.StopRequested.store(false);
}

// Fits all files for x and fills f in file order, then writes the block, reports warnings and sums
// the spectra, in that order. An exception from any file skips those later steps, so the block in
// the base stays as the previous evaluation left it. f must have room for FunctionCount() values.
void SeriesObjective::Evaluate(std::span<const double> x, std::span<double> f, const SeriesEvalRequest& request) {
  const int nfiles = static_cast<int>(setup_.Files.size());
  const int perFile = std::max(0, seriesLast_ - first_ + 1);
  std::copy(x.begin(), x.end(), globals_.X.begin());
  const bool outputs = request.Mode == 30;
  const bool addSpectra = outputs && setup_.AddSpectraChecked();
  std::vector<TParamRecord> blockRecords;

  // Runs on the calling thread only, which is why posting lines and growing blockRecords needs no
  // lock.
  auto merge = [&](int j, FileOutcome& o) {
    Post(out_, o.Lines);
    if (o.WritesBase) blockRecords.push_back(o.BaseRecord);
    if (outputs) finalWarnings_[static_cast<std::size_t>(j)] = std::move(o.Warnings);
    // Zeroes the file's whole slice first, so a short file leaves no stale residuals. With 1000
    // channels per file and 950 residuals for file 2, f[2000] to f[2949] are filled and f[2950] to
    // f[2999] stay 0.
    std::fill(f.begin() + j * perFile, f.begin() + (j + 1) * perFile, 0.0);
    std::copy_n(o.Residuals.begin(), std::min<std::size_t>(o.Residuals.size(), perFile), f.begin() + j * perFile);
  };

  if (!request.Restore || setup_.Jobs <= 1 || nfiles <= 1) {
    // Without saved records every file starts from the previous one's result.
    for (int j = 0; j < nfiles; ++j) {
      FileOutcome o;
      // The fit works on a copy, so when it throws, working_ still holds the result of the last
      // file that succeeded.
      TParamRecord r = working_;
      FitOne(j, request, addSpectra, r, o);
      working_ = o.Record;
      merge(j, o);
    }
  } else {
    // Each file starts from its own saved record, so the files are independent.
    std::vector<FileOutcome> outcomes(nfiles);
    // Shared counter from which threads draw file indexes, so a thread with quick files simply
    // takes more of them.
    std::atomic<int> next{0};
    std::atomic<bool> failed{false};
    auto work = [&] {
      for (int j = next++; j < nfiles && !failed.load(); j = next++) {
        try {
          TParamRecord r = working_;
          FitOne(j, request, addSpectra, r, outcomes[j]);
        } catch (...) {
          // An exception leaving a thread's function would terminate the program, so it is kept
          // here and rethrown on the calling thread. Other threads finish the file they are on and
          // then stop drawing new ones.
          outcomes[j].Error = std::current_exception();
          failed.store(true);
        }
      }
    };
    {
      // The inner scope matters: leaving it destroys the jthreads, which joins them, and only then
      // may outcomes be read and working_ be changed.
      std::vector<std::jthread> threads;
      const int n = std::min(setup_.Jobs, nfiles);
      // Starts at 1 because the calling thread works too: with Jobs 4 and three files, n is 3 and
      // two threads are started.
      for (int t = 1; t < n; ++t) threads.emplace_back(work);
      work();
    }
    // Merging in index order makes the posted lines, the block and the final working record
    // independent of which thread finished first. Files before a failed one are still merged
    // before the rethrow.
    for (int j = 0; j < nfiles; ++j) {
      if (outcomes[j].Error) std::rethrow_exception(outcomes[j].Error);
      // A file never started (after a failure of a later one) cannot occur before
      // the failed one: indexes are handed out in order.
      working_ = outcomes[j].Record;
      merge(j, outcomes[j]);
    }
  }
  // The block goes in whole, under the base's lock, so that a save of another
  // program in the meantime is neither written over nor taken into the block.
  if (!blockRecords.empty()) {
    // Whether a file writes to the base depends only on the request, so the block holds a record
    // of every file or is not written at all. One form, taken from the first record, is used for
    // the whole block.
    block_.Write(blockRecords, FormOf(blockRecords.front()));
    setup_.BlockWritten(block_.Start(), block_.Count(), request.Mode == 30);
  }
  // Comes after the block is written, since a listener may expect the results to be stored by
  // then.
  if (outputs)
    for (int j = 0; j < nfiles; ++j) setup_.Warned(j, finalWarnings_[static_cast<std::size_t>(j)]);
  if (addSpectra)
    SumOfSeries(setup_.TempFolder, nfiles - 1, setup_.AskSumFileName(), working_.SpectrumTitle.raw(),
                working_.Calibr, working_.FirstChan, working_.LastChan);
}

// ---------------------------------------------------------------------------
// The run

namespace {

// Fits the files in order on the one record r, so each file starts from the previous result. A
// record is appended as soon as its file is done, and an exception later in the series leaves the
// earlier ones in the base.
void FileByFile(TParamRecord& r, SeriesFitter& fitter, const SeriesRunSetup& setup, CalcOutput& out,
                RunControl& control, SeriesRunResult& result) {
  CalcOutput& table = setup.Table ? *setup.Table : out;
  const int nfiles = static_cast<int>(setup.Files.size());
  const int last = r.LastChan, nbChan = r.NbChan;
  const double calibr = r.Calibr;
  bool addSpectra = false;
  for (int j = 0; j < nfiles; ++j) {
    // A short file lowers the last channel (and the fit the channel count) for itself only.
    r.LastChan = last;
    r.NbChan = nbChan;
    r.Calibr = calibr;
    addSpectra = setup.AddSpectraChecked();
    SeriesFitOptions options;
    options.PeakAlign = addSpectra;
    options.Statistic = setup.Statistic;
    SeriesFileFit fit = fitter.Fit(setup.Files[j], r, options, control);
    // Posted before the run-off check, so the fit's own messages are seen even when the run ends
    // here.
    Post(out, fit.Lines);
    ThrowIfRanOff(setup.Files[j], fit);
    if (addSpectra) StoreCorrectedSpectrum(setup.TempFolder, j, fit.Aligned);
    control.StopRequested.store(false);  // a Stop ends only the current file's fit
    result.Records.push_back(AppendRecord(setup.Base, r, FormOf(r)));
    Post(table, SeriesTableLines(r, j == 0));
    for (const FitWarning& w : fit.Warnings)
      if (w.Code == kWarnStopped && result.Stopped.empty())
        result.Stopped = "the fit of " + setup.Files[j] + " was stopped before it converged";
    // Must come before the next line, which moves the warnings out of fit.
    setup.Warned(j, fit.Warnings);
    result.Warnings.push_back(std::move(fit.Warnings));
  }
  if (nfiles > 0 && setup.AddSpectraChecked())
    SumOfSeries(setup.TempFolder, nfiles - 1, setup.AskSumFileName(), r.SpectrumTitle.raw(), r.Calibr, r.FirstChan,
                r.LastChan);
}

}  // namespace

// An index outside the stored records is skipped without an error, so the result can be shorter
// than result.Records and need not match it position by position.
std::vector<TParamRecord> ReadRunRecords(const std::string& base, const SeriesRunResult& result) {
  const std::vector<TParamRecord> stored = ReadAllRecords(base);
  std::vector<TParamRecord> records;
  for (const int i : result.Records)
    if (i >= 0 && i < static_cast<int>(stored.size())) records.push_back(stored[static_cast<std::size_t>(i)]);
  return records;
}

namespace {

// How a global value is judged: a Share has edges at 0 and 100 %, a Length at 0 and at the longest
// lifetime, a Rate or Level at 0, and Free has none.
enum class Range : std::uint8_t { Share, Length, Rate, Level, Free };

// A quantity not listed falls to Free, which skips the edge and size tests and leaves only the
// test for a finite deviation. A new bounded quantity must be added here to get its warnings.
Range RangeOf(SeriesQuantity q) {
  using Q = SeriesQuantity;
  switch (q) {
    case Q::SampleInt: case Q::CompxContr: case Q::CompxInt: case Q::SourceContr: case Q::SourceInt: case Q::Fract:
    case Q::EtlaPsInt: case Q::EtlaTiedInt: case Q::EtlaLocInt: case Q::EtlaPlainInt: case Q::EtlaPhase2Fract:
      return Range::Share;
    case Q::SampleTau: case Q::SampleSigma: case Q::CompxTau: case Q::CompxSigma: case Q::SourceTau: case Q::FreeTau:
    case Q::Fwhm: case Q::TauLeft: case Q::TauRight: case Q::EtlaPsTauInf: case Q::EtlaPsTau0: case Q::EtlaPhase2Tau:
    case Q::EtlaLocTauInf: case Q::EtlaLocTau0: case Q::EtlaPlainTau:
      return Range::Length;
    case Q::Kappa1: case Q::Kappa2: return Range::Rate;
    case Q::Backgr: return Range::Level;
    default: return Range::Free;
  }
}

}  // namespace

// Gives at most one warning per global, the first that applies: at an edge, then no finite
// deviation, then a deviation larger than the value.
std::vector<FitWarning> GlobalWarnings(const SeriesGlobals& g, TParamRecord r) {
  std::vector<FitWarning> out;
  for (int i = 0; i < g.N; ++i) {
    const SeriesParamId id = g.Ids[static_cast<std::size_t>(i)];
    const double v = SeriesValue(r, id), dev = SeriesDeviation(r, id);
    const std::string name = "the global " + g.Names[static_cast<std::size_t>(i)];
    const double a = std::fabs(v);
    const Range range = RangeOf(id.Quantity);
    std::string edge;
    switch (range) {
      case Range::Share:
        // The margin is 0.001 on the percent scale, so 0.0005 and 99.9995 both count as at the
        // edge while 99.9 does not. The sign is ignored.
        if (a <= 1e-3 || a >= 100 - 1e-3) edge = BriefNumber(v) + " %";
        break;
      case Range::Length:
        if (a < 1e-6) edge = "0";
        if (a >= kLongestLifetime * (1 - 1e-9)) edge = BriefNumber(v) + " ns, the longest the model calculates,";
        break;
      case Range::Rate:
      case Range::Level:
        if (a < 1e-6) edge = "0";
        break;
      case Range::Free:
        break;
    }
    if (!edge.empty()) {
      out.push_back({kWarnAtLimit, name + " is at " + edge + " the edge of its range: the series does not determine it"});
    } else if (!std::isfinite(dev)) {
      // For example, a lifetime of 0.4 with a deviation of 0.5 is reported, one with a deviation
      // of 0.3 is not.
      out.push_back({kWarnZeroDeviation, name + " has no finite deviation: the series does not determine it"});
    } else if (dev > a && range != Range::Free) {  // a position or a level may well be about 0
      out.push_back({kWarnUncertain, name + " (" + BriefNumber(v) + ") has a deviation (" + BriefNumber(dev) +
                                         ") larger than itself"});
    }
  }
  return out;
}

std::string NotConvergedLine(const std::string& reason) {
  return "The series did not converge: " + reason + "; the values are not those of the minimum";
}

SeriesRunResult RunSeries(TParamRecord& r, SeriesSettings& settings, SeriesFitter& fitter,
                          const SeriesRunSetup& setup, CalcOutput& out, RunControl& control) {
  SeriesRunResult result;
  result.Statistic = setup.Statistic;
  for (const std::string& warning : CheckSeriesCalibrations(setup.Files, r.Calibr, setup.Foreign, setup.Spectra))
    out.PostLine(warning);
  r.DataBase = setup.Base;
  out.PostLine("Calculations started");
  result.Globals = PackGlobals(r, settings);
  // Counted before the first record of this run is written, so it marks how long the base was at
  // the start.
  result.RecordsBefore = RecordCount(setup.Base);
  if (result.Globals.N == 0) {
    FileByFile(r, fitter, setup, out, control, result);
  } else {
    result.Simultaneous = true;
    // A reference into result: the objective and the search write straight into the globals that
    // are returned.
    SeriesGlobals& g = result.Globals;
    SeriesObjective objective(r, settings, g, fitter, setup, out, control);
    const SeriesObjectiveFn fn = [&](std::span<const double> x, std::span<double> f,
                                     const SeriesEvalRequest& request) { objective.Evaluate(x, f, request); };
    std::vector<double> x(g.X.begin(), g.X.begin() + g.N);
    g.HasCovariance = true;
    result.Search = SeriesMinimizer(objective.FunctionCount(), g.N, std::span(g.E).first(g.N), x,
                                    std::span(g.Deviations).first(g.N), g.Names, fn, {}, out, control,
                                    std::span(g.Covariance).first(static_cast<std::size_t>(g.N) * g.N));
    // Each evaluation overwrites g.X with its own trial point, so the values the search left in x
    // are put back here.
    std::copy(x.begin(), x.end(), g.X.begin());
    result.BlockStart = objective.Block().Start();
    result.BlockRecords = objective.Block().Count();
    result.BlockFinal = result.BlockRecords > 0;
    // The block is contiguous: a start of 12 with three records gives the indexes 12, 13 and 14.
    for (int i = 0; i < result.BlockRecords; ++i) result.Records.push_back(result.BlockStart + i);
    result.Warnings = objective.FinalWarnings();
    if (result.Search.Reason == StopReason::Stopped)
      result.Stopped = "stopped before the global search converged";
    else if (result.Search.Reason == StopReason::CallLimit)
      result.Stopped = "the global search used its whole budget of " + std::to_string(result.Search.Evaluations) +
                       " evaluations before it converged";
    // The records are read back from the base, and the first is enough because the globals are
    // applied to every file alike.
    if (const std::vector<TParamRecord> records = ReadRunRecords(setup.Base, result); !records.empty())
      result.GlobalWarnings = GlobalWarnings(g, records.front());
    // The resolution (and complex) fractions of the last fit are in `r` already:
    // the objective copies them back after every file.
    for (int j = 0; j < static_cast<int>(setup.Files.size()); ++j) {
      const std::string path = PerFileRecordPath(setup.TempFolder, j);
      // A file that does not exist is no error: records are saved only by requests with Save set,
      // so some may never have been written. Any other failure ends the run with an exception.
      if (std::remove(path.c_str()) != 0 && errno != ENOENT) throw IoError(path, SystemReason());
    }
  }
  if (!result.Stopped.empty()) out.PostLine(NotConvergedLine(result.Stopped));
  for (const FitWarning& w : result.GlobalWarnings) out.PostLine("warning: " + w.Text);
  out.PostLine("Calculations finished");
  // Reached only when the run ends without an exception; a search that stopped early also comes
  // here, with the reason in result.Stopped.
  r.CalcMode = CalcMode::SeriesFinished;
  return result;
}

}  // namespace vor
