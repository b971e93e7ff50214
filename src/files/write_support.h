#ifndef VARNOCK_FILES_WRITE_SUPPORT_H_
#define VARNOCK_FILES_WRITE_SUPPORT_H_

#include <signal.h>
#include <sys/types.h>

#include <cerrno>
#include <string>
#include <string_view>

#include "base/defer_signals.h"

namespace varnock {

// What the locked file's writes share: the in-place write and the atomic
// replace both write whole texts, close descriptors and guard their writes.

// Writes all of text to fd at offset; returns 0, or the errno of the
// failure (ENOSPC for a write that makes no progress).
int WriteAll(int fd, std::string_view text, off_t offset);

// Closes fd; returns 0 or the errno of a failed close (EINTR counts as
// closed: the descriptor is gone either way).
int CloseFd(int fd);

// 0 for a call that returned 0 or more, else its errno.
inline int ErrnoOf(long result) { return result < 0 ? errno : 0; }

// The directory part of path: "." for a bare name, "/" for one in the root.
std::string DirectoryOf(const std::string& path);

// Holds back the signals that end the program and ignores SIGXFSZ, so that
// neither can stop a write halfway (a file-size limit then fails the write
// with EFBIG); both are given back on destruction, and a signal held back
// then takes effect.
class WriteGuard {
 public:
  WriteGuard();
  ~WriteGuard();
  WriteGuard(const WriteGuard&) = delete;
  WriteGuard& operator=(const WriteGuard&) = delete;

 private:
  DeferSignals deferred_;
  struct sigaction old_xfsz_;
};

}  // namespace varnock

#endif  // VARNOCK_FILES_WRITE_SUPPORT_H_
