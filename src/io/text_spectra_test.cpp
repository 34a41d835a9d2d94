// The text layouts other programs and hands write, read through the one rule of
// every command (ReadSpectrumFile), and the refusals of what they cannot mean.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/error.h"
#include "base/testing/test_folder.h"
#include "base/text.h"
#include "io/foreign_spectrum.h"
#include "io/spectrum.h"
#include "io/testing/foreign_test_files.h"

namespace vor {
namespace {

using ::testing::HasSubstr;
using ::testing::ThrowsMessage;
using testing::CountText;
using testing::ShapedCounts;

// One row per count: the count alone (firstIndex < 0) or "index<sep>count",
// the index rising by `step` from `firstIndex`.
std::string Rows(const std::vector<double>& counts, const std::string& sep, int firstIndex,
                 const std::string& eol = "\n", int step = 1) {
  // A negative `firstIndex` leaves out both the index and `sep`, so the separator passed with -1
  // has no effect. With an index, row i carries firstIndex + step * i: from 0 with step 5 the rows
  // begin 0, 5, 10.
  std::string s;
  for (std::size_t i = 0; i < counts.size(); ++i) {
    if (firstIndex >= 0) s += std::to_string(firstIndex + step * static_cast<int>(i)) + sep;
    s += CountText(counts[i]) + eol;
  }
  return s;
}

// Each test writes literal bytes to a real file and reads them back by path, so the choice of
// format, which depends on the name as well as the content, is tested together with the readers.
class TextSpectraTest : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const std::string& bytes) { return dir_.Write(name, bytes); }

  // Reading `bytes` from the file `name`, with a channel width given, is
  // refused for `reason`.
  void ExpectRefused(const std::string& name, const std::string& bytes, const std::string& reason) {
    const std::string path = Write(name, bytes);
    // With a width given, a file that states none cannot be refused for that instead of for the
    // reason under test.
    ForeignReadOptions width;
    width.Calibration = 0.005;
    // The reason need only be a part of the message, so the text around it, such as the path, may
    // change freely.
    EXPECT_THAT([&] { ReadSpectrumFile(path, ThirdHeader::Number, width); },
                ThrowsMessage<IoError>(HasSubstr(reason)));
  }

  // GoogleTest builds a new fixture for each test, so names such as a.txt may recur between tests;
  // within one test the cases use different names.
  TestFolder dir_;
};

TEST_F(TextSpectraTest, LayoutsReadAsTheyWereWritten) {
  const std::vector<double> c = ShapedCounts(1024);
  struct Case {
    const char* Name;
    const char* File;
    std::string Bytes;
    double Given;  // --calibration; 0: none
    SpectrumFormat Format;
    double Calibration;
  };
  // Where `Given` is 0 the width must come from the file itself. In h.txt the first column rises
  // by 5 a line under "time[ps]", and 5 * 1e-3 gives 0.005 ns; in i.txt and j.txt a comment states
  // it.
  const Case cases[] = {
      {"one # line over one count a line", "a.txt", "# Channel-Resolution: 5.0000ps\n" + Rows(c, "", -1), 0,
       SpectrumFormat::ColumnText, 0.005},
      {"one # line over index and count", "b.txt", "# exported by hand\n" + Rows(c, "\t", 0), 0.005,
       SpectrumFormat::ColumnText, 0.005},
      {"headerless index and count from 0", "c.dat", Rows(c, " ", 0), 0.005, SpectrumFormat::ColumnText, 0.005},
      {"headerless index and count from 1, CR LF", "d.dat", Rows(c, "\t", 1, "\r\n"), 0.005,
       SpectrumFormat::ColumnText, 0.005},
      {"# lines and a column-name line", "e.txt",
       "# Lifetime spectrum\n# Date: 2024-05-02\n# Channel-Resolution: 5.0000ps\n#\nchannel\tcounts\n" +
           Rows(c, "\t", 0),
       0, SpectrumFormat::ColumnText, 0.005},
      {"Channel;Counts", "f.csv", "Channel;Counts\r\n" + Rows(c, ";", 1, "\r\n"), 0.004, SpectrumFormat::Csv, 0.004},
      {"Channel,Counts not named .csv", "g.txt", "Channel,Counts\n" + Rows(c, ",", 1), 0.004, SpectrumFormat::Csv,
       0.004},
      {"time[ps] counts", "h.txt", "time[ps] counts\n" + Rows(c, " ", 0, "\n", 5), 0, SpectrumFormat::ColumnText,
       0.005},
      {"# ns/bin with the number after it", "i.txt", "# ns/bin 0.004\n" + Rows(c, "", -1), 0,
       SpectrumFormat::ColumnText, 0.004},
      {"# Bin width [ps]", "j.txt", "# run 3\n# Bin width [ps]: 4\n" + Rows(c, "\t", 0), 0, SpectrumFormat::ColumnText,
       0.004},
      {"CR line ends", "k.txt", "# Channel-Resolution: 5ps\r" + Rows(c, "", -1, "\r"), 0, SpectrumFormat::ColumnText,
       0.005},
      {"UTF-8 byte order mark", "l.txt", "\xEF\xBB\xBF# Channel-Resolution: 5ps\n" + Rows(c, "", -1), 0,
       SpectrumFormat::ColumnText, 0.005},
      {"headerless one column", "m.dat", Rows(c, "", -1), 0.005, SpectrumFormat::ColumnText, 0.005},
      {"a counts line over one column", "n.dat", "Counts\n" + Rows(c, "", -1), 0.005, SpectrumFormat::ColumnText,
       0.005},
      {"blank lines at the end", "o.txt", "# ns/bin: 0.004\n" + Rows(c, "", -1) + "\n\n", 0,
       SpectrumFormat::ColumnText, 0.004},
      {"decimal commas in a ; CSV", "p.csv", "Zeit (ns);Counts\n" + [&] {
         // The rows look like "0,005;12": the ";" is found before the "," is tried, so the comma
         // stays inside its cell and is turned into a point before the number is read. "Zeit" is
         // not among the words known for a time column, so the width comes from `Given` and not
         // from the step.
         std::string s;
         for (std::size_t i = 0; i < c.size(); ++i) {
           std::string t = FixedNumber(0.005 * static_cast<double>(i), 3);
           t.replace(t.find('.'), 1, ",");
           s += t + ";" + CountText(c[i]) + "\n";
         }
         return s;
       }(),
       0.005, SpectrumFormat::Csv, 0.005},
      {"the own format", "q.dat", "Cu reference\n0.005\n0\n0\n" + Rows(c, "", -1), 0, SpectrumFormat::Native, 0.005},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.Name);
    const std::string path = Write(k.File, k.Bytes);
    ForeignReadOptions options;
    options.Calibration = k.Format == SpectrumFormat::Native ? 0 : k.Given;
    // One side is a std::string, so the names are compared as text and a failure prints them.
    EXPECT_EQ(FormatName(SpectrumFormatOf(path, k.Bytes)), std::string(FormatName(k.Format)));
    const SpectrumFileData data = ReadSpectrumFile(path, ThirdHeader::Number, options);
    // An ASSERT, because the checks below index up to Values[1024]; a shorter result must end the
    // test here.
    ASSERT_EQ(data.ValuesRead() - 1, 1024);
    // A width worked out from a step or a unit may differ from the literal in its last bits, which
    // this comparison allows for.
    EXPECT_DOUBLE_EQ(data.Calibration, k.Calibration);
    // The first channel stands at index 1, and the value held is the count plus 1.
    EXPECT_EQ(data.Values[1], c.front() + 1);
    EXPECT_EQ(data.Values[1024], c.back() + 1);
  }
}

// A value that is no count is refused where it stands, never taken for a
// header or skipped; so is the text no reader can read.
TEST_F(TextSpectraTest, BadValuesAreRefusedNamingLineAndColumn) {
  const std::vector<double> c = ShapedCounts(100);
  const auto csvWith = [&](const std::string& bad) { return "1," + bad + "\n" + Rows(c, ",", 2); };
  std::string farDown = "# Channel-Resolution: 5ps\nchannel counts\n" + Rows(ShapedCounts(2000), " ", 0);
  const std::size_t row = farDown.find("\n1500 ") + 1;
  farDown.replace(row, farDown.find('\n', row) - row, "1500 x");
  std::string utf16le = "\xFF\xFE", utf16be;
  // The loop runs over the literal's array, so its closing NUL is encoded too. The braces build a
  // string of two characters; parentheses would mean a repeat count and a character.
  for (char ch : "# ns/bin: 0.004\n12\n13\n14\n15\n") {
    utf16le += std::string{ch, '\0'};
    utf16be += std::string{'\0', ch};
  }
  // The last case changes the first index from 0 to 1, so the column runs 1, 1, 2 up to 99. The
  // mean step is 98/99, and a rise of 0 is below half of it.
  const struct {
    const char* Name;
    const char* File;
    std::string Bytes;
    const char* Reason;
  } cases[] = {
      {"nan in the first row", "a.csv", csvWith("nan"), "line 1, column 2: \"nan\" is not a number"},
      {"n/a in the first row", "b.csv", csvWith("n/a"), "line 1, column 2: \"n/a\" is not a number"},
      {"- in the first row", "c.csv", csvWith("-"), "line 1, column 2: \"-\" is not a number"},
      {"out of range in the first row", "d.csv", csvWith("1e400"), "line 1, column 2: \"1e400\" is out of range"},
      {"an empty cell under a header", "e.csv", "Channel,Counts\n,12\n" + Rows(c, ",", 2),
       "line 2, column 1: is empty"},
      {"a blank line among one column", "f.txt", "# ns/bin: 0.004\n12\n13\n\n14\n" + Rows(c, "", -1),
       "line 4 is blank, between the rows of lines 3 and 5: a channel without a count"},
      {"a bad value far down", "g.txt", farDown, "line 1503, column 2: \"x\" is not a number"},
      {"UTF-16 with its byte order mark", "h.txt", utf16le, "UTF-16 text: save it as UTF-8 or ASCII"},
      {"UTF-16 without one", "i.txt", utf16be, "UTF-16 text: save it as UTF-8 or ASCII"},
      {"a gap in the channel column", "j.txt", "# x\n" + Rows(c, " ", 0).replace(0, 2, "1 "),
       "the first column goes from 1 to 1"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.Name);
    ExpectRefused(k.File, k.Bytes, k.Reason);
  }
}

// A text that reads both as the own format and as another program's, where
// either reading could be meant, is refused naming both and how to choose.
TEST_F(TextSpectraTest, TwoHonestReadingsAreRefusedUntilChosen) {
  const std::vector<double> c = ShapedCounts(100);
  // A "#" title over a true calibration line, then one count a line.
  const std::string both = Write("both.txt", "# Cu, run 7\n0.025\n3\n0\n" + Rows(c, "", -1));
  // The column reading takes the three header numbers 0.025, 3 and 0 as counts too, hence 103
  // channels against 100.
  EXPECT_THAT([&] { ReadSpectrumFile(both, ThirdHeader::Number); },
              ThrowsMessage<IoError>(HasSubstr(
                  "reads two ways: as a Vor spectrum file it is 100 channels of 0.025 ns titled \"# Cu, run 7\", and "
                  "as text in columns 103 channels (its first line begins with \"#\"): give --format own or "
                  "--format text")));
  // The own format's ten counts a line: no text of columns, but a "#" title.
  const std::string own = Write("own.txt", NativeSpectrumText("# Cu", 0.025, 3, c));
  EXPECT_THAT([&] { ReadSpectrumFile(own, ThirdHeader::Number); },
              ThrowsMessage<IoError>(HasSubstr("give --format own if it is one")));

  ForeignReadOptions chosen;
  chosen.Format = SpectrumFormat::Native;
  // No calibration is given here: the own format takes it from its second line.
  for (const std::string& path : {both, own}) {
    const SpectrumFileData data = ReadSpectrumFile(path, ThirdHeader::Number, chosen);
    EXPECT_EQ(data.ValuesRead() - 1, 100);
    EXPECT_EQ(data.Calibration, 0.025);
  }
  chosen.Format = SpectrumFormat::ColumnText;
  // As columns the file states no width, since 0.025 is then merely the first count.
  chosen.Calibration = 0.025;
  EXPECT_EQ(ReadSpectrumFile(both, ThirdHeader::Number, chosen).ValuesRead() - 1, 103);
}

// Sizes and header numbers are checked before anything is allocated for them.
TEST_F(TextSpectraTest, SizesAndHeaderNumbersOutOfRangeAreRefused) {
  const std::vector<double> c = ShapedCounts(100);
  std::string spe = testing::MaestroSpe(c, "");
  // Each number fits a 64-bit integer, but last minus first, 1.8e19, does not, so the range must
  // be checked before the subtraction.
  spe.replace(spe.find("0 99\r\n"), 6, "-9000000000000000000 9000000000000000000\r\n");
  std::string hh = testing::PicoQuantHistogram({c}, {0}, "0.004");
  // 1e19 reads well as a double but exceeds a long long, so WholeNumber has to compare it with the
  // limit before converting.
  hh.replace(hh.find("#channels per curve\r\n100"), 24, "#channels per curve\r\n1e19");
  // The 300000 line ends are far below the byte limit, so only the line limit can refuse them; the
  // blanks form a single line, one byte over the byte limit.
  const struct {
    const char* Name;
    const char* File;
    std::string Bytes;
    const char* Reason;
  } cases[] = {
      {".Spe channel numbers beyond any integer", "a.Spe", spe,
       "the $DATA: block does not begin with its first and last channel numbers (whole numbers of at most 16777216)"},
      {"histogram channel count beyond any integer", "b.dat", hh,
       "the header's #channels per curve \"1e19\" is no channel count"},
      {"a file of line ends", "c.txt", std::string(300000, '\n'), "holds more than 262144 lines"},
      {"a file larger than any spectrum", "d.txt", std::string(kMaxSpectrumFileBytes + 1, ' '),
       "is larger than 8388608 bytes; no spectrum file of at most 51200 channels is so large"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.Name);
    ExpectRefused(k.File, k.Bytes, k.Reason);
  }
  // A device is read only up to the limit.
  EXPECT_THAT([] { ReadSpectrumBytes("/dev/zero"); }, ThrowsMessage<IoError>(HasSubstr("is larger than")));
}

}  // namespace
}  // namespace vor
