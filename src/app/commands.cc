#include "app/commands.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <iostream>
#include <exception>
#include <string>
#include <vector>

#include "app/options.h"
#include "areas/area_block.h"
#include "areas/area_entry.h"
#include "areas/area_rules.h"
#include "base/fatal_error.h"
#include "config/config.h"
#include "console/terminal.h"
#include "files/append.h"
#include "files/input_file.h"
#include "files/output.h"
#include "listing/list_text.h"

namespace varnock {
namespace {

constexpr int kRefused = 1;
constexpr int kUsage = 2;
// The longest answer the dialogue's line input takes.
constexpr size_t kMaxAnswer = 255;

constexpr std::string_view kAddUsage =
    "usage: varnock add --name NAME --access LEVEL --desc TEXT --download DIR --upload DIR\n"
    "                   [--dry-run] [--force] [--config FILE]\n";
constexpr std::string_view kListUsage =
    "usage: varnock list [--colour=auto|always|never] [--config FILE]\n";

constexpr std::string_view kHelp =
    "Commands for scripts (settings as above; --config FILE takes precedence):\n"
    "  varnock add --name NAME --access LEVEL --desc TEXT --download DIR --upload DIR\n"
    "              [--dry-run] [--force]\n"
    "      appends the area's block, as the dialogue would, and prints it; values\n"
    "      with a problem are refused (status 1) unless --force is given\n"
    "  varnock list [--colour=auto|always|never]\n"
    "      prints the control file, each line coloured by its keyword\n"
    "\n"
    "Example, an area for each name in a list:\n"
    "  while read -r name desc; do\n"
    "    varnock add --name \"$name\" --access Normal --desc \"$desc\" \\\n"
    "      --download \"/max/file/$name\" --upload /max/file/upload\n"
    "  done < new-areas.txt\n";

struct Fields {
  AreaField field;
  std::string_view option;
};

constexpr std::array<Fields, 5> kFieldOptions = {{
    {AreaField::kAreaName, "--name"},
    {AreaField::kAccessLevel, "--access"},
    {AreaField::kDescription, "--desc"},
    {AreaField::kDownloadDir, "--download"},
    {AreaField::kUploadDir, "--upload"},
}};

constexpr std::array<OptionSpec, 9> kAddOptions = {{{"--name", true},
                                                    {"--access", true},
                                                    {"--desc", true},
                                                    {"--download", true},
                                                    {"--upload", true},
                                                    {"--dry-run", false},
                                                    {"--force", false},
                                                    {"--config", true},
                                                    {"--help", false}}};
constexpr std::array<OptionSpec, 4> kListOptions = {
    {{"--colour", true}, {"--color", true}, {"--config", true}, {"--help", false}}};

// Writes a usage error of command and returns the status for it.
int UsageError(std::ostream& err, std::string_view command, std::string_view message,
               std::string_view usage) {
  err << "varnock " << command << ": " << message << "\n" << usage;
  return kUsage;
}

int Failure(std::ostream& err, const FatalError& error) {
  err << "varnock: ";
  if (!error.path().empty()) err << error.path() << ": ";
  err << error.what() << "\n";
  return error.number();
}

// The settings as the program reads them, without touching the file: a
// missing or unusable one is said in one line, and the built-in values go.
Config LoadSettings(const ParsedArgs& args, std::ostream& err) {
  const std::string path = args.Has("--config") ? args.Value("--config") : ConfigPath();
  Config config;
  if (!LoadConfig(path, config, ConfigProbe::kLookOnly)) {
    err << "varnock: no usable configuration file " << (path.empty() ? "(none named)" : path)
        << "; using the built-in settings\n";
  }
  return config;
}

// A value the dialogue's line input could not have taken.
bool Untypable(std::string_view value) {
  return value.size() > kMaxAnswer ||
         std::any_of(value.begin(), value.end(), [](char c) {
           const auto byte = static_cast<unsigned char>(c);
           return byte < 0x20 || byte == 0x7F;
         });
}

int Add(const ParsedArgs& args, std::ostream& err) {
  AreaEntry entry;
  bool refused = false;
  for (const Fields& field : kFieldOptions) {
    if (!args.Has(field.option)) {
      return UsageError(err, "add", "missing option '" + std::string(field.option) + "'",
                        kAddUsage);
    }
    ValueOf(entry, field.field) = args.Value(field.option);
    if (Untypable(ValueOf(entry, field.field))) {
      err << "varnock: " << FieldName(field.field)
          << " holds a control character or more than 255 characters, which the dialogue "
             "cannot take\n";
      refused = true;
    }
  }
  if (refused) return kRefused;
  const Config config = LoadSettings(args, err);
  const bool force = args.Has("--force");
  bool problems = false;
  for (const AreaFinding& finding : CheckArea(entry, config, true)) {
    const bool warning = finding.soft || force;
    err << "varnock: " << (warning ? "warning: " : "") << finding.message << "\n";
    problems = problems || !finding.soft;
  }
  if (problems && !force) {
    err << "varnock: nothing written (--force writes the area as given)\n";
    return kRefused;
  }
  const Dialect dialect = DialectOf(config.MAXVER);
  const std::vector<std::string> lines = BlockLines(entry, dialect);
  const std::string path = config.ControlFilePath();
  const std::string text =
      args.Has("--dry-run")
          ? JoinLines(lines, PlannedLineEnd(path, NewFileLineEnd(dialect)))
          : AppendLines(path, lines, NewFileLineEnd(dialect));
  Output out(STDOUT_FILENO, "standard output");
  out.Write(text);
  out.Flush();
  return 0;
}

bool Utf8Terminal() {
  return TerminalBackend::Utf8Locale(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"),
                                     std::getenv("LANG"));
}

int List(const ParsedArgs& args, std::ostream& err) {
  std::string when = args.Has("--colour") ? args.Value("--colour") : args.Value("--color");
  if (when.empty()) when = "auto";
  if (when != "auto" && when != "always" && when != "never") {
    return UsageError(err, "list", "option '--colour' takes auto, always or never", kListUsage);
  }
  const Config config = LoadSettings(args, err);
  InputFile file(config.ControlFilePath());
  TextStyle style;
  style.colour = when == "always" || (when == "auto" && isatty(STDOUT_FILENO) == 1);
  style.utf8 = Utf8Terminal();
  Output out(STDOUT_FILENO, "standard output");
  WriteListing(file.lines(), config, style, out);
  return 0;
}

struct Command {
  std::string_view name;
  std::span<const OptionSpec> options;
  std::string_view usage;
  size_t max_operands;
  int (*run)(const ParsedArgs& args, std::ostream& err);
};

const std::array<Command, 2> kCommands = {{
    {"add", kAddOptions, kAddUsage, 0, Add},
    {"list", kListOptions, kListUsage, 0, List},
}};

int Run(const Command& command, std::span<const std::string_view> args, std::ostream& err) {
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
  for (const Command& command : kCommands) {
    if (args[0] == command.name) return Run(command, args.subspan(1), err);
  }
  return std::nullopt;
}

std::string_view CommandsHelp() { return kHelp; }

}  // namespace varnock
