#include "config/config.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "base/fatal_error.h"
#include "base/text.h"
#include "config/number.h"
#include "config/probe.h"
#include "files/input_file.h"
#include "files/line_reader.h"

namespace varnock {
namespace {

constexpr std::string_view kDefaultPath = "Varnock.Cfg";

struct ColourKey {
  std::string_view key;
  int16_t Config::*field;
  int16_t replacement;
};

constexpr ColourKey kColourKeys[] = {
    {"COLOUR1=", &Config::COLOUR1, 9},  {"COLOUR2=", &Config::COLOUR2, 10},
    {"COLOUR3=", &Config::COLOUR3, 11}, {"COLOUR4=", &Config::COLOUR4, 12},
    {"COLOUR5=", &Config::COLOUR5, 13}, {"COLOUR6=", &Config::COLOUR6, 14},
    {"COLOUR7=", &Config::COLOUR7, 7},
};

// Upper case (a to z only), blanks removed from both ends; tabs stay.
std::string Normalise(std::string_view raw_line) {
  const size_t first = raw_line.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const size_t last = raw_line.find_last_not_of(' ');
  return AsciiUpper(raw_line.substr(first, last - first + 1));
}

// The rest of line when it begins with key.
std::optional<std::string_view> ValueOf(std::string_view line, std::string_view key) {
  if (!line.starts_with(key)) return std::nullopt;
  return line.substr(key.size());
}

// Reads the file's lines into config; returns whether it held any.
bool ReadConfigFile(const std::string& path, Config& config) {
  InputFile file(path);
  LineReader& lines = file.lines();
  if (lines.AtEnd()) return false;
  ConfigLineState state;
  std::string line;
  try {
    while (!lines.AtEnd() && lines.ReadLine(line)) ApplyConfigLine(line, config, state);
  } catch (FatalError& error) {
    if (error.path().empty()) error.set_path(file.host_path());  // an "Overflow"
    throw;
  }
  return true;
}

bool ReadProbedFile(std::string& path, Config& config, ConfigProbe probe) {
  const int16_t answer = probe == ConfigProbe::kProbe ? ProbeFile(path) : LookAtFile(path);
  if (answer != probe::kHasContent) return false;
  ReadConfigFile(path, config);  // a file of a Ctrl-Z alone has content all the same
  return true;
}

// A named file is the file of that name (letter case sought only where no
// entry has the name as given), and one without a line is no settings
// file: reading it meets its end at once. Its errors name it as given,
// which the user knows.
bool ReadNamedFile(const std::string& path, Config& config) {
  if (path.empty()) throw FatalError(error::kBadFileName);
  try {
    if (!ReadConfigFile(path, config)) {
      throw FatalError(error::kInputPastEnd)
          .set_detail("the settings file is empty; nothing read or written");
    }
    return true;
  } catch (FatalError& error) {
    error.set_path(path);
    throw;
  }
}

}  // namespace

std::string ConfigPath() {
  return ConfigPathNamed() ? std::getenv("VCFG") : std::string(kDefaultPath);
}

bool ConfigPathNamed() {
  const char* value = std::getenv("VCFG");
  return value != nullptr && *value != '\0';
}

bool LoadConfig(std::string path, Config& config, ConfigProbe probe) {
  const bool usable = probe == ConfigProbe::kNamed ? ReadNamedFile(path, config)
                                                   : ReadProbedFile(path, config, probe);
  ApplyBounds(config);
  return usable;
}

void ApplyConfigLine(const std::string& raw_line, Config& config, ConfigLineState& state) {
  const std::string line = Normalise(raw_line);
  if (line.starts_with('\'')) return;
  if (auto value = ValueOf(line, "MAXDIR=")) config.MAXDIR = *value;
  if (auto value = ValueOf(line, "MAXVER=")) config.MAXVER = RoundToInteger(ReadNumber(*value));
  if (auto value = ValueOf(line, "FILECTL=")) config.FILECTL = *value;
  if (auto value = ValueOf(line, "MSGCTL=")) config.MSGCTL = *value;
  if (auto value = ValueOf(line, "CONTSPEED=")) config.CONTSPEED = ToSingle(ReadNumber(*value));
  for (const ColourKey& colour : kColourKeys) {
    if (auto value = ValueOf(line, colour.key)) {
      config.*colour.field = RoundToInteger(ReadNumber(*value));
    }
  }
  if (auto value = ValueOf(line, "MORE=")) {
    state.more_seen = true;
    config.MORE = value->starts_with('N') ? 0 : 1;
  } else if (!state.more_seen) {
    config.MORE = 1;
  }
}

void ApplyBounds(Config& config) {
  if (config.MAXDIR.empty()) config.MAXDIR = "C:\\MAX\\";
  if (config.MAXVER < 2 || config.MAXVER > 3) config.MAXVER = 2;
  if (!config.MAXDIR.ends_with('\\')) config.MAXDIR += '\\';
  if (config.FILECTL.empty()) config.FILECTL = "FILEAREA.CTL";
  if (config.MSGCTL.empty()) config.MSGCTL = "MSGAREA.CTL";
  // Written so that a NaN is replaced too.
  if (!(config.CONTSPEED >= 1000 && config.CONTSPEED <= 50000)) config.CONTSPEED = 20000;
  if (config.MORE != 0 && config.MORE != 1) config.MORE = 1;
  for (const ColourKey& colour : kColourKeys) {
    int16_t& field = config.*colour.field;
    if (field < 1 || field > 15) field = colour.replacement;
  }
}

}  // namespace varnock
