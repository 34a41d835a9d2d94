#pragma once
// Ctrl-C during a calculation: the first acts as Stop (the fit ends after its
// current iteration and reports), the second as Cancel (nothing is written).
// SIGTERM, SIGHUP (the terminal closed) and SIGPIPE (the reader of the output
// went, as `| head` does) cancel at once, so the program still ends through its
// own clean-up (the temporary folder goes with it), with status 128 + signal.

#include "fit/run_control.h"

namespace vor::cli {

// Routes SIGINT, SIGTERM, SIGHUP and SIGPIPE to `control` while it lives, then restores the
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
  // Whether SIGTERM, SIGHUP or SIGPIPE arrived while the guard lived.
  static bool Terminated();
  // The exit status of a cancelled run: 128 + the ending signal, as a shell
  // reports a command that signal ended; 130 (SIGINT) for Ctrl-C.
  static int CancelledStatus();
};

}  // namespace vor::cli
