#include "files/locked_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/defer_signals.h"
#include "base/fatal_error.h"
#include "base/os_error.h"
#include "files/locked_file_testing.h"

namespace varnock {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kOpenFlags = O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
constexpr mode_t kNewFileMode = 0666;
constexpr mode_t kAnyWriteBit = S_IWUSR | S_IWGRP | S_IWOTH;
constexpr mode_t kModeBits = 07777;

ReplaceFault& CurrentFault() {
  static ReplaceFault fault;
  return fault;
}

// 0 for a call that returned 0 or more, else its errno.
int ErrnoOf(long result) { return result < 0 ? errno : 0; }

// Runs one step of a replace; call returns 0 or the errno it failed with.
// A fault set by a test fails the step before it is made.
template <typename Call>
int RunStep(ReplaceStep step, Call call) {
  const ReplaceFault& fault = CurrentFault();
  if (fault) {
    if (const int injected = fault(step); injected != 0) return injected;
  }
  return call();
}

// Writes all of text at offset; returns 0, or the errno of the failure.
int WriteAll(int fd, std::string_view text, off_t offset) {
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

// Closes fd; returns 0 or the errno of a failed close (EINTR counts as
// closed: the descriptor is gone either way).
int CloseFd(int fd) { return close(fd) == 0 || errno == EINTR ? 0 : errno; }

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

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// Whether a new file can be made in dir. The superuser's access ignores
// the write bits, so they are tested here as well.
bool DirectoryWritable(const std::string& dir) {
  if (access(dir.c_str(), W_OK | X_OK) != 0) return false;
  struct stat status;
  return geteuid() != 0 || (stat(dir.c_str(), &status) == 0 && (status.st_mode & kAnyWriteBit));
}

bool InGroup(gid_t group) {
  if (group == getegid()) return true;
  const int count = getgroups(0, nullptr);
  if (count <= 0) return false;
  std::vector<gid_t> groups(static_cast<size_t>(count));
  const int got = getgroups(count, groups.data());
  return got > 0 && std::find(groups.begin(), groups.begin() + got, group) != groups.begin() + got;
}

// Why a new file could not be given the owner and group of the file with
// status held; empty when it can.
std::string OwnerProblem(const struct stat& held) {
  if (geteuid() == 0) return "";
  if (held.st_uid != geteuid()) {
    return "the file belongs to another user: the new file could not be given its owner";
  }
  if (!InGroup(held.st_gid)) {
    return "the file's group is not one of the user's: the new file could not be given its group";
  }
  return "";
}

FatalError Refusal(int number, const std::string& path, std::string why) {
  return FatalError(number).set_path(path).set_detail(std::move(why));
}

// Removes the temporary files that a killed replace of the file name left in
// dir: "NAME.", a unique part, kTempSuffix. Best effort: one that stays
// harms nothing.
void RemoveLeftovers(const std::string& dir, const std::string& name) {
  const std::unique_ptr<DIR, int (*)(DIR*)> listing(opendir(dir.c_str()), closedir);
  if (!listing) return;
  const std::string prefix = name + ".";
  const std::string_view suffix = LockedFile::kTempSuffix;
  while (const dirent* entry = readdir(listing.get())) {
    const std::string_view entry_name = entry->d_name;
    if (entry_name.size() > prefix.size() + suffix.size() && entry_name.starts_with(prefix) &&
        entry_name.ends_with(suffix)) {
      unlinkat(dirfd(listing.get()), entry->d_name, 0);
    }
  }
}

int SyncDirectory(const std::string& dir) {
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  const int failure = fsync(fd) == 0 ? 0 : errno;
  close(fd);
  return failure;
}

// The new file of a replace, beside the old one: closed and removed again
// unless it was renamed over the old one.
class TempFile {
 public:
  TempFile() = default;
  ~TempFile() {
    if (fd_ >= 0) close(fd_);
    if (!path_.empty() && !renamed_) unlink(path_.c_str());
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  int fd() const { return fd_; }
  const std::string& path() const { return path_; }
  // Makes a new file "target.XXXXXX" + kTempSuffix; returns 0 or errno.
  int Create(const std::string& target) {
    std::string pattern = target + ".XXXXXX" + std::string(LockedFile::kTempSuffix);
    const int fd = mkostemps(pattern.data(), static_cast<int>(LockedFile::kTempSuffix.size()),
                             O_CLOEXEC);
    if (fd < 0) return errno;
    fd_ = fd;
    path_ = std::move(pattern);
    return 0;
  }
  int Close() {
    const int fd = fd_;
    fd_ = -1;
    return CloseFd(fd);
  }
  void Renamed() { renamed_ = true; }

 private:
  int fd_ = -1;
  std::string path_;
  bool renamed_ = false;
};

// Gives temp the owner, group and mode of the file with status old, writes
// content and syncs and closes it; returns 0 or the errno of the failure.
int FillTemp(TempFile& temp, const struct stat& old, std::string_view content) {
  const int fd = temp.fd();
  int failure = RunStep(ReplaceStep::kOwner,
                        [&] { return ErrnoOf(fchown(fd, old.st_uid, old.st_gid)); });
  if (failure == 0) {
    // After fchown, which may clear the set-user-ID and set-group-ID bits.
    failure = RunStep(ReplaceStep::kMode,
                      [&] { return ErrnoOf(fchmod(fd, old.st_mode & kModeBits)); });
  }
  if (failure == 0) failure = RunStep(ReplaceStep::kWrite, [&] { return WriteAll(fd, content, 0); });
  if (failure == 0) failure = RunStep(ReplaceStep::kSync, [&] { return ErrnoOf(fsync(fd)); });
  if (failure == 0) failure = RunStep(ReplaceStep::kClose, [&] { return temp.Close(); });
  return failure;
}

}  // namespace

void SetReplaceFaultForTesting(ReplaceFault fault) { CurrentFault() = std::move(fault); }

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
  if (created_ && fstat(fd_, &held) == 0 && held.st_size == 0 &&
      stat(path_.c_str(), &named) == 0 && SameFile(held, named)) {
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
      throw FatalError(error::kPermissionDenied).set_path(host_path_);
    }
    if (StillNamed()) {
      Check();
      return;
    }
    // The name was given to another file (or to none) meanwhile: take that.
    file_.Close();
    if (Clock::now() >= deadline) throw FatalError(error::kPermissionDenied).set_path(host_path_);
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

bool LockedFile::StillNamed() const {
  struct stat named;
  return stat(host_path_.c_str(), &named) == 0 && SameFile(Status(), named);
}

struct stat LockedFile::Status() const {
  struct stat status;
  if (fstat(file_.get(), &status) != 0) ThrowFileError(errno, FileOp::kOpenWrite, host_path_);
  return status;
}

void LockedFile::Check() {
  const struct stat status = Status();
  // The write bits are tested here because the superuser's open ignores them.
  if (!S_ISREG(status.st_mode) || (status.st_mode & kAnyWriteBit) == 0) {
    throw FatalError(error::kPathFileAccess).set_path(host_path_);
  }
  size_ = status.st_size;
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

bool LockedFile::Reopen(off_t written_end) {
  const int fd = open(host_path_.c_str(), kOpenFlags);
  if (fd < 0) return false;
  // The file stays this object's to remove if it made it.
  file_.Reset(fd, file_.created());
  if (Lock(Clock::now() + lock_wait_) && StillNamed() && Status().st_size == written_end) {
    return true;
  }
  file_.Disown();
  file_.Close();
  return false;
}

std::string LockedFile::TargetPath() const {
  char* const resolved = realpath(host_path_.c_str(), nullptr);
  if (resolved == nullptr) ThrowFileError(errno, FileOp::kOpenWrite, host_path_);
  std::string target = resolved;
  free(resolved);
  return target;
}

nlink_t LockedFile::links() const { return exists() ? Status().st_nlink : 0; }

void LockedFile::CheckReplaceable() const {
  RequireWritable();
  const struct stat held = Status();
  if (held.st_nlink > 1) {
    throw Refusal(error::kPathFileAccess, host_path_,
                  "the file has " + std::to_string(held.st_nlink) +
                      " hard links, which a replace would split");
  }
  if (const std::string why = OwnerProblem(held); !why.empty()) {
    throw Refusal(error::kPermissionDenied, host_path_, why);
  }
  const std::string dir = DirectoryOf(TargetPath());
  if (!DirectoryWritable(dir)) {
    throw Refusal(error::kPathFileAccess, host_path_,
                  "the directory " + dir +
                      " is not writable: a replace writes a new file beside the old one");
  }
}

void LockedFile::Replace(std::string_view content) {
  CheckReplaceable();
  const struct stat old = Status();
  const std::string target = TargetPath();
  const std::string dir = DirectoryOf(target);
  WriteGuard guard;
  RemoveLeftovers(dir, NameOf(target));
  TempFile temp;
  if (const int failure = RunStep(ReplaceStep::kCreate, [&] { return temp.Create(target); })) {
    ThrowFileError(failure, FileOp::kCreate, host_path_);
  }
  int failure = FillTemp(temp, old, content);
  if (failure == 0) {
    failure = RunStep(ReplaceStep::kRename,
                      [&] { return ErrnoOf(rename(temp.path().c_str(), target.c_str())); });
  }
  if (failure != 0) ThrowFileError(failure, FileOp::kWrite, host_path_);
  temp.Renamed();
  file_.Disown();
  finished_ = replaced_ = true;
  failure = RunStep(ReplaceStep::kSyncDirectory, [&] { return SyncDirectory(dir); });
  if (failure != 0) {
    throw FatalError(ErrorNumberFor(failure, FileOp::kWrite, dir))
        .set_path(host_path_)
        .set_detail("the new content is in place, but the directory " + dir +
                    " could not be synced: a crash may yet bring back the old file");
  }
}

}  // namespace varnock
