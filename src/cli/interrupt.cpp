// SIGINT to Stop, then Cancel; SIGTERM, SIGHUP and SIGPIPE to Cancel.

#include "cli/interrupt.h"

#include <atomic>
#include <csignal>
#include <iterator>

namespace vor::cli {

namespace {

// A signal handler can reach nothing but these: lock-free atomics.
std::atomic<RunControl*> target{nullptr};
// Neither this count nor the ending signal is cleared when a guard ends, so both can still be read
// afterwards, until the next guard resets them.
std::atomic<int> interrupts{0};
std::atomic<int> ending{0};  // the signal that cancelled the run, 0 for none
static_assert(std::atomic<RunControl*>::is_always_lock_free);
static_assert(std::atomic<int>::is_always_lock_free);

constexpr int kEndingSignals[] = {SIGTERM, SIGHUP, SIGPIPE};
struct sigaction previousInt {};
struct sigaction previousEnding[std::size(kEndingSignals)] {};

extern "C" void OnInterrupt(int) {
  RunControl* control = target.load();
  if (control == nullptr) return;
  // fetch_add returns the count before this signal: 0 for the first Ctrl-C, which asks for a stop,
  // and 1 or more for later ones, which cancel.
  if (interrupts.fetch_add(1) == 0) {
    control->StopRequested.store(true);
    control->SeriesStopRequested.store(true);
  } else {
    control->RunFactor.store(0.0);
  }
}

extern "C" void OnTerminate(int signal) {
  int none = 0;
  // The exchange succeeds only while no signal is recorded, so the first one sets the status:
  // SIGHUP followed by SIGPIPE stays SIGHUP.
  ending.compare_exchange_strong(none, signal);
  RunControl* control = target.load();
  if (control == nullptr) return;
  control->StopRequested.store(true);
  control->SeriesStopRequested.store(true);
  control->RunFactor.store(0.0);
}

}  // namespace

InterruptGuard::InterruptGuard(RunControl& control) {
  interrupts.store(0);
  ending.store(0);
  // The target is set before the handlers go in, so a signal arriving at once finds it. Only its
  // address is kept: the control must outlive the guard.
  target.store(&control);
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = OnInterrupt;
  sigaction(SIGINT, &action, &previousInt);
  action.sa_handler = OnTerminate;
  for (std::size_t i = 0; i < std::size(kEndingSignals); ++i)
    sigaction(kEndingSignals[i], &action, &previousEnding[i]);
}

InterruptGuard::~InterruptGuard() {
  for (std::size_t i = 0; i < std::size(kEndingSignals); ++i)
    sigaction(kEndingSignals[i], &previousEnding[i], nullptr);
  // Handlers go back before the target is cleared, so a late signal still reaches the control.
  sigaction(SIGINT, &previousInt, nullptr);
  target.store(nullptr);
}

int InterruptGuard::Count() { return interrupts.load(); }

bool InterruptGuard::Terminated() { return ending.load() != 0; }

int InterruptGuard::CancelledStatus() {
  const int signal = ending.load();
  // SIGTERM, 15, gives 143, even after an earlier Ctrl-C.
  return 128 + (signal != 0 ? signal : SIGINT);
}

}  // namespace vor::cli
