/*
 * Blocks five signals and restores the mask saved beforehand, so nested guards keep them held
 * until the outermost one ends.
 */
#include "base/defer_signals.h"

#include <initializer_list>

namespace varnock {

DeferSignals::DeferSignals() {
  sigset_t held;
  sigemptyset(&held);
  for (int signal_number : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGTSTP}) {
    sigaddset(&held, signal_number);
  }
  sigprocmask(SIG_BLOCK, &held, &previous_);
}

DeferSignals::~DeferSignals() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }

}  // namespace varnock
