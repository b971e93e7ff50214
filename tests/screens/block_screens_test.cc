/*
 * Checks how an area block is appended to the control file and how it is previewed on the screen.
 * The fixture points Config at a control file in a temporary directory and joins a Console to a
 * scripted backend, so a test can type keys ahead and afterwards compare the file byte for byte,
 * the screen row by row and the recorded sleeps. The table tests run their rows on one fixture, so
 * each loop first resets the file or the screen that its checks read.
 */
#include "screens/block_screens.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/fatal_error.h"
#include "config/config.h"
#include "console/console.h"
#include "support/area_entries.h"
#include "support/scripted_backend.h"
#include "support/temp_dir.h"

namespace varnock {
namespace {

namespace fs = std::filesystem;

// Sixty characters: behind the 24 columns of the FileInfo label they would end at column 84, so
// the preview has to start them on a new row.
const std::string kSixty = "Files of the Tarnwick BBS: sorted by date with newest first!";

// The blocks of an entry of five empty values: 127 and 135 bytes.
const std::string kEmptyBlock2 =
    "\r\n\r\nArea \r\n        FileAccess      \r\n\r\n        FileInfo        \r\n"
    "        Download        \r\n        Upload          \r\nEnd Area\r\n";
const std::string kEmptyBlock3 =
    "\r\n\r\nFileArea \r\n        ACS             \r\n\r\n        Desc            \r\n"
    "        Download        \r\n        Upload          \r\nEnd FileArea\r\n";

class BlockScreensTest : public testing::Test {
 protected:
  // MAXDIR brings its own closing slash, so that MAXDIR and FILECTL together name the same file as
  // path_.
  void SetUp() override {
    config_.MAXDIR = dir_.path() + "/";
    config_.FILECTL = "FILEAREA.CTL";
    config_.MAXVER = 2;
  }

  // Members are initialised in the order they are declared: path_ needs dir_, and console_ needs
  // backend_, so neither pair can be swapped.
  TempDir dir_{"varnock-block-"};
  std::string path_ = dir_.Path("FILEAREA.CTL");
  Config config_;
  ScriptedBackend backend_;
  Console console_{backend_};
};

// kEmptyBlock2 or kEmptyBlock3 with LF line ends.
std::string WithLf(std::string text) {
  std::string lf;
  for (char c : text) {
    if (c != '\r') lf += c;
  }
  return lf;
}

// MAXVER alone picks the keywords. The line ends follow the file if it has any; otherwise they
// follow the dialect, CR LF for 2 and LF for 3. A file of "; areas\n" with MAXVER 2 therefore gets
// the Maximus 2 block with bare LF.
TEST_F(BlockScreensTest, WritesTheDialectMaxverSelectsWithTheFilesLineEnds) {
  struct Case {
    const char* name;
    int maxver;
    std::optional<std::string> before;  // nullopt: no file
    std::string after;
  };
  const std::vector<Case> cases = {
      {"new file, Maximus 2", 2, std::nullopt, kEmptyBlock2},
      {"new file, Maximus 3", 3, std::nullopt, WithLf(kEmptyBlock3)},
      {"empty file, Maximus 2", 2, "", kEmptyBlock2},
      {"empty file, Maximus 3", 3, "", WithLf(kEmptyBlock3)},
      {"no line end, Maximus 2", 2, "; areas", "; areas" + kEmptyBlock2},
      {"no line end, Maximus 3", 3, "; areas", "; areas" + WithLf(kEmptyBlock3)},
      {"CR LF file, Maximus 3", 3, "; areas\r\n", "; areas\r\n" + kEmptyBlock3},
      {"LF file, Maximus 2", 2, "; areas\n", "; areas\n" + WithLf(kEmptyBlock2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    config_.MAXVER = static_cast<int16_t>(c.maxver);
    // Removing a missing file is no error, so the first row passes here too. After this a nullopt
    // leaves no file at all, while "" creates one of zero bytes.
    fs::remove(path_);
    if (c.before) WriteBytes(path_, *c.before);
    WriteAreaBlock(console_, EmptyFileEntry(), config_);
    EXPECT_EQ(ReadBytes(path_), c.after);
  }
}

// A Ctrl-Z followed by nothing, or by line ends and NULs only, is cut off together with that
// padding, and the block starts in its place. Once text follows the first Ctrl-Z, all bytes stay
// and the block goes behind the last one, even if that is another Ctrl-Z.
TEST_F(BlockScreensTest, AppendsAtAFirstCtrlZWithOnlyPaddingAfterItElseAtTheEnd) {
  const std::string block = kEmptyBlock2;
  struct Case {
    const char* name;
    std::optional<std::string> before;  // nullopt: no file
    long ctrl_z_line;                   // of a Ctrl-Z with text after it, shown and accepted
    std::string after;
  };
  // The runs of 300 NULs and of 128 and 127 x's place the Ctrl-Z at different distances from the
  // end, which must not change the outcome. A literal is split after \x1A where a hex digit such
  // as "a" follows, because the escape would take it in.
  const std::vector<Case> cases = {
      {"missing file", std::nullopt, 0, block},
      {"last line without a line end", "Area 1\r\nEnd Area", 0, "Area 1\r\nEnd Area" + block},
      {"Ctrl-Z at the end", "Area 1\r\nEnd Area\r\n\x1A", 0, "Area 1\r\nEnd Area\r\n" + block},
      {"Ctrl-Z and padding far from the end",
       "Area 1\r\nEnd Area\r\n\x1A\r\n" + std::string(300, '\0'), 0,
       "Area 1\r\nEnd Area\r\n" + block},
      {"Ctrl-Z 129 bytes from the end, text after it",
       "Area 1\r\nEnd Area\r\n\x1A" + std::string(128, 'x'), 3,
       "Area 1\r\nEnd Area\r\n\x1A" + std::string(128, 'x') + block},
      {"several Ctrl-Z, text between",
       "Area 1\r\nEnd Area\r\n\x1A\x1A"
       "abc\x1A",
       2,
       "Area 1\r\nEnd Area\r\n\x1A\x1A"
       "abc\x1A" +
           block},
      {"Ctrl-Z 128 bytes from the end, text after it",
       "Area 1\r\nEnd Area\r\n\x1A" + std::string(127, 'x'), 3,
       "Area 1\r\nEnd Area\r\n\x1A" + std::string(127, 'x') + block},
      {"Ctrl-Z as the first byte, text after it", "\x1A" + std::string(127, 'x'), 1,
       "\x1A" + std::string(127, 'x') + block},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(path_);
    if (c.before) WriteBytes(path_, *c.before);
    Accepted accepted;
    // Text after a Ctrl-Z is a finding that stops the write unless the caller passes it as already
    // shown. Only zero or not zero counts here; the line number is not compared.
    if (c.ctrl_z_line != 0) accepted.shown = {FindingCode::kCtrlZText};
    EXPECT_TRUE(WriteAreaBlock(console_, EmptyFileEntry(), config_, accepted));
    EXPECT_EQ(ReadBytes(path_), c.after);
  }
}

// The call passes no accepted findings, so each problem must be reported, the file left as it was
// and false returned. Area names are compared without regard to case: "FILES" clashes with "Area
// files".
TEST_F(BlockScreensTest, AProblemFoundUnderTheLockWritesNothingAndWaitsForAKey) {
  struct Case {
    const char* name;
    std::string before;
    AreaEntry entry;
    std::vector<std::string> problems;
  };
  const std::vector<Case> cases = {
      {"the name in the file",
       "; areas\r\nArea files\r\nEnd Area\r\n",
       {"FILES", "", "", "", ""},
       {"area name is already in the control file (line 2): callers reach only the first"}},
      {"a Ctrl-Z with text after it",
       "Area A\r\nEnd Area\r\n\x1A"
       "Area B\r\n",
       EmptyFileEntry(),
       {"the control file holds a Ctrl-Z on line 3 with text after it: Maximus 2 stops reading "
        "there"}},
      {"both",
       "Area A\r\nEnd Area\r\nArea B\r\nEnd Area\r\n\x1A\r\nArea C\r\n",
       {"b", "", "", "", ""},
       {"area name is already in the control file (line 3): callers reach only the first",
        "the control file holds a Ctrl-Z on line 5 with text after it: Maximus 2 stops reading "
        "there"}},
      {"an area open at the end",
       "Area A\r\n  FileAccess Normal\r\n",
       EmptyFileEntry(),
       {"area A (line 1) has no End line: Maximus would read the new area as part of it"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(path_, c.before);
    // The console is shared by all the rows, and the checks below use fixed row numbers, so each
    // case must start on an empty screen.
    console_.ClearScreen();
    backend_.sleeps.clear();
    console_.PrintText("Is this correct ? (Y or N) ");
    // The key has to be queued before the call, which waits for it before it returns.
    backend_.Type("k");
    EXPECT_FALSE(WriteAreaBlock(console_, c.entry, config_));
    EXPECT_EQ(ReadBytes(path_), c.before);
    EXPECT_EQ(backend_.keys_left(), 0u) << "a key was waited for";
    EXPECT_TRUE(backend_.sleeps.empty());
    const Screen& screen = console_.screen();
    EXPECT_EQ(screen.RowText(2), "Please wait ........");
    // Problems follow the "Please wait" row in the order of the table. One longer than 80
    // characters runs on into the next row, so the step is its length divided by 80, rounded up:
    // 79 characters take (79 + 79) / 80 = 1 row, 91 take (91 + 79) / 80 = 2. Only its first row is
    // compared.
    int row = 3;
    for (const std::string& problem : c.problems) {
      EXPECT_EQ(screen.RowText(row).substr(0, 80), problem.substr(0, 80));
      EXPECT_EQ(screen.at(row, 1).colour, 12);
      row += static_cast<int>(problem.size() + 79) / 80;
    }
    EXPECT_EQ(screen.RowText(row), "");
    EXPECT_EQ(screen.RowText(row + 1), "--- Press Any Key To Continue ---");
    EXPECT_EQ(screen.at(row + 1, 1).colour, 5);
  }
}

TEST_F(BlockScreensTest, WriteReportsProgressAndPauses) {
  console_.PrintText("Is this correct ? (Y or N) ");
  WriteAreaBlock(console_, EmptyFileEntry(), config_);
  // RowText leaves out trailing blanks, so the space printed after "(Y or N)" is missing here.
  EXPECT_EQ(console_.screen().RowText(1), "Is this correct ? (Y or N)");
  EXPECT_EQ(console_.screen().RowText(2), "Please wait ........");
  EXPECT_EQ(console_.screen().RowText(3), "All Done!!!!");
  EXPECT_EQ(console_.screen().row(), 4);
  EXPECT_EQ(backend_.sleeps, std::vector<long>{1000});
}

// The message is on the screen before the file is opened, so it remains when the open fails.
// Neither the closing message nor its pause may follow, and the directory must not be created.
TEST_F(BlockScreensTest, MissingDirectoryStopsAfterPleaseWait) {
  config_.MAXDIR = dir_.Path("NOSUCH/");
  try {
    WriteAreaBlock(console_, EmptyFileEntry(), config_);
    // FAIL leaves the test function at once, so the screen checks below run only after the
    // expected error.
    FAIL() << "no error";
  } catch (const FatalError& error) {
    EXPECT_EQ(error.number(), error::kPathNotFound);
  }
  EXPECT_EQ(console_.screen().RowText(2), "Please wait ........");
  EXPECT_EQ(console_.screen().RowText(3), "");
  EXPECT_EQ(backend_.slept, 0);
  EXPECT_FALSE(dir_.Exists("NOSUCH"));
}

// A value that does not fit in the rest of its row moves to the next row whole: "FileArea " and 72
// N's would need 81 columns. The labels of empty values appear without their trailing blanks.
TEST_F(BlockScreensTest, PreviewShowsBothDialects) {
  struct Case {
    int maxver;
    AreaEntry entry;
    std::vector<std::string> rows;  // from row 4, after the three empty rows
  };
  const std::vector<Case> cases = {
      {2,
       {"FILES", "Normal/1", kSixty, "\\Max\\File\\", "\\Up\\"},
       {"Area FILES", "        FileAccess      Normal/1", "", "        FileInfo", kSixty,
        "        Download        \\Max\\File\\", "        Upload          \\Up\\", "End Area"}},
      {3,
       {"FILES", "Normal", "Short one", "", ""},
       {"FileArea FILES", "        ACS             Normal", "", "        Desc            Short one",
        "        Download", "        Upload", "End FileArea"}},
      {3,
       {std::string(72, 'N'), "", "", "", ""},
       {"FileArea", std::string(72, 'N'), "        ACS", "", "        Desc", "        Download",
        "        Upload", "End FileArea"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.maxver);
    config_.MAXVER = static_cast<int16_t>(c.maxver);
    console_.ClearScreen();
    console_.SetColour(5);
    ShowAreaBlock(console_, c.entry, DialectOf(c.maxver));
    for (int row = 1; row <= 3; ++row) EXPECT_EQ(console_.screen().RowText(row), "");
    for (size_t i = 0; i < c.rows.size(); ++i) {
      const int row = static_cast<int>(i) + 4;
      EXPECT_EQ(console_.screen().RowText(row), c.rows[i]) << "row " << row;
      if (!c.rows[i].empty()) {
        EXPECT_EQ(console_.screen().at(row, 1).colour, 5);
      }
    }
    // The cursor must end at the start of the row below the End line: eight rows from row 4 on
    // leave it on row 12.
    EXPECT_EQ(console_.screen().row(), static_cast<int>(c.rows.size()) + 4);
    EXPECT_EQ(console_.screen().column(), 1);
  }
}

}  // namespace
}  // namespace varnock
