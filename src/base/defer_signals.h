#ifndef VARNOCK_BASE_DEFER_SIGNALS_H_
#define VARNOCK_BASE_DEFER_SIGNALS_H_

#include <signal.h>

namespace varnock {

// Holds back the signals that end or stop the process (TERM, HUP, INT, QUIT,
// TSTP) for the lifetime of the object, so that what it guards (a write that
// must not be cut short) either happens whole or not at all; held signals
// arrive afterwards.
class DeferSignals {
 public:
  DeferSignals();
  ~DeferSignals();
  DeferSignals(const DeferSignals&) = delete;
  DeferSignals& operator=(const DeferSignals&) = delete;

 private:
  sigset_t previous_;
};

}  // namespace varnock

#endif  // VARNOCK_BASE_DEFER_SIGNALS_H_
