#include "app/commands.h"

#include <array>
#include <csignal>
#include <exception>
#include <iostream>
#include <string>

#include "app/command_list.h"
#include "app/command_support.h"
#include "app/options.h"
#include "base/fatal_error.h"

namespace varnock {
namespace {

constexpr std::string_view kHelp =
    "Commands for scripts (settings as above; --config FILE takes precedence):\n"
    "  varnock add --name NAME --access LEVEL --desc TEXT --download DIR [--upload DIR]\n"
    "              [--dry-run] [--force] [--mkdir]\n"
    "      appends the area's block, as the dialogue would, and prints it; values\n"
    "      with a problem are refused (status 1) unless --force is given\n"
    "  varnock list [--colour=auto|always|never]\n"
    "      prints the control file, each line coloured by its keyword\n"
    "  varnock check [--strict] [FILE | -]\n"
    "      reports each problem of the control file (or FILE, - for standard input)\n"
    "      as FILE:LINE: message; status 1 when there are any (with --strict,\n"
    "      warnings too)\n"
    "  varnock set NAME [--name NEW] [--access LEVEL] [--desc TEXT] [--download DIR]\n"
    "              [--upload DIR] [--dry-run] [--force] [--mkdir]\n"
    "      changes the values given of area NAME and no other byte of the file, and\n"
    "      prints the block; --upload '' removes its Upload line; --dry-run prints\n"
    "      the change as a unified diff\n"
    "  varnock remove NAME [--dry-run]\n"
    "      removes the block of area NAME\n"
    "  varnock areas [--json]\n"
    "      prints one line an area: line, name, access, description, download and\n"
    "      upload directory, tab-separated or as JSON Lines\n"
    "\n"
    "Example, an area for each name in a list:\n"
    "  while read -r name desc; do\n"
    "    varnock add --name \"$name\" --access Normal --desc \"$desc\" \\\n"
    "      --download \"/max/file/$name\" --upload /max/file/upload\n"
    "  done < new-areas.txt\n"
    "\n"
    "Example, before the BBS compiles its control file:\n"
    "  varnock check && silt max\n"
    "\n"
    "Example, access level Privil for every area whose name starts with CD:\n"
    "  varnock areas | cut -f2 | grep '^CD' |\n"
    "    while read -r name; do varnock set \"$name\" --access Privil; done\n";

const std::array<const Command*, 6> kCommands = {&kAddCommand,   &kListCommand,
                                                 &kCheckCommand, &kSetCommand,
                                                 &kRemoveCommand, &kAreasCommand};

int Run(const Command& command, std::span<const std::string_view> args, std::ostream& err) {
  // A reader that went away (varnock list | head) is a failed write, not a
  // silent death: each command decides what it means (list stops, add must
  // still tell that it added).
  signal(SIGPIPE, SIG_IGN);
  const OptionsResult parsed = ParseOptions(args, command.options);
  if (parsed.error) return UsageError(err, command.name, *parsed.error, command.usage);
  if (parsed.args.Has("--help")) {
    std::cout << command.usage;
    return 0;
  }
  if (parsed.args.operands.size() > command.max_operands) {
    return UsageError(err, command.name,
                      "unexpected argument '" + parsed.args.operands[command.max_operands] + "'",
                      command.usage);
  }
  try {
    return command.run(parsed.args, err);
  } catch (...) {
    return Failure(err, ToFatalError(std::current_exception()));
  }
}

}  // namespace

std::optional<int> RunCommand(std::span<const std::string_view> args, std::ostream& err) {
  if (args.empty()) return std::nullopt;
  for (const Command* command : kCommands) {
    if (args[0] == command->name) return Run(*command, args.subspan(1), err);
  }
  return std::nullopt;
}

std::string_view CommandsHelp() { return kHelp; }

}  // namespace varnock
