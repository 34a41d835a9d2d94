#pragma once
// What a running fit polls and where it writes its lines. One RunControl belongs
// to one calculation, so fits running side by side stop and cancel separately.

#include <atomic>
#include <string_view>

namespace vor {

// Set by the window (or a signal handler) while the worker reads them; each is
// one lock-free value, so a new value is seen at the worker's next poll.
struct RunControl {
  std::atomic<bool> StopRequested{false};        // the fit ends after its current iteration
  std::atomic<bool> SeriesStopRequested{false};  // the series minimiser reads and clears it
  std::atomic<double> RunFactor{1.0};            // 0 after Cancel: the next evaluation aborts

  bool Cancelled() const { return RunFactor.load(std::memory_order_relaxed) == 0.0; }
  void RequestStop() {
    StopRequested.store(true);
    SeriesStopRequested.store(true);
  }
  void RequestCancel() { RunFactor.store(0.0); }
  void Reset() {
    StopRequested.store(false);
    SeriesStopRequested.store(false);
    RunFactor.store(1.0);
  }
};
static_assert(std::atomic<double>::is_always_lock_free);
static_assert(std::atomic<bool>::is_always_lock_free);

// Receives the calculation's output lines ("singular matrix", iteration lines,
// the lines of the automatic search). PostLine returns once the line is shown.
class CalcOutput {
 public:
  virtual ~CalcOutput() = default;
  virtual void PostLine(std::string_view text) = 0;
};

// Swallows every line; for callers that want none.
class NullOutput final : public CalcOutput {
 public:
  void PostLine(std::string_view) override {}
};

}  // namespace vor
