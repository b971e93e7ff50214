#ifndef VARNOCK_AREAS_CONTROL_FILE_H_
#define VARNOCK_AREAS_CONTROL_FILE_H_

#include <string>

#include "areas/control_kind.h"
#include "config/config.h"

namespace varnock {

// What the areas layer takes from the settings: the control file, the
// dialect it is read and written in, and the system's directory.
struct ControlFile {
  std::string path;  // as the settings name it, not yet mapped
  Dialect dialect = Dialect::kMaximus3;
  std::string maxdir;        // MAXDIR: relative values and ACCESS.CTL are taken from it
  int maxver = 3;            // MAXVER as set, for the messages that name it
  bool maxver_given = true;  // by a settings file, not the built-in settings
  AreaKind kind = AreaKind::kFile;

  // The kind of area in the file's dialect.
  const ControlKind& areas() const { return KindOf(kind, dialect); }
};

// The control file config names: MAXDIR with FILECTL, in the dialect
// MAXVER selects.
ControlFile ControlFileOf(const Config& config);

}  // namespace varnock

#endif  // VARNOCK_AREAS_CONTROL_FILE_H_
