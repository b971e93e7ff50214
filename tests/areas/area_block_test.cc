/*
 * Checks the text of a new area block for both Maximus dialects, as a string and as bytes appended
 * to a file. One table of entries gives the expected CR LF bytes, from which the LF form is
 * derived, so the two line ends share their cases. A second test takes the layout apart line by
 * line, with a value set for each keyword of the kind, and compares it with the kind's own order.
 */
#include "areas/area_block.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/area_entries.h"
#include "support/temp_dir.h"

namespace varnock {
namespace {

namespace fs = std::filesystem;

const std::string kSixty = "Files of the Tarnwick BBS: sorted by date with newest first!";

// Drops a CR only where an LF follows it. At the last character compare sees one byte, which
// cannot equal the pair, so a lone CR stays.
std::string ToLf(std::string text) {
  std::string lf;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 2, "\r\n") != 0) lf += text[i];
  }
  return lf;
}

// The entry comes in by value, so the caller's keeps its keyword.
AreaEntry Without(AreaEntry entry, KeywordId id) {
  entry[id].reset();
  return entry;
}

struct BlockCase {
  const char* name;
  AreaEntry entry;
  Dialect dialect;
  std::string crlf_bytes;
  // Written as a sum to show where the bytes come from: an empty Maximus 2 block has 127, and
  // without its 26-byte Upload line but with values of 5, 6, 1 and 3 characters it has 127 - 26 +
  // 15 = 116.
  size_t size;
};

const std::vector<BlockCase>& BlockCases() {
  const Dialect two = Dialect::kMaximus2;
  const Dialect three = Dialect::kMaximus3;
  // Static, so the returned reference stays valid after the call. In the 8-bit case the literal is
  // split before the e, which would otherwise be read as one more digit of the hex escape.
  static const std::vector<BlockCase> cases = {
      {"empty values, Maximus 2", EmptyFileEntry(), two,
       "\r\n\r\nArea \r\n        FileAccess      \r\n\r\n        FileInfo        \r\n"
       "        Download        \r\n        Upload          \r\nEnd Area\r\n",
       127},
      {"empty values, Maximus 3", EmptyFileEntry(), three,
       "\r\n\r\nFileArea \r\n        ACS             \r\n\r\n        Desc            \r\n"
       "        Download        \r\n        Upload          \r\nEnd FileArea\r\n",
       135},
      {"60-character description", FileEntry("FILES", "Normal", kSixty, "\\Max\\File\\", "\\Up\\"),
       two,
       "\r\n\r\nArea FILES\r\n        FileAccess      Normal\r\n\r\n        FileInfo        " +
           kSixty +
           "\r\n        Download        \\Max\\File\\\r\n        Upload          \\Up\\\r\nEnd "
           "Area\r\n",
       127 + 5 + 6 + 60 + 10 + 4},
      {"access level with a slash", FileEntry("7", "Normal/1C", "Misc", "d:\\dl", "d:\\ul"), three,
       "\r\n\r\nFileArea 7\r\n        ACS             Normal/1C\r\n\r\n        Desc            "
       "Misc\r\n"
       "        Download        d:\\dl\r\n        Upload          d:\\ul\r\nEnd FileArea\r\n",
       135 + 1 + 9 + 4 + 5 + 5},
      {"8-bit characters",
       FileEntry("\x8e\x99", "Sysop",
                 "\xc9\xcd\xbb Gr\x81\xe1"
                 "e",
                 "", ""),
       two,
       "\r\n\r\nArea \x8e\x99\r\n        FileAccess      Sysop\r\n\r\n"
       "        FileInfo        \xc9\xcd\xbb Gr\x81\xe1"
       "e\r\n        Download        \r\n"
       "        Upload          \r\nEnd Area\r\n",
       127 + 2 + 5 + 9},
      {"no upload: no Upload line", FileEntry("FILES", "Normal", "x", "\\dl", std::nullopt), two,
       "\r\n\r\nArea FILES\r\n        FileAccess      Normal\r\n\r\n        FileInfo        x\r\n"
       "        Download        \\dl\r\nEnd Area\r\n",
       127 - 26 + 5 + 6 + 1 + 3},
      {"no description: neither its line nor the empty one before it",
       Without(FileEntry("7", "Normal", "", "/dl", std::nullopt), kInfoId), three,
       "\r\n\r\nFileArea 7\r\n        ACS             Normal\r\n        Download        /dl\r\n"
       "End FileArea\r\n",
       135 - 26 - 2 - 26 + 1 + 6 + 3},
  };
  return cases;
}

TEST(AreaBlockTest, BlockTextIsTheBytesAppended) {
  TempDir dir("varnock-block-");
  const std::string path = dir.Path("FILEAREA.CTL");
  for (const BlockCase& c : BlockCases()) {
    SCOPED_TRACE(c.name);
    const ControlKind& kind = FileAreas(c.dialect);
    EXPECT_EQ(BlockText(c.entry, kind, LineEnd::kCrLf), c.crlf_bytes);
    EXPECT_EQ(BlockText(c.entry, kind, LineEnd::kLf), ToLf(c.crlf_bytes));

    // The file of the round before has to go: the append must start a new file, where the line end
    // passed in is the one used.
    fs::remove(path);
    AppendLines(path, BlockLines(c.entry, kind), LineEnd::kCrLf);
    EXPECT_EQ(ReadBytes(path), c.crlf_bytes);
    EXPECT_EQ(fs::file_size(path), c.size);

    const std::string lf_file = "Area 0\nEnd Area\n";
    WriteBytes(path, lf_file);
    // The file already ends its lines with LF, and that wins over the kCrLf passed in; otherwise
    // the file would end up with mixed line ends.
    AppendLines(path, BlockLines(c.entry, kind), LineEnd::kCrLf);
    EXPECT_EQ(ReadBytes(path), lf_file + ToLf(c.crlf_bytes));
    // An LF block is shorter by one byte per line: the empty Maximus 2 block has 9 lines, so it
    // adds 127 - 9 = 118 bytes.
    const size_t crs = std::count(c.crlf_bytes.begin(), c.crlf_bytes.end(), '\r');
    EXPECT_EQ(fs::file_size(path), lf_file.size() + c.size - crs);
  }
}

TEST(AreaBlockTest, EveryKeywordInTheKindsOrderWithItsValueInColumn25) {
  for (const Dialect dialect : {Dialect::kMaximus2, Dialect::kMaximus3}) {
    const ControlKind& kind = FileAreas(dialect);
    SCOPED_TRACE(std::string(kind.header().word));
    AreaEntry entry;
    // Distinct values for the whole kind, so no line may be left out and a value on the wrong line
    // shows.
    for (KeywordId id = kNameKeyword; id < kind.size(); ++id) entry[id] = "v" + std::to_string(id);
    const std::vector<BlockLine> layout = BlockLayout(entry, kind);
    ASSERT_FALSE(layout.empty());
    EXPECT_EQ(layout.front().keyword, std::string(kind.header().word) + " ");
    // Addresses are compared, not text: the layout points at the entry's own strings, so the entry
    // has to outlive it.
    EXPECT_EQ(layout.front().value, &*entry[kNameKeyword]);
    EXPECT_EQ(layout.back().keyword, kind.end);
    EXPECT_EQ(layout.back().value, nullptr);
    size_t i = 1;
    for (KeywordId id = kNameKeyword + 1; id < kind.size(); ++id) {
      SCOPED_TRACE(std::string(kind[id].word));
      // Keeps one line in reserve, as the last one is the End line and belongs to no keyword.
      ASSERT_LT(i + 1, layout.size());
      if (kind[id].empty_line_before) {
        EXPECT_EQ(layout[i].keyword, "");
        EXPECT_EQ(layout[i].value, nullptr);
        ++i;
      }
      const BlockLine& line = layout[i++];
      // Eight blanks and the keyword padded to 16 make 24 characters: Desc is followed by 12
      // blanks, FileAccess by 6.
      EXPECT_EQ(line.keyword.size(), 24u);
      EXPECT_EQ(line.keyword.substr(0, 8), std::string(8, ' '));
      EXPECT_EQ(line.keyword.substr(8, kind[id].word.size()), kind[id].word);
      EXPECT_EQ(line.keyword.find_first_not_of(' ', 8 + kind[id].word.size()), std::string::npos);
      EXPECT_EQ(line.value, &*entry[id]);
    }
    // Just the End line may be left, so the layout holds no extra lines.
    EXPECT_EQ(i + 1, layout.size());
  }
}

}  // namespace
}  // namespace varnock
