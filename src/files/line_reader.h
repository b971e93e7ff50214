#ifndef VARNOCK_FILES_LINE_READER_H_
#define VARNOCK_FILES_LINE_READER_H_

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/text.h"

namespace varnock {

// Reads text lines: a line ends at CR LF, CR or LF; NUL bytes are dropped;
// Ctrl-Z ends the file; the last line needs no line end; a line of any
// length is read whole. Memory holds one buffer and the current line only.
//
// A NUL is a character of the line it stands in, only left out of the
// line's text: bytes that remain before the end form a line even when all
// of them are NULs ("abc\n\0\0" holds the lines "abc" and ""), and a NUL
// between CR and LF parts them into two line ends.
class LineReader {
 public:
  // Reads up to size bytes into buf; returns the count, 0 at the end.
  // Throws FatalError on a read error.
  using ReadFn = std::function<size_t(char* buf, size_t size)>;

  static constexpr size_t kDefaultBufferSize = 64 * 1024;

  // A buffer_size of 0 is taken as 1.
  explicit LineReader(ReadFn read, size_t buffer_size = kDefaultBufferSize);
  // A reader over text held in memory (tests, fuzzing).
  static LineReader FromString(std::string text, size_t buffer_size = kDefaultBufferSize);

  // True at the physical end and when the next character is a Ctrl-Z; then
  // no line is left. Once true it stays true and nothing more is read.
  bool AtEnd();
  // Reads the next line into line; false (line empty) when none is left.
  bool ReadLine(std::string& line);
  // Reads at most max bytes of the current line into piece, so that a line
  // of any length streams through bounded memory: ends_line tells whether
  // the line ended with this piece (possibly empty); the next call goes on
  // with the rest of the line, or with the next line. False (piece empty)
  // when no line is left.
  bool ReadPiece(std::string& piece, size_t max, bool& ends_line);
  // As ReadPiece, without a copy: piece is a view into the reader's buffer,
  // valid until the next call, of the current line up to its end, a NUL or
  // the end of the bytes read so far (a NUL ends a piece, not the line, and
  // is left out). So a line that fits the buffer mostly comes as one piece.
  bool ReadView(std::string_view& piece, bool& ends_line) {
    // The usual case at once: a whole line ahead in the buffer, ended by CR
    // LF or LF, with no NUL or Ctrl-Z in it.
    if (!in_line_ && !after_cr_ && pos_ < end_) {
      const char* const begin = buffer_.get() + pos_;
      const size_t size = end_ - pos_;
      const size_t special = FindSpecial(begin, size);
      const char end = special < size ? begin[special] : '\0';
      const bool crlf = end == '\r' && special + 1 < size && begin[special + 1] == '\n';
      if (end == '\n' || crlf) {
        saw_crlf_ = saw_crlf_ || crlf;
        piece = std::string_view(begin, special);
        ends_line = true;
        pos_ += special + (crlf ? 2 : 1);
        return true;
      }
    }
    return ReadViewSlowly(piece, ends_line);
  }
  // For a caller that reads whole lines straight from the buffer: the bytes
  // read ahead from the start of the next line on (past the LF of a CR LF
  // that ended the last one), empty when there are none or a line is part
  // read. The view is valid until the next call of any other method.
  std::string_view Ahead() {
    if (in_line_) return {};
    if (after_cr_ && pos_ < end_) {
      after_cr_ = false;
      if (buffer_[pos_] == '\n') {
        saw_crlf_ = true;
        ++pos_;
      }
    }
    if (after_cr_) return {};
    return std::string_view(buffer_.get() + pos_, end_ - pos_);
  }
  // Passes over the first count bytes of Ahead(): whole lines as this
  // reader reads them, each with its line end (a lone CR only where a byte
  // other than LF follows it in the view), no Ctrl-Z among them; crlf tells
  // whether one of them ended in CR LF.
  void Skip(size_t count, bool crlf) {
    pos_ += count;
    saw_crlf_ = saw_crlf_ || crlf;
  }
  // Whether a line read so far ended in CR LF.
  bool saw_crlf() const { return saw_crlf_; }

 private:
  static constexpr char kCtrlZ = 26;

  // The index of the first CR, LF, NUL or Ctrl-Z of the size bytes at text,
  // size when there is none: eight bytes at a time, looking closer only at
  // those with a byte below 32 (a tab, say).
  static size_t FindSpecial(const char* text, size_t size) {
    size_t at = 0;
    for (uint64_t word; at + 8 <= size; at += 8) {
      std::memcpy(&word, text + at, sizeof word);
      if (((word - kEachByte * 32) & ~word & kTopBits) == 0) continue;
      const uint64_t marked = ZeroBytes(word) | ZeroBytes(word ^ (kEachByte * '\r')) |
                              ZeroBytes(word ^ (kEachByte * '\n')) |
                              ZeroBytes(word ^ (kEachByte * kCtrlZ));
      if (marked == 0) continue;
      if constexpr (std::endian::native == std::endian::little) {
        return at + static_cast<size_t>(std::countr_zero(marked)) / 8;
      } else {
        return at + static_cast<size_t>(std::countl_zero(marked)) / 8;
      }
    }
    while (at < size && !IsSpecial(text[at])) ++at;
    return at;
  }
  static bool IsSpecial(char c) { return c == '\r' || c == '\n' || c == '\0' || c == kCtrlZ; }

  bool ReadViewSlowly(std::string_view& piece, bool& ends_line);
  bool Fill();
  // Past the line end special (CR, LF or Ctrl-Z) at pos_.
  void EndLine(char special);

  ReadFn read_;
  size_t size_;
  std::unique_ptr<char[]> buffer_;  // filled only by read_
  size_t pos_ = 0;
  size_t end_ = 0;
  bool eof_ = false;
  // The last line ended at a CR: an LF that comes next belongs to it.
  bool after_cr_ = false;
  bool in_line_ = false;  // a piece of the current line has been read
  bool saw_crlf_ = false;
};

}  // namespace varnock

#endif  // VARNOCK_FILES_LINE_READER_H_
