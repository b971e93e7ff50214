#ifndef VARNOCK_FILES_LINE_READER_H_
#define VARNOCK_FILES_LINE_READER_H_

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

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
  // Whether a line read so far ended in CR LF.
  bool saw_crlf() const { return saw_crlf_; }

 private:
  bool Fill();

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
