/*
 * Writes small spectrum files in known formats and checks what the readers make of them:
 * calibration, title, counts, the description of the source, or the exact refusal. Many tests go
 * through ReadSpectrumFile, where the format is detected unless the options name it; others call
 * ReadForeignSpectrum with a fixed format to reach the curve and channel choices. The two results
 * differ in shape: ReadForeignSpectrum gives the counts as the file holds them from index 0, while
 * ReadSpectrumFile gives count plus 1 from index 1 and one empty value at the end. The refusal
 * tests compare whole messages, so a change of wording in a reader needs the same change here.
 */
#include "io/foreign_spectrum.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "base/testing/test_folder.h"
#include "io/spectrum.h"
#include "io/testing/foreign_test_files.h"

namespace vor {
namespace {

using ::testing::HasSubstr;
using ::testing::StrEq;
using ::testing::ThrowsMessage;
using testing::ShapedCounts;

// Reading `path` directly raises an IoError naming it, for `reason`.
auto RefusesWith(const std::string& path, const std::string& reason) {
  // StrEq compares the whole message, so the path, the colon and the reason must all match.
  // Classes derived from IoError satisfy the matcher as well, which is how it also serves for a
  // NoChannelWidthError.
  return ThrowsMessage<IoError>(StrEq(path + ": " + reason));
}

// GoogleTest builds a new fixture for each test, so tests do not share the folder object. Within
// one test a file name may come up again, and the later file then has to replace the earlier one.
class ForeignSpectrumTest : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const std::string& bytes) { return dir_.Write(name, bytes); }

  TestFolder dir_;
};

// The start value 0.0 makes the sum run in double; an integer 0 would cut it to an int at each
// step.
double Total(const std::vector<double>& v) { return std::accumulate(v.begin(), v.end(), 0.0); }

// Every format read from a file written from its description: the calibration,
// the channel count, the total and the counts themselves, the title and where the
// width came from, as the spectrum reader gives them to every command.
TEST_F(ForeignSpectrumTest, EveryFormatReadsItsCountsWidthAndTitle) {
  const std::vector<double> counts = ShapedCounts(300);
  std::vector<double> other = counts;
  // c * 2 + 1 equals c only for c = -1, so no channel with a non-negative count is the same in
  // both curves, and reading the wrong curve shows at once.
  for (double& c : other) c = c * 2 + 1;
  struct Case {
    const char* Name;
    std::string File;
    std::string Bytes;
    double Calibration;  // given; 0: the file's own
    // Points at `counts` or `other` above, which must outlive the table.
    const std::vector<double>* Expected;
    SpectrumFormat Format;
    double Width;
    const char* Title;
    const char* Source;
  };
  // The widths trace through the .Spe reader: a slope of 25.0 with unit ps is scaled by 0.001 to
  // 0.025 ns, while keV is no unit of time and leaves the width to the caller, here 0.02. The .Chn
  // title joins the trailer's description with the start time, which is put together from separate
  // header fields for date, hour with minute, and seconds.
  const Case cases[] = {
      {"Maestro .Spe with a time calibration", "cu.Spe",
       testing::MaestroSpe(counts, "0.000000E+000 2.500000E-002 0.000000E+000 ns"), 0, &counts,
       SpectrumFormat::MaestroSpe, 0.025, "cu.Spe: Cu reference, 03/19/2019 10:22:01", "($MCA_CAL)"},
      {"Maestro .Spe calibrated in ps", "cu.spe", testing::MaestroSpe(counts, "0.0 25.0 0.0 ps"), 0, &counts,
       SpectrumFormat::MaestroSpe, 0.025, "cu.spe: Cu reference, 03/19/2019 10:22:01", "($MCA_CAL)"},
      {"Maestro .Spe in keV, width given", "cu_kev.Spe", testing::MaestroSpe(counts, "0.0 0.5 0.0 keV"), 0.02,
       &counts, SpectrumFormat::MaestroSpe, 0.02, "cu_kev.Spe: Cu reference, 03/19/2019 10:22:01",
       "from --calibration"},
      {"ORTEC .Chn", "cu.Chn", testing::OrtecChn(counts), 0.025, &counts, SpectrumFormat::OrtecChn, 0.025,
       "cu.Chn: Cu reference, 2019-03-19 10:22:07", "from --calibration"},
      {"two columns with a Channel-Resolution header", "cu.txt",
       testing::ColumnText(counts, "# Lifetime spectrum, digital\n# Channel-Resolution: 5.0000ps\n", true), 0,
       &counts, SpectrumFormat::ColumnText, 0.005, "cu.txt: Lifetime spectrum, digital",
       "(Channel-Resolution)"},
      {"one column with # comments", "cu1.txt", testing::ColumnText(counts, "# run 7\n# counts\n", false), 0.0125,
       &counts, SpectrumFormat::ColumnText, 0.0125, "cu1.txt: run 7", "from --calibration"},
      {"HydraHarp histogram, first curve", "hh.dat",
       testing::PicoQuantHistogram({counts, other}, {0, 1}, "0.0040"), 0, &counts,
       SpectrumFormat::PicoQuantHistogram, 0.004,
       "hh.dat: HydraHarp 400 Histogram Data 2019-03-19 10:22:01, curve 0", "(#ns/bin)"},
      {"PicoHarp histogram, one curve, #ns/channel", "ph.dat",
       testing::PicoQuantHistogram({other}, {3}, "0.016", -1, "#ns/channel"), 0, &other,
       SpectrumFormat::PicoQuantHistogram, 0.016, "ph.dat: HydraHarp 400 Histogram Data 2019-03-19 10:22:01",
       "(#ns/channel)"},
      {"CSV with a header row", "cu.csv", testing::Csv(counts), 0.025, &counts, SpectrumFormat::Csv, 0.025,
       "cu.csv", "from --calibration"},
      {"CSV separated by semicolons", "cu2.txt", testing::Csv(counts, ';'), 0.025, &counts, SpectrumFormat::Csv,
       0.025, "cu2.txt", "from --calibration"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Written just before it is read, not all cases up front: cu.Spe and cu.spe are one file where
    // the file system ignores case, and their contents differ.
    const std::string path = Write(c.File, c.Bytes);
    // `options.Format` stays unset below, so the read depends on detection too; this check tells a
    // wrong detection from a wrong parse.
    EXPECT_EQ(SpectrumFormatOf(path, c.Bytes), c.Format);
    ForeignReadOptions options;
    options.Calibration = c.Calibration;
    const SpectrumFileData data = ReadSpectrumFile(path, ThirdHeader::Number, options);
    EXPECT_EQ(data.Calibration, c.Width);
    EXPECT_EQ(data.Title, c.Title);
    EXPECT_EQ(data.VarianceFactor, 1.0);
    EXPECT_THAT(data.Source, HasSubstr(FormatName(c.Format)));
    EXPECT_THAT(data.Source, HasSubstr(c.Source));
    // As the program's own file with a final line break: n counts plus 1, then the empty value.
    const std::vector<double>& expected = *c.Expected;
    // 300 counts give 301 values read. The loop below indexes by the expected size, so a wrong
    // number has to end the test here.
    ASSERT_EQ(data.ValuesRead(), static_cast<int>(expected.size()) + 1);
    double total = 0;
    for (std::size_t k = 0; k < expected.size(); ++k) {
      EXPECT_EQ(data.Values[k + 1], expected[k] + 1) << "channel " << k + 1;
      total += data.Values[k + 1] - 1;
    }
    EXPECT_EQ(data.Values.back(), 1.0);
    EXPECT_EQ(total, Total(expected));
  }
}

TEST_F(ForeignSpectrumTest, CurveAndChannelsChooseWhatIsTaken) {
  const std::vector<double> a = ShapedCounts(200), b = ShapedCounts(200, 80, 900);
  const std::string bytes = testing::PicoQuantHistogram({a, b}, {2, 5}, "0.004");
  const std::string path = Write("hh.dat", bytes);
  ForeignReadOptions options;
  // 5 is the curve's own number, not its position: the file holds curves 2 and 5, so the second
  // data set, b, is expected.
  options.Curve = 5;
  options.FirstChannel = 21;
  options.LastChannel = 120;
  const ForeignSpectrum s = ReadForeignSpectrum(path, bytes, SpectrumFormat::PicoQuantHistogram, options);
  // Channels count from 1 and both ends are included: channel 21 is at index 20, and the end
  // iterator at 120 stops after channel 120, which makes 100 counts.
  EXPECT_EQ(s.Counts, std::vector<double>(b.begin() + 20, b.begin() + 120));
  EXPECT_EQ(s.Title, "hh.dat: HydraHarp 400 Histogram Data 2019-03-19 10:22:01, curve 5");
  EXPECT_EQ(s.Description,
            "HydraHarp/PicoHarp ASCII histogram, curve 5, channels 21..120 of 200, 0.004 ns per channel as the "
            "file states (#ns/bin)");

  // A width given wins over the file's own, and the message keeps both.
  options.Calibration = 0.005;
  const ForeignSpectrum given = ReadForeignSpectrum(path, bytes, SpectrumFormat::PicoQuantHistogram, options);
  EXPECT_EQ(given.Calibration, 0.005);
  EXPECT_THAT(given.Description, HasSubstr("0.005 ns per channel from --calibration (the file states 0.004 ns in "
                                           "#ns/bin)"));
}

// What no file of the program's own format can lead to: each is read as the own
// format, whatever name it has and whatever its title looks like.
TEST_F(ForeignSpectrumTest, OwnFormatIsNeverTakenForAnother) {
  std::string counts;
  for (double c : ShapedCounts(100)) counts += testing::CountText(c) + "\r\n";
  struct Case {
    const char* Name;
    std::string File;
    std::string Header;
  };
  // The .Spe and .Chn names alone would mark a file as foreign, so these pass only if the own
  // format is tried before the marks. In the last case the title starts with "_", so 1.5 is the
  // variance factor and the calibration moves down a line; the check for 0.025 would catch 1.5
  // being taken for it.
  const Case cases[] = {
      {"named .Spe", "own.Spe", "Cu\r\n0.025\r\n3\r\n0\r\n"},
      {"named .Chn", "own.chn", "Cu\r\n0.025\r\n3\r\n0\r\n"},
      {"named .csv", "own.csv", "Cu\r\n0.025\r\n3\r\n0\r\n"},
      {"a title like a .Spe block", "own2.dat", "$DATA:\r\n0.025\r\n3\r\n0\r\n"},
      {"a title of words", "own3.dat", "Cu reference, run 7\r\n0.025 ns\r\n3\r\n0\r\n"},
      {"a variance factor", "own.Spe", "_Cu\r\n1.5\r\n0.025\r\n3\r\n0\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string bytes = c.Header + counts;
    const std::string path = Write(c.File, bytes);
    EXPECT_EQ(SpectrumFormatOf(path, bytes), SpectrumFormat::Native);
    for (ThirdHeader third : {ThirdHeader::Number, ThirdHeader::SkipLine}) {
      const SpectrumFileData data = ReadSpectrumFile(path, third);
      // An empty Source is the sign that the file was read in the own format.
      EXPECT_EQ(data.Source, "");
      EXPECT_EQ(data.Calibration, 0.025);
      EXPECT_EQ(data.KeyValue, 3);
    }
  }
}

// A file that only the series reader takes (it skips the third header line,
// here a .Spe label) stays the own format's: the single-spectrum reader keeps its
// own refusal instead of reading it as a .Spe.
TEST_F(ForeignSpectrumTest, AFileOneOwnReaderTakesIsNoOtherFormat) {
  std::string bytes = "Cu\r\n0.025\r\n3\r\n$DATA:\r\n";
  for (double c : ShapedCounts(60)) bytes += testing::CountText(c) + "\r\n";
  const std::string path = Write("half.dat", bytes);
  EXPECT_EQ(SpectrumFormatOf(path, bytes), SpectrumFormat::Native);
  EXPECT_EQ(ReadSpectrumFile(path, ThirdHeader::SkipLine).Source, "");
  EXPECT_THAT([&] { ReadSpectrumFile(path, ThirdHeader::Number); },
              RefusesWith(path, "Invalid numeric input at line 4"));
}

// A two-column file whose only comment is its first line also reads in the own
// format (title, then channel numbers as header numbers): the channel numbers
// are no channel width, so it is read as the text it is.
TEST_F(ForeignSpectrumTest, OneCommentLineOverTwoColumnsIsText) {
  const std::string bytes = testing::ColumnText(ShapedCounts(100), "# channel counts\n", true, 1);
  const std::string path = Write("amb.txt", bytes);
  EXPECT_EQ(SpectrumFormatOf(path, bytes), SpectrumFormat::ColumnText);
  ForeignReadOptions width;
  width.Calibration = 0.005;
  const SpectrumFileData data = ReadSpectrumFile(path, ThirdHeader::Number, width);
  EXPECT_EQ(data.ValuesRead() - 1, 100);
  EXPECT_EQ(data.Calibration, 0.005);
  // A format named in the options overrides detection: the same bytes now give their first line,
  // "#" included, as the title.
  width.Format = SpectrumFormat::Native;
  EXPECT_EQ(ReadSpectrumFile(path, ThirdHeader::Number, width).Title, "# channel counts");
}

TEST_F(ForeignSpectrumTest, ContentThatIsNotWhatTheFormatSaysIsRefused) {
  const std::vector<double> counts = ShapedCounts(100);
  std::string gap = "# Channel-Resolution: 5ps\n";
  for (int k = 0; k < 100; ++k) gap += std::to_string(k < 50 ? k : k + 1) + " 7\n";
  std::string spe = testing::MaestroSpe(counts, "");
  // Only the stated range changes: 0..109 is 110 channels, over data that still hold 100. If the
  // helper wrote this line differently, find would return npos and replace would throw.
  spe.replace(spe.find("0 99\r\n"), 6, "0 109\r\n");
  std::string shortChn = testing::OrtecChn(counts);
  // Keeps the 32-byte header and 60 of the 100 four-byte counts: 240 bytes where the header calls
  // for 400. The trailer is cut off too, but the reader compares the length before it looks for a
  // trailer.
  shortChn.resize(32 + 4 * 60);
  struct Case {
    const char* Name;
    std::string File;
    std::string Bytes;
    // Given where the file states no width, so that the refusal comes from the content and not
    // from a missing width.
    double Calibration;
    const char* Reason;
  };
  // In b.Chn the header's 90 channels put the trailer at byte 32 + 4 * 90 = 392, where the 91st
  // count lies, so no trailer tag is found there. The last two cases sit one channel outside the
  // limits of 21 and 51200.
  const Case cases[] = {
      {".Spe with fewer counts than its $DATA: line", "a.Spe", spe, 0.025,
       "the $DATA: block says channels 0..109 (110 channels), the data hold 100"},
      {".Spe without $DATA:", "b.Spe", "$SPEC_ID:\r\nCu\r\n", 0.025, "not a Maestro .Spe file: it has no $DATA: block"},
      {".Chn shorter than its header", "a.Chn", shortChn, 0.025,
       "the header says 100 channels (400 bytes of counts), the file holds 240 bytes after the header: it is "
       "shorter than its header says"},
      {".Chn whose channel count is not its data's", "b.Chn", testing::OrtecChn(counts, "Cu", 90), 0.025,
       "the header says 90 channels, but no trailer (-101 or -102) follows them: the data hold another number "
       "of channels"},
      {"histogram whose header says other channels", "c.dat",
       testing::PicoQuantHistogram({counts}, {0}, "0.004", 128), 0,
       "the header says 128 channels per curve, the data hold 100"},
      {"two columns with a missing channel", "gap.txt", gap, 0,
       "line 52: the first column goes from 49 to 51, where it rises by 1.0101 a line: a channel is missing or "
       "out of order"},
      {"CSV with three columns", "three.csv", "a,b,c\n1,2,3\n2,3,4\n", 0.025,
       "the CSV file holds 3 columns; it must hold the counts, or a channel column and the counts"},
      {"fewer than 21 channels", "few.Spe", testing::MaestroSpe(ShapedCounts(20), ""), 0.025,
       "20 channels taken; at least 21 are needed"},
      {"more than 51200 channels", "many.Spe", testing::MaestroSpe(std::vector<double>(51201, 3.0), ""), 0.025,
       "holds 51201 channels; a spectrum has at most 51200: choose them with vor convert --channels FIRST:LAST"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ForeignReadOptions options;
    options.Calibration = c.Calibration;
    const std::string path = Write(c.File, c.Bytes);
    EXPECT_THAT([&] { ReadSpectrumFile(path, ThirdHeader::Number, options); }, RefusesWith(path, c.Reason));
  }
}

TEST_F(ForeignSpectrumTest, ChoicesTheFileCannotMeetAreRefused) {
  const std::vector<double> counts = ShapedCounts(100);
  const std::string hh = testing::PicoQuantHistogram({counts, counts}, {0, 1}, "0.004");
  const std::string spe = testing::MaestroSpe(counts, "");
  const std::string hhPath = Write("hh.dat", hh), spePath = Write("x.Spe", spe);
  ForeignReadOptions curve3;
  curve3.Curve = 3;
  EXPECT_THAT([&] { ReadForeignSpectrum(hhPath, hh, SpectrumFormat::PicoQuantHistogram, curve3); },
              RefusesWith(hhPath, "the histogram holds curves 0 and 1; there is no curve 3"));
  // This .Spe states no width; giving one leaves the curve as the only thing to refuse.
  curve3.Calibration = 0.02;
  EXPECT_THAT([&] { ReadForeignSpectrum(spePath, spe, SpectrumFormat::MaestroSpe, curve3); },
              RefusesWith(spePath, "a Maestro .Spe file holds one spectrum; there is no curve 3 to choose"));
  ForeignReadOptions range;
  range.Calibration = 0.02;
  range.FirstChannel = 50;
  // One past the file's last channel. The range must be refused, not shortened to 50..100, which
  // would still hold 51 channels and be enough to read.
  range.LastChannel = 101;
  EXPECT_THAT([&] { ReadForeignSpectrum(spePath, spe, SpectrumFormat::MaestroSpe, range); },
              RefusesWith(spePath, "channels 50..101 are not inside the file's channels 1..100"));

  // No width: the caller can tell this refusal from the others and ask for one.
  EXPECT_THROW(ReadForeignSpectrum(spePath, spe, SpectrumFormat::MaestroSpe, {}), NoChannelWidthError);
  EXPECT_THAT([&] { ReadSpectrumFile(spePath, ThirdHeader::Number); },
              RefusesWith(spePath, "the Maestro .Spe file states no channel width; give it with --calibration NS"));
}

// Widths a file states in other ways than a plain time are not taken for one.
TEST_F(ForeignSpectrumTest, OnlyATimeWidthIsTaken) {
  const std::vector<double> counts = ShapedCounts(100);
  // The first two fail in the .Spe reader for different reasons: a quadratic term other than 0
  // means the width changes from channel to channel, and keV has no scale to ns. Both give a
  // stated width of 0, which counts as none.
  const struct {
    const char* Name;
    std::string Bytes;
  } cases[] = {
      {"quadratic .Spe calibration", testing::MaestroSpe(counts, "0.0 0.025 0.00001 ns")},
      {"energy .Spe calibration", testing::MaestroSpe(counts, "0.0 0.025 0.0 keV")},
      {"Resolution, which is the FWHM", testing::ColumnText(counts, "# x\n# Resolution: 180ps\n", true)},
      {"a width without a unit", testing::ColumnText(counts, "# x\n# Channel-Resolution: 5.0\n", true)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // The name follows the content, so the extension does not steer a text file to the .Spe
    // reader.
    const std::string path = Write(c.Bytes.front() == '$' ? "w.Spe" : "w.txt", c.Bytes);
    EXPECT_THROW(ReadSpectrumFile(path, ThirdHeader::Number), NoChannelWidthError);
  }
}

TEST_F(ForeignSpectrumTest, NativeTextReadsBackAsWritten) {
  // 2.5 shows whether a fraction survives, and 12345678 needs eight digits, so writing with the
  // six digits that streams use by default would change it.
  const std::vector<double> counts = {0, 1, 2.5, 1e7, 12345678, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
                                      17, 18, 19, 20};
  for (const std::string title : {"run 7: Cu", "_underscore first"}) {
    SCOPED_TRACE(title);
    const std::string text = NativeSpectrumText(title, 0.0125, 42.5, counts);
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    const std::string path = Write("back.dat", text);
    const SpectrumFileData data = ReadSpectrumFile(path, ThirdHeader::Number);
    EXPECT_EQ(data.Title, title);
    EXPECT_EQ(data.VarianceFactor, 1.0);
    EXPECT_EQ(data.Calibration, 0.0125);
    EXPECT_EQ(data.KeyValue, 42.5);
    // The line break that ends the text adds the one empty value: 23 counts read back as 24
    // values.
    ASSERT_EQ(data.ValuesRead(), static_cast<int>(counts.size()) + 1);
    for (std::size_t k = 0; k < counts.size(); ++k) EXPECT_EQ(data.Values[k + 1], counts[k] + 1);
  }
  // Twelve counts show the break after ten and the short last line. The title does not start with
  // "_", so no variance factor line stands between it and the calibration.
  EXPECT_EQ(NativeSpectrumText("t", 0.025, 0, std::vector<double>(12, 3.0)),
            "t\r\n0.025\r\n0\r\n0\r\n3 3 3 3 3 3 3 3 3 3\r\n3 3\r\n");
}

}  // namespace
}  // namespace vor
