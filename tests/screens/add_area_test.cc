/*
 * Drives the AddArea dialogue with scripted keys and checks the screen it leaves and the control
 * file it writes. The fixture queues keys on backend_, AddArea takes them through console_, and
 * the tests then read text and colours back by row and column, both counted from 1. A test that
 * stops in mid-dialogue queues too few keys on purpose and catches the resulting FatalError, which
 * leaves the screen as it was at the last wait. Tests that loop over cases share one fixture, so
 * they reset the file, the screen or the recorded sleeps between cases where these matter.
 */
#include "screens/add_area.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "areas/area_block.h"
#include "config/config.h"
#include "console/console.h"
#include "support/area_entries.h"
#include "support/scripted_backend.h"
#include "support/temp_dir.h"

namespace varnock {
namespace {

namespace fs = std::filesystem;

// Exactly 60 characters: after a 38-character prompt the answer runs on to a second row.
const std::string kSixty = "Files of the Tarnwick BBS: sorted by date with newest first!";
const std::array<std::string, 5> kPrompts = {
    "Enter An Area Number (Name)       : ", "Enter Access Level To Access Area : ",
    "Enter Name For File Area          : ", "Enter Download Directory          : ",
    "Enter Upload Directory            : "};
const std::array<int, 5> kPromptColours = {1, 2, 3, 4, 5};
const std::string kChooseQuestion = "Type the letter of the access level: ";
// The two lists differ only in their first two names. Each has twelve, so the letters A to L
// choose from them.
const std::vector<std::string> kMaximus2Levels = {"Twit",   "Disgrace",  "Limited", "Normal",
                                                  "Worthy", "Privil",    "Favored", "Extra",
                                                  "Clerk",  "AsstSysop", "Sysop",   "Hidden"};
const std::vector<std::string> kMaximus3Levels = {"Transient", "Demoted",   "Limited", "Normal",
                                                  "Worthy",    "Privil",    "Favored", "Extra",
                                                  "Clerk",     "AsstSysop", "Sysop",   "Hidden"};

// Also remembers, for each row, the last column written since the screen
// was cleared, so that trailing blanks show.
class RecordingBackend : public ScriptedBackend {
 public:
  void OnClear() override { extent.fill(0); }
  void BeforeScroll() override {
    // Each row takes over the extent of the row below it, as its text does, and the freed last
    // text row starts empty. Rows below kTextRows do not move.
    std::copy(extent.begin() + 2, extent.begin() + kTextRows + 1, extent.begin() + 1);
    extent[kTextRows] = 0;
  }
  void OnPut(int row, int column) override { extent[row] = std::max(extent[row], column); }

  // Indexed by the 1-based row; element 0 is unused.
  std::array<int, kRows + 1> extent{};
};

// Also runs a step of the test once, right before the key wait that finds
// keys_left() keys queued: another writer acting while the dialogue waits.
class SteppedBackend : public RecordingBackend {
 public:
  KeyValue WaitKey() override {
    // exchange empties step before calling it, so the step cannot run a second time. The count
    // includes the key about to be taken: with step_at 2 and "y " queued, the step runs just
    // before the y is read.
    if (step && keys_left() == step_at) std::exchange(step, nullptr)();
    return RecordingBackend::WaitKey();
  }

  std::function<void()> step;
  size_t step_at = 0;
};

class AddAreaTest : public testing::Test {
 protected:
  void SetUp() override {
    // MAXDIR ends in a slash, so MAXDIR followed by FILECTL spells the same file as path_.
    config_.MAXDIR = dir_.path() + "/";
    config_.FILECTL = "FILEAREA.CTL";
    config_.MAXVER = 2;
  }

  void Answer(const std::string& value) { backend_.Type(value + "\r"); }
  // Answers the fields before field (0-based) with short values.
  void AnswerFieldsBefore(int field) {
    // For field 2 this types "v0" and "v1", which leaves the dialogue at the third prompt.
    for (int i = 0; i < field; ++i) Answer("v" + std::to_string(i));
  }
  // Runs the dialogue until the scripted keys are used up.
  void RunUntilKeysEnd() {
    try {
      AddArea(console_, config_);
      // Returning means that the dialogue wanted fewer keys than expected, so the rows checked
      // afterwards would belong to another state.
      ADD_FAILURE() << "the dialogue ended";
    } catch (const FatalError& error) {
      EXPECT_EQ(error.number(), error::kInputPastEnd);
    }
  }
  std::string Row(int row) const { return console_.screen().RowText(row); }
  // The first row that shows text; 0 when none does.
  int RowOf(const std::string& text) const {
    for (int row = 1; row <= kRows; ++row) {
      // The whole row must match, not just a part of it.
      if (Row(row) == text) return row;
    }
    return 0;
  }
  int ColourAt(int row, int column) const { return console_.screen().at(row, column).colour; }

  TempDir dir_{"varnock-dialogue-"};
  // The initialisers run in declaration order: path_ needs dir_, and console_ needs backend_.
  std::string path_ = dir_.Path("FILEAREA.CTL");
  Config config_;
  SteppedBackend backend_;
  Console console_{backend_};
};

TEST_F(AddAreaTest, HeaderPromptsPreviewAndQuestion) {
  for (const char* value : {"FILES", "Normal", "Misc", "\\dl", "\\ul"}) Answer(value);
  backend_.Type("n");
  EXPECT_FALSE(AddArea(console_, config_));

  const std::vector<std::string> header = {
      "Quillet's File Area Adding Utility for Maximus BBS's", "",
      "Type HELP in (almost) any column to get help on a certain topic",
      "For Special Menus for topics type MENU."};
  for (int row = 1; row <= 4; ++row) EXPECT_EQ(Row(row), header[row - 1]);
  // Row 2 is blank and has no text colour to check.
  for (int row : {1, 3, 4}) EXPECT_EQ(ColourAt(row, 1), 4);
  const std::array<std::string, 5> values = {"FILES", "Normal", "Misc", "\\dl", "\\ul"};
  for (int i = 0; i < 5; ++i) {
    const int row = 5 + i;
    EXPECT_EQ(Row(row), kPrompts[i] + "? " + values[i]);
    EXPECT_EQ(ColourAt(row, 1), kPromptColours[i]) << "prompt " << i;
    // The prompt is 36 characters and "? " makes 38, so column 39 holds the first character of the
    // typed value.
    EXPECT_EQ(ColourAt(row, 39), kPromptColours[i]) << "echo " << i;
  }
  // Four header rows and five prompts end on row 9. Three blank rows follow, then a preview of
  // seven rows from 13 to 19, which puts the question on row 20.
  for (int row = 10; row <= 12; ++row) EXPECT_EQ(Row(row), "");
  EXPECT_EQ(Row(13), "Area FILES");
  EXPECT_EQ(Row(19), "End Area");
  EXPECT_EQ(ColourAt(13, 1), 5);
  EXPECT_EQ(Row(20), "Is this correct ? (Y or N)");
  EXPECT_EQ(ColourAt(20, 1), 5);
}

// Each keyword is spelt with different capitals, so the cases also show that case does not matter.
TEST_F(AddAreaTest, HelpShowsTheFieldsScreenThenAsksAgainBelowIt) {
  struct Case {
    std::string keyword;
    std::vector<std::string> lines;
  };
  const std::array<Case, 5> cases = {{
      {"help",
       {"Area Numbering Help", "",
        "Area Numbering determines the area name of your file areas.  If you",
        "were entering it in FILEAREA.CTL it would be whats after 'AREA'    ", "Examples : -",
        "Area 0        or", "Area FILE1    or", "Area WHY", "",
        "Note : Do Not Type 'Area' Before The Area Name In This Program!"}},
      {"HELP",
       {"This is the access level required to access the current area...", "Examples : -",
        "FileAccess       Twit", "", "Note: Do Not Type 'FileAccess' in this program!!!"}},
      {"Help",
       {"This is the description of the current area. ", "Example : -",
        "FileInfo         Tarnwick BBS : Special Files", "",
        "Note : Do Not Type 'FileInfo' in this program."}},
      {"hElP",
       {"This is the directory where the files that a user can download.", "Example : -",
        "Download         \\Max\\File\\AGeneral\\", "",
        "Note: Do Not Type 'Download' in this program!!!"}},
      {"heLP",
       {"This is where files uploaded by a user will end up!", "Example : -",
        "Upload           \\Max\\File\\IBMCheck\\", "",
        "Note : Do Not Type 'Upload' In This Program!!!"}},
  }};
  for (int field = 0; field < 5; ++field) {
    SCOPED_TRACE(field);
    const Case& c = cases[field];
    console_.ClearScreen();
    AnswerFieldsBefore(field);
    Answer(c.keyword);
    RunUntilKeysEnd();

    for (size_t i = 0; i < c.lines.size(); ++i) {
      const int row = static_cast<int>(i) + 1;
      std::string shown = c.lines[i];
      // RowText shows no trailing blanks, so they are cut here for the comparison. The extent
      // below is held against the uncut length and catches blanks that are missing or too many.
      shown.erase(shown.find_last_not_of(' ') + 1);
      EXPECT_EQ(Row(row), shown);
      EXPECT_EQ(backend_.extent[row], static_cast<int>(c.lines[i].size())) << "row " << row;
      if (!shown.empty()) {
        EXPECT_EQ(ColourAt(row, 1), 7);
      }
    }
    // The help text starts on row 1 of a cleared screen, so the ten lines for the area number put
    // the repeated prompt on row 11.
    const int prompt_row = static_cast<int>(c.lines.size()) + 1;
    EXPECT_EQ(Row(prompt_row), kPrompts[field] + "?");
    EXPECT_EQ(ColourAt(prompt_row, 1), kPromptColours[field]);
  }
}

TEST_F(AddAreaTest, MenuWithoutAListShowsTheNoticeAndAsksAgain) {
  struct Case {
    int field;
    std::string keyword;
  };
  // Field 1, the access level, is left out because it does have a list; the next test covers it.
  for (const Case& c : std::vector<Case>{{0, "MENU"}, {2, "menu"}, {3, "Menu"}, {4, "mEnU"}}) {
    SCOPED_TRACE(c.field);
    AnswerFieldsBefore(c.field);
    Answer(c.keyword);
    RunUntilKeysEnd();

    // For field 3 the prompt is on row 8, the notice on 9 and the repeated prompt on 10. Nothing
    // clears the screen between the cases here, so these fixed rows hold only if each AddArea call
    // starts again from the top.
    const int row = 5 + c.field;
    EXPECT_EQ(Row(1), "Quillet's File Area Adding Utility for Maximus BBS's");
    EXPECT_EQ(Row(row), kPrompts[c.field] + "? " + c.keyword);
    EXPECT_EQ(Row(row + 1), "A Menu Is Not Available For That Option");
    EXPECT_EQ(ColourAt(row + 1, 1), 7);
    EXPECT_EQ(Row(row + 2), kPrompts[c.field] + "?");
    EXPECT_EQ(ColourAt(row + 2, 1), kPromptColours[c.field]);
  }
}

TEST_F(AddAreaTest, MenuAtTheAccessLevelOpensTheQuickChooseList) {
  std::vector<std::string> many;
  std::string many_file;
  for (int i = 1; i <= 30; ++i) {
    many.push_back("Level" + std::to_string(i));
    many_file += "Access " + many.back() + "\r\nEnd Access\r\n";
  }
  // Rows 1 to 22 hold the list, row 23 the question and row 24 the next prompt. The letters
  // therefore end at V.
  many.resize(22);  // what fits above the question and the next prompt
  // Only Guest, Member, Staff and Sysop should come out. The keyword may be indented, in any case
  // and followed by a tab, and only the first word after it counts. The commented line, the longer
  // word Accessory, the Access without a name and the name with a control character give no entry,
  // and the last line shows that a bare LF is enough.
  const std::string access_ctl =
      "; Access Commented\r\nAccess Guest\r\n  Level 0\r\nEnd Access\r\n"
      "  ACCESS   Member  trailing words\r\naccess\tStaff\r\nAccessory X\r\nAccess\r\n"
      "Access Bell\aName\r\nAccess Sysop\n";
  struct Case {
    const char* name;
    int maxver;
    std::optional<std::string> access_ctl;  // as "access.ctl"; nullopt: none
    std::string keys;
    std::vector<std::string> list;
    std::string chosen;
  };
  // The keys before the last one must be ignored: with twelve levels z, 1, Enter and m choose
  // nothing, with four levels e is one too far, and with 22 levels w is. The last key then picks
  // by position, so d gives the fourth name. The Escape is a literal of its own because the A
  // after it would otherwise be read as another hex digit.
  const std::vector<Case> cases = {
      {"Maximus 2", 2, std::nullopt, "z1\rd", kMaximus2Levels, "Normal"},
      {"Maximus 2 ignores ACCESS.CTL", 2, access_ctl, "L", kMaximus2Levels, "Hidden"},
      {"Maximus 3 without ACCESS.CTL", 3, std::nullopt,
       "m\x1b"
       "A",
       kMaximus3Levels, "Transient"},
      {"Maximus 3 with ACCESS.CTL",
       3,
       access_ctl,
       "ec",
       {"Guest", "Member", "Staff", "Sysop"},
       "Staff"},
      {"ACCESS.CTL without Access blocks", 3, "; nothing\r\n", "b", kMaximus3Levels, "Demoted"},
      {"more levels than rows", 3, many_file, "wV", many, "Level22"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    config_.MAXVER = static_cast<int16_t>(c.maxver);
    // The file of the previous case would otherwise still be found. It is written under a
    // lower-case name, although the program's name for it is in capitals.
    fs::remove(dir_.Path("access.ctl"));
    if (c.access_ctl) dir_.Write("access.ctl", *c.access_ctl);
    Answer("1");
    Answer("MENU");
    // An extended key comes before the letters and must be ignored as well.
    backend_.Press(ExtendedKey(scan::kDown));
    backend_.Type(c.keys);
    RunUntilKeysEnd();

    for (size_t i = 0; i < c.list.size(); ++i) {
      const int row = static_cast<int>(i) + 1;
      EXPECT_EQ(Row(row), std::string(1, static_cast<char>('A' + i)) + ") " + c.list[i]);
      EXPECT_EQ(ColourAt(row, 1), 2);
    }
    const int question_row = static_cast<int>(c.list.size()) + 1;
    // The question ends with the name of the level, not with the letter typed.
    EXPECT_EQ(Row(question_row), kChooseQuestion + c.chosen);
    EXPECT_EQ(Row(question_row + 1), kPrompts[2] + "?");
    EXPECT_EQ(ColourAt(question_row + 1, 1), 3);
  }
}

TEST_F(AddAreaTest, AnACCESSCTLThatCannotBeReadGivesTheStandardList) {
  config_.MAXVER = 3;
  // A directory of that name exists but cannot be read as a file, which must count as having no
  // list. K is the eleventh letter and Sysop the eleventh name.
  fs::create_directory(dir_.Path("ACCESS.CTL"));
  Answer("1");
  Answer("menu");
  backend_.Type("k");
  RunUntilKeysEnd();
  EXPECT_EQ(Row(1), "A) Transient");
  EXPECT_EQ(Row(13), kChooseQuestion + "Sysop");
}

TEST_F(AddAreaTest, StoresEachValueAsTyped) {
  struct Case {
    const char* name;
    int maxver;
    std::string keys;
    AreaEntry expected;
  };
  // Only an answer that is exactly HELP or MENU is a request, so "HELPME" and "menu x" are stored
  // as they are. In the third case d alone chooses Normal without an Enter, and the x after it
  // already belongs to the description.
  const std::vector<Case> cases = {
      {"words that begin with a keyword",
       2,
       "HELPME\rMENU2\rmenu x\rhelp2\rHelp me\r",
       {"HELPME", "MENU2", "menu x", "help2", "Help me"}},
      {"HELP and MENU, then values",
       3,
       "help\rFILES\rNormal/1C\rMENU\rMisc\rd\ru\r",
       {"FILES", "Normal/1C", "Misc", "d", "u"}},
      {"a level from the quick-choose list",
       2,
       "1\rMENU\rdx\ry\rz\r",
       {"1", "Normal", "x", "y", "z"}},
      {"all empty", 3, "\r\r\r\r\r", EmptyFileEntry()},
      {"a 60-character description",
       2,
       "2\rSysop\r" + kSixty + "\r/dl\r/ul\r",
       {"2", "Sysop", kSixty, "/dl", "/ul"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    config_.MAXVER = static_cast<int16_t>(c.maxver);
    // Without the old file, the whole new file must equal a single block.
    fs::remove(path_);
    backend_.Type(c.keys + "y");
    EXPECT_TRUE(AddArea(console_, config_));
    // A new control file gets LF line ends for Maximus 3.
    const LineEnd line_end = c.maxver == 3 ? LineEnd::kLf : LineEnd::kCrLf;
    EXPECT_EQ(ReadBytes(path_), BlockText(c.expected, DialectOf(c.maxver), line_end));
    EXPECT_EQ(backend_.keys_left(), 0u);
  }
}

TEST_F(AddAreaTest, PreviewPutsALongDescriptionOnTheNextRow) {
  for (const std::string& value :
       {std::string("1"), std::string("Normal"), kSixty, std::string("/dl"), std::string("/ul")}) {
    Answer(value);
  }
  RunUntilKeysEnd();
  // The description's answer takes rows 7 and 8; the preview follows the
  // upload prompt on row 10.
  EXPECT_EQ(Row(14), "Area 1");
  // The long description moves to a row of its own, so this preview has eight rows, 14 to 21, and
  // the question stands on row 22.
  EXPECT_EQ(Row(17), "        FileInfo");
  EXPECT_EQ(Row(18), kSixty);
  EXPECT_EQ(ColourAt(18, 1), 5);
  EXPECT_EQ(Row(21), "End Area");
  EXPECT_EQ(Row(22), "Is this correct ? (Y or N)");
}

TEST_F(AddAreaTest, OnlyYOrNAnswersTheQuestion) {
  struct Case {
    const char* name;
    std::optional<std::string> before;  // the control file; nullopt: none
    std::string keys;
    bool written;
  };
  // The Escape is split from the 1 that follows it, which would otherwise be taken as part of the
  // hex escape.
  const std::vector<Case> cases = {
      {"N", std::nullopt, "N", false},
      {"other keys, then n", "Area 0\r\nEnd Area\r\n",
       "x\r\x1b"
       "1n",
       false},
      {"Y", std::nullopt, "Y", true},
      {"other keys, then y", "Area 0\r\nEnd Area\r\n",
       "x\r\x1b"
       "1y",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(path_);
    if (c.before) WriteBytes(path_, *c.before);
    backend_.sleeps.clear();
    console_.ClearScreen();
    const AreaEntry entry = {"FILES", "Normal", "", "/dl", "/ul"};  // no problem to show
    for (KeywordId id = 0; id <= kUploadId; ++id) Answer(*entry[id]);
    // An extended key is pressed before the plain ones and must not answer the question either.
    backend_.Press(ExtendedKey(scan::kF1));
    backend_.Type(c.keys);

    EXPECT_EQ(AddArea(console_, config_), c.written);
    EXPECT_EQ(backend_.keys_left(), 0u);
    const int question_row = 20;
    ASSERT_EQ(Row(question_row), "Is this correct ? (Y or N)");
    if (c.written) {
      // The old text must stay in front unchanged, with the new block directly after it.
      EXPECT_EQ(ReadBytes(path_),
                c.before.value_or("") + BlockText(entry, Dialect::kMaximus2, LineEnd::kCrLf));
      EXPECT_EQ(Row(question_row + 1), "Please wait ........");
      EXPECT_EQ(Row(question_row + 2), "All Done!!!!");
      EXPECT_EQ(backend_.sleeps, std::vector<long>{1000});
    } else {
      // With no file before, this compares with nullopt, so a refusal must not even create an
      // empty file.
      EXPECT_EQ(ReadBytes(path_), c.before);
      EXPECT_EQ(console_.screen().row(), question_row);
      // The question is 26 characters and one blank follows, so the cursor waits in column 28. Any
      // echo of an ignored key would have moved it.
      EXPECT_EQ(console_.screen().column(), 28);
      EXPECT_TRUE(backend_.sleeps.empty());
    }
  }
}

TEST_F(AddAreaTest, ANameWrittenMeanwhileKeepsTheBlockOutAfterTheY) {
  const std::string before = "Area OLD\r\nEnd Area\r\n";
  const std::string other = "\r\n\r\nArea files\r\nEnd Area\r\n";
  struct Case {
    const char* name;
    std::string at_start;   // the control file as the dialogue begins
    std::string meanwhile;  // as another writer leaves it before the Y
    int problems_shown;     // above the preview
  };
  const std::vector<Case> cases = {
      {"the name appears", before, before + other, 0},
      {"the name moves to another line", before + other, "; moved\r\n" + before + other, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(path_, c.at_start);
    console_.ClearScreen();
    backend_.sleeps.clear();
    for (const char* value : {"FILES", "Normal", "Misc", "/dl", "/ul"}) Answer(value);
    // The blank answers the key wait after the refusal. If the dialogue did not wait there, the
    // blank would be left in the queue.
    backend_.Type("y ");
    backend_.step_at = 2;  // the Y and the key after the refusal
    backend_.step = [&] { WriteBytes(path_, c.meanwhile); };

    EXPECT_FALSE(AddArea(console_, config_));
    EXPECT_EQ(backend_.keys_left(), 0u) << "the refusal waited for a key";
    EXPECT_EQ(ReadBytes(path_), c.meanwhile) << "nothing written";
    EXPECT_TRUE(backend_.sleeps.empty());
    // The screen has scrolled: the rows are found from the question on.
    const int question_row = RowOf("Is this correct ? (Y or N)");
    ASSERT_NE(question_row, 0) << ScreenText(console_.screen());
    // Three blank rows, seven preview rows and the question itself make 11, and each problem shown
    // above the preview adds one row.
    EXPECT_EQ(RowOf("Enter Upload Directory            : ? /ul") + c.problems_shown + 11,
              question_row);
    EXPECT_EQ(Row(question_row + 1), "Please wait ........");
    const long line = c.problems_shown == 0 ? 5 : 6;
    EXPECT_EQ(Row(question_row + 2), "area name is already in the control file (line " +
                                         std::to_string(line) + "): callers reach only the first");
    EXPECT_EQ(ColourAt(question_row + 2, 1), 12);
    EXPECT_EQ(Row(question_row + 3), "");
    EXPECT_EQ(Row(question_row + 4), "--- Press Any Key To Continue ---");
    EXPECT_EQ(ColourAt(question_row + 4, 1), 5);
  }
}

TEST_F(AddAreaTest, ACtrlZWithTextAfterItShowsAboveThePreviewAndYWritesAtTheEnd) {
  const std::string before =
      "Area A\r\nEnd Area\r\n\x1A"
      "Area B\r\nEnd Area\r\n";
  WriteBytes(path_, before);
  const AreaEntry entry = {"FILES", "Normal", "Misc", "/dl", "/ul"};
  for (const char* value : {"FILES", "Normal", "Misc", "/dl", "/ul"}) Answer(value);
  backend_.Type("y");

  EXPECT_TRUE(AddArea(console_, config_));
  const int answer_row = RowOf("Enter Upload Directory            : ? /ul");
  ASSERT_NE(answer_row, 0) << ScreenText(console_.screen());
  // Below the last answer, wrapped at the edge of the screen.
  EXPECT_EQ(Row(answer_row + 1) + Row(answer_row + 2),
            "the control file holds a Ctrl-Z on line 3 with text after it: Maximus 2 stops "
            "reading there");
  EXPECT_EQ(ColourAt(answer_row + 1, 1), 12);
  EXPECT_EQ(ColourAt(answer_row + 2, 1), 12);
  // Two rows of message and three blank rows stand between the last answer and the preview.
  EXPECT_EQ(Row(answer_row + 6), "Area FILES");
  EXPECT_EQ(ColourAt(answer_row + 6, 1), 5);
  // The old bytes stay as they were, Ctrl-Z included, and the block goes after all of them and not
  // at the Ctrl-Z.
  EXPECT_EQ(ReadBytes(path_), before + BlockText(entry, Dialect::kMaximus2, LineEnd::kCrLf));
}

}  // namespace
}  // namespace varnock
