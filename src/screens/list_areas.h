#ifndef VARNOCK_SCREENS_LIST_AREAS_H_
#define VARNOCK_SCREENS_LIST_AREAS_H_

#include <string>

namespace varnock {

class Console;
struct Config;

// Lists the control file at path page by page (MORE 1) or as a continuous
// scroll (MORE 0); may change MORE and CONTSPEED in config.
void ListAreas(Console& console, Config& config, const std::string& path);

// An empty line, "--- Press Any Key To Continue ---" and a key wait.
void WaitAnyKey(Console& console);

}  // namespace varnock

#endif  // VARNOCK_SCREENS_LIST_AREAS_H_
