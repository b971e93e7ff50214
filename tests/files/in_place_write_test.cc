// The in-place write of a locked file: the text at its offset, the file cut
// at its end, the same inode, and the file put back when the write fails.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/fatal_error.h"
#include "files/locked_file.h"
#include "support/locked_file_checks.h"
#include "support/temp_dir.h"

namespace varnock {
namespace {

using Create = LockedFile::Create;

constexpr const char* kOld = kOldText;

class InPlaceWriteTest : public LockedFileTest {
 protected:
  // Runs write in a child process whose files may not grow beyond limit
  // bytes; returns the error number it ended with.
  int InChildLimitedTo(rlim_t limit, const std::function<void()>& write) const {
    // The size limit holds for a whole process and a lowered hard limit cannot be raised again
    // without privilege, so it is set in a child and the test process keeps its own.
    const pid_t pid = fork();
    if (pid == 0) {
      const struct rlimit size_limit = {limit, limit};
      setrlimit(RLIMIT_FSIZE, &size_limit);
      // _exit runs no destructors of the copied fixture, so the child does not remove the
      // directory the parent still checks. The error number travels as exit status, which keeps
      // only its low eight bits.
      _exit(ErrorOf(write));
    }
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    // A write starting at the limit raises SIGXFSZ, which by default ends the process. A normal
    // exit shows that the failure came back as an error number instead.
    EXPECT_TRUE(WIFEXITED(status)) << "ended by a signal: " << status;
    return WEXITSTATUS(status);
  }
};

TEST_F(InPlaceWriteTest, WriteAtCutsTheFileAtTheTextsEnd) {
  WriteBytes(path_, kOld);
  const struct stat before = StatusOf(path_);
  {
    LockedFile file(path_, Create::kIfMissing);
    file.WriteAt(5, "NEW\r\n");
  }
  // The first five bytes, "Area ", stay, and the five bytes of the new text follow. The file
  // shrinks from 20 bytes to 10, so the old second line is gone.
  EXPECT_EQ(ReadBytes(path_), "Area NEW\r\n");
  EXPECT_EQ(StatusOf(path_).st_ino, before.st_ino);
  EXPECT_TRUE(LockIsFree(path_));
}

TEST_F(InPlaceWriteTest, TheTextReplacesWhatFollowsItsOffset) {
  struct Case {
    const char* name;
    off_t offset;
    std::string text;
    std::string after;
  };
  const std::string old = kOld;
  // The old text is two lines of ten bytes each. Offset 10 is thus the start of the second line
  // and offset 20 the end, where a write appends; an empty text at 0 empties the file and at 20
  // changes nothing.
  const std::vector<Case> cases = {
      {"at the end", static_cast<off_t>(old.size()), "Area 2\r\n", old + "Area 2\r\n"},
      {"longer than the rest", 10, "Area TWO\r\nEnd Area\r\n",
       "Area OLD\r\nArea TWO\r\nEnd Area\r\n"},
      {"shorter than the rest", 0, "X", "X"},
      {"nothing, at the start", 0, "", ""},
      {"nothing, at the end", static_cast<off_t>(old.size()), "", old},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(path_, kOld);
    // A mode set by hand lets the comparison below notice a file that was made anew with default
    // permissions.
    ASSERT_EQ(chmod(path_.c_str(), 0640), 0);
    const struct stat before = StatusOf(path_);
    const int descriptors = OpenDescriptors();
    // The temporary object dies at the end of this statement, so its lock and descriptor must be
    // gone before the checks.
    LockedFile(path_, Create::kIfMissing).WriteAt(c.offset, c.text);
    EXPECT_EQ(ReadBytes(path_), c.after);
    const struct stat after = StatusOf(path_);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    // This also covers the case that writes nothing at 0: a file that existed before stays, even
    // when it ends up empty.
    EXPECT_EQ(dir_.Entries(), std::vector<std::string>{"FILEAREA.CTL"}) << "the file is kept";
    EXPECT_EQ(OpenDescriptors(), descriptors);
  }
}

TEST_F(InPlaceWriteTest, AnOffsetOutsideTheFileIsRefused) {
  WriteBytes(path_, kOld);
  const struct stat before = StatusOf(path_);
  const int descriptors = OpenDescriptors();
  // The file has 20 bytes, so 21 is the first offset past the allowed range; 20 itself is a plain
  // append.
  for (const off_t offset : {off_t{-1}, static_cast<off_t>(std::string(kOld).size()) + 1}) {
    SCOPED_TRACE(offset);
    const std::optional<FatalError> failure =
        FailureOf([&] { LockedFile(path_, Create::kIfMissing).WriteAt(offset, "x"); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->number(), error::kInternalError);
    EXPECT_EQ(failure->path(), path_);
  }
  ExpectUntouched(before, descriptors);
}

TEST_F(InPlaceWriteTest, AFailedWritePutsTheFileBackAsItWas) {
  struct Case {
    const char* name;
    off_t offset;
    size_t length;  // of the text, which passes the limit
  };
  // With a limit of 32 bytes, the write at 5 gets 27 of its 60 bytes down, over old text and
  // beyond it. The write at 20 gets 12 down, all past the old end. The first needs old bytes
  // restored, the second only the length cut back.
  const std::vector<Case> cases = {
      {"over the old bytes", 5, 60},
      {"after them", static_cast<off_t>(std::string(kOld).size()), 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(path_, kOld);
    const struct stat before = StatusOf(path_);
    const int descriptors = OpenDescriptors();
    // Part of the text is written before the limit stops it.
    const int failure = InChildLimitedTo(32, [&] {
      LockedFile(path_, Create::kIfMissing).WriteAt(c.offset, std::string(c.length, 'x'));
    });
    EXPECT_EQ(failure, error::kDiskFull);
    ExpectUntouched(before, descriptors);
  }
}

TEST_F(InPlaceWriteTest, ANewFileWhoseWriteFailsIsRemovedAgain) {
  // Eight of the 40 bytes fit. The object is destroyed while the error leaves the lambda, before
  // the child exits, so the removal has to be done by then.
  const int failure = InChildLimitedTo(8, [&] {
    LockedFile(path_, Create::kIfMissing).WriteAt(0, std::string(40, 'x'));
  });
  EXPECT_EQ(failure, error::kDiskFull);
  EXPECT_EQ(dir_.Entries(), std::vector<std::string>{});
}

}  // namespace
}  // namespace varnock
