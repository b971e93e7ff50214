/*
 * Runs the program in one of two ways: the arguments settle everything and give an exit status at
 * once, or the console is started for the menu cycle.
 */
#include <unistd.h>

#include <iostream>
#include <string_view>
#include <vector>

#include "app/command_line.h"
#include "app/commands.h"
#include "app/program.h"
#include "console/console.h"
#include "console/terminal.h"
#include "files/standard_streams.h"

int main(int argc, char** argv) {
  // Without all three, a file opened later could take the place of one.
  if (!varnock::FillStandardStreams()) return varnock::error::kTooManyFiles;
  std::vector<std::string_view> args(argv + 1, argv + argc);
  if (auto status = varnock::RunCommand(args, std::cerr)) return *status;
  if (auto status = varnock::HandleArguments(args, std::cout, std::cerr)) return *status;

  varnock::TerminalBackend backend(STDIN_FILENO, STDOUT_FILENO);
  varnock::Console console(backend);
  int status = 0;
  try {
    // Start is inside the try so that a FatalError from it is reported too.
    backend.Start();
    status = varnock::RunProgram(console);
  } catch (const varnock::FatalError& error) {
    status = varnock::ReportFailure(console, error);
  }
  // Stop waits until a failure has been reported on the console.
  backend.Stop();
  return status;
}
