#include "files/append.h"

#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "files/locked_file.h"
#include "files/path_map.h"

namespace varnock {
namespace {

constexpr off_t kTailBytes = 128;  // where a Ctrl-Z marks the append position
constexpr char kCtrlZ = 0x1A;

// The line end of the open file's first line end; fallback when it has none.
LineEnd LineEndOf(const LockedFile& file, LineEnd fallback) {
  return DetectLineEnd(file.Read(0, kLineEndWindow + 1), fallback);
}

// Where an append to file goes: at the first Ctrl-Z of its last kTailBytes,
// else at its end.
off_t AppendOffset(const LockedFile& file) {
  const off_t size = file.size();
  const off_t tail_start = size - std::min(size, kTailBytes);
  const size_t ctrl_z = file.Read(tail_start, static_cast<size_t>(size - tail_start)).find(kCtrlZ);
  return ctrl_z == std::string::npos ? size : tail_start + static_cast<off_t>(ctrl_z);
}

}  // namespace

LineEnd DetectLineEnd(std::string_view head, LineEnd fallback) {
  const size_t first = head.substr(0, kLineEndWindow).find_first_of("\r\n");
  if (first == std::string_view::npos) return fallback;
  if (head[first] == '\n') return LineEnd::kLf;
  return first + 1 < head.size() && head[first + 1] == '\n' ? LineEnd::kCrLf : LineEnd::kCr;
}

std::string JoinLines(const std::vector<std::string>& lines, LineEnd line_end) {
  const std::string_view end = line_end == LineEnd::kLf   ? "\n"
                               : line_end == LineEnd::kCr ? "\r"
                                                          : "\r\n";
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    text += end;
  }
  return text;
}

std::string AppendLines(std::string_view path, const std::vector<std::string>& lines,
                        LineEnd new_file_end, std::chrono::milliseconds lock_wait) {
  LockedFile file(MapPath(path), LockedFile::Create::kIfMissing, lock_wait);
  const std::string text = JoinLines(lines, LineEndOf(file, new_file_end));
  file.WriteAt(AppendOffset(file), text);
  return text;
}

LineEnd PlannedLineEnd(std::string_view path, LineEnd new_file_end) {
  // Opened as the append would open it, so that it fails as the append would.
  const LockedFile file(MapPath(path), LockedFile::Create::kNever);
  return LineEndOf(file, new_file_end);
}

}  // namespace varnock
