#ifndef VARNOCK_LISTING_LIST_AREAS_H_
#define VARNOCK_LISTING_LIST_AREAS_H_

#include <string>

#include "areas/grammar.h"

namespace varnock {

class Console;
struct Config;

// The colour a line of that class is listed in.
int ColourOf(LineClass line_class, const Config& config);

// Lists the control file at path page by page (MORE 1) or as a continuous
// scroll (MORE 0); may change MORE and CONTSPEED in config.
void ListAreas(Console& console, Config& config, const std::string& path);

// An empty line, "--- Press Any Key To Continue ---" and a key wait.
void WaitAnyKey(Console& console);

}  // namespace varnock

#endif  // VARNOCK_LISTING_LIST_AREAS_H_
