/*
 * Finds where new lines go in a text file that may end in a DOS end-of-file mark, and writes them
 * there in the file's own line-end style. AppendLines opens the file locked, scans it for the
 * append point, then picks the line end from the bytes before that point, so the offset must be
 * known first. The scan feeds CtrlZSearch piece by piece, either from any ByteReader or straight
 * from a LockedFile, whose holes it skips.
 */
#include "files/append.h"

#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>

#include "base/text.h"
#include "files/locked_file.h"
#include "files/path_map.h"

namespace varnock {
namespace {

constexpr size_t kReadPiece = 64 * 1024;

}  // namespace

bool IsPadding(char c) { return c == kCtrlZ || c == '\0' || c == '\r' || c == '\n'; }

void CtrlZSearch::Feed(std::string_view bytes) {
  const off_t start = seen_;
  seen_ += static_cast<off_t>(bytes.size());
  if (!ctrl_z_) {
    const size_t at = bytes.find(kCtrlZ);
    // With no Ctrl-Z, at is npos and the whole piece is counted.
    line_ += CountLineEnds(bytes.substr(0, at));  // the line ends before it
    if (at == std::string_view::npos) return;
    ctrl_z_ = start + static_cast<off_t>(at);
    bytes.remove_prefix(at);
  }
  // The bytes now start at the first Ctrl-Z, or are a whole later piece, so a mark and its padding
  // may span pieces.
  text_after_ = text_after_ || !std::all_of(bytes.begin(), bytes.end(), IsPadding);
}

AppendPoint CtrlZSearch::Result() const {
  // Without a Ctrl-Z every line was counted; with one, those before it.
  if (!ctrl_z_) return {seen_, 0, line_};
  if (text_after_) return {seen_, line_, line_};
  return {*ctrl_z_, 0, line_};
}

LineEnd DetectLineEnd(std::string_view head, LineEnd fallback) {
  const size_t first = head.substr(0, kLineEndWindow).find_first_of("\r\n");
  if (first == std::string_view::npos) return fallback;
  if (head[first] == '\n') return LineEnd::kLf;
  return first + 1 < head.size() && head[first + 1] == '\n' ? LineEnd::kCrLf : LineEnd::kCr;
}

LineEnd DetectLastLineEnd(std::string_view tail, LineEnd fallback) {
  const size_t start = tail.size() - std::min(tail.size(), kLineEndWindow);
  // In a full tail of 4097 bytes start is 1: index 0 only shows whether an LF at index 1 has a CR
  // before it.
  const size_t last = tail.find_last_of("\r\n");
  if (last == std::string_view::npos || last < start) return fallback;
  if (tail[last] == '\r') return LineEnd::kCr;
  return last > 0 && tail[last - 1] == '\r' ? LineEnd::kCrLf : LineEnd::kLf;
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

AppendPoint FindAppendPoint(const ByteReader& read) {
  std::string piece(kReadPiece, '\0');
  CtrlZSearch search;
  while (const size_t got = read(piece.data(), piece.size())) {
    search.Feed(std::string_view(piece).substr(0, got));
  }
  return search.Result();
}

LineEnd LineEndAt(const LockedFile& file, off_t offset, LineEnd fallback) {
  const off_t tail_start = offset - std::min<off_t>(offset, kLineEndWindow + 1);
  const std::string tail = file.Read(tail_start, static_cast<size_t>(offset - tail_start));
  // Capped at offset, so that line ends in the padding behind a Ctrl-Z don't count.
  const size_t head_size = std::min<size_t>(kLineEndWindow + 1, static_cast<size_t>(offset));
  return DetectLastLineEnd(tail, DetectLineEnd(file.Read(0, head_size), fallback));
}

AppendPoint FindAppendPoint(const LockedFile& file) {
  CtrlZSearch search;
  off_t at = 0;
  while (at < file.size()) {
    const off_t data = file.DataFrom(at);
    // Keeps the search's count equal to the file offset, which Result returns.
    search.SkipNuls(data - at);
    const std::string piece = file.Read(data, kReadPiece);
    // Without progress at would stay put and the loop would not end.
    if (piece.empty()) break;
    search.Feed(piece);
    at = data + static_cast<off_t>(piece.size());
  }
  return search.Result();
}

ByteReader ReaderOf(const LockedFile& file) {
  // The reader refers to file, which must outlive it; a copy of the reader carries its own
  // position.
  return [&file, at = off_t{0}](char* buf, size_t size) mutable -> size_t {
    if (size == 0) return 0;
    const off_t data = file.DataFrom(at);
    // A one-byte hole needs no shortening and is read as it is.
    if (data > at + 1) {
      at = data;
      buf[0] = '\0';
      return 1;
    }
    const std::string piece = file.Read(at, size);
    std::copy(piece.begin(), piece.end(), buf);
    at += static_cast<off_t>(piece.size());
    return piece.size();
  };
}

std::string AppendLines(std::string_view path, const std::vector<std::string>& lines,
                        LineEnd new_file_end, std::chrono::milliseconds lock_wait) {
  LockedFile file(MapPath(path), LockedFile::Create::kIfMissing, lock_wait);
  const off_t offset = FindAppendPoint(file).offset;
  const std::string text = JoinLines(lines, LineEndAt(file, offset, new_file_end));
  file.WriteAt(offset, text);
  return text;
}

}  // namespace varnock
