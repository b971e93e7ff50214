// The settings as the operator meets them at start: the notice screen when
// no configuration file is usable, the menu at once when one is, and the
// report when a setting cannot be read.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "harness/session.h"
#include "harness/virtual_terminal.h"
#include "pty/bbs_directory.h"
#include "pty/pty_process.h"

namespace varnock::e2e {
namespace {

// The notice as the terminal shows it: trailing blanks are invisible.
const std::vector<std::string>& NoticeRows() {
  static const std::vector<std::string> rows = {
      "You have not yet installed the environment label for the configuration!",
      "(This is, if your configuration file is not in the current directory!)",
      "",
      "If the configuration file is in the current DIR, you won't have to do",
      "this!",
      "",
      "If you are running the program you will need to do the following :",
      "(Possibly in your AUTOEXEC.BAT file.)",
      "To do so, type SET VCFG=?:\\???\\???????.CFG , where the question marks",
      "are the drive and directory where the VARNOCK.CFG type file is.",
      "Afterwards, add 'SET VCFG=?:\\???\\???????.CFG' to your AUTOEXEC.BAT file!",
      "",
      "If the configuration file is not found, (now or again), Varnock will run",
      "by it's defaults until you either copy VARNOCK.CFG to Varnock's",
      "directory, or, if you run it through a path, set the VCFG environment",
      "label.",
      "-=- Hit Any Key to Continue -=-",
  };
  return rows;
}

constexpr int kPcLightGrey = 7;

bool NoticeShown(const VirtualTerminal& terminal) {
  const std::vector<std::string>& rows = NoticeRows();
  for (size_t i = 0; i < rows.size(); ++i) {
    if (terminal.RowText(static_cast<int>(i) + 1) != rows[i]) return false;
  }
  return true;
}

bool MenuShown(const VirtualTerminal& terminal) {
  const std::vector<std::string>& rows = MainMenuRows();
  for (size_t i = 0; i < rows.size(); ++i) {
    if (terminal.RowText(static_cast<int>(i) + 1) != rows[i]) return false;
  }
  return true;
}

// Waits until the program rests at a key wait with either screen drawn, so
// that a program that does not wait after the notice is caught at the menu.
bool WaitForRestingScreen(TerminalSession& session) {
  return session.WaitUntil([&] {
    const VirtualTerminal& terminal = session.terminal();
    return (NoticeShown(terminal) || MenuShown(terminal)) && session.process().Blocked();
  });
}

std::set<std::string> EntriesOf(const BbsDirectory& bbs) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(bbs.path())) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

std::string Joined(const std::set<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += name + " ";
  return text;
}

void ExpectColour(const VirtualTerminal& terminal, int row, int pc_colour) {
  for (int column = 1; column <= terminal.columns(); ++column) {
    if (terminal.Cell(row, column).ch == U' ') continue;
    EXPECT_EQ(terminal.ForegroundIndex(row, column), AnsiIndexOfPc(pc_colour))
        << "row " << row << " column " << column;
  }
}

// The program started from a shell that has printed prompt and left its
// cursor behind it.
SpawnOptions BehindShellPrompt(SpawnOptions options, const std::string& prompt) {
  std::vector<std::string> argv = {"/bin/sh", "-c", "printf '%s' \"$1\"; shift; exec \"$@\"", "sh",
                                   prompt};
  argv.insert(argv.end(), options.argv.begin(), options.argv.end());
  options.argv = argv;
  return options;
}

// --- No usable configuration file: the notice. ---

enum class Vcfg { kUnset, kEmpty, kMissingFile, kNamesVarnockCfg };

struct NoticeCase {
  const char* name;
  Vcfg vcfg;
  std::optional<std::string> config;  // VARNOCK.CFG's contents; nullopt: no such file
  std::set<std::string> left_behind;  // the directory's entries afterwards
};

SpawnOptions OptionsFor(const BbsDirectory& bbs, Vcfg vcfg) {
  SpawnOptions options = bbs.Options(VARNOCK_BINARY);
  switch (vcfg) {
    case Vcfg::kUnset:
      RemoveVariable(options.env, "VCFG");
      break;
    case Vcfg::kEmpty:
      SetVariable(options.env, "VCFG", "");
      break;
    case Vcfg::kMissingFile:
      SetVariable(options.env, "VCFG", bbs.PathOf("missing.cfg"));
      break;
    case Vcfg::kNamesVarnockCfg:
      break;
  }
  return options;
}

TEST(ConfigNotice, ShowsItsLinesAndWaitsForAKeyBeforeTheMenu) {
  const std::string usable = DosLines({"MORE=Y"});
  const std::vector<NoticeCase> cases = {
      // VCFG wins even over a usable VARNOCK.CFG here.
      {"VCFG names a missing file", Vcfg::kMissingFile, usable, {"VARNOCK.CFG"}},
      {"VCFG unset, no file here", Vcfg::kUnset, std::nullopt, {}},
      {"VCFG empty, no file here", Vcfg::kEmpty, std::nullopt, {}},
      // The probe deletes a file of length zero.
      {"empty configuration file", Vcfg::kNamesVarnockCfg, "", {}},
  };
  for (const NoticeCase& c : cases) {
    SCOPED_TRACE(c.name);
    BbsDirectory bbs;
    bbs.Remove("VARNOCK.CFG");
    if (c.config) bbs.WriteFile("VARNOCK.CFG", *c.config);

    TerminalSession session(BehindShellPrompt(OptionsFor(bbs, c.vcfg), "earlier output$ "));
    ASSERT_TRUE(WaitForRestingScreen(session)) << session.Dump();
    const VirtualTerminal& terminal = session.terminal();
    ASSERT_TRUE(NoticeShown(terminal)) << session.Dump();
    for (int row = 1; row <= 17; ++row) ExpectColour(terminal, row, kPcLightGrey);
    for (int row = 18; row <= terminal.rows(); ++row) {
      EXPECT_EQ(terminal.RowText(row), "") << "row " << row;
    }
    EXPECT_EQ(EntriesOf(bbs), c.left_behind) << Joined(EntriesOf(bbs));

    // The key is taken by the notice: a "2" reaching the menu would start a
    // listing of C:\MAX\FILEAREA.CTL and end in a report instead of a quit.
    session.Type("2");
    ASSERT_TRUE(session.WaitForMainMenu()) << session.Dump();
    EXPECT_EQ(EntriesOf(bbs), c.left_behind) << Joined(EntriesOf(bbs));
    QuitFromMenu(session);
  }
}

// --- A usable configuration file: no notice. ---

TEST(ConfigFile, UsableFileGoesStraightToTheMenu) {
  BbsDirectory bbs;
  TerminalSession session(bbs.Options(VARNOCK_BINARY));
  ASSERT_TRUE(WaitForRestingScreen(session)) << session.Dump();
  EXPECT_TRUE(MenuShown(session.terminal())) << session.Dump();
  ASSERT_TRUE(session.WaitForMainMenu()) << session.Dump();
  EXPECT_EQ(session.output().find("You have not yet installed"), std::string::npos);
  QuitFromMenu(session);
  EXPECT_EQ(EntriesOf(bbs), std::set<std::string>{"VARNOCK.CFG"});
}

TEST(ConfigFile, FindsALowerCaseNameInTheWorkingDirectory) {
  BbsDirectory bbs;
  bbs.Remove("VARNOCK.CFG");
  // COLOUR6 differs from its replacement value 14, so the listing shows
  // whether the file was read and not only found.
  constexpr int kAreaEndColour = 4;
  bbs.WriteFile("varnock.cfg", DosLines({"maxdir=" + bbs.MaxDir(), "more=y",
                                         "colour6=" + std::to_string(kAreaEndColour)}));
  bbs.WriteFile("FILEAREA.CTL", DosLines({"End Area"}));
  SpawnOptions options = bbs.Options(VARNOCK_BINARY);
  RemoveVariable(options.env, "VCFG");

  TerminalSession session(options);
  ASSERT_TRUE(WaitForRestingScreen(session)) << session.Dump();
  ASSERT_TRUE(MenuShown(session.terminal())) << session.Dump();
  session.Type("2");
  ASSERT_TRUE(session.WaitForText(9, "--- Press Any Key To Continue ---")) << session.Dump();
  const VirtualTerminal& terminal = session.terminal();
  EXPECT_EQ(terminal.RowText(7), "Please choose an option : End Area");
  EXPECT_EQ(terminal.ForegroundIndex(7, 27), AnsiIndexOfPc(kAreaEndColour)) << session.Dump();

  session.Type(" ");
  ASSERT_TRUE(session.WaitForMainMenu()) << session.Dump();
  QuitFromMenu(session);
  EXPECT_EQ(EntriesOf(bbs), (std::set<std::string>{"FILEAREA.CTL", "varnock.cfg"}));
}

// --- A number too large for its setting. ---

TEST(ConfigFile, NumberTooLargeEndsInTheOverflowReportBelowTheShellPrompt) {
  BbsDirectory bbs;
  bbs.WriteConfig({"MAXVER=99999"});
  TerminalSession session(BehindShellPrompt(bbs.Options(VARNOCK_BINARY), "sysop$ "));
  ASSERT_TRUE(session.WaitForText(4, "Hit any key to return to system")) << session.Dump();

  // The first screen was never cleared: the report follows the shell's line.
  const VirtualTerminal& terminal = session.terminal();
  EXPECT_EQ(terminal.RowText(1), "sysop$");
  EXPECT_TRUE(std::regex_match(
      terminal.RowText(2),
      std::regex("Overflow in module VARNOCK  at address [0-9A-F]{4}:[0-9A-F]{4}")))
      << session.Dump();
  EXPECT_EQ(terminal.RowText(3), "");
  EXPECT_EQ(session.output().find("You have not yet installed"), std::string::npos);

  std::optional<ExitStatus> status = AnswerReport(session);
  ASSERT_TRUE(status) << session.Dump();
  EXPECT_TRUE(status->exited);
  EXPECT_EQ(status->code, 6);
}

}  // namespace
}  // namespace varnock::e2e
