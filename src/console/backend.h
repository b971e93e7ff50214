#ifndef VARNOCK_CONSOLE_BACKEND_H_
#define VARNOCK_CONSOLE_BACKEND_H_

#include "console/keys.h"
#include "console/screen.h"

namespace varnock {

// What the console needs of a keyboard and a display: the terminal back end
// implements it for a real terminal, tests implement it with scripted keys.
// It observes the screen model so that it can mirror its changes.
class Backend : public ScreenObserver {
 public:
  // Called once by the Console that owns the screen model.
  virtual void Attach(const Screen& screen) = 0;

  // Brings the display up to date with the screen model.
  virtual void Flush() = 0;
  // Flushes, then returns the next key typed, or the empty text at once.
  virtual KeyValue PollKey() = 0;
  // Flushes, then blocks (using no processor time) until a key comes.
  // Throws FatalError "Input past end of file" when keyboard input has ended.
  virtual KeyValue WaitKey() = 0;
  // Drops every key typed so far.
  virtual void DiscardKeys() = 0;
  // Flushes, then waits for `steps` busy-wait steps; keys typed meanwhile stay queued.
  virtual void Sleep(long steps) = 0;
  // The cursor is shown only while a line is edited; its shape tells insert mode.
  virtual void ShowCursor(bool visible, bool insert_mode) = 0;
  // True when keyboard input and screen output are both an interactive terminal.
  virtual bool Interactive() const = 0;
  // The short fixed pause of the fatal error report.
  virtual void ReportPause() = 0;
};

}  // namespace varnock

#endif  // VARNOCK_CONSOLE_BACKEND_H_
