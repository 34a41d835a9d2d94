// Spectrometers' files end to end: vor convert, the files read directly by
// info, fit and series, and the round trip (converted, fitted: the result of
// the equivalent Vor spectrum file).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/testing/test_folder.h"
#include "io/foreign_spectrum.h"
#include "io/testing/foreign_test_files.h"
#include "run_vor.h"
#include "series/testing/series_test_support.h"

namespace vor {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using ::testing::HasSubstr;
using test::FileText;
using test::RunVor;
using test::VorRun;

// Builds simulated spectra in several file formats, runs the vor program on them and compares exit
// status, printed text and JSON results. The fixture first puts p.json into the test's folder,
// since fits and series name it by relative path; its helpers then simulate counts, write them as
// a Vor spectrum file and reduce a fit's JSON to the part that can be compared. A second fixture,
// derived from the first, prepares series runs whose JSON document is checked. The tests keep one
// rule on status: 2 for refused arguments, 1 for files that cannot be read, used or written.
constexpr const char* kParams = vor::testing::kSeriesParams;

class CliFormats : public test::VorFolderTest {
 protected:
  void SetUp() override { Write("p.json", kParams); }


  // Member j of a simulated series: 600 channels of 0.025 ns, the counts as a
  // file holds them.
  static std::vector<double> MemberCounts(int j) {
    // Index 0 is left out, so the returned vector is shifted by one against plusOne: counts[0] is
    // channel 1 and counts[599] is channel 600. Tests that pick channels depend on this shift.
    const VecType plusOne = McSpectrum(vor::testing::SeriesMember(j, 600, 40, 8, 300'000));
    return std::vector<double>(plusOne.begin() + 1, plusOne.begin() + 601);
  }
  // The width is fixed at 0.025 ns, the one the other formats state or get from --calibration; a
  // different width here would break the exact comparisons of fits. The result of Write is handed
  // on, so callers can use it as a command argument.
  std::string Native(const std::string& name, const std::vector<double>& counts, double key = 0) {
    return Write(name, NativeSpectrumText("native", 0.025, key, counts));
  }

  // The result of `vor fit` on `spectrum`, without what names the file.
  json FitResult(const std::string& spectrum, const std::vector<std::string>& more = {}) {
    // Every call uses the same r.json and reads it back before returning, so a result must be
    // taken from the returned value, not from the file later.
    std::vector<std::string> args = {"fit", spectrum, "--params", "p.json", "--quiet", "--json", "r.json"};
    args.insert(args.end(), more.begin(), more.end());
    const VorRun r = Vor(args);
    // EXPECT rather than ASSERT, because ASSERT needs a function that returns void. After a failed
    // fit the code therefore still goes on to parse r.json.
    EXPECT_EQ(r.Status, 0) << spectrum << ": " << r.Err;
    json j = json::parse(FileText(dir_ / "r.json"));
    // File name and title differ between formats, date and time between runs. Left in, they would
    // make equal fits compare as different.
    for (const char* field : {"file", "title"}) j["spectrum"].erase(field);
    j.erase("date");
    j.erase("time");
    return j;
  }
};

TEST_F(CliFormats, ConvertedOrReadDirectlyAFileFitsAsItsVorSpectrumFile) {
  // Two different members: `other` only serves as the histogram's unwanted first curve, so that
  // taking the wrong curve changes the fit.
  const std::vector<double> counts = MemberCounts(0), other = MemberCounts(3);
  Native("native.dat", counts);
  Write("cu.Spe", vor::testing::MaestroSpe(counts, "0.0 0.025 0.0 ns"));
  Write("cu.Chn", vor::testing::OrtecChn(counts));
  // `counts` is the second curve and carries number 1, which is what --curve 1 selects below;
  // without --curve the reader takes `other`.
  Write("cu_hh.dat", vor::testing::PicoQuantHistogram({other, counts}, {0, 1}, "0.025"));
  Write("cu.csv", vor::testing::Csv(counts));

  // The .Spe and the histogram state their width, so they are converted without --calibration; the
  // .Chn and the CSV need it. Said is the part of the error stream that tells where the width came
  // from.
  const struct {
    std::vector<std::string> Args;
    const char* Said;
  } conversions[] = {
      {{"convert", "cu.Spe", "-o", "spe.dat"}, "0.025 ns per channel as the file states ($MCA_CAL)"},
      {{"convert", "cu.Chn", "--calibration", "0.025", "-o", "chn.dat"}, "0.025 ns per channel from --calibration"},
      {{"convert", "cu_hh.dat", "--curve", "1", "-o", "hh.dat"}, "curve 1, channels 1..600 of 600, 0.025 ns per "
                                                                  "channel as the file states (#ns/bin)"},
      {{"convert", "cu.csv", "--calibration", "0.025", "-o", "csv.dat"}, "0.025 ns per channel from --calibration"},
  };
  for (const auto& c : conversions) {
    const VorRun r = Vor(c.Args);
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_THAT(r.Err, HasSubstr(c.Said));
  }

  const json expected = FitResult("native.dat");
  // Guards the comparisons below: a fit that came to nothing could be equal for each format and
  // prove nothing. ASSERT stops the test before them.
  ASSERT_GT(expected["fit_variance"].get<double>(), 0.5);
  for (const char* converted : {"spe.dat", "chn.dat", "hh.dat", "csv.dat"})
    EXPECT_EQ(FitResult(converted), expected) << converted;
  // Direct reading must give the same JSON as the detour through convert, number for number and
  // without a tolerance. The calibration is passed only where the file states none.
  EXPECT_EQ(FitResult("cu.Spe"), expected);
  EXPECT_EQ(FitResult("cu.Chn", {"--calibration", "0.025"}), expected);
  EXPECT_EQ(FitResult("cu.csv", {"--calibration", "0.025"}), expected);
  // Read directly, a histogram gives its first curve.
  EXPECT_NE(FitResult("cu_hh.dat"), expected);
}

TEST_F(CliFormats, InfoSaysHowAFileWasRead) {
  // The calibration is given in ps to test the unit conversion: 25 ps per channel must be shown as
  // 0.025 ns.
  Write("run7.Spe", vor::testing::MaestroSpe(MemberCounts(0), "0.0 25 0.0 ps", "Cu, 300 K"));
  const VorRun r = Vor({"info", "run7.Spe"});
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_THAT(r.Out, HasSubstr("Read as:          Maestro .Spe, channels 1..600 of 600, 0.025 ns per channel as the "
                               "file states ($MCA_CAL)\n"));
  // The title is joined from the file name, the text passed above and the date and time that the
  // test file helper writes.
  EXPECT_THAT(r.Out, HasSubstr("Title:            run7.Spe: Cu, 300 K, 03/19/2019 10:22:01\n"));
  EXPECT_THAT(r.Out, HasSubstr("Channels:         600\n"));

  // A Vor spectrum file keeps the calibration its file gives.
  Native("own.dat", MemberCounts(0));
  const VorRun own = Vor({"info", "own.dat", "--calibration", "0.03"});
  // Status 2, as the option itself is refused: 0.03 would contradict the 0.025 that the file
  // holds.
  EXPECT_EQ(own.Status, 2);
  EXPECT_THAT(own.Err, HasSubstr("--calibration: own.dat is a Vor spectrum file, whose calibration line holds"));
}

TEST_F(CliFormats, ConvertWritesTheChosenChannelsTitleAndKey) {
  const std::vector<double> counts = MemberCounts(1);
  Write("cu.txt", vor::testing::ColumnText(counts, "# Lifetime spectrum\n# Channel-Resolution: 25.0000ps\n", true));
  // Channels are counted from 1 and both ends belong to the range, so 101:400 keeps 300 channels,
  // counts[100] to counts[399].
  const VorRun r = Vor({"convert", "cu.txt", "--channels", "101:400", "--title", "_sample 4", "--key", "12.5",
                        "-o", "out.dat"});
  ASSERT_EQ(r.Status, 0) << r.Err;
  // A title that begins with an underscore is followed by an extra line, the variance factor, here
  // 1. Then come the width (25 ps written as 0.025), the key and a 0. The default title further
  // down has no underscore, and its width follows at once.
  std::string expected = "_sample 4\r\n1\r\n0.025\r\n12.5\r\n0\r\n";
  // Ten counts to a line: k = 100 gives 1 % 10 and a blank, k = 109 gives 10 % 10 and a line end.
  // The last one, k = 399, gives 300 % 10, so the file closes with a line end.
  for (int k = 100; k < 400; ++k) expected += vor::testing::CountText(counts[k]) + ((k - 99) % 10 ? " " : "\r\n");
  EXPECT_EQ(FileText(dir_ / "out.dat"), expected);

  const VorRun defaults = Vor({"convert", "cu.txt", "-o", "d.dat"});
  ASSERT_EQ(defaults.Status, 0) << defaults.Err;
  // The 35 characters are 25 of title, two line ends of 2, 5 of width and the first digit of the
  // key. Without --title, the title is the file name and the first header line; without --key, the
  // key begins with 0.
  EXPECT_EQ(FileText(dir_ / "d.dat").substr(0, 35), "cu.txt: Lifetime spectrum\r\n0.025\r\n0");
}

// Each refusal names the file and what is wrong, and writes nothing.
TEST_F(CliFormats, ConvertRefusesWhatItCannotReadAndWritesNothing) {
  const std::vector<double> counts = MemberCounts(0);
  std::string spe = vor::testing::MaestroSpe(counts, "");
  // Only the stated range is changed, by a text of the same 7 characters: 0..611 promises 612
  // channels while 600 counts follow. Should the helper stop writing this line, find returns npos
  // and replace throws, so the case cannot pass unnoticed.
  spe.replace(spe.find("0 599\r\n"), 7, "0 611\r\n");
  Write("mismatch.Spe", spe);
  std::string chn = vor::testing::OrtecChn(counts);
  // Cuts inside the counts: 1000 bytes less the 968 named in the message leave a header of 32, and
  // 600 channels at 4 bytes would need 2400.
  Write("short.Chn", chn.substr(0, 1000));
  Write("two.dat", vor::testing::PicoQuantHistogram({counts, counts}, {0, 1}, "0.025"));
  Write("nowidth.csv", vor::testing::Csv(counts));
  Native("own.dat", counts);
  Write("junk.txt", "measured on Monday\nabc def\n");
  // Status 1 cases expect the message to begin with the command and the file; those with status 2
  // name the option instead.
  const struct {
    std::vector<std::string> Args;
    int Status;
    const char* Message;
  } cases[] = {
      {{"convert", "mismatch.Spe", "--calibration", "0.025"}, 1,
       "vor convert: mismatch.Spe: the $DATA: block says channels 0..611 (612 channels), the data hold 600\n"},
      {{"convert", "short.Chn", "--calibration", "0.025"}, 1,
       "vor convert: short.Chn: the header says 600 channels (2400 bytes of counts), the file holds 968 bytes "
       "after the header: it is shorter than its header says\n"},
      {{"convert", "two.dat", "--curve", "3"}, 1,
       "vor convert: two.dat: the histogram holds curves 0 and 1; there is no curve 3\n"},
      {{"convert", "nowidth.csv"}, 1,
       "vor convert: nowidth.csv: the CSV file states no channel width; give it with --calibration NS\n"},
      {{"convert", "own.dat"}, 1, "vor convert: own.dat: is a Vor spectrum file already\n"},
      {{"convert", "junk.txt", "--calibration", "0.025"}, 1,
       "vor convert: junk.txt: is in none of the formats vor convert knows by their marks (give --format: own, "
       "spe, chn, text, histogram, csv); as a Vor spectrum file: Invalid numeric input at line 2\n"},
      {{"convert", "two.dat", "--calibration", "0"}, 2, "--calibration: ns per channel, a number from 1e-06 to 1000"},
      {{"convert", "two.dat", "--format", "xls"}, 2, "--format: one of own, spe, chn, text, histogram, csv, not \"xls\""},
  };
  // All cases share the output name out.dat, so a file written wrongly by one case also fails the
  // cases after it. args[1], the input file, labels the failure.
  for (const auto& c : cases) {
    std::vector<std::string> args = c.Args;
    args.insert(args.end(), {"-o", "out.dat"});
    const VorRun r = Vor(args);
    EXPECT_EQ(r.Status, c.Status) << args[1];
    EXPECT_THAT(r.Err, HasSubstr(c.Message));
    EXPECT_FALSE(fs::exists(dir_ / "out.dat")) << args[1];
  }
  // Writing over the input would destroy the measurement, so the same name for both is refused as
  // a wrong argument, with status 2.
  const VorRun over = Vor({"convert", "two.dat", "-o", "two.dat"});
  EXPECT_EQ(over.Status, 2);
  EXPECT_THAT(over.Err, HasSubstr("--output: two.dat is the file being converted"));
}

// Text exports read directly and through vor convert give the same channels
// and width; what cannot be told apart is refused until --format chooses.
TEST_F(CliFormats, TextExportsReadTheSameDirectlyAndConverted) {
  const std::vector<double> counts = MemberCounts(0);
  Write("one_hash.txt", vor::testing::ColumnText(counts, "# Channel-Resolution: 25.0000ps\n", false));
  Write("headerless.dat", vor::testing::ColumnText(counts, "", true));
  Write("named.txt", vor::testing::ColumnText(counts, "# Lifetime\n# Channel-Resolution: 25ps\n#\nchannel\tcounts\n",
                                              true));
  // The loop variable is a std::string so that the comparison with "headerless.dat" below compares
  // text and not pointers.
  for (const std::string file : {"one_hash.txt", "headerless.dat", "named.txt"}) {
    SCOPED_TRACE(file);
    // Only headerless.dat lacks a line with the resolution; for the others the width must come
    // from their own header, or info fails.
    const std::vector<std::string> width =
        file == "headerless.dat" ? std::vector<std::string>{"--calibration", "0.025"} : std::vector<std::string>{};
    std::vector<std::string> info = {"info", file};
    info.insert(info.end(), width.begin(), width.end());
    const VorRun direct = Vor(info);
    ASSERT_EQ(direct.Status, 0) << direct.Err;
    EXPECT_THAT(direct.Out, HasSubstr("Channels:         600\n"));
    EXPECT_THAT(direct.Out, HasSubstr("Calibration:      0.025000 ns/channel\n"));
    // c.dat is written anew on each turn, so convert must also replace an output that exists.
    std::vector<std::string> convert = {"convert", file, "-o", "c.dat"};
    convert.insert(convert.end(), width.begin(), width.end());
    ASSERT_EQ(Vor(convert).Status, 0);
    const VorRun converted = Vor({"info", "c.dat"});
    // Compares from the variance line to the end, because the File line above it names different
    // files. If that line is missing, find gives npos and substr throws, which fails the test.
    EXPECT_EQ(converted.Out.substr(converted.Out.find("Variance")), direct.Out.substr(direct.Out.find("Variance")));
  }

  // The first four lines can be a Vor header (title, width, key, 0) or a comment followed by three
  // more counts. Hence 600 channels when read as own and 600 + 3 = 603 when read as text.
  Write("both.txt", "# Cu, run 7\n0.025\n3\n0\n" + vor::testing::ColumnText(counts, "", false));
  const VorRun both = Vor({"info", "both.txt"});
  EXPECT_EQ(both.Status, 1);
  EXPECT_THAT(both.Err, HasSubstr("reads two ways"));
  EXPECT_THAT(both.Err, HasSubstr("give --format own or --format text"));
  const VorRun own = Vor({"info", "both.txt", "--format", "own"});
  EXPECT_THAT(own.Out, HasSubstr("Channels:         600\n"));
  const VorRun text = Vor({"info", "both.txt", "--format", "text", "--calibration", "0.025"});
  EXPECT_THAT(text.Out, HasSubstr("Channels:         603\n"));
}

// vor convert writes only what its own reader reads back.
TEST_F(CliFormats, ConvertRefusesAWidthTheReaderWouldRefuse) {
  Write("cu.Chn", vor::testing::OrtecChn(MemberCounts(0)));
  // One value below the range, one above it, and two that a lenient number parser could let
  // through: nan, for which comparisons with the limits are false, and 0x10, which as hexadecimal
  // would be 16 and within range.
  for (const char* width : {"1e-7", "5000", "nan", "0x10"}) {
    SCOPED_TRACE(width);
    const VorRun r = Vor({"convert", "cu.Chn", "--calibration", width, "-o", "out.dat"});
    EXPECT_EQ(r.Status, 2);
    EXPECT_THAT(r.Err, HasSubstr("--calibration: ns per channel, a number from 1e-06 to 1000"));
    EXPECT_FALSE(fs::exists(dir_ / "out.dat"));
  }
}

TEST_F(CliFormats, FitOfAFileWithoutWidthAsksForOne) {
  Write("cu.Chn", vor::testing::OrtecChn(MemberCounts(0)));
  const VorRun r = Vor({"fit", "cu.Chn", "--params", "p.json", "--quiet"});
  EXPECT_EQ(r.Status, 1);
  // The whole error stream is compared, so a second message or a progress line would fail the test
  // too.
  EXPECT_EQ(r.Err, "vor fit: cu.Chn: the ORTEC .Chn file states no channel width; give it with --calibration NS\n");
  EXPECT_EQ(r.Out, "");
}

// The series reads spectrometers' files as it reads their converted files.
TEST_F(CliFormats, SeriesOfSpectrometerFilesMatchesTheSeriesOfTheirVorFiles) {
  std::vector<std::string> own = {"series"}, spe = {"series"};
  for (int j = 0; j < 3; ++j) {
    const std::vector<double> counts = MemberCounts(j);
    own.push_back(Native("s" + std::to_string(j) + ".dat", counts));
    // The empty calibration leaves the .Spe files without a width, so this series depends on
    // --calibration for each of its files.
    spe.push_back(Write("s" + std::to_string(j) + ".Spe", vor::testing::MaestroSpe(counts, "")));
  }
  for (auto* args : {&own, &spe}) args->insert(args->end(), {"--params", "p.json", "--global", "tau2", "--quiet"});
  // Each run saves to its own base, so the second does not add to the records of the first.
  own.insert(own.end(), {"--base", "own.pdb"});
  spe.insert(spe.end(), {"--base", "spe.pdb", "--calibration", "0.025"});
  const VorRun a = Vor(own), b = Vor(spe);
  ASSERT_EQ(a.Status, 0) << a.Err;
  ASSERT_EQ(b.Status, 0) << b.Err;
  EXPECT_EQ(b.Out, a.Out);
  // Index 0 holds the word "series", so spe[3] is the third file, s2.Spe. Checking the last one
  // shows that the message is not given for the first file alone.
  EXPECT_THAT(b.Err, HasSubstr("vor series: " + spe[3] + ": Maestro .Spe, channels 1..600 of 600, 0.025 ns per "
                               "channel from --calibration\n"));
}

class CliSeriesJson : public CliFormats {
 protected:
  // Writes the spectra but runs nothing; it returns the arguments so that a test can still change
  // them. The files stand at indexes 1 to `files`, and s0, s1, s2 get the key values 20, 21, 22.
  std::vector<std::string> Series(int files, std::vector<std::string> more) {
    std::vector<std::string> args = {"series"};
    for (int j = 0; j < files; ++j) args.push_back(Native("s" + std::to_string(j) + ".dat", MemberCounts(j), 20 + j));
    args.insert(args.end(), {"--params", "p.json", "--base", "out.pdb", "--quiet"});
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }
};

TEST_F(CliSeriesJson, SimultaneousRunGivesSettingsGlobalsCorrelationAndEveryFile) {
  const VorRun r = Vor(Series(3, {"--global", "tau1", "--global", "tau2", "--fixed", "fwhm", "--json", "s.json"}));
  ASSERT_EQ(r.Status, 0) << r.Err;
  const json doc = json::parse(FileText(dir_ / "s.json"));
  EXPECT_EQ(doc["settings"]["global"], json({"tau1", "tau2"}));
  EXPECT_THAT(doc["settings"]["fixed"].get<std::vector<std::string>>(), ::testing::Contains("fwhm"));
  EXPECT_EQ(doc["simultaneous"], true);
  ASSERT_EQ(doc["files"].size(), 3u);
  ASSERT_EQ(doc["globals"].size(), 2u);
  for (std::size_t g = 0; g < 2; ++g) {
    const json& global = doc["globals"][g];
    EXPECT_EQ(global["key"], g == 0 ? "tau1" : "tau2");
    EXPECT_GT(global["dev"].get<double>(), 0);
    // One common value, as every file's result holds it, near the simulated lifetime.
    for (const json& file : doc["files"]) {
      // Exact equality is meant: a global parameter has one value, and each file must repeat it
      // digit for digit, not just closely. Index g works for both lists because tau1 and tau2 are
      // the first two sample lifetimes.
      EXPECT_EQ(file["sample"][g]["lifetime"], global["value"]);
      EXPECT_EQ(file["sample"][g]["dev_lifetime"], global["dev"]);
    }
    EXPECT_NEAR(global["value"].get<double>(), g == 0 ? vor::testing::kSeriesTau1 : vor::testing::kSeriesTau2, 0.02);
  }
  const json& corr = doc["correlation"];
  EXPECT_EQ(corr["parameters"], json({"tau1", "tau2"}));
  ASSERT_EQ(corr["matrix"].size(), 2u);
  EXPECT_EQ(corr["matrix"][0][0], 1.0);
  EXPECT_EQ(corr["matrix"][1][1], 1.0);
  EXPECT_EQ(corr["matrix"][0][1], corr["matrix"][1][0]);
  // The two lifetimes share the counts: their errors go together or against each other.
  EXPECT_GT(std::abs(corr["matrix"][0][1].get<double>()), 0.05);
  // A magnitude of 1 would mean that the two lifetimes cannot be determined separately.
  EXPECT_LT(std::abs(corr["matrix"][0][1].get<double>()), 1.0);
  EXPECT_GT(doc["search"]["iterations"].get<int>(), 0);

  // Each file's object is the result object of vor fit --json, in file order.
  const VorRun fit = Vor({"fit", "s1.dat", "--params", "p.json", "--quiet", "--json", "f.json"});
  ASSERT_EQ(fit.Status, 0) << fit.Err;
  json single = json::parse(FileText(dir_ / "f.json"));
  single.erase("correlation");  // of the single fit's own free parameters
  for (std::size_t j = 0; j < 3; ++j) {
    const json& file = doc["files"][j];
    EXPECT_EQ(file["spectrum"]["file"], (dir_ / ("s" + std::to_string(j) + ".dat")));
    EXPECT_EQ(file["spectrum"]["key_value"], 20.0 + static_cast<double>(j));
    for (const auto& [key, value] : single.items()) EXPECT_TRUE(file.contains(key)) << key;
    // With each key of `single` found in `file`, equal sizes rule out extra keys, so both objects
    // have the same fields.
    EXPECT_EQ(file.size(), single.size());
  }
}

TEST_F(CliSeriesJson, FileByFileRunHasNoGlobals) {
  const VorRun r = Vor(Series(2, {"--json", "s.json"}));
  ASSERT_EQ(r.Status, 0) << r.Err;
  const json doc = json::parse(FileText(dir_ / "s.json"));
  EXPECT_EQ(doc["settings"]["global"], json::array());
  EXPECT_EQ(doc["simultaneous"], false);
  EXPECT_EQ(doc["globals"], json::array());
  // Without globals the fields stay in the document, as empty lists or null, so a reader of the
  // JSON can rely on their presence.
  EXPECT_EQ(doc["correlation"], json({{"parameters", json::array()}, {"matrix", json::array()}}));
  EXPECT_TRUE(doc["search"].is_null());
  ASSERT_EQ(doc["files"].size(), 2u);
  // Chained fits: each file has its own lifetimes.
  EXPECT_NE(doc["files"][0]["sample"][0]["lifetime"], doc["files"][1]["sample"][0]["lifetime"]);
}

TEST_F(CliSeriesJson, WrittenWholeOrNotAtAll) {
  // A file that fails ends the run: no result file, though earlier records stay.
  std::vector<std::string> failing = Series(2, {"--json", "s.json"});
  // Position 3 lies behind "series" and the two good files, so the missing file comes third,
  // before the options.
  failing.insert(failing.begin() + 3, (dir_ / "gone.dat"));
  const VorRun r = Vor(failing);
  EXPECT_EQ(r.Status, 1);
  EXPECT_THAT(r.Err, HasSubstr("gone.dat"));
  EXPECT_FALSE(fs::exists(dir_ / "s.json"));

  // An output that cannot be written is found before the run.
  fs::remove(dir_ / "out.pdb");
  // The folder "no" does not exist, so s.json cannot be created in it.
  const VorRun unwritable = Vor(Series(2, {"--json", dir_ / "no/s.json"}));
  EXPECT_EQ(unwritable.Status, 1);
  EXPECT_THAT(unwritable.Err, HasSubstr("no/s.json: cannot be written"));
  // The base left by the failed run was removed above; its absence now shows that the second run
  // stopped before saving a record.
  EXPECT_FALSE(fs::exists(dir_ / "out.pdb"));

  const VorRun same = Vor(Series(2, {"--json", "out.pdb"}));
  EXPECT_EQ(same.Status, 2);
  EXPECT_THAT(same.Err, HasSubstr("--json and --base name the same file out.pdb"));
}

}  // namespace
}  // namespace vor
