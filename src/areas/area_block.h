#ifndef VARNOCK_AREAS_AREA_BLOCK_H_
#define VARNOCK_AREAS_AREA_BLOCK_H_

#include <string>
#include <vector>

#include "areas/area_entry.h"
#include "files/append.h"

namespace varnock {

class Console;
struct Config;

// The lines appended for entry: two empty lines, then the seven block lines
// in the dialect maxver selects (below 3: Maximus 2, else Maximus 3).
std::vector<std::string> BlockLines(const AreaEntry& entry, int maxver);
// The exact bytes appended: BlockLines, each ended by line_end.
std::string BlockText(const AreaEntry& entry, int maxver, LineEnd line_end);

// The preview: three empty lines and the block, in the colour in force.
void ShowAreaBlock(Console& console, const AreaEntry& entry, const Config& config);
// Appends the block to the control file between "Please wait ........ " and
// "All Done!!!!", then pauses. A file error throws FatalError.
void WriteAreaBlock(Console& console, const AreaEntry& entry, const Config& config);

}  // namespace varnock

#endif  // VARNOCK_AREAS_AREA_BLOCK_H_
