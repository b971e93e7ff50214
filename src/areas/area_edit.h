#ifndef VARNOCK_AREAS_AREA_EDIT_H_
#define VARNOCK_AREAS_AREA_EDIT_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "areas/area_values.h"
#include "areas/scanner.h"

namespace varnock {

// Changing and removing one area's block in a control file's text, byte
// for byte: every byte outside the changed stretches stays as it was.

// Whether block is the area Maximus calls name: ignoring case, on the first
// 63 characters, by its own name or by the name with its division prefix.
bool BlockHasName(const ScannedBlock& block, std::string_view name);

// The one block to edit, or why there is none: no area of that name, more
// than one, (for a change) a block with two lines of one keyword the
// commands set that does not add up, or a block without its End line. The
// reason names the lines.
struct EditTarget {
  const ScannedBlock* block = nullptr;
  std::string refusal;  // "no area NAME", "area NAME is on lines 3 and 40", ...
};
enum class EditKind { kSet, kRemove };
EditTarget FindEditTarget(const std::vector<ScannedBlock>& blocks, std::string_view name,
                          EditKind kind);

// The bytes [begin, end) of the old text replaced by text.
struct Splice {
  uint64_t begin = 0;
  uint64_t end = 0;
  std::string text;
};

// A line of the block as a change leaves it: for the rule set, which judges
// a value by the whole line Maximus reads.
struct ChangedLine {
  KeywordId keyword;
  std::string value;  // the new value
  std::string line;   // the whole new line, without its line end
};

struct BlockEdit {
  std::vector<Splice> splices;  // in file order, none overlapping; empty: nothing changes
  std::vector<ChangedLine> lines;
};

// The splices that give block the values of changes. A keyword's line is
// changed within its value's bytes; a missing one is added before the End
// line with the indentation, gap and line end of the block's other keyword
// lines, in the block's own dialect; an empty value of a keyword whose
// empty value removes its line (KeywordRow::empty_removes) removes it; a
// keyword whose lines add up (KeywordRow::adds_up, Style) keeps only its
// first line, with the new value, or none; a qualified row's new line is
// written with its qualifier ("Renum Max N"); a new name takes the
// header's whole value. A value that is already as
// asked changes nothing. block must come from FindEditTarget with
// EditKind::kSet over text.
BlockEdit PlanSet(std::string_view text, const ScannedBlock& block, const AreaChanges& changes);

// The splice that removes block from its header to its End line, with at
// most two empty lines directly before the header.
Splice PlanRemove(std::string_view text, const ScannedBlock& block);

// text with the splices made.
std::string ApplySplices(std::string_view text, const std::vector<Splice>& splices);

}  // namespace varnock

#endif  // VARNOCK_AREAS_AREA_EDIT_H_
