#ifndef VARNOCK_SCREENS_BLOCK_SCREENS_H_
#define VARNOCK_SCREENS_BLOCK_SCREENS_H_

#include "areas/area_values.h"
#include "areas/control_session.h"

namespace varnock {

class Console;
struct Config;

// The preview: three empty lines and the block in dialect (that of the
// file's blocks, else the one MAXVER selects), in the colour in force.
// Keyword and value are separate print items, so a long value starts a row
// of its own.
void ShowAreaBlock(Console& console, const AreaEntry& entry, Dialect dialect);
// Appends the block to the control file (ControlSession's PlanAdd and Append) between "Please wait
// ........ " and "All Done!!!!", then pauses; true then. When the locked
// file holds a problem that accepted does not cover (the name appeared
// meanwhile), nothing is written: the problems show in light red, then
// "--- Press Any Key To Continue ---" waits for a key, and it returns
// false. A file error throws FatalError.
bool WriteAreaBlock(Console& console, const AreaEntry& entry, const Config& config,
                    const Accepted& accepted = {});

}  // namespace varnock

#endif  // VARNOCK_SCREENS_BLOCK_SCREENS_H_
