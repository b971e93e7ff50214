/*
 * Checks the listing of a control file on the screen: colours, page prompts, continuous scroll
 * with its speed keys, and the end of the file. ListAreas runs to its end in one call, so each
 * test queues its keys first, with an "x" last for the closing key wait, and then looks at what is
 * left. A recording backend copies the screen at every key wait once it knows the screen; the page
 * prompts are read from these copies, since later output clears them away. Config is both input
 * and result, because keys change MORE and CONTSPEED in it.
 */
#include "screens/list_areas.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "base/fatal_error.h"
#include "config/config.h"
#include "console/console.h"
#include "support/config_values.h"
#include "support/scripted_backend.h"
#include "support/temp_dir.h"

namespace varnock {
namespace {

constexpr char kPrompt[] = "More (Y/n/=)";
constexpr char kPressAnyKey[] = "--- Press Any Key To Continue ---";

// Keeps a copy of the screen at every key wait, and can let a number of
// polls find no key before the scripted keys are handed out.
class RecordingBackend : public ScriptedBackend {
 public:
  // The copy is taken before the key is handed out, so it shows what the user would see while
  // waiting. Without a screen set, nothing is recorded and the keys still work.
  KeyValue WaitKey() override {
    if (screen != nullptr) waits.push_back(ScreenText(*screen));
    return ScriptedBackend::WaitKey();
  }
  // An idle poll returns an empty key and leaves the script untouched, so scripted keys can be
  // held back until a chosen line. polls counts these idle polls only, not those passed on to the
  // script.
  KeyValue PollKey() override {
    if (idle_polls == 0) return ScriptedBackend::PollKey();
    --idle_polls;
    ++polls;
    return {};
  }

  const Screen* screen = nullptr;
  int idle_polls = 0;
  std::vector<std::string> waits;
};

std::vector<std::string> Rows(const std::string& screen_text) {
  std::vector<std::string> rows;
  std::istringstream in(screen_text);
  for (std::string row; std::getline(in, row);) rows.push_back(row);
  return rows;
}

// Rows 1 to n of the screen.
std::vector<std::string> TopRows(const Screen& screen, int n) {
  std::vector<std::string> rows;
  for (int row = 1; row <= n; ++row) rows.push_back(screen.RowText(row));
  return rows;
}

struct PromptSeen {
  int row;            // the screen row of "More (Y/n/=)"
  std::string above;  // the listed line right above it
  bool operator==(const PromptSeen&) const = default;
};

// Lets a failed comparison print its prompts in readable form.
std::ostream& operator<<(std::ostream& out, const PromptSeen& prompt) {
  return out << "{row " << prompt.row << ", \"" << prompt.above << "\"}";
}

// The page prompts among the recorded key waits.
std::vector<PromptSeen> PromptsSeen(const std::vector<std::string>& waits) {
  std::vector<PromptSeen> prompts;
  for (const std::string& wait : waits) {
    const std::vector<std::string> rows = Rows(wait);
    // Starts at the second row because a prompt is stored with the row above it. Index 0 is screen
    // row 1, hence the + 1.
    for (size_t i = 1; i < rows.size(); ++i) {
      if (rows[i] == kPrompt) prompts.push_back({static_cast<int>(i) + 1, rows[i - 1]});
    }
  }
  return prompts;
}

// "Line 01" to "Line <last>".
std::vector<std::string> LineNames(int first, int last) {
  std::vector<std::string> names;
  for (int n = first; n <= last; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "Line %02d", n);
    names.push_back(name);
  }
  return names;
}

std::string NumberedLines(int first, int last) {
  std::string text;
  for (const std::string& name : LineNames(first, last)) text += name + "\r\n";
  return text;
}

// MORE is 1 for paging and 0 for continuous scroll, where CONTSPEED is the pause after each line.
// The distinct colours let a test tell from a cell which setting coloured it.
Config ListingConfig(float more) {
  Config config;
  config.MAXDIR = "C:\\MAX\\";
  config.MAXVER = 2;
  config.FILECTL = "FILEAREA.CTL";
  config.CONTSPEED = 20000;
  config.MORE = more;
  SetDistinctColours(config);
  return config;
}

class ListAreasTest : public testing::Test {
 protected:
  // The backend is built before the console, so it can be given the screen only once both exist.
  void SetUp() override { backend_.screen = &console_.screen(); }

  // Writes the control file and lists it with the keys typed ahead.
  void List(const std::string& bytes, const std::string& keys) {
    backend_.Type(keys);
    ListAreas(console_, config_, dir_.Write("FILEAREA.CTL", bytes));
  }

  std::vector<PromptSeen> Prompts() const { return PromptsSeen(backend_.waits); }

  TempDir dir_{"varnock-listing-"};
  RecordingBackend backend_;
  Console console_{backend_};
  Config config_ = ListingConfig(1);
};

// Spaces before a keyword do not hide it, but a tab does: "\tArea tabbed" is shown with eight
// blanks in the colour of ordinary text, 15, and not in that of an Area line, 1.
TEST_F(ListAreasTest, ColoursEachLineByItsKeyword) {
  List(
      "% Maximus file areas\r\n"
      "\r\n"
      "Area COMICS\r\n"
      "   FileAccess Disgrace\r\n"
      "   FileInfo Comic strips\r\n"
      "   Download C:\\FILES\\COMICS\\\r\n"
      "   Upload C:\\FILES\\UP\\\r\n"
      "End Area\r\n"
      "\tArea tabbed\r\n",
      "x");

  const Screen& screen = console_.screen();
  const std::vector<std::string> expected_rows = {
      "% Maximus file areas",
      "",
      "Area COMICS",
      "   FileAccess Disgrace",
      "   FileInfo Comic strips",
      "   Download C:\\FILES\\COMICS\\",
      "   Upload C:\\FILES\\UP\\",
      "End Area",
      "        Area tabbed",
      "",
      kPressAnyKey,
  };
  EXPECT_EQ(TopRows(screen, 11), expected_rows);
  const std::vector<std::pair<int, int>> row_colours = {{1, 8}, {3, 1}, {4, 2},  {5, 3}, {6, 4},
                                                        {7, 5}, {8, 6}, {9, 15}, {11, 7}};
  for (const auto& [row, colour] : row_colours) {
    // The colour is read at the first visible character, as the leading blanks are not what this
    // test is about.
    const int column = static_cast<int>(screen.RowText(row).find_first_not_of(' ')) + 1;
    EXPECT_EQ(screen.at(row, column).colour, colour) << "row " << row;
  }
  EXPECT_EQ(screen.colour(), 7);
  EXPECT_TRUE(Prompts().empty());
  EXPECT_EQ(backend_.keys_left(), 0u);
}

// Escape sequences and bytes above 127 must land in the cells as they are, one byte to a column.
// The cast to uint8_t is needed because plain char may be signed, which would make 0xC4 negative.
TEST_F(ListAreasTest, HandsTheLineOnUnchanged) {
  List("  \x1b[2J\xc4\xb3 end\r\n", "x");
  const std::string expected = "  \x1b[2J\xc4\xb3 end";
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(console_.screen().at(1, static_cast<int>(i) + 1).ch,
              static_cast<uint8_t>(expected[i]))
        << "column " << i + 1;
  }
}

// Two empty lines and six keyword lines ending in an area end.
std::string AreaGroups(int count) {
  std::string text;
  for (int n = 1; n <= count; ++n) {
    const std::string id = "G" + std::to_string(n);
    text += "\r\n\r\nArea " + id + "\r\nFileAccess " + id + "\r\nFileInfo " + id + "\r\nDownload " +
            id + "\r\nUpload " + id + "\r\nEnd Area " + id + "\r\n";
  }
  return text;
}

// Blocks as Maximus 3 writes them: only the 24-line rule ends a page.
std::string Max3Blocks(int count) {
  std::string text;
  for (int n = 1; n <= count; ++n) {
    const std::string id = std::to_string(n);
    text += "FileArea " + id + "\r\nACS Disgrace\r\nDesc " + id + "\r\nDownload " + id +
            "\r\nUpload " + id + "\r\nEnd FileArea " + id + "\r\n";
  }
  return text;
}

struct PagingCase {
  std::string name;
  std::string file;
  std::vector<PromptSeen> prompts;
};

TEST_F(ListAreasTest, PageEndsByTheThreeRules) {
  const std::vector<PagingCase> cases = {
      {"groups of eight", AreaGroups(5), {{17, "End Area G2"}, {17, "End Area G4"}}},
      {"24 lines", NumberedLines(1, 30), {{23, "Line 24"}}},
      {"area end at line 10", NumberedLines(1, 9) + "End Area\r\n" + NumberedLines(11, 15), {}},
      {"area end at line 11",
       NumberedLines(1, 10) + "End Area\r\n" + NumberedLines(12, 15),
       {{12, "End Area"}}},
      {"long line counts once",
       std::string(100, '#') + "\r\n" + NumberedLines(2, 30),
       {{23, "Line 24"}}},
      {"Maximus 3 blocks", Max3Blocks(5), {{23, "End FileArea 4"}}},
  };
  for (const PagingCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A backend and console of its own gives every case an empty screen and an empty key queue.
    RecordingBackend backend;
    Console console(backend);
    backend.screen = &console.screen();
    Config config = ListingConfig(1);
    // One "Y" for each expected prompt and "x" for the closing wait, so an empty queue afterwards
    // means that the number of waits was right.
    backend.Type(std::string(c.prompts.size(), 'Y') + "x");

    EXPECT_NO_THROW(ListAreas(console, config, dir_.Write("FILEAREA.CTL", c.file)));

    EXPECT_EQ(PromptsSeen(backend.waits), c.prompts);
    EXPECT_EQ(backend.keys_left(), 0u);
    EXPECT_EQ(backend.polls, 0);
  }
}

struct AnswerCase {
  std::string name;
  KeyValue key;
  bool stops;
};

TEST_F(ListAreasTest, OnlyNEndsTheListingAtAPrompt) {
  const std::vector<AnswerCase> cases = {
      {"N", "N", true},
      {"n", "n", true},
      {"Y", "Y", false},
      {"Enter", "\r", false},
      {"space", " ", false},
      {"plus", "+", false},
      {"Down", ExtendedKey(scan::kDown), false},
  };
  const std::string file = NumberedLines(1, 30);
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingBackend backend;
    Console console(backend);
    Config config = ListingConfig(1);
    backend.Press(c.key);
    backend.Type("x");

    EXPECT_NO_THROW(ListAreas(console, config, dir_.Write("FILEAREA.CTL", file)));

    std::vector<std::string> expected_top;
    if (!c.stops) expected_top = LineNames(25, 30);
    expected_top.push_back("");
    expected_top.push_back(kPressAnyKey);
    EXPECT_EQ(TopRows(console.screen(), static_cast<int>(expected_top.size())), expected_top);
    // Neither kind of answer may switch the paging off; that is left to "=".
    EXPECT_EQ(config.MORE, 1);
  }
}

// "=" at the prompt sets MORE to 0 in the caller's Config, so a second listing with the same
// Config scrolls from its first line.
TEST_F(ListAreasTest, EqualsSwitchesToContinuousScrollForTheRunOfConfig) {
  const std::string path = dir_.Write("FILEAREA.CTL", NumberedLines(1, 40));
  backend_.Type("=x");
  backend_.idle_polls = 17;  // in paging no poll comes; then one a scrolled line
  ListAreas(console_, config_, path);

  EXPECT_EQ(Prompts(), (std::vector<PromptSeen>{{23, "Line 24"}}));
  EXPECT_EQ(config_.MORE, 0);
  // Line 24, at whose prompt "=" came, and the sixteen after it.
  EXPECT_EQ(backend_.polls, 17);
  EXPECT_EQ(backend_.sleeps, std::vector<long>(17, 20000));
  // The prompt was answered by "=", and the page is cleared as for other answers.
  EXPECT_EQ(console_.screen().RowText(1), "Line 25");

  // Prompts() reads all recorded waits, so those of the first listing must go before the second is
  // checked.
  backend_.waits.clear();
  backend_.sleeps.clear();
  backend_.Type("x");
  // One idle poll for each of the 40 lines keeps the "x" for the closing wait; with fewer, a poll
  // during the scroll would take it.
  backend_.idle_polls = 40;
  ListAreas(console_, config_, path);
  EXPECT_TRUE(Prompts().empty());
  EXPECT_EQ(backend_.sleeps.size(), 40u);
}

TEST_F(ListAreasTest, KeyTypedWhilePagingAnswersTheNextPrompt) {
  List(NumberedLines(1, 60), "Nx");

  EXPECT_EQ(Prompts(), (std::vector<PromptSeen>{{23, "Line 24"}}));
  EXPECT_EQ(backend_.polls, 0);
  EXPECT_EQ(TopRows(console_.screen(), 3), (std::vector<std::string>{"", kPressAnyKey, ""}));
}

struct SpeedCase {
  float speed;
  KeyValue key;
  float expected_speed;
  int beeps;
};

// "+" takes 1000 off a speed above 1000 and beeps when the result is 1000 or less, so 1500 becomes
// 500 with a beep. "-" adds 1000 unless that would pass 40000: 39000 becomes 40000 silently, 39500
// stays and beeps. "=" goes back to 20000, and other keys change nothing.
TEST_F(ListAreasTest, SpeedKeysInContinuousScroll) {
  const std::vector<SpeedCase> cases = {
      {2000, "+", 1000, 1},
      {1000, "+", 1000, 1},
      {1500, "+", 500, 1},
      {39000, "-", 40000, 0},
      {40000, "-", 40000, 1},
      {50000, "-", 50000, 1},
      {39500, "-", 39500, 1},
      {1500, "=", 20000, 0},
      {50000, "=", 20000, 0},
      {30000, "a", 30000, 0},
      {30000, ExtendedKey(scan::kUp), 30000, 0},
      {2500.5, "+", 1500.5, 0},
  };
  for (const SpeedCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.speed) + " key " + c.key);
    RecordingBackend backend;
    Console console(backend);
    Config config = ListingConfig(0);
    config.CONTSPEED = c.speed;
    backend.Press(c.key);
    backend.Type("x");

    // A file of one line gives one poll and one pause, so each case sees the effect of its key
    // alone.
    EXPECT_NO_THROW(ListAreas(console, config, dir_.Write("FILEAREA.CTL", "Area ONE\r\n")));

    EXPECT_EQ(config.CONTSPEED, c.expected_speed);
    EXPECT_EQ(backend.bells, c.beeps);
    // The pause after the line already uses the changed speed, cut to a whole number: 1500.5
    // sleeps 1500.
    EXPECT_EQ(backend.sleeps, std::vector<long>{static_cast<long>(c.expected_speed)});
    EXPECT_EQ(config.MORE, 0);
  }
}

// If all waiting keys were taken at once, the three pauses would each be 2000 instead of falling
// step by step.
TEST_F(ListAreasTest, OneKeyIsTakenPerScrolledLine) {
  config_.MORE = 0;
  config_.CONTSPEED = 5000;
  List(NumberedLines(1, 3), "+++x");

  EXPECT_EQ(backend_.sleeps, (std::vector<long>{4000, 3000, 2000}));
  EXPECT_EQ(config_.CONTSPEED, 2000);
  EXPECT_EQ(backend_.keys_left(), 0u);
}

TEST_F(ListAreasTest, SpaceReturnsToPagingWithTheCountsKept) {
  config_.MORE = 0;
  backend_.idle_polls = 29;
  List(NumberedLines(1, 40), " Nx");

  EXPECT_EQ(Prompts(), (std::vector<PromptSeen>{{23, "Line 31"}}));
  EXPECT_EQ(config_.MORE, 1);
  EXPECT_EQ(backend_.sleeps.size(), 30u);
  EXPECT_EQ(backend_.keys_left(), 0u);
}

struct FileEndCase {
  std::string name;
  std::string file;
  std::vector<std::string> listed;
};

// A Ctrl-Z ends the listing even when text follows it. CR LF, LF alone and CR alone each end a
// line, and a last line without any of them is still listed.
TEST_F(ListAreasTest, ListsUpToTheEndOfTheFile) {
  const std::vector<FileEndCase> cases = {
      {"empty file", "", {}},
      {"Ctrl-Z first",
       "\x1a"
       "Area ONE\r\n",
       {}},
      {"Ctrl-Z inside", "One\r\nTwo\r\n\x1aThree\r\n", {"One", "Two"}},
      {"last line without end", "One\r\nTwo", {"One", "Two"}},
      {"empty last line", "One\r\n\r\n", {"One", ""}},
      {"line feeds only", "Area A\nDownload D\nEnd Area\n", {"Area A", "Download D", "End Area"}},
      {"carriage returns only", "One\rTwo\r", {"One", "Two"}},
      {"NUL dropped", std::string("O\0ne\r\n", 6), {"One"}},
  };
  for (const FileEndCase& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingBackend backend;
    Console console(backend);
    Config config = ListingConfig(1);
    backend.Type("x");

    EXPECT_NO_THROW(ListAreas(console, config, dir_.Write("FILEAREA.CTL", c.file)));

    std::vector<std::string> expected = c.listed;
    expected.push_back("");
    expected.push_back(kPressAnyKey);
    // The row below the message must be empty, which shows that nothing was listed beyond the
    // expected lines.
    expected.push_back("");
    EXPECT_EQ(TopRows(console.screen(), static_cast<int>(expected.size())), expected);
    EXPECT_EQ(console.screen().colour(), 7);
    EXPECT_EQ(backend.keys_left(), 0u);
  }
}

// A missing file and a missing directory must be told apart by their error numbers. ADD_FAILURE,
// unlike FAIL, does not leave the function, so the second path is tried even if the first one
// fails.
TEST_F(ListAreasTest, FileThatCannotBeOpenedIsAFatalError) {
  const std::vector<std::pair<std::string, int>> cases = {
      {dir_.Path("MISSING.CTL"), error::kFileNotFound},
      {dir_.Path("NODIR/FILEAREA.CTL"), error::kPathNotFound},
  };
  for (const auto& [path, number] : cases) {
    SCOPED_TRACE(path);
    try {
      ListAreas(console_, config_, path);
      ADD_FAILURE() << "no failure";
    } catch (const FatalError& e) {
      EXPECT_EQ(e.number(), number);
    }
  }
}

// The path is made of backslashes and a name in upper case, while the file on disk has a lower
// case name; the listing must find it all the same.
TEST_F(ListAreasTest, FindsTheFileThroughTheSettingsPath) {
  dir_.Write("filearea.ctl", "Area ONE\r\n");
  // The slash is added here because the control file name is joined directly to MAXDIR.
  std::string maxdir = dir_.path() + "/";
  for (char& c : maxdir) {
    if (c == '/') c = '\\';
  }
  config_.MAXDIR = maxdir;
  config_.FILECTL = "FILEAREA.CTL";
  backend_.Type("x");

  ListAreas(console_, config_, config_.ControlFilePath());

  EXPECT_EQ(console_.screen().RowText(1), "Area ONE");
}

struct MenuPromptCase {
  std::string first_line;
  std::vector<std::string> rows;
};

// The listing does not start on a new row or clear the screen. The prompt takes 26 columns, so a
// first line of 54 characters just fills row 1, while one of 55 moves to row 2 as a whole instead
// of being split.
TEST_F(ListAreasTest, FirstLineFollowsTheMenuPrompt) {
  const std::string menu_prompt = "Please choose an option : ";
  const std::string fits(80 - 26, 'f');
  const std::string too_long(80 - 26 + 1, 'L');
  const std::vector<MenuPromptCase> cases = {
      {"Area ONE", {menu_prompt + "Area ONE", ""}},
      {fits, {menu_prompt + fits, ""}},
      {too_long, {"Please choose an option :", too_long}},
  };
  for (const MenuPromptCase& c : cases) {
    SCOPED_TRACE(c.first_line);
    RecordingBackend backend;
    Console console(backend);
    Config config = ListingConfig(1);
    console.SetColour(5);
    console.PrintText(menu_prompt);
    backend.Type("x");

    ListAreas(console, config, dir_.Write("FILEAREA.CTL", c.first_line + "\r\n"));

    EXPECT_EQ(TopRows(console.screen(), 2), c.rows);
  }
}

}  // namespace
}  // namespace varnock
