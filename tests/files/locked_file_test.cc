#include "files/locked_file.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/fatal_error.h"
#include "files/append.h"
#include "files/locked_file_testing.h"
#include "support/temp_dir.h"

namespace varnock {
namespace {

namespace fs = std::filesystem;
using Create = LockedFile::Create;

constexpr char kOld[] = "Area OLD\r\nEnd Area\r\n";
constexpr char kNew[] = "Area NEW\r\n        Download        /srv/new\r\nEnd Area\r\n";
constexpr uid_t kNobody = 65534;

int OpenDescriptors() {
  return static_cast<int>(
      std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

// Whether another open file description can take the write lock on path
// now: asked from a child process, as another writer would.
bool LockIsFree(const std::string& path) {
  const pid_t pid = fork();
  if (pid == 0) {
    const int fd = open(path.c_str(), O_RDWR);
    struct flock whole_file = {};
    whole_file.l_type = F_WRLCK;
    whole_file.l_whence = SEEK_SET;
    _exit(fd >= 0 && fcntl(fd, F_OFD_SETLK, &whole_file) == 0 ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The FatalError that run throws; nullopt when it returns.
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

// Makes the given step of every replace fail with errno_value while it
// lives, and records the steps that were asked for.
class StepFault {
 public:
  StepFault(ReplaceStep failing, int errno_value) {
    SetReplaceFaultForTesting([this, failing, errno_value](ReplaceStep step) {
      steps_.push_back(step);
      return step == failing ? errno_value : 0;
    });
  }
  ~StepFault() { SetReplaceFaultForTesting(nullptr); }
  StepFault(const StepFault&) = delete;
  StepFault& operator=(const StepFault&) = delete;

  const std::vector<ReplaceStep>& steps() const { return steps_; }

 private:
  std::vector<ReplaceStep> steps_;
};

class LockedFileTest : public testing::Test {
 protected:
  // Checks that the file at path_ is still kOld, the same inode, alone in
  // the directory, and that neither a descriptor nor the lock was kept.
  void ExpectUntouched(const struct stat& before, int descriptors) {
    EXPECT_EQ(ReadBytes(path_), kOld);
    EXPECT_EQ(StatusOf(path_).st_ino, before.st_ino);
    EXPECT_EQ(dir_.Entries(), std::vector<std::string>{"FILEAREA.CTL"});
    EXPECT_EQ(OpenDescriptors(), descriptors);
    EXPECT_TRUE(LockIsFree(path_));
  }

  TempDir dir_{"varnock-locked-"};
  std::string path_ = dir_.Path("FILEAREA.CTL");
};

TEST_F(LockedFileTest, ReadsTheFileItOpened) {
  WriteBytes(path_, kOld);
  LockedFile file(path_, Create::kIfMissing);
  EXPECT_TRUE(file.exists());
  EXPECT_EQ(file.size(), static_cast<off_t>(sizeof kOld - 1));
  EXPECT_EQ(file.ReadAll(), kOld);
  EXPECT_EQ(file.Read(5, 3), "OLD");
  EXPECT_EQ(file.Read(10, 1000), "End Area\r\n");
  EXPECT_EQ(file.Read(1000, 10), "");
  std::string streamed;
  char piece[3];
  while (const size_t got = file.ReadNext(piece, sizeof piece)) streamed.append(piece, got);
  EXPECT_EQ(streamed, kOld);
  EXPECT_FALSE(LockIsFree(path_)) << "the lock is held while the object lives";
}

TEST_F(LockedFileTest, AMissingFileIsEmpty) {
  {
    LockedFile file(path_, Create::kNever);
    EXPECT_FALSE(file.exists());
    EXPECT_EQ(file.size(), 0);
    EXPECT_EQ(file.ReadAll(), "");
    char byte;
    EXPECT_EQ(file.ReadNext(&byte, 1), 0u);
    EXPECT_FALSE(dir_.Exists("FILEAREA.CTL")) << "a dry run creates nothing";
  }
  {
    LockedFile file(path_, Create::kIfMissing);
    EXPECT_TRUE(file.exists());
    EXPECT_EQ(file.size(), 0);
    EXPECT_TRUE(dir_.Exists("FILEAREA.CTL"));
  }
  EXPECT_FALSE(dir_.Exists("FILEAREA.CTL")) << "a created file left empty is removed";
}

// A way to make the open fail; gives the path to open.
struct OpenFailure {
  const char* name;
  std::function<std::string(const TempDir& dir)> make;
  int expected;
};

std::vector<OpenFailure> OpenFailures() {
  return {
      {"missing directory", [](const TempDir& dir) { return dir.Path("NOSUCH/FILEAREA.CTL"); },
       error::kPathNotFound},
      {"read-only file",
       [](const TempDir& dir) {
         const std::string path = dir.Write("RO.CTL", kOld);
         chmod(path.c_str(), 0444);
         return path;
       },
       error::kPathFileAccess},
      {"FIFO",
       [](const TempDir& dir) {
         mkfifo(dir.Path("FIFO").c_str(), 0666);
         return dir.Path("FIFO");
       },
       error::kPathFileAccess},
      {"directory",
       [](const TempDir& dir) {
         fs::create_directory(dir.Path("SUB"));
         return dir.Path("SUB");
       },
       error::kPathFileAccess},
      {"dangling link",
       [](const TempDir& dir) {
         fs::create_symlink(dir.Path("NOWHERE"), dir.Path("LINK"));
         return dir.Path("LINK");
       },
       error::kPathFileAccess},
  };
}

TEST_F(LockedFileTest, AFailedOpenKeepsNoDescriptorAndNoLock) {
  for (const Create create : {Create::kIfMissing, Create::kNever}) {
    for (const OpenFailure& c : OpenFailures()) {
      SCOPED_TRACE(std::string(c.name) + (create == Create::kNever ? ", dry run" : ""));
      TempDir dir("varnock-locked-");
      const std::string path = c.make(dir);
      const std::vector<std::string> entries = dir.Entries();
      const int descriptors = OpenDescriptors();
      // Three times: each failure must give back what it took.
      for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(ErrorOf([&] { LockedFile file(path, create); }), c.expected);
      }
      EXPECT_EQ(OpenDescriptors(), descriptors);
      EXPECT_EQ(dir.Entries(), entries) << "nothing made, nothing removed";
      if (fs::is_regular_file(path)) {
        EXPECT_TRUE(LockIsFree(path));
      }
    }
  }
}

TEST_F(LockedFileTest, ADryRunOfAMissingFileInAnUnwritableDirectoryFailsAsTheCreate) {
  ASSERT_EQ(chmod(dir_.path().c_str(), 0555), 0);
  const int real = ErrorOf([&] { LockedFile file(path_, Create::kIfMissing); });
  EXPECT_EQ(ErrorOf([&] { LockedFile file(path_, Create::kNever); }), real);
  if (geteuid() != 0) {
    EXPECT_EQ(real, error::kPathFileAccess);
  }
  EXPECT_FALSE(dir_.Exists("FILEAREA.CTL"));
}

TEST_F(LockedFileTest, ALockThatDoesNotComeKeepsNoDescriptor) {
  WriteBytes(path_, kOld);
  const int other = open(path_.c_str(), O_RDWR);
  struct flock whole_file = {};
  whole_file.l_type = F_WRLCK;
  whole_file.l_whence = SEEK_SET;
  ASSERT_EQ(fcntl(other, F_OFD_SETLK, &whole_file), 0);
  const struct stat before = StatusOf(path_);
  const int descriptors = OpenDescriptors();
  for (const Create create : {Create::kIfMissing, Create::kNever}) {
    EXPECT_EQ(ErrorOf([&] { LockedFile file(path_, create, std::chrono::milliseconds(30)); }),
              error::kPermissionDenied);
  }
  EXPECT_EQ(OpenDescriptors(), descriptors);
  close(other);
  ExpectUntouched(before, descriptors - 1);
}

TEST_F(LockedFileTest, ANewFileThatCannotBeWrittenIsRemovedAgain) {
  // Under umask 0222 the file would be made without a write bit.
  const mode_t old_umask = umask(0222);
  const int descriptors = OpenDescriptors();
  const int opened = ErrorOf([&] { LockedFile file(path_, Create::kIfMissing); });
  const int appended = ErrorOf([&] { AppendLines(path_, {"Area 1"}, LineEnd::kCrLf); });
  umask(old_umask);
  EXPECT_EQ(opened, error::kPathFileAccess);
  EXPECT_EQ(appended, error::kPathFileAccess);
  EXPECT_EQ(OpenDescriptors(), descriptors);
  EXPECT_EQ(dir_.Entries(), std::vector<std::string>{});
}

TEST_F(LockedFileTest, WriteAtCutsTheFileAtTheTextsEnd) {
  WriteBytes(path_, kOld);
  const struct stat before = StatusOf(path_);
  {
    LockedFile file(path_, Create::kIfMissing);
    file.WriteAt(5, "NEW\r\n");
  }
  EXPECT_EQ(ReadBytes(path_), "Area NEW\r\n");
  EXPECT_EQ(StatusOf(path_).st_ino, before.st_ino);
  EXPECT_TRUE(LockIsFree(path_));
}

TEST_F(LockedFileTest, AnObjectIsWrittenOnce) {
  struct Case {
    const char* name;
    std::function<void(LockedFile&)> first;
    std::function<void(LockedFile&)> second;
  };
  const auto write = [](LockedFile& file) { file.WriteAt(0, kNew); };
  const auto replace = [](LockedFile& file) { file.Replace(kNew); };
  const std::vector<Case> cases = {
      {"write, write", write, write},
      {"write, replace", write, replace},
      {"replace, write", replace, write},
      {"replace, replace", replace, replace},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(path_, kOld);
    LockedFile file(path_, Create::kIfMissing);
    c.first(file);
    EXPECT_EQ(ErrorOf([&] { c.second(file); }), error::kInternalError);
    EXPECT_EQ(ReadBytes(path_), kNew);
  }
}

TEST_F(LockedFileTest, NothingIsWrittenToAMissingFileOfADryRun) {
  LockedFile file(path_, Create::kNever);
  EXPECT_EQ(ErrorOf([&] { file.WriteAt(0, kNew); }), error::kFileNotFound);
  EXPECT_EQ(ErrorOf([&] { file.Replace(kNew); }), error::kFileNotFound);
  EXPECT_FALSE(dir_.Exists("FILEAREA.CTL"));
}

TEST_F(LockedFileTest, ReplaceKeepsTheModeUnderAnyUmask) {
  for (const mode_t mode : {0640, 0600, 0664, 0604}) {
    for (const mode_t mask : {0, 022, 077, 0777}) {
      SCOPED_TRACE(testing::Message() << "mode " << std::oct << mode << ", umask " << mask);
      WriteBytes(path_, kOld);
      ASSERT_EQ(chmod(path_.c_str(), mode), 0);
      const struct stat before = StatusOf(path_);
      const int descriptors = OpenDescriptors();
      const mode_t old_umask = umask(mask);
      const int failure = ErrorOf([&] { LockedFile(path_, Create::kIfMissing).Replace(kNew); });
      umask(old_umask);
      EXPECT_EQ(failure, 0);
      EXPECT_EQ(ReadBytes(path_), kNew);
      const struct stat after = StatusOf(path_);
      EXPECT_EQ(after.st_mode, before.st_mode);
      EXPECT_EQ(after.st_uid, before.st_uid);
      EXPECT_EQ(after.st_gid, before.st_gid);
      EXPECT_NE(after.st_ino, before.st_ino) << "a new file under the name";
      EXPECT_EQ(dir_.Entries(), std::vector<std::string>{"FILEAREA.CTL"});
      EXPECT_EQ(OpenDescriptors(), descriptors);
      EXPECT_TRUE(LockIsFree(path_));
    }
  }
}

TEST_F(LockedFileTest, ReplaceThroughASymbolicLinkKeepsTheLink) {
  fs::create_directory(dir_.Path("REAL"));
  const std::string target = dir_.Write("REAL/FILEAREA.CTL", kOld);
  fs::create_symlink("REAL/FILEAREA.CTL", path_);
  LockedFile(path_, Create::kIfMissing).Replace(kNew);
  EXPECT_TRUE(S_ISLNK(StatusOf(path_).st_mode));
  EXPECT_EQ(fs::read_symlink(path_), "REAL/FILEAREA.CTL");
  EXPECT_EQ(ReadBytes(target), kNew);
  EXPECT_EQ(dir_.Entries(), (std::vector<std::string>{"FILEAREA.CTL", "REAL"}));
  std::vector<std::string> real_entries;
  for (const auto& entry : fs::directory_iterator(dir_.Path("REAL"))) {
    real_entries.push_back(entry.path().filename());
  }
  EXPECT_EQ(real_entries, std::vector<std::string>{"FILEAREA.CTL"});
}

TEST_F(LockedFileTest, ReplaceRemovesWhatAKilledReplaceLeftBehind) {
  WriteBytes(path_, kOld);
  const std::string suffix(LockedFile::kTempSuffix);
  for (const std::string& leftover : {"FILEAREA.CTL.a1B2c3" + suffix, "FILEAREA.CTL.x" + suffix}) {
    dir_.Write(leftover, "half a file");
  }
  // Not this file's: another name, no unique part, another suffix.
  const std::vector<std::string> others = {"FILEAREA.CTLX.a1B2c3" + suffix,
                                           "OTHER.CTL.a1B2c3" + suffix, "FILEAREA.CTL" + suffix,
                                           "FILEAREA.CTL.a1B2c3.bak"};
  for (const std::string& other : others) dir_.Write(other, "someone else's");
  LockedFile(path_, Create::kIfMissing).Replace(kNew);
  std::vector<std::string> expected = others;
  expected.push_back("FILEAREA.CTL");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(dir_.Entries(), expected);
  EXPECT_EQ(ReadBytes(path_), kNew);
}

TEST_F(LockedFileTest, ReplaceRefusesBeforeWritingAnything) {
  struct Case {
    const char* name;
    std::function<void(const TempDir& dir)> make;  // after FILEAREA.CTL is written
    int expected;
    std::string detail;
  };
  const std::vector<Case> cases = {
      {"a second hard link",
       [](const TempDir& dir) { link(dir.Path("FILEAREA.CTL").c_str(), dir.Path("SAME").c_str()); },
       error::kPathFileAccess, "the file has 2 hard links, which a replace would split"},
      {"a directory without write permission",
       [](const TempDir& dir) { chmod(dir.path().c_str(), 0555); }, error::kPathFileAccess,
       " is not writable: a replace writes a new file beside the old one"},
      {"a link into a directory without write permission",
       [](const TempDir& dir) {
         fs::create_directory(dir.Path("RO"));
         fs::rename(dir.Path("FILEAREA.CTL"), dir.Path("RO/FILEAREA.CTL"));
         fs::create_symlink("RO/FILEAREA.CTL", dir.Path("FILEAREA.CTL"));
         chmod(dir.Path("RO").c_str(), 0555);
       },
       error::kPathFileAccess, "RO is not writable"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir("varnock-locked-");
    const std::string path = dir.Write("FILEAREA.CTL", kOld);
    c.make(dir);
    const std::vector<std::string> entries = dir.Entries();
    const int descriptors = OpenDescriptors();
    const std::optional<FatalError> failure =
        FailureOf([&] { LockedFile(path, Create::kIfMissing).Replace(kNew); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->number(), c.expected);
    EXPECT_NE(failure->detail().find(c.detail), std::string::npos) << failure->detail();
    EXPECT_EQ(failure->path(), path);
    EXPECT_EQ(ReadBytes(path), kOld);
    EXPECT_EQ(dir.Entries(), entries);
    EXPECT_EQ(OpenDescriptors(), descriptors);
  }
}

// Replaces the file at path from a child process whose user and group are
// kNobody alone; returns what the child ended with: 0, the error number,
// or 255 when the detail lacks detail.
int ReplaceAsNobody(const std::string& path, const std::string& detail) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (setgroups(0, nullptr) != 0 || setegid(kNobody) != 0 || seteuid(kNobody) != 0) _exit(254);
    const std::optional<FatalError> failure =
        FailureOf([&] { LockedFile(path, Create::kIfMissing).Replace(kNew); });
    if (failure && failure->detail().find(detail) == std::string::npos) _exit(255);
    _exit(failure ? failure->number() : 0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(LockedFileTest, ReplaceRefusesWhenTheOwnerCouldNotBeKept) {
  if (geteuid() != 0) GTEST_SKIP() << "files of another user are made as root";
  struct Case {
    const char* name;
    uid_t owner;
    gid_t group;
    int expected;
    std::string detail;
  };
  const std::vector<Case> cases = {
      {"the user's own file", kNobody, kNobody, 0, ""},
      {"another user's file", 0, 0, error::kPermissionDenied, "belongs to another user"},
      {"a group the user is not in", kNobody, 0, error::kPermissionDenied, "group"},
  };
  // Writable by anyone, without the sticky bit: only the owner stands in
  // the way.
  ASSERT_EQ(chmod(dir_.path().c_str(), 0777), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(path_, kOld);
    ASSERT_EQ(chmod(path_.c_str(), 0666), 0);
    ASSERT_EQ(chown(path_.c_str(), c.owner, c.group), 0);
    const int result = ReplaceAsNobody(path_, c.detail);
    ASSERT_NE(result, 254) << "the child could not become the unprivileged user";
    EXPECT_EQ(result, c.expected);
    EXPECT_EQ(ReadBytes(path_), c.expected == 0 ? kNew : kOld);
    EXPECT_EQ(StatusOf(path_).st_uid, c.owner);
    EXPECT_EQ(StatusOf(path_).st_gid, c.group);
    EXPECT_EQ(dir_.Entries(), std::vector<std::string>{"FILEAREA.CTL"});
  }
}

TEST_F(LockedFileTest, AFailureBeforeTheRenameLeavesTheOldFile) {
  struct Case {
    ReplaceStep step;
    int errno_value;
    int expected;
  };
  const std::vector<Case> cases = {
      {ReplaceStep::kCreate, EACCES, error::kPathFileAccess},
      {ReplaceStep::kOwner, EPERM, error::kPathFileAccess},
      {ReplaceStep::kMode, EPERM, error::kPathFileAccess},
      {ReplaceStep::kWrite, ENOSPC, error::kDiskFull},
      {ReplaceStep::kSync, EIO, error::kDeviceIo},
      {ReplaceStep::kClose, EDQUOT, error::kDiskFull},
      {ReplaceStep::kRename, EIO, error::kDeviceIo},
  };
  WriteBytes(path_, kOld);
  ASSERT_EQ(chmod(path_.c_str(), 0640), 0);
  const struct stat before = StatusOf(path_);
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.step));
    const int descriptors = OpenDescriptors();
    StepFault fault(c.step, c.errno_value);
    {
      LockedFile file(path_, Create::kIfMissing);
      EXPECT_EQ(ErrorOf([&] { file.Replace(kNew); }), c.expected);
      EXPECT_FALSE(file.replaced());
    }
    // The steps ran in order, up to the failing one and no further.
    ASSERT_EQ(fault.steps().size(), static_cast<size_t>(c.step) + 1);
    for (size_t i = 0; i < fault.steps().size(); ++i) {
      EXPECT_EQ(fault.steps()[i], static_cast<ReplaceStep>(i));
    }
    ExpectUntouched(before, descriptors);
    EXPECT_EQ(StatusOf(path_).st_mode, before.st_mode);
  }
}

TEST_F(LockedFileTest, AFailureToSyncTheDirectoryIsReportedWithTheNewContentInPlace) {
  WriteBytes(path_, kOld);
  const int descriptors = OpenDescriptors();
  StepFault fault(ReplaceStep::kSyncDirectory, EIO);
  std::optional<FatalError> failure;
  {
    LockedFile file(path_, Create::kIfMissing);
    failure = FailureOf([&] { file.Replace(kNew); });
    EXPECT_TRUE(file.replaced());
  }
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->number(), error::kDeviceIo);
  EXPECT_NE(failure->detail().find("the new content is in place"), std::string::npos);
  EXPECT_EQ(ReadBytes(path_), kNew);
  EXPECT_EQ(dir_.Entries(), std::vector<std::string>{"FILEAREA.CTL"});
  EXPECT_EQ(OpenDescriptors(), descriptors);
  EXPECT_TRUE(LockIsFree(path_));
}

TEST_F(LockedFileTest, AReplaceOnAFullDiskLeavesTheOldFile) {
  WriteBytes(path_, kOld);
  const struct stat before = StatusOf(path_);
  const pid_t pid = fork();
  if (pid == 0) {
    // New files may not grow beyond a few bytes: the write fails with EFBIG.
    const struct rlimit size_limit = {8, 8};
    setrlimit(RLIMIT_FSIZE, &size_limit);
    _exit(ErrorOf([&] { LockedFile(path_, Create::kIfMissing).Replace(kNew); }));
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal: " << status;
  EXPECT_EQ(WEXITSTATUS(status), error::kDiskFull);
  ExpectUntouched(before, OpenDescriptors());
}

// Whether process pid has the file at path open; waits up to five seconds
// for it.
bool OpensSoon(pid_t pid, const std::string& path) {
  const fs::path fds = "/proc/" + std::to_string(pid) + "/fd";
  const fs::path file = fs::canonical(path);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < deadline) {
    std::error_code ignored;
    for (fs::directory_iterator it(fds, ignored), end; !ignored && it != end;
         it.increment(ignored)) {
      if (fs::read_symlink(it->path(), ignored) == file) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

TEST_F(LockedFileTest, AnAppendWaitingForTheLockLandsInTheReplacedFile) {
  WriteBytes(path_, kOld);
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  // Forked before the lock is taken, so that the child shares no open file
  // description (and so no lock) with the parent.
  const pid_t pid = fork();
  if (pid == 0) {
    close(go[1]);
    char byte;
    while (read(go[0], &byte, 1) < 0 && errno == EINTR) {
    }
    _exit(ErrorOf([&] { AppendLines(path_, {"Area WAITED"}, LineEnd::kCrLf); }));
  }
  close(go[0]);
  std::optional<LockedFile> held;
  held.emplace(path_, Create::kIfMissing);
  close(go[1]);
  // Once the child has the old file open it is waiting for its lock.
  const bool waiting = OpensSoon(pid, path_);
  held->Replace(kNew);
  held.reset();
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(waiting) << "the appender never opened the file";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(ReadBytes(path_), std::string(kNew) + "Area WAITED\r\n");
}

}  // namespace
}  // namespace varnock
