#include "files/line_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

#include "base/fatal_error.h"
#include "base/text.h"

namespace varnock {
namespace {

// How many of the size bytes at text are NULs before the first other one:
// a run of them (a hole in a sparse file, say) is passed over eight bytes
// at a time.
size_t NulRun(const char* text, size_t size) {
  size_t at = 0;
  for (uint64_t word; at + 8 <= size; at += 8) {
    std::memcpy(&word, text + at, sizeof word);
    if (word != 0) break;
  }
  while (at < size && text[at] == '\0') ++at;
  return at;
}

}  // namespace

LineReader::LineReader(ReadFn read, size_t buffer_size)
    : read_(std::move(read)),
      size_(std::max<size_t>(buffer_size, 1)),
      buffer_(std::make_unique_for_overwrite<char[]>(size_)) {}

LineReader LineReader::FromString(std::string text, size_t buffer_size) {
  auto read = [text = std::move(text), offset = size_t{0}](char* buf, size_t size) mutable {
    const size_t count = std::min(size, text.size() - offset);
    std::memcpy(buf, text.data() + offset, count);
    offset += count;
    return count;
  };
  return LineReader(std::move(read), buffer_size);
}

bool LineReader::Fill() {
  if (eof_) return false;
  const size_t count = read_(buffer_.get(), size_);
  pos_ = 0;
  end_ = std::min(count, size_);
  if (end_ == 0) eof_ = true;
  return end_ > 0;
}

bool LineReader::AtEnd() {
  while (pos_ < end_ || Fill()) {
    const char next = buffer_[pos_];
    if (next == kCtrlZ) {
      eof_ = true;
      pos_ = end_ = 0;
      return true;
    }
    if (!(after_cr_ && next == '\n')) {
      after_cr_ = false;
      return false;
    }
    after_cr_ = false;
    saw_crlf_ = true;
    ++pos_;
  }
  return true;
}

bool LineReader::ReadLine(std::string& line) {
  bool ends_line = false;
  try {
    return ReadPiece(line, line.max_size(), ends_line);
  } catch (const std::bad_alloc&) {
    throw FatalError(error::kOutOfMemory);
  }
}

bool LineReader::ReadPiece(std::string& piece, size_t max, bool& ends_line) {
  piece.clear();
  ends_line = true;
  if (!in_line_ && AtEnd()) return false;
  in_line_ = true;
  while (pos_ < end_ || Fill()) {
    if (piece.size() >= max) {
      ends_line = false;
      return true;
    }
    const char* begin = buffer_.get() + pos_;
    // Bounded by what is left in the buffer first: max may be SIZE_MAX.
    const char* stop = begin + std::min(end_ - pos_, max - piece.size());
    const char* special = begin + FindSpecial(begin, static_cast<size_t>(stop - begin));
    // By count, not by iterators: the general replace those go through
    // costs more than the copy of a short run.
    piece.append(begin, static_cast<size_t>(special - begin));
    pos_ = static_cast<size_t>(special - buffer_.get());
    if (special == stop) continue;
    if (*special == '\0') {
      pos_ += NulRun(special, static_cast<size_t>(buffer_.get() + end_ - special));
      continue;
    }
    EndLine(*special);
    return true;
  }
  in_line_ = false;  // the end of the file ends the line
  return true;
}

void LineReader::EndLine(char special) {
  ++pos_;
  in_line_ = false;
  if (special == kCtrlZ) {
    eof_ = true;
    pos_ = end_ = 0;
  } else if (special == '\r' && pos_ < end_ && buffer_[pos_] == '\n') {
    // The LF of a CR LF at once, where it is in the buffer already.
    ++pos_;
    saw_crlf_ = true;
  } else {
    after_cr_ = special == '\r';
  }
}

bool LineReader::ReadViewSlowly(std::string_view& piece, bool& ends_line) {
  ends_line = true;
  if (!in_line_) {
    // AtEnd's test, taken at once for the usual next byte.
    if (after_cr_ && pos_ < end_ && buffer_[pos_] == '\n') {
      after_cr_ = false;
      saw_crlf_ = true;
      ++pos_;
    }
    if (pos_ == end_ || buffer_[pos_] == kCtrlZ || after_cr_) {
      if (AtEnd()) {
        piece = {};
        return false;
      }
    }
    in_line_ = true;
  }
  while (pos_ < end_ || Fill()) {
    const char* begin = buffer_.get() + pos_;
    const std::string_view rest(begin, end_ - pos_);
    const size_t special = FindSpecial(begin, rest.size());
    piece = rest.substr(0, special);
    pos_ += special;
    if (special == rest.size()) {
      ends_line = false;
      return true;
    }
    if (rest[special] == '\0') {
      pos_ += NulRun(begin + special, rest.size() - special);
      if (piece.empty()) continue;
      ends_line = false;
      return true;
    }
    EndLine(rest[special]);
    return true;
  }
  piece = {};
  in_line_ = false;  // the end of the file ends the line
  return true;
}

}  // namespace varnock
