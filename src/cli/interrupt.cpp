// SIGINT to Stop, then Cancel; SIGTERM to Cancel.

#include "cli/interrupt.h"

#include <atomic>
#include <csignal>

namespace vor::cli {

namespace {

// A signal handler can reach nothing but these: lock-free atomics.
std::atomic<RunControl*> target{nullptr};
std::atomic<int> interrupts{0};
std::atomic<bool> terminated{false};
static_assert(std::atomic<RunControl*>::is_always_lock_free);
static_assert(std::atomic<int>::is_always_lock_free);
static_assert(std::atomic<bool>::is_always_lock_free);

struct sigaction previousInt {};
struct sigaction previousTerm {};

extern "C" void OnInterrupt(int) {
  RunControl* control = target.load();
  if (control == nullptr) return;
  if (interrupts.fetch_add(1) == 0) {
    control->StopRequested.store(true);
    control->SeriesStopRequested.store(true);
  } else {
    control->RunFactor.store(0.0);
  }
}

extern "C" void OnTerminate(int) {
  terminated.store(true);
  RunControl* control = target.load();
  if (control == nullptr) return;
  control->StopRequested.store(true);
  control->SeriesStopRequested.store(true);
  control->RunFactor.store(0.0);
}

}  // namespace

InterruptGuard::InterruptGuard(RunControl& control) {
  interrupts.store(0);
  terminated.store(false);
  target.store(&control);
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = OnInterrupt;
  sigaction(SIGINT, &action, &previousInt);
  action.sa_handler = OnTerminate;
  sigaction(SIGTERM, &action, &previousTerm);
}

InterruptGuard::~InterruptGuard() {
  sigaction(SIGTERM, &previousTerm, nullptr);
  sigaction(SIGINT, &previousInt, nullptr);
  target.store(nullptr);
}

int InterruptGuard::Count() { return interrupts.load(); }

bool InterruptGuard::Terminated() { return terminated.load(); }

}  // namespace vor::cli
