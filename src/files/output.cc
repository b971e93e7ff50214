#include "files/output.h"

#include <unistd.h>

#include <cerrno>

#include "base/os_error.h"

namespace varnock {

Output::~Output() { WriteHeld(); }

void Output::Write(std::string_view text) {
  if (reader_gone_ && gone_ == WhenReaderGone::kDiscard) return;
  held_ += text;
  if (held_.size() >= kBufferSize) Flush();
}

void Output::Write(char c) {
  if (reader_gone_ && gone_ == WhenReaderGone::kDiscard) return;
  held_ += c;
  if (held_.size() >= kBufferSize) Flush();
}

void Output::Flush() {
  const int failure = WriteHeld();
  if (failure == 0) return;
  if (failure == EPIPE && gone_ != WhenReaderGone::kFail) {
    reader_gone_ = true;
    if (gone_ == WhenReaderGone::kStop) throw ReaderGone();
    return;
  }
  ThrowFileError(failure, FileOp::kWrite, name_);
}

// Returns 0, or the errno of the failure; what was not written is dropped.
int Output::WriteHeld() {
  std::string_view rest = held_;
  int failure = 0;
  while (!rest.empty()) {
    const ssize_t written = write(fd_, rest.data(), rest.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      failure = written < 0 ? errno : ENOSPC;
      break;
    }
    rest.remove_prefix(static_cast<size_t>(written));
  }
  held_.clear();
  return failure;
}

}  // namespace varnock
