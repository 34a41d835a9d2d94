// vor fit --dry-run with parameter files: the shipped examples, the result file,
// and the refusals a user sees.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "params/pdb.h"
#include "params/record.h"
#include "run_vor.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Runs vor fit with --dry-run on the shipped example spectrum and checks the exit status, the two
// output streams and the JSON result without waiting for a fit. The starting set reaches the
// command as a parameter file, as a stored record through --from, or through --auto, and the tests
// cover each way in turn. Accepted sets are read back from the report or the result file; refused
// ones must give the expected status and message. Parameter files, bases and results live in the
// fixture's folder, while the examples are read from the source tree.
const fs::path kSource = VOR_SOURCE_DIR;
const std::string kExample = (kSource / "examples" / "example.dat").string();

using vor::test::FileText;
using vor::test::VorRun;

using CliParams = vor::test::VorFolderTest;

TEST_F(CliParams, EveryShippedParameterFileIsAccepted) {
  // Counts the files that pass the filter, so that a moved or emptied examples folder fails the
  // test instead of letting a loop with nothing to do succeed.
  int seen = 0;
  for (const auto& entry : fs::directory_iterator(kSource / "examples")) {
    const std::string name = entry.path().filename().string();
    // rfind with position 0 can match only at the start of the name, so this is a prefix test;
    // example.dat and other files in the folder are passed over.
    if (name.rfind("params-", 0) != 0 || entry.path().extension() != ".json") continue;
    ++seen;
    const VorRun r = Vor({"fit", kExample, "--params", entry.path(), "--dry-run"});
    EXPECT_EQ(r.Status, 0) << name << ": " << r.Err;
    EXPECT_THAT(r.Out, HasSubstr("SAMPLE:")) << name;
    EXPECT_THAT(r.Out, HasSubstr("RESOLUTION CURVE")) << name;
  }
  EXPECT_GE(seen, 5);  // one per model kind
}

TEST_F(CliParams, JsonResultHoldsTheAcceptedSet) {
  // The fixed 30 % leaves 70 % for the two free components, which share it in the ratio of their
  // given values, 10 : 30. That makes 17.5 and 52.5, the numbers expected in both the report and
  // the JSON.
  const fs::path params = Write("p.json", R"({"sample": [
      {"intensity": 30, "fix_intensity": true, "lifetime": 0.16},
      {"intensity": 10, "lifetime": 0.4}, {"intensity": 30, "lifetime": 2.5}],
      "zero": {"value": 101.5}})");
  const fs::path json = dir_ / "result.json";
  const fs::path report = dir_ / "report.txt";
  const VorRun r = Vor({"fit", kExample, "--params", params, "--dry-run", "--json", json, "--report", report});
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(r.Out, "");  // the report went to its file
  EXPECT_THAT(FileText(report), HasSubstr("17.5000"));
  const auto j = nlohmann::json::parse(FileText(json));
  // An assertion that ends the test, because the lines below index the array up to element 2.
  ASSERT_EQ(j["sample"].size(), 3u);
  EXPECT_DOUBLE_EQ(j["sample"][1]["intensity"].get<double>(), 17.5);
  EXPECT_DOUBLE_EQ(j["sample"][2]["intensity"].get<double>(), 52.5);
  // Nothing was fitted, so the deviation is exactly zero.
  EXPECT_DOUBLE_EQ(j["sample"][2]["dev_lifetime"].get<double>(), 0);
  EXPECT_DOUBLE_EQ(j["zero"]["value"].get<double>(), 101.5);
  EXPECT_EQ(j["model"], "none");
  EXPECT_EQ(j["spectrum"]["first_channel"], 1);
  EXPECT_TRUE(j.contains("fit_variance") && j.contains("background") && j.contains("source") &&
              j.contains("resolution"));
}

// A trapping set that was not fitted shows the intensities its starting rates
// give (here kappa1 2/ns, free 0.16 ns, trap 0.40 ns: 2 / (6.25 - 2.5 + 2)),
// not the zero fractions of a fit that never ran.
TEST_F(CliParams, DryRunShowsTheStartingTrappingIntensities) {
  const fs::path params = Write("stm.json", R"({"model": "stm", "sample": [{"lifetime": 0.4}],
      "trapping": {"free_lifetime": 0.16, "kappa1": 2.0}})");
  const VorRun r = Vor({"fit", kExample, "--params", params, "--dry-run"});
  ASSERT_EQ(r.Status, 0) << r.Err;
  // The rates are 1/0.16 = 6.25 and 1/0.40 = 2.5, so the share is 2 / 5.75 = 0.347826, shown in
  // percent beside the trap lifetime. The spaces between the columns belong to the match, so a
  // changed field width fails here too.
  EXPECT_THAT(r.Out, HasSubstr("34.7826                  0.4000"));
}

TEST_F(CliParams, RefusalsExitWithOneAndTheEditorsMessage) {
  // Message need only occur somewhere in stderr. The two kinds of message count differently: the
  // editor's lifetime[2] and the file path sample[1] both mean the second component. The overflow
  // case uses 2e308 because the largest double is about 1.8e308.
  struct Case {
    const char* Text;
    const char* Message;
  } cases[] = {
      {R"({"sample": [{"intensity": 60, "fix_intensity": true, "lifetime": 0.2},
                      {"intensity": 41, "fix_intensity": true, "lifetime": 0.4}]})",
       "refused: The Sum of the fixed intesities >100%"},
      {R"({"sample": [{"lifetime": 0.2}], "source": {"contribution": 0, "components": [{"lifetime": 0.4}]}})",
       "Because Source Contribution = 0 the Parameters of Source Components will be ignored.   OK? No"},
      {R"({"sample": [{"lifetime": 0.2}, {"lifetime": 0.4, "dispersion": 0.4}]})",
       "lifetime[2] < lifetime standard deviation[2]"},
      {R"({"sample": [{"lifetime": 0.2, "lifetim": 1}]})", "p.json: sample[1].lifetim: unknown key"},
      {R"({"sample": [{"lifetime": 0.2}], "zero": {"value": true}})", "p.json: zero.value: a number"},
      {R"({"sample": [{"lifetime": 0.2}],)", "p.json: not valid JSON"},
      {R"({"sample": [{"lifetime": 2e308}]})", "p.json: not valid JSON: number overflow"},
      {R"({"sample": [{"lifetime": 0.2}], "sample": []})", "p.json: not valid JSON: the key \"sample\" appears twice"},
      {R"({"model": "stm", "sample": [{"lifetime": 0.4}]})", "(trapping.kappa1)"},
  };
  for (const Case& c : cases) {
    // Each case overwrites the same p.json; the name must stay, since several expected messages
    // begin with it.
    const fs::path params = Write("p.json", c.Text);
    const fs::path json = dir_ / "never.json";
    const VorRun r = Vor({"fit", kExample, "--params", params, "--dry-run", "--json", json});
    EXPECT_EQ(r.Status, 1) << c.Text;
    EXPECT_THAT(r.Err, HasSubstr(c.Message)) << c.Text;
    // A refused set leaves neither a report on stdout nor a result file, so a script cannot take
    // an old or partial result for a good one.
    EXPECT_EQ(r.Out, "") << c.Text;
    EXPECT_FALSE(fs::exists(json)) << c.Text;
  }
}

// Options that do not go together or are malformed end with status 2, a parameter file that is
// missing with 1. No base.PDB is made here, so the clash of --params with --from has to be
// reported before the base is looked for.
TEST_F(CliParams, OptionsThatCannotRunSaySo) {
  const fs::path params = Write("p.json", R"({"sample": [{"lifetime": 0.2}]})");
  struct Case {
    std::vector<std::string> Args;
    int Status;
    const char* Message;
  } cases[] = {
      {{"--params", params, "--from", "base.PDB", "--dry-run"}, 2, "excludes"},
      {{"--params", params, "--dry-run", "--curves", "x.VORP"}, 2, "--curves"},
      {{"--params", params, "--dry-run", "--save", "x.PDB"}, 2, "--save"},
      {{"--params", params, "--dry-run", "--range", "5"}, 2, "--range"},
      {{"--params", dir_ / "missing.json", "--dry-run"}, 1, "missing.json"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"fit", kExample};
    args.insert(args.end(), c.Args.begin(), c.Args.end());
    const VorRun r = Vor(args);
    EXPECT_EQ(r.Status, c.Status) << ::testing::PrintToString(c.Args) << "\n" << r.Err;
    EXPECT_THAT(r.Err, HasSubstr(c.Message)) << ::testing::PrintToString(c.Args);
  }
}

TEST_F(CliParams, StoredSetPassesTheEditorUnchanged) {
  const std::string base = dir_ / "start.PDB";
  vor::TParamRecord r = vor::ZeroRecord();
  vor::NewParameterSet(r, false);
  r.NbComp = 2;
  // The record's arrays count components from 1, the JSON arrays from 0, so Tau[1] comes back as
  // sample[0]. The intensities already add up to 100, so sharing out the total leaves 75 and 25 as
  // they are.
  r.Ints[1] = 75, r.Tau[1] = 0.17;
  r.Ints[2] = 25, r.Tau[2] = 0.42, r.FixTau[2] = 1;
  r.FWHM[1] = 0.26;
  r.Zero = 102.5;
  r.DataFile = "/elsewhere/example.dat";  // same name: the zero is taken over
  vor::CreateBase(base);
  vor::AppendRecord(base, r, vor::EtlaForm::User);
  // The second record differs from the first only in this lifetime, so 0.17 or 0.99 in the output
  // tells which of the two was loaded.
  r.Tau[1] = 0.99;
  vor::AppendRecord(base, r, vor::EtlaForm::User);

  const fs::path json = dir_ / "start.json";
  const VorRun first = Vor({"fit", kExample, "--from", base + ":1", "--dry-run", "--json", json});
  ASSERT_EQ(first.Status, 0) << first.Err;
  const auto j = nlohmann::json::parse(FileText(json));
  EXPECT_DOUBLE_EQ(j["sample"][0]["lifetime"].get<double>(), 0.17);
  EXPECT_DOUBLE_EQ(j["sample"][1]["intensity"].get<double>(), 25);
  EXPECT_DOUBLE_EQ(j["resolution"][0]["fwhm"].get<double>(), 0.26);  // the set's, not the estimate
  EXPECT_DOUBLE_EQ(j["zero"]["value"].get<double>(), 102.5);

  // Without a record number the last record is taken, here the second; the :3 below is one past
  // the end and must fail.
  const VorRun last = Vor({"fit", kExample, "--from", base, "--dry-run"});
  ASSERT_EQ(last.Status, 0) << last.Err;
  EXPECT_THAT(last.Out, HasSubstr("0.9900"));
  EXPECT_EQ(Vor({"fit", kExample, "--from", base + ":3", "--dry-run"}).Status, 1);
}

TEST_F(CliParams, AutomaticSearchNeedsNoSampleAndARangeIsKept) {
  const VorRun r = Vor({"fit", kExample, "--auto", "--dry-run", "--range", "20:900"});
  ASSERT_EQ(r.Status, 0) << r.Err;
  // Both channel numbers are right-aligned in four columns, which accounts for the extra spaces.
  EXPECT_THAT(r.Out, HasSubstr("Analysed between channels   20 and  900"));
  // A new set without --auto has a component without a lifetime: the user is told what to give.
  const VorRun plain = Vor({"fit", kExample, "--dry-run"});
  EXPECT_EQ(plain.Status, 2);
  // Compared as a whole, not as a substring: the wording is fixed and nothing else may appear on
  // stderr.
  EXPECT_EQ(plain.Err, "vor fit: no starting values: give --auto (found from the spectrum), --params FILE or "
                       "--from BASE.PDB[:N]\n");
}

}  // namespace
