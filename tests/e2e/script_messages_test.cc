// The scripted commands' messages and statuses where a script needs to
// trust them: a settings file named but not there, standard output that
// cannot be written, paths and typed values in messages.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "bbs_fixture.h"

namespace varnock::e2e {
namespace {

namespace fs = std::filesystem;

// Checks what a calling script sees when something around a command fails: the exact line on
// standard error, the exit status, and a control file left as it should be. Most tests run the
// program through the fixture and change its arguments or its environment. Where standard output
// itself has to fail, RunWithOutput starts the program by hand with a full device or a closed pipe
// in its place. AddArgs gives a complete add command whose entries the tests overwrite by
// position.
constexpr std::string_view kControlFile = "FILEAREA.CTL";
constexpr int kRefused = 1;
// The status that goes with the message "Device I/O error"; the next one goes with "Disk full".
// The tests below pair other statuses with their messages in the same way, such as 53 with "File
// not found".
constexpr int kDeviceIo = 57;
constexpr int kDiskFull = 61;

// The pointers lead into the given strings, which must outlive the result and stay unchanged. The
// null at the end is how execve finds the end of the list, and its parameter type is the reason
// for the const_cast.
std::vector<char*> Pointers(const std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (const std::string& s : strings) pointers.push_back(const_cast<char*>(s.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

// Reads fd to its end, for at most 30 seconds.
std::string ReadAll(int fd) {
  std::string text;
  char buffer[4096];
  for (;;) {
    pollfd ready = {fd, POLLIN, 0};
    // Zero means that nothing came within 30 seconds and a negative value that the wait failed:
    // both end the test with an exception and not with a hang. The time starts again with each
    // wait.
    if (poll(&ready, 1, 30000) <= 0) throw std::runtime_error("the program did not end in time");
    const ssize_t got = read(fd, buffer, sizeof buffer);
    // Text is appended as it comes. End of file, or an error other than an interrupted call,
    // returns what has been gathered so far.
    if (got > 0) {
      text.append(buffer, static_cast<size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      return text;
    }
  }
}

// Runs a program as RunPiped does, but with standard output "/dev/full" or,
// for "closed pipe", a pipe whose reading end is closed before it starts,
// and SIGPIPE at its default: what the program does about it is its own.
PipeResult RunWithOutput(const SpawnOptions& options, std::string_view output) {
  int out[2];
  int err[2];
  // Close-on-exec keeps the original descriptors out of the started program. The copies dup2 makes
  // do not carry the flag, so the program keeps just its three standard ones.
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  if (output == "closed pipe") {
    // With no reader left before the fork, the program's first write to the pipe already fails and
    // does not depend on timing.
    close(out[0]);
  } else {
    close(out[0]);
    close(out[1]);
    // The device takes the place of the pipe's writing end, so the code below treats both kinds of
    // output alike. If it cannot be opened, dup2 fails in the child and the status is 127.
    out[1] = open(std::string(output).c_str(), O_WRONLY | O_CLOEXEC);
  }
  // Both lists are built before the fork, so the child has nothing to allocate between fork and
  // execve.
  std::vector<char*> argv = Pointers(options.argv);
  std::vector<char*> envp = Pointers(options.env);
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_RDONLY);
    if (null < 0 || dup2(null, STDIN_FILENO) < 0 || dup2(out[1], STDOUT_FILENO) < 0 ||
        dup2(err[1], STDERR_FILENO) < 0 || chdir(options.working_dir.c_str()) != 0) {
      // _exit leaves at once, without running the test program's exit handlers or flushing its
      // copied buffers a second time.
      _exit(127);
    }
    // An ignored signal stays ignored across execve, so a test run started with SIGPIPE ignored
    // would otherwise hide how the program deals with it.
    signal(SIGPIPE, SIG_DFL);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  close(out[1]);
  // The parent has to give up its own writing end: while it is open, ReadAll would not see the end
  // of the program's messages.
  close(err[1]);
  PipeResult result;
  // Read to the end before waiting: a program blocked on a full pipe would not exit, and the wait
  // would not return.
  result.err = ReadAll(err[0]);
  close(err[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.status.exited = WIFEXITED(status);
  // A program ended by a signal has no exit code, so -1 stands in and the signal's number goes
  // into the next field. That field is 0 after a normal exit.
  result.status.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.status.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return result;
}

// Removes the old entry before it adds the new one, so the name appears once; without a value the
// variable is left unset. The "=" belongs to the match: setting LANG does not touch LANGUAGE.
void SetEnv(SpawnOptions& options, const std::string& name, std::optional<std::string> value) {
  std::erase_if(options.env, [&](const std::string& e) { return e.starts_with(name + "="); });
  if (value) options.env.push_back(name + "=" + *value);
}

class ScriptMessagesTest : public BbsTest {
 protected:
  // Tests replace values by index: 4 is the access level, 6 the description and 8 the download
  // directory. A new option therefore belongs at the end. Both directories are the BBS directory,
  // which exists, so the plain command gives no finding about them.
  std::vector<std::string> AddArgs(const std::string& name = "FILES") const {
    return {"add",       "--name",     name,        "--access", "Normal",   "--desc",
            "New files", "--download", bbs_.path(), "--upload", bbs_.path()};
  }
};

// Each command, with the settings named by --config or by VCFG.
struct NamedSettingsCase {
  const char* name;
  std::string config;  // relative to the BBS directory
  std::string shown;   // the path in the message, relative to it too
  // True puts the path in the environment variable VCFG, false passes it as --config on the
  // command line.
  bool by_vcfg;
  int status;
  std::string message;
};

TEST_F(ScriptMessagesTest, ANamedSettingsFileThatIsNotThereIsAnError) {
  // The built-in settings lead to /MAX. Where it already exists, the check below that no run made
  // it could not hold.
  if (fs::exists("/MAX") || fs::exists("/max")) GTEST_SKIP() << "this machine has a /MAX";
  fs::create_directory(bbs_.PathOf("settings"));
  // The status tells the mistakes apart: 53 for a missing file in a directory that is there, 76
  // for a missing directory and 75 for a path that is itself a directory.
  const std::vector<NamedSettingsCase> cases = {
      {"--config with a mistyped file", "varnock.cgf", "varnock.cgf", false, 53, "File not found"},
      {"--config with a mistyped directory", "typo/varnock.cfg", "typo/varnock.cfg", false, 76,
       "Path not found"},
      {"--config naming a directory", "settings", "settings", false, 75, "Path/File access error"},
      {"--config naming a directory with a slash", "settings/", "settings/", false, 75,
       "Path/File access error"},
      {"VCFG with a mistyped file", "NOSUCH.CFG", "NOSUCH.CFG", true, 53, "File not found"},
      {"VCFG naming a directory", "settings", "settings", true, 75, "Path/File access error"},
  };
  const std::string before = "Area OLD\r\nEnd Area\r\n";
  std::vector<std::string> dry_run = AddArgs();
  dry_run.push_back("--dry-run");
  // The control file named on the command line too: the settings named
  // must still be there.
  const std::vector<std::vector<std::string>> commands = {
      AddArgs(),      dry_run, {"list"}, {"check"}, {"areas", "--file", std::string(kControlFile)},
      {"msg", "list"}};
  // Six commands with six bad settings paths each make 36 runs, so the result must not depend on
  // whether the command would have written anything.
  for (const std::vector<std::string>& command : commands) {
    for (const NamedSettingsCase& c : cases) {
      SCOPED_TRACE(command.back() + ", " + c.name);
      // Written anew for each run, so that one run that changes the file does not make the later
      // ones fail as well.
      bbs_.WriteFile(kControlFile, before);
      SpawnOptions options = Options(command);
      if (c.by_vcfg) {
        SetEnv(options, "VCFG", bbs_.PathOf(c.config));
      } else {
        options.argv.insert(options.argv.end(), {"--config", bbs_.PathOf(c.config)});
      }
      const PipeResult result = RunPiped(options);
      EXPECT_EQ(result.status.code, c.status);
      EXPECT_EQ(result.err, "varnock: " + bbs_.PathOf(c.shown) + ": " + c.message + "\n");
      EXPECT_EQ(result.out, "");
      EXPECT_EQ(ControlFile(), before);
      EXPECT_FALSE(fs::exists("/MAX")) << "made by the built-in settings";
    }
  }
}

TEST_F(ScriptMessagesTest, ANamedSettingsFileThatIsNotThereCreatesNoControlFile) {
  std::vector<std::string> args = AddArgs();
  args.insert(args.end(), {"--config", bbs_.PathOf("nosuch.cfg")});
  const PipeResult result = Run(args);
  EXPECT_EQ(result.status.code, 53);
  EXPECT_FALSE(bbs_.Exists(kControlFile));
  EXPECT_FALSE(bbs_.Exists("nosuch.cfg"));
  // Neither the name as typed nor its upper-case form may appear: a missing settings file is not
  // made up with defaults.
  EXPECT_FALSE(bbs_.Exists("NOSUCH.CFG"));
}

// An empty file named would leave the control file to the built-in
// settings, another BBS's on a host that has /MAX: an error too.
TEST_F(ScriptMessagesTest, AnEmptyNamedSettingsFileIsAnError) {
  bbs_.WriteFile("EMPTY.CFG", "");
  std::vector<std::string> args = AddArgs();
  args.insert(args.end(), {"--config", bbs_.PathOf("EMPTY.CFG")});
  const PipeResult result = Run(args);
  EXPECT_EQ(result.err, "varnock: " + bbs_.PathOf("EMPTY.CFG") +
                            ": Input past end of file: the settings file is empty; nothing read "
                            "or written\n");
  EXPECT_EQ(result.status.code, 62);
  // The empty file must stay empty and not be filled with default settings.
  EXPECT_EQ(bbs_.ReadFile("EMPTY.CFG"), "");
}

// A file named is opened as named, not as an upper-cased name another file
// beside it may have.
TEST_F(ScriptMessagesTest, ANamedSettingsFileIsTheOneOfThatName) {
  // The two names differ only in case, so the test needs a file system that keeps them apart. Each
  // file leads to another directory, and the path in the error shows which one was read: LOWER for
  // the file named, UPPER for the other.
  bbs_.WriteFile("site.cfg", "MAXDIR=" + bbs_.path() + "/lower/\r\n");
  bbs_.WriteFile("SITE.CFG", "MAXDIR=" + bbs_.path() + "/upper/\r\n");
  const PipeResult result = Run({"areas", "--config", bbs_.PathOf("site.cfg")});
  // Settings are upper case: MAXDIR names LOWER, which is not there.
  EXPECT_EQ(result.status.code, 76);
  EXPECT_NE(result.err.find("/LOWER/FILEAREA.CTL: Path not found"), std::string::npos)
      << result.err;
}

// The add has two effects, the block in the file and its copy on standard output. Once the first
// is done, the status must be 0: a script that took a lost echo for a failure would add the same
// area again.
TEST_F(ScriptMessagesTest, AddSucceedsOnceTheBlockIsInTheFileWhateverBecomesOfItsEcho) {
  struct Case {
    std::string output;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"/dev/full", "Disk full"},
      {"closed pipe", "Device I/O error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    bbs_.Remove(kControlFile);
    const PipeResult result = RunWithOutput(Options(AddArgs()), c.output);
    // SIGPIPE at its default would kill a program that does nothing about it, so a normal exit
    // shows that the closed pipe was handled.
    EXPECT_TRUE(result.status.exited) << "signal " << result.status.signal;
    EXPECT_EQ(result.status.code, 0);
    EXPECT_EQ(result.err,
              "varnock: standard output: " + c.message + ": the area was added all the same\n");
    const std::string file = ControlFile().value_or("");
    // The line end in front makes sure that the header begins a line; the next check finds the
    // block's last line at the end of the file, so the block is whole.
    EXPECT_NE(file.find("\r\nArea FILES\r\n"), std::string::npos) << file;
    EXPECT_TRUE(file.ends_with("End Area\r\n")) << file;
  }
}

// The counterpart of the add test above: here the output is the whole result, so failing to write
// it must show in the status.
TEST_F(ScriptMessagesTest, OutputThatIsTheJobFailsWhenItCannotBeWritten) {
  // Big enough to fill a pipe's buffer, should the reader be there.
  std::string big;
  // A block is 32 bytes and the digits of its number, so 5000 of them come to 178,890 bytes. The
  // empty FileAccess gives "check" a warning to print, without which it would have nothing to
  // write to standard output.
  for (int i = 0; i < 5000; ++i) {
    big += "Area A" + std::to_string(i) + "\r\n  FileAccess\r\nEnd Area\r\n";
  }
  std::vector<std::string> dry_run = AddArgs();
  dry_run.push_back("--dry-run");
  struct Case {
    std::vector<std::string> args;
    std::string output;
    int status;
    std::string message;
  };
  const std::vector<Case> cases = {
      {dry_run, "/dev/full", kDiskFull, "Disk full"},
      // A dry run tells by its status that its diff was not all read.
      {dry_run, "closed pipe", kDeviceIo, "Device I/O error"},
      {{"list"}, "/dev/full", kDiskFull, "Disk full"},
      {{"areas"}, "/dev/full", kDiskFull, "Disk full"},
      {{"check"}, "/dev/full", kDiskFull, "Disk full"},
  };
  bbs_.WriteFile(kControlFile, big);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " to " + c.output);
    const PipeResult result = RunWithOutput(Options(c.args), c.output);
    EXPECT_TRUE(result.status.exited) << "signal " << result.status.signal;
    EXPECT_EQ(result.status.code, c.status);
    EXPECT_EQ(result.err, "varnock: standard output: " + c.message + "\n");
    EXPECT_EQ(ControlFile(), big);
  }
}

// Printable UTF-8 appears as typed when the locale is UTF-8, while control characters and stray
// bytes are written as \x escapes. The aim is a message that shows the path and cannot steer the
// terminal.
TEST_F(ScriptMessagesTest, PathsAreShownAsTypedWithControlsAndInvalidBytesEscaped) {
  const std::string cafe = "Caf\xc3\xa9";
  fs::create_directory(bbs_.PathOf(cafe));
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* lang;  // LANG
    std::string err;   // with DIR for the BBS directory
  };
  // The same path is given under two locales: in "C" the two bytes of the accented letter are
  // escaped one by one. In the controls case the bytes c2 9b are valid UTF-8 but encode a control
  // character, so they are escaped too. That literal is split before "2J" because a hex escape
  // runs on through further hex digits and would swallow the 2.
  const std::vector<Case> cases = {
      {"a UTF-8 directory",
       {"check", bbs_.PathOf(cafe + "/NOSUCH.CTL")},
       "C.UTF-8",
       "varnock: DIR/Caf\xc3\xa9/NOSUCH.CTL: File not found\n"},
      {"outside a UTF-8 locale",
       {"check", bbs_.PathOf(cafe + "/NOSUCH.CTL")},
       "C",
       "varnock: DIR/Caf\\xc3\\xa9/NOSUCH.CTL: File not found\n"},
      {"a byte that is no UTF-8",
       {"check", bbs_.PathOf("F\xff.CTL")},
       "C.UTF-8",
       "varnock: DIR/F\\xff.CTL: File not found\n"},
      {"controls",
       {"check", bbs_.PathOf("\x1b]0;x\x07\xc2\x9b"
                             "2J")},
       "C.UTF-8",
       "varnock: DIR/\\x1b]0;x\\x07\\xc2\\x9b2J: File not found\n"},
      {"a named settings file",
       {"list", "--config", bbs_.PathOf(cafe + "/V.CFG")},
       "C.UTF-8",
       "varnock: DIR/Caf\xc3\xa9/V.CFG: File not found\n"},
      {"an option typed",
       {"list", "--c\xc3\xa9\x1b"},
       "C.UTF-8",
       "varnock list: unknown option '--c\xc3\xa9\\x1b'\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SpawnOptions options = Options(c.args);
    SetEnv(options, "LANG", c.lang);
    const PipeResult result = RunPiped(options);
    std::string expected = c.err;
    // Each turn replaces the first DIR still found, and the loop stops when none is left. The
    // directory put in must therefore not contain DIR itself.
    for (size_t at; (at = expected.find("DIR")) != std::string::npos;) {
      expected.replace(at, 3, bbs_.path());
    }
    // Compares the first line with its line end, as a wrong option is followed by more text.
    // Output without a line end gives an empty string here, since npos plus 1 is 0, and the
    // comparison fails.
    EXPECT_EQ(result.err.substr(0, result.err.find('\n') + 1), expected);
  }
}

// Here the path comes from the MAXDIR setting and not from the command line, and it must still be
// shown with its accented letter and its own case.
TEST_F(ScriptMessagesTest, TheControlFilePathInMessagesIsShownAsTyped) {
  const std::string cafe = bbs_.PathOf("Caf\xc3\xa9");
  fs::create_directory(cafe);
  // The setting ends in a DOS backslash; the messages below show the path with a forward slash in
  // that place.
  bbs_.WriteConfig({"MAXDIR=" + cafe + "\\"});
  const std::vector<std::vector<std::string>> commands = {{"list"}, {"check"}};
  for (const std::vector<std::string>& command : commands) {
    const PipeResult result = Run(command);
    EXPECT_EQ(result.status.code, 53) << command[0];
    EXPECT_EQ(result.err, "varnock: " + cafe + "/FILEAREA.CTL: File not found\n") << command[0];
  }
  // FileAccess without a value stands on the second line, so the warning must begin with the path
  // and ":2:".
  bbs_.WriteFile("Caf\xc3\xa9/FILEAREA.CTL", "Area X\r\n  FileAccess\r\nEnd Area\r\n");
  const PipeResult result = Run({"check"});
  EXPECT_TRUE(result.out.starts_with(cafe + "/FILEAREA.CTL:2: warning: FileAccess is empty"))
      << result.out;
}

TEST_F(ScriptMessagesTest, FindingsOfAddQuoteTheTypedValuesAsTyped) {
  std::vector<std::string> args = AddArgs();
  args[8] = bbs_.PathOf("Caf\xc3\xa9");  // --download, not there
  // A lone ff byte is not valid UTF-8, so the message must escape it, while the accented letter in
  // the directory appears as typed. Both findings are only warnings: the add succeeds with status
  // 0.
  args[4] = "Nobody\xff";
  const PipeResult result = Run(args);
  EXPECT_EQ(result.status.code, 0) << result.err;
  EXPECT_EQ(result.err,
            "varnock: warning: access level 'Nobody\\xff' is neither a number nor a known access "
            "level\n"
            "varnock: warning: download directory does not exist: Maximus looks for " +
                bbs_.PathOf("Caf\xc3\xa9") + "\n");
}

TEST_F(ScriptMessagesTest, AddRefusesC1ControlsTypedInUtf8) {
  // The bytes c2 9b and c2 85 are the UTF-8 forms of U+009B and U+0085, control characters that a
  // test of single bytes below 0x20 would miss. The first literal is split because the 3 after 9b
  // would be read as part of the hex escape.
  for (const std::string& desc : {std::string("a\xc2\x9b"
                                              "31mb"),
                                  std::string("\xc2\x85")}) {
    // --force makes no difference here, unlike for findings it turns into warnings: the text
    // cannot be taken at all, so both runs give the same refusal and make no control file.
    for (bool force : {false, true}) {
      std::vector<std::string> args = AddArgs();
      args[6] = desc;
      if (force) args.push_back("--force");
      const PipeResult result = Run(args);
      EXPECT_EQ(result.status.code, kRefused);
      EXPECT_EQ(result.out, "");
      EXPECT_EQ(result.err,
                "varnock: description holds a control character or more than 255 characters, "
                "which the dialogue cannot take\n");
      EXPECT_FALSE(bbs_.Exists(kControlFile));
    }
  }
}

}  // namespace
}  // namespace varnock::e2e
