#include "files/append.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/fatal_error.h"
#include "support/temp_dir.h"

namespace varnock {
namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kLines = {"", "", "Area FILES", "        Download        /srv/files",
                                         "End Area"};

class AppendTest : public testing::Test {
 protected:
  // The error number AppendLines throws, 0 when it returns.
  int AppendError(const std::string& path) {
    try {
      AppendLines(path, kLines);
    } catch (const FatalError& error) {
      return error.number();
    }
    return 0;
  }

  TempDir dir_{"varnock-append-"};
  std::string path_ = dir_.Path("FILEAREA.CTL");
};

TEST_F(AppendTest, FollowsTheLineEndsOfTheFile) {
  struct Case {
    const char* name;
    std::optional<std::string> before;  // nullopt: no file
    LineEnd expected;
  };
  const std::vector<Case> cases = {
      {"missing file", std::nullopt, LineEnd::kCrLf},
      {"empty file", "", LineEnd::kCrLf},
      {"no line end", "Area 1", LineEnd::kCrLf},
      {"CR LF", "Area 1\r\nEnd Area\n", LineEnd::kCrLf},
      {"CR alone", "Area 1\rEnd Area\n", LineEnd::kCrLf},
      {"LF", "Area 1\nEnd Area\r\n", LineEnd::kLf},
      {"first line end after 4 KB", std::string(4096, 'x') + "\n", LineEnd::kCrLf},
      {"LF as the 4096th byte", std::string(4095, 'x') + "\n", LineEnd::kLf},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(path_);
    if (c.before) WriteBytes(path_, *c.before);
    AppendLines(path_, kLines);
    EXPECT_EQ(ReadBytes(path_), c.before.value_or("") + JoinLines(kLines, c.expected));
  }
}

TEST_F(AppendTest, KeepsInodeModeAndSignalState) {
  WriteBytes(path_, "Area 1\r\n");
  ASSERT_EQ(chmod(path_.c_str(), 0640), 0);
  struct stat before;
  ASSERT_EQ(stat(path_.c_str(), &before), 0);

  AppendLines(path_, kLines);

  struct stat after;
  ASSERT_EQ(stat(path_.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mode, before.st_mode);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()), 1)
      << "no backup or temporary file";
  sigset_t mask;
  sigprocmask(SIG_SETMASK, nullptr, &mask);
  EXPECT_FALSE(sigismember(&mask, SIGINT));
  EXPECT_FALSE(sigismember(&mask, SIGTERM));
  struct sigaction xfsz;
  sigaction(SIGXFSZ, nullptr, &xfsz);
  EXPECT_EQ(xfsz.sa_handler, SIG_DFL);
}

TEST_F(AppendTest, RefusesWhatCannotBeWritten) {
  struct Case {
    const char* name;
    std::function<std::string(const std::string& dir)> make;  // gives the path to append to
    int expected;
  };
  const std::vector<Case> cases = {
      {"missing directory", [](const std::string& dir) { return dir + "/NOSUCH/FILEAREA.CTL"; },
       error::kPathNotFound},
      {"no write permission bits",
       [](const std::string& dir) {
         WriteBytes(dir + "/RO.CTL", "Area 1\r\n");
         chmod((dir + "/RO.CTL").c_str(), 0444);
         return dir + "/RO.CTL";
       },
       error::kPathFileAccess},
      {"FIFO",
       [](const std::string& dir) {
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
    const bool regular = fs::is_regular_file(path);
    const auto before = regular ? ReadBytes(path) : std::nullopt;
    EXPECT_EQ(AppendError(path), c.expected);
    if (regular) {
      EXPECT_EQ(ReadBytes(path), before);
    }
  }
  EXPECT_FALSE(dir_.Exists("NOSUCH"));
  EXPECT_FALSE(dir_.Exists("NOWHERE"));
}

// Runs the append in a child process whose files may not grow beyond limit
// bytes; returns the error number the child ended with (0: no error).
int AppendUnderSizeLimit(const std::string& path, rlim_t limit, bool ignore_sigxfsz) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (ignore_sigxfsz) signal(SIGXFSZ, SIG_IGN);
    const struct rlimit size_limit = {limit, limit};
    setrlimit(RLIMIT_FSIZE, &size_limit);
    int number = 0;
    try {
      AppendLines(path, kLines);
    } catch (const FatalError& error) {
      number = error.number();
    }
    _exit(number);
  }
  int status = 0;
  waitpid(pid, &status, 0);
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
  const std::string ctrl_z_tail = "Area 1\r\nEnd Area\r\n\x1A" + std::string(40, '#');
  const std::vector<Case> cases = {
      {"plain file", "Area 1\r\nEnd Area\r\n", 20, true},
      {"Ctrl-Z in the tail, its bytes overwritten", ctrl_z_tail, 5, true},
      {"no room at all", "Area 1\r\n", 0, true},
      {"SIGXFSZ not ignored by the caller", "Area 1\r\n", 20, false},
      {"new file", std::nullopt, 20, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(path_);
    if (c.before) WriteBytes(path_, *c.before);
    const size_t size = c.before ? c.before->size() : 0;
    ASSERT_LT(c.room, JoinLines(kLines, LineEnd::kCrLf).size());

    EXPECT_EQ(AppendUnderSizeLimit(path_, size + c.room, c.ignore_sigxfsz), error::kDiskFull);
    EXPECT_EQ(ReadBytes(path_), c.before);
  }
}

}  // namespace
}  // namespace varnock
