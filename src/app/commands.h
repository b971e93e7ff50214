#ifndef VARNOCK_APP_COMMANDS_H_
#define VARNOCK_APP_COMMANDS_H_

#include <optional>
#include <ostream>
#include <span>
#include <string_view>

namespace varnock {

// The scripted commands beside the full-screen program: "add", "list" and
// "check". Each reads the settings as the program does (plus --config),
// never shows a screen, waits for no key, deletes no file and leaves the
// terminal's modes alone. Results go to standard output; messages to err,
// as "varnock: ...". Returns the exit status: 0, 1 for refused values or
// problems found, 2 for wrong usage, the error number after a failure;
// nullopt when args do not begin with a command's name.
std::optional<int> RunCommand(std::span<const std::string_view> args, std::ostream& err);

// The commands' part of --help.
std::string_view CommandsHelp();

}  // namespace varnock

#endif  // VARNOCK_APP_COMMANDS_H_
