#ifndef VARNOCK_CONSOLE_CONSOLE_H_
#define VARNOCK_CONSOLE_CONSOLE_H_

#include <string>
#include <string_view>

#include "base/fatal_error.h"
#include "console/backend.h"
#include "console/keys.h"
#include "console/screen.h"

namespace varnock {

// The console operations every part of the program uses: a screen model
// mirrored by a back end, the keyboard, the line input and the ends of the
// program.
class Console {
 public:
  explicit Console(Backend& backend);
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  void ClearScreen();
  void SetColour(int colour);
  void PrintText(std::string_view text);
  void PrintLine(std::string_view text);
  KeyValue PollKey();
  // A wait for a key: blocks until one comes.
  KeyValue WaitKey();
  // Reads one typed answer after the cue "? ". Ctrl+C ends the program with
  // "*Break*" (throws ProgramExit{0}). Tab, like Up, Down and every other
  // key without a use, sounds the bell. Enter leaves the cursor where the
  // edit position stood and makes a line end from that row.
  std::string InputLine();
  void Beep();
  // Does nothing for the whole part of count steps: none below 1 or for
  // NaN, at most kMaxBusyWaitSteps.
  void BusyWait(double count);
  static constexpr long kMaxBusyWaitSteps = 2147483647L;
  // Ends the program in order with exit status 0: throws ProgramExit.
  [[noreturn]] void EndProgram();

  // Prints the fatal error report (with its key wait on an interactive
  // console) and returns the exit status the program ends with: the error
  // number, so that a failure never reads as success.
  int ReportFatal(const FatalError& error);

  Screen& screen() { return screen_; }
  const Screen& screen() const { return screen_; }

 private:
  Screen screen_;
  Backend& backend_;
};

}  // namespace varnock

#endif  // VARNOCK_CONSOLE_CONSOLE_H_
