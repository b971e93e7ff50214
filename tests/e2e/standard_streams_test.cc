// The scripted commands with a standard stream that goes away: a reader of
// standard output that closes it after a line (varnock list | head -1), and
// standard streams closed before the start (cron, ">&-", "<&-").
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "bbs_fixture.h"

namespace varnock::e2e {
namespace {

constexpr std::string_view kControlFile = "FILEAREA.CTL";
constexpr int kRefused = 1;
constexpr int kDeviceIo = 57;
constexpr long long kMiB = 1024 * 1024;

std::vector<char*> Pointers(const std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (const std::string& s : strings) pointers.push_back(const_cast<char*>(s.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

// Reads fd until it ends or, with stop_at_line, until a whole line has come.
// Throws when the program takes more than 30 seconds.
std::string ReadFrom(int fd, bool stop_at_line) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  std::string text;
  char buffer[4096];
  while (!stop_at_line || text.find('\n') == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd ready = {fd, POLLIN, 0};
    if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) == 0) {
      throw std::runtime_error("the program did not end in time");
    }
    const ssize_t got = read(fd, buffer, stop_at_line ? 1 : sizeof buffer);
    if (got > 0) {
      text.append(buffer, static_cast<size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      break;
    }
  }
  return text;
}

// Runs the program with standard input /dev/null and standard output a
// pipe whose reader takes one line and closes it, as head -1 does; SIGPIPE
// at its default, so that what becomes of the write is the program's own
// doing. out holds the line read.
PipeResult RunWithReaderOfALine(const SpawnOptions& options) {
  int out[2];
  int err[2];
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  std::vector<char*> argv = Pointers(options.argv);
  std::vector<char*> envp = Pointers(options.env);
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    const int null = open("/dev/null", O_RDONLY);
    if (null < 0 || dup2(null, STDIN_FILENO) < 0 || dup2(out[1], STDOUT_FILENO) < 0 ||
        dup2(err[1], STDERR_FILENO) < 0 || chdir(options.working_dir.c_str()) != 0) {
      _exit(127);
    }
    signal(SIGPIPE, SIG_DFL);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  PipeResult result;
  try {
    result.out = ReadFrom(out[0], true);
    close(out[0]);
    result.err = ReadFrom(err[0], false);
  } catch (...) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    close(err[0]);
    throw;
  }
  close(err[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.status.exited = WIFEXITED(status);
  result.status.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.status.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return result;
}

class StandardStreamsTest : public BbsTest {
 protected:
  // A control file of many areas, each with one warning (an empty
  // FileAccess) and no problem: its listing, its areas and its findings
  // are each more than a MiB.
  std::string ManyAreas() const {
    std::string text;
    for (int i = 0; i < 20000; ++i) {
      text += "Area A" + std::to_string(i) + "\r\n  FileAccess\r\n  Download " + bbs_.path() +
              "\r\n  Upload " + bbs_.path() + "\r\nEnd Area\r\n";
    }
    return text;
  }
};

struct ReaderCase {
  const char* name;
  std::vector<std::string> args;
  bool problem_at_end;  // a stray End line after the last area
  int status;
  std::string err;  // with PATH for the control file's path
};

TEST_F(StandardStreamsTest, AReaderThatGoesAwayEndsAListingAtOnceAndACheckWithItsStatus) {
  const std::vector<ReaderCase> cases = {
      {"list", {"list"}, false, 0, ""},
      {"list in colour", {"list", "--colour=always"}, false, 0, ""},
      {"areas", {"areas"}, false, 0, ""},
      {"areas as JSON", {"areas", "--json"}, false, 0, ""},
      {"check with warnings only",
       {"check"},
       false,
       0,
       "varnock: PATH: 0 problems, 20000 warnings\n"},
      // The one problem comes long after the reader has gone.
      {"check with a problem at the end",
       {"check"},
       true,
       kRefused,
       "varnock: PATH: 1 problem, 20000 warnings\n"},
      {"check --strict with warnings",
       {"check", "--strict"},
       false,
       kRefused,
       "varnock: PATH: 0 problems, 20000 warnings\n"},
  };
  const std::string many = ManyAreas();
  for (const ReaderCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = many + (c.problem_at_end ? "End Area\r\n" : "");
    bbs_.WriteFile(kControlFile, file);
    const PipeResult whole = Run(c.args);
    ASSERT_EQ(whole.status.code, c.status) << whole.err;
    ASSERT_GT(whole.out_bytes, kMiB);
    const PipeResult result = RunWithReaderOfALine(Options(c.args));
    EXPECT_TRUE(result.status.exited) << "signal " << result.status.signal;
    EXPECT_EQ(result.status.code, c.status);
    std::string err = c.err;
    if (const size_t at = err.find("PATH"); at != std::string::npos) err.replace(at, 4, Path());
    EXPECT_EQ(result.err, err);
    EXPECT_EQ(result.out, whole.out.substr(0, whole.out.find('\n') + 1));
    EXPECT_EQ(ControlFile(), file);
  }
}

// add, set and remove tell by their status whether the file was changed:
// an echo that finds its reader gone is said, and a change made stays 0.
TEST_F(StandardStreamsTest, AReaderThatGoesAwayLeavesTheEditsTheirStatuses) {
  // One area whose block alone is more than a MiB, and a small one.
  std::string big = "Area BIG\r\n  FileAccess Normal\r\n";
  for (int i = 0; i < 40000; ++i) big += "  % note " + std::to_string(i) + " of the area\r\n";
  big += "End Area\r\n";
  const std::string before = big + "Area SMALL\r\nEnd Area\r\n";
  ASSERT_GT(big.size(), kMiB);
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string err;
    bool changed;
  };
  const std::vector<Case> cases = {
      {"set",
       {"set", "BIG", "--access", "Worthy"},
       0,
       "varnock: standard output: Device I/O error: the area was changed all the same\n",
       true},
      {"remove --dry-run",
       {"remove", "BIG", "--dry-run"},
       kDeviceIo,
       "varnock: standard output: Device I/O error\n",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bbs_.WriteFile(kControlFile, before);
    const PipeResult result = RunWithReaderOfALine(Options(c.args));
    EXPECT_TRUE(result.status.exited) << "signal " << result.status.signal;
    EXPECT_EQ(result.status.code, c.status);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(ControlFile() != before, c.changed);
  }
}

struct ClosedCase {
  const char* name;
  std::string file;     // the control file
  std::string command;  // run by sh with $0 the program
  int status;
  std::string err;         // with PATH for the control file's path
  std::string after = {};  // the control file afterwards; empty: as before
};

// A closed stream is an error where the command needs it, and no other
// file takes its place: the control file stays as it was.
TEST_F(StandardStreamsTest, AClosedStreamTheCommandNeedsIsAFailedWriteOrRead) {
  const std::string dir = bbs_.path();
  const std::string clean = "Area FILES\r\n  FileAccess Normal\r\n  Download " + dir +
                            "\r\n  Upload " + dir + "\r\nEnd Area\r\n";
  const std::string warned = "Area FILES\r\n  FileAccess\r\n  Download " + dir + "\r\n  Upload " +
                             dir + "\r\nEnd Area\r\n";
  const std::string no_areas = "% no areas yet\r\n";
  const std::string write_failed = "varnock: standard output: Device I/O error\n";
  const std::vector<ClosedCase> cases = {
      {"list", clean, "\"$0\" list >&-", kDeviceIo, write_failed},
      {"areas", clean, "\"$0\" areas >&-", kDeviceIo, write_failed},
      {"areas --json", clean, "\"$0\" areas --json >&-", kDeviceIo, write_failed},
      {"check with findings", warned, "\"$0\" check >&-", kDeviceIo, write_failed},
      {"check of standard input", clean, "\"$0\" check - <&-", kDeviceIo,
       "varnock: (standard input): Device I/O error\n"},
      {"check of standard input, output closed too", clean, "\"$0\" check - <&- >&-", kDeviceIo,
       "varnock: (standard input): Device I/O error\n"},
      {"set, whose echo fails once the file is changed", warned,
       "\"$0\" set FILES --access Normal >&-", 0,
       "varnock: standard output: Device I/O error: the area was changed all the same\n",
       "Area FILES\r\n  FileAccess Normal\r\n  Download " + dir + "\r\n  Upload " + dir +
           "\r\nEnd Area\r\n"},
      // Nothing to print, or a stream not needed: as with the stream open.
      {"list of an empty file", "", "\"$0\" list >&-", 0, ""},
      {"areas of a file without areas", no_areas, "\"$0\" areas >&-", 0, ""},
      {"check without findings", clean, "\"$0\" check >&-", 0, "varnock: PATH: no problems\n"},
      {"check of the control file, input closed", warned, "\"$0\" check <&-", 0,
       "varnock: PATH: 0 problems, 1 warning\n"},
      {"areas, input closed", clean, "\"$0\" areas <&-", 0, ""},
      {"list, error closed", clean, "\"$0\" list 2>&- >/dev/null", 0, ""},
  };
  for (const ClosedCase& c : cases) {
    SCOPED_TRACE(c.name);
    bbs_.WriteFile(kControlFile, c.file);
    const PipeResult result = Shell(c.command);
    EXPECT_EQ(result.status.code, c.status);
    std::string err = c.err;
    if (const size_t at = err.find("PATH"); at != std::string::npos) err.replace(at, 4, Path());
    EXPECT_EQ(result.err, err);
    EXPECT_EQ(ControlFile(), c.after.empty() ? c.file : c.after);
  }
}

}  // namespace
}  // namespace varnock::e2e
