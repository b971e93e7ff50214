// The add-area dialogue run for real in a pseudo-terminal: the header, the
// prompts with their HELP and MENU keywords, the quick-choose list, the
// preview, the answer N, and the answer Y with the block it appends and the
// settings load that follows.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "bbs_fixture.h"
#include "harness/keys.h"
#include "harness/session.h"
#include "harness/virtual_terminal.h"
#include "pty/pty_process.h"

namespace varnock::e2e {
namespace {

using ::testing::AssertionFailure;
using ::testing::AssertionResult;
using ::testing::AssertionSuccess;

constexpr int kColumns = 80;
constexpr int kAnswerColumn = 39;  // behind a 36-character prompt and "? "
constexpr int kFirstPromptRow = 5;
// The question is 27 characters long with its closing blank, so the cursor rests in column 28.
constexpr int kQuestionColumn = 28;
// PC colour numbers, not the terminal's: blue is 1 and red 4 here, the other way round in ANSI
// order. RowInColour converts before it compares.
constexpr int kPcCyan = 3;
constexpr int kPcGreen = 2;
constexpr int kPcLightGrey = 7;
constexpr int kPcMagenta = 5;
constexpr int kPcLightRed = 12;
constexpr int kPcRed = 4;
constexpr int kReportStatusPathNotFound = 76;
constexpr int kReportStatusPermissionDenied = 70;

// This text, kChooseQuestion and kPleaseWait end in a blank that RowText drops, so comparisons
// with a whole row go through TrimRight, while CountOf searches the raw output for the full text.
constexpr std::string_view kQuestion = "Is this correct ? (Y or N) ";
constexpr std::string_view kNoMenu = "A Menu Is Not Available For That Option";
constexpr std::string_view kChooseQuestion = "Type the letter of the access level: ";
constexpr std::string_view kPleaseWait = "Please wait ........ ";
constexpr std::string_view kAllDone = "All Done!!!!";
constexpr std::string_view kNotice = "You have not yet installed the environment label";
// Counted in the raw output to tell how many times the menu has been drawn since the start.
constexpr std::string_view kTitle = "Varnock - Maximus File Area Utility";
constexpr std::string_view kControlFile = "FILEAREA.CTL";

// Used with regex_match, so the whole row must fit. The address is checked for its form alone: two
// groups of four capital hex digits with a colon between.
const std::regex kReportLine("[A-Za-z/ ]+ in module VARNOCK  at address [0-9A-F]{4}:[0-9A-F]{4}");

struct Field {
  std::string_view prompt;
  int colour;
};

// Each prompt is 36 characters long, so the cue stands in column 37 and the answer starts in
// column 39. The order is the order asked, and the index is the field number used by the helpers
// below.
constexpr std::array<Field, 5> kFields = {{
    {"Enter An Area Number (Name)       : ", 1},
    {"Enter Access Level To Access Area : ", 2},
    {"Enter Name For File Area          : ", 3},
    {"Enter Download Directory          : ", 4},
    {"Enter Upload Directory            : ", 5},
}};

const std::vector<std::string>& HeaderLines() {
  static const std::vector<std::string> lines = {
      "Quillet's File Area Adding Utility for Maximus BBS's",
      "",
      "Type HELP in (almost) any column to get help on a certain topic",
      "For Special Menus for topics type MENU.",
  };
  return lines;
}

// The field must be 0 to 4, as the index is not checked. Some lines end in blanks, so callers trim
// them before comparing with RowText. The number of lines also fixes where the prompt comes back:
// field 0 has 10 lines, so its prompt is asked again on row 11.
const std::vector<std::string>& HelpLines(size_t field) {
  static const std::array<std::vector<std::string>, 5> screens = {{
      {"Area Numbering Help", "",
       "Area Numbering determines the area name of your file areas.  If you",
       "were entering it in FILEAREA.CTL it would be whats after 'AREA'    ", "Examples : -",
       "Area 0        or", "Area FILE1    or", "Area WHY", "",
       "Note : Do Not Type 'Area' Before The Area Name In This Program!"},
      {"This is the access level required to access the current area...", "Examples : -",
       "FileAccess       Twit", "", "Note: Do Not Type 'FileAccess' in this program!!!"},
      {"This is the description of the current area. ", "Example : -",
       "FileInfo         Tarnwick BBS : Special Files", "",
       "Note : Do Not Type 'FileInfo' in this program."},
      {"This is the directory where the files that a user can download.", "Example : -",
       "Download         \\Max\\File\\AGeneral\\", "",
       "Note: Do Not Type 'Download' in this program!!!"},
      {"This is where files uploaded by a user will end up!", "Example : -",
       "Upload           \\Max\\File\\IBMCheck\\", "",
       "Note : Do Not Type 'Upload' In This Program!!!"},
  }};
  return screens[field];
}

// The five answers in the order asked.
using Answers = std::array<std::string, 5>;

// Short enough to stay on the prompt's row, so five answers take rows 5 to 9.
const Answers kShortAnswers = {"FILES1", "Normal", "New uploads", "\\MAX\\FILE\\NEW\\",
                               "\\MAX\\FILE\\UP\\"};

// Answers and, written out, the bytes their block appends to a CR LF file.
struct Area {
  Answers answers;
  // Written with CR LF even where the control file under test uses other line ends, since
  // BlockRows splits at CR LF to work out the preview.
  std::string block;
};

// An empty answer still leaves its keyword and padding in the block, and the two line ends in
// front stay too.
const Area kEmptyArea = {
    {},
    "\r\n\r\nArea \r\n        FileAccess      \r\n\r\n        FileInfo        \r\n"
    "        Download        \r\n        Upload          \r\nEnd Area\r\n"};
const Area kShortArea = {
    kShortAnswers,
    "\r\n\r\nArea FILES1\r\n        FileAccess      Normal\r\n\r\n"
    "        FileInfo        New uploads\r\n        Download        \\MAX\\FILE\\NEW\\\r\n"
    "        Upload          \\MAX\\FILE\\UP\\\r\nEnd Area\r\n"};

// The lines of a block's bytes, the two empty lines ahead of it left out.
std::vector<std::string> BlockRows(std::string_view block) {
  std::vector<std::string> rows;
  // The two leading CR LF pairs are four bytes; the block must begin with them.
  block.remove_prefix(4);
  // Each pass takes one line and cuts it off with its line end. Text after the last CR LF would be
  // lost, so a block must end in one. The short area gives seven rows, the empty one in the middle
  // included.
  for (size_t end; (end = block.find("\r\n")) != std::string_view::npos;
       block.remove_prefix(end + 2)) {
    rows.emplace_back(block.substr(0, end));
  }
  return rows;
}

std::string TrimRight(std::string_view text) {
  size_t end = text.find_last_not_of(' ');
  return std::string(text.substr(0, end == std::string_view::npos ? 0 : end + 1));
}

// Screen rows an answer takes behind its prompt (answers of 42 characters,
// which end exactly at the edge, are not used).
int AnswerRows(const std::string& answer) {
  // An answer starts behind 38 columns. With 14 characters, 52 / 80 is 0 and one row is used; with
  // 60, 98 / 80 is 1 and two rows are used. At 42 the sum is exactly 80 and the formula says two,
  // although the text itself ends on the first.
  return static_cast<int>((kAnswerColumn - 1 + answer.size()) / kColumns) + 1;
}

// Every sign on row in the colour; a blank shows no foreground.
AssertionResult RowInColour(const VirtualTerminal& terminal, int row, int pc_colour) {
  for (int column = 1; column <= terminal.columns(); ++column) {
    if (terminal.Cell(row, column).ch == U' ') continue;
    if (terminal.ForegroundIndex(row, column) != AnsiIndexOfPc(pc_colour)) {
      return AssertionFailure() << "row " << row << " column " << column << " shows ANSI "
                                << terminal.ForegroundIndex(row, column) << ", not PC "
                                << pc_colour;
    }
  }
  return AssertionSuccess();
}

AssertionResult RowsEmpty(const TerminalSession& session, int first, int last) {
  // Both ends are included. The rows are looked at once without waiting, so the call belongs after
  // a wait for the last thing drawn.
  for (int row = first; row <= last; ++row) {
    if (!session.terminal().RowText(row).empty()) {
      return AssertionFailure() << "row " << row << " is not empty\n" << session.Dump();
    }
  }
  return AssertionSuccess();
}

// The field's prompt and cue on row, in the field's colour, the cursor shown
// right behind the cue.
AssertionResult ShowsPrompt(TerminalSession& session, int row, size_t field) {
  const std::string expected = std::string(kFields[field].prompt) + "?";
  // Text, cursor place and cursor visibility are tested together in one wait, because the text can
  // be there while the cursor is still hidden or on its way.
  const bool shown = session.WaitUntil([&] {
    const VirtualTerminal& terminal = session.terminal();
    return terminal.RowText(row) == expected && terminal.cursor_row() == row &&
           terminal.cursor_column() == kAnswerColumn && terminal.cursor_visible();
  });
  if (!shown) {
    return AssertionFailure() << "no prompt " << field + 1 << " on row " << row << "\n"
                              << session.Dump();
  }
  return RowInColour(session.terminal(), row, kFields[field].colour);
}

void Answer(TerminalSession& session, std::string_view text) {
  session.Type(text);
  session.Type(keys::kEnter);
}

// Answers fields first to last - 1, the first prompt expected on *row; *row
// is then the row after the last answer.
AssertionResult AnswerFields(TerminalSession& session, const Answers& answers, size_t first,
                             size_t last, int* row) {
  // When first equals last nothing is typed and *row stays as it was; tests that start at field 0
  // rely on this.
  for (size_t field = first; field < last; ++field) {
    // Waiting for the prompt before typing ties each answer to its own field, and a wrong row is
    // caught at the prompt where it first appears.
    if (AssertionResult shown = ShowsPrompt(session, *row, field); !shown) return shown;
    Answer(session, answers[field]);
    *row += AnswerRows(answers[field]);
  }
  return AssertionSuccess();
}

// The confirmation question on the cursor's row, the cursor behind it.
AssertionResult ShowsQuestion(TerminalSession& session) {
  const bool shown = session.WaitUntil([&] {
    const VirtualTerminal& terminal = session.terminal();
    return terminal.RowText(terminal.cursor_row()) == TrimRight(kQuestion) &&
           terminal.cursor_column() == kQuestionColumn;
  });
  if (!shown) return AssertionFailure() << "no confirmation question\n" << session.Dump();
  return AssertionSuccess();
}

// The preview of answers (none longer than fits behind its keyword) from
// the question's row upwards: three empty rows, the block, the question.
AssertionResult ShowsPreview(const TerminalSession& session, int question_row,
                             std::string_view block) {
  std::vector<std::string> rows = {"", "", ""};
  for (const std::string& line : BlockRows(block)) rows.push_back(TrimRight(line));
  rows.push_back(TrimRight(kQuestion));
  // Counts upwards from the question: three empty rows, seven block rows and the question make 11,
  // so with the question on row 20 the preview starts on row 10. Lines of problems above that do
  // not disturb the check.
  const int first = question_row - static_cast<int>(rows.size()) + 1;
  for (size_t i = 0; i < rows.size(); ++i) {
    const int row = first + static_cast<int>(i);
    if (session.terminal().RowText(row) != rows[i]) {
      return AssertionFailure() << "row " << row << " is not \"" << rows[i] << "\"\n"
                                << session.Dump();
    }
    if (AssertionResult coloured = RowInColour(session.terminal(), row, kPcMagenta); !coloured) {
      return coloured;
    }
  }
  return AssertionSuccess();
}

// Five short answers on a fresh dialogue, up to the question on its row.
AssertionResult AnswerUpToQuestion(TerminalSession& session, const Area& area) {
  int row = kFirstPromptRow;
  if (AssertionResult answered = AnswerFields(session, area.answers, 0, 5, &row); !answered) {
    return answered;
  }
  if (AssertionResult asked = ShowsQuestion(session); !asked) return asked;
  return ShowsPreview(session, session.terminal().cursor_row(), area.block);
}

bool NoticeShown(const VirtualTerminal& terminal) {
  return terminal.RowText(1).starts_with(kNotice);
}

bool MenuShown(const VirtualTerminal& terminal) {
  const std::vector<std::string>& rows = MainMenuRows();
  for (size_t i = 0; i < rows.size(); ++i) {
    if (terminal.RowText(static_cast<int>(i) + 1) != rows[i]) return false;
  }
  return true;
}

// The program rests at a key wait; everything it wrote before is taken in.
bool WaitUntilResting(TerminalSession& session, const std::function<bool()>& condition) {
  // The condition and the block are required at the same moment; a program that shows the text but
  // still runs might write more.
  if (!session.WaitUntil([&] { return condition() && session.process().Blocked(); })) {
    return false;
  }
  // Output written just before the program blocked may not have been read when the first wait
  // ended. A second wait whose condition holds at once takes it in, so counts made afterwards are
  // complete.
  return session.WaitUntil([] { return true; });
}

// A missing file gives nullopt, an empty one an empty string, so a before and after comparison
// also notices a file that was created.
std::optional<std::string> ContentsOf(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

std::set<std::string> EntriesOf(const std::filesystem::path& directory) {
  std::set<std::string> names;
  // Goes through subdirectories too and keeps relative names, not contents: two equal sets mean
  // that no name was added or removed.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(directory)) {
    names.insert(entry.path().lexically_relative(directory).string());
  }
  return names;
}

class AddAreaTest : public BbsTest {
 protected:
  // The program at its menu, after the notice when there are no settings.
  std::unique_ptr<TerminalSession> StartAtMenu(const SpawnOptions& options) {
    auto session = std::make_unique<TerminalSession>(options);
    const VirtualTerminal& terminal = session->terminal();
    // Either screen may come first, depending on the settings. The second test tells which one it
    // was, so the key is typed for the notice alone and does not reach the menu.
    if (session->WaitUntil([&] { return NoticeShown(terminal) || MenuShown(terminal); }) &&
        NoticeShown(terminal)) {
      session->Type(" ");
    }
    // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a value;
    // the caller goes on with the session after a failure.
    EXPECT_TRUE(session->WaitForMainMenu()) << session->Dump();
    return session;
  }
  std::unique_ptr<TerminalSession> StartAtMenu() { return StartAtMenu(Options()); }

  // The program with VCFG naming a file that does not exist.
  SpawnOptions WithoutSettings() const {
    SpawnOptions options = Options();
    SetVariable(options.env, "VCFG", bbs_.PathOf("missing.cfg"));
    return options;
  }
};

TEST_F(AddAreaTest, OpensOnTheRedHeaderWithTheFirstPromptInBlue) {
  auto session = StartAtMenu();
  session->Type("1");
  ASSERT_TRUE(ShowsPrompt(*session, kFirstPromptRow, 0));
  const VirtualTerminal& terminal = session->terminal();
  for (int row = 1; row <= 4; ++row) {
    EXPECT_EQ(terminal.RowText(row), HeaderLines()[static_cast<size_t>(row - 1)]) << row;
    EXPECT_TRUE(RowInColour(terminal, row, kPcRed));
  }
  EXPECT_TRUE(RowsEmpty(*session, kFirstPromptRow + 1, 25));
  EXPECT_EQ(terminal.Cell(kFirstPromptRow, 37).ch, U'?');
  EXPECT_EQ(terminal.Cell(kFirstPromptRow, 38).ch, U' ');
  // The prompt on row 5 is still unanswered, so the helper's own wait for it succeeds at once.
  // Five empty answers are accepted and lead to the question.
  ASSERT_TRUE(AnswerUpToQuestion(*session, kEmptyArea));
  session->Type("n");
  ASSERT_TRUE(session->WaitForMainMenu()) << session->Dump();
  EXPECT_FALSE(session->terminal().cursor_visible());
  QuitFromMenu(*session);
}

TEST_F(AddAreaTest, HelpInAnyCaseShowsTheFieldsHelpAndAsksAgainBelowIt) {
  struct Case {
    size_t field;
    std::string_view keyword;
  };
  // Mixed spellings show that case does not matter, and each of the five fields occurs at least
  // once.
  const std::vector<Case> cases = {{0, "help"}, {0, "HELP"}, {0, "hElP"}, {1, "Help"},
                                   {2, "HELP"}, {3, "help"}, {4, "HeLp"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.keyword) + " at prompt " + std::to_string(c.field + 1));
    auto session = StartAtMenu();
    session->Type("1");
    int row = kFirstPromptRow;
    ASSERT_TRUE(AnswerFields(*session, kShortAnswers, 0, c.field, &row));
    ASSERT_TRUE(ShowsPrompt(*session, row, c.field));
    Answer(*session, c.keyword);
    const std::vector<std::string>& help = HelpLines(c.field);
    ASSERT_TRUE(session->WaitUntil([&] {
      return session->terminal().RowText(1) == TrimRight(help[0]);
    })) << session->Dump();
    const int prompt_row = static_cast<int>(help.size()) + 1;
    ASSERT_TRUE(ShowsPrompt(*session, prompt_row, c.field));
    for (size_t i = 0; i < help.size(); ++i) {
      const int help_row = static_cast<int>(i) + 1;
      EXPECT_EQ(session->terminal().RowText(help_row), TrimRight(help[i])) << help_row;
      EXPECT_TRUE(RowInColour(session->terminal(), help_row, kPcLightGrey));
    }
    EXPECT_TRUE(RowsEmpty(*session, prompt_row + 1, 25));
    // The dialogue goes on from the prompt asked again.
    row = prompt_row;
    // The dialogue resumes at the same field, not at the first; the answers given before HELP are
    // not asked for again.
    ASSERT_TRUE(AnswerFields(*session, kShortAnswers, c.field, 5, &row));
    ASSERT_TRUE(ShowsQuestion(*session));
  }
}

TEST_F(AddAreaTest, MenuWithoutAListGivesTheNoticeAndAsksAgainWithoutClearing) {
  struct Case {
    size_t field;
    std::string_view keyword;
  };
  // Field 1 is left out because the access level has a list of its own.
  const std::vector<Case> cases = {{0, "MENU"}, {0, "menu"}, {2, "Menu"}, {3, "MENU"}, {4, "mEnU"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.keyword) + " at prompt " + std::to_string(c.field + 1));
    auto session = StartAtMenu();
    session->Type("1");
    int row = kFirstPromptRow;
    ASSERT_TRUE(AnswerFields(*session, kShortAnswers, 0, c.field, &row));
    ASSERT_TRUE(ShowsPrompt(*session, row, c.field));
    Answer(*session, c.keyword);
    // The keyword stays on its row, the notice takes the next, and the prompt comes back two rows
    // down. At field 0 these are rows 5, 6 and 7.
    ASSERT_TRUE(ShowsPrompt(*session, row + 2, c.field));
    const VirtualTerminal& terminal = session->terminal();
    EXPECT_EQ(terminal.RowText(row),
              std::string(kFields[c.field].prompt) + "? " + std::string(c.keyword));
    EXPECT_EQ(terminal.RowText(row + 1), kNoMenu);
    EXPECT_TRUE(RowInColour(terminal, row + 1, kPcLightGrey));
    // The header still on rows 1 to 4 proves that nothing was cleared or scrolled.
    for (int header_row = 1; header_row <= 4; ++header_row) {
      EXPECT_EQ(terminal.RowText(header_row), HeaderLines()[static_cast<size_t>(header_row - 1)]);
    }
    row += 2;
    ASSERT_TRUE(AnswerFields(*session, kShortAnswers, c.field, 5, &row));
    ASSERT_TRUE(ShowsQuestion(*session));
  }
}

TEST_F(AddAreaTest, MenuAtTheAccessLevelPicksFromTheQuickChooseList) {
  // Holds the forms the reader must cope with: a comment, inner lines that are not names, an empty
  // line, and a second entry with a lower-case keyword and extra blanks. The expected choices are
  // just Demoted and Normal.
  const std::string access_ctl =
      DosLines({"% Access levels of a test BBS", "Access Demoted", "        Level   10",
                "End Access", "", "  access   Normal  ", "        Level   30", "End Access"});
  struct Case {
    const char* name;
    int maxver;
    std::optional<std::string> access_ctl;
    std::vector<std::string> choices;
    std::string_view pick;
    std::string picked;
    std::string block;  // the bytes appended with the picked level (a new file)
  };
  // With no control file present, MAXVER decides the form of the new block: 2 gives Area,
  // FileAccess and FileInfo with CR LF, 3 gives FileArea, ACS and Desc with LF.
  const std::vector<Case> cases = {
      {"Maximus 2",
       2,
       std::nullopt,
       {"Twit", "Disgrace", "Limited", "Normal", "Worthy", "Privil", "Favored", "Extra", "Clerk",
        "AsstSysop", "Sysop", "Hidden"},
       "d",
       "Normal",
       "\r\n\r\nArea FILES1\r\n        FileAccess      Normal\r\n\r\n"
       "        FileInfo        New uploads\r\n        Download        \\MAX\\FILE\\NEW\\\r\n"
       "        Upload          \\MAX\\FILE\\UP\\\r\nEnd Area\r\n"},
      {"Maximus 2 ignores ACCESS.CTL",
       2,
       access_ctl,
       {"Twit", "Disgrace", "Limited", "Normal", "Worthy", "Privil", "Favored", "Extra", "Clerk",
        "AsstSysop", "Sysop", "Hidden"},
       "A",
       "Twit",
       "\r\n\r\nArea FILES1\r\n        FileAccess      Twit\r\n\r\n"
       "        FileInfo        New uploads\r\n        Download        \\MAX\\FILE\\NEW\\\r\n"
       "        Upload          \\MAX\\FILE\\UP\\\r\nEnd Area\r\n"},
      {"Maximus 3 without ACCESS.CTL",
       3,
       std::nullopt,
       {"Transient", "Demoted", "Limited", "Normal", "Worthy", "Privil", "Favored", "Extra",
        "Clerk", "AsstSysop", "Sysop", "Hidden"},
       "L",
       "Hidden",
       "\n\nFileArea FILES1\n        ACS             Hidden\n\n"
       "        Desc            New uploads\n        Download        \\MAX\\FILE\\NEW\\\n"
       "        Upload          \\MAX\\FILE\\UP\\\nEnd FileArea\n"},
      {"Maximus 3 with ACCESS.CTL",
       3,
       access_ctl,
       {"Demoted", "Normal"},
       "b",
       "Normal",
       "\n\nFileArea FILES1\n        ACS             Normal\n\n"
       "        Desc            New uploads\n        Download        \\MAX\\FILE\\NEW\\\n"
       "        Upload          \\MAX\\FILE\\UP\\\nEnd FileArea\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Files of the case before must go: ACCESS.CTL would change the list, and an existing control
    // file would have the new block appended to it.
    bbs_.Remove("ACCESS.CTL");
    bbs_.Remove(kControlFile);
    if (c.access_ctl) bbs_.WriteFile("ACCESS.CTL", *c.access_ctl);
    bbs_.WriteConfig({"MAXVER=" + std::to_string(c.maxver)});
    auto session = StartAtMenu();
    session->Type("1");
    int row = kFirstPromptRow;
    ASSERT_TRUE(AnswerFields(*session, kShortAnswers, 0, 1, &row));
    ASSERT_TRUE(ShowsPrompt(*session, row, 1));
    Answer(*session, "MENU");
    // The choices start on row 1, so twelve put the question on row 13 and two put it on row 3.
    const int question_row = static_cast<int>(c.choices.size()) + 1;
    ASSERT_TRUE(session->WaitUntil([&] {
      return session->terminal().RowText(question_row) == TrimRight(kChooseQuestion);
    })) << session->Dump();
    const VirtualTerminal& terminal = session->terminal();
    for (size_t i = 0; i < c.choices.size(); ++i) {
      const int choice_row = static_cast<int>(i) + 1;
      EXPECT_EQ(terminal.RowText(choice_row),
                std::string(1, static_cast<char>('A' + i)) + ") " + c.choices[i]);
      EXPECT_TRUE(RowInColour(terminal, choice_row, kPcGreen));
    }
    EXPECT_TRUE(RowInColour(terminal, question_row, kPcGreen));
    // Keys that name no choice are passed over.
    const std::string beyond(1, static_cast<char>('A' + c.choices.size()));
    // beyond is the first letter after the list: M for twelve choices, C for two. It needs its own
    // string because the views in this list do not own their text.
    for (std::string_view key :
         {keys::kEnter, std::string_view("7"), std::string_view(beyond), keys::kF1}) {
      session->Type(key);
    }
    session->Type(c.pick);
    // The next prompt follows right below the question, so the list is not cleared away before the
    // dialogue goes on.
    ASSERT_TRUE(ShowsPrompt(*session, question_row + 1, 2));
    EXPECT_EQ(terminal.RowText(question_row), std::string(kChooseQuestion) + c.picked);
    EXPECT_TRUE(RowInColour(terminal, question_row, kPcGreen));
    EXPECT_TRUE(RowInColour(terminal, question_row + 1, kPcCyan));
    row = question_row + 1;
    // Continues at field 2, since the picked level took the place of the second answer. Its name,
    // not the Normal in kShortAnswers, must appear in the block, as the Twit case shows.
    ASSERT_TRUE(AnswerFields(*session, kShortAnswers, 2, 5, &row));
    ASSERT_TRUE(ShowsQuestion(*session));
    session->Type("y");
    ASSERT_TRUE(session->WaitForMainMenu()) << session->Dump();
    EXPECT_EQ(bbs_.ReadFile(kControlFile), c.block);
    QuitFromMenu(*session);
  }
}

TEST_F(AddAreaTest, PreviewInMagentaPutsALongDescriptionOnTheNextRow) {
  // FileInfo and its padding take 24 columns, so 60 characters more would reach column 84 and the
  // text moves whole to the next row. Typed behind the prompt it splits after 42 characters,
  // inside a word, so no blank is lost where rows 7 and 8 are joined below.
  const std::string description = "Shareware uploads from the Tarnwick node checked and sorted!";
  ASSERT_EQ(description.size(), 60u);
  const Answers answers = {"FILES1", "Normal", description, "\\MAX\\FILE\\NEW\\",
                           "\\MAX\\FILE\\UP\\"};
  auto session = StartAtMenu();
  session->Type("1");
  int row = kFirstPromptRow;
  ASSERT_TRUE(AnswerFields(*session, answers, 0, 5, &row));
  ASSERT_TRUE(ShowsQuestion(*session));
  const VirtualTerminal& terminal = session->terminal();
  // The description's answer took two rows behind its prompt.
  EXPECT_EQ(terminal.RowText(7) + terminal.RowText(8),
            std::string(kFields[2].prompt) + "? " + description);
  const std::vector<std::string> preview = {
      "",
      "",
      "",
      "Area FILES1",
      "        FileAccess      Normal",
      "",
      "        FileInfo",
      description,
      "        Download        \\MAX\\FILE\\NEW\\",
      "        Upload          \\MAX\\FILE\\UP\\",
      "End Area",
      "Is this correct ? (Y or N)",
  };
  // Answers on rows 5, 6, 7 with 8, 9 and 10 leave row 11 for the first of the three empty rows;
  // the twelve preview rows then end on row 22.
  ASSERT_EQ(row, 11);
  for (size_t i = 0; i < preview.size(); ++i) {
    const int preview_row = row + static_cast<int>(i);
    EXPECT_EQ(terminal.RowText(preview_row), preview[i]) << preview_row;
    EXPECT_TRUE(RowInColour(terminal, preview_row, kPcMagenta));
  }
  EXPECT_EQ(terminal.Cell(18, 1).ch, U'S');
  EXPECT_EQ(terminal.cursor_row(), 22);
  EXPECT_EQ(terminal.cursor_column(), kQuestionColumn);
  EXPECT_TRUE(RowsEmpty(*session, 23, 25));
}

TEST_F(AddAreaTest, NoWritesNothingAndReturnsToTheMenuWithoutASettingsLoad) {
  // Where the control file would go when no settings are read. It may or may not exist on the
  // machine, hence the optional contents compared before and after.
  const std::filesystem::path default_control = "/MAX/FILEAREA.CTL";
  const std::string existing =
      DosLines({"Area OLD", "        FileInfo        Old files", "End Area"});
  struct Case {
    const char* name;
    bool settings;  // VARNOCK.CFG there at the start, removed during the dialogue
    std::filesystem::path control;
  };
  const std::vector<Case> cases = {
      {"no configuration file at all", false, default_control},
      {"settings removed while the dialogue runs", true, bbs_.PathOf(kControlFile)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bbs_.WriteConfig();
    if (c.settings) bbs_.WriteFile(kControlFile, existing);
    const std::optional<std::string> before = ContentsOf(c.control);
    auto session = StartAtMenu(c.settings ? Options() : WithoutSettings());
    EXPECT_EQ(CountOf(session->output(), kNotice), c.settings ? 0 : 1);
    session->Type("1");
    ASSERT_TRUE(AnswerUpToQuestion(*session, kShortArea));
    // Taken away while the question stands: a settings load after N would then fail to find the
    // file and show the notice, which the count below would reveal.
    bbs_.Remove("VARNOCK.CFG");
    // Keys other than Y and N change nothing.
    session->Type(keys::kEnter);
    session->Type("x");
    session->Type("1");
    session->Type("N");
    ASSERT_TRUE(session->WaitForMainMenu()) << session->Dump();
    EXPECT_FALSE(session->terminal().cursor_visible());
    QuitFromMenu(*session);
    EXPECT_EQ(CountOf(session->output(), kNotice), c.settings ? 0 : 1);
    EXPECT_EQ(CountOf(session->output(), kTitle), 2);
    EXPECT_EQ(CountOf(session->output(), kPleaseWait), 0);
    EXPECT_EQ(ContentsOf(c.control), before);
  }
}

// The screen as it stood when the program had just written marker (its
// first occurrence from offset from on), replayed from the output.
bool ReplayUpTo(const std::string& output, std::string_view marker, size_t from,
                VirtualTerminal& replay) {
  const size_t at = output.find(marker, from);
  if (at == std::string::npos) return false;
  // The replay has to start at the beginning of the output, not at from, because the screen at the
  // marker depends on what was drawn before. from just skips earlier occurrences.
  replay.Feed(std::string_view(output).substr(0, at + marker.size()));
  return true;
}

// "Please wait ........ " and "All Done!!!!" below the question, in magenta.
void ExpectClosingMessages(const TerminalSession& session, size_t from) {
  // The messages are soon replaced by the menu or the notice, so the live screen may have moved
  // on; the recorded output is played into a second terminal up to All Done!!!! instead.
  VirtualTerminal replay(25, kColumns);
  ASSERT_TRUE(ReplayUpTo(session.output(), kAllDone, from, replay))
      << "\"All Done!!!!\" never shown";
  int question_row = 0;
  for (int row = 1; row <= 24 && question_row == 0; ++row) {
    if (replay.RowText(row) == TrimRight(kQuestion)) question_row = row;
  }
  ASSERT_NE(question_row, 0) << replay.Text();
  EXPECT_EQ(replay.RowText(question_row + 1), TrimRight(kPleaseWait)) << replay.Text();
  EXPECT_EQ(replay.RowText(question_row + 2), kAllDone) << replay.Text();
  EXPECT_TRUE(RowInColour(replay, question_row + 1, kPcMagenta));
  EXPECT_TRUE(RowInColour(replay, question_row + 2, kPcMagenta));
}

TEST_F(AddAreaTest, YesAppendsTheBlockWithTheFilesOwnLineEnds) {
  // HELPME and MENU2 begin with the keywords but must be taken as plain answers, because a keyword
  // counts only as the whole answer.
  const Area area = {
      {"HELPME", "Normal/Sysop", "MENU2", "\\MAX\\FILE\\NEW\\", "\\MAX\\FILE\\UP\\"},
      "\r\n\r\nArea HELPME\r\n        FileAccess      Normal/Sysop\r\n\r\n"
      "        FileInfo        MENU2\r\n        Download        \\MAX\\FILE\\NEW\\\r\n"
      "        Upload          \\MAX\\FILE\\UP\\\r\nEnd Area\r\n"};
  struct Case {
    const char* name;
    std::optional<std::string> before;
    std::string after;
  };
  // The line ends found in the file are kept for the new block; a missing file gets CR LF with the
  // settings used here. In the last case the old text has no closing line end, so the first CR of
  // the block ends it and just one empty line separates the two.
  const std::vector<Case> cases = {
      {"missing control file", std::nullopt,
       "\r\n\r\nArea HELPME\r\n        FileAccess      Normal/Sysop\r\n\r\n"
       "        FileInfo        MENU2\r\n        Download        \\MAX\\FILE\\NEW\\\r\n"
       "        Upload          \\MAX\\FILE\\UP\\\r\nEnd Area\r\n"},
      {"CR LF control file", "Area OLD\r\n        FileInfo        Old files\r\nEnd Area\r\n",
       "Area OLD\r\n        FileInfo        Old files\r\nEnd Area\r\n"
       "\r\n\r\nArea HELPME\r\n        FileAccess      Normal/Sysop\r\n\r\n"
       "        FileInfo        MENU2\r\n        Download        \\MAX\\FILE\\NEW\\\r\n"
       "        Upload          \\MAX\\FILE\\UP\\\r\nEnd Area\r\n"},
      {"LF control file", "Area OLD\n        FileInfo        Old files\nEnd Area\n",
       "Area OLD\n        FileInfo        Old files\nEnd Area\n"
       "\n\nArea HELPME\n        FileAccess      Normal/Sysop\n\n"
       "        FileInfo        MENU2\n        Download        \\MAX\\FILE\\NEW\\\n"
       "        Upload          \\MAX\\FILE\\UP\\\nEnd Area\n"},
      // Lone CRs end no line for Maximus: the file is one comment line.
      {"CR control file, its last line without an end", "% OLD\r% Old files\r% areas",
       "% OLD\r% Old files\r% areas"
       "\r\rArea HELPME\r        FileAccess      Normal/Sysop\r\r"
       "        FileInfo        MENU2\r        Download        \\MAX\\FILE\\NEW\\\r"
       "        Upload          \\MAX\\FILE\\UP\\\rEnd Area\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bbs_.Remove(kControlFile);
    if (c.before) bbs_.WriteFile(kControlFile, *c.before);
    auto session = StartAtMenu();
    session->Type("1");
    ASSERT_TRUE(AnswerUpToQuestion(*session, area));
    const size_t asked = session->output().size();
    // Keys other than Y and N are dropped; a later y writes.
    session->Type(keys::kEnter);
    session->Type("x");
    session->Type("y");
    ASSERT_TRUE(session->WaitForMainMenu()) << session->Dump();
    EXPECT_EQ(bbs_.ReadFile(kControlFile), c.after);
    ExpectClosingMessages(*session, asked);
    QuitFromMenu(*session);
  }
}

TEST_F(AddAreaTest, YesWithoutSettingsShowsTheNoticeAgainBeforeTheMenu) {
  auto session = StartAtMenu();
  session->Type("1");
  ASSERT_TRUE(AnswerUpToQuestion(*session, kShortArea));
  bbs_.Remove("VARNOCK.CFG");
  const size_t asked = session->output().size();
  session->Type("Y");
  // Waits until the program rests, since a menu drawn right after the notice would otherwise slip
  // past the title count below.
  ASSERT_TRUE(WaitUntilResting(*session, [&] { return NoticeShown(session->terminal()); }))
      << session->Dump();
  // The notice waits for its key: the menu has not come yet.
  EXPECT_EQ(CountOf(session->output(), kTitle), 1);
  // The block is already written while the notice shows: the settings load comes after the append.
  EXPECT_EQ(bbs_.ReadFile(kControlFile), kShortArea.block);
  ExpectClosingMessages(*session, asked);
  session->Type(" ");
  ASSERT_TRUE(session->WaitForMainMenu()) << session->Dump();
  QuitFromMenu(*session);
  EXPECT_EQ(CountOf(session->output(), kNotice), 1);
  EXPECT_EQ(CountOf(session->output(), kTitle), 2);
}

TEST_F(AddAreaTest, ProblemsShowInLightRedAboveThePreviewAndChangeNothingWritten) {
  // Four of the five answers give a problem line; the upload directory adds none. The block keeps
  // the answers as typed.
  const Area with_problems = {{"NEW AREA", "", "100% free", "", "\\MAX\\UP\\"},
                              "\r\n\r\nArea NEW AREA\r\n        FileAccess      \r\n\r\n"
                              "        FileInfo        100% free\r\n        Download        \r\n"
                              "        Upload          \\MAX\\UP\\\r\nEnd Area\r\n"};
  const std::vector<std::string> problems = {
      "area name holds a blank: Maximus keeps only its first word",
      "access level is empty: Maximus lets every caller in",
      "description holds '%': Maximus takes the rest of the line as a comment",
      "download directory is empty: Maximus uses the root directory",
  };
  struct Case {
    const char* name;
    Area area;
    std::vector<std::string> problems;
  };
  const std::vector<Case> cases = {{"with problems", with_problems, problems},
                                   {"without problems", kShortArea, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bbs_.Remove(kControlFile);
    auto session = StartAtMenu();
    session->Type("1");
    ASSERT_TRUE(AnswerUpToQuestion(*session, c.area));
    // Below the five answers (rows 5 to 9): the problems, then the preview's
    // three empty rows, the block and the question.
    const VirtualTerminal& terminal = session->terminal();
    const int first = kFirstPromptRow + 5;
    for (size_t i = 0; i < c.problems.size(); ++i) {
      const int row = first + static_cast<int>(i);
      EXPECT_EQ(terminal.RowText(row), c.problems[i]) << session->Dump();
      EXPECT_TRUE(RowInColour(terminal, row, kPcLightRed));
    }
    // Three empty rows and the seven of the block lie between. With four problems this gives 10 +
    // 4 + 3 + 7 = 24, the last row before scrolling; without problems it is 20.
    const int question_row = first + static_cast<int>(c.problems.size()) + 3 + 7;
    EXPECT_EQ(terminal.cursor_row(), question_row) << session->Dump();
    EXPECT_TRUE(RowsEmpty(*session, question_row + 1, 25));
    session->Type("y");
    ASSERT_TRUE(session->WaitForMainMenu()) << session->Dump();
    EXPECT_EQ(bbs_.ReadFile(kControlFile), c.area.block);
    QuitFromMenu(*session);
  }
}

// The settings are read again for each add; the file's blocks keep their
// dialect, and the dialogue says that MAXVER differs from them.
TEST_F(AddAreaTest, YesReadsTheSettingsAgainAndTheFilesBlocksKeepTheirDialect) {
  const Area first = {
      {"FILES1", "Normal", "First area", "\\MAX\\F1\\", "\\MAX\\U1\\"},
      "\r\n\r\nArea FILES1\r\n        FileAccess      Normal\r\n\r\n"
      "        FileInfo        First area\r\n        Download        \\MAX\\F1\\\r\n"
      "        Upload          \\MAX\\U1\\\r\nEnd Area\r\n"};
  const Area second = {
      {"FILES2", "Worthy", "Second area", "\\MAX\\F2\\", "\\MAX\\U2\\"},
      "\r\n\r\nArea FILES2\r\n        FileAccess      Worthy\r\n\r\n"
      "        FileInfo        Second area\r\n        Download        \\MAX\\F2\\\r\n"
      "        Upload          \\MAX\\U2\\\r\nEnd Area\r\n"};
  auto session = StartAtMenu();
  session->Type("1");
  ASSERT_TRUE(AnswerUpToQuestion(*session, first));
  // Changed while the question stands. The first block keeps the form already previewed, and the
  // settings load after Y picks up MAXVER 3 for the second add.
  bbs_.WriteConfig({"MAXVER=3"});
  session->Type("y");
  ASSERT_TRUE(session->WaitForMainMenu()) << session->Dump();
  EXPECT_EQ(bbs_.ReadFile(kControlFile), first.block);
  session->Type("1");
  // The preview is again checked against Area, FileAccess and FileInfo, so the blocks found in the
  // file outweigh MAXVER 3.
  ASSERT_TRUE(AnswerUpToQuestion(*session, second));
  session->Type("Y");
  // The third title belongs to the menu after the second add; the start and the first add gave the
  // other two.
  ASSERT_TRUE(session->WaitUntil([&] { return CountOf(session->output(), kTitle) == 3; }));
  ASSERT_TRUE(session->WaitForMainMenu()) << session->Dump();
  EXPECT_EQ(bbs_.ReadFile(kControlFile), first.block + second.block);
  EXPECT_NE(session->output().find("MAXVER 3 is not the Maximus of the file's area blocks"),
            std::string::npos);
  QuitFromMenu(*session);
}

// Waits for the fatal error report below "Please wait ........ "; its row.
int ReportRowBelowPleaseWait(TerminalSession& session) {
  int wait_row = 0;
  int report_row = 0;
  const bool shown = session.WaitUntil([&] {
    const VirtualTerminal& terminal = session.terminal();
    wait_row = report_row = 0;
    for (int row = 1; row <= 24; ++row) {
      if (terminal.RowText(row) == TrimRight(kPleaseWait)) wait_row = row;
      // The first row with text below the wait message is the report. wait_row is set one
      // statement earlier in the same pass, so the row > wait_row test keeps the message itself
      // from counting.
      if (wait_row != 0 && report_row == 0 && row > wait_row && !terminal.RowText(row).empty()) {
        report_row = row;
      }
    }
    return report_row != 0 &&
           terminal.RowText(terminal.cursor_row()) == "Hit any key to return to system";
  });
  // 0 is no valid row, so it serves as the sign that the report did not come in time.
  return shown ? report_row : 0;
}

TEST_F(AddAreaTest, MissingDirectoryEndsInPathNotFoundBelowPleaseWait) {
  bbs_.WriteConfig({"MAXDIR=" + bbs_.path() + "/nosuch\\"});
  // Taken after WriteConfig, so the settings file is already part of the set and does not count as
  // a difference later.
  const std::set<std::string> before = EntriesOf(bbs_.path());
  auto session = StartAtMenu();
  session->Type("1");
  ASSERT_TRUE(AnswerUpToQuestion(*session, kShortArea));
  session->Type("y");
  const int report_row = ReportRowBelowPleaseWait(*session);
  ASSERT_NE(report_row, 0) << session->Dump();
  const std::string report = session->terminal().RowText(report_row);
  EXPECT_TRUE(std::regex_match(report, kReportLine)) << report;
  EXPECT_TRUE(report.starts_with("Path not found in module VARNOCK  at address ")) << report;
  std::optional<ExitStatus> status = AnswerReport(*session);
  ASSERT_TRUE(status) << session->Dump();
  EXPECT_TRUE(status->exited);
  EXPECT_EQ(status->code, kReportStatusPathNotFound);
  // Neither the missing directory nor a file was created on the way to the error.
  EXPECT_EQ(EntriesOf(bbs_.path()), before);
}

TEST_F(AddAreaTest, AnotherWritersLockHeldTooLongEndsInPermissionDenied) {
  const std::string before = "Area OLD\r\nEnd Area\r\n";
  bbs_.WriteFile(kControlFile, before);
  // The descriptor stays open until the program has ended, as closing it gives up the lock.
  const int held = open((bbs_.path() + "/" + std::string(kControlFile)).c_str(), O_RDWR);
  ASSERT_GE(held, 0);
  // Zeroed fields matter: a start and length of 0 cover the file to its end however long it grows,
  // and F_OFD_SETLK requires l_pid to be 0.
  struct flock whole_file = {};
  whole_file.l_type = F_WRLCK;
  whole_file.l_whence = SEEK_SET;
  // An open file description lock conflicts with record locks taken by another process, and
  // F_OFD_SETLK fails at once instead of waiting when the lock cannot be had.
  ASSERT_EQ(fcntl(held, F_OFD_SETLK, &whole_file), 0);
  auto session = StartAtMenu();
  session->Type("1");
  ASSERT_TRUE(AnswerUpToQuestion(*session, kShortArea));
  session->Type("y");
  const int report_row = ReportRowBelowPleaseWait(*session);
  ASSERT_NE(report_row, 0) << session->Dump();
  const std::string report = session->terminal().RowText(report_row);
  EXPECT_TRUE(report.starts_with("Permission denied in module VARNOCK  at address ")) << report;
  std::optional<ExitStatus> status = AnswerReport(*session);
  close(held);
  ASSERT_TRUE(status) << session->Dump();
  EXPECT_EQ(status->code, kReportStatusPermissionDenied);
  EXPECT_EQ(bbs_.ReadFile(kControlFile), before);
}

}  // namespace
}  // namespace varnock::e2e
