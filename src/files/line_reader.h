#ifndef VARNOCK_FILES_LINE_READER_H_
#define VARNOCK_FILES_LINE_READER_H_

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace varnock {

// Reads text lines: a line ends at CR LF, CR or LF; NUL bytes are dropped;
// Ctrl-Z ends the file; the last line needs no line end; a line of any
// length is read whole. Memory holds one buffer and the current line only.
class LineReader {
 public:
  // Reads up to size bytes into buf; returns the count, 0 at the end.
  // Throws FatalError on a read error.
  using ReadFn = std::function<size_t(char* buf, size_t size)>;

  explicit LineReader(ReadFn read, size_t buffer_size = 64 * 1024);
  // A reader over text held in memory (tests, fuzzing).
  static LineReader FromString(std::string text);

  // True at the physical end and when the next character is a Ctrl-Z.
  bool AtEnd();
  // Reads the next line into line; false when none is left.
  bool ReadLine(std::string& line);

 private:
  bool Fill();

  ReadFn read_;
  std::vector<char> buffer_;
  size_t pos_ = 0;
  size_t end_ = 0;
  bool eof_ = false;
};

}  // namespace varnock

#endif  // VARNOCK_FILES_LINE_READER_H_
