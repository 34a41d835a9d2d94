#pragma once
// Ctrl-C during a calculation: the first acts as Stop (the fit ends after its
// current iteration and reports), the second as Cancel (nothing is written).
// SIGTERM cancels at once, so the program still ends through its own clean-up
// (the temporary folder goes with it).

#include "fit/run_control.h"

namespace vor::cli {

// Routes SIGINT and SIGTERM to `control` while it lives, then restores the
// previous handlers. One at a time: a second guard while one is active takes
// over until it ends.
class InterruptGuard {
 public:
  explicit InterruptGuard(RunControl& control);
  ~InterruptGuard();
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;

  // How many interrupts arrived while the guard lived.
  static int Count();
  // Whether SIGTERM arrived while the guard lived.
  static bool Terminated();
};

}  // namespace vor::cli
