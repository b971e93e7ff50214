/*
 * Gives the terminal back on a fatal signal, a stop or std::terminate. InstallTerminalGuard takes
 * over the signals, and SetGuardExitBytes supplies what RestoreGuardedTerminal writes after
 * putting the settings back. That happens once per arming, so after a stop RearmTerminalGuard must
 * be called before the guard works again. Resize and continue signals only set flags, polled with
 * TakeResizeSignal and TakeContinueSignal.
 */
#include "console/signals.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>

namespace varnock {

namespace {

constexpr int kFatalSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV, SIGABRT, SIGBUS};
constexpr int kFatalCount = sizeof(kFatalSignals) / sizeof(kFatalSignals[0]);
// Fatal signals, then these; the order gives each its slot of saved actions.
constexpr int kOtherSignals[] = {SIGTSTP, SIGCONT, SIGWINCH, SIGPIPE};
constexpr int kSlots = kFatalCount + sizeof(kOtherSignals) / sizeof(kOtherSignals[0]);
constexpr size_t kMaxExitBytes = 256;

// A handler may interrupt the code at almost any point; an atomic built on a lock could deadlock
// if the interrupted code held it.
static_assert(std::atomic<bool>::is_always_lock_free);
static_assert(std::atomic<int>::is_always_lock_free);

// Everything the handlers read lives here, in static storage.
struct Guard {
  int tty_fd = -1;
  int out_fd = -1;
  bool has_settings = false;
  termios settings{};
  // Two buffers: the handlers read the current one while the other is filled.
  char exit_bytes[2][kMaxExitBytes] = {};
  size_t exit_length[2] = {0, 0};
  std::atomic<int> current{0};
  std::atomic<bool> armed{false};
  bool installed = false;
  int signal_of_slot[kSlots] = {};
  bool handled[kSlots] = {};
  struct sigaction previous[kSlots] = {};
  std::terminate_handler previous_terminate = nullptr;
};

Guard guard;
// The fatal handlers run here, so that a stack overflow (SIGSEGV on a full
// stack) still gives the terminal back.
alignas(16) char alternate_stack[64 * 1024];
volatile sig_atomic_t resized = 0;
volatile sig_atomic_t continued = 0;

int SlotOf(int signal_number) {
  for (int slot = 0; slot < kSlots; ++slot) {
    if (guard.signal_of_slot[slot] == signal_number) return slot;
  }
  return -1;
}

void WriteAll(int fd, const char* data, size_t size) {
  // The limit keeps a handler from looping without end; an interrupted write is tried again,
  // another error gives up.
  for (int tries = 0; size > 0 && tries < 64; ++tries) {
    const ssize_t written = write(fd, data, size);
    if (written > 0) {
      data += written;
      size -= static_cast<size_t>(written);
    } else if (written < 0 && errno != EINTR) {
      return;
    }
  }
}

// Restores settings and writes the exit bytes, once until rearmed.
// Async-signal-safe.
void RestoreGuardedTerminal() {
  // Reading and clearing in one step lets a second signal, or the SIGABRT that follows
  // OnTerminate, find the work already taken.
  if (!guard.armed.exchange(false)) return;
  if (guard.has_settings) tcsetattr(guard.tty_fd, TCSANOW, &guard.settings);
  const int now = guard.current.load();
  if (guard.out_fd >= 0) WriteAll(guard.out_fd, guard.exit_bytes[now], guard.exit_length[now]);
}

void OnFatalSignal(int signal_number) {
  const int saved_errno = errno;
  RestoreGuardedTerminal();
  const int slot = SlotOf(signal_number);
  // Has to come before raise: the signal is blocked while its handler runs, and would otherwise
  // come back here once unblocked.
  if (slot >= 0) sigaction(signal_number, &guard.previous[slot], nullptr);
  // Delivered with the previous action as soon as this handler returns.
  raise(signal_number);
  errno = saved_errno;
}

void OnStopSignal(int) {
  const int saved_errno = errno;
  RestoreGuardedTerminal();
  // SIGSTOP cannot be caught, so the process really stops here; after SIGCONT it goes on from this
  // point, still disarmed.
  kill(getpid(), SIGSTOP);
  errno = saved_errno;
}

void OnNotedSignal(int signal_number) {
  if (signal_number == SIGWINCH) resized = 1;
  if (signal_number == SIGCONT) continued = 1;
}

[[noreturn]] void OnTerminate() {
  RestoreGuardedTerminal();
  if (guard.previous_terminate != nullptr) guard.previous_terminate();
  std::abort();
}

void Install(int slot, int signal_number, void (*handler)(int), int flags) {
  guard.signal_of_slot[slot] = signal_number;
  guard.handled[slot] = false;
  struct sigaction now {};
  if (sigaction(signal_number, nullptr, &now) != 0) return;
  // sa_handler counts only without SA_SIGINFO. An ignored SIGPIPE still goes on to be saved, as
  // its new action is SIG_IGN too.
  const bool ignored = (now.sa_flags & SA_SIGINFO) == 0 && now.sa_handler == SIG_IGN;
  if (ignored && handler != SIG_IGN) return;  // nohup and the like stay in force
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = flags;
  sigemptyset(&action.sa_mask);
  guard.handled[slot] = sigaction(signal_number, &action, &guard.previous[slot]) == 0;
}

// Keeps a stack that someone else (a sanitizer, say) has already set up.
void UseAlternateStack() {
  stack_t current{};
  // Alternate stacks are per thread, so this one serves the thread that installs the guard.
  if (sigaltstack(nullptr, &current) != 0 || (current.ss_flags & SS_DISABLE) == 0) return;
  stack_t ours{};
  ours.ss_sp = alternate_stack;
  ours.ss_size = sizeof(alternate_stack);
  sigaltstack(&ours, nullptr);
}

}  // namespace

void InstallTerminalGuard(int tty_fd, const termios* settings, int out_fd) {
  // Otherwise the guard's own handlers would be saved as the previous actions, and a fatal signal
  // would never reach the real ones.
  if (guard.installed) RemoveTerminalGuard();
  // The data is filled in before the first Install, as a signal may arrive as soon as its handler
  // is in place.
  guard.tty_fd = tty_fd;
  guard.out_fd = out_fd;
  guard.has_settings = settings != nullptr;
  if (settings != nullptr) guard.settings = *settings;
  guard.exit_length[0] = guard.exit_length[1] = 0;
  resized = 0;
  continued = 0;
  guard.armed = true;
  int slot = 0;
  UseAlternateStack();
  for (int signal_number : kFatalSignals) Install(slot++, signal_number, OnFatalSignal, SA_ONSTACK);
  Install(slot++, SIGTSTP, OnStopSignal, SA_RESTART);
  Install(slot++, SIGCONT, OnNotedSignal, SA_RESTART);
  Install(slot++, SIGWINCH, OnNotedSignal, SA_RESTART);
  Install(slot++, SIGPIPE, SIG_IGN, 0);
  guard.previous_terminate = std::set_terminate(OnTerminate);
  guard.installed = true;
}

void RemoveTerminalGuard() {
  if (!guard.installed) return;
  // Disarmed first, so a signal that comes while the actions are put back leaves the terminal
  // alone.
  guard.armed = false;
  for (int slot = 0; slot < kSlots; ++slot) {
    if (guard.handled[slot]) sigaction(guard.signal_of_slot[slot], &guard.previous[slot], nullptr);
    guard.handled[slot] = false;
  }
  std::set_terminate(guard.previous_terminate);
  guard.previous_terminate = nullptr;
  guard.installed = false;
}

void SetGuardExitBytes(std::string_view bytes) {
  const int next = 1 - guard.current.load();
  // Longer input is cut: of 300 bytes the first 256 are kept.
  const size_t size = std::min(bytes.size(), kMaxExitBytes);
  std::memcpy(guard.exit_bytes[next], bytes.data(), size);
  guard.exit_length[next] = size;
  // Switched last: until here a handler writes the old bytes, from here on the new ones, with
  // their own length.
  guard.current.store(next);
}

void RearmTerminalGuard() {
  if (guard.installed) guard.armed = true;
}

bool TakeResizeSignal() {
  if (resized == 0) return false;
  // Several resizes between two calls count as one.
  resized = 0;
  return true;
}

bool TakeContinueSignal() {
  if (continued == 0) return false;
  continued = 0;
  return true;
}

}  // namespace varnock
