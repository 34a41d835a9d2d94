/*
 * Checks the spectrum readers by writing small text files into a test folder, loading them into a
 * Workspace and comparing the stored counts, record fields and summary with values worked out by
 * hand. Most inputs come from PeakCounts, turned into file text by Join and SpectrumText, so
 * channel 40 with 610 counts is the landmark in many tests. Expected counts are one higher than
 * those in the file, because the workspace holds count + 1. Failures go through ReasonOf, which
 * checks both the path and the reason of the IoError. Single-spectrum and series loading share
 * many inputs, which shows where the two deliberately differ.
 */
#include "io/spectrum.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <numeric>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/testing/test_folder.h"
#include "io/resolution_estimate.h"

namespace vor {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// `count` channels: background 10, a triangular peak of height 600 at channel 40
// that falls to the background over 6 channels on each side (FWHM: 6 channels).
std::vector<int> PeakCounts(int count = 80) {
  std::vector<int> c(static_cast<std::size_t>(count), 10);
  // Channel k sits at index k - 1, hence 40 - 1 + d: channel 40 gets 610, channels 39 and 41 get
  // 510, channels 35 and 45 get 110. A `count` below 45 would make this write past the end.
  for (int d = -5; d <= 5; ++d) c[static_cast<std::size_t>(40 - 1 + d)] = 10 + 100 * (6 - std::abs(d));
  return c;
}

// The counts, `perLine` to a line, each line ended by `eol`; without `finalBreak`
// the last line has no end.
std::string Join(const std::vector<int>& counts, const char* eol, int perLine = 8, bool finalBreak = true) {
  std::string s;
  for (std::size_t i = 0; i < counts.size(); ++i) {
    s += std::to_string(counts[i]);
    // The last count is handled apart, so that it is followed by `eol` or by nothing at all, and
    // never by a blank.
    if (i + 1 == counts.size()) {
      if (finalBreak) s += eol;
    } else {
      // With 8 to a line the break follows i = 7, 15 and so on; line numbers expected in error
      // messages depend on this.
      s += (i + 1) % static_cast<std::size_t>(perLine) == 0 ? eol : " ";
    }
  }
  return s;
}

// A file in the usual layout: title, calibration, key value, third number, counts.
std::string SpectrumText(const std::vector<int>& counts, const char* eol = "\r\n",
                         const std::string& header = "Test spectrum\r\n0.025\r\n7.5\r\n0\r\n") {
  return header + Join(counts, eol);
}

// Gives each test its own folder and workspace, as gtest builds a new fixture object per test.
// Tests that loop over cases declare a local Workspace instead, so that no case sees what the one
// before it left.
class SpectrumTest : public ::testing::Test {
 protected:
  // Prepares ws_ alone. A Workspace declared inside a test keeps its default state unless the test
  // calls NewParameterSet on it too.
  void SetUp() override { NewParameterSet(ws_.Working, false); }

  std::string Write(const std::string& name, const std::string& text) { return dir_.Write(name, text); }

  // Runs `call` and returns the reason of the IoError it must raise for `path`.
  template <class F>
  static std::string ReasonOf(F call, const std::string& path) {
    // An exception of another type passes through and fails the test in gtest. A call that raises
    // nothing is recorded as a failure too, and the empty string returned then also misses the
    // expected reason.
    try {
      call();
    } catch (const IoError& e) {
      EXPECT_EQ(e.path(), path);
      return e.reason();
    }
    ADD_FAILURE() << "no IoError for " << path;
    return "";
  }

  TestFolder dir_;
  Workspace ws_;
};

// Every count of the file is a channel, whether a line break follows the last
// one or not; the series reader adds the end's 0 as one more (a value of 1).
TEST_F(SpectrumTest, EveryCountIsAChannelWithOrWithoutAFinalLineBreak) {
  struct Case {
    const char* Name;
    std::string Tail;  // what follows the counts 5 6 7 ... (25 values)
    int SpectrumChannels;
    int SeriesChannels;
    double SeriesLast;  // Counts[m] of the series reader
  };
  const Case cases[] = {
      {"CR LF", "\r\n", 25, 26, 1},
      {"LF", "\n", 25, 26, 1},
      {"CR", "\r", 25, 26, 1},
      {"blanks and line breaks", "  \r\n\r\n \t", 25, 26, 1},
      {"no line break", "", 25, 26, 1},
      {"blank, no line break", " ", 25, 26, 1},
  };
  std::vector<int> counts(25);
  // Channel k holds k + 4 in the file and so k + 5 in memory: channel 1 is 5 and stored as 6,
  // channel 25 is 29 and stored as 30.
  std::iota(counts.begin(), counts.end(), 5);
  std::string body;
  for (std::size_t i = 0; i < counts.size(); ++i) body += (i ? " " : "") + std::to_string(counts[i]);

  for (const Case& c : cases) {
    const std::string path = Write("tail.dat", "T\r\n0.05\r\n0\r\n0\r\n" + body + c.Tail);
    Workspace ws;
    LoadSpectrumFile(ws, path);
    EXPECT_EQ(ws.Spectrum.NbChannels, c.SpectrumChannels) << c.Name;
    EXPECT_EQ(ws.Working.NbChan, c.SpectrumChannels) << c.Name;
    EXPECT_EQ(ws.Working.LastChan, c.SpectrumChannels) << c.Name;
    // 25 channels give 45 elements: the unused element 0, channels 1..25 and 19 spare ones, of
    // which the first is checked to be 0 below.
    ASSERT_EQ(ws.Spectrum.Counts.size(), static_cast<std::size_t>(c.SpectrumChannels + 20)) << c.Name;
    for (int k = 1; k <= c.SpectrumChannels; ++k) EXPECT_EQ(ws.Spectrum.Counts[k], k + 4 + 1) << c.Name;
    EXPECT_EQ(ws.Spectrum.Counts[c.SpectrumChannels + 1], 0) << c.Name << ": spare elements are empty";

    Workspace series;
    // Starts far beyond the file, so that the reader has to pull it back to the last count,
    // channel 25.
    series.Working.LastChan = 1000;
    LoadSeriesFile(series, path);
    const int m = c.SeriesChannels;
    ASSERT_EQ(series.Spectrum.Counts.size(), static_cast<std::size_t>(m + 20)) << c.Name;
    EXPECT_EQ(series.Spectrum.Counts[m], c.SeriesLast) << c.Name;
    EXPECT_EQ(series.Spectrum.CountsCopy, series.Spectrum.Counts) << c.Name;
    EXPECT_EQ(series.Working.LastChan, m - 1) << c.Name;
    // The end's extra value in channel 26 must stay out of the sum, which is 325 + 125 = 450 for
    // channels 1..25.
    double total = 0;
    for (int k = 1; k <= m - 1; ++k) total += k + 4 + 1;
    EXPECT_EQ(series.Working.TotalCounts, total) << c.Name;
  }
}

// The file has 60 counts, so the series reader stores 61 values. A LastChan of 50 or 60 is kept;
// 61 and 62 both come back as 60. FirstChan is not touched.
TEST_F(SpectrumTest, SeriesKeepsALastChannelThatTheFileReaches) {
  const std::string path = Write("s.dat", SpectrumText(PeakCounts(60)));
  ws_.Working.LastChan = 50;
  ws_.Working.FirstChan = 3;
  LoadSeriesFile(ws_, path);
  EXPECT_EQ(ws_.Working.LastChan, 50);
  EXPECT_EQ(ws_.Working.FirstChan, 3);
  ws_.Working.LastChan = 60;
  LoadSeriesFile(ws_, path);
  EXPECT_EQ(ws_.Working.LastChan, 60);
  // Channel 61 is the end's 0, not a count of the file: a longer range stops before it.
  ws_.Working.LastChan = 61;
  LoadSeriesFile(ws_, path);
  EXPECT_EQ(ws_.Working.LastChan, 60);
  ws_.Working.LastChan = 62;
  LoadSeriesFile(ws_, path);
  EXPECT_EQ(ws_.Working.LastChan, 60);
}

TEST_F(SpectrumTest, HeaderLines) {
  struct Case {
    const char* Name;
    std::string Header;
    std::string Title;
    double Variance;
    double Calibration;
    double Key;
  };
  // 45 bytes longer than a title may be, so the cut to 255 shows.
  const std::string longTitle(300, 't');
  const Case cases[] = {
      {"plain", "Cu sample\r\n0.025\r\n12\r\n0\r\n", "Cu sample", 1.0, 0.025, 12},
      {"variance factor", "_Cu\r\n1.7 factor\r\n0.025\r\n12\r\n0\r\n", "_Cu", 1.7, 0.025, 12},
      {"underscore inside", "Cu_1\r\n0.025\r\n12\r\n0\r\n", "Cu_1", 1.0, 0.025, 12},
      {"unit after calibration", "T\r\n0.0125 ns/channel\r\n3 K\r\n0 x\r\n", "T", 1.0, 0.0125, 3},
      {"long title", longTitle + "\r\n0.05\r\n0\r\n0\r\n", std::string(255, 't'), 1.0, 0.05, 0},
      {"empty title", "\r\n0.05\r\n1e1\r\n0\r\n", "", 1.0, 0.05, 10},
      {"LF line ends", "T\n0.05\n-2.5\n0\n", "T", 1.0, 0.05, -2.5},
      // A number is looked for past blank lines, as the number rule skips line ends.
      {"blank line before the calibration", "T\r\n\r\n0.05\r\n4\r\n0\r\n", "T", 1.0, 0.05, 4},
      {"byte order mark", "\xEF\xBB\xBF" "Cu \xC3\xA9t\xC3\xA9\r\n0.025\r\n1\r\n0\r\n", "Cu \xC3\xA9t\xC3\xA9", 1.0, 0.025, 1},
      {"byte order mark and variance", "\xEF\xBB\xBF" "_Cu\r\n2\r\n0.025\r\n1\r\n0\r\n", "_Cu", 2.0, 0.025, 1},
      {"a femtosecond channel", "T\r\n1e-6\r\n0\r\n0\r\n", "T", 1.0, 1e-6, 0},
      {"a microsecond channel", "T\r\n1000\r\n0\r\n0\r\n", "T", 1.0, 1000, 0},
  };
  // Each header is read by both loaders, since they must agree on all header values; only the
  // third number is treated differently. Text after a number on its line, as in "1.7 factor", must
  // not be taken for the next value.
  for (const Case& c : cases) {
    const std::string path = Write("h.dat", c.Header + Join(PeakCounts(), "\r\n"));
    Workspace ws;
    LoadSpectrumFile(ws, path);
    EXPECT_EQ(ws.Working.SpectrumTitle.raw(), c.Title) << c.Name;
    EXPECT_EQ(ws.Spectrum.VarianceFactor, c.Variance) << c.Name;
    EXPECT_EQ(ws.Working.Calibr, c.Calibration) << c.Name;
    EXPECT_EQ(ws.Working.KeyValue, c.Key) << c.Name;
    EXPECT_EQ(ws.Spectrum.NbChannels, 80) << c.Name;

    Workspace series;
    LoadSeriesFile(series, path);
    EXPECT_EQ(series.Working.SpectrumTitle.raw(), c.Title) << c.Name;
    EXPECT_EQ(series.Spectrum.VarianceFactor, c.Variance) << c.Name;
    EXPECT_EQ(series.Working.Calibr, c.Calibration) << c.Name;
    EXPECT_EQ(series.Working.KeyValue, c.Key) << c.Name;
  }
}

TEST_F(SpectrumTest, NonNumericThirdHeaderIsOnlyAcceptedInASeries) {
  const std::string path = Write("third.dat", "T\r\n0.025\r\n0\r\nstart 12:00\r\n" + Join(PeakCounts(), "\r\n"));
  Workspace series;
  LoadSeriesFile(series, path);
  // The peak still in channel 40 proves that "start" and "12:00" were skipped together; a leftover
  // token would fail to convert or shift the channels.
  EXPECT_EQ(series.Spectrum.Counts[40], 611);

  EXPECT_EQ(ReasonOf([&] { LoadSpectrumFile(ws_, path); }, path), "Invalid numeric input at line 4");
}

// Covers the decimal forms a count may take and those refused, among them a decimal comma,
// hexadecimal, an exponent without digits, named non-finite values and an overflow (1e999). NAN in
// the table only marks a refusal and is never compared as a value.
TEST_F(SpectrumTest, NumberTokens) {
  struct Case {
    const char* Token;
    double Stored;  // count + 1; NAN: "Invalid numeric input"
  };
  const Case cases[] = {
      {"0", 1},        {"41", 42},        {"+5", 6},        {"-3", -2},        {"2.5", 3.5},
      {"5.", 6},       {".5", 1.5},       {"1e3", 1001},    {"1E+2", 101},     {"-1.5e-1", 0.85},
      {"1,5", NAN},    {"12a", NAN},      {"inf", NAN},     {"nan", NAN},      {"0x10", NAN},
      {"e5", NAN},     {"1e", NAN},       {".", NAN},       {"+", NAN},        {"--1", NAN},
      {"1e999", NAN},
  };
  for (const Case& c : cases) {
    std::vector<int> counts = PeakCounts();
    std::string body = Join(counts, "\r\n");
    // Channel 1 holds the token; the others are as usual.
    body = std::string(c.Token) + body.substr(body.find(' '));
    const std::string path = Write("tok.dat", "T\r\n0.025\r\n0\r\n0\r\n" + body);
    Workspace ws;
    if (std::isnan(c.Stored)) {
      EXPECT_EQ(ReasonOf([&] { LoadSpectrumFile(ws, path); }, path), "Invalid numeric input at line 5") << c.Token;
    } else {
      LoadSpectrumFile(ws, path);
      // Compared with a tolerance of a few rounding units, because -0.15 + 1 need not give exactly
      // the double written as 0.85.
      EXPECT_DOUBLE_EQ(ws.Spectrum.Counts[1], c.Stored) << c.Token;
    }
  }
}

// Both tokens have the value 1, so only their length, 64 against 65 characters, can make the
// difference.
TEST_F(SpectrumTest, TokensUpTo64CharactersConvert) {
  const std::string ok = "1." + std::string(62, '0');  // 64 characters
  const std::string tooLong = ok + "0";
  std::string body = Join(PeakCounts(), "\r\n");
  // Drops the first count but keeps the blank after it, so the token put in front becomes channel
  // 1 and the spectrum still has 80 channels.
  body = body.substr(body.find(' '));

  Workspace ws;
  LoadSpectrumFile(ws, Write("ok.dat", "T\r\n0.025\r\n0\r\n0\r\n" + ok + body));
  EXPECT_EQ(ws.Spectrum.Counts[1], 2);
  EXPECT_EQ(ws.Spectrum.NbChannels, 80);

  const std::string path = Write("long.dat", "T\r\n0.025\r\n0\r\n0\r\n" + tooLong + body);
  EXPECT_EQ(ReasonOf([&] { LoadSpectrumFile(ws, path); }, path), "Invalid numeric input at line 5");
}

TEST_F(SpectrumTest, BadNumberNamesItsLine) {
  std::vector<int> counts = PeakCounts();
  std::string body = Join(counts, "\n");  // 8 counts a line: line 5 holds channels 1..8
  body.replace(body.find("610"), 3, "6l0");  // channel 40 is on line 9
  const std::string path = Write("bad.dat", "T\n0.025\n0\n0\n" + body);
  EXPECT_EQ(ReasonOf([&] { LoadSeriesFile(ws_, path); }, path), "Invalid numeric input at line 9");

  const std::string crOnly = Write("cr.dat", "T\r0.025\r0\r0\r" + Join(counts, "\r") + "x\r");
  EXPECT_EQ(ReasonOf([&] { LoadSpectrumFile(ws_, crOnly); }, crOnly), "Invalid numeric input at line 15");
}

// Tries both limits from either side, with both loaders. Without a final line break the end's
// added 0 must not pass for a channel: 20 such counts are still refused as 20.
TEST_F(SpectrumTest, SpectrumSizesOutsideTheReadersAreRefused) {
  struct Case {
    const char* Name;
    int Counts;
    bool FinalBreak;
    bool Accepted;
    const char* Reason;
  };
  const Case cases[] = {
      {"51200 counts", kMaxChannels, true, true, ""},
      {"51201 counts", kMaxChannels + 1, true, false, "More than 51200 count values"},
      {"21 channels", 21, true, true, ""},
      {"20 channels", 20, true, false, "The spectrum has 20 channels; at least 21 are needed"},
      {"21 counts without line break", 21, false, true, ""},
      {"20 counts without line break", 20, false, false, "The spectrum has 20 channels"},
      {"no counts", 0, false, false, "The spectrum has 0 channels"},
  };
  for (const Case& c : cases) {
    const std::vector<int> counts(static_cast<std::size_t>(c.Counts), 3);
    const std::string path = Write("size.dat", "T\r\n0.025\r\n0\r\n0\r\n" + Join(counts, "\r\n", 10, c.FinalBreak));
    for (bool series : {false, true}) {
      Workspace ws;
      // Only the chosen loader runs; the lambda lets the accepted and refused cases share one
      // call.
      const auto load = [&] { series ? LoadSeriesFile(ws, path) : LoadSpectrumFile(ws, path); };
      if (c.Accepted) {
        load();
        EXPECT_EQ(ws.Spectrum.Counts[static_cast<std::size_t>(c.Counts)], 4) << c.Name;
      } else {
        EXPECT_THAT(ReasonOf(load, path), HasSubstr(c.Reason)) << c.Name << (series ? " (series)" : "");
        // The workspace is new in each round, so empty counts show that the refused file stored
        // nothing.
        EXPECT_TRUE(ws.Spectrum.Counts.empty());
      }
    }
  }
}

// The file names are set before reading and stay set after a failure, whereas the counts and the
// range still belong to the last good file. A caller must therefore not take SpectrumFile as proof
// of where the counts came from.
TEST_F(SpectrumTest, FailedReadKeepsTheOldCountsButNamesTheNewFile) {
  const std::string good = Write("good.dat", SpectrumText(PeakCounts()));
  LoadSpectrumFile(ws_, good);
  const VecType before = ws_.Spectrum.Counts;

  const std::string missing = dir_ / "missing.dat";
  EXPECT_EQ(ReasonOf([&] { LoadSpectrumFile(ws_, missing); }, missing), "File not found");
  EXPECT_EQ(ws_.Spectrum.Counts, before);
  EXPECT_EQ(ws_.SpectrumFile, missing);
  EXPECT_EQ(ws_.Working.DataFile.raw(), missing);
  EXPECT_EQ(ws_.Working.NbChan, 80) << "the range stays until a file is accepted";

  const std::string folder = dir_ / "folder.dat";
  // A path that exists but is a folder must fail with its own reason, not with "File not found".
  fs::create_directory(folder);
  EXPECT_THAT(ReasonOf([&] { LoadSeriesFile(ws_, folder); }, folder), HasSubstr("directory"));
  EXPECT_EQ(ws_.Spectrum.Counts, before);
}

// The background is the mean of channels 61..80, all 10 in the file and 11 as stored. The peak is
// 610 + 1 at channel 40, and the zero estimate lies two channels before it.
TEST_F(SpectrumTest, SummaryOfThePeak) {
  const std::string path = Write("peak.dat", SpectrumText(PeakCounts()));
  LoadSpectrumFile(ws_, path);
  const SpectrumSummary& s = ws_.Summary;
  EXPECT_EQ(s.Background, 11);  // counts are stored plus 1
  EXPECT_EQ(s.PeakCount, 611);
  EXPECT_EQ(s.PeakChannel, 40);
  EXPECT_EQ(s.ZeroEstimate, 38);
  EXPECT_EQ(s.BackgrLowerBound, -33);
  // The estimate itself is tested with its own function.
  EXPECT_TRUE(s.NoPeak.empty());
  // Calls the estimator on the same counts, channel number and calibration, so this checks only
  // that the result is passed on unchanged.
  EXPECT_EQ(s.FwhmEstimate, EstimateResolution(ws_.Spectrum.Counts, 80, 0.025).Fwhm);
}

// Indices 9 and 19 are channels 10 and 20 with equal counts; the earlier one must win.
TEST_F(SpectrumTest, PeakIsTheFirstChannelOfTheLargestCount) {
  std::vector<int> counts(30, 5);
  counts[9] = 100;
  counts[19] = 100;
  LoadSpectrumFile(ws_, Write("twin.dat", SpectrumText(counts)));
  EXPECT_EQ(ws_.Summary.PeakChannel, 10);
  EXPECT_EQ(ws_.Summary.PeakCount, 101);
}

// Element 0 is no channel, so n = 3 covers 4, 8 and 6, whose mean is 6. Taking in the trailing 0
// would give 4.5. With n = 0 there is nothing to average and the peak count is 0.
TEST(SpectrumSummaryOf, ShortVectorsAreAveragedOverWhatThereIs) {
  const VecType counts = {0, 4, 8, 6, 0};
  const SpectrumSummary s = Summarize(counts, 3, 0.1);
  EXPECT_EQ(s.Background, 6);
  EXPECT_EQ(s.PeakChannel, 2);
  EXPECT_EQ(Summarize(counts, 0, 0.1).PeakCount, 0);
}

TEST_F(SpectrumTest, ReopeningThePreviousFileBringsBackItsStartingValues) {
  const std::string path = Write("same.dat", SpectrumText(PeakCounts()));
  ws_.Previous = ZeroRecord();
  ws_.Previous.DataFile = path;
  ws_.Previous.Backgr = 11.5;
  ws_.Previous.Zero = 38.25;
  ws_.Previous.Distort = 0.01;
  // -1 is a marker: a field still holding it after loading was not filled from the previous
  // record.
  ws_.Working.Backgr = ws_.Working.Zero = ws_.Working.Distort = -1;

  LoadSpectrumFile(ws_, path);
  EXPECT_EQ(ws_.Working.BackgrFromPrev, 1);
  EXPECT_EQ(ws_.Working.ZeroFromPrev, 1);
  EXPECT_EQ(ws_.Working.ResolFromPrev, 1);
  EXPECT_EQ(ws_.Working.Backgr, 11.5);
  EXPECT_EQ(ws_.Working.Zero, 38.25);
  EXPECT_EQ(ws_.Working.Distort, 0.01);

  // The same name in another folder is another file.
  fs::create_directory(dir_.path() / "other");
  const std::string other = Write("other/same.dat", SpectrumText(PeakCounts()));
  ws_.Working.Backgr = -1;
  LoadSpectrumFile(ws_, other);
  // Background and zero belong to one file, so they are matched by the whole path and stay as they
  // were here. The resolution flag stays 1 for any file.
  EXPECT_EQ(ws_.Working.BackgrFromPrev, 0);
  EXPECT_EQ(ws_.Working.ZeroFromPrev, 0);
  EXPECT_EQ(ws_.Working.ResolFromPrev, 1);
  EXPECT_EQ(ws_.Working.Backgr, -1);
}

// NbChan stays the file's 80 whatever range is chosen. The refused ranges show the rule 1 <= First
// < Last <= 80: a range of a single channel, 30..30, is refused too.
TEST_F(SpectrumTest, ChosenRangeAndItsLimits) {
  const std::string path = Write("range.dat", SpectrumText(PeakCounts()));
  LoadSpectrumFile(ws_, path, ChannelRange{5, 55});
  EXPECT_EQ(ws_.Working.FirstChan, 5);
  EXPECT_EQ(ws_.Working.LastChan, 55);
  EXPECT_EQ(ws_.Working.NbChan, 80);
  EXPECT_EQ(ws_.Working.Calibr, 0.025);
  EXPECT_EQ(ws_.Working.KeyValue, 7.5);
  EXPECT_EQ(ws_.Working.SpectrumTitle.raw(), "Test spectrum");

  for (ChannelRange bad : {ChannelRange{0, 10}, ChannelRange{5, 81}, ChannelRange{30, 30}, ChannelRange{31, 30}})
    EXPECT_THROW(LoadSpectrumFile(ws_, path, bad), VorError) << bad.First << ".." << bad.Last;
}

// The previous record and the file disagree on purpose, for instance 0.0251 against 0.05 for the
// calibration and 9 against 1 for the key value, so each check shows which source won. Only the
// variance factor, the counts and the summary come from the file.
TEST_F(SpectrumTest, ReloadTakesTheRecordFieldsFromThePreviousCalculation) {
  const std::string path = Write("reload.dat", "_T\r\n2.0\r\n0.05\r\n1\r\n0\r\n" + Join(PeakCounts(), "\r\n"));
  TParamRecord& prev = ws_.Previous;
  prev = ZeroRecord();
  prev.DataFile = path;
  prev.FirstChan = 3;
  prev.LastChan = 57;
  prev.NbChan = 80;
  prev.Calibr = 0.0251;
  prev.SpectrumTitle = "as fitted";
  prev.KeyValue = 9;
  prev.Backgr = 10.5;
  prev.Zero = 38.5;
  prev.Distort = 0.002;

  ReloadCurrentSpectrum(ws_);
  const TParamRecord& r = ws_.Working;
  EXPECT_EQ(ws_.SpectrumFile, path);
  EXPECT_EQ(r.DataFile.raw(), path);
  EXPECT_EQ(r.FirstChan, 3);
  EXPECT_EQ(r.LastChan, 57);
  EXPECT_EQ(r.NbChan, 80);
  EXPECT_EQ(r.Calibr, 0.0251);
  EXPECT_EQ(r.SpectrumTitle.raw(), "as fitted");
  EXPECT_EQ(r.KeyValue, 9);
  EXPECT_EQ(r.Backgr, 10.5);
  EXPECT_EQ(r.Zero, 38.5);
  EXPECT_EQ(r.Distort, 0.002);
  EXPECT_EQ(r.ResolFromPrev, 1);
  EXPECT_EQ(r.BackgrFromPrev, 1);
  EXPECT_EQ(r.ZeroFromPrev, 1);
  EXPECT_EQ(ws_.Spectrum.VarianceFactor, 2.0);
  EXPECT_EQ(ws_.Spectrum.NbChannels, 80);
  EXPECT_EQ(ws_.Summary.PeakChannel, 40);
}

// A series carries its starting values from file to file, so loading may not reset them. One flag
// is 0 and the other 1 to catch a change in either direction, and NbChan 99 differs from the
// file's 80.
TEST_F(SpectrumTest, SeriesFileLeavesTheStartingValuesAlone) {
  const std::string path = Write("series.dat", SpectrumText(PeakCounts()));
  TParamRecord& r = ws_.Working;
  r.Backgr = 4;
  r.Zero = 5;
  r.Distort = 6;
  r.ResolFromPrev = 0;
  r.BackgrFromPrev = 1;
  r.FirstChan = 2;
  r.NbChan = 99;
  LoadSeriesFile(ws_, path);
  EXPECT_EQ(r.DataFile.raw(), path);
  EXPECT_EQ(r.Backgr, 4);
  EXPECT_EQ(r.Zero, 5);
  EXPECT_EQ(r.Distort, 6);
  EXPECT_EQ(r.ResolFromPrev, 0);
  EXPECT_EQ(r.BackgrFromPrev, 1);
  EXPECT_EQ(r.FirstChan, 2);
  EXPECT_EQ(r.NbChan, 99);
}

TEST_F(SpectrumTest, LongPathIsCutInTheRecordOnly) {
  // Folder and file name are about 200 characters each: together they exceed the record's 255,
  // while each stays short enough for common file systems.
  std::string name(200, 'n');
  fs::create_directory(dir_.path() / name);
  const std::string path = Write(name + "/" + name + ".dat", SpectrumText(PeakCounts()));
  ASSERT_GT(path.size(), 255u);
  LoadSpectrumFile(ws_, path);
  EXPECT_EQ(ws_.Working.DataFile.raw(), path.substr(0, 255));
  EXPECT_EQ(ws_.SpectrumFile, path);
}

// Guards that values handed over directly and a file of the same content end in the same state.
// The path is passed to both, as it is stored in the record; "counts" is only the name for error
// messages.
TEST_F(SpectrumTest, ValuesLoadAsTheSameFileDoes) {
  const std::vector<int> peak = PeakCounts();
  const std::string path = Write("same.dat", "_Test spectrum\r\n2\r\n0.025\r\n7.5\r\n0\r\n" + Join(peak, "\r\n"));
  Workspace fromFile;
  NewParameterSet(fromFile.Working, false);
  LoadSpectrumFile(fromFile, path, ChannelRange{3, 70});

  const std::vector<double> values(peak.begin(), peak.end());
  Workspace fromValues;
  NewParameterSet(fromValues.Working, false);
  LoadSpectrumData(fromValues, path, SpectrumFromValues("counts", "_Test spectrum", 2, 0.025, 7.5, values),
                   ChannelRange{3, 70});

  EXPECT_EQ(fromValues.Spectrum.Counts, fromFile.Spectrum.Counts);
  EXPECT_EQ(fromValues.Spectrum.CountsCopy, fromFile.Spectrum.CountsCopy);
  EXPECT_EQ(fromValues.Spectrum.NbChannels, fromFile.Spectrum.NbChannels);
  EXPECT_EQ(fromValues.Spectrum.VarianceFactor, 2);
  EXPECT_EQ(fromValues.Summary.PeakChannel, fromFile.Summary.PeakChannel);
  EXPECT_EQ(fromValues.Summary.FwhmEstimate, fromFile.Summary.FwhmEstimate);
  // Compares the records byte for byte, so a field the checks above do not name cannot differ
  // unnoticed. It relies on both records having been prepared by the same NewParameterSet call.
  EXPECT_EQ(std::memcmp(&fromValues.Working, &fromFile.Working, sizeof(TParamRecord)), 0);
}

TEST_F(SpectrumTest, ValuesNoFileCouldHoldAreRefused) {
  const std::vector<double> ok(80, 10.0);
  std::vector<double> withNan = ok;
  // Index 4 is channel 5, the number the message must give.
  withNan[4] = std::nan("");
  const struct {
    const char* Name;
    std::string Title;
    double Variance, Calibration;
    std::vector<double> Counts;
    const char* Reason;
  } cases[] = {
      {"20 channels", "T", 1, 0.025, std::vector<double>(20, 3.0), "The spectrum has 20 channels; at least 21"},
      {"51201 channels", "T", 1, 0.025, std::vector<double>(kMaxChannels + 1, 3.0), "More than 51200"},
      {"not a number", "T", 1, 0.025, withNan, "The count of channel 5 is not a finite number"},
      {"zero calibration", "T", 1, 0, ok, "The calibration (ns per channel) must be above 0"},
      {"infinite calibration", "T", 1, HUGE_VAL, ok, "The calibration (ns per channel) is not a finite number"},
      {"negative variance", "_T", -1, 0.025, ok, "The variance factor must be above 0"},
      {"two-line title", "T\nU", 1, 0.025, ok, "The title must be one line"},
  };
  for (const auto& c : cases) {
    // There is no file here, so the IoError carries the name given as first argument, "counts",
    // where a path would stand.
    EXPECT_THAT(ReasonOf([&] { SpectrumFromValues("counts", c.Title, c.Variance, c.Calibration, 0, c.Counts); },
                         "counts"),
                HasSubstr(c.Reason))
        << c.Name;
  }
}

}  // namespace
}  // namespace vor
