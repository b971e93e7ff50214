#ifndef VARNOCK_CONFIG_CONFIG_H_
#define VARNOCK_CONFIG_CONFIG_H_

#include <cstdint>
#include <string>

namespace varnock {

// The program-wide settings. All fields are empty or 0 before ReadConfig;
// after it every one is in its range. The names are the configuration keys.
struct Config {
  std::string MAXDIR;   // upper case, ends in "\"
  int16_t MAXVER = 0;   // 2 or 3
  std::string FILECTL;  // upper case, not empty
  float CONTSPEED = 0;  // 1000 to 50000 busy-wait steps per listed line
  float MORE = 0;       // 1 pages, 0 scrolls continuously
  int16_t COLOUR1 = 0;  // listing colours 1 to 15: area lines
  int16_t COLOUR2 = 0;  // file access
  int16_t COLOUR3 = 0;  // file information
  int16_t COLOUR4 = 0;  // download
  int16_t COLOUR5 = 0;  // upload
  int16_t COLOUR6 = 0;  // area end
  int16_t COLOUR7 = 0;  // comments
  std::string MSGCTL;   // upper case, not empty: the message areas' control file

  // The control file: MAXDIR followed directly by FILECTL.
  std::string ControlFilePath() const { return MAXDIR + FILECTL; }
  // The message areas' control file: MAXDIR followed directly by MSGCTL.
  std::string MessageControlFilePath() const { return MAXDIR + MSGCTL; }

  bool operator==(const Config&) const = default;
};

// The configuration file's path: the value of VCFG, or "Varnock.Cfg" when
// that is unset or empty.
std::string ConfigPath();
// Whether VCFG names the configuration file (is set and not empty).
bool ConfigPathNamed();

// How the configuration file is probed: as the full-screen program does
// (ProbeFile, which deletes an empty file), or changing nothing (LookAtFile,
// for scripts). kNamed, for a file the user named to a script: changing
// nothing, no name rules, and a file that is missing, unreadable or not a
// regular file throws its file error rather than leaving the built-in
// settings to a typing mistake; so does one without a line (empty, or a
// Ctrl-Z first): "Input past end of file". It is opened as named, not
// upper-cased.
enum class ConfigProbe { kProbe, kLookOnly, kNamed };

// Fills config (expected cleared): probes path (upper-casing it), reads the
// file when it has content, then forces every setting into its range.
// Returns whether a usable file was read. Failures throw FatalError
// ("Overflow", the probe's file errors, those of opening a named file).
bool LoadConfig(std::string path, Config& config, ConfigProbe probe = ConfigProbe::kProbe);

// What the lines of one file read so far mean for the next ones.
struct ConfigLineState {
  // Once a "MORE=" line has come, only "MORE=" lines change MORE: the last
  // one decides. Before that, every line but a comment sets MORE to 1.
  bool more_seen = false;
};

// Applies one line of a configuration file to config (the key tests), the
// lines of a file in order with one state. A number too large for its
// setting throws FatalError "Overflow".
void ApplyConfigLine(const std::string& raw_line, Config& config, ConfigLineState& state);
// Forces every setting into its range.
void ApplyBounds(Config& config);

}  // namespace varnock

#endif  // VARNOCK_CONFIG_CONFIG_H_
