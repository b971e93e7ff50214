/*
 * Turns the words of a command line into one run of a scripted command and its exit status.
 * RunCommand looks the first word up in a table of Command records, or hands the rest to the
 * message area table after "msg". Run then parses the remaining words against the chosen record's
 * options and calls that record's run function. Requested help goes to standard output, usage
 * errors and failures to err. An empty optional tells the caller that the words named no command.
 */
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

// Plain text, not built from the Command records: a command or option added to a record must be
// written in here too.
constexpr std::string_view kHelp =
    "Commands for scripts (settings as above; --config FILE takes precedence, and\n"
    "--file FILE names the control file in place of the settings' one):\n"
    "  varnock add --name NAME --access LEVEL --desc TEXT --download DIR [--upload DIR]\n"
    "              [--dry-run] [--force] [--mkdir]\n"
    "      appends the area's block, as the dialogue would, and prints it; values\n"
    "      with a problem are refused (status 1) unless --force is given\n"
    "  varnock list [--colour=auto|always|never] [FILE | -]\n"
    "      prints the control file (or FILE, - for standard input), each line\n"
    "      coloured by its keyword\n"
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
    "  varnock areas [--json] [FILE | -]\n"
    "      prints one line an area: line, name, access, description, download and\n"
    "      upload directory, tab-separated or as JSON Lines\n"
    "\n"
    "The message areas of Maximus 3 (MSGCTL in MAXDIR, MSGAREA.CTL without it), with\n"
    "the same options and statuses:\n"
    "  varnock msg add --name NAME --access LEVEL --desc TEXT --path PATH\n"
    "                  [--style WORDS] [--tag TAG] [--origin 'PRIMARY SEENBY TEXT']\n"
    "                  [--renum-max N] [--renum-days N] [--dry-run] [--force] [--mkdir]\n"
    "      appends the message area's block; --style takes the Style words in one\n"
    "      argument ('Squish Echo Pub'), --mkdir makes the base's directory\n"
    "  varnock msg set NAME [--name NEW] [the values of msg add] [--dry-run] [--force]\n"
    "                  [--mkdir]\n"
    "      changes the values given; --style replaces every Style line with one, and\n"
    "      '' of --style, --tag, --origin, --renum-max or --renum-days removes it\n"
    "  varnock msg remove NAME [--dry-run]\n"
    "      removes the block of message area NAME\n"
    "  varnock msg areas [--json] [FILE | -]\n"
    "      prints one line an area: line, name, access, description, path, style\n"
    "      (the words Maximus applies), tag and origin\n"
    "  varnock msg list [--colour=auto|always|never] [FILE | -]\n"
    "      prints the message areas' control file coloured by keyword\n"
    "  varnock msg check [--strict] [FILE | -]\n"
    "      reports each problem of the message areas' control file\n"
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
    "    while read -r name; do varnock set \"$name\" --access Privil; done\n"
    "\n"
    "Example, an echomail area in a Squish base, then the check of the file:\n"
    "  varnock msg add --name Sysops --access Normal --desc 'Sysops of the net' \\\n"
    "    --tag SYSOPS --path /max/msg/sysops --style 'Squish Echo Pub' --mkdir &&\n"
    "    varnock msg check\n";

// The message areas' commands, after "msg".
constexpr std::string_view kMessageUsage =
    "usage: varnock msg add|list|check|set|remove|areas ... (see varnock --help)\n";

// The size is written out and must match the list: a larger one would leave null pointers at the
// end, which the lookup loops dereference.
const std::array<const Command*, 6> kCommands = {&kAddCommand, &kListCommand,   &kCheckCommand,
                                                 &kSetCommand, &kRemoveCommand, &kAreasCommand};
// These records carry the "msg " prefix in their names, so messages show the full command; the
// lookup strips it before comparing.
const std::array<const Command*, 6> kMessageCommands = {
    &kMessageAddCommand, &kMessageListCommand,   &kMessageCheckCommand,
    &kMessageSetCommand, &kMessageRemoveCommand, &kMessageAreasCommand};

// Parsing, help and the operand limit are settled here, so a run function starts with known
// options and at most max_operands operands.
int Run(const Command& command, std::span<const std::string_view> args, std::ostream& err) {
  // A reader that went away (varnock list | head) is a failed write, not a
  // silent death: each command decides what it means (list stops, add must
  // still tell that it added).
  signal(SIGPIPE, SIG_IGN);
  // Parsing comes before the test for --help, so an option error beside --help is still reported
  // as wrong usage.
  const OptionsResult parsed = ParseOptions(args, command.options);
  if (parsed.error) return UsageError(err, command.name, *parsed.error, command.usage);
  if (parsed.args.Has("--help")) {
    std::cout << command.usage;
    return 0;
  }
  // Only the upper limit is checked; a missing operand is for the command to report. With
  // max_operands 1 and the operands "A B", the message names operands[1], "B", the first one too
  // many.
  if (parsed.args.operands.size() > command.max_operands) {
    return UsageError(err, command.name,
                      "unexpected argument '" + parsed.args.operands[command.max_operands] + "'",
                      command.usage);
  }
  try {
    // The record goes along because one function can serve two commands: Set runs both "set" and
    // "msg set" and tells them apart by its kind.
    return command.run(command, parsed.args, err);
  } catch (...) {
    // Whatever the command throws ends as one message and a status.
    return Failure(err, ToFatalError(std::current_exception()));
  }
}

// "varnock msg COMMAND ...": args after "msg".
int RunMessageCommand(std::span<const std::string_view> args, std::ostream& err) {
  // Must come first, since args[0] does not exist in an empty span.
  if (args.empty()) return UsageError(err, "msg", "missing command", kMessageUsage);
  if (args[0] == "--help") {
    std::cout << kMessageUsage;
    return 0;
  }
  for (const Command* command : kMessageCommands) {
    // For "msg add" the space is at 3, so the comparison takes "add" from position 4.
    if (command->name.substr(command->name.find(' ') + 1) == args[0]) {
      return Run(*command, args.subspan(1), err);
    }
  }
  // "msg" has already claimed the line, so an unknown word is a usage error here, not an empty
  // optional.
  return UsageError(err, "msg", "unknown command '" + std::string(args[0]) + "'", kMessageUsage);
}

}  // namespace

std::optional<int> RunCommand(std::span<const std::string_view> args, std::ostream& err) {
  if (args.empty()) return std::nullopt;
  if (args[0] == "msg") return RunMessageCommand(args.subspan(1), err);
  for (const Command* command : kCommands) {
    // The whole word must match, case included; the command gets only what follows it.
    if (args[0] == command->name) return Run(*command, args.subspan(1), err);
  }
  return std::nullopt;
}

// The view stays valid for the whole run, as it refers to a string literal.
std::string_view CommandsHelp() { return kHelp; }

}  // namespace varnock
