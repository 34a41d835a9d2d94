/*
 * Checks a series run from end to end on synthetic decay spectra, with a small least-squares
 * fitter in place of a real one. SeriesCase writes the spectrum files and an empty base, and
 * RunCase adds the start record, settings, fitter, collected output and run control. The keys
 * marked Global in its constructor decide whether RunSeries works file by file or searches for
 * common values. The tests then compare the records in the base, the printed lines, the temporary
 * files and the result. Others call the table, the summing and the warnings directly.
 */
#include "series/series_run.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/error.h"
#include "base/testing/test_folder.h"
#include "base/text.h"
#include "io/file_bytes.h"
#include "io/spectrum.h"
#include "params/pdb.h"
#include "series/testing/series_test_support.h"

namespace vor {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

using testing::LineCollector;

// A stand-in for the single-spectrum fit: y = A exp(-ch w / tau) + B per channel,
// A and B solved by weighted linear least squares (weights 1/y), tau searched
// by golden section when it is free. A goes to Ints[1], B to Backgr.
class DecayFitter final : public SeriesFitter {
 public:
  // Atomic because a run with Jobs above 1 may call Fit from several threads at once.
  std::atomic<int> Calls{0};
  std::function<void(int call, RunControl&)> OnCall;  // hook to stop or fail

  // Writes its results back into r, from where they reach the base and, file by file, the start of
  // the next fit. Calls share nothing but the counter and the hook, so files can be fitted side by
  // side.
  SeriesFileFit Fit(const std::string& path, TParamRecord& r, const SeriesFitOptions& options,
                    RunControl& control) override {
    // Counted before the hook and the file read, so a call that throws counts too. A test that
    // expects zero calls thus proves that no fit was even begun.
    const int call = Calls++;
    if (OnCall) OnCall(call, control);
    const SpectrumFileData file = ReadSpectrumFile(path, ThirdHeader::SkipLine);
    r.DataFile = path;
    r.SpectrumTitle = file.Title;
    r.Calibr = file.Calibration;
    r.KeyValue = file.KeyValue;
    const int m = file.ValuesRead();
    if (m < r.LastChan) r.LastChan = m - 1;
    const std::vector<double>& y = file.Values;
    // With the weight w = 1/y the right-hand sums lose y altogether: e * y * w is e, and y * w is
    // 1. Hence say adds up e and sby counts the channels.
    auto solve = [&](double tau, double& a, double& b) {
      double saa = 0, sab = 0, sbb = 0, say = 0, sby = 0;
      for (int c = r.FirstChan; c <= r.LastChan; ++c) {
        // Needs y above zero. The reader adds 1 to a count, as the read-back in the sum test
        // shows, so an empty channel does not divide by zero.
        const double e = std::exp(-c * r.Calibr / tau), w = 1 / y[c];
        saa += e * e * w, sab += e * w, sbb += w, say += e, sby += 1;
      }
      // Cramer's rule for the two normal equations. det becomes zero when e is the same in all
      // channels, since A and B can then not be told apart.
      const double det = saa * sbb - sab * sab;
      a = (say * sbb - sby * sab) / det;
      b = (saa * sby - sab * say) / det;
      double ss = 0;
      for (int c = r.FirstChan; c <= r.LastChan; ++c) {
        const double t = a * std::exp(-c * r.Calibr / tau) + b;
        ss += (t - y[c]) * (t - y[c]) / y[c];
      }
      return ss;
    };
    double tau = std::fabs(r.Tau[1]), a = 0, b = 0;
    if (!r.FixTau[1]) {
      // The bracket runs from half to twice the start value, so the start must lie within a factor
      // of two of the answer. A start of 1.0 gives 0.5 to 2.0, which holds the model's 1.6.
      double lo = 0.5 * tau, hi = 2 * tau;
      // Each step keeps 0.618 of the bracket, so 80 steps shrink it by a factor of about 2e-17,
      // finer than a double resolves.
      for (int i = 0; i < 80; ++i) {
        const double m1 = hi - 0.618034 * (hi - lo), m2 = lo + 0.618034 * (hi - lo);
        if (solve(m1, a, b) < solve(m2, a, b)) hi = m2; else lo = m1;
      }
      tau = 0.5 * (lo + hi);
      if (!options.Restore) r.FixTau[1] = 0;
    }
    // The search leaves a and b from whichever trial tau came last, so they are solved once more
    // at the final one.
    const double ss = solve(tau, a, b);
    r.Tau[1] = tau;
    r.Ints[1] = a;
    r.Backgr = b;
    // Two degrees of freedom go to A and B: channels 1 to 200 leave 198.
    r.FitVariance = ss / (r.LastChan - r.FirstChan + 1 - 2);
    SeriesFileFit out;
    for (int c = r.FirstChan; c <= r.LastChan; ++c)
      out.Residuals.push_back((a * std::exp(-c * r.Calibr / tau) + b - y[c]) / std::sqrt(y[c]));
    out.EsgFractPct[1] = 100;
    if (options.PeakAlign) {
      // Channels keep their own index, which leaves element 0 to carry the peak position. The peak
      // search begins past that slot and takes the first of equal maxima.
      out.Aligned.assign(y.begin(), y.begin() + r.LastChan + 1);
      out.Aligned[0] = static_cast<double>(std::max_element(y.begin() + 1, y.begin() + r.LastChan + 1) - y.begin());
    }
    return out;
  }
};

// A spectrum file of the test model with a deterministic ripple for noise.
std::string WriteDecayFile(const TestFolder& dir, const std::string& name, double a, double tau, double b,
                           double key, int channels = 200, int seed = 1) {
  const std::string path = dir / name;
  std::ofstream f(path, std::ios::binary);
  // Title, calibration, key value and a line that the fitter skips. The calibration test looks for
  // the exact text 0.05 between two line breaks.
  f << "decay " << name << "\r\n0.05\r\n" << key << "\r\nthird\r\n";
  for (int c = 1; c <= channels; ++c) {
    const double y = a * std::exp(-c * 0.05 / tau) + b;
    // The ripple is 0.7 of the counting error and depends on c and seed alone, so files differ
    // from one another yet come out the same on every run.
    const double ripple = std::sqrt(y) * 0.7 * std::sin(1.7 * c + seed);
    f << std::lround(y + ripple) << ((c % 10 == 0) ? "\r\n" : " ");
  }
  f << "\r\n";
  return path;
}

// Tau starts at 1.0 and not at the model's 1.6, so a result near 1.6 shows that a fit took place.
TParamRecord StartRecord() {
  TParamRecord r = ZeroRecord();
  NewParameterSet(r, false);
  r.NbComp = 1;
  r.Tau[1] = 1.0;
  r.Ints[1] = 100;
  r.FirstChan = 1;
  r.LastChan = 200;
  r.NbChan = 200;
  r.Calibr = 0.05;
  r.CalcMode = CalcMode::Series;
  return r;
}

// Dir must stay the first member: the initialisers of Base and Temp use it, and members are
// initialised in the order of their declaration.
struct SeriesCase {
  TestFolder Dir;
  std::string Base = Dir / "RESULT.PDB";
  // Joining an empty path appends a separator, so a file name can be put straight after Temp.
  std::string Temp = (Dir.path() / "").string();
  std::vector<std::string> Files;
  SeriesRunSetup Setup;

  explicit SeriesCase(int n) {
    CreateBase(Base);
    // All files share tau 1.6, while amplitude, background, key value and ripple change with j.
    // File 2 has amplitude 6800, background 22 and key 12, by which its record can be told from
    // the others.
    for (int j = 0; j < n; ++j)
      Files.push_back(WriteDecayFile(Dir, "s" + std::to_string(j) + ".dat", 5000 + 900 * j, 1.6, 20 + j,
                                     10 + j, 200, j));
    Setup.Files = Files;
    Setup.Base = Base;
    Setup.TempFolder = Temp;
  }
};

// Compares raw memory, so unused fields count as well, and 0.0 differs from -0.0.
bool SameBytes(const TParamRecord& a, const TParamRecord& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(SeriesTable, HeaderAndRowColumns) {
  TParamRecord r = StartRecord();
  r.NbComp = 2;
  r.KeyValue = 295;
  r.FitVariance = 1.0234;
  r.Ints[1] = 70, r.Tau[1] = 0.16, r.Ints[2] = 30, r.Tau[2] = 0.42;
  // Component 2 alone has a dispersion, so its pair alone is followed by a third column. Columns
  // are ten characters wide and the word Dispersion fills all ten, which is why it touches the
  // heading before it.
  r.SigmaOn[2] = 1, r.Sigma[2] = 0.05;
  EXPECT_THAT(SeriesTableLines(r, true),
              ElementsAre(" Key Value     Chisq Intensity  Lifetime Intensity  LifetimeDispersion",
                          "   295.000     1.023    70.000     0.160    30.000     0.420     0.050"));
  EXPECT_THAT(SeriesTableLines(r, false), ElementsAre("   295.000     1.023    70.000     0.160    30.000     0.420     0.050"));

  // The dispersion column goes as well, although SigmaOn[2] is still set.
  r.TrapModel = 1;  // lifetimes only
  EXPECT_THAT(SeriesTableLines(r, true), ElementsAre(" Key Value     Chisq  Lifetime  Lifetime",
                                                     "   295.000     1.023     0.160     0.420"));
  r.TrapModel = 0;
  r.NbComp = 1;
  r.ComplexOn = 1, r.NbCompx = 2;
  r.CompxFract[1] = 60, r.CompxTau[1] = 0.2, r.CompxFract[2] = 40, r.CompxTau[2] = 0.5;
  r.CompxSigmaOn[1] = 1, r.CompxSigma[1] = 0.01;
  EXPECT_THAT(SeriesTableLines(r, true),
              ElementsAre(" Key Value     Chisq Intensity  LifetimeCompx Frac  Compx LTCompx DispCompx Frac  Compx LT",
                          "   295.000     1.023    70.000     0.160    60.000     0.200     0.010    40.000     0.500"));
}

TEST(SeriesSum, AlignsOnTheEarliestPeakAndWritesFiveValuesPerLine) {
  TestFolder dir;
  const std::string temp = (dir.path() / "").string();
  const int last = 180;
  // The third peak lies one channel later, so that file must be read one channel further on to
  // line up with the others.
  const int peaks[] = {151, 151, 152};
  for (int j = 0; j < 3; ++j) {
    std::vector<double> aligned(last + 1);
    aligned[0] = peaks[j];
    for (int c = 1; c <= last; ++c) aligned[c] = 1 + 100 * (j + 1) + c;  // counts + 1
    StoreCorrectedSpectrum(temp, j, aligned);
    // The stored file has a fixed length of 51201 doubles, whatever the spectrum's length; here
    // 181 values were given.
    EXPECT_EQ(ReadFileBytes(AlignedSpectrumPath(temp, j)).size(), 51201u * 8);
  }
  const std::string out = dir / "sum.txt";
  // The second argument is the index of the last file and not a count: 2 means files 0, 1 and 2.
  SumOfSeries(temp, 2, out, "my title", 0.025, 3, last);
  for (int j = 0; j < 3; ++j) EXPECT_FALSE(std::filesystem::exists(AlignedSpectrumPath(temp, j)));

  const std::string text = ReadFileBytes(out);
  std::vector<std::string> lines;
  std::stringstream ss(text);
  for (std::string line; std::getline(ss, line);) lines.push_back(line);
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(lines[0], "sum of series my title\r");
  EXPECT_EQ(lines[1], "   0.02500\r");
  EXPECT_EQ(lines[2], "       151\r");  // z0: the earliest whole peak channel
  EXPECT_EQ(lines[3], "   0.25000\r");
  // Channels 3 .. last - z0 - 1 = 28: the first line holds 3 and 4, then five each.
  auto value = [](int c) {  // files 0 and 1 at c, the third one channel further on
    // At c = 3 this is 103 + 203 + 304 = 610, with the extra 1 of each stored value taken off
    // again.
    return (100 + c) + (200 + c) + (300 + c + 1);
  };
  EXPECT_EQ(lines[4], Str(static_cast<double>(value(3)), 15, 0) + Str(static_cast<double>(value(4)), 15, 0) + "\r");
  std::string second;
  for (int c = 5; c <= 9; ++c) second += Str(static_cast<double>(value(c)), 15, 0);
  EXPECT_EQ(lines[5], second + "\r");
  // Four header lines, the line with 3 and 4, four full lines for 5 to 24 and one for 25 to 28
  // make ten.
  EXPECT_EQ(lines.size(), 10u);
  EXPECT_NE(text.substr(text.size() - 2), "\r\n");  // no break after the last value
  EXPECT_EQ(lines.back().size(), 15u * 4);            // 25..28

  // The sum reads back as a spectrum.
  const SpectrumFileData read = ReadSpectrumFile(out, ThirdHeader::Number);
  EXPECT_EQ(read.Values[1], value(3) + 1);
}

TEST(SeriesSum, MissingOutputNameFailsAndKeepsTheFiles) {
  TestFolder dir;
  const std::string temp = (dir.path() / "").string();
  StoreCorrectedSpectrum(temp, 0, std::vector<double>(30, 2.0));
  // A sum that fails must leave the aligned file in place; its removal, checked in the test above,
  // belongs to success.
  EXPECT_THROW(SumOfSeries(temp, 0, "", "t", 0.025, 1, 29), IoError);
  EXPECT_TRUE(std::filesystem::exists(AlignedSpectrumPath(temp, 0)));
}

// One series run of the test model; `globals` are the keys clicked Global.
struct RunCase {
  SeriesCase C;
  TParamRecord R = StartRecord();
  SeriesSettings Settings;
  DecayFitter Fitter;
  LineCollector Out;
  RunControl Control;
  SeriesRunResult Result;

  // The steps build on each other: Show makes the rows, the clicks mark them, and Ok moves the
  // marks into R and the list of globals. A misspelt key gives row -1, on which ClickGlobal throws
  // instead of letting the wrong case run.
  RunCase(int n, int jobs, const std::vector<std::string>& globals) : C(n) {
    C.Setup.Jobs = jobs;
    Settings.Show(R);
    for (const std::string& key : globals) Settings.ClickGlobal(Settings.RowOfKey(key));
    EXPECT_EQ(Settings.Ok(R), std::nullopt);
  }
  // Result is assigned when RunSeries returns, so after an exception it still holds its defaults.
  // Such tests look at the base or at a hook instead.
  void Run() { Result = RunSeries(R, Settings, Fitter, C.Setup, Out, Control); }
};

// The lifetime common to all files.
RunCase GlobalRun(int n, int jobs) { return RunCase(n, jobs, {"tau1"}); }

TEST(SeriesFileByFile, OneFileGivesOneRecordAndATableWithHeader) {
  RunCase g(1, 1, {});
  g.Run();
  EXPECT_FALSE(g.Result.Simultaneous);
  EXPECT_EQ(RecordCount(g.C.Base), 1);
  ASSERT_EQ(g.Out.Lines.size(), 4u);
  EXPECT_EQ(g.Out.Lines[0], "Calculations started");
  EXPECT_EQ(g.Out.Lines[1].rfind(" Key Value     Chisq", 0), 0u);
  EXPECT_EQ(g.Out.Lines[3], "Calculations finished");
  EXPECT_EQ(g.R.CalcMode, CalcMode::SeriesFinished);
  EXPECT_EQ(g.R.DataBase.raw(), g.C.Base);
  EXPECT_NEAR(g.R.Tau[1], 1.6, 0.02);
}

TEST(SeriesFileByFile, FilesAreFittedInAChainAndAppendedInOrder) {
  RunCase g(3, 1, {});
  std::vector<double> startTaus;
  // Reads the caller's record at the start of a fit. This shows the chain because the file-by-file
  // run carries its values from file to file in that very record.
  g.Fitter.OnCall = [&](int, RunControl&) { startTaus.push_back(g.R.Tau[1]); };
  g.Run();
  const std::vector<TParamRecord> records = ReadAllRecords(g.C.Base);
  ASSERT_EQ(records.size(), 3u);
  for (int j = 0; j < 3; ++j) {
    EXPECT_EQ(records[j].DataFile.raw(), g.C.Files[j]);
    EXPECT_EQ(records[j].KeyValue, 10 + j);
    EXPECT_NEAR(records[j].Ints[1], 5000 + 900 * j, 60);
  }
  EXPECT_THAT(g.Result.Records, ElementsAre(0, 1, 2));
  // Each file starts from the previous file's result.
  ASSERT_EQ(startTaus.size(), 3u);
  EXPECT_EQ(startTaus[0], 1.0);
  EXPECT_EQ(startTaus[1], records[0].Tau[1]);
  EXPECT_EQ(startTaus[2], records[1].Tau[1]);
  TParamRecord last = records[2];
  last.CalcMode = CalcMode::SeriesFinished;  // set once the run has finished
  EXPECT_TRUE(SameBytes(last, g.R));
  EXPECT_EQ(g.Out.Lines.size(), 2u + 1 + 3);  // started, header, three rows, finished
}

TEST(SeriesFileByFile, UnreadableFileIsRefusedBeforeTheRun) {
  RunCase g(3, 1, {});
  // The bad file is the second, yet zero calls are expected: the files are checked before the
  // first fit, so the run cannot break off halfway for this reason.
  g.C.Setup.Files[1] = g.C.Dir / "missing.dat";
  EXPECT_THAT([&] { g.Run(); }, ::testing::ThrowsMessage<IoError>(HasSubstr("missing.dat")));
  EXPECT_EQ(RecordCount(g.C.Base), 0);
  EXPECT_EQ(g.Fitter.Calls, 0);
}

TEST(SeriesFileByFile, AFailedFitEndsTheRunAndKeepsTheRecordsBefore) {
  RunCase g(3, 1, {});
  // Call 1 is the second file. The first record is in the base by then, which shows that records
  // are appended file by file and not at the end of the run.
  g.Fitter.OnCall = [](int call, RunControl&) {
    if (call == 1) throw IoError("s1.dat", "Unexpected end of file");
  };
  EXPECT_THROW(g.Run(), IoError);
  EXPECT_EQ(RecordCount(g.C.Base), 1);
}

// Files of 200, 150 and 200 channels: the short one does not cut the ones after it.
TEST(SeriesRun, EveryFileIsFittedOverThePrimaryRangeClippedToItsChannels) {
  for (const bool simultaneous : {false, true}) {
    SCOPED_TRACE(simultaneous ? "simultaneous" : "file by file");
    RunCase g(3, 1, simultaneous ? std::vector<std::string>{"tau1"} : std::vector<std::string>{});
    // Amplitude, lifetime, background, key and ripple are those of the file it replaces, so the
    // 150 channels are the difference that matters.
    g.C.Setup.Files[1] = WriteDecayFile(g.C.Dir, "short.dat", 5900, 1.6, 21, 11, 150, 1);
    g.Run();
    const std::vector<TParamRecord> records = ReadAllRecords(g.C.Base);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].LastChan, 200);
    EXPECT_EQ(records[1].LastChan, 150);
    EXPECT_EQ(records[2].LastChan, 200);
  }
}

TEST(SeriesRun, CalibrationsAgreeingWithinATenthOfAPercentAreWarnedAboutTheRestRefused) {
  struct Case {
    double Calibration;  // of the second file; the others have 0.05
    bool Refused;
    // Empty where no message is expected; %s marks the place for the path of the second file.
    std::string Text;
  };
  // A difference of 0.00004 in 0.05 is 0.08 %, inside the limit of 0.1 %, while 0.0001 is 0.2 %
  // and outside it.
  const Case cases[] = {
      {0.05, false, ""},
      {0.05004, false, "Warning: %s: the calibration 0.05004 ns per channel differs from the primary spectrum's "
                       "0.05 by 0.08 %; it is fitted with the primary's"},
      {0.0501, true, "%s: the calibration 0.0501 ns per channel differs from the primary spectrum's 0.05 by 0.2 %; "
                     "a series fits every file with the primary's, so they may differ by 0.1 % at most"},
      {0.025, true, "the calibration 0.025 ns per channel differs from the primary spectrum's 0.05 by 50 %"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Calibration);
    RunCase g(3, 1, {});
    std::string text = ReadFileBytes(g.C.Files[1]);
    // The replaced text is 8 characters long: 0.05 with a two-character line break on either side.
    // The breaks keep the search from matching part of another line.
    text.replace(text.find("\r\n0.05\r\n"), 8, "\r\n" + Str(c.Calibration, 0, 5) + "\r\n");
    WriteFileBytes(g.C.Files[1], text);
    std::string expected = c.Text;
    if (const auto at = expected.find("%s"); at != std::string::npos) expected.replace(at, 2, g.C.Files[1]);
    // A refusal must come before any work: no fit and no record, even for the first file, whose
    // calibration agrees.
    if (c.Refused) {
      EXPECT_THAT([&] { g.Run(); }, ::testing::ThrowsMessage<IoError>(HasSubstr(expected)));
      EXPECT_EQ(g.Fitter.Calls, 0);
      EXPECT_EQ(RecordCount(g.C.Base), 0);
      continue;
    }
    g.Run();
    EXPECT_EQ(RecordCount(g.C.Base), 3);
    if (expected.empty()) {
      EXPECT_EQ(g.Out.Lines.front(), "Calculations started");
    } else {
      EXPECT_THAT(g.Out.Lines, ::testing::Contains(expected));
    }
  }
}

TEST(SeriesFileByFile, StopEndsOnlyTheCurrentFile) {
  RunCase g(3, 1, {});
  std::vector<bool> stopSeen;
  g.Fitter.OnCall = [&](int call, RunControl& rc) {
    // The later entries must be false again: the flag is cleared between files, or one stop would
    // cut short the rest of the series.
    stopSeen.push_back(rc.StopRequested.load());
    if (call == 0) rc.RequestStop();
  };
  g.Run();
  EXPECT_THAT(stopSeen, ElementsAre(false, false, false));
  EXPECT_EQ(RecordCount(g.C.Base), 3);
}

TEST(SeriesFileByFile, AddedSpectraAreSummedIntoTheChosenFile) {
  RunCase g(2, 1, {});
  g.C.Setup.AddSpectraChecked = [] { return true; };
  const std::string sum = g.C.Dir / "sum.txt";
  g.C.Setup.AskSumFileName = [&] { return sum; };
  g.Run();
  EXPECT_TRUE(std::filesystem::exists(sum));
  EXPECT_FALSE(std::filesystem::exists(AlignedSpectrumPath(g.C.Temp, 0)));
  EXPECT_THAT(ReadFileBytes(sum), HasSubstr("sum of series decay s1.dat"));
}

TEST(SeriesSimultaneous, FindsTheCommonLifetimeAndStoresOneRecordPerFile) {
  // The atomic counter means that a RunCase can be neither copied nor moved. It can still be
  // returned by value, because the function returns a temporary that is built in place.
  RunCase g = GlobalRun(4, 1);
  g.Run();
  EXPECT_TRUE(g.Result.Simultaneous);
  ASSERT_EQ(g.Result.Globals.N, 1);
  EXPECT_NEAR(g.Result.Globals.X[0], 1.6, 0.01);
  const std::vector<TParamRecord> records = ReadAllRecords(g.C.Base);
  ASSERT_EQ(records.size(), 4u);
  for (int j = 0; j < 4; ++j) {
    EXPECT_EQ(records[j].DataFile.raw(), g.C.Files[j]);
    // Exact equality holds because Ok marks a global parameter as fixed, so the fitter passes tau
    // through unchanged.
    EXPECT_EQ(records[j].Tau[1], g.Result.Globals.X[0]);
    EXPECT_GT(records[j].DevTau[1], 0);
    // Deviations holds variances, hence the root.
    EXPECT_EQ(records[j].DevTau[1], std::sqrt(g.Result.Globals.Deviations[0]));
    EXPECT_NEAR(records[j].Ints[1], 5000 + 900 * j, 60);
  }
  for (int j = 0; j < 4; ++j) EXPECT_FALSE(std::filesystem::exists(PerFileRecordPath(g.C.Temp, j)));
  EXPECT_EQ(g.R.CalcMode, CalcMode::SeriesFinished);
  EXPECT_EQ(g.Out.Lines.front(), "Calculations started");
  EXPECT_EQ(g.Out.Lines.back(), "Calculations finished");
  EXPECT_EQ(g.Result.Stopped, "");
  EXPECT_TRUE(g.Result.GlobalWarnings.empty());
}

TEST(SeriesSimultaneous, RecordsBeforeTheRunStayAndTheBlockIsWrittenOnce) {
  RunCase g = GlobalRun(3, 1);
  TParamRecord old = StartRecord();
  old.KeyValue = -1;
  AppendRecord(g.C.Base, old, EtlaForm::User);
  AppendRecord(g.C.Base, old, EtlaForm::User);
  g.Run();
  EXPECT_EQ(g.Result.RecordsBefore, 2);
  const std::vector<TParamRecord> records = ReadAllRecords(g.C.Base);
  // Two old records and one block of three. A higher count would mean that a later write of the
  // block was appended instead of replacing the earlier one.
  ASSERT_EQ(records.size(), 5u);
  EXPECT_EQ(records[0].KeyValue, -1);
  EXPECT_EQ(records[1].KeyValue, -1);
  EXPECT_EQ(records[4].DataFile.raw(), g.C.Files[2]);
}

// Another program saves to the base during the run: before the block is first
// written, and between two writes of it. Neither record is written over, and the
// result names the block where it is.
TEST(SeriesSimultaneous, RecordsSavedByOthersDuringTheRunStayWhole) {
  RunCase g = GlobalRun(3, 1);
  TParamRecord other = StartRecord();
  other.KeyValue = -7;
  int blockWrites = 0, saved = 0;
  g.C.Setup.BlockWritten = [&](int start, int count, bool) {
    ++blockWrites;
    EXPECT_EQ(start, 1);
    EXPECT_EQ(count, 3);
  };
  g.Fitter.OnCall = [&](int call, RunControl&) {
    // Saves one record in the first fit, before the block exists, and one after the first write of
    // the block. The block therefore takes places 1 to 3, between the foreign records at 0 and 4.
    if ((call == 0 && saved == 0) || (blockWrites == 1 && saved == 1)) {
      other.FitVariance = ++saved;
      AppendRecord(g.C.Base, other, EtlaForm::User);
    }
  };
  g.Run();
  EXPECT_EQ(saved, 2);
  EXPECT_GT(blockWrites, 1);
  // Counted when the run began, so it stays 0 although the block starts at 1. Code that looks for
  // the block must use BlockStart.
  EXPECT_EQ(g.Result.RecordsBefore, 0);
  EXPECT_EQ(g.Result.BlockStart, 1);
  EXPECT_EQ(g.Result.BlockRecords, 3);
  EXPECT_THAT(g.Result.Records, ElementsAre(1, 2, 3));
  const std::vector<TParamRecord> records = ReadAllRecords(g.C.Base);
  ASSERT_EQ(records.size(), 5u);
  other.FitVariance = 1;
  EXPECT_TRUE(SameBytes(records[0], other));
  other.FitVariance = 2;
  EXPECT_TRUE(SameBytes(records[4], other));
  for (int j = 0; j < 3; ++j) EXPECT_EQ(records[1 + j].DataFile.raw(), g.C.Files[j]);
}

TEST(SeriesSimultaneous, ParallelFilesGiveTheSameBits) {
  RunCase one = GlobalRun(5, 1), three = GlobalRun(5, 3);
  one.Run();
  three.Run();
  EXPECT_EQ(one.Result.Globals.X[0], three.Result.Globals.X[0]);
  // An equal number of calls shows that both searches took the same path and did not merely end at
  // the same place.
  EXPECT_EQ(one.Result.Search.Calls, three.Result.Search.Calls);
  const auto a = ReadAllRecords(one.C.Base), b = ReadAllRecords(three.C.Base);
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t j = 0; j < a.size(); ++j) {
    // Paths differ by the test folder; everything else must be identical.
    TParamRecord x = a[j], y = b[j];
    x.DataFile = "", y.DataFile = "", x.DataBase = "", y.DataBase = "";
    x.SpectrumTitle = "", y.SpectrumTitle = "";
    EXPECT_TRUE(SameBytes(x, y)) << j;
  }
  EXPECT_EQ(one.Out.Lines, three.Out.Lines);
}

TEST(SeriesSimultaneous, StopStillWritesTheFinalRecords) {
  RunCase g = GlobalRun(3, 2);
  g.Fitter.OnCall = [](int call, RunControl& rc) {
    // This flag ends the whole search, while RequestStop in the file-by-file test ended the fit of
    // one file.
    if (call == 7) rc.SeriesStopRequested.store(true);
  };
  g.Run();
  EXPECT_LE(g.Result.Search.Iterations, 2);
  EXPECT_EQ(RecordCount(g.C.Base), 3);
  EXPECT_EQ(g.R.CalcMode, CalcMode::SeriesFinished);
  const auto lines = g.Out.Lines;
  EXPECT_NE(std::find(lines.begin(), lines.end(), "     FINAL VALUES OF FUNCTIONS AND VARIABLES"), lines.end());
  // The final values are no minimum, and the run says so.
  EXPECT_EQ(g.Result.Stopped, "stopped before the global search converged");
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "The series did not converge: stopped before the global search converged; the values are not "
                      "those of the minimum"),
            lines.end());
  RunCase whole = GlobalRun(3, 2);
  whole.Run();
  EXPECT_EQ(whole.Result.Stopped, "");
}

TEST(SeriesSimultaneous, GlobalValuesAreJudgedAsASingleFitsAre) {
  struct Case {
    const char* Name;
    SeriesQuantity Quantity;
    double Value, Dev;
    const char* Code;  // empty: no warning
  };
  const Case cases[] = {
      {"a determined lifetime", SeriesQuantity::SampleTau, 0.4, 0.01, ""},
      {"a lifetime less than its deviation", SeriesQuantity::SampleTau, 0.4, 0.5, "deviation-above-value"},
      {"a source contribution drifted to 0 %", SeriesQuantity::SourceContr, 0.0, 0.0, "at-range-edge"},
      {"a source contribution at 100 %", SeriesQuantity::SourceContr, 100.0, 3.0, "at-range-edge"},
      {"a lifetime at the longest the model calculates", SeriesQuantity::SampleTau, 1000, 1, "at-range-edge"},
      {"a deviation that is no number", SeriesQuantity::Fwhm, 0.25, NAN, "no-deviation"},
      {"a zero channel: a position, not a size", SeriesQuantity::Zero, 0.0, 0.01, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TParamRecord r = StartRecord();
    r.NbSource = 1;
    SeriesGlobals g;
    g.N = 1;
    g.Ids = {{c.Quantity, 1}};
    g.Names = {"VALUE"};
    // The id selects the field, so a case is set up without a search. The index 1 is ignored for
    // quantities with a single field, such as the source contribution.
    SeriesValue(r, g.Ids[0]) = c.Value;
    SeriesDeviation(r, g.Ids[0]) = c.Dev;
    const std::vector<FitWarning> w = GlobalWarnings(g, r);
    // The message after << is evaluated when the check fails, so front() is not called on an empty
    // list.
    if (std::string(c.Code).empty()) {
      EXPECT_TRUE(w.empty()) << w.front().Text;
    } else {
      ASSERT_EQ(w.size(), 1u);
      EXPECT_EQ(w[0].Code, c.Code);
      EXPECT_THAT(w[0].Text, HasSubstr("the global VALUE"));
    }
  }
}

TEST(SeriesSimultaneous, CancelKeepsWhatWasWritten) {
  RunCase g = GlobalRun(3, 2);
  g.Fitter.OnCall = [](int call, RunControl&) {
    if (call == 12) throw CancelledError();
  };
  // The start values differ from the expected ones, so the test also fails if the hook is not
  // called at all.
  int start = -1, count = 0;
  bool final = true;
  g.C.Setup.BlockWritten = [&](int s, int n, bool f) { start = s, count = n, final = f; };
  EXPECT_THROW(g.Run(), CancelledError);
  // The first report's improvement wrote the block of the start.
  EXPECT_EQ(RecordCount(g.C.Base), 3);
  EXPECT_EQ(start, 0);
  EXPECT_EQ(count, 3);
  EXPECT_FALSE(final);
}

TEST(SeriesSimultaneous, SpectraAreSummedOnceAtTheEnd) {
  RunCase g = GlobalRun(3, 2);
  g.C.Setup.AddSpectraChecked = [] { return true; };
  const std::string sum = g.C.Dir / "sum.txt";
  int asked = 0;
  g.C.Setup.AskSumFileName = [&] {
    ++asked;
    return sum;
  };
  g.Run();
  EXPECT_EQ(asked, 1);  // only the final evaluation with outputs makes the sum
  EXPECT_THAT(ReadFileBytes(sum), HasSubstr("sum of series decay s2.dat"));
  for (int j = 0; j < 3; ++j) EXPECT_FALSE(std::filesystem::exists(AlignedSpectrumPath(g.C.Temp, j)));
}

TEST(SeriesSimultaneous, SingleFileSeries) {
  RunCase g = GlobalRun(1, 4);
  g.Run();
  EXPECT_EQ(RecordCount(g.C.Base), 1);
  EXPECT_NEAR(g.Result.Globals.X[0], 1.6, 0.02);
}

}  // namespace
}  // namespace vor
