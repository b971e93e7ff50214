#ifndef VARNOCK_TESTS_SUPPORT_CONFIG_VALUES_H_
#define VARNOCK_TESTS_SUPPORT_CONFIG_VALUES_H_

#include <cstdint>
#include <ostream>
#include <string>

#include "config/config.h"

namespace varnock {

inline void PrintTo(const Config& c, std::ostream* os) {
  *os << "{MAXDIR \"" << c.MAXDIR << "\", MAXVER " << c.MAXVER << ", FILECTL \"" << c.FILECTL
      << "\", CONTSPEED " << c.CONTSPEED << ", MORE " << c.MORE << ", COLOUR " << c.COLOUR1 << ' '
      << c.COLOUR2 << ' ' << c.COLOUR3 << ' ' << c.COLOUR4 << ' ' << c.COLOUR5 << ' ' << c.COLOUR6
      << ' ' << c.COLOUR7 << ", MSGCTL \"" << c.MSGCTL << "\"}";
}

// The settings without a configuration file.
inline Config NoFileConfig() {
  Config config;
  config.MAXDIR = "C:\\MAX\\";
  config.MAXVER = 2;
  config.FILECTL = "FILEAREA.CTL";
  config.CONTSPEED = 20000;
  config.MORE = 0;
  config.COLOUR1 = 9;
  config.COLOUR2 = 10;
  config.COLOUR3 = 11;
  config.COLOUR4 = 12;
  config.COLOUR5 = 13;
  config.COLOUR6 = 14;
  config.COLOUR7 = 7;
  config.MSGCTL = "MSGAREA.CTL";
  return config;
}

// The settings of a system in directory (a path without its last "/") with
// that MAXVER, the rest left cleared.
inline Config SystemIn(const std::string& directory, int maxver) {
  Config config;
  config.MAXDIR = directory + "/";
  config.FILECTL = "FILEAREA.CTL";
  config.MAXVER = static_cast<int16_t>(maxver);
  return config;
}

// Sets the seven listing colours to values distinct from the usual ones,
// so that a mixed-up field shows.
inline void SetDistinctColours(Config& config) {
  config.COLOUR1 = 1;
  config.COLOUR2 = 2;
  config.COLOUR3 = 3;
  config.COLOUR4 = 4;
  config.COLOUR5 = 5;
  config.COLOUR6 = 6;
  config.COLOUR7 = 8;
}

}  // namespace varnock

#endif  // VARNOCK_TESTS_SUPPORT_CONFIG_VALUES_H_
