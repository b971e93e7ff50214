// The atomic replace of a locked file: the new file beside the old one with
// its mode and owner, the rename, the refusals before anything is written,
// and what each failing step leaves.
#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/fatal_error.h"
#include "files/locked_file.h"
#include "files/locked_file_testing.h"
#include "support/locked_file_checks.h"
#include "support/temp_dir.h"

namespace varnock {
namespace {

namespace fs = std::filesystem;
using Create = LockedFile::Create;

constexpr const char* kOld = kOldText;
constexpr const char* kNew = kNewText;
constexpr uid_t kNobody = 65534;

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

using AtomicReplaceTest = LockedFileTest;

TEST_F(AtomicReplaceTest, ReplaceKeepsTheModeUnderAnyUmask) {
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

TEST_F(AtomicReplaceTest, ReplaceThroughASymbolicLinkKeepsTheLink) {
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

TEST_F(AtomicReplaceTest, ReplaceRemovesWhatAKilledReplaceLeftBehind) {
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

TEST_F(AtomicReplaceTest, ReplaceRefusesBeforeWritingAnything) {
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

TEST_F(AtomicReplaceTest, ReplaceRefusesWhenTheOwnerCouldNotBeKept) {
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

TEST_F(AtomicReplaceTest, AFailureBeforeTheRenameLeavesTheOldFile) {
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

TEST_F(AtomicReplaceTest, AFailureToSyncTheDirectoryIsReportedWithTheNewContentInPlace) {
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

TEST_F(AtomicReplaceTest, AReplaceOnAFullDiskLeavesTheOldFile) {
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

}  // namespace
}  // namespace varnock
