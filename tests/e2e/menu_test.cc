// The main menu and the program cycle, run for real in a pseudo-terminal.
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "bbs_fixture.h"
#include "harness/keys.h"
#include "harness/session.h"

namespace varnock::e2e {
namespace {

// Used with regex_match, so the whole row has to fit: an error text of letters and spaces, two
// spaces before "at", then two groups of four upper-case hex digits. RowText has already cut the
// trailing blanks that would spoil the match.
const std::regex kReportLine("[A-Za-z ]+ in module VARNOCK  at address [0-9A-F]{4}:[0-9A-F]{4}");
constexpr std::string_view kNotice = "You have not yet installed the environment label";
constexpr std::string_view kTitle = "Varnock - Maximus File Area Utility";

class MenuTest : public BbsTest {
 protected:
  // The wait is checked with EXPECT_TRUE because gtest's ASSERT macros work only in functions
  // returning void. After a failed wait the test therefore still gets its session and goes on.
  std::unique_ptr<TerminalSession> Start() {
    auto session = std::make_unique<TerminalSession>(Options());
    EXPECT_TRUE(session->WaitForMainMenu()) << session->Dump();
    return session;
  }

  // The screen shows the menu and nothing else.
  static void ExpectOnlyTheMenu(const TerminalSession& session) {
    const std::vector<std::string>& rows = MainMenuRows();
    for (int row = 1; row <= 25; ++row) {
      // Screen rows count from 1 and the vector from 0, so row 7, the prompt, is rows[6]. Rows 8
      // to 25 must be empty.
      std::string expected = row <= 7 ? rows[static_cast<size_t>(row - 1)] : "";
      EXPECT_EQ(session.terminal().RowText(row), expected) << "row " << row;
    }
  }
};

TEST_F(MenuTest, DrawsTheMenuInItsRowsAndColours) {
  auto session = Start();
  ExpectOnlyTheMenu(*session);
  struct Line {
    int row;
    int pc_colour;
  };
  const VirtualTerminal& terminal = session->terminal();
  // Each pair is a screen row and its PC colour, which AnsiIndexOfPc turns into the palette index
  // the emulator reports: PC 1 on rows 3 to 5 is expected as ANSI 4.
  for (const Line& line : {Line{1, 2}, Line{3, 1}, Line{4, 1}, Line{5, 1}, Line{7, 5}}) {
    // The size counts UTF-8 bytes, which equals the number of columns only while the row's text is
    // ASCII.
    int length = static_cast<int>(terminal.RowText(line.row).size());
    for (int column = 1; column <= length; ++column) {
      EXPECT_EQ(terminal.ForegroundIndex(line.row, column), AnsiIndexOfPc(line.pc_colour))
          << "row " << line.row << " column " << column;
    }
  }
  EXPECT_EQ(terminal.cursor_row(), 7);
  // The prompt takes 26 columns including its trailing blank, so the cursor waits in column 27.
  EXPECT_EQ(terminal.cursor_column(), 27);
  EXPECT_FALSE(terminal.cursor_visible());
  session->Type("3");
  EXPECT_TRUE(session->WaitExit());
}

TEST_F(MenuTest, EachQuitKeyEndsWithTheMenuLeftOnScreen) {
  for (const char* quit : {"3", "q", "Q", "x", "X"}) {
    // Every key needs a session of its own, as the one before has ended its program.
    auto session = Start();
    session->Type(quit);
    std::optional<ExitStatus> status = session->WaitExit();
    ASSERT_TRUE(status) << quit;
    EXPECT_TRUE(status->exited) << quit << " signal " << status->signal;
    EXPECT_EQ(status->code, 0) << quit;
    ExpectOnlyTheMenu(*session);
    EXPECT_TRUE(session->terminal().cursor_visible()) << quit;
    // The cursor keeps its place behind the prompt: the shell goes on there.
    EXPECT_EQ(session->terminal().cursor_row(), 7) << quit;
    EXPECT_EQ(session->terminal().cursor_column(), 27) << quit;
  }
}

TEST_F(MenuTest, OtherKeysAreNeitherEchoedNorRedrawn) {
  auto session = Start();
  const std::vector<std::string_view> ignored = {
      "4",          "0",        "a",        "Z",
      keys::kEnter, " ",        keys::kTab, keys::kBackspace,
      keys::kUp,    keys::kF1,  keys::kF12, keys::kHome,
      keys::kPgDn,  keys::kDel, "\xc3\xa9"};
  for (std::string_view key : ignored) session->Type(key);
  session->Type(keys::kEsc);
  session->Pause(milliseconds(300));  // a lone Esc, not the start of a sequence
  session->Type("3");
  std::optional<ExitStatus> status = session->WaitExit();
  ASSERT_TRUE(status);
  EXPECT_EQ(status->code, 0);
  ExpectOnlyTheMenu(*session);
  // A redraw would leave the same screen behind, so only the count of titles in the raw output can
  // reveal it.
  EXPECT_EQ(CountOf(session->output(), kTitle), 1) << "the menu was drawn again";
  EXPECT_EQ(session->terminal().bells(), 0);
}

TEST_F(MenuTest, ListingComesBackToTheMenuWithoutASettingsLoad) {
  bbs_.WriteFile("FILEAREA.CTL", DosLines({"Area DEMO", "    FileInfo Demo files", "End Area"}));
  auto session = Start();
  bbs_.Remove("VARNOCK.CFG");  // a settings load from here on would show the notice
  for (int listing = 0; listing < 2; ++listing) {
    session->Type("2");
    // The prompt's row depends on the length of the listing, so the whole screen is searched.
    ASSERT_TRUE(session->WaitUntil([&] {
      return session->terminal().Text().find("--- Press Any Key To Continue ---") !=
             std::string::npos;
    })) << session->Dump();
    session->Type(" ");
    ASSERT_TRUE(session->WaitForMainMenu()) << session->Dump();
  }
  session->Type("q");
  ASSERT_TRUE(session->WaitExit());
  // One title from the start and one after each of the two listings make three.
  EXPECT_EQ(CountOf(session->output(), kTitle), 3);
  // Searching the output rather than the screen also catches a notice that was shown and then
  // cleared.
  EXPECT_EQ(CountOf(session->output(), kNotice), 0);
}

TEST_F(MenuTest, FatalErrorReportWaitsForAKeyAndGivesTheErrorNumber) {
  auto session = Start();  // no control file in the BBS directory
  session->Type("2");
  ASSERT_TRUE(session->WaitForText(10, "Hit any key to return to system")) << session->Dump();
  std::string report = session->terminal().RowText(8);
  EXPECT_TRUE(std::regex_match(report, kReportLine)) << report;
  // The pattern above accepts other error texts too; rfind from position 0 can match only at the
  // start of the row and so pins this one.
  EXPECT_EQ(report.rfind("File not found in module VARNOCK  at address ", 0), 0u) << report;
  EXPECT_EQ(session->terminal().RowText(9), "");
  // Keys typed during the report's short pause are dropped, so type until
  // one is taken.
  std::optional<ExitStatus> status;
  // An empty status means the program is still running after 500 ms. With 30 tries the loop gives
  // up after about 15 seconds, and the assertion below then fails.
  for (int key = 0; key < 30 && !status; ++key) {
    session->Type(" ");
    status = session->WaitExit(milliseconds(500));
  }
  ASSERT_TRUE(status) << session->Dump();
  EXPECT_EQ(status->code, 53);
  // The report must outlast the exit, unchanged by the keys typed.
  EXPECT_EQ(session->terminal().RowText(8), report);
}

TEST_F(MenuTest, WithoutSettingsTheNoticeComesFirst) {
  bbs_.Remove("VARNOCK.CFG");
  // Start() would not do here: it expects the menu straight away, while the notice holds it back
  // until a key is pressed.
  TerminalSession session(Options());
  ASSERT_TRUE(session.WaitUntil([&] { return session.terminal().RowText(1).starts_with(kNotice); }))
      << session.Dump();
  session.Type(" ");
  ASSERT_TRUE(session.WaitForMainMenu()) << session.Dump();
  session.Type("x");
  std::optional<ExitStatus> status = session.WaitExit();
  ASSERT_TRUE(status);
  EXPECT_EQ(status->code, 0);
}

}  // namespace
}  // namespace varnock::e2e
