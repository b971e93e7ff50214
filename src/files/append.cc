#include "files/append.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <utility>

#include "base/defer_signals.h"
#include "base/fatal_error.h"
#include "base/os_error.h"
#include "files/path_map.h"

namespace varnock {
namespace {

using Clock = std::chrono::steady_clock;

constexpr off_t kTailBytes = 128;   // where a Ctrl-Z marks the append position
constexpr char kCtrlZ = 0x1A;
constexpr int kOpenFlags = O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
constexpr mode_t kNewFileMode = 0666;
constexpr mode_t kAnyWriteBit = S_IWUSR | S_IWGRP | S_IWOTH;

// Writes all of text at offset; returns 0, or the errno of the failure.
int WriteAt(int fd, std::string_view text, off_t offset) {
  while (!text.empty()) {
    const ssize_t written = pwrite(fd, text.data(), text.size(), offset);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (written == 0) return ENOSPC;
    text.remove_prefix(static_cast<size_t>(written));
    offset += written;
  }
  return 0;
}

// Holds back the signals that end the program and ignores SIGXFSZ, so that
// neither can stop a write halfway (a file-size limit then fails the write
// with EFBIG); both are given back on destruction, and a signal held back
// then takes effect.
class WriteGuard {
 public:
  WriteGuard() {
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, &old_xfsz_);
  }
  ~WriteGuard() { sigaction(SIGXFSZ, &old_xfsz_, nullptr); }
  WriteGuard(const WriteGuard&) = delete;
  WriteGuard& operator=(const WriteGuard&) = delete;

 private:
  DeferSignals deferred_;
  struct sigaction old_xfsz_;
};

// The file open for the append: a writable regular file, locked against
// other writers. One that was created here is removed again unless the
// append finished.
class AppendTarget {
 public:
  AppendTarget(std::string host_path, std::chrono::milliseconds lock_wait);
  ~AppendTarget();
  AppendTarget(const AppendTarget&) = delete;
  AppendTarget& operator=(const AppendTarget&) = delete;

  off_t size() const { return size_; }
  // Up to count bytes from offset; a read error throws.
  std::string Read(off_t offset, off_t count) const;
  // Writes text at offset and cuts the file at its end when bytes of the
  // old file would stay behind it; flushes and closes. Returns 0 or errno.
  int Replace(off_t offset, std::string_view text);
  // Puts the file back as it was: old length, saved bytes at offset; a new
  // file is removed.
  void Restore(off_t offset, std::string_view saved);
  const std::string& host_path() const { return host_path_; }

 private:
  void Open();
  // Takes the lock, waiting until deadline; false when it did not come.
  bool Lock(Clock::time_point deadline);
  // Whether the path still names the open file.
  bool StillNamed() const;
  void Check();
  // Opens the file again after a failed close, locked, when nobody else
  // has written to it since.
  bool Reopen();
  // Removes a file that this append made and nobody else wrote to; done
  // while the lock is held, so that a writer waiting for it sees the name
  // gone and makes the file anew.
  bool RemoveIfNew();
  int Close();

  std::string host_path_;
  std::chrono::milliseconds lock_wait_;
  int fd_ = -1;
  bool created_ = false;
  bool finished_ = false;
  off_t size_ = 0;
  off_t written_end_ = 0;  // where the text written by Replace ends
};

AppendTarget::AppendTarget(std::string host_path, std::chrono::milliseconds lock_wait)
    : host_path_(std::move(host_path)), lock_wait_(lock_wait) {
  const Clock::time_point deadline = Clock::now() + lock_wait_;
  for (;;) {
    Open();
    if (!Lock(deadline)) {
      // Another writer holds the file, one this append may have created:
      // it is that writer's now.
      created_ = false;
      throw FatalError(error::kPermissionDenied).set_path(host_path_);
    }
    if (StillNamed()) break;
    // The name was given to another file (or to none) meanwhile: take that.
    close(fd_);
    fd_ = -1;
    created_ = false;
    if (Clock::now() >= deadline) throw FatalError(error::kPermissionDenied).set_path(host_path_);
  }
  Check();
}

AppendTarget::~AppendTarget() {
  if (!finished_) RemoveIfNew();
  if (fd_ >= 0) close(fd_);
}

void AppendTarget::Open() {
  // Opening without O_CREAT first tells whether the file is new; a file that
  // appears in between is opened on the second round.
  for (int round = 0; round < 2; ++round) {
    fd_ = open(host_path_.c_str(), kOpenFlags);
    if (fd_ >= 0) return;
    if (errno != ENOENT) ThrowFileError(errno, FileOp::kOpenWrite, host_path_);
    fd_ = open(host_path_.c_str(), kOpenFlags | O_CREAT | O_EXCL, kNewFileMode);
    if (fd_ >= 0) {
      created_ = true;
      return;
    }
    if (errno != EEXIST) ThrowFileError(errno, FileOp::kCreate, host_path_);
  }
  // A name that neither opens nor can be created, such as a dangling link.
  throw FatalError(error::kPathFileAccess).set_path(host_path_);
}

bool AppendTarget::Lock(Clock::time_point deadline) {
  struct flock whole_file = {};
  whole_file.l_type = F_WRLCK;
  whole_file.l_whence = SEEK_SET;
  auto pause = std::chrono::milliseconds(1);
  for (;;) {
    if (fcntl(fd_, F_OFD_SETLK, &whole_file) == 0) return true;
    if (errno == EINTR) continue;
    // A file system without such locks still takes the append, unguarded.
    if (errno == EINVAL || errno == ENOLCK || errno == EOPNOTSUPP) return true;
    if (errno != EAGAIN && errno != EACCES) ThrowFileError(errno, FileOp::kOpenWrite, host_path_);
    const Clock::time_point now = Clock::now();
    if (now >= deadline) return false;
    std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - now));
    pause = std::min(pause * 2, std::chrono::milliseconds(50));
  }
}

bool AppendTarget::StillNamed() const {
  struct stat held;
  struct stat named;
  if (fstat(fd_, &held) != 0) ThrowFileError(errno, FileOp::kOpenWrite, host_path_);
  if (stat(host_path_.c_str(), &named) != 0) return false;
  return held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

void AppendTarget::Check() {
  struct stat status;
  if (fstat(fd_, &status) != 0) ThrowFileError(errno, FileOp::kOpenWrite, host_path_);
  // The write bits are tested here because the superuser's open ignores them.
  if (!S_ISREG(status.st_mode) || (status.st_mode & kAnyWriteBit) == 0) {
    throw FatalError(error::kPathFileAccess).set_path(host_path_);
  }
  size_ = status.st_size;
}

std::string AppendTarget::Read(off_t offset, off_t count) const {
  std::string bytes(static_cast<size_t>(count), '\0');
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t got = pread(fd_, bytes.data() + done, bytes.size() - done,
                              offset + static_cast<off_t>(done));
    if (got < 0) {
      if (errno == EINTR) continue;
      ThrowFileError(errno, FileOp::kRead, host_path_);
    }
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  bytes.resize(done);
  return bytes;
}

int AppendTarget::Replace(off_t offset, std::string_view text) {
  written_end_ = offset + static_cast<off_t>(text.size());
  int failure = WriteAt(fd_, text, offset);
  if (failure == 0 && written_end_ < size_ && ftruncate(fd_, written_end_) != 0) failure = errno;
  if (failure == 0 && fsync(fd_) != 0) failure = errno;
  if (failure == 0) failure = Close();
  if (failure == 0) finished_ = true;
  return failure;
}

int AppendTarget::Close() {
  const int fd = fd_;
  fd_ = -1;
  return close(fd) == 0 || errno == EINTR ? 0 : errno;
}

bool AppendTarget::Reopen() {
  fd_ = open(host_path_.c_str(), kOpenFlags);
  if (fd_ < 0) return false;
  struct stat status;
  if (!Lock(Clock::now() + lock_wait_) || !StillNamed() || fstat(fd_, &status) != 0 ||
      status.st_size != written_end_) {
    Close();
    return false;
  }
  return true;
}

bool AppendTarget::RemoveIfNew() {
  if (!created_ || size_ != 0) return false;
  unlink(host_path_.c_str());
  return true;
}

void AppendTarget::Restore(off_t offset, std::string_view saved) {
  finished_ = true;
  // A failed close has let go of the descriptor and the lock.
  if (fd_ < 0 && !Reopen()) return;
  if (!RemoveIfNew() && ftruncate(fd_, size_) == 0 && WriteAt(fd_, saved, offset) == 0) {
    fsync(fd_);
  }
  Close();
}

}  // namespace

LineEnd DetectLineEnd(std::string_view head, LineEnd fallback) {
  const size_t first = head.substr(0, kLineEndWindow).find_first_of("\r\n");
  if (first == std::string_view::npos) return fallback;
  if (head[first] == '\n') return LineEnd::kLf;
  return first + 1 < head.size() && head[first + 1] == '\n' ? LineEnd::kCrLf : LineEnd::kCr;
}

std::string JoinLines(const std::vector<std::string>& lines, LineEnd line_end) {
  const std::string_view end = line_end == LineEnd::kLf   ? "\n"
                               : line_end == LineEnd::kCr ? "\r"
                                                          : "\r\n";
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    text += end;
  }
  return text;
}

std::string AppendLines(std::string_view path, const std::vector<std::string>& lines,
                        LineEnd new_file_end, std::chrono::milliseconds lock_wait) {
  AppendTarget file(MapPath(path), lock_wait);
  const off_t size = file.size();
  const off_t head_size = std::min(size, static_cast<off_t>(kLineEndWindow + 1));
  const std::string text = JoinLines(lines, DetectLineEnd(file.Read(0, head_size), new_file_end));
  const off_t tail_start = size - std::min(size, kTailBytes);
  const std::string tail = file.Read(tail_start, size - tail_start);
  const size_t ctrl_z = tail.find(kCtrlZ);
  const off_t offset = ctrl_z == std::string::npos ? size : tail_start + static_cast<off_t>(ctrl_z);
  const std::string_view saved = ctrl_z == std::string::npos
                                     ? std::string_view()
                                     : std::string_view(tail).substr(ctrl_z);
  int failure;
  {
    WriteGuard guard;
    failure = file.Replace(offset, text);
    if (failure != 0) file.Restore(offset, saved);
  }
  if (failure != 0) ThrowFileError(failure, FileOp::kWrite, file.host_path());
  return text;
}

LineEnd PlannedLineEnd(std::string_view path, LineEnd new_file_end) {
  const std::string host_path = MapPath(path);
  const int fd = open(host_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    const int open_errno = errno;
    if (ErrorNumberFor(open_errno, FileOp::kOpenRead, host_path) == error::kFileNotFound) {
      return new_file_end;
    }
    ThrowFileError(open_errno, FileOp::kOpenWrite, host_path);
  }
  std::string head(kLineEndWindow + 1, '\0');
  struct stat status;
  const bool regular = fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
  const ssize_t got = regular ? pread(fd, head.data(), head.size(), 0) : -1;
  const int read_errno = errno;
  close(fd);
  if (!regular) throw FatalError(error::kPathFileAccess).set_path(host_path);
  if (got < 0) ThrowFileError(read_errno, FileOp::kRead, host_path);
  head.resize(static_cast<size_t>(got));
  return DetectLineEnd(head, new_file_end);
}

}  // namespace varnock
