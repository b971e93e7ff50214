// What the locked file's writes share: whole writes at an offset, closing,
// the directory of a path, and the guard that keeps signals off a write.
#include "files/write_support.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace varnock {
namespace {

TEST(DirectoryOfTest, IsThePathUpToItsLastSlash) {
  struct Case {
    std::string path;
    std::string dir;
  };
  // A slash at the very start is itself the directory, and a name without a slash is in ".".
  const std::vector<Case> cases = {
      {"/max/FILEAREA.CTL", "/max"}, {"/max/sub/FILEAREA.CTL", "/max/sub"}, {"/FILEAREA.CTL", "/"},
      {"FILEAREA.CTL", "."},         {"sub/FILEAREA.CTL", "sub"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DirectoryOf(c.path), c.dir) << c.path;
  }
}

TEST(WriteAllTest, WritesTheWholeTextAtItsOffset) {
  TempDir dir("varnock-write-");
  const std::string path = dir.Write("F", "0123456789");
  const int fd = open(path.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  // "abc" at 2 covers 234 and leaves the 5 after it. "XY" at 10 starts just where the ten bytes
  // end, so the file grows to 12, which is where the large text then goes.
  EXPECT_EQ(WriteAll(fd, "abc", 2), 0);
  EXPECT_EQ(WriteAll(fd, "XY", 10), 0);
  EXPECT_EQ(WriteAll(fd, "", 0), 0);
  // A large text takes more than one write on some file systems.
  const std::string large(3 << 20, 'z');
  EXPECT_EQ(WriteAll(fd, large, 12), 0);
  close(fd);
  EXPECT_EQ(ReadBytes(path), "01abc56789XY" + large);
}

TEST(WriteAllTest, AFailedWriteGivesItsErrno) {
  TempDir dir("varnock-write-");
  const std::string path = dir.Write("F", "0123456789");
  const int read_only = open(path.c_str(), O_RDONLY);
  ASSERT_GE(read_only, 0);
  EXPECT_EQ(WriteAll(read_only, "abc", 0), EBADF);
  close(read_only);
  EXPECT_EQ(ReadBytes(path), "0123456789");
}

TEST(CloseFdTest, GivesTheErrnoOfAFailedClose) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  EXPECT_EQ(CloseFd(ends[0]), 0);
  EXPECT_EQ(CloseFd(ends[1]), 0);
  // Nothing may open a descriptor between these two closes: it could be given the same number, and
  // the second close would then succeed.
  EXPECT_EQ(CloseFd(ends[1]), EBADF) << "already closed";
}

// Changed in a signal handler, hence volatile sig_atomic_t.
volatile sig_atomic_t hangups = 0;
void CountHangup(int) { hangups = hangups + 1; }
// Does nothing; its address shows below whether the guard put back the handler it found.
void OwnXfsz(int) {}

TEST(WriteGuardTest, HoldsBackEndingSignalsAndIgnoresTheFileSizeSignalWhileItLives) {
  struct sigaction count = {};
  count.sa_handler = CountHangup;
  sigemptyset(&count.sa_mask);
  struct sigaction old_hup;
  ASSERT_EQ(sigaction(SIGHUP, &count, &old_hup), 0);
  struct sigaction own = {};
  own.sa_handler = OwnXfsz;
  sigemptyset(&own.sa_mask);
  struct sigaction old_xfsz;
  ASSERT_EQ(sigaction(SIGXFSZ, &own, &old_xfsz), 0);
  hangups = 0;
  {
    WriteGuard guard;
    struct sigaction during;
    sigaction(SIGXFSZ, nullptr, &during);
    EXPECT_EQ(during.sa_handler, SIG_IGN);
    // Unless the signal is blocked, raise returns only after the handler has run, so a hang-up let
    // through would already be counted on the next line.
    raise(SIGHUP);
    EXPECT_EQ(hangups, 0) << "a hang-up came during the write";
  }
  EXPECT_EQ(hangups, 1) << "the hang-up held back did not come after it";
  struct sigaction after;
  sigaction(SIGXFSZ, nullptr, &after);
  EXPECT_EQ(after.sa_handler, OwnXfsz);
  // Signal handlers are the process's, so the ones found at the start go back for later tests.
  sigaction(SIGHUP, &old_hup, nullptr);
  sigaction(SIGXFSZ, &old_xfsz, nullptr);
}

}  // namespace
}  // namespace varnock
