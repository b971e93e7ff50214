#ifndef VARNOCK_FILES_APPEND_H_
#define VARNOCK_FILES_APPEND_H_

#include <string>
#include <string_view>
#include <vector>

namespace varnock {

// How the lines of a text file end.
enum class LineEnd { kCrLf, kLf };

// The line end used by text whose first bytes are head: that of its first
// line end (a CR, alone or before LF, counts as CR LF); CR LF when there is
// none.
LineEnd DetectLineEnd(std::string_view head);

// Each line followed by the line end.
std::string JoinLines(const std::vector<std::string>& lines, LineEnd line_end);

// Appends lines to the text file at path (mapped with MapPath), creating it
// when missing, with the line ends the file already uses. The text goes at
// the first Ctrl-Z of the file's last 128 bytes, else at the end; bytes left
// behind it are cut off. The file ends up either unchanged or holding the
// whole text, flushed to the disk; it keeps its inode, owner and mode.
// A failure throws FatalError ("Path not found", "Path/File access error",
// "Disk full"...).
void AppendLines(std::string_view path, const std::vector<std::string>& lines);

}  // namespace varnock

#endif  // VARNOCK_FILES_APPEND_H_
