/*
 * Checks the coloured or plain listing that WriteListing makes of a control file, byte for byte.
 * Listed sends a text through a LineReader of a chosen buffer size and an Output on a temporary
 * file, then reads the file back. The first tests compare that with listings written out by hand.
 * A larger one compares it with ModelListing, a second and simpler implementation, on generated
 * text from EverySortOfLine. Small buffers matter throughout, since a line's keyword, tabs and
 * line end may then be split between reads, and the listing must not change.
 */
#include "listing/list_text.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "areas/scanner.h"
#include "base/cp437.h"
#include "base/palette.h"
#include "support/config_values.h"
#include "support/temp_dir.h"

namespace varnock {
namespace {

// COLOUR1 is 1, ANSI 34.
Config Colours() {
  // Each class of line has a colour of its own here, so a line put in the wrong class shows up as
  // a wrong escape sequence.
  Config config;
  SetDistinctColours(config);
  return config;
}

// What WriteListing makes of text.
std::string Listed(const std::string& text, TextStyle style, size_t buffer_size = 7,
                   AreaKind kind = AreaKind::kFile) {
  TempDir dir("varnock-list-text-");
  const std::string path = dir.Path("out");
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // EXPECT and not ASSERT, which can't be used in a function that returns a value.
  EXPECT_GE(fd, 0);
  {
    // The block ends before the close, because the destructor of Output writes what is still
    // buffered and needs the descriptor open.
    Output out(fd, "out");
    LineReader lines = LineReader::FromString(text, buffer_size);
    WriteListing(lines, Colours(), style, out, kind);
  }
  close(fd);
  return ReadBytes(path).value_or("");
}

TEST(WriteListing, ClassifiesLinesWhateverTheirLengthAndLeadingBlanks) {
  const TextStyle colour = {true, true};
  const std::string blanks(100000, ' ');
  const std::string long_value(300000, 'v');
  // The keyword comes only after 100000 blanks, far past the buffer of 7, yet it decides the
  // colour that is written in front of those blanks.
  EXPECT_EQ(Listed(blanks + "Area FILES\r\n", colour), "\x1b[34m" + blanks + "Area FILES\x1b[0m\n");
  // The text ends in blanks without a line end; they are still a line, in the colour of plain
  // text, and get a line end in the listing.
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
  // Tabs go to the next multiple of 8, counted from the start of the line. "Barricade" ends at
  // column 9, so its tab gives 7 blanks up to 16; two blanks and a tab give 8 in all, not 10. A
  // keyword counts only as a whole word: "Areas" and "Barricade" are plain text.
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
      // Collected in the first round only, so that text holds each case once in all three rounds.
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
  // A is at column 8 and its tab fills 9 to 15; BC ends at 18 and the last tab still gives its 6
  // blanks. After 12345678 the column is a stop already, so the tab moves on by a full 8.
  EXPECT_EQ(Listed("\tA\tBC\t\r\n12345678\tX\n", plain),
            "        A       BC      \n"
            "12345678        X\n");
  EXPECT_EQ(Listed("\x1b\x7f\xdb", {false, true}), "←⌂█\n");
}

// The listing of text written the plainest way, to hold WriteListing to:
// the lines as LineReader reads them (CR LF, CR or LF ends one, NULs are no
// part of it, a Ctrl-Z ends the file), each in the colour of ListedClassOf
// of its text, a tab as blanks to the next stop of 8, any other byte that
// is not printable ASCII as its sign.
std::string ModelListing(std::string_view text, TextStyle style, AreaKind kind) {
  std::vector<std::string> lines;
  std::string line;
  bool in_line = false;
  for (size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    // What stands before the Ctrl-Z on its own line is still listed, by the check after the loop.
    if (c == '\x1a') break;
    if (c == '\r' || c == '\n') {
      lines.push_back(line);
      line.clear();
      in_line = false;
      // Only an LF directly after the CR belongs to it. LF CR ends two lines, and so does CR NUL
      // LF, the second of them empty.
      if (c == '\r' && at + 1 < text.size() && text[at + 1] == '\n') ++at;
      continue;
    }
    // Set for a NUL too: a last line of nothing but NULs is listed as an empty line, while a text
    // that ends with a line end gets no extra one.
    in_line = true;
    if (c != '\0') line += c;
  }
  if (in_line) lines.push_back(line);
  std::string listed;
  for (const std::string& each : lines) {
    if (style.colour) {
      const int colour = ColourOf(ListedClassOf(each, kind), Colours());
      listed += "\x1b[" + std::to_string(AnsiForeground(colour)) + "m";
    }
    size_t column = 0;
    for (const char c : each) {
      const auto byte = static_cast<uint8_t>(c);
      if (c == '\t') {
        // The blank comes before the test, so a tab at a stop gives 8 blanks, not none.
        do {
          listed += ' ';
        } while (++column % 8 != 0);
        continue;
      }
      if (c >= ' ' && c <= '~') {
        listed += c;
      } else if (style.utf8) {
        listed += Cp437Glyph(byte);
      } else {
        listed += AsciiStandIn(byte);
      }
      // A sign takes one column, however many bytes it has in UTF-8.
      ++column;
    }
    listed += style.colour ? "\x1b[0m\n" : "\n";
  }
  return listed;
}

// A control file of every sort of line, a few hundred KB of them: keywords
// of both dialects and of message areas in any case, after blanks and tabs,
// words cut by NULs or other control bytes, long words, lines of every
// length up to many buffers, tabs and signs in values, empty lines, every
// line end, and at the end a Ctrl-Z with text after it.
std::string EverySortOfLine(unsigned seed) {
  using namespace std::string_literals;
  // The s suffix keeps the NULs inside the words, which would otherwise end them. "\x7f" and
  // "\xdb" are apart from "Area" because A is a hex digit and would be read as part of the escape.
  const std::vector<std::string> words = {"Area",
                                          "FileArea",
                                          "filearea",
                                          "FileAccess",
                                          "ACS",
                                          "acs",
                                          "FileInfo",
                                          "Desc",
                                          "DESCRIPTION",
                                          "Download",
                                          "Upload",
                                          "UPLOAD",
                                          "End",
                                          "END",
                                          "end",
                                          "FileList",
                                          "Barricade",
                                          "MenuName",
                                          "Override",
                                          "Type",
                                          "App",
                                          "Application",
                                          "MsgArea",
                                          "Style",
                                          "Path",
                                          "Tag",
                                          "Origin",
                                          "Renum",
                                          "AttachPath",
                                          "Owner",
                                          "%",
                                          ";",
                                          "%FileArea",
                                          ";x",
                                          "Areas",
                                          "FileAreaX",
                                          "Ending",
                                          "FileDivisionBegin",
                                          std::string(15, 'w'),
                                          std::string(16, 'w'),
                                          std::string(40, 'w'),
                                          "Ar\0ea"s,
                                          "Area\0"s,
                                          "\0Area"s,
                                          "Are\x01a",
                                          "Area\x1b",
                                          "\x7f"
                                          "Area",
                                          "\xdb"
                                          "Area",
                                          ""};
  const std::vector<std::string> indents = {"",   "",    "",     " ",     "        ",
                                            "\t", " \t", "\t\t", "  \t ", std::string(40, ' ')};
  // Repeated entries are picked more often: CR LF and LF are 3 in 11 each.
  const std::vector<std::string> ends = {"\r\n", "\r\n", "\r\n",   "\n",      "\n",     "\n",
                                         "\r",   "\n\r", "\r\r\n", "\r\0\n"s, "\0\r\n"s};
  const std::string plain = "abcdefgh XYZ 0123456789\\:.-";
  const std::vector<std::string> odd = {"\t",   "\0"s,  "\x01", "\x1b", "\x7f",
                                        "\x80", "\xdb", "\xff", "  ",   "\t\t"};
  std::mt19937 random(seed);
  const auto pick = [&random](const auto& from) { return from[random() % from.size()]; };
  std::string text;
  while (text.size() < 300 * 1000) {
    text += pick(indents) + pick(words);
    if (random() % 5 != 0) {
      text += pick(std::vector<std::string>{" ", "\t", "   "});
      const size_t lengths[] = {0, 1, 7, 8, 9, 30, 100, 500, 511, 512, 513, 2000, 70000};
      // One value in 50 takes a length from the list, the rest 0 to 79. The 13 is the number of
      // entries in lengths and must change with it.
      const size_t length = random() % 50 == 0 ? lengths[random() % 13] : random() % 80;
      for (size_t i = 0; i < length; ++i) {
        // Some odd picks are two bytes, so a value can come out longer than length.
        text += random() % 40 == 0 ? pick(odd) : std::string(1, plain[random() % plain.size()]);
      }
    }
    text += pick(ends);
  }
  // The only Ctrl-Z in the text, since none of the lists above has one; an earlier one would hide
  // everything after it from the test.
  return text +
         "Area AFTER\r\n\x1a"
         "Area NOT LISTED\r\n";
}

// The whole lines that come straight from the buffer and those that come
// in pieces are listed alike, and as the plain model lists them.
TEST(WriteListing, ListsEverySortOfLineAsThePlainModelDoes) {
  for (const unsigned seed : {1u, 2u, 3u}) {
    const std::string text = EverySortOfLine(seed);
    for (const TextStyle style :
         {TextStyle{true, true}, TextStyle{true, false}, TextStyle{false, true}}) {
      for (const AreaKind kind : {AreaKind::kFile, AreaKind::kMessage}) {
        const std::string model = ModelListing(text, style, kind);
        for (const size_t buffer_size : {size_t{5}, size_t{4096}, LineReader::kDefaultBufferSize}) {
          SCOPED_TRACE(testing::Message()
                       << "seed " << seed << ", colour " << style.colour << ", utf8 " << style.utf8
                       << ", kind " << static_cast<int>(kind) << ", buffer " << buffer_size);
          const std::string listed = Listed(text, style, buffer_size, kind);
          // Sizes first, then a plain comparison: EXPECT_EQ on the strings would print hundreds of
          // KB when they differ.
          ASSERT_EQ(listed.size(), model.size());
          EXPECT_TRUE(listed == model);
        }
      }
    }
  }
}

TEST(WriteListing, ColoursByTheKeywordsOfTheKindListed) {
  const TextStyle colour = {true, true};
  const std::string text = "MsgArea M\r\n  Style Pvt\r\n  Download /d\r\nEnd MsgArea\r\n";
  EXPECT_EQ(Listed(text, colour, 7, AreaKind::kMessage),
            "\x1b[34mMsgArea M\x1b[0m\n\x1b[35m  Style Pvt\x1b[0m\n"
            "\x1b[97m  Download /d\x1b[0m\n\x1b[33mEnd MsgArea\x1b[0m\n");
  // Style is a keyword only for message areas and Download only for file areas, so the two swap
  // between colour and plain text; End MsgArea is coloured for both kinds.
  EXPECT_EQ(Listed(text, colour, 7, AreaKind::kFile),
            "\x1b[97mMsgArea M\x1b[0m\n\x1b[97m  Style Pvt\x1b[0m\n"
            "\x1b[31m  Download /d\x1b[0m\n\x1b[33mEnd MsgArea\x1b[0m\n");
}

}  // namespace
}  // namespace varnock
