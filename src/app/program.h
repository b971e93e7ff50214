#ifndef VARNOCK_APP_PROGRAM_H_
#define VARNOCK_APP_PROGRAM_H_

namespace varnock {

class Console;
class FatalError;

// The program cycle: load the settings, show the menu, run the chosen
// action, start over after an added area. Returns the exit status: 0 on
// quit and break, the error number after a fatal error report.
int RunProgram(Console& console);

// The fatal error report; returns the exit status, the error's number,
// even when the report itself fails.
int ReportFailure(Console& console, const FatalError& error);

// Clears the screen and draws the main menu.
void ShowMainMenu(Console& console);

}  // namespace varnock

#endif  // VARNOCK_APP_PROGRAM_H_
