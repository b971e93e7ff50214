#ifndef VARNOCK_CONSOLE_TERMINAL_H_
#define VARNOCK_CONSOLE_TERMINAL_H_

#include <memory>

#include "console/backend.h"

namespace varnock {

// The back end for a POSIX terminal, or for pipes: raw mode, rendering of
// the screen model (see renderer.h), key decoding. Gives the terminal back
// as it was found on every way out, signals included.
//
// Keys are read from in_fd, a terminal (put into raw mode: no echo, no line
// editing, no signal or flow-control keys, no CR/LF translation) or a pipe
// or file with the same decoding. Output post-processing stays as found:
// the renderer sends CR LF itself. Nothing is ever asked of the terminal.
//
// The output is UTF-8 when the locale (LC_ALL, else LC_CTYPE, else LANG)
// names UTF-8; otherwise only 7-bit ASCII is sent and the bytes outside
// printable ASCII show as ASCII look-alikes (AsciiStandIn).
//
// When the input ends (end of a pipe, a hung-up terminal) or the output
// can no longer be written, a key wait throws "Input past end of file",
// PollKey returns the empty text and Interactive() is false.
class TerminalBackend : public Backend {
 public:
  // One busy-wait step: 20000 steps, the default scrolling speed, are 0.1 s.
  static constexpr long kStepNanoseconds = 5000;
  // The pause of the fatal error report.
  static constexpr long kReportPauseMilliseconds = 500;

  TerminalBackend(int in_fd, int out_fd);
  ~TerminalBackend() override;
  TerminalBackend(const TerminalBackend&) = delete;
  TerminalBackend& operator=(const TerminalBackend&) = delete;

  // Raw mode and the signal handlers. Fatal signals and std::terminate
  // restore the terminal, then take their previous course; SIGTSTP
  // restores it and stops; SIGCONT brings back raw mode and a repaint;
  // SIGWINCH a repaint at the new size; SIGPIPE is ignored. A signal that
  // was ignored at the start stays ignored.
  void Start();
  // Writes what is pending, shows the cursor and restores the terminal's
  // settings and signal handlers; safe to call more than once. Nothing is
  // drawn afterwards.
  void Stop();

  void Attach(const Screen& screen) override;
  void Flush() override;
  KeyValue PollKey() override;
  KeyValue WaitKey() override;
  void DiscardKeys() override;
  void Sleep(long steps) override;
  void ShowCursor(bool visible, bool insert_mode) override;
  bool Interactive() const override;
  void ReportPause() override;

  void OnClear() override;
  void BeforeScroll() override;
  void OnBell() override;
  void OnPut(int row, int column) override;
  void OnPutRun(int row, int column, int count) override;
  void OnLineEnd() override;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace varnock

#endif  // VARNOCK_CONSOLE_TERMINAL_H_
