#ifndef VARNOCK_TESTS_SUPPORT_LOCKED_FILE_CHECKS_H_
#define VARNOCK_TESTS_SUPPORT_LOCKED_FILE_CHECKS_H_

#include <sys/stat.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/fatal_error.h"
#include "support/temp_dir.h"

namespace varnock {

// What the tests of the locked file's parts share: what a failure threw, and
// whether the file, its directory, the process's descriptors and the lock
// are as they were.

// A control file before a write, and what a write puts there.
inline constexpr char kOldText[] = "Area OLD\r\nEnd Area\r\n";
inline constexpr char kNewText[] = "Area NEW\r\n        Download        /srv/new\r\nEnd Area\r\n";

// How many descriptors the process has open.
int OpenDescriptors();

// Whether another open file description can take the write lock on path
// now: asked from a child process, as another writer would.
bool LockIsFree(const std::string& path);

// An exclusive open file description lock on path, held while the object
// lives, as another writer holds it.
class HeldLock {
 public:
  explicit HeldLock(const std::string& path);
  ~HeldLock();
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;

  bool locked() const { return locked_; }

 private:
  int fd_;
  bool locked_ = false;
};

// The FatalError that run throws; nullopt when it returns.
std::optional<FatalError> FailureOf(const std::function<void()>& run);
// Its error number; 0 when run returns.
int ErrorOf(const std::function<void()>& run);

// The status of path itself (a link not followed); a test fails when there
// is none.
struct stat StatusOf(const std::string& path);

// A directory with a control file path_ in it, FILEAREA.CTL.
class LockedFileTest : public testing::Test {
 protected:
  // Checks that the file at path_ is still kOldText, the same inode, alone
  // in the directory, and that neither a descriptor nor the lock was kept.
  void ExpectUntouched(const struct stat& before, int descriptors) const;

  TempDir dir_{"varnock-locked-"};
  std::string path_ = dir_.Path("FILEAREA.CTL");
};

}  // namespace varnock

#endif  // VARNOCK_TESTS_SUPPORT_LOCKED_FILE_CHECKS_H_
