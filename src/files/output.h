#ifndef VARNOCK_FILES_OUTPUT_H_
#define VARNOCK_FILES_OUTPUT_H_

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
class Output {
 public:
  static constexpr size_t kBufferSize = 64 * 1024;

  Output(int fd, std::string name, WhenReaderGone gone = WhenReaderGone::kFail)
      : fd_(fd), name_(std::move(name)), gone_(gone) {}
  // Writes what is left, without throwing; call Flush to learn of a failure.
  ~Output();
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  void Write(std::string_view text);
  void Write(char c);
  // Writes everything held so far.
  void Flush();

  // True once a write found the reader gone.
  bool reader_gone() const { return reader_gone_; }

 private:
  int WriteHeld();

  int fd_;
  std::string name_;
  WhenReaderGone gone_;
  bool reader_gone_ = false;
  std::string held_;
};

}  // namespace varnock

#endif  // VARNOCK_FILES_OUTPUT_H_
