/*
 * Gives tests a competing lock holder and probes for what a write to a locked file leaves behind.
 * A test takes StatusOf and OpenDescriptors before the write, catches its error through FailureOf
 * or ErrorOf, and hands the earlier values to ExpectUntouched.
 */
#include "support/locked_file_checks.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <iterator>

namespace varnock {
namespace {

namespace fs = std::filesystem;

struct flock WholeFileWriteLock() {
  struct flock whole_file = {};
  // l_start and l_len stay 0, which covers the file from its start to its end, however far it
  // grows.
  whole_file.l_type = F_WRLCK;
  whole_file.l_whence = SEEK_SET;
  return whole_file;
}

}  // namespace

int OpenDescriptors() {
  // The count includes the descriptor the iteration itself opens, so only differences between two
  // calls mean anything.
  return static_cast<int>(
      std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

bool LockIsFree(const std::string& path) {
  const pid_t pid = fork();
  if (pid == 0) {
    const int fd = open(path.c_str(), O_RDWR);
    struct flock whole_file = WholeFileWriteLock();
    // _exit keeps the child from running the parent's exit handlers or flushing its copied
    // buffers.
    _exit(fd >= 0 && fcntl(fd, F_OFD_SETLK, &whole_file) == 0 ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

HeldLock::HeldLock(const std::string& path) : fd_(open(path.c_str(), O_RDWR)) {
  struct flock whole_file = WholeFileWriteLock();
  locked_ = fd_ >= 0 && fcntl(fd_, F_OFD_SETLK, &whole_file) == 0;
}

HeldLock::~HeldLock() {
  if (fd_ >= 0) close(fd_);
}

std::optional<FatalError> FailureOf(const std::function<void()>& run) {
  try {
    run();
  } catch (const FatalError& error) {
    return error;
  }
  return std::nullopt;
}

int ErrorOf(const std::function<void()>& run) {
  const std::optional<FatalError> failure = FailureOf(run);
  return failure ? failure->number() : 0;
}

struct stat StatusOf(const std::string& path) {
  struct stat status = {};
  EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
  return status;
}

void LockedFileTest::ExpectUntouched(const struct stat& before, int descriptors) const {
  EXPECT_EQ(ReadBytes(path_), kOldText);
  // A file replaced by a rename would have another inode, even with equal bytes.
  EXPECT_EQ(StatusOf(path_).st_ino, before.st_ino);
  EXPECT_EQ(dir_.Entries(), std::vector<std::string>{"FILEAREA.CTL"});
  EXPECT_EQ(OpenDescriptors(), descriptors);
  EXPECT_TRUE(LockIsFree(path_));
}

}  // namespace varnock
