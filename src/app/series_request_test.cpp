/*
 * Runs whole series calculations through RunCalculation on three generated spectrum files in a
 * test folder. Each test builds a SeriesJob, adjusts its Request, runs the job and then looks at
 * the outcome, the working record and the records in the base. Between them they cover a finished
 * run, refused settings, a cancelled run and a file rewritten midway.
 */
#include "app/series_request.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>


#include "base/testing/test_folder.h"
#include "io/spectrum.h"
#include "params/pdb.h"
#include "series/series_fit.h"
#include "series/testing/series_test_support.h"

namespace vor {
namespace {

using ::testing::Contains;

// Keeps the posted lines and the Save states in call order, so a test can check what the run told
// its host.
class RecordingHost final : public CalcHost {
 public:
  void PostLine(std::string_view text) override { Lines.emplace_back(text); }
  void SetSaveEnabled(bool on) override { SaveStates.push_back(on); }
  std::vector<std::string> Lines;
  std::vector<bool> SaveStates;
};

// Shared by the spectrum files and the starting record, so that both describe the same
// measurement.
testing::McSetup Setup(int j) { return testing::SeriesMember(j, 400, 40, 10, 200'000, 100.3); }

// Job is initialised from Dir, Ws, Control and Host, so these must stay declared above it. The
// series run refers to this object's own Request: tests may change Request after construction, but
// a copied SeriesJob would still run with the first one's.
struct SeriesJob {
  TestFolder Dir;
  std::vector<std::string> Files;
  Workspace Ws;
  RunControl Control;
  RecordingHost Host;
  CalcJob Job{Ws, Control, Host, (Dir.path() / "").string()};
  SeriesRequest Request;

  SeriesJob() {
    for (int j = 0; j < 3; ++j) {
      Files.push_back(Dir / ("s" + std::to_string(j) + ".dat"));
      testing::WriteSeriesMember(Files.back(), Setup(j), "s" + std::to_string(j), j);
    }
    LoadSpectrumFile(Ws, Files[0]);
    testing::McTruth truth;
    truth.Sample = {{0.22, 50}, {0.45, 50}};
    // Replaces the whole working record, so the channel range and the mode have to be set after
    // it.
    Ws.Working = testing::TruthRecord(Setup(0), truth);
    Ws.Working.FirstChan = 60;
    Ws.Working.LastChan = 390;
    Ws.Working.CalcMode = CalcMode::Series;
    Ws.ActiveBase = Dir / "R.PDB";
    CreateBase(Ws.ActiveBase);
    Request.Files = Files;
    Request.Jobs = 2;
    Job.SeriesRun = MakeSeriesRun(Request);
  }
};

TEST(SeriesRequest, KindFiveRunsTheSeriesAndEndsInModeTen) {
  SeriesJob s;
  // A step set here takes the place of the default OK, so it has to call Ok itself and pass on the
  // refusal.
  s.Request.ShowSettings = [](SeriesSettings& settings, TParamRecord& r) {
    settings.ClickGlobal(settings.RowOfKey("tau2"));
    return settings.Ok(r);
  };
  const CalcOutcome outcome = RunCalculation(s.Job);
  ASSERT_EQ(outcome.End, CalcEnd::Finished) << outcome.Message;
  EXPECT_EQ(s.Ws.Working.CalcMode, CalcMode::SeriesFinished);
  EXPECT_TRUE(s.Request.Result.Simultaneous);
  EXPECT_EQ(RecordCount(s.Ws.ActiveBase), 3);
  // Save is switched off once and not switched on again by the end of the calculation.
  EXPECT_EQ(s.Host.SaveStates, std::vector<bool>{false});
  EXPECT_THAT(s.Host.Lines, Contains("Calculations finished"));
  EXPECT_EQ(s.Ws.Working.DataBase.raw(), s.Ws.ActiveBase);
}

// The refusal returns before Save is disabled or a file is read. The calculation still counts as
// finished, but the base stays empty and the mode remains Series.
TEST(SeriesRequest, RefusedSettingsRunNothing) {
  SeriesJob s;
  s.Request.ShowSettings = [](SeriesSettings& settings, TParamRecord& r) {
    settings.SetValue(0, "x");
    return settings.Ok(r);
  };
  const CalcOutcome outcome = RunCalculation(s.Job);
  EXPECT_EQ(outcome.End, CalcEnd::Finished);
  EXPECT_EQ(s.Request.Refusal, "x is not a valid value");
  EXPECT_EQ(RecordCount(s.Ws.ActiveBase), 0);
  EXPECT_EQ(s.Ws.Working.CalcMode, CalcMode::Series);
}

TEST(SeriesRequest, CancelKeepsTheRecordsAlreadyAppended) {
  SeriesJob s;
  // File by file: the second fit is cancelled once the first record is stored.
  class CancelAfterFirst final : public SeriesFitter {
   public:
    explicit CancelAfterFirst(RunControl& c) : control_(c) {}
    SeriesFileFit Fit(const std::string& path, TParamRecord& r, const SeriesFitOptions& o,
                      RunControl& rc) override {
      // calls_ is 0 at the first fit and 1 at the second, so the request is already pending when
      // the second fit is handed on.
      if (calls_++ == 1) control_.RequestCancel();
      return inner_.Fit(path, r, o, rc);
    }

   private:
    RunControl& control_;
    ModelSeriesFitter inner_;
    int calls_ = 0;
  };
  CancelAfterFirst fitter(s.Control);
  // The request holds a plain pointer, so the fitter must live until RunCalculation returns.
  s.Request.Fitter = &fitter;
  const CalcOutcome outcome = RunCalculation(s.Job);
  EXPECT_EQ(outcome.End, CalcEnd::Cancelled);
  EXPECT_EQ(RecordCount(s.Ws.ActiveBase), 1);
}

// A file that changed during the run used to be read again for its fit,
// without the calibration check: what was fitted was not what was checked.
TEST(SeriesRequest, EachFileIsReadOnceForTheRun) {
  SeriesJob s;
  s.Request.Jobs = 1;
  // Called once the first file's result is stored, which places the rewrite of the third file in
  // the middle of the run.
  s.Request.Warned = [&s](int j, const std::vector<FitWarning>&) {
    if (j != 0) return;
    // Inside a TEST body plain Setup would find the member of that name in the GoogleTest base
    // class, hence the vor:: prefix.
    testing::McSetup other = vor::Setup(2);
    other.Calibr = 0.05;  // far beyond what the check lets through
    testing::WriteSeriesMember(s.Files[2], other, "rewritten", 2);
  };
  const CalcOutcome outcome = RunCalculation(s.Job);
  ASSERT_EQ(outcome.End, CalcEnd::Finished) << outcome.Message;
  const std::vector<TParamRecord> records = ReadAllRecords(s.Ws.ActiveBase);
  ASSERT_EQ(records.size(), 3u);
  // The title tells which contents were fitted: "s2" was there at the start, "rewritten" came
  // later.
  EXPECT_EQ(records[2].SpectrumTitle.text(), "s2") << "the file was read again after the check";
}

}  // namespace
}  // namespace vor
