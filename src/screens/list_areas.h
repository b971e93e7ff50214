#ifndef VARNOCK_SCREENS_LIST_AREAS_H_
#define VARNOCK_SCREENS_LIST_AREAS_H_

#include <string>
#include <string_view>

#include "areas/control_kind.h"

namespace varnock {

class Console;
struct Config;

// Lists the control file at path page by page (MORE 1) or as a continuous
// scroll (MORE 0); may change MORE and CONTSPEED in config.
void ListAreas(Console& console, Config& config, const std::string& path);

// The class the viewer colours line by: a comment ("%" or ";" first, after
// leading blanks), else a line beginning with the word of one of Maximus
// 2's keyword rows (after leading blanks and in any case; the header's word
// with the blank after it), or with its End line; else other.
LineClass ViewedClassOf(std::string_view line);

// An empty line, "--- Press Any Key To Continue ---" and a key wait.
void WaitAnyKey(Console& console);

}  // namespace varnock

#endif  // VARNOCK_SCREENS_LIST_AREAS_H_
