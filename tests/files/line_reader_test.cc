/*
 * Feeds LineReader from strings and from counting callbacks and checks the lines it cuts, whether
 * it noticed a CR LF, and how far it reads its source. One table of inputs runs through every
 * reading helper below, each with a fresh reader, and through several buffer sizes. The ways of
 * reading must therefore agree on the same lines wherever a buffer happens to end. The last tests
 * supply the source themselves to see when it is asked for more.
 */
#include "files/line_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace varnock {
namespace {

using Lines = std::vector<std::string>;

struct LinesCase {
  std::string name;
  std::string input;
  Lines lines;
};

// The rules behind the table: LF, CR and CR LF each end one line, a NUL is dropped from the text,
// and Ctrl-Z ends the input wherever it stands. Text after the last line end is a line too.
std::vector<LinesCase> LinesCases() {
  using namespace std::string_literals;
  const std::string long_line(1 << 20, 'x');
  // A dropped NUL still counts as a byte. In "a\r\0\nb" it stands between CR and LF, so the LF
  // ends an empty line of its own; after "abc\n" two NULs open a line that ends up empty. A Ctrl-Z
  // right after a line end opens none. The s suffix is needed wherever a literal holds a NUL.
  return {
      {"empty file", "", {}},
      {"only LF", "\n", {""}},
      {"only CR", "\r", {""}},
      {"only CR LF", "\r\n", {""}},
      {"no final line end", "abc", {"abc"}},
      {"a long last line without a line end", "a\r\n" + long_line, {"a", long_line}},
      {"CR LF", "abc\r\ndef\r\n", {"abc", "def"}},
      {"CR alone", "abc\rdef\r", {"abc", "def"}},
      {"LF alone", "abc\ndef\n", {"abc", "def"}},
      {"mixed line ends", "a\r\nb\rc\nd", {"a", "b", "c", "d"}},
      {"LF CR is two line ends", "a\n\rb", {"a", "", "b"}},
      {"CR CR LF LF", "\r\r\n\n", {"", "", ""}},
      {"empty lines between", "a\r\n\r\n\r\nb\r\n", {"a", "", "", "b"}},
      {"NUL inside a line", "a\0b\0\r\nc"s, {"ab", "c"}},
      {"NULs alone at the end form a line", "abc\n\0\0"s, {"abc", ""}},
      {"a single NUL", "\0"s, {""}},
      {"NUL parts CR from LF", "a\r\0\nb"s, {"a", "", "b"}},
      {"Ctrl-Z in the middle", "abc\r\ndef\x1aghi\r\n", {"abc", "def"}},
      {"Ctrl-Z after a line end", "abc\r\n\x1a\r\nmore", {"abc"}},
      {"Ctrl-Z after a CR", "abc\r\x1a\n", {"abc"}},
      {"Ctrl-Z at the start",
       "\x1a"
       "abc\r\n",
       {}},
      {"Ctrl-Z after a NUL", "abc\n\0\x1a"s, {"abc", ""}},
      {"other bytes kept", "\x01\t\x1b[2J\xff \r\n", {"\x01\t\x1b[2J\xff "}},
      {"line of 1 MB", long_line + "\r\nend", {long_line, "end"}},
      // Bytes are looked at eight at a time for these: past the first eight too.
      {"line ends after whole words",
       "0123456789abcdef\r\n0123456789abcdefg\n01234567\r",
       {"0123456789abcdef", "0123456789abcdefg", "01234567"}},
      {"NUL and Ctrl-Z in long lines",
       "0123456789a\0bcdefghijklmnop\x1aqrs"s,
       {"0123456789abcdefghijklmnop"}},
      {"other control bytes in long lines",
       "0123456789\x01\x1b\t\x1f"
       "abcdefghij\r\n",
       {"0123456789\x01\x1b\t\x1f"
        "abcdefghij"}},
  };
}

// Reads all lines, asking AtEnd before each line as the callers do.
Lines ReadWithAtEnd(LineReader& reader) {
  Lines lines;
  std::string line;
  while (!reader.AtEnd()) {
    EXPECT_TRUE(reader.ReadLine(line)) << "AtEnd was false but no line came";
    lines.push_back(line);
  }
  return lines;
}

// Relies on the return value alone, without AtEnd, so it shows that ReadLine finds the end by
// itself.
Lines ReadUntilFalse(LineReader& reader) {
  Lines lines;
  std::string line;
  while (reader.ReadLine(line)) lines.push_back(line);
  return lines;
}

// The lines put together from pieces of at most max bytes.
Lines ReadInPieces(LineReader& reader, size_t max) {
  Lines lines;
  std::string line;
  std::string piece;
  bool ends_line = false;
  while (reader.ReadPiece(piece, max, ends_line)) {
    // A piece may be shorter than max, and even empty when it only brings the end of a line, but
    // it may not be longer.
    EXPECT_LE(piece.size(), max);
    line += piece;
    if (!ends_line) continue;
    lines.push_back(line);
    line.clear();
  }
  // The last line must arrive with ends_line set even when the input has no line end there;
  // otherwise its text would be left over here.
  EXPECT_TRUE(line.empty()) << "a line without its end: " << line.substr(0, 20);
  return lines;
}

// The lines put together from the views of ReadView.
Lines ReadInViews(LineReader& reader) {
  Lines lines;
  std::string line;
  std::string_view piece;
  bool ends_line = false;
  while (reader.ReadView(piece, ends_line)) {
    // The text is copied before the next call, so nothing here depends on how long a view stays
    // valid.
    line += piece;
    if (!ends_line) continue;
    lines.push_back(line);
    line.clear();
  }
  EXPECT_TRUE(line.empty()) << "a line without its end: " << line.substr(0, 20);
  return lines;
}

// The lines as a reader of its own takes them from Ahead: each whole line
// there (ended by LF, CR LF, or a CR with another byte after it, and no
// Ctrl-Z in it; its NULs are no part of it), then a line from ReadView
// where none is, and so on.
Lines ReadAhead(LineReader& reader) {
  Lines lines;
  std::string line;
  bool in_line = false;
  for (;;) {
    // After a view that did not end its line, the reader stands in the middle of one. What lies
    // ahead is then no whole line, so ReadView goes on until the line is finished.
    if (!in_line) {
      const std::string_view ahead = reader.Ahead();
      size_t taken = 0;
      bool crlf = false;
      for (size_t at = 0; at < ahead.size(); ++at) {
        const char c = ahead[at];
        if (c == '\x1a') break;
        // A CR as the last byte ahead is undecided, since an LF may come with the next fill. It is
        // left to ReadView, which can fetch more.
        if (c == '\n' || (c == '\r' && at + 1 < ahead.size())) {
          const bool pair = c == '\r' && ahead[at + 1] == '\n';
          crlf = crlf || pair;
          at += pair;
          // For "ab\r\nc" the CR is found at 2 and at moves to 3, so the length is 3 - 0 - 1 = 2
          // and the text "ab". The next line then starts at 4.
          std::string text(ahead.substr(taken, at - taken - pair));
          // NULs are removed from the copy only; they still count in the number of bytes skipped.
          std::erase(text, '\0');
          lines.push_back(text);
          taken = at + 1;
        } else if (c == '\r') {
          break;
        }
      }
      // The bytes were taken without the reader looking at them, so it has to be told whether a CR
      // LF was among them. saw_crlf() would otherwise stay false for such lines.
      reader.Skip(taken, crlf);
      // Looks ahead again as long as whole lines were found. With none taken the loop must go
      // through ReadView, or it would ask for the same bytes forever.
      if (taken > 0) continue;
    }
    std::string_view piece;
    bool ends_line = false;
    if (!reader.ReadView(piece, ends_line)) break;
    line += piece;
    in_line = !ends_line;
    if (in_line) continue;
    lines.push_back(line);
    line.clear();
  }
  return lines;
}

// The parameter is the size of the reader's buffer.
class LineReaderTest : public testing::TestWithParam<size_t> {};

TEST_P(LineReaderTest, GivesTheLinesOfEachInput) {
  for (const LinesCase& c : LinesCases()) {
    SCOPED_TRACE(c.name);
    LineReader by_at_end = LineReader::FromString(c.input, GetParam());
    EXPECT_EQ(ReadWithAtEnd(by_at_end), c.lines);
    // A read past the end must return false and also clear the caller's string. Asking again must
    // not change the answer.
    std::string line = "stale";
    EXPECT_FALSE(by_at_end.ReadLine(line));
    EXPECT_EQ(line, "");
    EXPECT_TRUE(by_at_end.AtEnd());

    LineReader by_read = LineReader::FromString(c.input, GetParam());
    EXPECT_EQ(ReadUntilFalse(by_read), c.lines);
    EXPECT_TRUE(by_read.AtEnd());

    // SIZE_MAX: a piece as long as the whole line, as ReadLine asks for.
    for (const size_t max : {size_t{1}, size_t{2}, size_t{5}, size_t{4096}, SIZE_MAX}) {
      LineReader by_piece = LineReader::FromString(c.input, GetParam());
      EXPECT_EQ(ReadInPieces(by_piece, max), c.lines) << "pieces of " << max;
    }

    LineReader by_view = LineReader::FromString(c.input, GetParam());
    EXPECT_EQ(ReadInViews(by_view), c.lines) << "views";
    EXPECT_TRUE(by_view.AtEnd());
    LineReader by_ahead = LineReader::FromString(c.input, GetParam());
    EXPECT_EQ(ReadAhead(by_ahead), c.lines) << "ahead";
    EXPECT_TRUE(by_ahead.AtEnd());
  }
}

TEST(LineReaderCrLfTest, TellsWhetherALineEndedInCrLf) {
  struct Case {
    std::string input;
    bool crlf;
  };
  // Only an LF directly after a CR counts: not LF CR, not a pair with a NUL between, and not a
  // pair behind a Ctrl-Z, which is no longer part of the text.
  const std::vector<Case> cases = {
      {"a\nb\n", false},    {"a\rb\r", false},
      {"a\n\rb", false},    {std::string("a\r\0\nb", 5), false},
      {"a\nb\r\n", true},   {"\r\n", true},
      {"a\x1a\r\n", false},
  };
  for (const Case& c : cases) {
    // With three bytes the longer inputs do not fit into the buffer at once, so the flag must
    // survive a refill.
    for (const size_t buffer_size : {size_t{3}, LineReader::kDefaultBufferSize}) {
      LineReader reader = LineReader::FromString(c.input, buffer_size);
      ReadUntilFalse(reader);
      EXPECT_EQ(reader.saw_crlf(), c.crlf) << testing::PrintToString(c.input);
      LineReader by_view = LineReader::FromString(c.input, buffer_size);
      ReadInViews(by_view);
      EXPECT_EQ(by_view.saw_crlf(), c.crlf) << testing::PrintToString(c.input) << " by views";
      LineReader by_ahead = LineReader::FromString(c.input, buffer_size);
      ReadAhead(by_ahead);
      EXPECT_EQ(by_ahead.saw_crlf(), c.crlf) << testing::PrintToString(c.input) << " ahead";
    }
  }
}

// A buffer of one byte splits every CR LF; 2, 3 and 7 move the boundary to other places in the
// inputs.
INSTANTIATE_TEST_SUITE_P(BufferSizes, LineReaderTest,
                         testing::Values(1, 2, 3, 7, LineReader::kDefaultBufferSize),
                         [](const testing::TestParamInfo<size_t>& buffer) {
                           // GoogleTest allows only letters, digits and underscores in these
                           // names, which gives for example "Buffer7".
                           return "Buffer" + std::to_string(buffer.param);
                         });

TEST(LineReaderZeroBufferTest, ZeroBufferSizeStillReads) {
  // A buffer of no bytes could never take anything in, so the reader has to work with some size of
  // its own.
  LineReader reader = LineReader::FromString("ab\r\ncd", 0);
  EXPECT_EQ(ReadUntilFalse(reader), (Lines{"ab", "cd"}));
}

struct EndCase {
  std::string name;
  std::string data;
};

// Once the physical end or a Ctrl-Z is seen, the source is not read again
// (a terminal or a growing file would otherwise be read on).
TEST(LineReaderEndTest, NoReadAfterTheEndIsKnown) {
  for (const EndCase& c :
       std::vector<EndCase>{{"physical end", "a\r\n"}, {"Ctrl-Z", "a\r\n\x1a"}}) {
    SCOPED_TRACE(c.name);
    size_t offset = 0;
    bool ended = false;
    // The buffer of one byte makes each call of the source deliver one byte. "a\r\n" takes three
    // calls and a fourth that returns 0; with a Ctrl-Z the fourth call delivers it and is already
    // the last one allowed.
    LineReader reader(
        [&](char* buf, size_t size) -> size_t {
          EXPECT_FALSE(ended) << "read again after the end";
          if (offset == c.data.size()) {
            ended = true;
            return 0;
          }
          const size_t count = std::min(size, c.data.size() - offset);
          std::memcpy(buf, c.data.data() + offset, count);
          offset += count;
          if (c.data[offset - 1] == '\x1a') ended = true;
          return count;
        },
        1);
    EXPECT_EQ(ReadWithAtEnd(reader), Lines{"a"});
    std::string line;
    // These calls come after the end is known, and the callback would report a failure if they
    // reached the source.
    EXPECT_FALSE(reader.ReadLine(line));
    EXPECT_TRUE(reader.AtEnd());
  }
}

TEST(LineReaderEndTest, ReadsNoFurtherThanTheLineNeeds) {
  // A line read must not wait for data beyond its own line end (a pipe or
  // a growing file would otherwise hold it up).
  const std::string data = "first\nsecond\n";
  size_t offset = 0;
  LineReader reader(
      [&](char* buf, size_t size) -> size_t {
        const size_t count = std::min(size, data.size() - offset);
        std::memcpy(buf, data.data() + offset, count);
        offset += count;
        return count;
      },
      1);
  std::string line;
  ASSERT_TRUE(reader.ReadLine(line));
  EXPECT_EQ(line, "first");
  // "first" and its LF are six bytes. As the source gives one byte a call, offset is exactly what
  // the reader asked for, and a seventh would mean it looked into the next line.
  EXPECT_EQ(offset, 6u);
}

}  // namespace
}  // namespace varnock
