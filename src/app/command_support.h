#ifndef VARNOCK_APP_COMMAND_SUPPORT_H_
#define VARNOCK_APP_COMMAND_SUPPORT_H_

#include <array>
#include <cstddef>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "app/options.h"
#include "areas/control_session.h"
#include "areas/findings.h"
#include "base/fatal_error.h"
#include "config/config.h"
#include "files/make_dirs.h"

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

// One line of a message, written as it is: its caller shows each part
// that is not its own text safely, a path or a typed value with Typed,
// bytes of the control file with Printable.
void Say(std::ostream& err, std::string_view message);

// A path or a value of the command line as it may appear in a message.
std::string Typed(std::string_view text);

// Writes a usage error of command and returns the status for it.
int UsageError(std::ostream& err, std::string_view command, std::string_view message,
               std::string_view usage);

// Writes "varnock: PATH: MESSAGE" for error and returns its status.
int Failure(std::ostream& err, const FatalError& error);

// The settings as the program reads them, without touching the file: a
// missing or unusable one is said in one line, and the built-in values go.
Config LoadSettings(const ParsedArgs& args, std::ostream& err);

// A value the dialogue's line input could not have taken: longer than 255
// bytes, or holding a control character (C1 controls as UTF-8 included).
bool Untypable(std::string_view value);

// The options of a command that takes an area's values (add, set).
inline constexpr std::array<OptionSpec, 10> kAreaValueOptions = {{{"--name", true},
                                                                  {"--access", true},
                                                                  {"--desc", true},
                                                                  {"--download", true},
                                                                  {"--upload", true},
                                                                  {"--dry-run", false},
                                                                  {"--force", false},
                                                                  {"--mkdir", false},
                                                                  {"--config", true},
                                                                  {"--help", false}}};

// Says one finding of the rule set: a problem, or a warning (every problem
// is one when forced). Findings quote values and paths as they were typed.
void SayFinding(std::ostream& err, std::string_view message, bool warning);
void SayFinding(std::ostream& err, const Finding& finding, bool warning);

// Says that field's value cannot be taken (Untypable), if so; true then.
bool RefuseUntypable(std::string_view field, std::string_view value, std::ostream& err);


// Makes the directory where Maximus will look for value (none for an
// empty one), saying each directory made.
void MakeDirectoryOf(std::string_view value, const Config& config, MadeDirectories& made,
                     std::ostream& err);

// "3 problems", "1 warning".
std::string Counted(long count, std::string_view what);

}  // namespace varnock

#endif  // VARNOCK_APP_COMMAND_SUPPORT_H_
