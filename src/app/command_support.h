#ifndef VARNOCK_APP_COMMAND_SUPPORT_H_
#define VARNOCK_APP_COMMAND_SUPPORT_H_

#include <array>
#include <cstddef>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/options.h"
#include "areas/control_file.h"
#include "areas/control_kind.h"
#include "areas/control_session.h"
#include "areas/findings.h"
#include "areas/message_style.h"
#include "areas/scanner.h"
#include "base/fatal_error.h"
#include "config/config.h"
#include "files/input_file.h"
#include "files/make_dirs.h"

namespace varnock {

// What the scripted commands share: their statuses, their messages on
// standard error, and the settings they read.
constexpr int kRefused = 1;  // values refused, problems found
constexpr int kUsage = 2;    // wrong usage

// One scripted command: "varnock NAME ...", "varnock msg NAME ...".
struct Command {
  std::string_view name;  // as messages name it: "add", "msg add"
  std::span<const OptionSpec> options;
  std::string_view usage;
  size_t max_operands;
  int (*run)(const Command& command, const ParsedArgs& args, std::ostream& err);
  AreaKind kind = AreaKind::kFile;  // the control file it works on
  // Whether its operand names the control file, "-" standard input (check,
  // list, areas); else the control file is the settings' or --file's.
  bool file_operand = false;
  // Whether it writes the control file (add, set, remove): no standard input.
  bool writes = false;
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
// missing or unusable one is said in one line (unless notice is false),
// and the built-in values go.
struct Settings {
  Config config;
  std::string path;   // the settings file's, as given
  bool read = false;  // a usable settings file was read
};
Settings ReadSettings(const ParsedArgs& args, std::ostream& err, bool notice = true);
Config LoadSettings(const ParsedArgs& args, std::ostream& err);

// What a command works on: the settings, and the control file of its kind
// (the settings' MAXDIR with FILECTL, or with MSGCTL for message areas,
// always read as Maximus 3), or the one that --file or the command's FILE
// operand names in its place.
struct Target {
  Config config;
  ControlFile control;
  bool named = false;           // by --file or the FILE operand
  bool standard_input = false;  // the file named is "-"
};

// The target of command, or nullopt with the status to end with (2, each
// said): wrong usage (FILE and --file together, an empty name, "-" for a
// command that writes) and, for message areas, settings read that give
// MAXVER 2. With the control file named, a missing settings file is not
// said.
std::optional<Target> TargetOf(const Command& command, const ParsedArgs& args, std::ostream& err,
                               int& status);

// The control file a command reads: the target's file, or standard input.
class ControlInput {
 public:
  explicit ControlInput(const Target& target);
  // Up to size bytes, 0 at the end; a read error throws FatalError.
  size_t Read(char* buf, size_t size);
  Scanner::ReadFn Reader() {
    return [this](char* buf, size_t size) { return Read(buf, size); };
  }
  // The file as messages name it: its path as typed, "(standard input)".
  const std::string& name() const { return name_; }

 private:
  std::optional<InputFile> file_;
  std::string name_;
};

// A value the dialogue's line input could not have taken: longer than 255
// bytes, or holding a control character (C1 controls as UTF-8 included).
bool Untypable(std::string_view value);

// The options of a command that takes an area's values (add, set): each
// option of the kind's rows, then these.
inline constexpr std::array<OptionSpec, 6> kChangeOptions = {{{"--dry-run", false},
                                                              {"--force", false},
                                                              {"--mkdir", false},
                                                              {"--config", true},
                                                              {"--file", true},
                                                              {"--help", false}}};
inline constexpr std::array<OptionSpec, 11> kAreaValueOptions = {{{"--name", true},
                                                                  {"--access", true},
                                                                  {"--desc", true},
                                                                  {"--download", true},
                                                                  {"--upload", true},
                                                                  kChangeOptions[0],
                                                                  kChangeOptions[1],
                                                                  kChangeOptions[2],
                                                                  kChangeOptions[3],
                                                                  kChangeOptions[4],
                                                                  kChangeOptions[5]}};
inline constexpr std::array<OptionSpec, 15> kMessageValueOptions = {{{"--name", true},
                                                                     {"--access", true},
                                                                     {"--desc", true},
                                                                     {"--path", true},
                                                                     {"--style", true},
                                                                     {"--tag", true},
                                                                     {"--origin", true},
                                                                     {"--renum-max", true},
                                                                     {"--renum-days", true},
                                                                     kChangeOptions[0],
                                                                     kChangeOptions[1],
                                                                     kChangeOptions[2],
                                                                     kChangeOptions[3],
                                                                     kChangeOptions[4],
                                                                     kChangeOptions[5]}};

// Says one finding of the rule set: a problem, or a warning (every problem
// is one when forced). Findings quote values and paths as they were typed.
void SayFinding(std::ostream& err, std::string_view message, bool warning);
void SayFinding(std::ostream& err, const Finding& finding, bool warning);

// Says each of problems, as a warning where it is one or where --force
// (force) covers it (Accepted::Covers); false when any is left that refuses
// the write, and then says that nothing was written and, where --force would
// cover them all, that it writes what ("the area", "the values") as given.
bool ReportProblems(const std::vector<Finding>& problems, bool force, std::string_view what,
                    std::ostream& err);

// Says that field's value cannot be taken (Untypable), if so; true then.
bool RefuseUntypable(std::string_view field, std::string_view value, std::ostream& err);

// Makes the directory where Maximus will look for value (none for an
// empty one), saying each directory made.
void MakeDirectoryOf(std::string_view value, const ControlFile& control, MadeDirectories& made,
                     std::ostream& err);

// The directory that holds the message base path names as Maximus stores
// it in format (StoredMessagePath): a Squish base's directory part (empty
// for none), a *.MSG area's path itself.
std::string MessageBaseDirectory(std::string_view path, MessageFormat format);

// "3 problems", "1 warning".
std::string Counted(long count, std::string_view what);

}  // namespace varnock

#endif  // VARNOCK_APP_COMMAND_SUPPORT_H_
