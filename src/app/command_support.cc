#include "app/command_support.h"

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

int Failure(std::ostream& err, const FatalError& error) {
  const std::string path = error.path().empty() ? std::string() : Typed(error.path()) + ": ";
  const std::string detail = error.detail().empty() ? std::string() : ": " + Typed(error.detail());
  Say(err, "varnock: " + path + error.what() + detail);
  return error.number();
}

Config LoadSettings(const ParsedArgs& args, std::ostream& err) {
  const bool named = args.Has("--config") || ConfigPathNamed();
  const std::string path = args.Has("--config") ? args.Value("--config") : ConfigPath();
  Config config;
  if (!LoadConfig(path, config, named ? ConfigProbe::kNamed : ConfigProbe::kLookOnly)) {
    Say(err, "varnock: no usable configuration file " + Typed(path) +
                 "; using the built-in settings");
  }
  return config;
}

bool Untypable(std::string_view value) {
  if (value.size() > kMaxInputLength) return true;
  // Bytes that are no UTF-8 are code page 437 signs, which the dialogue takes.
  for (size_t at = 0; at < value.size();) {
    const Utf8Char next = DecodeUtf8(value.substr(at));
    if (next.size > 0 && IsControlCode(next.code_point)) return true;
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

bool RefuseUntypable(std::string_view field, std::string_view value, std::ostream& err) {
  if (!Untypable(value)) return false;
  err << "varnock: " << field
      << " holds a control character or more than 255 characters, which the dialogue cannot "
         "take\n";
  return true;
}

void MakeDirectoryOf(std::string_view value, const Config& config, MadeDirectories& made,
                     std::ostream& err) {
  if (value.empty()) return;
  for (const std::string& path : made.Make(MaximusDirectory(value, ControlFileOf(config)))) {
    Say(err, "varnock: made directory " + Typed(path));
  }
}

std::string Counted(long count, std::string_view what) {
  return std::to_string(count) + " " + std::string(what) + (count == 1 ? "" : "s");
}

}  // namespace varnock
