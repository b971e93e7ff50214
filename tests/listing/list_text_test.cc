#include "listing/list_text.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>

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

TEST(WriteListing, ShowsTabsAsBlanksAndOtherBytesAsSigns) {
  const TextStyle plain = {false, false};
  EXPECT_EQ(Listed("\tA\tBC\t\r\n12345678\tX\n", plain), "        A       BC      \n"
                                                      "12345678        X\n");
  EXPECT_EQ(Listed("\x1b\x7f\xdb", {false, true}), "←⌂█\n");
}

}  // namespace
}  // namespace varnock
