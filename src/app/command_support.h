#ifndef VARNOCK_APP_COMMAND_SUPPORT_H_
#define VARNOCK_APP_COMMAND_SUPPORT_H_

#include <cstddef>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "app/options.h"
#include "base/fatal_error.h"
#include "config/config.h"

namespace varnock {

// What the scripted commands share: their statuses, their messages on
// standard error, and the settings they read.
constexpr int kRefused = 1;  // values refused, problems found
constexpr int kUsage = 2;    // wrong usage

// One scripted command: "varnock NAME ...".
struct Command {
  std::string_view name;
  std::span<const OptionSpec> options;
  std::string_view usage;
  size_t max_operands;
  int (*run)(const ParsedArgs& args, std::ostream& err);
};

// One line of a message, its bytes shown as signs: it may hold bytes of a
// file (names, paths, words), and none may act on the terminal.
void Say(std::ostream& err, std::string_view message);

// Writes a usage error of command and returns the status for it.
int UsageError(std::ostream& err, std::string_view command, std::string_view message,
               std::string_view usage);

// Writes "varnock: PATH: MESSAGE" for error and returns its status.
int Failure(std::ostream& err, const FatalError& error);

// The settings as the program reads them, without touching the file: a
// missing or unusable one is said in one line, and the built-in values go.
Config LoadSettings(const ParsedArgs& args, std::ostream& err);

// A value the dialogue's line input could not have taken.
bool Untypable(std::string_view value);

// "3 problems", "1 warning".
std::string Counted(long count, std::string_view what);

}  // namespace varnock

#endif  // VARNOCK_APP_COMMAND_SUPPORT_H_
