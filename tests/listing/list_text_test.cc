#include "listing/list_text.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/config_values.h"
#include "support/temp_dir.h"

namespace varnock {
namespace {

// COLOUR1 is 1, ANSI 34.
Config Colours() {
  Config config;
  SetDistinctColours(config);
  return config;
}

// What WriteListing makes of text.
std::string Listed(const std::string& text, TextStyle style, size_t buffer_size = 7) {
  TempDir dir("varnock-list-text-");
  const std::string path = dir.Path("out");
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  EXPECT_GE(fd, 0);
  {
    Output out(fd, "out");
    LineReader lines = LineReader::FromString(text, buffer_size);
    WriteListing(lines, Colours(), style, out);
  }
  close(fd);
  return ReadBytes(path).value_or("");
}

TEST(WriteListing, ClassifiesLinesWhateverTheirLengthAndLeadingBlanks) {
  const TextStyle colour = {true, true};
  const std::string blanks(100000, ' ');
  const std::string long_value(300000, 'v');
  EXPECT_EQ(Listed(blanks + "Area FILES\r\n", colour),
            "\x1b[34m" + blanks + "Area FILES\x1b[0m\n");
  EXPECT_EQ(Listed("  Upload " + long_value + "\n" + blanks, colour),
            "\x1b[35m  Upload " + long_value + "\x1b[0m\n\x1b[97m" + blanks + "\x1b[0m\n");
  EXPECT_EQ(Listed("%x\r;y\rEND AREA\r", colour),
            "\x1b[90m%x\x1b[0m\n\x1b[90m;y\x1b[0m\n\x1b[33mEND AREA\x1b[0m\n");
}

// Lines of both dialects, indented with blanks and tabs, in their colours;
// every case alone and all of them in one text, read in pieces of any size.
TEST(WriteListing, ColoursBothDialectsAfterBlanksAndTabs) {
  struct Case {
    std::string line;
    std::string listed;
  };
  const std::vector<Case> cases = {
      {"Area FILES", "\x1b[34mArea FILES\x1b[0m\n"},
      {"FileArea FILES", "\x1b[34mFileArea FILES\x1b[0m\n"},
      {"\tfilearea\tX", "\x1b[34m        filearea        X\x1b[0m\n"},
      {"  FileAccess Normal", "\x1b[32m  FileAccess Normal\x1b[0m\n"},
      {"\tACS Normal", "\x1b[32m        ACS Normal\x1b[0m\n"},
      {"FileInfo Comics", "\x1b[36mFileInfo Comics\x1b[0m\n"},
      {"  \tDesc Comics", "\x1b[36m        Desc Comics\x1b[0m\n"},
      {"\t \tDescription x", "\x1b[36m                Description x\x1b[0m\n"},
      {"   \t\tDownload /d", "\x1b[31m                Download /d\x1b[0m\n"},
      {"         \tUpload /u", "\x1b[35m                Upload /u\x1b[0m\n"},
      {"End Area", "\x1b[33mEnd Area\x1b[0m\n"},
      {"\tEnd FileArea", "\x1b[33m        End FileArea\x1b[0m\n"},
      {"END", "\x1b[33mEND\x1b[0m\n"},
      {"\t; note\tx", "\x1b[90m        ; note  x\x1b[0m\n"},
      {" %FileArea X", "\x1b[90m %FileArea X\x1b[0m\n"},
      {"\tAreas", "\x1b[97m        Areas\x1b[0m\n"},
      {"Barricade\tx", "\x1b[97mBarricade       x\x1b[0m\n"},
      {"\t\t", "\x1b[97m                \x1b[0m\n"},
  };
  const TextStyle colour = {true, true};
  std::string text;
  std::string listed;
  for (const size_t buffer_size : {size_t{1}, size_t{5}, size_t{4096}}) {
    for (const Case& c : cases) {
      EXPECT_EQ(Listed(c.line + "\n", colour, buffer_size), c.listed)
          << testing::PrintToString(c.line) << " in pieces of " << buffer_size;
      if (buffer_size == 1) {
        text += c.line + "\r\n";
        listed += c.listed;
      }
    }
    EXPECT_EQ(Listed(text, colour, buffer_size), listed) << "in pieces of " << buffer_size;
  }
}

TEST(WriteListing, ShowsTabsAsBlanksAndOtherBytesAsSigns) {
  const TextStyle plain = {false, false};
  EXPECT_EQ(Listed("\tA\tBC\t\r\n12345678\tX\n", plain), "        A       BC      \n"
                                                      "12345678        X\n");
  EXPECT_EQ(Listed("\x1b\x7f\xdb", {false, true}), "←⌂█\n");
}

}  // namespace
}  // namespace varnock
