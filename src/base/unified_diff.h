#ifndef VARNOCK_BASE_UNIFIED_DIFF_H_
#define VARNOCK_BASE_UNIFIED_DIFF_H_

#include <string>
#include <string_view>

namespace varnock {

// The changes from old_text to new_text in the unified format of "diff -u":
// "--- old_label" and "+++ new_label", then hunks "@@ -a,b +c,d @@" (",b"
// left out when b is 1; an empty range starts at the line before it) of
// " " kept, "-" removed and "+" added lines, with up to context kept lines
// (a negative context counts as 0) around each change; changes closer
// than twice that share a hunk. Lines end at LF and keep their other bytes
// (a CR before the LF stays); a last line without LF is followed by
// "\ No newline at end of file". Identical texts give an empty string.
// The lines are the texts' own bytes: on a terminal, show them through
// Printable.
//
// Lines both texts begin and end with are passed over first, so that a few
// changed lines of a long text cost little. The lines between are compared
// for the fewest changes up to kMaxDiffEdits removed and added lines; past
// that they are shown as all removed, then all added, which is as correct
// but longer.
inline constexpr size_t kMaxDiffEdits = 1000;
std::string UnifiedDiff(std::string_view old_text, std::string_view new_text,
                        std::string_view old_label, std::string_view new_label, int context = 3);

}  // namespace varnock

#endif  // VARNOCK_BASE_UNIFIED_DIFF_H_
