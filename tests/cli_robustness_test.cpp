// Bad input and unwritable output through the vor commands: every refusal is
// one line on stderr that names the file, with status 1 (input or file) or 2
// (usage), and nothing a user already has is lost or left half-written.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/testing/file_size_limit.h"
#include "base/testing/test_folder.h"
#include "run_vor.h"

namespace vor {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using test::FileText;
using test::VorRun;

class CliRobustnessTest : public test::VorFolderTest {
 protected:
  // The shipped example, copied so that a fault cannot touch the original.
  std::string Spectrum() {
    const std::string path = dir_ / "spectrum.dat";
    if (!std::filesystem::exists(path))
      std::filesystem::copy_file(std::string(VOR_SOURCE_DIR) + "/examples/example.dat", path);
    return path;
  }

  // A base of one record, fitted from the example.
  std::string Base() {
    const std::string path = dir_ / "base.PDB";
    if (!std::filesystem::exists(path)) {
      const VorRun r = Vor({"fit", Spectrum(), "--auto", "--quiet", "--save", path});
      EXPECT_EQ(r.Status, 0) << r.Err;
    }
    return path;
  }

  bool Exists(const std::string& name) const { return std::filesystem::exists(dir_ / name); }
};

// One line on stderr, prefixed with the command and holding `text`.
void ExpectOneLine(const VorRun& r, const std::string& command, const std::string& text) {
  EXPECT_THAT(r.Err, HasSubstr(text));
  EXPECT_EQ(r.Err.rfind("vor " + command + ": ", 0), 0u) << r.Err;
  EXPECT_EQ(r.Err.find('\n'), r.Err.size() - 1) << r.Err;
}

TEST_F(CliRobustnessTest, ARangeOutsideTheSpectrumNamesTheFile) {
  struct Case {
    std::string Range;
    int Status;
    std::string Message;
  };
  const std::vector<Case> cases = {
      {"1:1025", 1, "spectrum.dat: the channel range 1..1025 is not inside the spectrum's channels 1..1024"},
      {"1000:2000", 1, "spectrum.dat: the channel range 1000..2000"},
      {"500:100", 2, "--range: FIRST must be at least 1 and LAST above FIRST"},
      {"0:100", 2, "--range: FIRST must be at least 1"},
      {"7:7", 2, "--range: FIRST must be at least 1 and LAST above FIRST"},
      {"a:b", 2, "--range: FIRST:LAST expected, got \"a:b\""},
      {"1.5:100", 2, "--range: FIRST:LAST expected"},
      {"99999999999:5", 2, "--range: FIRST:LAST expected"},
  };
  const std::string spectrum = Spectrum();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Range);
    const VorRun r = Vor({"fit", spectrum, "--auto", "--quiet", "--range", c.Range});
    EXPECT_EQ(r.Status, c.Status);
    ExpectOneLine(r, "fit", c.Message);
    EXPECT_THAT(r.Out, IsEmpty());
  }
}

// An output that cannot be written, or that would overwrite an input, is found
// before the fit: no report, no base, the inputs as they were.
TEST_F(CliRobustnessTest, FitOutputsAreCheckedBeforeTheFit) {
  struct Case {
    std::vector<std::string> Args;
    int Status;
    std::string Message;
  };
  const std::string spectrum = Spectrum();
  const std::string folder = dir_ / "a folder";
  std::filesystem::create_directory(folder);
  const std::string missing = dir_ / "no such folder";
  const std::vector<Case> cases = {
      {{"--report", missing + "/r.txt"}, 1, missing + "/r.txt: cannot be written: "},
      {{"--json", missing + "/r.json"}, 1, missing + "/r.json: cannot be written: "},
      {{"--curves", folder}, 1, folder + ": cannot be written: "},
      {{"--save", missing + "/b.PDB"}, 1, missing + "/b.PDB: cannot be written: "},
      {{"--report", spectrum}, 2, "--report: " + spectrum + " is the file of SPECTRUM"},
      {{"--save", spectrum}, 2, "--save: " + spectrum + " is the file of SPECTRUM"},
      {{"--json", dir_ / "r.json", "--curves", dir_ / "r.json"}, 2, "--curves and --json name the same file"},
  };
  const std::string before = FileText(spectrum);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Args[0] + " " + c.Args[1]);
    std::vector<std::string> args = {"fit", spectrum, "--auto", "--quiet", "--save", dir_ / "out.PDB"};
    if (c.Args[0] == "--save") args.resize(4);
    args.insert(args.end(), c.Args.begin(), c.Args.end());
    const VorRun r = Vor(args);
    EXPECT_EQ(r.Status, c.Status);
    ExpectOneLine(r, "fit", c.Message);
    EXPECT_THAT(r.Out, IsEmpty());
    EXPECT_FALSE(Exists("out.PDB"));
    EXPECT_FALSE(Exists("r.json"));
    EXPECT_EQ(FileText(spectrum), before);
  }
}

TEST_F(CliRobustnessTest, SeveralOutputsMayGoToOneDevice) {
  const VorRun r = Vor({"fit", Spectrum(), "--auto", "--quiet", "--report", "/dev/null", "--json", "/dev/null",
                        "--curves", "/dev/null"});
  EXPECT_EQ(r.Status, 0) << r.Err;
}

// A write that fails only once the fit is done: the fit is not a success and
// the base receives no record for it.
TEST_F(CliRobustnessTest, AFailedWriteAfterTheFitSavesNoRecord) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  const VorRun r =
      Vor({"fit", Spectrum(), "--auto", "--quiet", "--save", dir_ / "out.PDB", "--curves", "/dev/full"});
  EXPECT_EQ(r.Status, 1);
  ExpectOneLine(r, "fit", "/dev/full: ");
  EXPECT_FALSE(Exists("out.PDB"));
}

TEST_F(CliRobustnessTest, FromARecordThatIsNotThere) {
  struct Case {
    std::string Suffix;
    int Status;
    std::string Message;
  };
  const std::string base = Base();
  const std::vector<Case> cases = {
      {":2", 1, base + ": Record 2 does not exist (the base holds 1)"},
      {":0", 1, base + ": Record 0 does not exist (the base holds 1)"},
      {":-1", 1, base + ": Record -1 does not exist (the base holds 1)"},
      {":99999999999", 1, base + ": Record 99999999999 does not exist (the base holds 1)"},
      {":x", 2, "--from: a record number expected after \"" + base + ":\", got \"x\""},
      {":", 2, "--from: a record number expected after \"" + base + ":\", got \"\""},
  };
  const std::string spectrum = Spectrum();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Suffix);
    const VorRun r = Vor({"fit", spectrum, "--quiet", "--dry-run", "--from", base + c.Suffix});
    EXPECT_EQ(r.Status, c.Status);
    ExpectOneLine(r, "fit", c.Message);
  }
  // A colon of the file's own name is not a record number.
  const std::string colon = dir_ / "runs:1.PDB";
  std::filesystem::copy_file(base, colon);
  const VorRun r = Vor({"fit", spectrum, "--quiet", "--dry-run", "--from", colon});
  EXPECT_EQ(r.Status, 0) << r.Err;
}

TEST_F(CliRobustnessTest, TableNeverWritesOverTheBase) {
  const std::string base = Base();
  const std::string before = FileText(base);
  const VorRun r = Vor({"table", base, "-o", base, "--force"});
  EXPECT_EQ(r.Status, 1);
  ExpectOneLine(r, "table", base + ": this is the base itself");
  EXPECT_EQ(FileText(base), before);
}

// A table cut short would pass for a base with fewer parameters: a failed
// write leaves no file behind.
TEST_F(CliRobustnessTest, ATableThatCannotBeWrittenLeavesNoFile) {
  struct Case {
    std::string Path;
    bool CutShort;  // a real file, cut short by a file size limit
  };
  const std::string base = Base();
  const std::vector<Case> cases = {{"/dev/full", false}, {base + "/x.TXT", false}, {dir_ / "x.TXT", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Path);
    if (c.Path == "/dev/full" && !std::filesystem::exists(c.Path)) continue;
    VorRun r;
    {
      std::optional<FileSizeLimit> limit;
      if (c.CutShort) limit.emplace(256);  // a table of one record is some 800 bytes
      r = Vor({"table", base, "-o", c.Path, "--force"});
    }
    EXPECT_EQ(r.Status, 1);
    ExpectOneLine(r, "table", c.Path + ": ");
    if (c.Path != "/dev/full") {
      EXPECT_FALSE(std::filesystem::exists(c.Path));
    }
  }
}

TEST_F(CliRobustnessTest, ShowRecordNumbersFromOne) {
  const std::string base = Base();
  for (const std::string n : {"0", "-1", "x"}) {
    SCOPED_TRACE(n);
    const VorRun r = Vor({"show", base, "--", n});
    EXPECT_EQ(r.Status, 2);
    EXPECT_THAT(r.Err, HasSubstr("N: Value " + n + " not in range 1 to "));
  }
}


// Fewer channels than free parameters fit anything with deviations that mean
// nothing: refused before the fit, with nothing written.
TEST_F(CliRobustnessTest, ARangeShorterThanTheParametersIsRefused) {
  struct Case {
    std::vector<std::string> Args;
    std::string Message;
  };
  const std::string none = std::string(VOR_SOURCE_DIR) + "/examples/params-none.json";
  const std::vector<Case> cases = {
      {{"--range", "10:12", "--params", none},
       "channels 10..12: 3 channels cannot determine 9 free parameters (at least 10 are needed)"},
      {{"--range", "10:18", "--params", none},
       "channels 10..18: 9 channels cannot determine 9 free parameters (at least 10 are needed)"},
      {{"--range", "10:12", "--auto"}, "channels 10..12: 3 channels cannot determine "},
  };
  const std::string spectrum = Spectrum();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Message);
    std::vector<std::string> args = {"fit", spectrum, "--quiet", "--json", dir_ / "r.json", "--report",
                                     dir_ / "r.txt", "--curves", dir_ / "c.txt", "--save", dir_ / "out.PDB"};
    args.insert(args.end(), c.Args.begin(), c.Args.end());
    const VorRun r = Vor(args);
    EXPECT_EQ(r.Status, 1);
    ExpectOneLine(r, "fit", c.Message);
    EXPECT_THAT(r.Out, IsEmpty());
    for (const char* name : {"r.json", "r.txt", "c.txt", "out.PDB"}) EXPECT_FALSE(Exists(name)) << name;
  }
  const VorRun ten = Vor({"fit", spectrum, "--quiet", "--range", "10:19", "--params", none});
  EXPECT_EQ(ten.Status, 0) << ten.Err;
}

// 22 channels, and a set of 23 free parameters.
TEST_F(CliRobustnessTest, ASeriesRefusesAFileShorterThanTheParameters) {
  std::string shortText = "short\r\n0.025\r\n1\r\n0\r\n";
  for (int k = 1; k <= 22; ++k)
    shortText += std::to_string(10 + static_cast<int>(10000 * std::exp(-std::max(0, k - 5) / 8.0))) + "\r\n";
  const std::string shortFile = Write("short.dat", shortText);
  const std::string params = Write("many.json", R"({
    "model": "none",
    "sample": [{"lifetime": 0.16, "dispersion": 0.02}, {"lifetime": 0.4, "dispersion": 0.05},
               {"lifetime": 2.5, "dispersion": 0.2}],
    "resolution": {"components": [{"fwhm": 0.25, "tau_left": 0.02, "tau_right": 0.05},
                                  {"fwhm": 0.3, "shift": 1, "tau_left": 0.02, "tau_right": 0.05},
                                  {"fwhm": 0.4, "shift": 2, "tau_right": 0.05}]},
    "zero": {"value": "estimate"},
    "background": {"value": "estimate"}})");
  const std::string refusal = "channels 1..22: 22 channels cannot determine 23 free parameters";

  // As the primary spectrum: before anything is written, the base included.
  const VorRun primary =
      Vor({"series", shortFile, Spectrum(), "--params", params, "--base", dir_ / "out.PDB", "--quiet"});
  EXPECT_EQ(primary.Status, 1);
  ExpectOneLine(primary, "series", refusal);
  EXPECT_FALSE(Exists("out.PDB"));

  // As a later file: the refusal names it. The primary spectrum is one of
  // these parameters, so that its fit ends where the model computes.
  const VorRun simulated = Vor({"simulate", "--params", params, "--channels", "1024", "--calibration", "0.025",
                                "--zero", "100.3", "--counts", "2e6", "--background", "10", "-o", "primary.dat"});
  ASSERT_EQ(simulated.Status, 0) << simulated.Err;
  VorRun later =
      Vor({"series", dir_ / "primary.dat", shortFile, "--params", params, "--base", dir_ / "out.PDB", "--quiet"});
  EXPECT_EQ(later.Status, 1);
  // So many parameters leave doubts on the fits before, which are said first.
  while (later.Err.rfind("warning: " + (dir_ / "primary.dat"), 0) == 0)
    later.Err.erase(0, later.Err.find('\n') + 1);
  ExpectOneLine(later, "series", shortFile + ": " + refusal);
}

// Values the spectrum file cannot carry, or that would not end, are refused
// before anything is written.
TEST_F(CliRobustnessTest, SimulateRefusesWhatItCannotWrite) {
  struct Case {
    std::string Option, Value, Message;
  };
  const std::vector<Case> cases = {
      {"--channels", "0", "--channels: from 21 to 51200"},
      {"--channels", "51201", "--channels: from 21 to 51200"},
      {"--calibration", "-0.025", "--calibration: ns per channel, from 1e-06 to 1000"},
      {"--calibration", "inf", "--calibration: ns per channel, from 1e-06 to 1000"},
      {"--calibration", "1e-12", "--calibration: ns per channel, from 1e-06 to 1000"},
      {"--zero", "nan", "--zero: a finite channel number"},
      {"--counts", "-1", "--counts: from 0 to 1e15"},
      {"--counts", "inf", "--counts: from 0 to 1e15"},
      {"--counts", "1e300", "--counts: from 0 to 1e15"},
      {"--background", "1e300", "--background: from 0 to 1e15"},
      {"--title", "two\nlines", "--title: one line, no line breaks"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Option + " " + c.Value);
    std::vector<std::string> args = {"simulate", "--params", std::string(VOR_SOURCE_DIR) + "/examples/params-none.json",
                                     "-o", dir_ / "sim.dat"};
    for (const auto& [option, value] : std::vector<std::pair<std::string, std::string>>{
             {"--channels", "500"}, {"--calibration", "0.025"}, {"--zero", "100"}, {"--counts", "1e6"},
             {"--background", "10"}, {"--title", "simulated"}}) {
      args.push_back(option);
      args.push_back(option == c.Option ? c.Value : value);
    }
    const VorRun r = Vor(args);
    EXPECT_EQ(r.Status, 2);
    ExpectOneLine(r, "simulate", c.Message);
    EXPECT_FALSE(Exists("sim.dat"));
  }
  const std::string params = Write("params.json", FileText(std::string(VOR_SOURCE_DIR) + "/examples/params-none.json"));
  const VorRun r = Vor({"simulate", "--params", params, "--channels", "500", "--calibration", "0.025", "--zero", "100",
                        "--counts", "1e6", "--background", "10", "-o", params});
  EXPECT_EQ(r.Status, 2);
  ExpectOneLine(r, "simulate", "--output: " + params + " is the parameter file");
  EXPECT_EQ(FileText(params), FileText(std::string(VOR_SOURCE_DIR) + "/examples/params-none.json"));
}


// A base takes any file, so one named like an input would be written over it;
// a sum file that cannot be written is found before the run, not after it.
TEST_F(CliRobustnessTest, SeriesOutputsAreCheckedBeforeTheRun) {
  struct Case {
    std::vector<std::string> Args;
    int Status;
    std::string Message;
  };
  const std::string first = Spectrum();
  const std::string second = dir_ / "second.dat";
  std::filesystem::copy_file(first, second);
  const std::string params = Write("params.json", FileText(std::string(VOR_SOURCE_DIR) + "/examples/params-stm.json"));
  const std::string base = dir_ / "out.PDB";
  const std::vector<Case> cases = {
      {{"--base", second}, 2, "--base: " + second + " is a spectrum of the series"},
      {{"--base", base, "--sum", first}, 2, "--sum: " + first + " is a spectrum of the series"},
      {{"--base", params}, 2, "--base: " + params + " is the parameter file"},
      {{"--base", base, "--sum", base}, 2, "--sum and --base name the same file " + base},
      {{"--base", base, "--sum", dir_ / "no such folder/sum.txt"}, 1,
       dir_ / "no such folder/sum.txt: cannot be written: "},
  };
  const std::string before = FileText(first);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Message);
    std::vector<std::string> args = {"series", first, second, "--params", params, "--quiet"};
    args.insert(args.end(), c.Args.begin(), c.Args.end());
    const VorRun r = Vor(args);
    EXPECT_EQ(r.Status, c.Status);
    ExpectOneLine(r, "series", c.Message);
    EXPECT_EQ(FileText(first), before);
    EXPECT_EQ(FileText(second), before);
    EXPECT_FALSE(Exists("out.PDB"));
  }
}


// A spectrum of 400 channels under `header`: a peak at channel 50 decaying to a
// background of 10.
std::string SpectrumText(const std::string& header) {
  std::string text = header;
  for (int k = 1; k <= 400; ++k) {
    const double peak = k < 48 ? 0 : 10000 * std::exp(-std::max(0, k - 50) / 80.0);
    text += std::to_string(10 + static_cast<int>(peak)) + "\r\n";
  }
  return text;
}

TEST_F(CliRobustnessTest, SpectrumFilesTheReaderRefuses) {
  struct Case {
    std::string Name, Bytes, Message;
  };
  const std::string header = "t\r\n0.025\r\n1\r\n0\r\n";
  std::string twenty = header, tooMany = header;
  for (int k = 0; k < 20; ++k) twenty += "5 ";
  for (int k = 0; k < 51201; ++k) tooMany += "5\r\n";
  const std::vector<Case> cases = {
      {"empty.dat", "", "The spectrum has 0 channels; at least 21 are needed"},
      {"title.dat", "only a title\r\n", "The spectrum has 0 channels; at least 21 are needed"},
      {"twenty.dat", twenty + "\r\n", "The spectrum has 20 channels; at least 21 are needed"},
      {"many.dat", tooMany, "More than 51200 count values"},
      {"nan.dat", header + "5 nan 5\r\n", "Invalid numeric input"},
      {"inf.dat", header + "5 inf 5\r\n", "Invalid numeric input"},
      {"binary.dat", std::string("\x01\xff\x00\x7f\r\n\xfe\x80", 8), "Invalid numeric input"},
      {"width0.dat", SpectrumText("t\r\n0\r\n1\r\n0\r\n"),
       "The calibration (ns per channel) must be above 0; the file gives 0"},
      {"widthneg.dat", SpectrumText("t\r\n-0.025\r\n1\r\n0\r\n"),
       "The calibration (ns per channel) must be above 0; the file gives -0.025"},
      {"var0.dat", SpectrumText("_t\r\n0\r\n0.025\r\n1\r\n0\r\n"),
       "The variance factor must be above 0; the file gives 0"},
      {"femto.dat", SpectrumText("t\r\n1e-12\r\n1\r\n0\r\n"),
       "The calibration (ns per channel) must be from 1e-06 to 1000; the file gives 1e-12"},
      {"huge.dat", SpectrumText("t\r\n1e300\r\n1\r\n0\r\n"),
       "The calibration (ns per channel) must be from 1e-06 to 1000; the file gives 1e+300"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string path = Write(c.Name, c.Bytes);
    for (const std::string command : {"info", "fit"}) {
      std::vector<std::string> args = {command, path};
      if (command == "fit") args.insert(args.end(), {"--auto", "--quiet"});
      const VorRun r = Vor(args);
      EXPECT_EQ(r.Status, 1);
      ExpectOneLine(r, command, path + ": " + c.Message);
    }
  }
}

// The widest and narrowest channels a file may have put the search's positions
// far from the spectrum; the fit still ends (checked for overflow in the
// sanitizer build).
TEST_F(CliRobustnessTest, TheExtremeCalibrationsStillEndTheFit) {
  for (const std::string width : {"1000", "1e-6"}) {
    SCOPED_TRACE(width);
    const std::string path = Write("wide.dat", SpectrumText("t\r\n" + width + "\r\n1\r\n0\r\n"));
    const VorRun r = Vor({"fit", path, "--auto", "--quiet"});
    // It ends: with a result, or, where a channel lasts beyond the longest
    // lifetime the kernel calculates (1000 ns), as a fit that ran off.
    EXPECT_TRUE(r.Status == 0 || (r.Status == 1 && r.Err.find("vor fit: the fit ran off: ") == 0)) << r.Err;
  }
}


// What a command prints is its result: lost to a full disk, the command failed.
TEST_F(CliRobustnessTest, OutputLostToAFullDiskIsAnError) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  const std::string base = Base();
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"info", Spectrum()}, {"records", base}, {"show", base}, {"fit", Spectrum(), "--auto", "--quiet"}}) {
    SCOPED_TRACE(args[0]);
    const VorRun r = test::RunVor(args, dir_.path(), 0, "/dev/full");
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Err, "vor " + args[0] + ": standard output: No space left on device\n");
  }
}

}  // namespace
}  // namespace vor
