#ifndef VARNOCK_FILES_APPEND_H_
#define VARNOCK_FILES_APPEND_H_

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "files/locked_file.h"

namespace varnock {

// How the lines of a text file end.
enum class LineEnd { kCrLf, kLf, kCr };

// How many of a file's first bytes DetectLineEnd looks at: its first line
// end is looked for in the first 4 KB, and one byte more tells whether a CR
// at the window's end comes before an LF.
constexpr size_t kLineEndWindow = 4096;

// The line end of text whose first bytes (up to kLineEndWindow + 1) are
// head: that of its first line end within kLineEndWindow bytes (CR LF, LF,
// or a CR not followed by LF); fallback when there is none there.
LineEnd DetectLineEnd(std::string_view head, LineEnd fallback);

// Each line followed by the line end.
std::string JoinLines(const std::vector<std::string>& lines, LineEnd line_end);

// How long an append waits for another writer's lock on the file.
constexpr std::chrono::milliseconds kAppendLockWait = kLockWait;

// Appends lines to the text file at path (mapped with MapPath), creating it
// when missing, with the line ends the file already uses (DetectLineEnd;
// new_file_end for a file that holds none). The text goes at the first
// Ctrl-Z of the file's last 128 bytes, else at the end; bytes left behind it
// are cut off. The file ends up either unchanged or holding the whole text,
// flushed to the disk; it keeps its inode, owner and mode.
//
// Writers exclude each other: from reading the file's length until the text
// is synced or rolled back, the append holds an exclusive lock on the open
// file (an open file description lock), waiting for it at most lock_wait,
// and then makes sure the path still names the file it locked (an editor
// may have saved a new one under that name), opening it again if not.
//
// Returns the text written. A failure throws FatalError ("Path not found",
// "Path/File access error", "Disk full", "Permission denied" when the lock
// does not come in time...).
std::string AppendLines(std::string_view path, const std::vector<std::string>& lines,
                        LineEnd new_file_end,
                        std::chrono::milliseconds lock_wait = kAppendLockWait);

// The line end AppendLines would write to the file at path as it stands
// now, for a dry run: the file is opened for writing and locked as the
// append would, but neither created nor written; new_file_end for a missing
// file. Throws FatalError as the append's open would (a missing directory,
// a file that is no file or is read-only, a lock that does not come).
LineEnd PlannedLineEnd(std::string_view path, LineEnd new_file_end);

}  // namespace varnock

#endif  // VARNOCK_FILES_APPEND_H_
