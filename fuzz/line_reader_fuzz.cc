// Properties of the line reader on any input: no line holds a line end, NUL
// or Ctrl-Z; the lines hold every other byte before the first Ctrl-Z, and as
// many lines come as the input has line ends (plus an unended last line);
// the buffer size does not change the lines; lines written back with CR LF
// read back the same.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "check.h"
#include "files/line_reader.h"

namespace {

using varnock::fuzz::Check;

using Lines = std::vector<std::string>;

Lines ReadAll(const std::string& text, size_t buffer_size) {
  varnock::LineReader reader = varnock::LineReader::FromString(text, buffer_size);
  Lines lines;
  std::string line;
  while (!reader.AtEnd()) {
    Check(reader.ReadLine(line));
    lines.push_back(line);
  }
  Check(!reader.ReadLine(line));
  return lines;
}

// Whether text read with buffers of buffer_size gives lines, each compared
// as it comes rather than all kept for a comparison at the end.
bool ReadsAs(const std::string& text, size_t buffer_size, const Lines& lines) {
  varnock::LineReader reader = varnock::LineReader::FromString(text, buffer_size);
  std::string line;
  for (const std::string& expected : lines) {
    if (reader.AtEnd()) return false;
    Check(reader.ReadLine(line));
    if (line != expected) return false;
  }
  if (!reader.AtEnd()) return false;
  Check(!reader.ReadLine(line));
  return true;
}

// The input before the first Ctrl-Z.
std::string BeforeCtrlZ(const std::string& input) { return input.substr(0, input.find('\x1a')); }

std::string WithoutLineEndsAndNuls(const std::string& text) {
  std::string kept;
  kept.reserve(text.size());
  for (char c : text) {
    if (c != '\r' && c != '\n' && c != '\0') kept += c;
  }
  return kept;
}

// A CR ends a line, so does an LF that does not directly follow a CR; bytes
// after the last line end make one more line.
size_t CountLines(const std::string& text) {
  size_t count = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))) ++count;
  }
  if (!text.empty() && text.back() != '\r' && text.back() != '\n') ++count;
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  // A buffer that takes the whole input in one read, as the default one does
  // for any input up to its size, without a fresh 64 KiB each run.
  const Lines lines = ReadAll(input, size + 1);

  std::string joined;
  std::string written_back;
  for (const std::string& line : lines) {
    joined += line;
    written_back += line;
    written_back += "\r\n";
  }
  // The lines joined are the text before the first Ctrl-Z without its CRs,
  // LFs and NULs: so no line holds a line end, NUL or Ctrl-Z either.
  const std::string text = BeforeCtrlZ(input);
  Check(joined == WithoutLineEndsAndNuls(text));
  Check(lines.size() == CountLines(text));

  Check(ReadsAs(input, 1, lines));
  Check(ReadsAs(input, 3, lines));
  Check(ReadsAs(written_back, 2, lines));
  return 0;
}
