/*
 * Shared groundwork of the scripted commands: it turns parsed arguments into a Target (settings
 * plus control file), reads that file or standard input, and words the messages on err. TargetOf
 * settles the file's name before it reads the settings, because a named file silences the notice
 * about a missing configuration. Helpers that can refuse either set a status or return a bool, and
 * the command ends on it.
 */
#include "app/command_support.h"

#include <unistd.h>

#include "areas/area_rules.h"
#include "base/printable.h"
#include "base/text.h"
#include "base/utf8.h"

namespace varnock {

void Say(std::ostream& err, std::string_view message) { err << message << "\n"; }

std::string Typed(std::string_view text) { return ShownAsTyped(text, Utf8Environment()); }

int UsageError(std::ostream& err, std::string_view command, std::string_view message,
               std::string_view usage) {
  // The message quotes what was typed: an option, an argument.
  Say(err, "varnock " + std::string(command) + ": " + Typed(message));
  err << usage;
  return kUsage;
}

// Path and detail may quote outside text, so both go through Typed; each brings its colon only
// when present. The error's number is returned as a status, which a caller may drop, as add does
// once its area is written.
int Failure(std::ostream& err, const FatalError& error) {
  const std::string path = error.path().empty() ? std::string() : Typed(error.path()) + ": ";
  const std::string detail = error.detail().empty() ? std::string() : ": " + Typed(error.detail());
  Say(err, "varnock: " + path + error.what() + detail);
  return error.number();
}

Settings ReadSettings(const ParsedArgs& args, std::ostream& err, bool notice) {
  const bool named = args.Has("--config") || ConfigPathNamed();
  Settings settings;
  settings.path = args.Has("--config") ? args.Value("--config") : ConfigPath();
  // A path given by option or environment is probed as kNamed, the fallback path only as
  // kLookOnly.
  settings.read = LoadConfig(settings.path, settings.config,
                             named ? ConfigProbe::kNamed : ConfigProbe::kLookOnly);
  if (!settings.read && notice) {
    Say(err, "varnock: no usable configuration file " + Typed(settings.path) +
                 "; using the built-in settings");
  }
  return settings;
}

Config LoadSettings(const ParsedArgs& args, std::ostream& err) {
  return ReadSettings(args, err).config;
}

namespace {

// The name of "-", standard input, in messages.
constexpr std::string_view kStandardInput = "(standard input)";

// The control file named on the command line, empty for none; a usage
// error sets status.
std::string NamedFile(const Command& command, const ParsedArgs& args, std::ostream& err,
                      int& status) {
  const bool operand = command.file_operand && !args.operands.empty();
  if (operand && args.Has("--file")) {
    status =
        UsageError(err, command.name, "FILE and --file name the control file twice", command.usage);
    return {};
  }
  if (!operand && !args.Has("--file")) return {};
  const std::string named = operand ? args.operands[0] : args.Value("--file");
  // An empty name has to be refused here, since an empty result tells TargetOf that no file was
  // named.
  if (named.empty()) {
    status = UsageError(err, command.name, "the control file's name is empty", command.usage);
  } else if (named == "-" && command.writes) {
    status =
        UsageError(err, command.name,
                   "standard input ('-') cannot be changed: name the control file", command.usage);
  }
  return status == 0 ? named : std::string();
}

}  // namespace

std::optional<Target> TargetOf(const Command& command, const ParsedArgs& args, std::ostream& err,
                               int& status) {
  // NamedFile returns its name only while status is 0, so a value left by the caller would lose
  // the name.
  status = 0;
  const std::string named = NamedFile(command, args, err, status);
  if (status != 0) return std::nullopt;
  Settings settings = ReadSettings(args, err, named.empty());
  // The config is moved out here; below, only the read flag and the path of settings are still
  // used.
  Target target{std::move(settings.config), {}, !named.empty(), named == "-"};
  const Config& config = target.config;
  if (command.kind == AreaKind::kMessage) {
    // Only settings really read can refuse: without them, message areas go on as Maximus 3.
    if (settings.read && DialectOf(config.MAXVER) == Dialect::kMaximus2) {
      Say(err, "varnock " + std::string(command.name) +
                   ": message areas are Maximus 3 only, and the settings " + Typed(settings.path) +
                   " give MAXVER 2");
      status = kUsage;
      return std::nullopt;
    }
    target.control.path = config.MessageControlFilePath();
    target.control.dialect = Dialect::kMaximus3;
    target.control.maxdir = config.MAXDIR;
    target.control.maxver = 3;
    target.control.kind = AreaKind::kMessage;
  } else {
    target.control = ControlFileOf(config);
  }
  target.control.maxver_given = settings.read;
  // Replaces the path alone, so dialect and MAXDIR still follow the settings. For "-" the path is
  // just "-", and ControlInput goes by standard_input instead.
  if (!named.empty()) target.control.path = named;
  return target;
}

ControlInput::ControlInput(const Target& target) {
  if (target.standard_input) {
    name_ = kStandardInput;
  } else {
    file_.emplace(target.control.path);
    name_ = Typed(file_->host_path());
  }
}

size_t ControlInput::Read(char* buf, size_t size) {
  if (file_) return file_->Read(buf, size);
  return ReadDescriptor(STDIN_FILENO, buf, size, std::string(kStandardInput), Module::kVarnock);
}

bool Untypable(std::string_view value) {
  if (value.size() > kMaxInputLength) return true;
  // Bytes that are no UTF-8 are code page 437 signs, which the dialogue takes.
  for (size_t at = 0; at < value.size();) {
    const Utf8Char next = DecodeUtf8(value.substr(at));
    if (next.size > 0 && IsControlCode(next.code_point)) return true;
    // A size of 0 marks a byte that is no UTF-8; stepping one byte over it keeps the loop moving
    // and still examines what follows.
    at += next.size == 0 ? 1 : next.size;
  }
  return false;
}

void SayFinding(std::ostream& err, std::string_view message, bool warning) {
  Say(err, std::string("varnock: ") + (warning ? "warning: " : "") + Typed(message));
}

void SayFinding(std::ostream& err, const Finding& finding, bool warning) {
  SayFinding(err, MessageOf(finding), warning);
}

// Says every finding before deciding, so one run shows them all. An empty list, or one wholly
// covered, returns true.
bool ReportProblems(const std::vector<Finding>& problems, bool force, std::string_view what,
                    std::ostream& err) {
  const Accepted accepted{force, {}};
  const Accepted forced{true, {}};
  bool refused = false;
  bool forcible = true;  // --force would write them
  for (const Finding& problem : problems) {
    const bool covered = problem.warning() || accepted.Covers(problem);
    SayFinding(err, problem, covered);
    refused = refused || !covered;
    // The hint about --force needs every finding to be one that force covers. With force already
    // on, a refusal means one is not, so the hint stays away.
    forcible = forcible && forced.Covers(problem);
  }
  if (!refused) return true;
  if (forcible) {
    err << "varnock: nothing written (--force writes " << what << " as given)\n";
  } else {
    err << "varnock: nothing written\n";
  }
  return false;
}

// True means refused, the reverse of ReportProblems. Callers should call it before testing their
// own flag, as add does, or later values go unreported.
bool RefuseUntypable(std::string_view field, std::string_view value, std::ostream& err) {
  if (!Untypable(value)) return false;
  err << "varnock: " << field
      << " holds a control character or more than 255 characters, which the dialogue cannot "
         "take\n";
  return true;
}

void MakeDirectoryOf(std::string_view value, const ControlFile& control, MadeDirectories& made,
                     std::ostream& err) {
  // MessageBaseDirectory gives an empty value for a path without a separator: there is no
  // directory to make.
  if (value.empty()) return;
  for (const std::string& path : made.Make(MaximusDirectory(value, control))) {
    Say(err, "varnock: made directory " + Typed(path));
  }
}

std::string MessageBaseDirectory(std::string_view path, MessageFormat format) {
  const std::string stored = StoredMessagePath(path, format);
  // In this format the stored path is itself the directory; in others its last part names the
  // base. A stored "/max/msg/local" gives "/max/msg/", the separator kept.
  if (format == MessageFormat::kMsg) return stored;
  const size_t slash = stored.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : stored.substr(0, slash + 1);
}

std::string Counted(long count, std::string_view what) {
  // Only 1 is singular: "0 problems", "1 problem", "2 problems". The noun must form its plural
  // with a plain s.
  return std::to_string(count) + " " + std::string(what) + (count == 1 ? "" : "s");
}

}  // namespace varnock
