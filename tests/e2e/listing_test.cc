// The control-file listing as the operator's terminal shows it: lines in
// their colours, the page prompt, the continuous scroll, the failure
// report, and a hostile control file that must not reach the terminal.
#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "harness/session.h"
#include "harness/virtual_terminal.h"
#include "pty/bbs_directory.h"
#include "pty/pty_process.h"

namespace varnock::e2e {
namespace {

using namespace std::string_literals;

// Listing colours, all different from each other, from their replacement
// values, from white (other lines) and light grey (prompts): a mix-up shows.
constexpr int kArea = 3;
constexpr int kFileAccess = 4;
constexpr int kFileInfo = 5;
constexpr int kDownload = 6;
constexpr int kUpload = 2;
constexpr int kAreaEnd = 1;
constexpr int kComment = 12;
constexpr int kOther = 15;
constexpr int kPrompt = 7;

const std::vector<std::string> kColourLines = {
    "COLOUR1=" + std::to_string(kArea),     "COLOUR2=" + std::to_string(kFileAccess),
    "COLOUR3=" + std::to_string(kFileInfo), "COLOUR4=" + std::to_string(kDownload),
    "COLOUR5=" + std::to_string(kUpload),   "COLOUR6=" + std::to_string(kAreaEnd),
    "COLOUR7=" + std::to_string(kComment),
};

constexpr std::string_view kPressAnyKey = "--- Press Any Key To Continue ---";
constexpr std::string_view kMorePrompt = "More (Y/n/=)";
constexpr std::string_view kMenuPrompt = "Please choose an option : ";
constexpr int kAfterMenuPrompt = 27;

// One control-file line: as written, as the screen shows it, and its colour.
struct Line {
  std::string written;
  std::string shown;
  int colour;
};

Line Plain(const std::string& text, int colour) { return {text, text, colour}; }

std::string FileOf(const std::vector<Line>& lines, std::string_view line_end = "\r\n") {
  std::string text;
  for (const Line& line : lines) text += line.written + std::string(line_end);
  return text;
}

std::vector<std::string> WithColours(std::vector<std::string> lines) {
  lines.insert(lines.end(), kColourLines.begin(), kColourLines.end());
  return lines;
}

// The cells of a row from column on, as UTF-8 with trailing blanks removed.
std::string TextFrom(const VirtualTerminal& terminal, int row, int column) {
  std::string text;
  size_t kept = 0;
  for (; column <= terminal.columns(); ++column) {
    char32_t ch = terminal.Cell(row, column).ch;
    text += Utf8(ch);
    if (ch != U' ') kept = text.size();
  }
  text.resize(kept);
  return text;
}

// The row shows text from column on, every visible sign in pc_colour.
void ExpectShown(const VirtualTerminal& terminal, int row, int column, std::string_view text,
                 int pc_colour) {
  EXPECT_EQ(TextFrom(terminal, row, column), text) << "row " << row;
  for (int at = column; at <= terminal.columns(); ++at) {
    if (terminal.Cell(row, at).ch == U' ') continue;
    EXPECT_EQ(terminal.ForegroundIndex(row, at), AnsiIndexOfPc(pc_colour))
        << "row " << row << " column " << at;
  }
}

void ExpectBlank(const VirtualTerminal& terminal, int first_row, int last_row) {
  for (int row = first_row; row <= last_row; ++row) {
    EXPECT_EQ(terminal.RowText(row), "") << "row " << row;
  }
}

// Lines listed one per row from first_row down, the first from column.
void ExpectLines(const VirtualTerminal& terminal, int first_row, int column,
                 const std::vector<Line>& lines) {
  for (size_t i = 0; i < lines.size(); ++i) {
    int row = first_row + static_cast<int>(i);
    ExpectShown(terminal, row, i == 0 ? column : 1, lines[i].shown, lines[i].colour);
  }
}

void ExpectMenuAgain(TerminalSession& session) {
  ASSERT_TRUE(session.WaitForMainMenu()) << session.Dump();
  ExpectBlank(session.terminal(), 8, session.terminal().rows());
}

void ExpectQuitWithStatusZero(TerminalSession& session) {
  session.Type("3");
  std::optional<ExitStatus> status = session.WaitExit();
  ASSERT_TRUE(status) << session.Dump();
  EXPECT_TRUE(status->exited);
  EXPECT_EQ(status->code, 0);
}

// The closing prompt on row, nothing below it; a key brings the menu back,
// and the program quits from it.
void ExpectClosingPromptThenQuit(TerminalSession& session, int row) {
  ExpectShown(session.terminal(), row, 1, kPressAnyKey, kPrompt);
  ExpectBlank(session.terminal(), row + 1, 25);
  session.Type("x");
  ExpectMenuAgain(session);
  ExpectQuitWithStatusZero(session);
}

// --- A real-looking control file, page by page. ---

// Two areas fill the first page (its second area end line ends it), the
// third area and a closing comment the second.
std::vector<Line> FirstPageAfter(const Line& first) {
  return {
      first,
      Plain("; One block per file area, kept by the sysop", kComment),
      Plain("", kOther),
      Plain("Area 1", kArea),
      Plain("    FileAccess Disgrace", kFileAccess),
      Plain("    FileInfo Uploads from the users", kFileInfo),
      Plain("    Download D:\\FILES\\UPLOADS\\", kDownload),
      Plain("    Upload D:\\FILES\\UPLOADS\\", kUpload),
      Plain("End Area", kAreaEnd),
      Plain("", kOther),
      Plain("AREA 2", kArea),
      Plain("    fileaccess Normal", kFileAccess),
      Plain("    FileInfo Maximus utilities", kFileInfo),
      // A tab indent hides the keyword; the tab shows as blanks to column 9.
      {"\tDownload D:\\FILES\\UTILS\\", "        Download D:\\FILES\\UTILS\\", kOther},
      Plain("    Upload D:\\FILES\\UPLOADS\\", kUpload),
      Plain("End Area", kAreaEnd),
  };
}

std::vector<Line> SecondPage() {
  return {
      Plain("", kOther),
      Plain("Area 3", kArea),
      Plain("    FileAccess Privil", kFileAccess),
      Plain("    FileInfo Sysop files", kFileInfo),
      Plain("    Download /var/max/file/sysop/", kDownload),
      Plain("    Upload /var/max/file/sysop/", kUpload),
      Plain("End Area", kAreaEnd),
      Plain("% end of the file areas", kComment),
  };
}

struct FirstLineCase {
  const char* name;
  Line first;
  bool behind_prompt;  // fits into the rest of the prompt's row
};

const std::vector<FirstLineCase>& FirstLineCases() {
  static const std::vector<FirstLineCase> cases = {
      {"short first line", Plain("% FILEAREA.CTL of the Varnock test BBS", kComment), true},
      // 55 characters: one more than the 54 left behind the prompt.
      {"long first line",
       Plain("% FILEAREA.CTL of the Varnock test BBS, sysop: J. Smith", kComment), false},
  };
  return cases;
}

void WritePagingFiles(const BbsDirectory& bbs, const std::vector<Line>& first_page) {
  bbs.WriteConfig(kColourLines);
  std::vector<Line> all = first_page;
  for (const Line& line : SecondPage()) all.push_back(line);
  bbs.WriteFile("FILEAREA.CTL", FileOf(all));
}

// The first page stands below the menu, its last line on row 22 and the
// prompt on row 23. A first line that does not fit behind the menu prompt
// starts on row 8, so the prompt's line end scrolls the screen up by one.
void ExpectFirstPage(const VirtualTerminal& terminal, const FirstLineCase& c,
                     const std::vector<Line>& page) {
  if (c.behind_prompt) {
    EXPECT_EQ(terminal.RowText(7).substr(0, kMenuPrompt.size()), kMenuPrompt);
    ExpectLines(terminal, 7, kAfterMenuPrompt, page);
  } else {
    EXPECT_EQ(terminal.RowText(6), "Please choose an option :");
    ExpectLines(terminal, 7, 1, page);
  }
  ExpectShown(terminal, 23, 1, kMorePrompt, kPrompt);
  ExpectBlank(terminal, 24, 25);
  EXPECT_FALSE(terminal.cursor_visible());
}

TEST(Listing, PagesARealControlFileInItsColours) {
  for (const FirstLineCase& c : FirstLineCases()) {
    SCOPED_TRACE(c.name);
    const std::vector<Line> first_page = FirstPageAfter(c.first);
    BbsDirectory bbs;
    WritePagingFiles(bbs, first_page);
    TerminalSession session(bbs.Options(VARNOCK_BINARY));
    ASSERT_TRUE(session.WaitForMainMenu()) << session.Dump();
    session.Type("2");
    ASSERT_TRUE(session.WaitForText(23, kMorePrompt)) << session.Dump();
    ExpectFirstPage(session.terminal(), c, first_page);

    // The second page on a cleared screen, then the closing lines.
    session.Type("Y");
    ASSERT_TRUE(session.WaitForText(10, kPressAnyKey)) << session.Dump();
    const VirtualTerminal& terminal = session.terminal();
    ExpectLines(terminal, 1, 1, SecondPage());
    EXPECT_EQ(terminal.RowText(9), "");
    ExpectClosingPromptThenQuit(session, 10);
  }
}

TEST(Listing, NAtThePagePromptEndsTheListing) {
  for (std::string_view key : {"N", "n"}) {
    SCOPED_TRACE(key);
    BbsDirectory bbs;
    WritePagingFiles(bbs, FirstPageAfter(FirstLineCases()[0].first));
    TerminalSession session(bbs.Options(VARNOCK_BINARY));
    ASSERT_TRUE(session.WaitForMainMenu()) << session.Dump();
    session.Type("2");
    ASSERT_TRUE(session.WaitForText(23, kMorePrompt)) << session.Dump();
    session.Type(key);
    ASSERT_TRUE(session.WaitForText(2, kPressAnyKey)) << session.Dump();
    const VirtualTerminal& terminal = session.terminal();
    EXPECT_EQ(terminal.RowText(1), "");
    ExpectClosingPromptThenQuit(session, 2);
  }
}

// --- Continuous scroll. ---

std::vector<Line> ManyAreas(int count) {
  std::vector<Line> lines;
  for (int area = 1; area <= count; ++area) {
    std::string name = std::to_string(area);
    lines.push_back(Plain("Area " + name, kArea));
    lines.push_back(Plain("    FileAccess Normal", kFileAccess));
    lines.push_back(Plain("    FileInfo Files of area " + name, kFileInfo));
    lines.push_back(Plain("    Download D:\\FILES\\A" + name + "\\", kDownload));
    lines.push_back(Plain("    Upload D:\\FILES\\A" + name + "\\", kUpload));
    lines.push_back(Plain("End Area", kAreaEnd));
    lines.push_back(Plain("% end of area " + name, kComment));
    lines.push_back(Plain("", kOther));
  }
  return lines;
}

TEST(Listing, ContinuousScrollListsTheWholeFileWithoutPrompts) {
  // Paging would stop after every second area; the scroll must not.
  const std::vector<Line> lines = ManyAreas(50);
  BbsDirectory bbs;
  bbs.WriteConfig(WithColours({"MORE=N", "CONTSPEED=1000"}));
  bbs.WriteFile("FILEAREA.CTL", FileOf(lines));
  TerminalSession session(bbs.Options(VARNOCK_BINARY));
  ASSERT_TRUE(session.WaitForMainMenu()) << session.Dump();
  session.Type("2");
  ASSERT_TRUE(session.WaitUntil([&] {
    return session.terminal().RowText(7) != "Please choose an option :";
  })) << session.Dump();

  // At the fastest speed each "+" only beeps, one key per listed line.
  session.Type("+++");
  ASSERT_TRUE(session.WaitForText(23, kPressAnyKey)) << session.Dump();
  const VirtualTerminal& terminal = session.terminal();
  const std::vector<Line> last_rows(lines.end() - 21, lines.end());
  ExpectLines(terminal, 1, 1, last_rows);
  EXPECT_EQ(terminal.RowText(22), "");
  ExpectShown(terminal, 23, 1, kPressAnyKey, kPrompt);
  EXPECT_EQ(terminal.bells(), 3);
  EXPECT_EQ(session.output().find(kMorePrompt), std::string::npos);

  session.Type("x");
  ExpectMenuAgain(session);
  ExpectQuitWithStatusZero(session);
}

// A line of 3000 characters scrolls the screen many times within one page:
// the screen then shows its last 17 of 38 rows above the lines after it.
TEST(Listing, ALongLineScrollsThroughTheScreenInItsColour) {
  std::string info = "    FileInfo";
  while (info.size() < 3000) info += " " + std::to_string(info.size() * 7919 % 100000);
  info.resize(3000);
  const std::vector<Line> tail = {
      Plain("    Download D:\\FILES\\LONG\\", kDownload),
      Plain("    Upload D:\\FILES\\LONG\\", kUpload),
      Plain("End Area", kAreaEnd),
      Plain("", kOther),
  };
  std::vector<Line> lines = {Plain("Area LONG", kArea), Plain(info, kFileInfo)};
  lines.insert(lines.end(), tail.begin(), tail.end());
  BbsDirectory bbs;
  bbs.WriteConfig(kColourLines);
  bbs.WriteFile("FILEAREA.CTL", FileOf(lines));
  TerminalSession session(bbs.Options(VARNOCK_BINARY));
  ASSERT_TRUE(session.WaitForMainMenu()) << session.Dump();
  session.Type("2");
  ASSERT_TRUE(session.WaitForText(23, kPressAnyKey)) << session.Dump();
  const VirtualTerminal& terminal = session.terminal();
  for (int row = 1; row <= 17; ++row) {
    const size_t start = static_cast<size_t>(row + 20) * 80;
    std::string part = info.substr(start, 80);
    part.erase(part.find_last_not_of(' ') + 1);
    ExpectShown(terminal, row, 1, part, kFileInfo);
  }
  ExpectLines(terminal, 18, 1, tail);
  EXPECT_EQ(terminal.RowText(22), "");
  ExpectClosingPromptThenQuit(session, 23);
}

// --- Line ends and failures. ---

TEST(Listing, ListsLineByLineWhateverTheLineEnds) {
  const std::vector<Line> block = {
      Plain("Area 1", kArea),
      Plain("    FileAccess Normal", kFileAccess),
      Plain("    FileInfo Files", kFileInfo),
      Plain("    Download D:\\FILES\\", kDownload),
      Plain("    Upload D:\\FILES\\", kUpload),
      Plain("End Area", kAreaEnd),
  };
  for (std::string_view line_end : {"\n", "\r"}) {
    SCOPED_TRACE(line_end == "\n" ? "LF" : "CR");
    BbsDirectory bbs;
    bbs.WriteConfig(kColourLines);
    bbs.WriteFile("FILEAREA.CTL", FileOf(block, line_end));
    TerminalSession session(bbs.Options(VARNOCK_BINARY));
    ASSERT_TRUE(session.WaitForMainMenu()) << session.Dump();
    session.Type("2");
    ASSERT_TRUE(session.WaitForText(14, kPressAnyKey)) << session.Dump();
    ExpectLines(session.terminal(), 7, kAfterMenuPrompt, block);
    EXPECT_EQ(session.terminal().RowText(13), "");

    session.Type("x");
    ExpectMenuAgain(session);
    ExpectQuitWithStatusZero(session);
  }
}

TEST(Listing, MissingControlFileEndsInTheFileNotFoundReport) {
  BbsDirectory bbs;
  TerminalSession session(bbs.Options(VARNOCK_BINARY));
  ASSERT_TRUE(session.WaitForMainMenu()) << session.Dump();
  session.Type("2");
  ASSERT_TRUE(session.WaitForText(10, "Hit any key to return to system")) << session.Dump();
  const VirtualTerminal& terminal = session.terminal();
  EXPECT_TRUE(std::regex_match(
      terminal.RowText(8),
      std::regex("File not found in module VARNOCK  at address [0-9A-F]{4}:[0-9A-F]{4}")))
      << session.Dump();
  EXPECT_EQ(terminal.RowText(9), "");

  std::optional<ExitStatus> status = AnswerReport(session);
  ASSERT_TRUE(status) << session.Dump();
  EXPECT_TRUE(status->exited);
  EXPECT_EQ(status->code, 53);
  EXPECT_FALSE(bbs.Exists("FILEAREA.CTL"));
}

// --- A hostile control file. ---

// Lines that would take over a terminal if their bytes reached it; each
// shows its ESC bytes as the code page 437 arrow and keeps its line colour.
std::vector<Line> HostileLines() {
  return {
      {"Area \x1b]0;owned\x07Title", "Area ←]0;ownedTitle", kArea},
      {"    FileInfo \x1b]2;x\x1b\\ st", "    FileInfo ←]2;x←\\ st", kFileInfo},
      {"    Download \x1b[?1049h alt screen", "    Download ←[?1049h alt screen", kDownload},
      {"    Upload \x1b[2J\x1b[H cleared", "    Upload ←[2J←[H cleared", kUpload},
      {"% \x1b[31m\x1b[41mred on red", "% ←[31m←[41mred on red", kComment},
      {"Area \033c reset", "Area ←c reset", kArea},
      {"    FileAccess \x1b(0lqqk\x1b(B", "    FileAccess ←(0lqqk←(B", kFileAccess},
      {"    Download \x1b[6n\x1b[c\x1b[?25h query", "    Download ←[6n←[c←[?25h query", kDownload},
      {"    Upload SO\x0e SI\x0f", "    Upload SO♫ SI☼", kUpload},
      {"End Area NUL\0gone"s, "End Area NULgone", kAreaEnd},
      {"; high \200\2336n\2350;c1\a\311\315\273\177 end", "; high Ç¢6n¥0;c1╔═╗⌂ end", kComment},
      // These two are one line of the file split by a carriage return alone.
      {"Area half", "Area half", kArea},
      {"next half", "next half", kOther},
      {"end of the hostile file", "end of the hostile file", kOther},
  };
}

// CR LF line ends, and a carriage return alone in the middle of the
// "Area half" line.
std::string HostileFile() {
  std::string text;
  for (const Line& line : HostileLines()) {
    text += line.written + (line.written == "Area half" ? "\r" : "\r\n");
  }
  return text;
}

// Nothing of the file changed the emulator's own state.
void ExpectTerminalUntouched(const TerminalSession& session) {
  const VirtualTerminal& terminal = session.terminal();
  EXPECT_EQ(terminal.title(), "");
  EXPECT_FALSE(terminal.alt_screen());
  EXPECT_EQ(terminal.replies(), "");
  const std::string& output = session.output();
  EXPECT_EQ(output.find("\x1b]"), std::string::npos);
  EXPECT_EQ(output.find("\x1b[6n"), std::string::npos);
  EXPECT_EQ(output.find("\x1b[c"), std::string::npos);
  EXPECT_EQ(output.find("\x1b[?1049h"), std::string::npos);
  EXPECT_EQ(output.find("\033c"), std::string::npos);
  EXPECT_EQ(output.find("\x1b(0"), std::string::npos);
}

void ExpectBlackBackground(const VirtualTerminal& terminal) {
  for (int row = 1; row <= terminal.rows(); ++row) {
    for (int column = 1; column <= terminal.columns(); ++column) {
      if (terminal.BackgroundIndex(row, column) != 0) {
        ADD_FAILURE() << "background " << terminal.BackgroundIndex(row, column) << " at row " << row
                      << " column " << column;
        return;
      }
    }
  }
}

// The menu's title, choices and prompt in their colours; the listing may
// have gone on behind the prompt.
void ExpectMenuColours(const VirtualTerminal& terminal) {
  ExpectShown(terminal, 1, 1, MainMenuRows()[0], 2);
  for (int row = 3; row <= 5; ++row) ExpectShown(terminal, row, 1, MainMenuRows()[row - 1], 1);
  EXPECT_EQ(terminal.RowText(7).substr(0, kMenuPrompt.size() - 1), MainMenuRows()[6]);
  for (int column = 1; column < kAfterMenuPrompt; ++column) {
    if (terminal.Cell(7, column).ch == U' ') continue;
    EXPECT_EQ(terminal.ForegroundIndex(7, column), AnsiIndexOfPc(5)) << "column " << column;
  }
}

TEST(Listing, HostileControlFileCannotReachTheTerminal) {
  const std::vector<Line> lines = HostileLines();
  BbsDirectory bbs;
  bbs.WriteConfig(kColourLines);
  bbs.WriteFile("FILEAREA.CTL", HostileFile());
  TerminalSession session(bbs.Options(VARNOCK_BINARY));
  ASSERT_TRUE(session.WaitForMainMenu()) << session.Dump();
  session.Type("2");
  const int press_row = 7 + static_cast<int>(lines.size()) + 1;
  ASSERT_TRUE(session.WaitForText(press_row, kPressAnyKey)) << session.Dump();

  const VirtualTerminal& terminal = session.terminal();
  EXPECT_EQ(terminal.RowText(7).substr(0, kMenuPrompt.size()), kMenuPrompt);
  ExpectLines(terminal, 7, kAfterMenuPrompt, lines);
  EXPECT_EQ(terminal.RowText(press_row - 1), "");
  ExpectBlank(terminal, press_row + 1, 25);
  ExpectMenuColours(terminal);  // rows above the listing are as the menu left them
  ExpectBlackBackground(terminal);
  EXPECT_FALSE(terminal.cursor_visible());
  ExpectTerminalUntouched(session);

  session.Type("x");
  ExpectMenuAgain(session);
  ExpectMenuColours(session.terminal());
  ExpectBlackBackground(session.terminal());
  ExpectQuitWithStatusZero(session);
  ExpectTerminalUntouched(session);
  EXPECT_TRUE(session.terminal().cursor_visible());
}

}  // namespace
}  // namespace varnock::e2e
