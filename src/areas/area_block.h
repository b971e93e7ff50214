#ifndef VARNOCK_AREAS_AREA_BLOCK_H_
#define VARNOCK_AREAS_AREA_BLOCK_H_

#include <string>
#include <vector>

#include "areas/area_values.h"
#include "areas/control_kind.h"
#include "files/append.h"

namespace varnock {

// One line of the block an add writes: its keyword text and the value of
// the entry that follows it directly (none on an empty line and the end
// line). Indented keywords start in column 9 and are padded with blanks to
// 24 characters, so that every indented value starts in column 25.
struct BlockLine {
  std::string keyword;
  const std::string* value;  // into the entry; null for no value
};

// What a block line of row writes before its value: the keyword, and a
// qualifier after one blank ("Renum Max").
std::string KeywordText(const KeywordRow& row);

// The block's lines for entry in kind: the header, then each keyword the
// entry gives a value for in the kind's order (with the empty line a row
// asks for before it), then the End line.
std::vector<BlockLine> BlockLayout(const AreaEntry& entry, const ControlKind& kind);

// The lines appended for entry: two empty lines, then the block's lines,
// each value exactly as typed.
std::vector<std::string> BlockLines(const AreaEntry& entry, const ControlKind& kind);

// The line end of a block appended to a control file that holds none yet
// (new, empty, or without a line end): LF for Maximus 3, whose compiler on
// Linux ends lines at LF only and would keep a CR in every value; CR LF for
// Maximus 2.
LineEnd NewFileLineEnd(Dialect dialect);

// The exact bytes appended: BlockLines, each ended by line_end.
std::string BlockText(const AreaEntry& entry, const ControlKind& kind, LineEnd line_end);

}  // namespace varnock

#endif  // VARNOCK_AREAS_AREA_BLOCK_H_
