#include "areas/area_block.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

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

TEST(AreaBlockTest, BlockTextIsTheBytesAppended) {
  TempDir dir("varnock-block-");
  const std::string path = dir.Path("FILEAREA.CTL");
  for (const BlockCase& c : BlockCases()) {
    SCOPED_TRACE(c.name);
    const Dialect dialect = DialectOf(c.maxver);
    EXPECT_EQ(BlockText(c.entry, dialect, LineEnd::kCrLf), c.crlf_bytes);
    EXPECT_EQ(BlockText(c.entry, dialect, LineEnd::kLf), ToLf(c.crlf_bytes));

    fs::remove(path);
    AppendLines(path, BlockLines(c.entry, dialect), LineEnd::kCrLf);
    EXPECT_EQ(ReadBytes(path), c.crlf_bytes);
    EXPECT_EQ(fs::file_size(path), c.size);

    const std::string lf_file = "Area 0\nEnd Area\n";
    WriteBytes(path, lf_file);
    AppendLines(path, BlockLines(c.entry, dialect), LineEnd::kCrLf);
    EXPECT_EQ(ReadBytes(path), lf_file + ToLf(c.crlf_bytes));
    EXPECT_EQ(fs::file_size(path), lf_file.size() + c.size - 9);
  }
}

TEST(AreaBlockTest, IndentedValuesStartInColumn25) {
  for (const Dialect dialect : {Dialect::kMaximus2, Dialect::kMaximus3}) {
    const AreaEntry entry;
    const auto layout = BlockLayout(entry, dialect);
    for (const size_t line : {1u, 3u, 4u, 5u}) {
      EXPECT_EQ(layout[line].keyword.size(), 24u) << line;
      EXPECT_EQ(layout[line].keyword.substr(0, 8), std::string(8, ' ')) << line;
      EXPECT_NE(layout[line].keyword[8], ' ') << line;
    }
  }
}

}  // namespace
}  // namespace varnock
