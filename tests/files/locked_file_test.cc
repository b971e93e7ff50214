// The lock of a locked file: opening, the lock and its wait, following the
// name to a file put under it, reading, and what a failure gives back.
#include "files/locked_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/fatal_error.h"
#include "files/append.h"
#include "support/locked_file_checks.h"
#include "support/temp_dir.h"

namespace varnock {
namespace {

namespace fs = std::filesystem;
using Create = LockedFile::Create;

constexpr const char* kOld = kOldText;
constexpr const char* kNew = kNewText;

// The old text is 20 bytes. Read takes an offset and a count: a count past the end gives what is
// left, and an offset past the end gives an empty string, not an error.
TEST_F(LockedFileTest, ReadsTheFileItOpened) {
  WriteBytes(path_, kOld);
  LockedFile file(path_, Create::kIfMissing);
  EXPECT_TRUE(file.exists());
  EXPECT_EQ(file.size(), static_cast<off_t>(std::string(kOld).size()));
  EXPECT_EQ(file.ReadAll(), kOld);
  EXPECT_EQ(file.Read(5, 3), "OLD");
  EXPECT_EQ(file.Read(10, 1000), "End Area\r\n");
  EXPECT_EQ(file.Read(1000, 10), "");
  std::string streamed;
  char piece[3];
  while (const size_t got = file.ReadNext(piece, sizeof piece)) streamed.append(piece, got);
  // ReadNext keeps a position of its own: it starts at the first byte although ReadAll and Read
  // were called before, and returns 0 at the end.
  EXPECT_EQ(streamed, kOld);
  EXPECT_FALSE(LockIsFree(path_)) << "the lock is held while the object lives";
}

TEST_F(LockedFileTest, AMissingFileIsEmpty) {
  {
    // With kNever a missing file is no error: the object stands for a file that is not there and
    // answers every question as an empty one would.
    LockedFile file(path_, Create::kNever);
    EXPECT_FALSE(file.exists());
    EXPECT_EQ(file.size(), 0);
    EXPECT_EQ(file.ReadAll(), "");
    EXPECT_EQ(file.links(), 0u);
    char byte;
    EXPECT_EQ(file.ReadNext(&byte, 1), 0u);
    EXPECT_FALSE(dir_.Exists("FILEAREA.CTL")) << "a dry run creates nothing";
  }
  {
    // Here opening already creates the file. The destructor takes it away again because nothing
    // was written, which is why the check after the block finds no file.
    LockedFile file(path_, Create::kIfMissing);
    EXPECT_TRUE(file.exists());
    EXPECT_EQ(file.size(), 0);
    EXPECT_TRUE(dir_.Exists("FILEAREA.CTL"));
  }
  EXPECT_FALSE(dir_.Exists("FILEAREA.CTL")) << "a created file left empty is removed";
}

TEST_F(LockedFileTest, CountsTheHardLinksOfTheOpenFile) {
  WriteBytes(path_, kOld);
  LockedFile file(path_, Create::kNever);
  EXPECT_EQ(file.links(), 1u);
  ASSERT_EQ(link(path_.c_str(), dir_.Path("SAME").c_str()), 0);
  ASSERT_EQ(link(path_.c_str(), dir_.Path("ALSO").c_str()), 0);
  // The links were added after the open, so the count is asked of the system at each call and not
  // remembered from the opening.
  EXPECT_EQ(file.links(), 3u);
  ASSERT_EQ(unlink(dir_.Path("SAME").c_str()), 0);
  EXPECT_EQ(file.links(), 2u);
}

// A way to make the open fail; gives the path to open.
struct OpenFailure {
  const char* name;
  // Builds what the case needs in the given directory and returns the path to open, which need not
  // exist.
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
         // The link exists but its target does not. Creating through the link would make NOWHERE,
         // which the comparison of the directory's entries would show.
         fs::create_symlink(dir.Path("NOWHERE"), dir.Path("LINK"));
         return dir.Path("LINK");
       },
       error::kPathFileAccess},
  };
}

TEST_F(LockedFileTest, AFailedOpenKeepsNoDescriptorAndNoLock) {
  // A dry run must fail with the same number as a real one, so both modes share the table.
  for (const Create create : {Create::kIfMissing, Create::kNever}) {
    for (const OpenFailure& c : OpenFailures()) {
      SCOPED_TRACE(std::string(c.name) + (create == Create::kNever ? ", dry run" : ""));
      // Each case gets its own directory, so what one case made cannot disturb the entries counted
      // for the next.
      TempDir dir("varnock-locked-");
      const std::string path = c.make(dir);
      // Taken after the case was set up, so only what the failed opens add or remove makes a
      // difference.
      const std::vector<std::string> entries = dir.Entries();
      const int descriptors = OpenDescriptors();
      // Three times: each failure must give back what it took.
      for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(ErrorOf([&] { LockedFile file(path, create); }), c.expected);
      }
      EXPECT_EQ(OpenDescriptors(), descriptors);
      EXPECT_EQ(dir.Entries(), entries) << "nothing made, nothing removed";
      // Only the read-only case leaves a regular file whose lock can be tried.
      if (fs::is_regular_file(path)) {
        EXPECT_TRUE(LockIsFree(path));
      }
    }
  }
}

TEST_F(LockedFileTest, ADryRunOfAMissingFileInAnUnwritableDirectoryFailsAsTheCreate) {
  ASSERT_EQ(chmod(dir_.path().c_str(), 0555), 0);
  // The real run is measured first and the dry run must give the same number, whatever it is. Root
  // may write despite the mode, so both may succeed there, and only other users are held to a
  // fixed error. The file is absent afterwards either way, since an empty new file is removed.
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
  // Zeroing matters twice: a length of 0 covers the file to its end however it grows, and
  // F_OFD_SETLK demands a process id of 0.
  struct flock whole_file = {};
  whole_file.l_type = F_WRLCK;
  whole_file.l_whence = SEEK_SET;
  // This kind of lock belongs to the open file description, not to the process. It therefore
  // stands in the way of a second open in this same process, which an ordinary fcntl lock would
  // not.
  ASSERT_EQ(fcntl(other, F_OFD_SETLK, &whole_file), 0);
  const struct stat before = StatusOf(path_);
  const int descriptors = OpenDescriptors();
  // A dry run waits for the lock too and gives up in the same way.
  for (const Create create : {Create::kIfMissing, Create::kNever}) {
    const std::optional<FatalError> failure =
        FailureOf([&] { LockedFile file(path_, create, std::chrono::milliseconds(30)); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->number(), error::kPermissionDenied);
    EXPECT_EQ(failure->path(), path_);
    EXPECT_EQ(failure->detail(), "locked by another process for more than 30 ms");
  }
  EXPECT_EQ(OpenDescriptors(), descriptors);
  close(other);
  // The count was taken while the other descriptor was open, so one less is expected once it is
  // closed.
  ExpectUntouched(before, descriptors - 1);
}

TEST_F(LockedFileTest, AWaitOfWholeSecondsIsSaidInSeconds) {
  WriteBytes(path_, kOld);
  HeldLock other(path_);
  ASSERT_TRUE(other.locked());
  const std::optional<FatalError> failure =
      FailureOf([&] { LockedFile file(path_, Create::kNever, std::chrono::seconds(1)); });
  ASSERT_TRUE(failure);
  // The wait of 1000 ms divides into whole seconds and is said as such, with "second" in the
  // singular. The 30 ms of the test before stay in milliseconds.
  EXPECT_EQ(failure->detail(), "locked by another process for more than 1 second");
}

TEST_F(LockedFileTest, ANewFileThatCannotBeWrittenIsRemovedAgain) {
  // Under umask 0222 the file would be made without a write bit.
  const mode_t old_umask = umask(0222);
  const int descriptors = OpenDescriptors();
  const int opened = ErrorOf([&] { LockedFile file(path_, Create::kIfMissing); });
  // Appending has to clean up after such a failure as well; each attempt creates the file anew if
  // it does not exist.
  const int appended = ErrorOf([&] { AppendLines(path_, {"Area 1"}, LineEnd::kCrLf); });
  umask(old_umask);
  EXPECT_EQ(opened, error::kPathFileAccess);
  EXPECT_EQ(appended, error::kPathFileAccess);
  EXPECT_EQ(OpenDescriptors(), descriptors);
  EXPECT_EQ(dir_.Entries(), std::vector<std::string>{});
}

TEST_F(LockedFileTest, AnObjectIsWrittenOnce) {
  struct Case {
    const char* name;
    std::function<void(LockedFile&)> first;
    std::function<void(LockedFile&)> second;
  };
  // Both ways write the same text from the start, so one check of the content serves all four
  // pairs.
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
    // The first write uses up the object, whichever way it went. A caller that wants to write
    // again needs a new LockedFile, and with it a new lock.
    EXPECT_EQ(ErrorOf([&] { c.second(file); }), error::kInternalError);
    EXPECT_EQ(ReadBytes(path_), kNew);
  }
}

TEST_F(LockedFileTest, NothingIsWrittenToAMissingFileOfADryRun) {
  LockedFile file(path_, Create::kNever);
  // The same object would read as empty without complaint; only writing needs a file that exists.
  // The refusal must not create one.
  EXPECT_EQ(ErrorOf([&] { file.WriteAt(0, kNew); }), error::kFileNotFound);
  EXPECT_EQ(ErrorOf([&] { file.Replace(kNew); }), error::kFileNotFound);
  EXPECT_FALSE(dir_.Exists("FILEAREA.CTL"));
}

// Whether process pid has the file at path open; waits up to five seconds
// for it.
bool OpensSoon(pid_t pid, const std::string& path) {
  const fs::path fds = "/proc/" + std::to_string(pid) + "/fd";
  // The links under /proc name the resolved path, so a symbolic link in the path of the temporary
  // directory would keep the two from matching.
  const fs::path file = fs::canonical(path);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < deadline) {
    // The process may close descriptors or end during the walk. Such an error only stops this
    // round, and the next one starts over until the deadline.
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
  // The pipe holds the child back until the parent has the lock. No byte is ever sent; closing the
  // write end is the signal.
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  // Forked before the lock is taken, so that the child shares no open file
  // description (and so no lock) with the parent.
  const pid_t pid = fork();
  if (pid == 0) {
    // The child must give up its copy of the write end. With a writer still open, its own, the
    // read below would never see the end of the pipe.
    close(go[1]);
    char byte;
    while (read(go[0], &byte, 1) < 0 && errno == EINTR) {
    }
    // The exit status carries the error number, 0 for success, and _exit keeps the child from
    // destroying the fixture it shares with the parent.
    _exit(ErrorOf([&] { AppendLines(path_, {"Area WAITED"}, LineEnd::kCrLf); }));
  }
  close(go[0]);
  // An optional lets the lock be released by reset() at a chosen point and not at the end of the
  // test.
  std::optional<LockedFile> held;
  held.emplace(path_, Create::kIfMissing);
  close(go[1]);
  // Once the child has the old file open it is waiting for its lock.
  const bool waiting = OpensSoon(pid, path_);
  // The child now waits for the lock of the old file, whose name passes to the new one. When it
  // gets the lock it must notice the change and open the name again, or its line would go into a
  // file no name leads to.
  held->Replace(kNew);
  held.reset();
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // If the child opened the file only after the replace, the text could still come out right
  // without the wait ever having been tested, so this is checked apart.
  EXPECT_TRUE(waiting) << "the appender never opened the file";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(ReadBytes(path_), std::string(kNew) + "Area WAITED\r\n");
}

}  // namespace
}  // namespace varnock
