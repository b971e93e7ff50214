/*
 * Runs the whole program on scripted keys in a temporary directory and checks what it leaves: the
 * exit status, the screen, the cursor and the control file. A test writes its files, types its
 * keys into the backend and calls Run, which copies the final screen into the fixture for the
 * checks that follow. The backend also keeps the screen seen at each key and can act at that
 * moment, which lets a test change the configuration in mid-run. Tests that need a failing backend
 * build their own console instead.
 */
#include "app/program.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <random>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "base/fatal_error.h"
#include "console/console.h"
#include "console/keys.h"
#include "support/scripted_backend.h"

namespace varnock {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kControlFile = "Area DEMO\r\n    FileInfo Demo files\r\nEnd Area\r\n";
constexpr const char* kNoticeStart = "You have not yet installed the environment label";
// The first group is the message that ReportMessage returns; the address may be any two groups of
// four upper-case hex digits.
const std::regex kReportLine("([A-Za-z ]+) in module VARNOCK  at address [0-9A-F]{4}:[0-9A-F]{4}");

// Scripted keys, a snapshot of the screen each time a key is handed out,
// an optional action at that moment, and a count of screen clears.
class RecordingBackend : public ScriptedBackend {
 public:
  void Attach(const Screen& screen) override { screen_ = &screen; }
  KeyValue PollKey() override {
    // Without a key left nothing is recorded, so screens gets one entry per key taken and
    // before_key is not called for a read that finds none.
    if (keys_left() > 0) Snapshot();
    return ScriptedBackend::PollKey();
  }
  KeyValue WaitKey() override {
    if (keys_left() > 0) Snapshot();
    return ScriptedBackend::WaitKey();
  }
  void OnClear() override { ++clears; }

  std::function<void(size_t)> before_key;  // told the index of the key to come
  std::vector<std::string> screens;        // the screen as each key was taken
  int clears = 0;

 private:
  void Snapshot() {
    // The action runs before the push, so screens.size() is still the index of the key to come: 0
    // for the first. It also runs before the program gets the key, so a file changed here is seen
    // by whatever that key starts.
    if (before_key) before_key(screens.size());
    screens.push_back(ScreenText(*screen_));
  }

  const Screen* screen_ = nullptr;
};

// A temporary BBS directory (lower case, as the upper-cased MAXDIR finds it
// again) with VCFG pointing at its configuration file.
class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::mt19937 random(std::random_device{}());
    std::string name = "varnock-app-";
    for (int i = 0; i < 10; ++i) name += static_cast<char>('a' + random() % 26);
    dir_ = fs::temp_directory_path() / name;
    fs::create_directories(dir_);
    config_path_ = (dir_ / "VARNOCK.CFG").string();
    setenv("VCFG", config_path_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("VCFG");
    fs::remove_all(dir_);
  }

  void Write(const std::string& name, std::string_view contents) {
    // Binary mode keeps the CR LF bytes as given, and the temporary stream closes at the end of
    // the statement, so the file is complete before the program reads it.
    std::ofstream(dir_ / name, std::ios::binary) << contents;
  }
  void WriteConfig() {
    Write("VARNOCK.CFG", "MAXDIR=" + dir_.string() + "\\\r\nMAXVER=2\r\nMORE=Y\r\n");
  }
  void WriteControlFile() { Write("FILEAREA.CTL", kControlFile); }
  // The console lives only for this call, so its screen is copied into the members before it goes.
  // Rows and columns count from 1. A test may call this several times; the two vectors are emptied
  // first, since otherwise Row and CellAt would go on reading the first run's screen.
  int Run() {
    Console console(backend_);
    int status = RunProgram(console);
    screen_text_ = ScreenText(console.screen());
    rows_.clear();
    cells_.clear();
    for (int row = 1; row <= kRows; ++row) {
      rows_.push_back(console.screen().RowText(row));
      for (int column = 1; column <= kColumns; ++column) {
        cells_.push_back(console.screen().at(row, column));
      }
    }
    cursor_ = {console.screen().row(), console.screen().column()};
    colour_ = console.screen().colour();
    return status;
  }
  const std::string& Row(int row) const { return rows_[static_cast<size_t>(row - 1)]; }
  const Cell& CellAt(int row, int column) const {
    // The cells lie row after row: row 7, column 26 is at index 6 * kColumns + 25.
    return cells_[static_cast<size_t>((row - 1) * kColumns + column - 1)];
  }
  bool ShowsMenu() const { return MenuOn(screen_text_); }
  static bool MenuOn(const std::string& screen) {
    // Searching backwards from position 0 can match only at the start, so this is a prefix test
    // and text below the prompt does not matter.
    return screen.rfind(
               "Varnock - Maximus File Area Utility\n\n1) Add Area\n2) List Areas\n3) Quit\n\n"
               "Please choose an option :",
               0) == 0;
  }
  // The message of the report line on the screen, or "" when there is none.
  std::string ReportMessage() const {
    std::smatch match;
    if (!std::regex_search(screen_text_, match, kReportLine)) return "";
    return match[1];
  }

  RecordingBackend backend_;
  fs::path dir_;
  std::string config_path_;
  std::string screen_text_;
  std::vector<std::string> rows_;
  std::vector<Cell> cells_;
  std::pair<int, int> cursor_;
  int colour_ = -1;
};

TEST_F(ProgramTest, DrawsTheMenuInItsRowsAndColours) {
  WriteConfig();
  backend_.Type("3");
  ASSERT_EQ(Run(), 0);

  struct Line {
    int row;
    std::string text;
    int colour;
  };
  const std::vector<Line> lines = {
      {1, "Varnock - Maximus File Area Utility", 2},
      {2, "", 2},
      {3, "1) Add Area", 1},
      {4, "2) List Areas", 1},
      {5, "3) Quit", 1},
      {6, "", 1},
      {7, "Please choose an option :", 5},
  };
  for (const Line& line : lines) {
    EXPECT_EQ(Row(line.row), line.text) << "row " << line.row;
    for (size_t i = 0; i < line.text.size(); ++i) {
      EXPECT_EQ(CellAt(line.row, static_cast<int>(i) + 1).colour, line.colour)
          << "row " << line.row << " column " << i + 1;
    }
  }
  // The prompt has 25 characters and a blank after it in the same colour, which puts the cursor in
  // column 27.
  EXPECT_EQ(CellAt(7, 26).ch, ' ');
  EXPECT_EQ(CellAt(7, 26).colour, 5);
  for (int row = 8; row <= kRows; ++row) EXPECT_EQ(Row(row), "") << "row " << row;
  EXPECT_EQ(cursor_, std::make_pair(7, 27));
  EXPECT_EQ(colour_, 5);
}

TEST_F(ProgramTest, EachQuitKeyEndsAtOnceWithTheMenuShown) {
  WriteConfig();
  for (const char* quit : {"3", "q", "Q", "x", "X"}) {
    backend_ = RecordingBackend();
    backend_.Type(quit);
    backend_.Type("2");  // typed ahead: never read
    EXPECT_EQ(Run(), 0) << quit;
    EXPECT_TRUE(ShowsMenu()) << quit << "\n" << screen_text_;
    EXPECT_EQ(cursor_, std::make_pair(7, 27)) << quit;
    EXPECT_EQ(backend_.keys_left(), 1u) << quit;
  }
}

TEST_F(ProgramTest, OtherKeysChangeNothing) {
  WriteConfig();
  backend_.Type("3");
  ASSERT_EQ(Run(), 0);
  const std::vector<Cell> quiet_cells = cells_;

  std::vector<KeyValue> ignored = {"4", "0", "a", "Z", "w", "\r", "\x1b", " ", "\x03", "\t"};
  // Extended keys: the keypad's 1 and 3 as cursor keys (End, PgDn), and
  // one whose scan code is the character "1".
  for (uint8_t code : {scan::kF1, scan::kUp, scan::kEnd, scan::kPgDn, scan::kUnknown}) {
    ignored.push_back(ExtendedKey(code));
  }
  ignored.push_back(ExtendedKey('1'));
  for (const KeyValue& key : ignored) {
    backend_ = RecordingBackend();
    backend_.Press(key);
    backend_.Type("3");
    EXPECT_EQ(Run(), 0);
    // The 3 must have been read as well, which shows that the ignored key did not end the program.
    EXPECT_EQ(backend_.keys_left(), 0u) << "ended before the quit key";
    EXPECT_EQ(cells_, quiet_cells) << "key " << static_cast<int>(key.back());
    EXPECT_EQ(cursor_, std::make_pair(7, 27));
    // Drawing the same menu again would leave equal cells, so the count of clears has to show it.
    EXPECT_EQ(backend_.clears, 1) << "the menu was drawn again";
    EXPECT_EQ(backend_.bells, 0);
  }
}

TEST_F(ProgramTest, ListingComesBackToTheMenuWithoutASettingsLoad) {
  WriteConfig();
  WriteControlFile();
  // Once the program runs, its configuration file goes: a settings load
  // after this point would show the notice.
  backend_.before_key = [&](size_t) { fs::remove(config_path_); };
  // Five keys are taken: 2 lists, a blank leaves the listing, the same again, and 3 quits. So
  // screens 0, 2 and 4 show the menu, and 1 and 3 the listing.
  backend_.Type("2 2 3");
  ASSERT_EQ(Run(), 0);

  const std::vector<std::string>& screens = backend_.screens;
  ASSERT_EQ(screens.size(), 5u) << screen_text_;
  for (size_t at : {0u, 2u, 4u}) EXPECT_TRUE(MenuOn(screens[at])) << screens[at];
  for (size_t at : {1u, 3u}) {
    EXPECT_NE(screens[at].find("Area DEMO"), std::string::npos) << screens[at];
    EXPECT_NE(screens[at].find("--- Press Any Key To Continue ---"), std::string::npos);
  }
  for (const std::string& screen : screens) {
    EXPECT_EQ(screen.find(kNoticeStart), std::string::npos) << screen;
  }
  EXPECT_TRUE(ShowsMenu());
}

TEST_F(ProgramTest, DeclinedAddComesBackWithoutASettingsLoad) {
  WriteConfig();
  WriteControlFile();
  // This runs before each key; removing a file that is already gone is no error, so the repeats do
  // nothing.
  backend_.before_key = [&](size_t) { fs::remove(config_path_); };
  // The 1 starts the add, five Enters go through its prompts, N declines to write and 3 quits from
  // the menu.
  backend_.Type("1\r\r\r\r\rN3");
  ASSERT_EQ(Run(), 0);
  EXPECT_TRUE(ShowsMenu()) << screen_text_;
  for (const std::string& screen : backend_.screens) {
    EXPECT_EQ(screen.find(kNoticeStart), std::string::npos) << screen;
  }
  EXPECT_EQ(fs::file_size(dir_ / "FILEAREA.CTL"), kControlFile.size());
}

TEST_F(ProgramTest, AddedAreaStartsOverWithTheSettingsReadAgain) {
  WriteConfig();
  WriteControlFile();
  fs::create_directory(dir_ / "other");
  backend_.before_key = [&](size_t key) {
    // Key 0 is taken after the first load, so the add still goes to the old directory. The new
    // MAXDIR exists but holds no control file, so the listing after the restart ends in 53, file
    // not found, and not in 76, path not found.
    if (key == 0) Write("VARNOCK.CFG", "MAXDIR=" + (dir_ / "other").string() + "\\\r\n");
  };
  backend_.Type("1\r\r\r\r\rY2");
  EXPECT_EQ(Run(), 53);
  EXPECT_GT(fs::file_size(dir_ / "FILEAREA.CTL"), kControlFile.size());
  EXPECT_TRUE(MenuOn(backend_.screens.back())) << backend_.screens.back();
  EXPECT_EQ(ReportMessage(), "File not found") << screen_text_;
}

TEST_F(ProgramTest, AddedAreaStartsOverWithClearedSettings) {
  WriteConfig();
  WriteControlFile();
  backend_.before_key = [&](size_t) { fs::remove(config_path_); };
  // After the Y, the blank dismisses the notice that the restart shows and 2 asks for the listing,
  // so the last two screens are the notice and the menu.
  backend_.Type("1\r\r\r\r\rY 2");
  int status = Run();
  EXPECT_GT(fs::file_size(dir_ / "FILEAREA.CTL"), kControlFile.size());
  const std::vector<std::string>& screens = backend_.screens;
  ASSERT_GE(screens.size(), 2u);
  EXPECT_EQ(screens[screens.size() - 2].rfind(kNoticeStart, 0), 0u) << screens[screens.size() - 2];
  EXPECT_TRUE(MenuOn(screens.back())) << screens.back();
  // Nothing of the first settings is left: the listing looks for the
  // replacement control file C:\MAX\FILEAREA.CTL, which is not there.
  const bool has_max = fs::exists("/MAX");
  // The result depends on the machine: without a /MAX directory the path is missing, 76, and with
  // one only the file is, 53.
  EXPECT_EQ(status, has_max ? 53 : 76);
  EXPECT_EQ(ReportMessage(), has_max ? "File not found" : "Path not found") << screen_text_;
}

TEST_F(ProgramTest, WithoutSettingsTheNoticeComesOnceBeforeTheMenu) {
  // VCFG names a file that was not written. The blank dismisses the notice and 3 quits.
  backend_.Type(" 3");
  ASSERT_EQ(Run(), 0);
  ASSERT_EQ(backend_.screens.size(), 2u);
  EXPECT_EQ(backend_.screens[0].rfind(kNoticeStart, 0), 0u) << backend_.screens[0];
  EXPECT_TRUE(MenuOn(backend_.screens[1]));
  EXPECT_TRUE(ShowsMenu());
}

TEST_F(ProgramTest, FatalErrorEndsInTheReportAndItsNumber) {
  struct Case {
    bool interactive;
    bool hit_any_key;
  };
  for (const Case& c : {Case{false, false}, Case{true, true}}) {
    WriteConfig();  // no control file in the directory
    backend_ = RecordingBackend();
    backend_.interactive = c.interactive;
    backend_.Type("23");
    EXPECT_EQ(Run(), 53);
    EXPECT_EQ(ReportMessage(), "File not found") << screen_text_;
    EXPECT_TRUE(std::regex_match(Row(8), kReportLine)) << screen_text_;
    EXPECT_EQ(Row(10) == "Hit any key to return to system", c.hit_any_key) << screen_text_;
  }
}

TEST_F(ProgramTest, KeysRunningOutEndInInputPastEndOfFile) {
  WriteConfig();
  // No key is typed, so the first read at the menu fails; the report goes on the row right below
  // the prompt.
  EXPECT_EQ(Run(), 62);
  EXPECT_EQ(Row(7), "Please choose an option :");
  EXPECT_EQ(ReportMessage(), "Input past end of file") << screen_text_;
  EXPECT_TRUE(std::regex_match(Row(8), kReportLine));
}

// Memory running out anywhere in the cycle ends in the report too.
class ExhaustedBackend : public ScriptedBackend {
 public:
  KeyValue WaitKey() override { throw std::bad_alloc(); }
};

TEST_F(ProgramTest, ExhaustedMemoryIsReportedAsOutOfMemory) {
  WriteConfig();
  ExhaustedBackend backend;
  Console console(backend);
  EXPECT_EQ(RunProgram(console), 7);
  std::string text = ScreenText(console.screen());
  std::smatch match;
  ASSERT_TRUE(std::regex_search(text, match, kReportLine)) << text;
  EXPECT_EQ(match[1], "Out of memory");
}

// The terminal fails while the report is written.
class BrokenOutputBackend : public ScriptedBackend {
 public:
  void Flush() override { throw FatalError(error::kDeviceIo); }
};

TEST_F(ProgramTest, AFailingReportStillEndsWithTheErrorsNumber) {
  WriteConfig();
  BrokenOutputBackend backend;
  Console console(backend);
  // With no keys the run first fails for input past the end. The device error from Flush comes
  // while that is being reported and must not replace its number.
  EXPECT_EQ(RunProgram(console), error::kInputPastEnd);
}

}  // namespace
}  // namespace varnock
