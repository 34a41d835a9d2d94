// Characterisation: everything vor writes for the shipped examples, a series
// with a global lifetime and a Poisson fit (report, iteration lines, JSON result
// and the stored records byte for byte, the date and time aside), compared with
// the files under tests/golden/. Work that means to change no result must leave
// them as they are; work that means to change results writes them again with
// VOR_UPDATE_GOLDEN=1 and shows the difference in review.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "run_vor.h"

namespace vor::test {
namespace {

namespace fs = std::filesystem;

const fs::path kExamples = fs::path(VOR_SOURCE_DIR) / "examples";
const fs::path kGolden = fs::path(VOR_SOURCE_DIR) / "tests" / "golden";
constexpr std::size_t kRecordBytes = 4448;
// The record's date and time are Pascal strings at these offsets: a length byte,
// then the characters.
constexpr std::size_t kDateAt = 1, kTimeAt = 257;

// Replaces the characters of the Pascal string at `at` by '#', keeping its length
// byte and the bytes after it.
void MaskShortString(std::string& record, std::size_t at) {
  const std::size_t length = static_cast<unsigned char>(record[at]);
  for (std::size_t i = 1; i <= length && at + i < record.size(); ++i) record[at + i] = '#';
}

// Returns the base's bytes as a hex dump, 16 bytes a line under their offset, with
// each record's date and time masked.
std::string RecordDump(const std::string& base) {
  std::string bytes = FileText(base);
  for (std::size_t r = 0; r + kRecordBytes <= bytes.size(); r += kRecordBytes) {
    std::string record = bytes.substr(r, kRecordBytes);
    MaskShortString(record, kDateAt);
    MaskShortString(record, kTimeAt);
    bytes.replace(r, kRecordBytes, record);
  }
  std::string dump;
  char line[32];
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i % 16 == 0) {
      std::snprintf(line, sizeof line, "%s%6zu", i ? "\n" : "", i);
      dump += line;
    }
    std::snprintf(line, sizeof line, " %02x", static_cast<unsigned char>(bytes[i]));
    dump += line;
  }
  return dump + "\n";
}

// Masks the date and time a report or JSON result states.
std::string Masked(const std::string& text) {
  static const std::regex date(R"(\d{4}-\d{2}-\d{2})"), time(R"(\d{2}:\d{2}:\d{2})");
  return std::regex_replace(std::regex_replace(text, date, "####-##-##"), time, "##:##:##");
}

// Compares `actual` with the golden file `name` of `which`, or writes it there
// when VOR_UPDATE_GOLDEN is set.
void ExpectGolden(const std::string& which, const std::string& name, const std::string& actual) {
  const fs::path path = kGolden / which / name;
  if (std::getenv("VOR_UPDATE_GOLDEN") != nullptr) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << actual;
    return;
  }
  ASSERT_TRUE(fs::exists(path)) << path << " is missing (VOR_UPDATE_GOLDEN=1 writes it)";
  EXPECT_EQ(actual, FileText(path.string())) << "differs from " << path;
}

// Writes `bytes` to `name` in `folder`; returns its path.
std::string WriteIn(const fs::path& folder, const std::string& name, const std::string& bytes) {
  const fs::path path = folder / name;
  std::ofstream(path, std::ios::binary) << bytes;
  return path.string();
}

// Fits `spectrum` (in `folder`) with `args` and compares all it writes.
void FitAndCompare(const fs::path& folder, const std::string& which, const std::string& spectrum,
                   std::vector<std::string> args) {
  args.insert(args.begin(), {"fit", spectrum});
  args.insert(args.end(), {"--save", "fit.pdb", "--json", "result.json"});
  const VorRun r = RunVor(args, folder);
  ASSERT_EQ(r.Status, 0) << r.Err;
  ExpectGolden(which, "report.txt", Masked(r.Out));
  ExpectGolden(which, "stderr.txt", r.Err);
  ExpectGolden(which, "result.json", Masked(FileText((folder / "result.json").string())));
  ExpectGolden(which, "record.hex", RecordDump((folder / "fit.pdb").string()));
}

// Writes a simulated spectrum of `params` into `folder` with its key value set to `key`.
void Simulate(const fs::path& folder, const std::string& file, const std::string& params,
              const std::vector<std::string>& options, const std::string& key) {
  std::vector<std::string> args{"simulate", "--params", params, "-o", file};
  args.insert(args.end(), options.begin(), options.end());
  const VorRun r = RunVor(args, folder);
  ASSERT_EQ(r.Status, 0) << r.Err;
  // The third line of a spectrum file is its key value.
  std::string text = FileText((folder / file).string());
  const std::size_t first = text.find('\n'), second = text.find('\n', first + 1);
  const std::size_t third = text.find('\n', second + 1);
  ASSERT_NE(third, std::string::npos);
  const bool crlf = text[third - 1] == '\r';
  text.replace(second + 1, third - second - 1 - (crlf ? 1 : 0), key);
  WriteIn(folder, file, text);
}

struct FitCase {
  const char* Which;     // the folder of its golden files
  const char* Spectrum;  // a shipped example
  const char* Params;    // a shipped parameter file, or "" for Auto
};

constexpr FitCase kExampleFits[] = {
    {"example-auto", "example.dat", ""},
    {"example-none", "example.dat", "params-none.json"},
    {"example-stm", "example-stm.dat", "params-stm.json"},
    {"example-3stm", "example-3stm.dat", "params-3stm.json"},
    {"example-dtm", "example-dtm.dat", "params-dtm.json"},
    {"example-etla", "example-etla.dat", "params-etla.json"},
};

TEST(Characterisation, ShippedExamplesFitAsBefore) {
  for (const FitCase& c : kExampleFits) {
    SCOPED_TRACE(c.Which);
    TestFolder folder;
    // A copy beside the run, so that the record names the spectrum plainly.
    fs::copy_file(kExamples / c.Spectrum, folder.path() / c.Spectrum);
    const std::string params = c.Params;
    FitAndCompare(folder.path(), c.Which, c.Spectrum,
                  params.empty() ? std::vector<std::string>{"--auto"}
                                 : std::vector<std::string>{"--params", (kExamples / params).string()});
  }
}

// Few counts, so that many channels hold none or one: where the likelihood
// differs most from the weighted squares.
TEST(Characterisation, PoissonFitOfALowCountSpectrumAsBefore) {
  TestFolder folder;
  const std::string params = (kExamples / "params-none.json").string();
  Simulate(folder.path(), "low.dat", params,
           {"--channels", "1024", "--calibration", "0.025", "--zero", "100.3", "--counts", "40000", "--background", "1",
            "--seed", "7"},
           "0");
  FitAndCompare(folder.path(), "poisson-low-counts", "low.dat", {"--params", params, "--statistic", "poisson"});
}

// Three members whose first intensity grows, fitted with the second lifetime
// common to all: the simultaneous search, its records and its table.
TEST(Characterisation, SeriesWithAGlobalLifetimeAsBefore) {
  TestFolder folder;
  const std::vector<std::string> options{"--channels", "600",      "--calibration", "0.025",        "--zero",
                                         "150.3",      "--counts", "300000",        "--background", "5"};
  std::vector<std::string> args{"series"};
  for (int j = 0; j < 3; ++j) {
    const std::string name = "member" + std::to_string(j);
    const int first = 40 + 8 * j;
    const std::string params = WriteIn(folder.path(), name + ".json",
                                       R"({"model": "none", "sample": [{"intensity": )" + std::to_string(first) +
                                           R"(, "lifetime": 0.2}, {"intensity": )" + std::to_string(100 - first) +
                                           R"(, "lifetime": 0.5}], "resolution": {"components": [{"fwhm": 0.25}]}})");
    std::vector<std::string> seeded = options;
    seeded.insert(seeded.end(), {"--seed", std::to_string(1000 + j)});
    Simulate(folder.path(), name + ".dat", params, seeded, std::to_string(20 + j));
    args.push_back(name + ".dat");
  }
  WriteIn(folder.path(), "start.json", R"({
  "model": "none",
  "sample": [{"intensity": 50, "lifetime": 0.22}, {"intensity": 50, "lifetime": 0.45}],
  "resolution": {"from": "estimate", "components": [{"fwhm": 0.25}]},
  "zero": {"value": "estimate"},
  "background": {"value": "estimate"}
})");
  args.insert(args.end(), {"--params", "start.json", "--base", "series.pdb", "--global", "tau2", "--json",
                           "series.json", "--jobs", "2"});
  const VorRun r = RunVor(args, folder.path());
  ASSERT_EQ(r.Status, 0) << r.Err;
  ExpectGolden("series-global-tau2", "table.txt", r.Out);
  ExpectGolden("series-global-tau2", "stderr.txt", r.Err);
  ExpectGolden("series-global-tau2", "result.json", Masked(FileText(folder / "series.json")));
  ExpectGolden("series-global-tau2", "records.hex", RecordDump(folder / "series.pdb"));
}

}  // namespace
}  // namespace vor::test
