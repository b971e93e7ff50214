#include "app/commands.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "app/options.h"
#include "areas/area_block.h"
#include "areas/area_entry.h"
#include "areas/area_rules.h"
#include "areas/control_check.h"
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
constexpr std::string_view kCheckUsage =
    "usage: varnock check [--strict] [--config FILE] [FILE | -]\n";

constexpr std::string_view kHelp =
    "Commands for scripts (settings as above; --config FILE takes precedence):\n"
    "  varnock add --name NAME --access LEVEL --desc TEXT --download DIR --upload DIR\n"
    "              [--dry-run] [--force]\n"
    "      appends the area's block, as the dialogue would, and prints it; values\n"
    "      with a problem are refused (status 1) unless --force is given\n"
    "  varnock list [--colour=auto|always|never]\n"
    "      prints the control file, each line coloured by its keyword\n"
    "  varnock check [--strict] [FILE | -]\n"
    "      reports each problem of the control file (or FILE, - for standard input)\n"
    "      as FILE:LINE: message; status 1 when there are any (with --strict,\n"
    "      warnings too)\n"
    "\n"
    "Example, an area for each name in a list:\n"
    "  while read -r name desc; do\n"
    "    varnock add --name \"$name\" --access Normal --desc \"$desc\" \\\n"
    "      --download \"/max/file/$name\" --upload /max/file/upload\n"
    "  done < new-areas.txt\n"
    "\n"
    "Example, before the BBS compiles its control file:\n"
    "  varnock check && silt max\n";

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
constexpr std::array<OptionSpec, 3> kCheckOptions = {
    {{"--strict", false}, {"--config", true}, {"--help", false}}};

bool Utf8Terminal() {
  return TerminalBackend::Utf8Locale(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"),
                                     std::getenv("LANG"));
}

// One line of a message, its bytes shown as signs: it may hold bytes of a
// file (names, paths, words), and none may act on the terminal.
void Say(std::ostream& err, std::string_view message) {
  err << Printable(message, Utf8Terminal()) << "\n";
}

// Writes a usage error of command and returns the status for it.
int UsageError(std::ostream& err, std::string_view command, std::string_view message,
               std::string_view usage) {
  Say(err, "varnock " + std::string(command) + ": " + std::string(message));
  err << usage;
  return kUsage;
}

int Failure(std::ostream& err, const FatalError& error) {
  const std::string path = error.path().empty() ? std::string() : error.path() + ": ";
  const std::string detail = error.detail().empty() ? std::string() : ": " + error.detail();
  Say(err, "varnock: " + path + error.what() + detail);
  return error.number();
}

// The settings as the program reads them, without touching the file: a
// missing or unusable one is said in one line, and the built-in values go.
Config LoadSettings(const ParsedArgs& args, std::ostream& err) {
  const std::string path = args.Has("--config") ? args.Value("--config") : ConfigPath();
  Config config;
  if (!LoadConfig(path, config, ConfigProbe::kLookOnly)) {
    Say(err, "varnock: no usable configuration file " + (path.empty() ? "(none named)" : path) +
                 "; using the built-in settings");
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
    Say(err, std::string("varnock: ") + (warning ? "warning: " : "") + finding.message);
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

std::string Counted(long count, std::string_view what) {
  return std::to_string(count) + " " + std::string(what) + (count == 1 ? "" : "s");
}

// The name the check gives standard input, for "-".
constexpr std::string_view kStandardInput = "(standard input)";

// Checks what read gives, reporting each finding as "name:LINE: message".
int CheckRead(const Scanner::ReadFn& read, const std::string& name, const Config& config,
              bool strict, std::ostream& err) {
  const bool utf8 = Utf8Terminal();
  Output out(STDOUT_FILENO, "standard output");
  const CheckCounts counts = CheckControlFile(read, config, [&](const CheckFinding& finding) {
    out.Write(Printable(name + ":" + std::to_string(finding.line) + ": " +
                            (finding.warning ? "warning: " : "") + finding.message,
                        utf8));
    out.Write('\n');
  });
  out.Flush();
  if (counts.problems == 0 && counts.warnings == 0) {
    Say(err, "varnock: " + name + ": no problems");
  } else {
    Say(err, "varnock: " + name + ": " + Counted(counts.problems, "problem") + ", " +
                 Counted(counts.warnings, "warning"));
  }
  const bool failed = counts.problems > 0 || (strict && counts.warnings > 0);
  return failed ? kRefused : 0;
}

int Check(const ParsedArgs& args, std::ostream& err) {
  const Config config = LoadSettings(args, err);
  const bool strict = args.Has("--strict");
  if (!args.operands.empty() && args.operands[0] == "-") {
    const std::string name(kStandardInput);
    const auto read = [&name](char* buf, size_t size) {
      return ReadDescriptor(STDIN_FILENO, buf, size, name, Module::kVarnock);
    };
    return CheckRead(read, name, config, strict, err);
  }
  InputFile file(args.operands.empty() ? config.ControlFilePath() : args.operands[0]);
  const auto read = [&file](char* buf, size_t size) { return file.Read(buf, size); };
  return CheckRead(read, file.host_path(), config, strict, err);
}

struct Command {
  std::string_view name;
  std::span<const OptionSpec> options;
  std::string_view usage;
  size_t max_operands;
  int (*run)(const ParsedArgs& args, std::ostream& err);
};

const std::array<Command, 3> kCommands = {{
    {"add", kAddOptions, kAddUsage, 0, Add},
    {"list", kListOptions, kListUsage, 0, List},
    {"check", kCheckOptions, kCheckUsage, 1, Check},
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
