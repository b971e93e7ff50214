/*
 * Drives a TerminalBackend over a pseudo-terminal: the back end works on the slave side, while the
 * test types on the master side and reads back there what was written. The fixture records the
 * slave's settings before a back end touches them, and tests compare against that record after
 * Stop, the destructor, a fatal signal or a stop from outside. Where a Screen takes part, the back
 * end gathers its output, so the checks depend on when it is flushed and when the master side is
 * read. Checks that must kill or stop the program use a child process on the same terminal.
 */
#include "console/terminal.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/fatal_error.h"
#include "console/keys.h"
#include "console/screen.h"

namespace varnock {
namespace {

// Compares field by field because padding inside termios may differ between equal settings; c_cc
// is a plain byte array, so memcmp suits it.
bool SameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
         cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

// Returns 0 when a key came instead of an error; that key is then used up. The call blocks while
// input is open and nothing is typed.
int InputEndNumber(TerminalBackend& backend) {
  try {
    backend.WaitKey();
  } catch (const FatalError& error) {
    return error.number();
  }
  return 0;
}

// A pseudo-terminal: the program's side (slave) and the operator's (master).
// A stuck test is ended by the alarm rather than by the suite's timeout.
// Wires screen and back end together as the console does, then starts.
void StartShowing(Screen& screen, TerminalBackend& backend) {
  screen.set_observer(&backend);
  backend.Attach(screen);
  backend.Start();
}

class TerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The value is copied into a string before setenv, which may invalidate the pointer getenv
    // returned. An unset variable stays nullopt, so TearDown can tell it from an empty value.
    if (const char* lc_all = std::getenv("LC_ALL")) saved_lc_all_ = lc_all;
    setenv("LC_ALL", "C.UTF-8", 1);
    winsize size{};
    size.ws_row = kRows;
    size.ws_col = kColumns;
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, &size), 0);
    ASSERT_EQ(tcgetattr(slave_, &original_), 0);
    alarm(60);
  }

  void TearDown() override {
    alarm(0);
    if (master_ >= 0) close(master_);
    close(slave_);
    if (saved_lc_all_) {
      setenv("LC_ALL", saved_lc_all_->c_str(), 1);
    } else {
      unsetenv("LC_ALL");
    }
  }

  void Type(std::string_view bytes) {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  // What the program has written to the terminal so far.
  std::string Shown() {
    std::string shown;
    pollfd ready{master_, POLLIN, 0};
    char buffer[4096];
    // A timeout of 0 takes what is there and does not wait. Reading uses the bytes up, so a second
    // call returns what came since the first; several tests call Shown just to throw away earlier
    // output.
    while (poll(&ready, 1, 0) == 1 && (ready.revents & POLLIN) != 0) {
      const ssize_t got = read(master_, buffer, sizeof buffer);
      if (got <= 0) break;
      shown.append(buffer, static_cast<size_t>(got));
    }
    return shown;
  }

  // The settings belong to the terminal, not to a descriptor, so a change made by a child process
  // through its copy of slave_ shows here too.
  termios Settings() const {
    termios now{};
    EXPECT_EQ(tcgetattr(slave_, &now), 0);
    return now;
  }

  int master_ = -1;
  int slave_ = -1;
  termios original_{};
  std::optional<std::string> saved_lc_all_;
};

TEST_F(TerminalTest, StartSetsRawModeAndEveryEndRestoresTheExactSettings) {
  struct sigaction term_before {};
  sigaction(SIGTERM, nullptr, &term_before);
  for (bool explicit_stop : {true, false}) {
    SCOPED_TRACE(explicit_stop ? "Stop" : "destructor");
    {
      // The block ends the back end's life before the checks below, so the second round restores
      // through the destructor alone. In the first round the destructor runs after two Stop calls
      // and must change nothing more.
      TerminalBackend backend(slave_, slave_);
      backend.Start();
      const termios raw = Settings();
      EXPECT_EQ(raw.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
      EXPECT_EQ(raw.c_iflag & (IXON | IXOFF | ICRNL | INLCR | IGNCR), 0u);
      EXPECT_EQ(raw.c_cc[VMIN], 1);
      EXPECT_EQ(raw.c_cc[VTIME], 0);
      EXPECT_EQ(raw.c_oflag, original_.c_oflag) << "output processing stays as found";
      EXPECT_TRUE(backend.Interactive());
      if (explicit_stop) {
        backend.Stop();
        backend.Stop();
      }
    }
    EXPECT_TRUE(SameSettings(Settings(), original_));
    struct sigaction term_after {};
    sigaction(SIGTERM, nullptr, &term_after);
    EXPECT_EQ(term_after.sa_handler, term_before.sa_handler) << "handlers are put back";
  }
}

TEST_F(TerminalTest, TypedBytesComeOutAsKeysInOrder) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<KeyValue> keys;
  };
  const std::vector<Case> cases = {
      {"Ctrl+C is a key, not a signal", "\x03", {OrdinaryKey(3)}},
      {"Ctrl+S and Ctrl+Q are keys, not flow control",
       "\x13\x11",
       {OrdinaryKey(19), OrdinaryKey(17)}},
      {"Ctrl+Z and Ctrl+\\ stop and quit nothing", "\x1a\x1c", {OrdinaryKey(26), OrdinaryKey(28)}},
      {"Enter stays 13", "\r", {OrdinaryKey(13)}},
      {"letters and an arrow",
       "ab\x1b[A",
       {OrdinaryKey('a'), OrdinaryKey('b'), ExtendedKey(scan::kUp)}},
      {"a UTF-8 letter is its code page 437 byte", "\xc3\xa9", {OrdinaryKey(130)}},
      {"a lone Esc after its timeout", "\x1b", {OrdinaryKey(27)}},
  };
  // One back end serves the whole table, so a byte left over from one case would spoil the next;
  // the PollKey after each case checks that nothing is.
  TerminalBackend backend(slave_, slave_);
  backend.Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Type(c.bytes);
    for (const KeyValue& key : c.keys) EXPECT_EQ(backend.WaitKey(), key);
    EXPECT_EQ(backend.PollKey(), "");
  }
  EXPECT_EQ(Shown().find('a'), std::string::npos) << "typed keys are not echoed";
}

TEST_F(TerminalTest, PollKeyReturnsAtOnceWithNothingTyped) {
  TerminalBackend backend(slave_, slave_);
  backend.Start();
  EXPECT_EQ(backend.PollKey(), "");
  Type("q");
  EXPECT_EQ(backend.WaitKey(), "q");
  EXPECT_EQ(backend.PollKey(), "");
  // A lone Esc also comes out of polling alone, once its timeout has passed.
  Type("\x1b");
  KeyValue key;
  // Esc also begins sequences such as the one for an arrow key, so the back end holds it until its
  // timeout. The loop allows 5000 polls about a millisecond apart, at least five seconds in all,
  // before the test fails.
  for (int polls = 0; key.empty() && polls < 5000; ++polls) {
    key = backend.PollKey();
    if (key.empty()) usleep(1000);
  }
  EXPECT_EQ(key, OrdinaryKey(key::kEsc));
}

TEST_F(TerminalTest, AHangUpEndsTheKeyWait) {
  TerminalBackend backend(slave_, slave_);
  backend.Start();
  backend.Flush();
  // Closing the master is the hang-up for the slave side. Setting master_ to -1 stops TearDown
  // from closing that descriptor number again.
  close(master_);
  master_ = -1;
  EXPECT_EQ(InputEndNumber(backend), error::kInputPastEnd);
  EXPECT_EQ(InputEndNumber(backend), error::kInputPastEnd) << "and again, without waiting";
  EXPECT_EQ(backend.PollKey(), "");
  EXPECT_FALSE(backend.Interactive());
  backend.Stop();
}

TEST_F(TerminalTest, KeysFromAPipeOrFileAreDecodedTheSameAndTheirEndEndsInput) {
  char file_name[] = "/tmp/varnock-keys-XXXXXX";
  const int file = mkstemp(file_name);
  ASSERT_GE(file, 0);
  unlink(file_name);
  ASSERT_EQ(write(file, "a\x1b[B", 4), 4);
  ASSERT_EQ(lseek(file, 0, SEEK_SET), 0);
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  ASSERT_EQ(write(pipe_fds[1], "a\x1b[B", 4), 4);
  // The reader meets the end of a pipe only when no write end is open; without this close the wait
  // for the end would block.
  close(pipe_fds[1]);
  for (int input : {pipe_fds[0], file}) {
    SCOPED_TRACE(input == file ? "file" : "pipe");
    TerminalBackend backend(input, slave_);
    backend.Start();
    EXPECT_TRUE(SameSettings(Settings(), original_)) << "raw mode only on a terminal";
    EXPECT_FALSE(backend.Interactive());
    EXPECT_EQ(backend.PollKey(), "a");
    EXPECT_EQ(backend.WaitKey(), ExtendedKey(scan::kDown));
    EXPECT_EQ(InputEndNumber(backend), error::kInputPastEnd);
    EXPECT_EQ(backend.PollKey(), "");
  }
  close(pipe_fds[0]);
  close(file);
}

TEST_F(TerminalTest, OutputWaitsForTheFlushAndGoesInOneBatch) {
  TerminalBackend backend(slave_, slave_);
  Screen screen;
  StartShowing(screen, backend);
  screen.Clear();
  for (int line = 1; line <= 30; ++line) screen.PrintLine("line " + std::to_string(line));
  EXPECT_EQ(Shown(), "") << "nothing is written before the flush";
  backend.Flush();
  const std::string shown = Shown();
  EXPECT_NE(shown.find("\x1b[2J"), std::string::npos);
  EXPECT_NE(shown.find("line 30"), std::string::npos);
  backend.Stop();
  EXPECT_NE(Shown().find("\x1b[?25h"), std::string::npos) << "the cursor is shown again";
}

// A screenful scrolled many times over is not kept back for the flush: it
// goes out in pieces as it is drawn, the rows in the order they scrolled.
TEST_F(TerminalTest, ALongRunOfScrollsGoesOutWhileItIsDrawn) {
  TerminalBackend backend(slave_, slave_);
  Screen screen;
  StartShowing(screen, backend);
  screen.Clear();
  backend.Flush();
  Shown();
  std::string drawn;
  for (int line = 1; line <= 300; ++line) {
    screen.PrintLine("line " + std::to_string(line) + " " + std::string(60, 'x'));
    // The 300 lines come to over 20,000 characters, more than a pseudo-terminal holds unread, so
    // the master is drained every ten lines to keep the writer from blocking.
    if (line % 10 == 0) drawn += Shown();  // a terminal takes what comes
  }
  EXPECT_NE(drawn.find("line 1 "), std::string::npos) << "sent before any flush";
  EXPECT_LT(drawn.find("line 100 "), drawn.find("line 200 "));
  backend.Flush();
  EXPECT_NE((drawn + Shown()).find("line 300 "), std::string::npos);
  backend.Stop();
}

TEST_F(TerminalTest, KeysTypedDuringASleepStayQueuedInOrder) {
  TerminalBackend backend(slave_, slave_);
  backend.Start();
  Type("xy");
  backend.Sleep(2000);
  Type("z");
  for (const char* key : {"x", "y", "z"}) EXPECT_EQ(backend.WaitKey(), key);
}

TEST_F(TerminalTest, AnOutputThatIsGoneEndsInputInsteadOfCrashing) {
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  close(pipe_fds[0]);
  TerminalBackend backend(slave_, pipe_fds[1]);
  Screen screen;
  StartShowing(screen, backend);
  Type("k");
  screen.Clear();
  screen.PrintLine("nobody reads this");
  backend.Flush();  // EPIPE, not SIGPIPE
  EXPECT_EQ(InputEndNumber(backend), error::kInputPastEnd);
  EXPECT_EQ(backend.PollKey(), "");
  backend.Stop();
  close(pipe_fds[1]);
  EXPECT_TRUE(SameSettings(Settings(), original_));
}

TEST_F(TerminalTest, AResizeRepaintsAtTheNewSize) {
  TerminalBackend backend(slave_, slave_);
  Screen screen;
  StartShowing(screen, backend);
  screen.Clear();
  screen.PrintLine(std::string(80, 'w'));
  backend.Flush();
  Shown();
  winsize small{};
  small.ws_row = 10;
  small.ws_col = 40;
  ASSERT_EQ(ioctl(master_, TIOCSWINSZ, &small), 0);
  // The pseudo-terminal is not this process's controlling terminal, so the kernel does not send it
  // the resize signal; the test raises it.
  raise(SIGWINCH);
  backend.Flush();
  const std::string shown = Shown();
  EXPECT_NE(shown.find("\x1b[2J"), std::string::npos);
  EXPECT_NE(shown.find(std::string(40, 'w')), std::string::npos);
  EXPECT_EQ(shown.find(std::string(41, 'w')), std::string::npos) << "clipped to 40 columns";
  backend.Stop();
}

// Signals end the process in a child; the parent sees how it ended and
// what it left on the terminal they share.
using TerminalSignalDeathTest = TerminalTest;

TEST_F(TerminalSignalDeathTest, AFatalSignalRestoresTheTerminalAndEndsByThatSignal) {
  for (int signal_number : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
    SCOPED_TRACE(strsignal(signal_number));
    EXPECT_EXIT(
        {
          TerminalBackend backend(slave_, slave_);
          backend.Start();
          raise(signal_number);
          std::_Exit(0);
        },
        ::testing::KilledBySignal(signal_number), "");
    EXPECT_TRUE(SameSettings(Settings(), original_));
  }
}

// Recurses until the stack is full; the volatile limit keeps the compiler
// from seeing that it never returns.
volatile int overflow_limit = -1;
int Overflow(int depth) {
  // The volatile frame makes each call take at least 512 bytes of stack, and the addition after
  // the recursive call leaves work to do there, so it is no tail call.
  volatile char frame[512];
  frame[0] = static_cast<char>(depth);
  // Depth starts at 1 and grows, so it does not meet the limit of -1 before the stack is full.
  if (depth == overflow_limit) return frame[0];
  return Overflow(depth + 1) + frame[0];
}

TEST_F(TerminalSignalDeathTest, AStackOverflowStillRestoresTheTerminal) {
  // Ends by SIGSEGV, or through a sanitizer's report with a failure status.
  const auto died = [](int status) {
    return WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) != 0);
  };
  // A handler cannot run on a stack that is full. With the runner's alternate stack disabled, the
  // restore works only if the back end brings its own.
  EXPECT_EXIT(
      {
        stack_t none{};  // the test runner's own signal stack, if any, is not ours to rely on
        none.ss_flags = SS_DISABLE;
        sigaltstack(&none, nullptr);
        TerminalBackend backend(slave_, slave_);
        backend.Start();
        std::_Exit(Overflow(1) == 0 ? 0 : 0);
      },
      died, "");
  EXPECT_TRUE(SameSettings(Settings(), original_));
}

TEST_F(TerminalSignalDeathTest, AnEscapingExceptionRestoresTheTerminal) {
  // std::terminate aborts without running the destructor of backend, so the restored settings must
  // come about another way.
  EXPECT_EXIT(
      {
        TerminalBackend backend(slave_, slave_);
        backend.Start();
        std::terminate();
      },
      ::testing::KilledBySignal(SIGABRT), "");
  EXPECT_TRUE(SameSettings(Settings(), original_));
}

TEST_F(TerminalSignalDeathTest, ASignalIgnoredAtTheStartStaysIgnored) {
  // Status 2 means the terminal was given back although the signal was ignored, 1 means Stop did
  // not leave SIG_IGN in place, and 0 is success.
  EXPECT_EXIT(
      {
        signal(SIGHUP, SIG_IGN);
        TerminalBackend backend(slave_, slave_);
        backend.Start();
        raise(SIGHUP);
        termios settings{};
        tcgetattr(slave_, &settings);
        if ((settings.c_lflag & ICANON) != 0) std::_Exit(2);  // the terminal was given back
        backend.Stop();
        struct sigaction now {};
        sigaction(SIGHUP, nullptr, &now);
        std::_Exit(now.sa_handler == SIG_IGN ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(TerminalTest, AStopFromOutsideRestoresTheTerminalAndContinueBringsItBack) {
  // A plain fork is used because the parent must look at the terminal between the stop and the
  // continue, which EXPECT_EXIT, waiting for the child's end, does not allow.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    TerminalBackend backend(slave_, slave_);
    Screen screen;
    StartShowing(screen, backend);
    screen.Clear();
    screen.PrintLine("menu");
    backend.Flush();
    raise(SIGTSTP);
    backend.PollKey();  // acts on the continue
    termios now{};
    tcgetattr(slave_, &now);
    std::_Exit((now.c_lflag & ICANON) == 0 ? 0 : 1);
  }
  int status = 0;
  // WUNTRACED makes waitpid return for a stopped child as well; without it the parent would wait
  // for an end that cannot come before SIGCONT.
  ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
  ASSERT_TRUE(WIFSTOPPED(status));
  EXPECT_TRUE(SameSettings(Settings(), original_)) << "cooked while stopped";
  // This read also empties the first drawing of menu out of the terminal, so the text found
  // further down was written after the continue.
  EXPECT_NE(Shown().find("\x1b[?25h"), std::string::npos) << "cursor shown while stopped";
  kill(child, SIGCONT);
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "raw mode again after the continue";
  const std::string repaint = Shown();
  EXPECT_NE(repaint.find("\x1b[2J"), std::string::npos);
  EXPECT_NE(repaint.find("menu"), std::string::npos);
}

}  // namespace
}  // namespace varnock
