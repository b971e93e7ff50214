#ifndef VARNOCK_CONSOLE_TERMINAL_H_
#define VARNOCK_CONSOLE_TERMINAL_H_

#include "console/backend.h"

namespace varnock {

// The back end for a POSIX terminal, or for pipes: raw mode, rendering of
// the screen model, key decoding. Gives the terminal back as it was found
// on every way out, signals included.
class TerminalBackend : public Backend {
 public:
  TerminalBackend(int in_fd, int out_fd);
  ~TerminalBackend() override;
  TerminalBackend(const TerminalBackend&) = delete;
  TerminalBackend& operator=(const TerminalBackend&) = delete;

  // Raw mode and the signal handlers.
  void Start();
  // Writes what is pending, shows the cursor and restores the terminal's
  // settings; safe to call more than once.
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
  void OnLineEnd() override;

 private:
  struct State;
  State* state_;
};

}  // namespace varnock

#endif  // VARNOCK_CONSOLE_TERMINAL_H_
