/*
 * Answers the command lines that need no area work: help, the version, and a usage line for the
 * rest. The optional result steers the caller: a status ends the run, nullopt lets the full-screen
 * program start.
 */
#include "app/command_line.h"

#include "app/commands.h"

namespace varnock {
namespace {

constexpr std::string_view kUsage =
    "usage: varnock [--help | --version]\n"
    "       varnock add|list|check|set|remove|areas ... (see varnock --help)\n"
    "       varnock msg add|list|check|set|remove|areas ...\n";

constexpr std::string_view kHelp =
    "varnock - Maximus File Area Utility\n"
    "\n"
    "Adds file areas to the Maximus control file FILEAREA.CTL through a\n"
    "dialogue, and lists that file coloured by keyword. It runs full-screen\n"
    "in an 80x25 text console and is driven from the keyboard alone.\n"
    "\n"
    "Start it without arguments, in the BBS directory that holds VARNOCK.CFG,\n"
    "or from anywhere with the environment variable VCFG naming that file:\n"
    "\n"
    "  VCFG=/var/max/varnock.cfg varnock\n"
    "\n"
    "Without a usable configuration file it shows a notice and runs with its\n"
    "defaults (control file C:\\MAX\\FILEAREA.CTL, that is /MAX/FILEAREA.CTL).\n"
    "\n"
    "Options:\n"
    "  --help     show this text\n"
    "  --version  show the version\n"
    "\n";

}  // namespace

std::string_view Version() { return VARNOCK_VERSION; }

std::optional<int> HandleArguments(std::span<const std::string_view> args, std::ostream& out,
                                   std::ostream& err) {
  if (args.empty()) return std::nullopt;
  // The option counts only when it stands alone: "--help --version" matches neither test and ends
  // at the usage line with status 2.
  if (args.size() == 1 && args[0] == "--help") {
    out << kHelp << CommandsHelp();
    return 0;
  }
  if (args.size() == 1 && args[0] == "--version") {
    out << "varnock " << Version() << "\n";
    return 0;
  }
  // No command word is known here, so "add" would get the usage line too: commands have to be
  // picked out before this call.
  err << kUsage;
  return 2;
}

}  // namespace varnock
