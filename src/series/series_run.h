#pragma once
// The series run: every file of a series fitted with one parameter set, either
// file by file (each starting from the previous result) or all together through
// the simultaneous search over the global parameters, with the series table, the
// records appended to the result base, the per-file files in the temporary
// folder and the sum of the peak-aligned spectra.
//
// The single-spectrum fit enters through SeriesFitter, so the run can be tested
// with a fitter of its own and driven by the model's fit (series_fit.h) alike.

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fit/fit_state.h"
#include "fit/run_control.h"
#include "fit/statistic.h"
#include "io/foreign_spectrum.h"
#include "params/pdb.h"
#include "params/record.h"
#include "series/series_minimizer.h"
#include "series/series_settings.h"

namespace vor {

class SeriesSpectra;

// What one file's fit gives back besides the fitted record.
struct SeriesFileFit {
  std::vector<double> Residuals;  // weighted residuals of channels FirstChan..LastChan of the fit
  std::vector<double> Aligned;    // when asked: element 0 the whole peak channel, 1..last the aligned counts
  OneBased<double, 15> EsgFractPct{};     // the fit's normalised resolution fractions (%)
  OneBased<double, 15> CompxFractPct{};   // the fit's normalised complex fractions (%)
  std::vector<std::string> Lines;         // lines the fit posted ("singular matrix")
  // Poisson fits only: the model T and the counts y (as read) of the residuals'
  // channels, and the spectrum's variance factor.
  std::vector<double> Theory, Counts;
  double VarianceFactor = 1;
  // What the fitted record is worth, as for a single fit (fit/result_checks.h):
  // why it ran off (no result), else its warnings.
  std::optional<std::string> RunOff;
  std::vector<FitWarning> Warnings;
};

struct SeriesFitOptions {
  bool Restore = false;     // start from the saved record: no first stage, fixed flags kept
  bool PeakAlign = false;   // build the peak-aligned spectrum at the end
  FitStatistic Statistic = FitStatistic::Neyman;
};

// Fits one series file. Load the file (as LoadSeriesFile does) into `r` and a
// spectrum of its own, fit the free parameters of `r`, write the results back
// into `r`. The run hands in `r` with the primary spectrum's calibration and last
// channel: the file is fitted with that calibration, over that range clipped to
// its own channels. Called from several threads at once, each with its own record.
class SeriesFitter {
 public:
  virtual ~SeriesFitter() = default;
  virtual SeriesFileFit Fit(const std::string& path, TParamRecord& r, const SeriesFitOptions& options,
                            RunControl& control) = 0;
};

// The temporary files of a series; `tempFolder` ends with the path separator.
std::string PerFileRecordPath(const std::string& tempFolder, int j);      // "var___" j ".tmp"
std::string AlignedSpectrumPath(const std::string& tempFolder, int j);   // "_s104xpx00_" j ".TMP"

// Writes the peak-aligned spectrum file of file j: one record of 51201 doubles.
void StoreCorrectedSpectrum(const std::string& tempFolder, int j, const std::vector<double>& aligned);

// Sums the peak-aligned spectrum files 0..nlast, aligned on the earliest whole
// peak channel, into the text file `output` in the layout of a spectrum file,
// then deletes those files. Values past a file's last channel count as 0.
// Raises IoError (an empty output name included); the temporary files then stay.
void SumOfSeries(const std::string& tempFolder, int nlast, const std::string& output, const std::string& title,
                 double calibr, int first, int last);

// The series table: the header (when `first`) and the row of `r`.
std::vector<std::string> SeriesTableLines(const TParamRecord& r, bool first);

// Largest relative difference between a file's calibration and the primary
// spectrum's that a series accepts: it fits every file with the primary's.
inline constexpr double kSeriesCalibrationTolerance = 0.001;

// Reads every file of the series (as LoadSeriesFile does) and compares its
// calibration with `calibr`, the primary spectrum's: a difference beyond
// kSeriesCalibrationTolerance (another spectrometer setting) raises IoError naming
// the file and both values; smaller ones give a warning line each, returned.
// `foreign` says how files of spectrometers' formats are read.
std::vector<std::string> CheckSeriesCalibrations(const std::vector<std::string>& files, double calibr,
                                                 const ForeignReadOptions& foreign = {},
                                                 SeriesSpectra* spectra = nullptr);

struct SeriesRunSetup {
  std::vector<std::string> Files;  // in the order given
  std::string Base;                // the active result base (it must exist)
  std::string TempFolder;          // ends with the path separator
  int Jobs = 1;                    // threads fitting files side by side
  FitStatistic Statistic = FitStatistic::Neyman;  // of every file's fit
  // "add exp. spectra" and the name of the summed spectrum, asked when needed.
  std::function<bool()> AddSpectraChecked = [] { return false; };
  std::function<std::string()> AskSumFileName = [] { return std::string(); };
  // Lines of the series table go here; null: to the calculation output.
  CalcOutput* Table = nullptr;
  // How files of spectrometers' formats are read (the calibration check's reading).
  ForeignReadOptions Foreign;
  // The run's files read once, shared with the fitter (null: each read anew).
  SeriesSpectra* Spectra = nullptr;
  // Told where the simultaneous run's block of records is (index from 0, count)
  // each time it is written, and whether it now holds the final results, so that a
  // run that ends early can say what it left.
  std::function<void(int start, int count, bool final)> BlockWritten = [](int, int, bool) {};
  // Told of file j's warnings (from 0) once its result is stored, in file order.
  std::function<void(int j, const std::vector<FitWarning>& warnings)> Warned = [](int, const std::vector<FitWarning>&) {};
};

struct SeriesRunResult {
  FitStatistic Statistic = FitStatistic::Neyman;  // of every file's fit
  int RecordsBefore = 0;  // R0
  bool Simultaneous = false;
  // The simultaneous run's block in the base: records BlockStart + 1 ..
  // BlockStart + BlockRecords (from 1). It is placed at the base's end when first
  // written, behind records other programs appended since R0.
  int BlockStart = -1;
  int BlockRecords = 0;
  bool BlockFinal = false;  // written by the final evaluation, not an improvement
  // Where the run's records are in the base (index from 0), in file order; the
  // records of other programs that saved to it meanwhile are not among them.
  std::vector<int> Records;
  // Beside Records: the warnings of each stored result's fit.
  std::vector<std::vector<FitWarning>> Warnings;
  SeriesGlobals Globals;
  SeriesMinimizerResult Search;
  // Why the run ended before its fits converged (a Stop, the global search's
  // evaluation budget, a file's fit stopped); empty when every fit converged.
  std::string Stopped;
  // The global values' own warnings, worded as a single fit's (GlobalWarnings).
  std::vector<FitWarning> GlobalWarnings;
};

// The warnings of the global values in `r` (a file's record of the final
// evaluation): a value at the edge of its range (an intensity, fraction or
// contribution at 0 or 100 %, a lifetime or width at 0 or at the longest the
// model calculates, a rate or the background at 0), a deviation larger than
// the value, one that is not finite.
std::vector<FitWarning> GlobalWarnings(const SeriesGlobals& g, TParamRecord r);

// "The series did not converge: REASON; the values are not those of the
// minimum", for a run whose Stopped is REASON.
std::string NotConvergedLine(const std::string& reason);

// Reads the run's own records from its base, in file order.
std::vector<TParamRecord> ReadRunRecords(const std::string& base, const SeriesRunResult& result);

// The whole series request on the working record `r` (whose settings are already
// set by SeriesSettings::Ok): the calibrations checked (warnings posted),
// "Calculations started", the globals packed, R0 noted, the file-by-file or
// simultaneous run, "Calculations finished" and CalcMode::SeriesFinished. Every file is fitted
// with the calibration and over the range of `r` as it comes in (the primary
// spectrum's), clipped to the file's channels. A file whose result ran off
// (SeriesFileFit::RunOff) ends the run with "FILE: the fit ran off: ..." before
// it is stored; in a simultaneous run the results of the final evaluation are
// judged, not the trial points of the search. Records already appended stay when
// a file fails or on Cancel.
SeriesRunResult RunSeries(TParamRecord& r, SeriesSettings& settings, SeriesFitter& fitter,
                          const SeriesRunSetup& setup, CalcOutput& out, RunControl& control);

// One evaluation over all files for the global values x (the objective of the
// simultaneous search). Exposed for tests; RunSeries drives it.
class SeriesObjective {
 public:
  SeriesObjective(TParamRecord& working, SeriesSettings& settings, SeriesGlobals& globals, SeriesFitter& fitter,
                  const SeriesRunSetup& setup, CalcOutput& out, RunControl& control);

  // Residuals per file: channels FirstChan..series last channel of the working
  // record at construction.
  int FunctionCount() const;
  void Evaluate(std::span<const double> x, std::span<double> f, const SeriesEvalRequest& request);
  // Where the results went in the base (written at improvements and at the end).
  const PdbBlock& Block() const { return block_; }
  // Per file, the warnings of its fit in the final evaluation (Mode 30).
  const std::vector<std::vector<FitWarning>>& FinalWarnings() const { return finalWarnings_; }

 private:
  struct FileOutcome;
  void FitOne(int j, const SeriesEvalRequest& request, bool outputs, TParamRecord& r, FileOutcome& o);

  TParamRecord& working_;
  SeriesSettings& settings_;
  SeriesGlobals& globals_;
  SeriesFitter& fitter_;
  const SeriesRunSetup& setup_;
  CalcOutput& out_;
  RunControl& control_;
  PdbBlock block_;
  int first_;
  int seriesLast_;
  int nbChan_;
  double calibr_;
  // Per file, the model of the last re-evaluation at the final point: the
  // weights of the linearised residuals.
  std::vector<std::vector<double>> reference_;
  std::vector<std::vector<FitWarning>> finalWarnings_;
};

}  // namespace vor
