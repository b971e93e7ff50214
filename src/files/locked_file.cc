// The lock of a locked file: opening it, the open file description lock and
// its wait, the check that the path still names the locked file, reading,
// and the descriptor it owns.
#include "files/locked_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <thread>
#include <utility>

#include "base/fatal_error.h"
#include "base/os_error.h"
#include "files/write_support.h"

namespace varnock {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kOpenFlags = O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
constexpr mode_t kNewFileMode = 0666;
constexpr mode_t kAnyWriteBit = S_IWUSR | S_IWGRP | S_IWOTH;

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// "5 seconds", "1 second", "30 ms".
std::string WaitText(std::chrono::milliseconds wait) {
  const long long ms = wait.count();
  if (ms % 1000 != 0) return std::to_string(ms) + " ms";
  const long long seconds = ms / 1000;
  return std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
}

// The failure of a lock that did not come within the wait: another writer
// held the file all along, or kept putting new files under its name.
FatalError LockNotGot(const std::string& path, std::chrono::milliseconds wait,
                      SourceLocation where = SourceLocation::current()) {
  return FatalError(error::kPermissionDenied, Module::kVarnock, where)
      .set_path(path)
      .set_detail("locked by another process for more than " + WaitText(wait));
}

}  // namespace

void LockedFile::Descriptor::Reset(int fd, bool created) {
  Release();
  fd_ = fd;
  created_ = created;
}

int LockedFile::Descriptor::Close() {
  const int fd = fd_;
  fd_ = -1;
  return fd < 0 ? 0 : CloseFd(fd);
}

void LockedFile::Descriptor::Release() {
  struct stat held;
  struct stat named;
  if (created_ && fstat(fd_, &held) == 0 && held.st_size == 0 && stat(path_.c_str(), &named) == 0 &&
      SameFile(held, named)) {
    unlink(path_.c_str());
  }
  Close();
}

LockedFile::LockedFile(std::string host_path, Create create, std::chrono::milliseconds lock_wait)
    : host_path_(std::move(host_path)), lock_wait_(lock_wait), file_(host_path_) {
  const Clock::time_point deadline = Clock::now() + lock_wait_;
  while (Open(create)) {
    if (!Lock(deadline)) {
      // Another writer holds the file, one this object may have created:
      // it is that writer's now.
      file_.Disown();
      throw LockNotGot(host_path_, lock_wait_);
    }
    struct stat status;
    if (StillNamed(status)) {
      Check(status);
      return;
    }
    // The name was given to another file (or to none) meanwhile: take that.
    file_.Close();
    if (Clock::now() >= deadline) throw LockNotGot(host_path_, lock_wait_);
  }
}

LockedFile::~LockedFile() = default;

bool LockedFile::Open(Create create) {
  // Opening without O_CREAT first tells whether the file is new; a file that
  // appears in between is opened on the second round.
  for (int round = 0; round < 2; ++round) {
    const int fd = open(host_path_.c_str(), kOpenFlags);
    if (fd >= 0) {
      file_.Reset(fd, false);
      return true;
    }
    if (errno != ENOENT) ThrowFileError(errno, FileOp::kOpenWrite, host_path_);
    if (create == Create::kNever) {
      CheckCreatable();
      return false;
    }
    const int created = open(host_path_.c_str(), kOpenFlags | O_CREAT | O_EXCL, kNewFileMode);
    if (created >= 0) {
      file_.Reset(created, true);
      return true;
    }
    if (errno != EEXIST) ThrowFileError(errno, FileOp::kCreate, host_path_);
  }
  // A name that neither opens nor can be created, such as a dangling link.
  throw FatalError(error::kPathFileAccess).set_path(host_path_);
}

void LockedFile::CheckCreatable() const {
  struct stat status;
  // Something is there that does not open: a dangling link.
  if (lstat(host_path_.c_str(), &status) == 0) {
    throw FatalError(error::kPathFileAccess).set_path(host_path_);
  }
  if (ErrorNumberFor(ENOENT, FileOp::kOpenRead, host_path_) != error::kFileNotFound) {
    ThrowFileError(ENOENT, FileOp::kCreate, host_path_);
  }
  if (access(DirectoryOf(host_path_).c_str(), W_OK | X_OK) != 0) {
    ThrowFileError(errno, FileOp::kCreate, host_path_);
  }
}

bool LockedFile::Lock(Clock::time_point deadline) {
  struct flock whole_file = {};
  whole_file.l_type = F_WRLCK;
  whole_file.l_whence = SEEK_SET;
  auto pause = std::chrono::milliseconds(1);
  for (;;) {
    if (fcntl(file_.get(), F_OFD_SETLK, &whole_file) == 0) return true;
    if (errno == EINTR) continue;
    // A file system without such locks still takes the write, unguarded.
    if (errno == EINVAL || errno == ENOLCK || errno == EOPNOTSUPP) return true;
    if (errno != EAGAIN && errno != EACCES) ThrowFileError(errno, FileOp::kOpenWrite, host_path_);
    const Clock::time_point now = Clock::now();
    if (now >= deadline) return false;
    std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - now));
    pause = std::min(pause * 2, std::chrono::milliseconds(50));
  }
}

bool LockedFile::StillNamed(struct stat& status) const {
  struct stat named;
  if (stat(host_path_.c_str(), &named) != 0) return false;
  status = Status();
  return SameFile(status, named);
}

struct stat LockedFile::Status() const {
  struct stat status;
  if (fstat(file_.get(), &status) != 0) ThrowFileError(errno, FileOp::kOpenWrite, host_path_);
  return status;
}

void LockedFile::Check(const struct stat& status) {
  // The write bits are tested here because the superuser's open ignores them.
  if (!S_ISREG(status.st_mode) || (status.st_mode & kAnyWriteBit) == 0) {
    throw FatalError(error::kPathFileAccess).set_path(host_path_);
  }
  size_ = status.st_size;
}

bool LockedFile::Reopen(off_t written_end) {
  const int fd = open(host_path_.c_str(), kOpenFlags);
  if (fd < 0) return false;
  // The file stays this object's to remove if it made it.
  file_.Reset(fd, file_.created());
  struct stat status;
  if (Lock(Clock::now() + lock_wait_) && StillNamed(status) && status.st_size == written_end) {
    return true;
  }
  file_.Disown();
  file_.Close();
  return false;
}

void LockedFile::RequireWritable() const {
  if (finished_) {
    throw FatalError(error::kInternalError)
        .set_path(host_path_)
        .set_detail("the file was already written: a locked file is written once");
  }
  if (!exists()) {
    throw FatalError(error::kFileNotFound)
        .set_path(host_path_)
        .set_detail("the file was opened as missing and without creating it");
  }
}

std::string LockedFile::Read(off_t offset, size_t count) const {
  const off_t left = std::max<off_t>(size_ - offset, 0);
  std::string bytes(std::min(count, static_cast<size_t>(left)), '\0');
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t got = pread(file_.get(), bytes.data() + done, bytes.size() - done,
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

std::string LockedFile::ReadAll() const { return Read(0, static_cast<size_t>(size_)); }

size_t LockedFile::ReadNext(char* buf, size_t size) {
  if (!exists()) return 0;
  for (;;) {
    const ssize_t got = pread(file_.get(), buf, size, read_pos_);
    if (got >= 0) {
      read_pos_ += got;
      return static_cast<size_t>(got);
    }
    if (errno != EINTR) ThrowFileError(errno, FileOp::kRead, host_path_);
  }
}

off_t LockedFile::DataFrom(off_t offset) const {
  if (!exists() || offset >= size_) return offset;
  const off_t data = lseek(file_.get(), offset, SEEK_DATA);
  if (data >= 0) return std::min(data, size_);
  return errno == ENXIO ? size_ : offset;
}

nlink_t LockedFile::links() const { return exists() ? Status().st_nlink : 0; }

}  // namespace varnock
