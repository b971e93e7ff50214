/*
 * Failures come back as errno values for the caller to handle, while a guard object changes the
 * whole process's SIGXFSZ handling for its lifetime.
 */
#include "files/write_support.h"

#include <unistd.h>

#include <cerrno>

namespace varnock {

int WriteAll(int fd, std::string_view text, off_t offset) {
  while (!text.empty()) {
    const ssize_t written = pwrite(fd, text.data(), text.size(), offset);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (written == 0) return ENOSPC;
    // After a short write, say 100 of 300 bytes, the next pass sends the remaining 200 at offset +
    // 100.
    text.remove_prefix(static_cast<size_t>(written));
    offset += written;
  }
  return 0;
}

int CloseFd(int fd) { return close(fd) == 0 || errno == EINTR ? 0 : errno; }

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  // For "/x" the slash is at 0, where substr would give an empty string.
  return slash == 0 ? "/" : path.substr(0, slash);
}

WriteGuard::WriteGuard() {
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGXFSZ, &ignore, &old_xfsz_);
}

// Runs before deferred_ is destroyed, so the old SIGXFSZ action is back before held signals
// arrive.
WriteGuard::~WriteGuard() { sigaction(SIGXFSZ, &old_xfsz_, nullptr); }

}  // namespace varnock
