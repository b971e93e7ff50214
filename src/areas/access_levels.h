#ifndef VARNOCK_AREAS_ACCESS_LEVELS_H_
#define VARNOCK_AREAS_ACCESS_LEVELS_H_

#include <cstddef>
#include <string>
#include <vector>

#include "areas/control_file.h"
#include "areas/control_kind.h"

namespace varnock {

// The names of the Access blocks of ACCESS.CTL in MAXDIR ("Access NAME"
// lines, in any case), in file order, at most limit of them; none when the
// file is missing or cannot be read. A name holding a control character is
// passed over: it would act on the screen.
std::vector<std::string> ReadAccessNames(const ControlFile& control, size_t limit);

// The access levels every system of that version has.
std::vector<std::string> StandardLevels(Dialect dialect);

// The access level names of config's system: for Maximus 3 those of
// ACCESS.CTL when it names any, else the standard ones.
std::vector<std::string> KnownAccessLevels(const ControlFile& control);

}  // namespace varnock

#endif  // VARNOCK_AREAS_ACCESS_LEVELS_H_
