#ifndef VARNOCK_APP_COMMAND_LINE_H_
#define VARNOCK_APP_COMMAND_LINE_H_

#include <optional>
#include <ostream>
#include <span>
#include <string_view>

namespace varnock {

// The program's version, such as "1.0.0".
std::string_view Version();

// The command line: "--help" and "--version" print to out and give status
// 0, anything else prints a usage line to err and gives 2. No arguments
// give nullopt: the program runs.
std::optional<int> HandleArguments(std::span<const std::string_view> args, std::ostream& out,
                                   std::ostream& err);

}  // namespace varnock

#endif  // VARNOCK_APP_COMMAND_LINE_H_
