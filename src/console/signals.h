#ifndef VARNOCK_CONSOLE_SIGNALS_H_
#define VARNOCK_CONSOLE_SIGNALS_H_

#include <termios.h>

#include <string_view>

namespace varnock {

// Gives the terminal back when the process ends by a signal or through
// std::terminate, and notes the signals the terminal back end acts on later.
// Process-wide: one terminal is guarded at a time.
//
// Fatal signals (TERM, HUP, INT, QUIT, SEGV, ABRT, BUS) restore the terminal
// with async-signal-safe calls, then are raised again with the action they
// had before, so the shell sees the real cause. SIGTSTP restores the
// terminal and stops the process (SIGSTOP). Signals ignored at installation
// stay ignored; SIGPIPE is ignored while the guard is installed.
//
// settings may be null when tty_fd is not a terminal.
void InstallTerminalGuard(int tty_fd, const termios* settings, int out_fd);
// Puts every handler back as it was.
void RemoveTerminalGuard();
// The bytes that give the screen back (colours, scroll region, cursor).
void SetGuardExitBytes(std::string_view bytes);
// The terminal is in raw mode again.
void RearmTerminalGuard();

// Whether SIGWINCH or SIGCONT came since the last call.
bool TakeResizeSignal();
bool TakeContinueSignal();

}  // namespace varnock

#endif  // VARNOCK_CONSOLE_SIGNALS_H_
