// The in-place write of a locked file: the text written at an offset, the
// file cut at its end and synced, and on a failure put back as it was.
#include <unistd.h>

#include <cerrno>
#include <string>

#include "base/fatal_error.h"
#include "base/os_error.h"
#include "files/locked_file.h"
#include "files/write_support.h"

namespace varnock {

void LockedFile::WriteAt(off_t offset, std::string_view text) {
  RequireWritable();
  if (offset < 0 || offset > size_) {
    throw FatalError(error::kInternalError)
        .set_path(host_path_)
        .set_detail("a write was asked for beyond the end of the file");
  }
  const std::string saved = Read(offset, static_cast<size_t>(size_ - offset));
  const off_t written_end = offset + static_cast<off_t>(text.size());
  int failure;
  {
    WriteGuard guard;
    failure = Write(offset, text);
    if (failure != 0) Restore(offset, saved, written_end);
  }
  finished_ = true;
  if (failure != 0) ThrowFileError(failure, FileOp::kWrite, host_path_);
}

int LockedFile::Write(off_t offset, std::string_view text) {
  const off_t end = offset + static_cast<off_t>(text.size());
  int failure = WriteAll(file_.get(), text, offset);
  if (failure == 0 && end < size_ && ftruncate(file_.get(), end) != 0) failure = errno;
  if (failure == 0 && fsync(file_.get()) != 0) failure = errno;
  if (failure == 0) failure = file_.Close();
  // Done: the file is kept even when the text was empty.
  if (failure == 0) file_.Disown();
  return failure;
}

void LockedFile::Restore(off_t offset, std::string_view saved, off_t written_end) {
  // A failed close has let go of the descriptor and the lock.
  if (exists() || Reopen(written_end)) {
    if (ftruncate(file_.get(), size_) == 0 && WriteAll(file_.get(), saved, offset) == 0) {
      fsync(file_.get());
    }
  }
  // A new file, empty again, is removed as the descriptor goes.
  file_.Release();
}

}  // namespace varnock
