// SIGINT to Stop, then Cancel.

#include "cli/interrupt.h"

#include <atomic>
#include <csignal>

namespace vor::cli {

namespace {

// A signal handler can reach nothing but these: lock-free atomics.
std::atomic<RunControl*> target{nullptr};
std::atomic<int> interrupts{0};
static_assert(std::atomic<RunControl*>::is_always_lock_free);
static_assert(std::atomic<int>::is_always_lock_free);

struct sigaction previous {};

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

}  // namespace

InterruptGuard::InterruptGuard(RunControl& control) {
  interrupts.store(0);
  target.store(&control);
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, &previous);
}

InterruptGuard::~InterruptGuard() {
  sigaction(SIGINT, &previous, nullptr);
  target.store(nullptr);
}

int InterruptGuard::Count() { return interrupts.load(); }

}  // namespace vor::cli
