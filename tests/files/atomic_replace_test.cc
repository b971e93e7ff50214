// The atomic replace of a locked file: the new file beside the old one with
// its mode, owner and extended attributes, the rename, the refusals before
// anything is written, and what each failing step leaves.
#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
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
// Serves as the user id, the group id and the id in the access list below.
constexpr uid_t kNobody = 65534;

// Makes the given step of every replace fail with errno_value while it
// lives, and records the steps that were asked for.
class StepFault {
 public:
  // The hook captures this, so the object must stay where it is for as long as the hook is set.
  StepFault(ReplaceStep failing, int errno_value) {
    SetReplaceFaultForTesting([this, failing, errno_value](ReplaceStep step) {
      // Recorded before the decision, so the failing step is the last in the list.
      steps_.push_back(step);
      // 0 lets the real step go ahead; another value is taken as the errno of its failure.
      return step == failing ? errno_value : 0;
    });
  }
  // Takes the hook out, since a later replace would otherwise call into a destroyed object.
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
    // A file created under umask 0777 has no permission bits at all, and 0664 under 022 comes out
    // as 0644. The mode therefore has to be set on the new file after it is created.
    for (const mode_t mask : {0, 022, 077, 0777}) {
      SCOPED_TRACE(testing::Message() << "mode " << std::oct << mode << ", umask " << mask);
      WriteBytes(path_, kOld);
      ASSERT_EQ(chmod(path_.c_str(), mode), 0);
      const struct stat before = StatusOf(path_);
      const int descriptors = OpenDescriptors();
      // Changed only around the replace and put back before the checks, so files made by later
      // rounds are not affected.
      const mode_t old_umask = umask(mask);
      // The LockedFile is a temporary that ends with this statement, so its lock and descriptors
      // must be gone when the checks below run.
      const int failure = ErrorOf([&] { LockedFile(path_, Create::kIfMissing).Replace(kNew); });
      umask(old_umask);
      EXPECT_EQ(failure, 0);
      EXPECT_EQ(ReadBytes(path_), kNew);
      const struct stat after = StatusOf(path_);
      EXPECT_EQ(after.st_mode, before.st_mode);
      EXPECT_EQ(after.st_uid, before.st_uid);
      EXPECT_EQ(after.st_gid, before.st_gid);
      // The opposite of the append, which keeps the inode.
      EXPECT_NE(after.st_ino, before.st_ino) << "a new file under the name";
      // The name is the only entry, so no temporary file was left beside it.
      EXPECT_EQ(dir_.Entries(), std::vector<std::string>{"FILEAREA.CTL"});
      EXPECT_EQ(OpenDescriptors(), descriptors);
      EXPECT_TRUE(LockIsFree(path_));
    }
  }
}

TEST_F(AtomicReplaceTest, ReplaceThroughASymbolicLinkKeepsTheLink) {
  fs::create_directory(dir_.Path("REAL"));
  const std::string target = dir_.Write("REAL/FILEAREA.CTL", kOld);
  // The link is relative, so it is resolved from the directory that holds it.
  fs::create_symlink("REAL/FILEAREA.CTL", path_);
  LockedFile(path_, Create::kIfMissing).Replace(kNew);
  // A rename onto path_ itself would have put a regular file in place of the link.
  EXPECT_TRUE(S_ISLNK(StatusOf(path_).st_mode));
  EXPECT_EQ(fs::read_symlink(path_), "REAL/FILEAREA.CTL");
  EXPECT_EQ(ReadBytes(target), kNew);
  EXPECT_EQ(dir_.Entries(), (std::vector<std::string>{"FILEAREA.CTL", "REAL"}));
  std::vector<std::string> real_entries;
  // The file replaced is the one in REAL, so a leftover of the replace could lie there as well as
  // beside the link.
  for (const auto& entry : fs::directory_iterator(dir_.Path("REAL"))) {
    real_entries.push_back(entry.path().filename());
  }
  EXPECT_EQ(real_entries, std::vector<std::string>{"FILEAREA.CTL"});
}

TEST_F(AtomicReplaceTest, ReplaceRemovesWhatAKilledReplaceLeftBehind) {
  WriteBytes(path_, kOld);
  const std::string suffix(LockedFile::kTempSuffix);
  // A leftover is the file's name, a dot, a unique part and the suffix. The single x shows that
  // the unique part may have another length than the six characters of the first name.
  for (const std::string& leftover : {"FILEAREA.CTL.a1B2c3" + suffix, "FILEAREA.CTL.x" + suffix}) {
    dir_.Write(leftover, "half a file");
  }
  // Not this file's: another name, no unique part, another suffix.
  const std::vector<std::string> others = {"FILEAREA.CTLX.a1B2c3" + suffix,
                                           "OTHER.CTL.a1B2c3" + suffix, "FILEAREA.CTL" + suffix,
                                           "FILEAREA.CTL.a1B2c3.bak"};
  // These must survive: deleting by the suffix alone, or by the start of the name alone, would
  // take some of them.
  for (const std::string& other : others) dir_.Write(other, "someone else's");
  LockedFile(path_, Create::kIfMissing).Replace(kNew);
  std::vector<std::string> expected = others;
  expected.push_back("FILEAREA.CTL");
  // The whole list is compared, so the order matters as well.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(dir_.Entries(), expected);
  EXPECT_EQ(ReadBytes(path_), kNew);
}

TEST_F(AtomicReplaceTest, ReplaceRefusesBeforeWritingAnything) {
  struct Case {
    const char* name;
    std::function<void(const TempDir& dir)> make;  // after FILEAREA.CTL is written
    int expected;
    // Only a part of the message, because the full text can contain the path of the temporary
    // directory.
    std::string detail;
  };
  // The cases without write permission expect the refusal from root too, whom the kernel would let
  // write there, so the permission bits have to be looked at.
  const std::vector<Case> cases = {
      {"a second hard link",
       [](const TempDir& dir) { link(dir.Path("FILEAREA.CTL").c_str(), dir.Path("SAME").c_str()); },
       error::kPathFileAccess, "the file has 2 hard links, which a replace would split"},
      {"a directory without write permission",
       [](const TempDir& dir) { chmod(dir.path().c_str(), 0555); }, error::kPathFileAccess,
       " is not writable: a replace writes a new file beside the old one"},
      {"a link into a directory without write permission",
       [](const TempDir& dir) {
         // Moves the file into a closed directory and leaves a link in the open one. What counts
         // is the directory of the target, where the new file would have to go.
         fs::create_directory(dir.Path("RO"));
         fs::rename(dir.Path("FILEAREA.CTL"), dir.Path("RO/FILEAREA.CTL"));
         fs::create_symlink("RO/FILEAREA.CTL", dir.Path("FILEAREA.CTL"));
         chmod(dir.Path("RO").c_str(), 0555);
       },
       error::kPathFileAccess, "RO is not writable"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A directory for each case, since the cases change its mode and its links, which would spoil
    // the next one.
    TempDir dir("varnock-locked-");
    const std::string path = dir.Write("FILEAREA.CTL", kOld);
    c.make(dir);
    // Taken after make, so that what the case itself set up is not mistaken for something the
    // replace left.
    const std::vector<std::string> entries = dir.Entries();
    const int descriptors = OpenDescriptors();
    const std::optional<FatalError> failure =
        FailureOf([&] { LockedFile(path, Create::kIfMissing).Replace(kNew); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->number(), c.expected);
    EXPECT_NE(failure->detail().find(c.detail), std::string::npos) << failure->detail();
    // The error names the path the caller gave, even where the file was reached through a link.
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
  // The change of user is made in a child, so that the test process stays root for the next case.
  const pid_t pid = fork();
  if (pid == 0) {
    // The order matters: once the user id is given up, the process may no longer change its
    // groups. 254 tells a failed setup from a result of the replace.
    if (setgroups(0, nullptr) != 0 || setegid(kNobody) != 0 || seteuid(kNobody) != 0) _exit(254);
    const std::optional<FatalError> failure =
        FailureOf([&] { LockedFile(path, Create::kIfMissing).Replace(kNew); });
    // The detail text cannot pass through an exit status, so the child checks it and reports only
    // that it did not match. An empty detail matches every message.
    if (failure && failure->detail().find(detail) == std::string::npos) _exit(255);
    _exit(failure ? failure->number() : 0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // -1 stands for a child ended by a signal.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(AtomicReplaceTest, ReplaceRefusesWhenTheOwnerCouldNotBeKept) {
  // Only root may give a file to another user and then become that user in the child.
  if (geteuid() != 0) GTEST_SKIP() << "files of another user are made as root";
  struct Case {
    const char* name;
    uid_t owner;
    gid_t group;
    int expected;
    std::string detail;
  };
  // In the last case the user owns the file but is not in group 0, and an unprivileged owner can
  // only give a file to a group he belongs to. The new file could not get the old group.
  const std::vector<Case> cases = {
      {"the user's own file", kNobody, kNobody, 0, ""},
      {"another user's file", 0, 0, error::kPathFileAccess, "belongs to another user"},
      {"a group the user is not in", kNobody, 0, error::kPathFileAccess, "group"},
  };
  // Writable by anyone, without the sticky bit: only the owner stands in
  // the way.
  ASSERT_EQ(chmod(dir_.path().c_str(), 0777), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Writes the old content again, since the first case succeeds and leaves the new one.
    WriteBytes(path_, kOld);
    ASSERT_EQ(chmod(path_.c_str(), 0666), 0);
    ASSERT_EQ(chown(path_.c_str(), c.owner, c.group), 0);
    const int result = ReplaceAsNobody(path_, c.detail);
    // Without this check a setup that failed would look like a wrong error number.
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
  // Pairs each step ahead of the rename with an errno and the error it must be reported as. A
  // used-up quota, EDQUOT, counts as a full disk just as ENOSPC does, while EIO is a device error
  // whichever step it comes from.
  const std::vector<Case> cases = {
      {ReplaceStep::kCreate, EACCES, error::kPathFileAccess},
      {ReplaceStep::kOwner, EPERM, error::kPathFileAccess},
      {ReplaceStep::kMode, EPERM, error::kPathFileAccess},
      {ReplaceStep::kAttributes, ENOSPC, error::kDiskFull},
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
    // Declared outside the inner block, so the hook is still set while the LockedFile is
    // destroyed.
    StepFault fault(c.step, c.errno_value);
    {
      // The block ends the LockedFile, and with it the lock, before the state left behind is
      // checked.
      LockedFile file(path_, Create::kIfMissing);
      EXPECT_EQ(ErrorOf([&] { file.Replace(kNew); }), c.expected);
      // Nothing was renamed, so the object must still report the old file as being in place.
      EXPECT_FALSE(file.replaced());
    }
    // The steps ran in order, up to the failing one and no further.
    ASSERT_EQ(fault.steps().size(), static_cast<size_t>(c.step) + 1);
    // The steps' values count up from 0 in the order they run, so a failure at step n leaves n + 1
    // entries. The attribute step is in the record although the test sets no attribute on this
    // file.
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
  // This step comes after the rename, so its failure can no longer bring the old content back.
  StepFault fault(ReplaceStep::kSyncDirectory, EIO);
  // Declared outside the block, so it can be examined after the LockedFile has given back its lock
  // and descriptors.
  std::optional<FatalError> failure;
  {
    LockedFile file(path_, Create::kIfMissing);
    failure = FailureOf([&] { file.Replace(kNew); });
    // Replace threw, yet the new file has the name. A caller has to ask replaced(), and not go by
    // the exception, to know which content is there.
    EXPECT_TRUE(file.replaced());
  }
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->number(), error::kDeviceIo);
  // The message has to say so as well, or the user would take the old content to be still in
  // place.
  EXPECT_NE(failure->detail().find("the new content is in place"), std::string::npos);
  EXPECT_EQ(ReadBytes(path_), kNew);
  EXPECT_EQ(dir_.Entries(), std::vector<std::string>{"FILEAREA.CTL"});
  EXPECT_EQ(OpenDescriptors(), descriptors);
  EXPECT_TRUE(LockIsFree(path_));
}

TEST_F(AtomicReplaceTest, AReplaceOnAFullDiskLeavesTheOldFile) {
  WriteBytes(path_, kOld);
  const struct stat before = StatusOf(path_);
  // The child keeps the size limit to itself; the parent still has to write files.
  const pid_t pid = fork();
  if (pid == 0) {
    // New files may not grow beyond a few bytes: the write fails with EFBIG.
    const struct rlimit size_limit = {8, 8};
    // SIGXFSZ is left as it was, so the replace itself must keep the signal from ending the
    // process.
    setrlimit(RLIMIT_FSIZE, &size_limit);
    // _exit leaves the fixture's directory to the parent, which checks the file in it.
    _exit(ErrorOf([&] { LockedFile(path_, Create::kIfMissing).Replace(kNew); }));
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // At its default SIGXFSZ would end the child here, and there would be no exit status to read.
  ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal: " << status;
  EXPECT_EQ(WEXITSTATUS(status), error::kDiskFull);
  ExpectUntouched(before, OpenDescriptors());
}

// Extended attributes, set and read by the tests themselves.

// The value of the attribute name of the file at path; nullopt when it has
// none.
std::optional<std::string> AttributeOf(const std::string& path, const std::string& name) {
  // A value longer than this makes getxattr fail, which would read as no attribute; the values set
  // here are far shorter.
  char value[4096];
  const ssize_t size = getxattr(path.c_str(), name.c_str(), value, sizeof value);
  // Only a negative size means that there is none. An attribute with an empty value gives 0 and
  // comes back as an empty string.
  if (size < 0) return std::nullopt;
  return std::string(value, static_cast<size_t>(size));
}

// Sets the attribute on the file at path; returns 0 or the errno.
int SetAttribute(const std::string& path, const std::string& name, const std::string& value) {
  // Flags of 0 create the attribute or overwrite one that is there.
  return setxattr(path.c_str(), name.c_str(), value.data(), value.size(), 0) == 0 ? 0 : errno;
}

// An access or default ACL as the kernel stores it: a version, then entries
// of a tag, permissions and an id, sorted by tag and id.
struct AclEntry {
  // The fields are written out one by one by AclValue, so the layout of this struct in memory does
  // not matter.
  uint16_t tag;
  uint16_t permissions;
  uint32_t id;
};
// Listed in rising order, the order the entries have to follow.
constexpr uint16_t kUserObj = 0x01, kUser = 0x02, kGroupObj = 0x04, kMask = 0x10, kOther = 0x20;
// Stands in the entries that name no particular user or group; here only a kUser entry has a real
// id.
constexpr uint32_t kNoId = 0xFFFFFFFF;

// Writes the entries in the order given, so the caller must have them sorted.
std::string AclValue(const std::vector<AclEntry>& entries) {
  std::string value;
  const auto put = [&](uint32_t number, int bytes) {
    // Lowest byte first whatever the machine: put(2, 4) gives the bytes 2, 0, 0, 0.
    for (int i = 0; i < bytes; ++i) value.push_back(static_cast<char>((number >> (8 * i)) & 0xFF));
  };
  put(2, 4);
  // Each entry takes 2 + 2 + 4 = 8 bytes, so the five entries of kAcl make 4 + 5 * 8 = 44 bytes
  // with the version.
  for (const AclEntry& entry : entries) {
    put(entry.tag, 2);
    put(entry.permissions, 2);
    put(entry.id, 4);
  }
  return value;
}

// rw- for the owner, r-- for nobody and the group, nothing for others:
// mode 0640 with the mask r--.
const std::string kAcl = AclValue({{kUserObj, 6, kNoId},
                                   {kUser, 4, kNobody},
                                   {kGroupObj, 4, kNoId},
                                   {kMask, 4, kNoId},
                                   {kOther, 0, kNoId}});

TEST_F(AtomicReplaceTest, ReplaceKeepsUserAttributesAndTheAccessList) {
  WriteBytes(path_, kOld);
  // Differs from the 0640 the access list brings, so the check further down proves that the list
  // took effect.
  ASSERT_EQ(chmod(path_.c_str(), 0600), 0);
  // One value has a NUL and bytes that are no text, and one is empty: a copy that treats values as
  // C strings, or takes size 0 for missing, would lose them.
  const std::vector<std::pair<std::string, std::string>> attributes = {
      {"user.varnock.origin", "set by the test"},
      {"user.varnock.bytes", std::string("\0\x01\xff", 3)},
      {"user.varnock.empty", ""},
  };
  for (const auto& [name, value] : attributes) {
    const int failure = SetAttribute(path_, name, value);
    // Not every file system stores these attributes, and that says nothing about the replace.
    if (failure == ENOTSUP) GTEST_SKIP() << "the file system of /tmp has no user attributes";
    ASSERT_EQ(failure, 0) << name;
  }
  const int acl_failure = SetAttribute(path_, "system.posix_acl_access", kAcl);
  if (acl_failure == ENOTSUP) GTEST_SKIP() << "the file system of /tmp has no access lists";
  ASSERT_EQ(acl_failure, 0);
  const struct stat before = StatusOf(path_);
  // With a mask in the list the group bits of the mode show the mask: 6 for the owner, 4 from the
  // mask and 0 for others.
  ASSERT_EQ(before.st_mode & 07777, 0640u) << "the access list sets the mode";

  LockedFile(path_, Create::kIfMissing).Replace(kNew);

  EXPECT_EQ(ReadBytes(path_), kNew);
  const struct stat after = StatusOf(path_);
  EXPECT_NE(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mode, before.st_mode);
  for (const auto& [name, value] : attributes) {
    EXPECT_EQ(AttributeOf(path_, name), value) << name;
  }
  // Compared as raw bytes, so a list rebuilt from the mode alone, without the entry for kNobody,
  // would fail.
  EXPECT_EQ(AttributeOf(path_, "system.posix_acl_access"), kAcl);
}

TEST_F(AtomicReplaceTest, AnAccessListTheDirectoryWouldGiveIsNotAddedToAFileWithout) {
  WriteBytes(path_, kOld);
  ASSERT_EQ(chmod(path_.c_str(), 0640), 0);
  // Set after the file was made, which so has no access list of its own.
  const int failure = SetAttribute(dir_.path(), "system.posix_acl_default", kAcl);
  if (failure == ENOTSUP) GTEST_SKIP() << "the file system of /tmp has no access lists";
  ASSERT_EQ(failure, 0);
  // Makes sure the file starts without a list, or the check after the replace would prove nothing.
  ASSERT_EQ(AttributeOf(path_, "system.posix_acl_access"), std::nullopt);
  const struct stat before = StatusOf(path_);

  // The new file is created in this directory and so inherits the default list, which the replace
  // has to take off again.
  LockedFile(path_, Create::kIfMissing).Replace(kNew);

  EXPECT_EQ(ReadBytes(path_), kNew);
  EXPECT_EQ(AttributeOf(path_, "system.posix_acl_access"), std::nullopt);
  // An inherited list also has a say in the permission bits, so the mode is checked along with it.
  EXPECT_EQ(StatusOf(path_).st_mode, before.st_mode);
}

TEST_F(AtomicReplaceTest, ReplaceKeepsSecurityAndTrustedAttributesWherePermitted) {
  // Setting trusted attributes needs a privilege that an ordinary user lacks.
  if (geteuid() != 0) GTEST_SKIP() << "security and trusted attributes are set as root";
  WriteBytes(path_, kOld);
  const std::vector<std::pair<std::string, std::string>> attributes = {
      {"security.varnock", "label"},
      {"trusted.varnock", "kept"},
  };
  for (const auto& [name, value] : attributes) {
    const int failure = SetAttribute(path_, name, value);
    if (failure == ENOTSUP) GTEST_SKIP() << "the file system of /tmp lacks " << name;
    ASSERT_EQ(failure, 0) << name;
  }
  LockedFile(path_, Create::kIfMissing).Replace(kNew);
  EXPECT_EQ(ReadBytes(path_), kNew);
  for (const auto& [name, value] : attributes) {
    // Read as root, since trusted attributes are hidden from other users.
    EXPECT_EQ(AttributeOf(path_, name), value) << name;
  }
}

TEST_F(AtomicReplaceTest, AnAttributeTheNewFileCannotBeGivenStopsTheReplaceBeforeItsWrite) {
  struct Case {
    const char* attribute;
    // Injected by StepFault. The attribute itself is really set on the old file, so that the
    // replace has something to copy.
    int errno_value;  // of setting it on the new file
    int expected;
  };
  const std::vector<Case> cases = {
      // Not permitted: refused, as an owner that cannot be kept.
      {"security.varnock", EPERM, error::kPathFileAccess},
      {"trusted.varnock", EPERM, error::kPathFileAccess},
      {"security.varnock", EACCES, error::kPathFileAccess},
      {"security.varnock", ENOTSUP, error::kPathFileAccess},
      // Failures of the write itself.
      {"security.varnock", ENOSPC, error::kDiskFull},
      {"user.varnock", ENOSPC, error::kDiskFull},
      {"user.varnock", EIO, error::kDeviceIo},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.attribute << ", errno " << c.errno_value);
    // A new file each time: with the one attribute of the case alone.
    fs::remove(path_);
    // Written before the fault is set, with the old content that must still be there at the end.
    WriteBytes(path_, kOld);
    const int set = SetAttribute(path_, c.attribute, "value");
    // GTEST_SKIP leaves the whole test, so the remaining cases are not run either.
    if (set == ENOTSUP) GTEST_SKIP() << "the file system of /tmp lacks " << c.attribute;
    if (set == EPERM) GTEST_SKIP() << "the test may not set " << c.attribute;
    ASSERT_EQ(set, 0);
    const struct stat before = StatusOf(path_);
    const int descriptors = OpenDescriptors();
    StepFault fault(ReplaceStep::kAttributes, c.errno_value);
    const std::optional<FatalError> failure =
        FailureOf([&] { LockedFile(path_, Create::kIfMissing).Replace(kNew); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->number(), c.expected);
    EXPECT_EQ(failure->path(), path_);
    // Compared in full: the message must name the attribute that stood in the way, so that the
    // user can tell which one to remove or allow.
    EXPECT_EQ(failure->detail(), std::string("the file has the extended attribute ") + c.attribute +
                                     ", which the new file could not be given");
    // The write comes after the attributes, so a record that ends here shows that the content was
    // never started.
    EXPECT_EQ(fault.steps().back(), ReplaceStep::kAttributes) << "the content was written";
    ExpectUntouched(before, descriptors);
    // The old file must keep its attribute as well as its content.
    EXPECT_EQ(AttributeOf(path_, c.attribute), "value");
  }
}

}  // namespace
}  // namespace varnock
