#include "app/program.h"

#include <exception>
#include <string_view>

#include "base/fatal_error.h"
#include "console/console.h"
#include "console/keys.h"
#include "screens/add_area.h"
#include "screens/list_areas.h"
#include "screens/read_config.h"

namespace varnock {
namespace {

// Everything the program keeps between operations; a fresh one is the
// cleared state of every start of the cycle.
struct ProgramState {
  Config config;
  KeyValue menu_choice;
};

bool IsMenuKey(const KeyValue& key) {
  static constexpr std::string_view kMenuKeys = "123QqXx";
  return key.size() == 1 && kMenuKeys.find(key[0]) != std::string_view::npos;
}

// Waits for one of the menu's keys; every other key is dropped unseen.
KeyValue WaitMenuKey(Console& console) {
  for (;;) {
    KeyValue key = console.WaitKey();
    if (IsMenuKey(key)) return key;
  }
}

// The menu and the actions it starts, until an added area asks for a
// fresh start of the cycle.
void RunMenu(Console& console, ProgramState& state) {
  for (;;) {
    ShowMainMenu(console);
    state.menu_choice = WaitMenuKey(console);
    if (state.menu_choice == "1") {
      if (AddArea(console, state.config)) return;
    } else if (state.menu_choice == "2") {
      ListAreas(console, state.config, state.config.ControlFilePath());
    } else {
      console.EndProgram();
    }
  }
}

[[noreturn]] void RunCycle(Console& console) {
  for (;;) {
    ProgramState state;
    ReadConfig(console, state.config);
    RunMenu(console, state);
  }
}

}  // namespace

// The report itself may fail (its key wait meets the end of input): the
// program then still ends with the first error's number.
int ReportFailure(Console& console, const FatalError& error) {
  try {
    return console.ReportFatal(error);
  } catch (...) {
    return error.number();
  }
}

int RunProgram(Console& console) {
  try {
    RunCycle(console);
  } catch (const ProgramExit& exit) {
    return exit.status;
  } catch (...) {
    return ReportFailure(console, ToFatalError(std::current_exception()));
  }
}

void ShowMainMenu(Console& console) {
  console.ClearScreen();
  console.SetColour(2);
  console.PrintLine("Varnock - Maximus File Area Utility");
  console.PrintLine("");
  console.SetColour(1);
  console.PrintLine("1) Add Area");
  console.PrintLine("2) List Areas");
  console.PrintLine("3) Quit");
  console.PrintLine("");
  console.SetColour(5);
  console.PrintText("Please choose an option : ");
}

}  // namespace varnock
