// The console as the operator's terminal sees it: the pseudo-terminal
// harness itself, then the program's terminal handling.
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>

#include <cerrno>
#include <filesystem>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "bbs_fixture.h"
#include "harness/keys.h"
#include "harness/session.h"
#include "harness/virtual_terminal.h"
#include "pty/bbs_directory.h"
#include "pty/pty_process.h"

namespace varnock::e2e {
namespace {

// A case ends when its script does, since the script is all the shell runs. The child is given a
// PATH for the tools the scripts call and a UTF-8 locale. Input is a terminal unless a test asks
// for another kind.
SpawnOptions Shell(const std::string& script, InputKind input = InputKind::kTerminal) {
  SpawnOptions options;
  options.argv = {"/bin/sh", "-c", script};
  options.env = {"PATH=/usr/bin:/bin", "TERM=xterm-256color", "LANG=C.UTF-8"};
  options.input = input;
  return options;
}

// --- The harness, checked against a shell whose output is known. ---

TEST(PtyHarness, MapsPcColoursOntoTheAnsiPalette) {
  struct Case {
    int pc;
    int ansi;
  };
  // PC colours keep blue in the lowest bit and red in the third, ANSI the other way round, so the
  // mapping swaps these two and leaves green and brightness alone: 1 (blue) becomes 4, 3 (blue and
  // green) becomes 6, and 9 becomes 12.
  const std::vector<Case> cases = {{0, 0},  {1, 4},   {2, 2},   {3, 6},  {4, 1},   {5, 5},
                                   {6, 3},  {7, 7},   {8, 8},   {9, 12}, {10, 10}, {11, 14},
                                   {12, 9}, {13, 13}, {14, 11}, {15, 15}};
  for (const Case& c : cases) EXPECT_EQ(AnsiIndexOfPc(c.pc), c.ansi) << "PC colour " << c.pc;
}

TEST(PtyHarness, ReadsCellColoursHoweverTheyAreSent) {
  struct Case {
    const char* sgr;
    int foreground;
  };
  // Bold brightens one of the eight basic colours, so "1;34" gives 4 + 8 = 12. A direct RGB value
  // that equals a palette entry counts as that entry. The default colour and palette numbers above
  // 15 have no PC counterpart and give -1.
  const std::vector<Case> cases = {
      {"32", 2},       {"94", 12},        {"1;34", 12}, {"38;5;5", 5},
      {"38;5;13", 13}, {"38;2;0;0;0", 0}, {"39", -1},   {"38;5;200", -1},
  };
  for (const Case& c : cases) {
    TerminalSession session(Shell(std::string("printf '\\033[") + c.sgr + "mX'"));
    ASSERT_TRUE(session.WaitExit());
    EXPECT_EQ(session.terminal().RowText(1), "X");
    EXPECT_EQ(session.terminal().ForegroundIndex(1, 1), c.foreground) << "SGR " << c.sgr;
  }
}

TEST(PtyHarness, ReadsTextCursorAndModes) {
  // The octal bytes are the UTF-8 form of ╔. The first BEL ends the title sequence and the second
  // one rings, hence one bell below. Row 2 is never written, so its background stays the default,
  // -1.
  TerminalSession session(
      Shell("printf '\\033[40m\\342\\225\\224ab\\033[5;10H\\033[?25l\\033]2;title\\007\\007'"));
  ASSERT_TRUE(session.WaitExit());
  const VirtualTerminal& terminal = session.terminal();
  EXPECT_EQ(terminal.RowText(1), "╔ab");
  EXPECT_EQ(terminal.Cell(1, 1).ch, U'╔');
  EXPECT_EQ(terminal.BackgroundIndex(1, 1), 0);
  EXPECT_EQ(terminal.BackgroundIndex(2, 1), -1);
  EXPECT_EQ(terminal.cursor_row(), 5);
  EXPECT_EQ(terminal.cursor_column(), 10);
  EXPECT_FALSE(terminal.cursor_visible());
  EXPECT_EQ(terminal.title(), "title");
  EXPECT_EQ(terminal.bells(), 1);
  EXPECT_TRUE(terminal.replies().empty());
}

TEST(PtyHarness, NoticesQueriesToTheTerminal) {
  // The sequence asks for the terminal's device attributes, which a terminal answers. Seeing that
  // answer here gives meaning to the later check that the program's session has no replies.
  TerminalSession session(Shell("printf '\\033[c'"));
  ASSERT_TRUE(session.WaitExit());
  EXPECT_FALSE(session.terminal().replies().empty());
}

TEST(PtyHarness, GivesExitCodesAndSignals) {
  TerminalSession code(Shell("exit 7"));
  std::optional<ExitStatus> status = code.WaitExit();
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->exited);
  EXPECT_EQ(status->code, 7);

  // The shell sends the signal to itself, so it ends without an exit code and the signal number is
  // what counts.
  TerminalSession killed(Shell("kill -TERM $$"));
  status = killed.WaitExit();
  ASSERT_TRUE(status);
  EXPECT_FALSE(status->exited);
  EXPECT_EQ(status->signal, SIGTERM);
}

TEST(PtyHarness, TypesKeysAndFeedsEveryKindOfInput) {
  TerminalSession typed(Shell("read line; printf 'got:%s' \"$line\""));
  // The terminal turns the carriage return into the newline that ends the read. Its echo of "abc"
  // takes row 1, which puts the answer on row 2.
  typed.Type("abc\r");
  EXPECT_TRUE(typed.WaitForText(2, "got:abc")) << typed.Dump();

  for (InputKind input : {InputKind::kDevNull, InputKind::kClosedPipe}) {
    TerminalSession ended(Shell("if read line; then echo more; else echo ended; fi", input));
    ASSERT_TRUE(ended.WaitExit());
    EXPECT_EQ(ended.terminal().RowText(1), "ended");
  }
}

TEST(PtyHarness, SeesTheTerminalSettingsTheChildChanges) {
  // "ready" is printed after stty has finished, so seeing it means the new settings are in force.
  // The last read keeps the child alive while they are looked at.
  TerminalSession session(Shell("stty -echo -icanon; printf ready; read line"));
  ASSERT_TRUE(session.WaitForText(1, "ready"));
  std::optional<termios> now = session.process().CurrentTermios();
  ASSERT_TRUE(now);
  EXPECT_TRUE(session.process().initial_termios().c_lflag & ECHO);
  EXPECT_FALSE(now->c_lflag & ECHO);
  EXPECT_FALSE(SameSettings(session.process().initial_termios(), *now));
}

TEST(PtyHarness, CountsBytesAndDrainsAChattyChild) {
  // Padding an empty string to 1000 gives blanks without a newline. A newline would reach the
  // master as two bytes and spoil the exact count.
  TerminalSession exact(Shell("printf '%1000s' ''"));
  ASSERT_TRUE(exact.WaitExit());
  EXPECT_EQ(exact.process().bytes_read(), 1000);

  // This is far more than a pseudo-terminal buffers: a wait that did not read meanwhile would
  // leave the child stuck in its write.
  TerminalSession chatty(Shell("head -c 1000000 /dev/zero | tr '\\000' x"));
  std::optional<ExitStatus> status = chatty.WaitExit();
  ASSERT_TRUE(status);
  EXPECT_EQ(status->code, 0);
  EXPECT_GE(chatty.process().bytes_read(), 1000000);
}

TEST(PtyHarness, HangUpAndDeadlinesEndWaits) {
  TerminalSession idle(Shell("read line"));
  // The condition never holds, so the deadline alone ends this wait, and the result is false.
  EXPECT_FALSE(idle.WaitUntil([] { return false; }, milliseconds(100)));

  // Each child ends one way only: a reader woken by the hang-up may see its
  // read fail before the hang-up's SIGHUP arrives, so the one that reads
  // ignores the signal and the one the signal ends does not read.
  struct Case {
    const char* script;
    bool reads;
    bool exited;
    int code_or_signal;
  };
  const std::vector<Case> cases = {
      {"trap '' HUP; read line; exit 3", true, true, 3},
      {"exec /bin/sleep 60", false, false, SIGHUP},
  };
  for (const Case& c : cases) {
    TerminalSession session(Shell(c.script));
    if (c.reads) {
      // Once the child is blocked in its read, the trap before it is in place. A hang-up sent
      // earlier could end the shell with SIGHUP instead of exit code 3.
      ASSERT_TRUE(session.WaitUntil([&] { return session.process().Blocked(); })) << c.script;
    }
    session.process().CloseMaster();
    std::optional<ExitStatus> status = session.WaitExit();
    ASSERT_TRUE(status) << c.script;
    EXPECT_EQ(status->exited, c.exited) << c.script;
    EXPECT_EQ(c.exited ? status->code : status->signal, c.code_or_signal) << c.script;
  }
}

TEST(PtyHarness, KillsAChildStillRunningAtTheEnd) {
  SpawnOptions sleeper;
  sleeper.argv = {"/bin/sleep", "60"};
  pid_t pid;
  {
    PtyProcess process(sleeper);
    // Copied out because the object is gone when the check runs.
    pid = process.pid();
  }
  // Signal 0 delivers nothing and just asks whether the process exists. A killed child that nobody
  // had waited for would still be found, so ESRCH means it was reaped as well.
  EXPECT_EQ(kill(pid, 0), -1);
  EXPECT_EQ(errno, ESRCH);
}

TEST(PtyHarness, RefusesAProgramThatCannotStart) {
  SpawnOptions missing;
  missing.argv = {"/nonexistent/program"};
  // The failed start has to surface from the constructor, not as a child that ends at once with
  // some exit code.
  EXPECT_THROW(PtyProcess process(missing), std::runtime_error);
}

TEST(PtyHarness, BbsDirectoryHoldsItsConfiguration) {
  std::string path;
  {
    BbsDirectory bbs;
    path = bbs.path();
    // The search starts at the last slash, so capitals in the parent directories do not matter.
    EXPECT_EQ(path.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ", path.rfind('/')), std::string::npos);
    std::string config = bbs.ReadFile("VARNOCK.CFG");
    EXPECT_NE(config.find("MAXDIR=" + path + "\\\r\n"), std::string::npos);
    bbs.WriteFile("FILEAREA.CTL", "Area 1\r\n");
    EXPECT_TRUE(bbs.Exists("FILEAREA.CTL"));
  }
  EXPECT_FALSE(std::filesystem::exists(path));
}

// --- The program's terminal handling. ---

const std::regex kReportLine("([A-Za-z ]+) in module VARNOCK  at address [0-9A-F]{4}:[0-9A-F]{4}");

class ConsoleTest : public BbsTest {
 protected:
  // Called after the child has ended, to see what it left behind. The ASSERT returns from this
  // helper alone, and the calling test goes on.
  static void ExpectSettingsAsBefore(PtyProcess& process) {
    std::optional<termios> after = process.CurrentTermios();
    ASSERT_TRUE(after);
    EXPECT_TRUE(SameSettings(process.initial_termios(), *after));
  }
};

TEST_F(ConsoleTest, RawModeWhileRunningAndTheSettingsBackAfter) {
  TerminalSession session(Options());
  ASSERT_TRUE(session.WaitForMainMenu()) << session.Dump();
  std::optional<termios> raw = session.process().CurrentTermios();
  ASSERT_TRUE(raw);
  // The mask fails the test if even one of these flags is still set.
  EXPECT_FALSE(raw->c_lflag & (ECHO | ICANON | ISIG | IEXTEN));
  EXPECT_FALSE(raw->c_iflag & (IXON | ICRNL | INLCR | IGNCR));
  session.Type("3");
  std::optional<ExitStatus> status = session.WaitExit();
  ASSERT_TRUE(status);
  EXPECT_EQ(status->code, 0);
  ExpectSettingsAsBefore(session.process());
}

TEST_F(ConsoleTest, SignalAndFlowControlKeysArePlainKeys) {
  TerminalSession session(Options());
  ASSERT_TRUE(session.WaitForMainMenu()) << session.Dump();
  // Ctrl+C, Ctrl+\, Ctrl+Z, Ctrl+S, Ctrl+Q: none may stop, kill or freeze it.
  session.Type("\x03\x1c\x1a\x13\x11");
  // A normal quit with status 0 shows that the program was still running and reading after the
  // control keys. Row 7 must then be the bare prompt, without an echo of them.
  session.Type("3");
  std::optional<ExitStatus> status = session.WaitExit();
  ASSERT_TRUE(status) << session.Dump();
  EXPECT_TRUE(status->exited) << "signal " << status->signal;
  EXPECT_EQ(status->code, 0);
  EXPECT_EQ(session.terminal().RowText(7), "Please choose an option :");
}

TEST_F(ConsoleTest, ShowsAMenuWithoutQueriesOrAlternateScreenOnBlack) {
  TerminalSession session(Options());
  ASSERT_TRUE(session.WaitForMainMenu()) << session.Dump();
  const VirtualTerminal& terminal = session.terminal();
  EXPECT_TRUE(terminal.replies().empty());
  EXPECT_FALSE(terminal.alt_screen());
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      // Black set by the program is 0, while a cell it never painted would be -1. The ASSERT stops
      // at the first wrong cell instead of reporting up to 2000.
      ASSERT_EQ(terminal.BackgroundIndex(row, column), 0) << row << "/" << column;
    }
  }
  session.Type("3");
  EXPECT_TRUE(session.WaitExit());
}

TEST_F(ConsoleTest, HangUpEndsTheProgram) {
  TerminalSession session(Options());
  ASSERT_TRUE(session.WaitForMainMenu()) << session.Dump();
  session.process().CloseMaster();
  std::optional<ExitStatus> status = session.WaitExit();
  ASSERT_TRUE(status) << "still running after the hang-up";
  // Two endings are right because the signal and the failing read race each other: either SIGHUP
  // ends the program, or it sees the end of input first and exits with 62, as in the test for
  // ended input.
  bool by_hangup = !status->exited && status->signal == SIGHUP;
  bool by_report = status->exited && status->code == 62;
  EXPECT_TRUE(by_hangup || by_report) << "exit " << status->code << " signal " << status->signal;
}

TEST_F(ConsoleTest, TerminationSignalGivesTheTerminalBack) {
  TerminalSession session(Options());
  ASSERT_TRUE(session.WaitForMainMenu()) << session.Dump();
  session.process().Kill(SIGTERM);
  std::optional<ExitStatus> status = session.WaitExit();
  ASSERT_TRUE(status);
  // The program has to die of the signal itself, so that its parent sees the cause, yet restore
  // the settings and the cursor before that.
  EXPECT_EQ(status->signal, SIGTERM);
  ExpectSettingsAsBefore(session.process());
  EXPECT_TRUE(session.terminal().cursor_visible());
}

TEST_F(ConsoleTest, EndedInputEndsInTheReport) {
  for (InputKind input : {InputKind::kDevNull, InputKind::kClosedPipe}) {
    SpawnOptions options = Options();
    options.input = input;
    TerminalSession session(options);
    std::optional<ExitStatus> status = session.WaitExit();
    ASSERT_TRUE(status) << session.Dump();
    EXPECT_TRUE(status->exited);
    EXPECT_EQ(status->code, 62);
    for (int row = 1; row <= 7; ++row) {
      EXPECT_EQ(session.terminal().RowText(row), MainMenuRows()[static_cast<size_t>(row - 1)]);
    }
    std::smatch match;
    std::string report = session.terminal().RowText(8);
    ASSERT_TRUE(std::regex_match(report, match, kReportLine)) << session.Dump();
    EXPECT_EQ(match[1], "Input past end of file");
    // With the input at its end no key can come, so the report must not ask for one.
    EXPECT_EQ(CountOf(session.output(), "Hit any key"), 0);
    ExpectSettingsAsBefore(session.process());
  }
}

TEST_F(ConsoleTest, CommandLineArgumentsAnswerWithoutTouchingTheTerminal) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string first_row;  // a pattern
  };
  const std::vector<Case> cases = {
      {{"--help"}, 0, "varnock - Maximus File Area Utility"},
      {{"--version"}, 0, "varnock [0-9]+\\.[0-9]+\\.[0-9]+"},
      {{"--bogus"}, 2, "usage: varnock .*"},
      {{"a", "b"}, 2, "usage: varnock .*"},
  };
  for (const Case& c : cases) {
    TerminalSession session(Options(c.args));
    std::optional<ExitStatus> status = session.WaitExit();
    ASSERT_TRUE(status) << c.args[0];
    EXPECT_EQ(status->code, c.status) << c.args[0];
    // The help runs past one screen: its first line is that of the output.
    const std::string& output = session.output();
    // Without a line end in the output the search gives npos, and the whole output is taken.
    const std::string first_row = output.substr(0, output.find_first_of("\r\n"));
    EXPECT_TRUE(std::regex_match(first_row, std::regex(c.first_row))) << first_row;
    EXPECT_EQ(session.output().find('\x1b'), std::string::npos) << c.args[0];
    ExpectSettingsAsBefore(session.process());
  }
  TerminalSession help(Options({"--help"}));
  ASSERT_TRUE(help.WaitExit());
  EXPECT_NE(help.output().find("VCFG"), std::string::npos);
}

}  // namespace
}  // namespace varnock::e2e
