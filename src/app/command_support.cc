#include "app/command_support.h"

#include <algorithm>

#include "base/printable.h"
#include "base/text.h"

namespace varnock {

void Say(std::ostream& err, std::string_view message) {
  err << Printable(message, Utf8Environment()) << "\n";
}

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

Config LoadSettings(const ParsedArgs& args, std::ostream& err) {
  const std::string path = args.Has("--config") ? args.Value("--config") : ConfigPath();
  Config config;
  if (!LoadConfig(path, config, ConfigProbe::kLookOnly)) {
    Say(err, "varnock: no usable configuration file " + (path.empty() ? "(none named)" : path) +
                 "; using the built-in settings");
  }
  return config;
}

bool Untypable(std::string_view value) {
  return value.size() > kMaxInputLength ||
         std::any_of(value.begin(), value.end(), [](char c) {
           const auto byte = static_cast<unsigned char>(c);
           return byte < 0x20 || byte == 0x7F;
         });
}

std::string Counted(long count, std::string_view what) {
  return std::to_string(count) + " " + std::string(what) + (count == 1 ? "" : "s");
}

}  // namespace varnock
