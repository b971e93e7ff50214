#include "areas/area_block.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/config.h"
#include "console/console.h"
#include "support/scripted_backend.h"
#include "support/temp_dir.h"

namespace varnock {
namespace {

namespace fs = std::filesystem;

const std::string kSixty = "Files of the Tarnwick BBS: sorted by date with newest first!";

std::string ToLf(std::string text) {
  std::string lf;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 2, "\r\n") != 0) lf += text[i];
  }
  return lf;
}

class AreaBlockTest : public testing::Test {
 protected:
  void SetUp() override {
    config_.MAXDIR = dir_.path() + "/";
    config_.FILECTL = "FILEAREA.CTL";
    config_.MAXVER = 2;
  }

  TempDir dir_{"varnock-block-"};
  std::string path_ = dir_.Path("FILEAREA.CTL");
  Config config_;
  ScriptedBackend backend_;
  Console console_{backend_};
};

struct BlockCase {
  const char* name;
  AreaEntry entry;
  int maxver;
  std::string crlf_bytes;
  size_t size;
};

const std::vector<BlockCase>& BlockCases() {
  static const std::vector<BlockCase> cases = {
      {"empty values, Maximus 2", {}, 2,
       "\r\n\r\nArea \r\n        FileAccess      \r\n\r\n        FileInfo        \r\n"
       "        Download        \r\n        Upload          \r\nEnd Area\r\n",
       127},
      {"empty values, Maximus 3", {}, 3,
       "\r\n\r\nFileArea \r\n        ACS             \r\n\r\n        Desc            \r\n"
       "        Download        \r\n        Upload          \r\nEnd FileArea\r\n",
       135},
      {"60-character description", {"FILES", "Normal", kSixty, "\\Max\\File\\", "\\Up\\"}, 2,
       "\r\n\r\nArea FILES\r\n        FileAccess      Normal\r\n\r\n        FileInfo        " + kSixty +
           "\r\n        Download        \\Max\\File\\\r\n        Upload          \\Up\\\r\nEnd Area\r\n",
       127 + 5 + 6 + 60 + 10 + 4},
      {"access level with a slash", {"7", "Normal/1C", "Misc", "d:\\dl", "d:\\ul"}, 3,
       "\r\n\r\nFileArea 7\r\n        ACS             Normal/1C\r\n\r\n        Desc            Misc\r\n"
       "        Download        d:\\dl\r\n        Upload          d:\\ul\r\nEnd FileArea\r\n",
       135 + 1 + 9 + 4 + 5 + 5},
      {"8-bit characters", {"\x8e\x99", "Sysop", "\xc9\xcd\xbb Gr\x81\xe1" "e", "", ""}, 2,
       "\r\n\r\nArea \x8e\x99\r\n        FileAccess      Sysop\r\n\r\n"
       "        FileInfo        \xc9\xcd\xbb Gr\x81\xe1" "e\r\n        Download        \r\n"
       "        Upload          \r\nEnd Area\r\n",
       127 + 2 + 5 + 9},
  };
  return cases;
}

TEST_F(AreaBlockTest, BlockTextIsTheBytesAppended) {
  for (const BlockCase& c : BlockCases()) {
    SCOPED_TRACE(c.name);
    config_.MAXVER = static_cast<int16_t>(c.maxver);
    EXPECT_EQ(c.crlf_bytes.size(), c.size);
    EXPECT_EQ(BlockText(c.entry, c.maxver, LineEnd::kCrLf), c.crlf_bytes);
    EXPECT_EQ(BlockText(c.entry, c.maxver, LineEnd::kLf), ToLf(c.crlf_bytes));
    EXPECT_EQ(ToLf(c.crlf_bytes).size(), c.size - 9);

    fs::remove(path_);
    WriteAreaBlock(console_, c.entry, config_);
    EXPECT_EQ(ReadBytes(path_), c.crlf_bytes);

    WriteBytes(path_, "Area 0\nEnd Area\n");
    WriteAreaBlock(console_, c.entry, config_);
    EXPECT_EQ(ReadBytes(path_), "Area 0\nEnd Area\n" + ToLf(c.crlf_bytes));
  }
}

TEST_F(AreaBlockTest, AppendsAtTheEndOrAtTheFirstCtrlZOfTheTail) {
  const std::string block = BlockCases()[0].crlf_bytes;  // 127 bytes
  struct Case {
    const char* name;
    std::optional<std::string> before;  // nullopt: no file
    std::string after;
  };
  const std::vector<Case> cases = {
      {"missing file", std::nullopt, block},
      {"last line without a line end", "Area 1\r\nEnd Area", "Area 1\r\nEnd Area" + block},
      {"Ctrl-Z at the end", "Area 1\r\nEnd Area\r\n\x1A", "Area 1\r\nEnd Area\r\n" + block},
      {"Ctrl-Z 129 bytes from the end", "Area 1\r\n\x1A" + std::string(128, 'x'),
       "Area 1\r\n\x1A" + std::string(128, 'x') + block},
      {"several Ctrl-Z", "Area 1\r\n\x1A\x1A" "abc\x1A", "Area 1\r\n" + block},
      {"Ctrl-Z 128 bytes from the end: the rest is cut", "Area 1\r\n\x1A" + std::string(127, 'x'),
       "Area 1\r\n" + block},
      {"Ctrl-Z as the first of exactly 128 bytes", "\x1A" + std::string(127, 'x'), block},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(path_);
    if (c.before) WriteBytes(path_, *c.before);
    WriteAreaBlock(console_, AreaEntry{}, config_);
    EXPECT_EQ(ReadBytes(path_), c.after);
  }
}

TEST_F(AreaBlockTest, WriteReportsProgressAndPauses) {
  console_.PrintText("Is this correct ? (Y or N) ");
  WriteAreaBlock(console_, AreaEntry{}, config_);
  EXPECT_EQ(console_.screen().RowText(1), "Is this correct ? (Y or N)");
  EXPECT_EQ(console_.screen().RowText(2), "Please wait ........");
  EXPECT_EQ(console_.screen().RowText(3), "All Done!!!!");
  EXPECT_EQ(console_.screen().row(), 4);
  EXPECT_EQ(backend_.sleeps, std::vector<long>{1000});
}

TEST_F(AreaBlockTest, MissingDirectoryStopsAfterPleaseWait) {
  config_.MAXDIR = dir_.Path("NOSUCH/");
  try {
    WriteAreaBlock(console_, AreaEntry{}, config_);
    FAIL() << "no error";
  } catch (const FatalError& error) {
    EXPECT_EQ(error.number(), error::kPathNotFound);
  }
  EXPECT_EQ(console_.screen().RowText(2), "Please wait ........");
  EXPECT_EQ(console_.screen().RowText(3), "");
  EXPECT_EQ(backend_.slept, 0);
  EXPECT_FALSE(dir_.Exists("NOSUCH"));
}

TEST_F(AreaBlockTest, PreviewShowsBothDialects) {
  struct Case {
    int maxver;
    AreaEntry entry;
    std::vector<std::string> rows;  // from row 4, after the three empty rows
  };
  const std::vector<Case> cases = {
      {2, {"FILES", "Normal/1", kSixty, "\\Max\\File\\", "\\Up\\"},
       {"Area FILES", "        FileAccess      Normal/1", "", "        FileInfo", kSixty,
        "        Download        \\Max\\File\\", "        Upload          \\Up\\", "End Area"}},
      {3, {"FILES", "Normal", "Short one", "", ""},
       {"FileArea FILES", "        ACS             Normal", "", "        Desc            Short one",
        "        Download", "        Upload", "End FileArea"}},
      {3, {std::string(72, 'N'), "", "", "", ""},
       {"FileArea", std::string(72, 'N'), "        ACS", "", "        Desc", "        Download",
        "        Upload", "End FileArea"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.maxver);
    config_.MAXVER = static_cast<int16_t>(c.maxver);
    console_.ClearScreen();
    console_.SetColour(5);
    ShowAreaBlock(console_, c.entry, config_);
    for (int row = 1; row <= 3; ++row) EXPECT_EQ(console_.screen().RowText(row), "");
    for (size_t i = 0; i < c.rows.size(); ++i) {
      const int row = static_cast<int>(i) + 4;
      EXPECT_EQ(console_.screen().RowText(row), c.rows[i]) << "row " << row;
      if (!c.rows[i].empty()) {
        EXPECT_EQ(console_.screen().at(row, 1).colour, 5);
      }
    }
    EXPECT_EQ(console_.screen().row(), static_cast<int>(c.rows.size()) + 4);
    EXPECT_EQ(console_.screen().column(), 1);
  }
}

}  // namespace
}  // namespace varnock
