#ifndef VARNOCK_FILES_OUTPUT_H_
#define VARNOCK_FILES_OUTPUT_H_

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace varnock {

// What a write does once the reader of a pipe has closed it (EPIPE).
enum class WhenReaderGone {
  kFail,     // a failure like any other: an edit's echo tells of it
  kStop,     // throws ReaderGone: a listing whose reader has read enough
  kDiscard,  // drops this write and every later one: a check goes on for its status
};

// Thrown by a write of WhenReaderGone::kStop whose reader has gone.
struct ReaderGone {};

// Buffered writing to an open file descriptor, such as standard output.
// A write that fails throws FatalError ("Disk full", ...) with name as its
// path.
//
// The bytes are held in a buffer of kBufferSize and go out in one write
// each time it is full. From the second full buffer on, a thread of the
// output's own writes them while the next one fills, so that a long output
// costs its writer little more than the copy into the buffer; a failure of
// that thread's write is reported by the next write that fills a buffer, or
// by Flush, and nothing after it is written. An output that never fills two
// buffers starts no thread.
class Output {
 public:
  static constexpr size_t kBufferSize = 64 * 1024;

  Output(int fd, std::string name, WhenReaderGone gone = WhenReaderGone::kFail);
  // Writes what is left, without throwing; call Flush to learn of a failure.
  ~Output();
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  void Write(std::string_view text) {
    if (text.size() < room_) {
      std::memcpy(next_, text.data(), text.size());
      next_ += text.size();
      room_ -= text.size();
      return;
    }
    WriteThrough(text);
  }
  void Write(char c) { Write(std::string_view(&c, 1)); }
  // Writes everything held so far, and waits until it is written.
  void Flush();

  // For a writer that builds its bytes in place: room for at least size
  // bytes (at most kBufferSize) at the end of what is held, the bytes held
  // so far handed on first when less is free. Whatever is put there is
  // kept by Commit(end), end being one past the last byte put; nothing
  // else may come between.
  char* Reserve(size_t size) {
    if (size > room_) HandOn();
    return next_;
  }
  // How many bytes are free after what is held: at least what the last
  // Reserve asked for.
  size_t room() const { return room_; }
  void Commit(char* end) {
    const size_t size = static_cast<size_t>(end - next_);
    next_ = end;
    room_ -= size;
    if (room_ == 0) HandOn();
  }

  // True once a write found the reader gone.
  bool reader_gone() const { return reader_gone_; }

 private:
  class Writer;

  // Write for a text that fills the buffer.
  void WriteThrough(std::string_view text);
  // The buffer is full (or Reserve needs more room): its bytes go out, at
  // once or on the writer's thread, and the buffer is empty again.
  void HandOn();
  // Waits for the writer's thread, if any; the errno of its failure or 0.
  int WaitForWriter();
  // Writes the held bytes here and now; 0, or the errno of the failure.
  int WriteHeld();
  // Drops the held bytes.
  void Clear();
  // A failure as gone_ makes it, or nothing; the held bytes are dropped
  // with a failure.
  void Report(int failure);

  int fd_;
  std::string name_;
  WhenReaderGone gone_;
  bool reader_gone_ = false;
  std::unique_ptr<char[]> buffer_;
  char* next_;  // where the next byte goes
  // Free bytes after next_. Write's fast path needs more than it writes, so
  // that a write that fills the buffer takes the way that hands it on.
  size_t room_;
  bool handed_on_ = false;  // a buffer has been handed on
  std::unique_ptr<Writer> writer_;
};

}  // namespace varnock

#endif  // VARNOCK_FILES_OUTPUT_H_
