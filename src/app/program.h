#ifndef VARNOCK_APP_PROGRAM_H_
#define VARNOCK_APP_PROGRAM_H_

namespace varnock {

class Console;

// The program cycle: load the settings, show the menu, run the chosen
// action, start over after an added area. Returns the exit status: 0 on
// quit and break, the error number after a fatal error report.
int RunProgram(Console& console);

// Clears the screen and draws the main menu.
void ShowMainMenu(Console& console);

}  // namespace varnock

#endif  // VARNOCK_APP_PROGRAM_H_
