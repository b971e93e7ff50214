#ifndef VARNOCK_FILES_APPEND_H_
#define VARNOCK_FILES_APPEND_H_

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/locked_file.h"

namespace varnock {

// How the lines of a text file end.
enum class LineEnd { kCrLf, kLf, kCr };

// How many bytes a line end is looked for in: a file's first 4 KB (and one
// byte more tells whether a CR at the window's end comes before an LF), or
// the 4 KB before the place an append goes.
constexpr size_t kLineEndWindow = 4096;

// The line end of text whose first bytes (up to kLineEndWindow + 1) are
// head: that of its first line end within kLineEndWindow bytes (CR LF, LF,
// or a CR not followed by LF); fallback when there is none there.
LineEnd DetectLineEnd(std::string_view head, LineEnd fallback);

// The line end of the last line end in tail, the bytes (up to
// kLineEndWindow + 1) right before an append: an LF (CR LF with the CR
// before it), or a CR with no LF after it; fallback when there is none in
// its last kLineEndWindow bytes.
LineEnd DetectLastLineEnd(std::string_view tail, LineEnd fallback);

// Each line followed by the line end.
std::string JoinLines(const std::vector<std::string>& lines, LineEnd line_end);

// Reads up to size bytes into buf; returns the count, 0 at the end. Throws
// FatalError on a read error.
using ByteReader = std::function<size_t(char* buf, size_t size)>;

// Where an append to a file goes. A file's first Ctrl-Z followed only by
// padding (Ctrl-Z, NUL, CR and LF bytes) is a DOS end-of-file mark: the text
// is written from it on and the padding is cut. Without one, or when other
// text follows the first Ctrl-Z, the text goes at the very end and every
// byte of the file stays.
struct AppendPoint {
  off_t offset = 0;
  // The line (counted by LF, from 1) of a first Ctrl-Z with text after it,
  // which Maximus 2 stops reading at; 0 when there is none.
  long ctrl_z_line = 0;
  // The line (counted by LF, from 1) offset is on.
  long line = 1;
};

constexpr char kCtrlZ = 0x1A;

// Whether c may pad a DOS end-of-file mark: Ctrl-Z, NUL, CR or LF.
bool IsPadding(char c);

// Follows a file's bytes piece by piece, as they are read, for its first
// Ctrl-Z: where it is, its line, and whether anything but padding follows
// it. Keeps a few numbers, not the bytes.
class CtrlZSearch {
 public:
  void Feed(std::string_view bytes);
  // Passes over count NULs: they hold no Ctrl-Z and no line, and behind a
  // Ctrl-Z they are padding.
  void SkipNuls(off_t count) { seen_ += count; }

  // The offset of the first Ctrl-Z; none so far when there is none.
  std::optional<off_t> ctrl_z() const { return ctrl_z_; }
  // Whether text follows that Ctrl-Z, as far as the bytes fed so far show.
  bool text_after() const { return text_after_; }
  // Where an append goes, once every byte was fed.
  AppendPoint Result() const;

 private:
  off_t seen_ = 0;
  long line_ = 1;
  std::optional<off_t> ctrl_z_;
  bool text_after_ = false;
};

// The append point of the bytes read gives, in one streamed pass; its
// offset counts the bytes as read gives them.
AppendPoint FindAppendPoint(const ByteReader& read);
// The append point of the open file, in one pass that passes over the
// holes of a sparse file (NULs, which change nothing of it).
AppendPoint FindAppendPoint(const LockedFile& file);

// The line end an append at offset writes in file: that of the last line
// end in the 4 KB before offset, else that of the file's first line end
// before offset (DetectLineEnd), else fallback.
LineEnd LineEndAt(const LockedFile& file, off_t offset, LineEnd fallback);

// A ByteReader over file, from its start, for a scanner: a hole of a
// sparse file reads as one NUL, as InputFile reads it.
ByteReader ReaderOf(const LockedFile& file);

// How long an append waits for another writer's lock on the file.
constexpr std::chrono::milliseconds kAppendLockWait = kLockWait;

// Appends lines to the text file at path (mapped with MapPath), creating it
// when missing, at its append point (FindAppendPoint) with the line end
// LineEndAt gives there (new_file_end for a file that holds none). The file
// ends up either unchanged or holding the whole text, flushed to the disk;
// it keeps its inode, owner and mode.
//
// Writers exclude each other: from reading the file until the text is
// synced or rolled back, the append holds the file locked (LockedFile),
// waiting for it at most lock_wait.
//
// Returns the text written. A failure throws FatalError ("Path not found",
// "Path/File access error", "Disk full", "Permission denied" when the lock
// does not come in time...).
std::string AppendLines(std::string_view path, const std::vector<std::string>& lines,
                        LineEnd new_file_end,
                        std::chrono::milliseconds lock_wait = kAppendLockWait);

}  // namespace varnock

#endif  // VARNOCK_FILES_APPEND_H_
