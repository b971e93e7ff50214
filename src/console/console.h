#ifndef VARNOCK_CONSOLE_CONSOLE_H_
#define VARNOCK_CONSOLE_CONSOLE_H_

#include <string>
#include <string_view>

#include "console/backend.h"
#include "console/fatal_error.h"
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
  // "*Break*" (throws ProgramExit{0}).
  std::string InputLine();
  void Beep();
  // Does nothing for the whole part of count steps.
  void BusyWait(double count);
  // Ends the program in order with exit status 0: throws ProgramExit.
  [[noreturn]] void EndProgram();

  // Prints the fatal error report (with its key wait on an interactive
  // console) and returns the exit status the program ends with.
  int ReportFatal(const FatalError& error);

  Screen& screen() { return screen_; }
  const Screen& screen() const { return screen_; }
  Backend& backend() { return backend_; }

 private:
  Screen screen_;
  Backend& backend_;
};

}  // namespace varnock

#endif  // VARNOCK_CONSOLE_CONSOLE_H_
