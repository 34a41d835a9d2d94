#pragma once
// The calculation seen from the window: the worker thread of one request and
// the CalcHost that runs each of its calls on the window thread while the
// worker waits, so no widget is ever touched from the worker.
//
//   CalculationRunner runner(side);             // on the window thread
//   runner.Start(ws, tempFolder, prepare, ended);
//   ... Stop() / Cancel() at any time ...
//   ended(outcome, refusal) runs on the window thread once the worker is gone.
//
// The window thread never waits for the worker while the worker may wait for
// it: Abandon (and the destructor) cancel and keep the event loop running
// until the worker has ended.

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app/driver.h"
#include "app/series_request.h"
#include "app/worker.h"

namespace vor::ui {

// What the window does for the worker's calls; every member runs on the window thread.
class HostSide {
 public:
  virtual ~HostSide() = default;
  // Appends one line to the calculation output.
  virtual void AppendLine(const QString& line) = 0;
  // The series settings window on `r`; the refusal to show, or nothing for OK.
  virtual std::optional<std::string> ShowSeriesSettings(SeriesSettings& settings, TParamRecord& r) = 0;
  // The save dialog of the summed spectrum; "" when cancelled.
  virtual QString AskSumFileName() = 0;
  virtual void SetSaveEnabled(bool enabled) = 0;
};

class QtCalcHost final : public CalcHost {
 public:
  // `context` lives on the window thread; every call runs there.
  QtCalcHost(QObject& context, HostSide& side) : context_(context), side_(side) {}

  void PostLine(std::string_view text) override;
  bool AddSpectraChecked() override;
  std::string AskSumFileName() override;
  void SetSaveEnabled(bool enabled) override;
  // The series settings step of the request; refused when the window is gone.
  std::optional<std::string> ShowSettings(SeriesSettings& settings, TParamRecord& r);

  // From now on no call reaches the window; each returns at once.
  void Detach() { detached_.store(true); }

 private:
  // Runs `f` on the window thread and returns once it has run (or at once when
  // detached). Called on the window thread itself, it runs `f` directly.
  template <class F>
  bool OnWindowThread(F&& f);

  QObject& context_;
  HostSide& side_;
  std::atomic<bool> detached_{false};
  std::mutex mutex_;                    // guards sumName_: several files may ask at once
  std::string sumName_;                 // the summed spectrum's name once confirmed
  SeriesSettings* settings_ = nullptr;  // shown last; read and written on the window thread only
};

class CalculationRunner {
 public:
  using Prepare = std::function<void(CalcJob& job, SeriesRequest& request)>;
  using Ended = std::function<void(const CalcOutcome& outcome, const std::string& refusal)>;

  explicit CalculationRunner(HostSide& side) : side_(side) {}
  ~CalculationRunner() { Abandon(); }
  CalculationRunner(const CalculationRunner&) = delete;
  CalculationRunner& operator=(const CalculationRunner&) = delete;

  // Starts one request on `ws` at once. `prepare` fills the job (model switch,
  // quiet fit, series run); `ended` runs on the window thread after the worker
  // has ended, with the series settings' refusal, if any.
  void Start(Workspace& ws, const std::string& tempFolder, const Prepare& prepare, Ended ended);
  bool Running() const { return worker_ != nullptr; }

  // Stop: the fit ends after its current iteration. Cancel: the next model
  // evaluation aborts. Both are harmless when repeated or when nothing runs.
  void Stop() { control_.RequestStop(); }
  void Cancel() { control_.RequestCancel(); }

  // Cancels a running request and waits for it, the event loop running; its
  // end is not reported.
  void Abandon();

 private:
  void Finish(const CalcOutcome& outcome);

  HostSide& side_;
  QObject context_;  // the window thread's end of every call
  RunControl control_;
  std::unique_ptr<QtCalcHost> host_;
  std::unique_ptr<SeriesRequest> request_;
  std::unique_ptr<CalcJob> job_;
  std::unique_ptr<TCalculations> worker_;
  std::atomic<bool> bodyEnded_{false};
  Ended ended_;
};

}  // namespace vor::ui
