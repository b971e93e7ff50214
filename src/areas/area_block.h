#ifndef VARNOCK_AREAS_AREA_BLOCK_H_
#define VARNOCK_AREAS_AREA_BLOCK_H_

#include <array>
#include <string>
#include <vector>

#include "areas/area_entry.h"
#include "areas/grammar.h"
#include "files/append.h"

namespace varnock {

// One of the seven lines of an area block: its keyword text and the value
// of the entry that follows it directly (none on the empty third line and
// the end line). Indented keywords start in column 9 and are padded with
// blanks to 24 characters, so that every indented value starts in column 25.
struct BlockLine {
  std::string keyword;
  const std::string* value;  // into the entry; null for no value
};

std::array<BlockLine, 7> BlockLayout(const AreaEntry& entry, Dialect dialect);

// Whether a block has its Upload line. An area without one takes no
// uploads: Maximus stores an empty upload path.
enum class UploadLine { kWritten, kLeftOut };

// The lines appended for entry: two empty lines, then the seven block
// lines (six without the Upload line), each value exactly as typed.
std::vector<std::string> BlockLines(const AreaEntry& entry, Dialect dialect,
                                    UploadLine upload = UploadLine::kWritten);
// The line end of a block appended to a control file that holds none yet
// (new, empty, or without a line end): LF for Maximus 3, whose compiler on
// Linux ends lines at LF only and would keep a CR in every value; CR LF for
// Maximus 2.
LineEnd NewFileLineEnd(Dialect dialect);

// The exact bytes appended: BlockLines, each ended by line_end.
std::string BlockText(const AreaEntry& entry, Dialect dialect, LineEnd line_end,
                      UploadLine upload = UploadLine::kWritten);

}  // namespace varnock

#endif  // VARNOCK_AREAS_AREA_BLOCK_H_
