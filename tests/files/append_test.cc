/*
 * Runs AppendLines and FindAppendPoint against real files and checks the bytes that end up on
 * disk. Most tests write a file at path_, append kLines to it and compare the result with the
 * bytes that had to stay plus the text, built by Joined or returned by the append itself. Failures
 * are checked through the number of the FatalError. Steps that would change the whole test
 * process, such as a file size limit, run in forked children, which pass that number back as their
 * exit status. HeldLock plays a second writer for the tests of waiting.
 */
#include "files/append.h"

#include <fcntl.h>
#include <signal.h>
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
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/fatal_error.h"
#include "support/temp_dir.h"
#include "support/whole_blocks.h"

namespace varnock {
namespace {

namespace fs = std::filesystem;

// The two empty strings become two bare line ends ahead of the block, so with CR LF the appended
// text starts with \r\n\r\nArea FILES.
const std::vector<std::string> kLines = {"", "", "Area FILES", "        Download        /srv/files",
                                         "End Area"};

// Each test gets its own directory. path_ is only a name in it until a test writes the file, so
// tests of a missing file need no setup.
class AppendTest : public testing::Test {
 protected:
  // The error number AppendLines throws, 0 when it returns.
  int AppendError(const std::string& path) {
    // Only FatalError is turned into a number. Another exception leaves the helper and fails the
    // test.
    try {
      AppendLines(path, kLines, LineEnd::kCrLf);
    } catch (const FatalError& error) {
      return error.number();
    }
    return 0;
  }

  // Has to stay ahead of path_, whose initializer calls dir_.Path: members are initialized in the
  // order they are declared.
  TempDir dir_{"varnock-append-"};
  std::string path_ = dir_.Path("FILEAREA.CTL");
};

// kLines, each followed by end.
std::string Joined(std::string_view end) {
  // With \r\n the text is 2 + 2 + 12 + 36 + 10 = 62 bytes, the size the disk-full cases have to
  // stay below.
  std::string text;
  for (const std::string& line : kLines) text += line + std::string(end);
  return text;
}

TEST_F(AppendTest, FollowsTheLineEndsOfTheFile) {
  // new_file_end is what the caller asks for. Where a line end in the file decides, it differs
  // from expected, so falling back to the argument by mistake fails the case.
  struct Case {
    const char* name;
    std::optional<std::string> before;  // nullopt: no file
    LineEnd new_file_end;
    std::string_view expected;
  };
  // With \r\n behind it the pair straddles the window's edge: the window alone shows a CR, and
  // only the byte after it tells CR LF from a lone CR.
  const std::string window(kLineEndWindow - 1, 'x');  // a CR after it is the window's last byte
  const std::string full(kLineEndWindow, 'x');        // fills a window without a line end
  // The edge at the end of the file is tested a byte to each side. An LF plus window is exactly
  // one window long, so that LF still counts, and so does the CR just outside it. An LF plus full
  // is one byte too long, so the search goes to the start of the file and finds the \n after Area
  // 1.
  const std::vector<Case> cases = {
      {"missing file, Maximus 2", std::nullopt, LineEnd::kCrLf, "\r\n"},
      {"missing file, Maximus 3", std::nullopt, LineEnd::kLf, "\n"},
      {"empty file, Maximus 2", "", LineEnd::kCrLf, "\r\n"},
      {"empty file, Maximus 3", "", LineEnd::kLf, "\n"},
      {"no line end, Maximus 2", "Area 1", LineEnd::kCrLf, "\r\n"},
      {"no line end, Maximus 3", "Area 1", LineEnd::kLf, "\n"},
      {"only a Ctrl-Z, Maximus 3", "\x1A", LineEnd::kLf, "\n"},
      {"CR LF", "Area 1\r\nEnd Area\r\n", LineEnd::kLf, "\r\n"},
      {"LF", "Area 1\nEnd Area\n", LineEnd::kCrLf, "\n"},
      {"CR", "Area 1\rEnd Area\r", LineEnd::kLf, "\r"},
      {"CR, the last line without an end", "Area 1\rEnd Area", LineEnd::kCrLf, "\r"},
      {"CR as the file's last byte", "Area 1\r", LineEnd::kLf, "\r"},
      {"CR as the 4096th byte, then LF", window + "\r\nEnd Area\r\n", LineEnd::kLf, "\r\n"},
      {"CR as the 4096th byte, then more", window + "\rEnd Area\r", LineEnd::kLf, "\r"},
      {"LF as the 4096th byte", window + "\n", LineEnd::kCrLf, "\n"},
      {"no line end in the first or the last 4 KB", window + "x\n" + full, LineEnd::kCrLf, "\r\n"},
      // The last line end decides: it is the block's neighbour.
      {"a CR LF comment first, LF lines after", "; note\r\nFileArea 1\nEnd FileArea\n",
       LineEnd::kLf, "\n"},
      {"LF first, CR LF last", "Area 1\nEnd Area\r\n", LineEnd::kLf, "\r\n"},
      {"CR first, CR LF last", "Area 1\rEnd Area\r\n", LineEnd::kLf, "\r\n"},
      {"CR LF first, the last line without an end", "Area 1\r\nEnd Area\nx", LineEnd::kCrLf, "\n"},
      {"the last LF 4096 bytes from the end", "Area 1\n\r\n" + window, LineEnd::kLf, "\r\n"},
      {"the last LF 4097 bytes from the end: the first decides", "Area 1\n\r\n" + full,
       LineEnd::kCrLf, "\n"},
      {"a line end only after the first 4 KB", full + "\nEnd Area", LineEnd::kCrLf, "\n"},
      // Padding behind a Ctrl-Z is cut, not looked at.
      {"LF lines, CR LF padding after the Ctrl-Z", "Area 1\nEnd Area\n\x1A\r\n\r\n", LineEnd::kCrLf,
       "\n"},
      {"only padding, Maximus 3", "\x1A\r\n", LineEnd::kLf, "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the file of the previous case, without which a missing-file case would append to it.
    // Removing a file that does not exist is no error.
    fs::remove(path_);
    // An empty string still creates a file, of no bytes; only nullopt leaves the name free.
    if (c.before) WriteBytes(path_, *c.before);
    AppendLines(path_, kLines, c.new_file_end);
    // Each file here holds at most padding after its first Ctrl-Z.
    const std::string kept = c.before.value_or("").substr(0, c.before.value_or("").find('\x1A'));
    // Without a Ctrl-Z find gives npos and substr keeps the whole text. With LF lines and
    // \x1A\r\n\r\n behind them, the 16 bytes ahead of the Ctrl-Z remain.
    EXPECT_EQ(ReadBytes(path_), kept + Joined(c.expected));
  }
}

// A file's bytes: those that stay and the padding an append cuts.
struct PointCase {
  // Shown by SCOPED_TRACE when a check of the case fails.
  const char* name;
  std::string kept;  // the text goes after these
  // Empty when nothing may be cut: either there is no Ctrl-Z, or text follows the first one.
  std::string cut;
  long ctrl_z_line;  // of a Ctrl-Z with text after it
  std::string before() const { return kept + cut; }
};

const std::vector<PointCase>& PointCases() {
  // Built on the first call and shared by the tests that use it. Literals are split behind \x1A
  // where a hex digit follows, since the escape would take in the A of Area as another digit.
  // Values with a NUL inside need their length given, or they would end at the NUL.
  static const std::vector<PointCase> cases = {
      {"no Ctrl-Z", "Area A\r\nEnd Area\r\n", "", 0},
      {"Ctrl-Z at the end", "Area A\r\nEnd Area\r\n", "\x1A", 0},
      {"Ctrl-Z, then NUL, CR, LF and Ctrl-Z padding", "Area A\r\n",
       std::string("\x1A\0\r\n\x1A\x1A\0\n", 8), 0},
      {"Ctrl-Z far from the end, padding after it", "Area A\n", "\x1A" + std::string(5000, '\0'),
       0},
      {"Ctrl-Z as the first byte, padding after it", "", "\x1A\r\n\x1A", 0},
      {"Ctrl-Z glued to the last End", "Area A\nEnd Area", "\x1A", 0},
      {"Ctrl-Z, then an area",
       "Area A\r\nEnd Area\r\n\x1A"
       "Area B\r\nEnd Area\r\n",
       "", 3},
      {"Ctrl-Z far from the end, text after it", "Area A\n\x1A" + std::string(5000, 'x') + "\n", "",
       2},
      {"Ctrl-Z, text, then padding",
       std::string("A\nB\nC\x1A"
                   "D\n\x1A\0",
                   10),
       "", 3},
      {"two Ctrl-Z, text between", "A\n\x1A\nB\n\x1A", "", 2},
      {"a lone CR is no line",
       "A\rB\x1A"
       "C",
       "", 1},
  };
  return cases;
}

// Hands out text at most most bytes a read.
ByteReader PiecesOf(const std::string& text, size_t most) {
  // Holds text by reference, so the string must outlive the reader. The position at lives in the
  // lambda and moves on with each call, which is why the lambda is mutable.
  return [&text, most, at = size_t{0}](char* buf, size_t size) mutable {
    // at never passes text.size(), so the subtraction cannot wrap. Once all is handed out the
    // count is 0, which marks the end.
    const size_t count = std::min({size, most, text.size() - at});
    std::copy_n(text.data() + at, count, buf);
    at += count;
    return count;
  };
}

TEST(AppendPoint, FirstCtrlZWithPaddingOnlyElseTheEnd) {
  for (const PointCase& c : PointCases()) {
    // Reads of one byte put the Ctrl-Z and each byte of padding in separate reads, reads of seven
    // split the text at odd places, and SIZE_MAX leaves the size to the caller's buffer. The
    // answer may not depend on it.
    for (const size_t most : {size_t{1}, size_t{7}, SIZE_MAX}) {
      SCOPED_TRACE(std::string(c.name) + ", reads of " + std::to_string(most));
      // A named string, not a temporary, because the reader made from it keeps a reference.
      const std::string before = c.before();
      const AppendPoint point = FindAppendPoint(PiecesOf(before, most));
      // For Area A\r\n followed by padding the offset is 8, the place of the Ctrl-Z itself, so the
      // Ctrl-Z is cut along with what follows.
      EXPECT_EQ(point.offset, static_cast<off_t>(c.kept.size()));
      EXPECT_EQ(point.ctrl_z_line, c.ctrl_z_line);
    }
  }
}

TEST_F(AppendTest, CutsOnlyPaddingAndKeepsEveryByteBeforeIt) {
  for (const PointCase& c : PointCases()) {
    SCOPED_TRACE(c.name);
    WriteBytes(path_, c.before());
    // The returned text is used in place of Joined, because the cases differ in their line ends
    // and this test is about the bytes ahead of the text.
    const std::string text = AppendLines(path_, kLines, LineEnd::kLf);
    EXPECT_EQ(ReadBytes(path_), c.kept + text);
  }
}

TEST_F(AppendTest, ReadsTheWholeFileForItsFirstCtrlZ) {
  // The Ctrl-Z lies beyond the first pieces read; padding runs past them too.
  const std::string head = "Area A\n" + std::string(200000, 'x') + "\n";
  // The same long file both ways: with padding alone behind the Ctrl-Z it is cut back to head, and
  // with Area B at the very end, 150000 NULs later, every byte stays.
  for (const bool text_after : {false, true}) {
    SCOPED_TRACE(text_after ? "text after it" : "padding after it");
    const std::string before =
        head + "\x1A" + std::string(150000, '\0') + (text_after ? "Area B\n" : "");
    WriteBytes(path_, before);
    const std::string text = AppendLines(path_, kLines, LineEnd::kCrLf);
    // CR LF was asked for, but the kept text ends in LF, which decides.
    EXPECT_EQ(text, Joined("\n"));
    EXPECT_EQ(ReadBytes(path_), (text_after ? before : head) + text);
  }
}

// Writes each piece of text at its offset; what lies between is a hole.
void WriteSparse(const std::string& path, const std::vector<std::pair<off_t, std::string>>& pieces,
                 off_t size) {
  // The function is void because the ASSERT macros return from it without a value.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  for (const auto& [offset, text] : pieces) {
    ASSERT_EQ(pwrite(fd, text.data(), text.size(), offset), static_cast<ssize_t>(text.size()));
  }
  // Grows the file to size where the last piece ends earlier, which leaves a hole at the end; the
  // first case gets almost 1 MiB that way.
  ASSERT_EQ(ftruncate(fd, size), 0);
  close(fd);
}

TEST_F(AppendTest, HolesOfASparseFileAreNulsInTheirPlace) {
  constexpr off_t kMiB = 1 << 20;
  struct Case {
    const char* name;
    std::vector<std::pair<off_t, std::string>> pieces;
    off_t size;
    off_t kept;  // bytes that stay ahead of the text
  };
  // In the last case the piece of 10 bytes ends at kMiB + 10, and the size adds one NUL from a
  // hole. Only Area B, 6 bytes, stays of that piece, so kept is kMiB + 6. The hole ahead of it
  // counts as kept text.
  const std::vector<Case> cases = {
      {"a Ctrl-Z between holes", {{0, "Area A\n"}, {kMiB, "\x1A"}}, 2 * kMiB, kMiB},
      {"text after a Ctrl-Z and a hole",
       {{0, "Area A\n"}, {kMiB, "\x1A"}, {3 * kMiB, "B\n"}},
       3 * kMiB + 2,
       3 * kMiB + 2},
      {"a hole, then a Ctrl-Z glued to text",
       {{0, "Area A\n"}, {kMiB, std::string("Area B\x1A\0\r\n", 10)}},
       kMiB + 11,
       kMiB + 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteSparse(path_, c.pieces, c.size);
    const std::string before = ReadBytes(path_).value_or("");
    // Checks the setup first: a file of the wrong length would make the comparison below
    // meaningless.
    ASSERT_EQ(before.size(), static_cast<size_t>(c.size));
    const std::string text = AppendLines(path_, kLines, LineEnd::kCrLf);
    EXPECT_EQ(text, Joined("\n"));
    // Compared inside EXPECT_TRUE because a failing EXPECT_EQ would print both strings, here a
    // megabyte and more.
    EXPECT_TRUE(ReadBytes(path_) == before.substr(0, static_cast<size_t>(c.kept)) + text);
  }
}

TEST_F(AppendTest, KeepsInodeModeAndSignalState) {
  WriteBytes(path_, "Area 1\r\n");
  ASSERT_EQ(chmod(path_.c_str(), 0640), 0);
  struct stat before;
  ASSERT_EQ(stat(path_.c_str(), &before), 0);

  AppendLines(path_, kLines, LineEnd::kCrLf);

  struct stat after;
  ASSERT_EQ(stat(path_.c_str(), &after), 0);
  // The same inode shows that the text went into the existing file and not into a copy renamed
  // over it, so hard links and open descriptors still see it.
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mode, before.st_mode);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()), 1)
      << "no backup or temporary file";
  sigset_t mask;
  // With a null set the call changes nothing and only reports the current mask.
  sigprocmask(SIG_SETMASK, nullptr, &mask);
  EXPECT_FALSE(sigismember(&mask, SIGINT));
  EXPECT_FALSE(sigismember(&mask, SIGTERM));
  struct sigaction xfsz;
  sigaction(SIGXFSZ, nullptr, &xfsz);
  // Expects the default, not a saved earlier value, so the test process itself must run with
  // SIGXFSZ at its default.
  EXPECT_EQ(xfsz.sa_handler, SIG_DFL);
}

TEST_F(AppendTest, RefusesWhatCannotBeWritten) {
  struct Case {
    const char* name;
    // Sets up the obstacle in the test's directory, then names it.
    std::function<std::string(const std::string& dir)> make;  // gives the path to append to
    int expected;
  };
  const std::vector<Case> cases = {
      {"missing directory", [](const std::string& dir) { return dir + "/NOSUCH/FILEAREA.CTL"; },
       error::kPathNotFound},
      {"no write permission bits",
       [](const std::string& dir) {
         WriteBytes(dir + "/RO.CTL", "Area 1\r\n");
         // Root can open a file for writing whatever its mode bits say, yet the case expects the
         // refusal for every user.
         chmod((dir + "/RO.CTL").c_str(), 0444);
         return dir + "/RO.CTL";
       },
       error::kPathFileAccess},
      {"FIFO",
       [](const std::string& dir) {
         // Nobody opens the other end, so an append that waited for a reader would hang the test.
         mkfifo((dir + "/FIFO").c_str(), 0666);
         return dir + "/FIFO";
       },
       error::kPathFileAccess},
      {"directory",
       [](const std::string& dir) {
         fs::create_directory(dir + "/SUB");
         return dir + "/SUB";
       },
       error::kPathFileAccess},
      {"dangling link",
       [](const std::string& dir) {
         fs::create_symlink(dir + "/NOWHERE", dir + "/LINK");
         return dir + "/LINK";
       },
       error::kPathFileAccess},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = c.make(dir_.path());
    // Reading the FIFO would block and the others have no bytes to compare, so only a regular file
    // is read before and after.
    const bool regular = fs::is_regular_file(path);
    const auto before = regular ? ReadBytes(path) : std::nullopt;
    EXPECT_EQ(AppendError(path), c.expected);
    if (regular) {
      EXPECT_EQ(ReadBytes(path), before);
    }
  }
  // A refused append may create neither the missing directory nor the file a dangling link points
  // to.
  EXPECT_FALSE(dir_.Exists("NOSUCH"));
  EXPECT_FALSE(dir_.Exists("NOWHERE"));
}

// Runs the append in a child process whose files may not grow beyond limit
// bytes; returns the error number the child ended with (0: no error).
int AppendUnderSizeLimit(const std::string& path, rlim_t limit, bool ignore_sigxfsz) {
  // The limit and the signal disposition belong to the process, so a child takes them on and the
  // test process keeps its own.
  const pid_t pid = fork();
  if (pid == 0) {
    // When SIGXFSZ is ignored, a write at the limit fails with EFBIG. At its default the signal
    // would end the process, so with false the append has to deal with it itself.
    if (ignore_sigxfsz) signal(SIGXFSZ, SIG_IGN);
    const struct rlimit size_limit = {limit, limit};
    setrlimit(RLIMIT_FSIZE, &size_limit);
    int number = 0;
    try {
      AppendLines(path, kLines, LineEnd::kCrLf);
    } catch (const FatalError& error) {
      number = error.number();
    }
    // _exit skips destructors and exit handlers, so the child does not remove the parent's
    // temporary directory or run the test program's teardown.
    _exit(number);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal, such as SIGXFSZ, gives -1, which no exit status can equal.
  if (!WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST_F(AppendTest, DiskFullLeavesTheFileAsItWas) {
  struct Case {
    const char* name;
    std::optional<std::string> before;  // nullopt: no file
    size_t room;                        // bytes the file may grow by
    bool ignore_sigxfsz;
  };
  // 18 bytes of text, the Ctrl-Z and 40 NULs make 59. With 5 bytes of room the limit is 64, so of
  // the text starting at byte 18 only 46 bytes fit, enough to write over all 41 bytes of padding,
  // which must be back afterwards.
  const std::string ctrl_z_tail = "Area 1\r\nEnd Area\r\n\x1A" + std::string(40, '\0');
  const std::vector<Case> cases = {
      {"plain file", "Area 1\r\nEnd Area\r\n", 20, true},
      {"Ctrl-Z and padding, their bytes overwritten", ctrl_z_tail, 5, true},
      {"no room at all", "Area 1\r\n", 0, true},
      {"SIGXFSZ not ignored by the caller", "Area 1\r\n", 20, false},
      {"new file", std::nullopt, 20, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(path_);
    if (c.before) WriteBytes(path_, *c.before);
    const size_t size = c.before ? c.before->size() : 0;
    // A room of 62 bytes or more would let the append succeed.
    ASSERT_LT(c.room, Joined("\r\n").size());

    EXPECT_EQ(AppendUnderSizeLimit(path_, size + c.room, c.ignore_sigxfsz), error::kDiskFull);
    // For the new file c.before is nullopt, so the name must be free again, not hold an empty
    // file.
    EXPECT_EQ(ReadBytes(path_), c.before);
  }
}

// An open file description holding a write lock on the whole file at path,
// as another writer's append would; released when closed.
class HeldLock {
 public:
  // A write lock needs a descriptor open for writing.
  explicit HeldLock(const std::string& path) : fd_(open(path.c_str(), O_RDWR)) {
    struct flock whole_file = {};
    // l_len stays zero, which means up to the end of the file however far it grows.
    whole_file.l_type = F_WRLCK;
    whole_file.l_whence = SEEK_SET;
    // F_OFD_SETLK does not wait. The lock belongs to this open file description, so it also holds
    // off an append in the same process, where an ordinary POSIX lock would not conflict.
    locked_ = fd_ >= 0 && fcntl(fd_, F_OFD_SETLK, &whole_file) == 0;
  }
  ~HeldLock() { Release(); }
  // A copy would close the same descriptor a second time.
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;

  // Tells whether the constructor got the lock; Release does not reset it.
  bool locked() const { return locked_; }
  // Can be called again, as the destructor does after an early release: fd_ is -1 by then.
  void Release() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
  bool locked_ = false;
};

TEST_F(AppendTest, FailedAppendsKeepNoDescriptor) {
  const std::string fifo = dir_.Path("FIFO");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
  const std::string read_only = dir_.Path("RO.CTL");
  WriteBytes(read_only, "Area 1\r\n");
  ASSERT_EQ(chmod(read_only.c_str(), 0444), 0);
  const auto open_descriptors = [] {
    // The iterator's own descriptor for the directory is counted too, but in both counts alike, so
    // it does not affect the comparison.
    return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator());
  };
  const auto before = open_descriptors();
  for (const std::string& path : {fifo, read_only}) {
    for (int round = 0; round < 3; ++round) {
      EXPECT_EQ(AppendError(path), error::kPathFileAccess) << path;
    }
  }
  EXPECT_EQ(open_descriptors(), before);
  // Only the superuser's append opens the read-only file, and locks it.
  if (geteuid() == 0) {
    // HeldLock does not wait, so a lock still held by a failed append shows at once as locked()
    // being false.
    HeldLock other(read_only);
    EXPECT_TRUE(other.locked()) << "the lock was given back";
  }
}

TEST_F(AppendTest, ALockThatDoesNotComeInTimeIsPermissionDenied) {
  const std::string before = "Area 1\r\nEnd Area\r\n";
  WriteBytes(path_, before);
  HeldLock other(path_);
  ASSERT_TRUE(other.locked());
  try {
    // A short limit of its own keeps the test quick; the other appends use the default wait.
    AppendLines(path_, kLines, LineEnd::kCrLf, std::chrono::milliseconds(100));
    ADD_FAILURE() << "appended under another writer's lock";
  } catch (const FatalError& error) {
    EXPECT_EQ(error.number(), error::kPermissionDenied);
  }
  EXPECT_EQ(ReadBytes(path_), before);
}

TEST_F(AppendTest, WaitsForALockThatIsReleasedInTime) {
  WriteBytes(path_, "Area 1\r\n");
  HeldLock other(path_);
  ASSERT_TRUE(other.locked());
  // Releases from another thread, because this one is blocked inside AppendLines.
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    other.Release();
  });
  AppendLines(path_, kLines, LineEnd::kCrLf);
  // The thread uses other by reference, so it must end before other goes out of scope.
  release.join();
  EXPECT_EQ(ReadBytes(path_), "Area 1\r\n" + Joined("\r\n"));
}

TEST_F(AppendTest, AFileSavedUnderTheNameWhileWaitingIsTheOneAppendedTo) {
  const std::string old_text = "Area OLD\r\n";
  const std::string new_text = "Area NEW\n";
  WriteBytes(path_, old_text);
  // Opened before the rename takes the name away, so the old file can still be read at the end.
  const int old_file = open(path_.c_str(), O_RDONLY);
  ASSERT_GE(old_file, 0);
  HeldLock other(path_);
  ASSERT_TRUE(other.locked());
  // An editor saves a new file under the name, then lets go of the old one.
  std::thread editor([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    WriteBytes(dir_.Path("SAVED.TMP"), new_text);
    // The rename comes before the release, so the waiting append gets its lock on a file that no
    // longer has the name and has to turn to the new one.
    fs::rename(dir_.Path("SAVED.TMP"), path_);
    other.Release();
  });
  AppendLines(path_, kLines, LineEnd::kCrLf);
  editor.join();
  EXPECT_EQ(ReadBytes(path_), new_text + Joined("\n"));
  char old_bytes[64];
  // The buffer holds 64 bytes and the old text has 10, so anything appended to the old file would
  // raise the count.
  EXPECT_EQ(pread(old_file, old_bytes, sizeof old_bytes, 0), static_cast<ssize_t>(old_text.size()));
  close(old_file);
}

// Appends the block of area name from a child process once the write end
// of the pipe go is closed everywhere; returns the child's pid.
pid_t AppendInChild(const std::string& path, const std::string& name, const int go[2]) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  // The child's own copy of the write end would keep the pipe open, and its read would never
  // return.
  close(go[1]);
  char byte;
  // Nothing is ever written to the pipe: read returns 0 when the last write end closes. Only an
  // interrupted read is tried again.
  while (read(go[0], &byte, 1) < 0 && errno == EINTR) {
  }
  int number = 0;
  try {
    AppendLines(path, {"", "", "Area " + name, "        Download        /srv/" + name, "End Area"},
                LineEnd::kCrLf);
  } catch (const FatalError& error) {
    number = error.number();
  }
  _exit(number);
}

TEST_F(AppendTest, TwentyWritersAtOnceLeaveTwentyWholeBlocks) {
  constexpr int kWriters = 20;
  for (const bool exists : {false, true}) {
    SCOPED_TRACE(exists ? "existing file" : "missing file");
    fs::remove(path_);
    // The Ctrl-Z must be cut just once, by whichever writer comes first; the later ones find a
    // file that ends in a whole block.
    const std::string before = exists ? "Area 0\r\nEnd Area\r\n\x1A" : "";
    if (exists) WriteBytes(path_, before);
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    std::vector<std::string> blocks;
    std::vector<pid_t> children;
    for (int i = 0; i < kWriters; ++i) {
      const std::string name = "P" + std::to_string(i);
      // CR LF in both rounds: the existing file has it, and for the missing file it is the end the
      // children pass.
      blocks.push_back("\r\n\r\nArea " + name + "\r\n        Download        /srv/" + name +
                       "\r\nEnd Area\r\n");
      children.push_back(AppendInChild(path_, name, go));
    }
    close(go[0]);
    close(go[1]);  // every child's read returns now: they start together
    for (const pid_t child : children) {
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    // The file is the old text, then each block once, whole, in some order.
    std::string rest = ReadBytes(path_).value_or("");
    ASSERT_TRUE(rest.starts_with(before.substr(0, before.find('\x1A'))));
    // Drops the old text up to the Ctrl-Z, 18 bytes here, so that only the blocks are left. For
    // the missing file before is empty and nothing is dropped.
    rest.erase(0, before.find('\x1A') == std::string::npos ? before.size() : before.find('\x1A'));
    EXPECT_TRUE(IsEachBlockOnce(rest, blocks));
  }
}

}  // namespace
}  // namespace varnock
