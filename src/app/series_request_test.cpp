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

class RecordingHost final : public CalcHost {
 public:
  void PostLine(std::string_view text) override { lines.emplace_back(text); }
  void SetSaveEnabled(bool on) override { saveStates.push_back(on); }
  std::vector<std::string> lines;
  std::vector<bool> saveStates;
};

testing::McSetup Setup(int j) { return testing::SeriesMember(j, 400, 40, 10, 200'000, 100.3); }

struct SeriesJob {
  TestFolder dir;
  std::vector<std::string> files;
  Workspace ws;
  RunControl control;
  RecordingHost host;
  CalcJob job{ws, control, host, (dir.path() / "").string()};
  SeriesRequest request;

  SeriesJob() {
    for (int j = 0; j < 3; ++j) {
      files.push_back(dir / ("s" + std::to_string(j) + ".dat"));
      testing::WriteSeriesMember(files.back(), Setup(j), "s" + std::to_string(j), j);
    }
    LoadSpectrumFile(ws, files[0]);
    testing::McTruth truth;
    truth.Sample = {{0.22, 50}, {0.45, 50}};
    ws.Working = testing::TruthRecord(Setup(0), truth);
    ws.Working.FirstChan = 60;
    ws.Working.LastChan = 390;
    ws.Working.CalcMode = CalcMode::Series;
    ws.ActiveBase = dir / "R.PDB";
    CreateBase(ws.ActiveBase);
    request.Files = files;
    request.Jobs = 2;
    job.SeriesRun = MakeSeriesRun(request);
  }
};

TEST(SeriesRequest, KindFiveRunsTheSeriesAndEndsInModeTen) {
  SeriesJob s;
  s.request.ShowSettings = [](SeriesSettings& settings, TParamRecord& r) {
    settings.ClickGlobal(settings.RowOfKey("tau2"));
    return settings.Ok(r);
  };
  const CalcOutcome outcome = RunCalculation(s.job);
  ASSERT_EQ(outcome.End, CalcEnd::Finished) << outcome.Message;
  EXPECT_EQ(s.ws.Working.CalcMode, CalcMode::SeriesFinished);
  EXPECT_TRUE(s.request.Result.Simultaneous);
  EXPECT_EQ(RecordCount(s.ws.ActiveBase), 3);
  EXPECT_EQ(s.host.saveStates, std::vector<bool>{false});
  EXPECT_THAT(s.host.lines, Contains("Calculations finished"));
  EXPECT_EQ(s.ws.Working.DataBase.raw(), s.ws.ActiveBase);
}

TEST(SeriesRequest, RefusedSettingsRunNothing) {
  SeriesJob s;
  s.request.ShowSettings = [](SeriesSettings& settings, TParamRecord& r) {
    settings.SetValue(0, "x");
    return settings.Ok(r);
  };
  const CalcOutcome outcome = RunCalculation(s.job);
  EXPECT_EQ(outcome.End, CalcEnd::Finished);
  EXPECT_EQ(s.request.Refusal, "x is not a valid value");
  EXPECT_EQ(RecordCount(s.ws.ActiveBase), 0);
  EXPECT_EQ(s.ws.Working.CalcMode, CalcMode::Series);
}

TEST(SeriesRequest, CancelKeepsTheRecordsAlreadyAppended) {
  SeriesJob s;
  // File by file: the second fit is cancelled once the first record is stored.
  class CancelAfterFirst final : public SeriesFitter {
   public:
    explicit CancelAfterFirst(RunControl& c) : control_(c) {}
    SeriesFileFit Fit(const std::string& path, TParamRecord& r, const SeriesFitOptions& o,
                      RunControl& rc) override {
      if (calls_++ == 1) control_.RequestCancel();
      return inner_.Fit(path, r, o, rc);
    }

   private:
    RunControl& control_;
    ModelSeriesFitter inner_;
    int calls_ = 0;
  };
  CancelAfterFirst fitter(s.control);
  s.request.Fitter = &fitter;
  const CalcOutcome outcome = RunCalculation(s.job);
  EXPECT_EQ(outcome.End, CalcEnd::Cancelled);
  EXPECT_EQ(RecordCount(s.ws.ActiveBase), 1);
}

}  // namespace
}  // namespace vor
