/*
 * Checks the scanner that cuts a control file into lines and area blocks as Maximus would read
 * them. A reader function feeds it bytes in pieces of limited size; Next hands out one line at a
 * time and the block function receives the blocks, while Run reads to the end for the blocks
 * alone. Lines carry byte ranges into the file, which the helpers recompute from the written cases
 * by a running offset. The larger tests repeat a scan with several read sizes, because the result
 * must not depend on where a read happens to end.
 */
#include "areas/scanner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/fatal_error.h"
#include "support/largest_allocation.h"

namespace varnock {
namespace {

using C = ScanClass;
using E = ScanEnd;

// A line as a case writes it: the file is its lines' texts with their
// line ends, one after another. value_at is where the value begins in the
// line's text.
struct Line {
  ScanClass line_class;
  std::string text;
  // kNone occurs at the end of the file, where no line end follows the text.
  ScanEnd end;
  // Empty for comments, empty lines and lines past the end; ExpectLines then leaves out the indent
  // and the word's range.
  std::string word;
  // Needed even when the value is empty, because an empty range has a position too: "  Download"
  // has its value at 10, the end of the line.
  size_t value_at;
  // Without trailing blanks, tabs or a comment; the text that Maximus stores can be longer and is
  // checked through the blocks.
  std::string value;
};

// A block as a case expects it; values lists the stored texts of the lines
// of its five values as "access=", "info=", "download=", "upload=" in that
// order.
struct Block {
  Dialect dialect;
  long header_line;
  // 0 when no End line closes the block.
  long end_line;
  // The open divisions and the area's name, joined by dots, as in "games.old.one".
  std::string full_name;
  // Each line from the header to the last one of the block, comments and empty lines included.
  std::vector<long> lines;
  std::vector<std::string> values;
};

std::string_view EndBytes(ScanEnd end) {
  return end == E::kCrLf ? "\r\n" : end == E::kLf ? "\n" : "";
}

// Builds the file from the same lines that are expected back, so text and offsets cannot disagree.
std::string FileOf(const std::vector<Line>& lines) {
  std::string text;
  for (const Line& line : lines) text += line.text + std::string(EndBytes(line.end));
  return text;
}

// Reads the text at most the given number of bytes at a time and keeps each line; blocks are
// collected only where a vector is given.
std::vector<ScannedLine> ScanLines(std::string_view text, size_t most,
                                   std::vector<ScannedBlock>* blocks = nullptr) {
  // Stays empty when no blocks are wanted, which the scanner has to accept.
  Scanner::BlockFn on_block;
  if (blocks) on_block = [blocks](const ScannedBlock& block) { blocks->push_back(block); };
  Scanner scanner(ReadFromString(text, most), on_block);
  std::vector<ScannedLine> lines;
  // One ScannedLine is reused for the whole file, so Next must reset what an earlier line left in
  // it. The copies are still asked for their Text after the scanner is gone.
  for (ScannedLine line; scanner.Next(line);) lines.push_back(line);
  return lines;
}

// The blocks of text as Run hands them over, read most bytes at a time.
std::vector<ScannedBlock> RunBlocks(std::string_view text, size_t most) {
  std::vector<ScannedBlock> blocks;
  Scanner scanner(ReadFromString(text, most),
                  [&blocks](const ScannedBlock& block) { blocks.push_back(block); });
  // Drives the scanner to the end by itself, so on_block is the only way out for the results.
  scanner.Run();
  return blocks;
}

void ExpectLines(const std::vector<ScannedLine>& got, const std::vector<Line>& want) {
  // Stops this helper only, not the test that called it, and keeps the loop from indexing past the
  // lines received.
  ASSERT_EQ(got.size(), want.size());
  // File offset at which the current line begins. "Area FILES" with CR LF covers the bytes 0 to
  // 10, and the next line begins at 12.
  uint64_t begin = 0;
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE("line " + std::to_string(i + 1));
    const ScannedLine& line = got[i];
    const Line& w = want[i];
    // A line without a word is searched for \x01 only to have something to look for; that result
    // is never compared, as the check below depends on the word.
    const uint64_t indent = w.text.find(w.word.empty() ? "\x01" : w.word);
    EXPECT_EQ(line.number, static_cast<long>(i + 1));
    EXPECT_EQ(line.line_class, w.line_class);
    EXPECT_EQ(line.bytes, (ByteRange{begin, begin + w.text.size()}));
    EXPECT_EQ(line.end, w.end);
    EXPECT_EQ(line.next, begin + w.text.size() + EndBytes(w.end).size());
    EXPECT_EQ(line.head, w.text);
    if (!w.word.empty()) {
      EXPECT_EQ(line.indent, (ByteRange{begin, begin + indent}));
      EXPECT_EQ(line.word, (ByteRange{begin + indent, begin + indent + w.word.size()}));
    }
    EXPECT_EQ(line.Text(line.word), w.word);
    // Compared as a range and as text, so the right characters found at a wrong place still fail.
    EXPECT_EQ(line.value, (ByteRange{begin + w.value_at, begin + w.value_at + w.value.size()}));
    EXPECT_EQ(line.Text(line.value), w.value);
    // Goes on from the scanner's own offset, so a wrong next, reported above, also shifts what is
    // expected of the lines after it.
    begin = line.next;
  }
}

// Lists a block's stored texts by keyword and not by line: all access texts come first, then info,
// download and upload. Two lines of one keyword stay in the order LinesOf gives.
std::vector<std::string> ValuesOf(const ScannedBlock& block) {
  std::vector<std::string> values;
  const char* const kinds[] = {"access=", "info=", "download=", "upload="};
  // The ids 1 to 4 stand for these four keywords in both dialects; kinds is indexed by id - 1.
  for (KeywordId id = 1; id <= 4; ++id) {
    for (const BlockValue& value : block.LinesOf(id)) values.push_back(kinds[id - 1] + value.text);
  }
  return values;
}

// Takes the scanned lines as well, since a block's byte range is checked against the offsets of
// its first and last line.
void ExpectBlocks(const std::vector<ScannedBlock>& got, const std::vector<Block>& want,
                  const std::vector<ScannedLine>& lines) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE("block " + std::to_string(i + 1));
    const ScannedBlock& block = got[i];
    EXPECT_EQ(block.dialect, want[i].dialect);
    EXPECT_EQ(block.header_line, want[i].header_line);
    EXPECT_EQ(block.end_line, want[i].end_line);
    EXPECT_EQ(block.FullName(), want[i].full_name);
    std::vector<long> numbers;
    // Goes by last_line and not end_line, which is 0 for a block that was never closed.
    for (long number = block.header_line; number <= block.last_line; ++number) {
      numbers.push_back(number);
    }
    EXPECT_EQ(numbers, want[i].lines);
    EXPECT_EQ(ValuesOf(block), want[i].values);
    // An empty list would mean that last_line lies before the header, and the line numbers below
    // would make no sensible indexes.
    ASSERT_FALSE(numbers.empty());
    EXPECT_EQ(block.header.line, block.header_line);
    // Line numbers begin at 1, hence the - 1. The range ends at next and so takes in the line end
    // of the last line.
    EXPECT_EQ(block.bytes, (ByteRange{lines[block.header_line - 1].bytes.begin,
                                      lines[block.last_line - 1].next}));
  }
}

// Each case gives the lines of a whole file and the blocks they form; the file's text is put
// together from the lines.
TEST(ScannerTest, SmallFilesWithTheirLinesAndBlocks) {
  struct Case {
    const char* name;
    std::vector<Line> lines;
    std::vector<Block> blocks;
  };
  const std::vector<Case> cases = {
      {"a Maximus 2 block, CR LF",
       {{C::kHeader, "Area FILES", E::kCrLf, "Area", 5, "FILES"},
        {C::kKeyword, "  FileAccess Normal", E::kCrLf, "FileAccess", 13, "Normal"},
        {C::kKeyword, "  FileInfo New files ; sorted", E::kCrLf, "FileInfo", 11, "New files"},
        {C::kKeyword, "  Download /", E::kCrLf, "Download", 11, "/"},
        {C::kKeyword, "  Upload /", E::kCrLf, "Upload", 9, "/"},
        {C::kEnd, "END AREA", E::kCrLf, "END", 4, "AREA"}},
       {{Dialect::kMaximus2,
         1,
         6,
         "FILES",
         {1, 2, 3, 4, 5, 6},
         {"access=Normal", "info=New files ", "download=/", "upload=/"}}}},
      {"a Maximus 3 block with comments, blanks and tabs",
       {{C::kComment, "% areas", E::kLf, "", 0, ""},
        {C::kEmpty, "", E::kLf, "", 0, ""},
        {C::kHeader, "FileArea\tGames\tto play", E::kLf, "FileArea", 9, "Games\tto play"},
        {C::kKeyword, "\tacs\tSysop  \t", E::kLf, "acs", 5, "Sysop"},
        {C::kKeyword, "  Desc 100% free", E::kLf, "Desc", 7, "100"},
        {C::kKeyword, "  Type CD", E::kLf, "Type", 7, "CD"},
        {C::kComment, "  ; a note", E::kLf, "", 2, ""},
        {C::kEmpty, "   \t", E::kLf, "", 4, ""},
        {C::kKeyword, "  Download", E::kLf, "Download", 10, ""},
        {C::kKeyword, "  Upload \t ;none", E::kLf, "Upload", 11, ""},
        {C::kEnd, "End FileArea", E::kLf, "End", 4, "FileArea"}},
       {{Dialect::kMaximus3,
         3,
         11,
         "Games",
         {3, 4, 5, 6, 7, 8, 9, 10, 11},
         {"access=Sysop  \t", "info=100", "download=", "upload="}}}},
      {"divisions",
       {{C::kDivisionBegin, "FileDivisionBegin games", E::kLf, "FileDivisionBegin", 18, "games"},
        {C::kDivisionBegin, "filedivisionbegin old ; x", E::kLf, "filedivisionbegin", 18,
         "old ; x"},
        {C::kHeader, "FileArea one", E::kLf, "FileArea", 9, "one"},
        {C::kEnd, "End", E::kLf, "End", 3, ""},
        {C::kDivisionEnd, "FileDivisionEnd", E::kLf, "FileDivisionEnd", 15, ""},
        {C::kHeader, "FileArea two", E::kLf, "FileArea", 9, "two"},
        {C::kEnd, "End FileArea", E::kLf, "End", 4, "FileArea"},
        {C::kDivisionEnd, "FileDivisionEnd", E::kLf, "FileDivisionEnd", 15, ""},
        {C::kDivisionEnd, "FileDivisionEnd", E::kLf, "FileDivisionEnd", 15, ""},
        {C::kHeader, "FileArea three", E::kLf, "FileArea", 9, "three"},
        {C::kEnd, "End", E::kNone, "End", 3, ""}},
       {{Dialect::kMaximus3, 3, 4, "games.old.one", {3, 4}, {}},
        {Dialect::kMaximus3, 6, 7, "games.two", {6, 7}, {}},
        {Dialect::kMaximus3, 10, 11, "three", {10, 11}, {}}}},
      {"a header inside an open block is an unknown statement, and any End closes it",
       {{C::kHeader, "Area A", E::kLf, "Area", 5, "A"},
        {C::kKeyword, "  Download /a", E::kLf, "Download", 11, "/a"},
        {C::kEmpty, "", E::kLf, "", 0, ""},
        {C::kOther, "FileArea B", E::kLf, "FileArea", 9, "B"},
        {C::kKeyword, "  Download /b", E::kLf, "Download", 11, "/b"},
        {C::kEnd, "  End Whatever", E::kLf, "End", 6, "Whatever"},
        {C::kOther, "  Upload /c", E::kNone, "Upload", 9, "/c"}},
       {{Dialect::kMaximus2, 1, 6, "A", {1, 2, 3, 4, 5, 6}, {"download=/a", "download=/b"}}}},
      {"a block without End runs to the end of the file",
       {{C::kHeader, "FileArea A", E::kLf, "FileArea", 9, "A"},
        {C::kKeyword, "  Upload /a", E::kLf, "Upload", 9, "/a"},
        {C::kOther, "Area B", E::kLf, "Area", 5, "B"}},
       {{Dialect::kMaximus3, 1, 0, "A", {1, 2, 3}, {"upload=/a"}}}},
      {"Maximus 3: a lone CR and Ctrl-Z stay in the line; a NUL ends what it reads of it",
       {{C::kHeader, "FileArea X\rY Z", E::kLf, "FileArea", 9, "X\rY Z"},
        {C::kKeyword, std::string("  ACS No\0rmal", 13), E::kCrLf, "ACS", 6, "No"},
        {C::kOther, "\x1a", E::kLf, "\x1a", 1, ""},
        {C::kOther, "\r", E::kCrLf, "\r", 1, ""},
        {C::kEnd, "End FileArea\x1a", E::kNone, "End", 4, "FileArea\x1a"}},
       {{Dialect::kMaximus3, 1, 5, "X\rY", {1, 2, 3, 4, 5}, {"access=No"}}}},
      {"Maximus 2, the dialect of the first header, stops at the first Ctrl-Z",
       {{C::kHeader, "Area X", E::kLf, "Area", 5, "X"},
        {C::kKeyword, "  FileAccess No\x1arm", E::kCrLf, "FileAccess", 13, "No"},
        {C::kPastEnd, "End Area", E::kNone, "", 0, ""}},
       {{Dialect::kMaximus2, 1, 0, "X", {1, 2}, {"access=No"}}}},
      {"lines outside a block",
       {{C::kOther, "Download /", E::kLf, "Download", 9, "/"},
        {C::kOther, "End Area", E::kLf, "End", 4, "Area"},
        {C::kDivisionEnd, "FileDivisionEnd", E::kLf, "FileDivisionEnd", 15, ""},
        {C::kOther, "ACS Normal", E::kCrLf, "ACS", 4, "Normal"},
        {C::kEmpty, "", E::kCrLf, "", 0, ""},
        {C::kHeader, "Area", E::kLf, "Area", 4, ""},
        {C::kOther, "  ACS Normal", E::kLf, "ACS", 6, "Normal"}},
       {{Dialect::kMaximus2, 6, 0, "", {6, 7}, {}}}},
      {"an empty file", {}, {}},
  };
  for (const Case& c : cases) {
    const std::string text = FileOf(c.lines);
    // The reference from a plain ScanBlocks call, against which each read size is compared.
    const std::vector<ScannedBlock> whole = ScanBlocks(text);
    // Reads of one byte split every CR LF pair and every word. text.size() + 1 allows the whole
    // file in one read and is still above zero for the empty file.
    for (const size_t most : {size_t{1}, size_t{2}, size_t{3}, size_t{7}, text.size() + 1}) {
      SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(most) + " bytes a read");
      std::vector<ScannedBlock> blocks;
      const std::vector<ScannedLine> lines = ScanLines(text, most, &blocks);
      ExpectLines(lines, c.lines);
      ExpectBlocks(blocks, c.blocks, lines);
      EXPECT_EQ(blocks, whole);
      EXPECT_EQ(RunBlocks(text, most), blocks);  // read to the end without lines
      EXPECT_EQ(ScanLines(text, most), lines);   // the same without blocks kept
    }
  }
}

// Inside a block only the keywords of its dialect count: ACS and Desc in an Area block have no
// keyword id, nor has FileInfo in a FileArea block.
TEST(ScannerTest, KeywordsAreReadInTheOpenBlocksDialect) {
  struct Case {
    std::string text;
    // Number of the line in text that the case is about, counted from 1.
    long line;
    KeywordId keyword;
    Dialect dialect;
  };
  const KeywordId none = kNoKeyword;
  // Outside a block the word itself can decide: FileAccess is reported as Maximus 2, the other
  // lines here as Maximus 3. In the last case End has closed the Maximus 2 block, so Desc has its
  // id 2 again.
  const std::vector<Case> cases = {
      {"Download /\n", 1, 3, Dialect::kMaximus3},
      {"FileAccess x\n", 1, 1, Dialect::kMaximus2},
      {"End Area\n", 1, none, Dialect::kMaximus3},
      {"Colour 3\n", 1, none, Dialect::kMaximus3},
      {"Area A\n  ACS x\n", 2, none, Dialect::kMaximus2},
      {"Area A\n  Desc x\n", 2, none, Dialect::kMaximus2},
      {"FileArea A\n  FileInfo x\n", 2, none, Dialect::kMaximus3},
      {"FileArea A\n  Description x\n", 2, 2, Dialect::kMaximus3},
      {"FileArea A\n  Area B\n", 2, none, Dialect::kMaximus3},
      {"Area A\nEnd\nDesc x\n", 3, 2, Dialect::kMaximus3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::vector<ScannedLine> lines = ScanLines(c.text, c.text.size());
    // Guards the index below; a scan that lost lines ends the test here.
    ASSERT_GE(lines.size(), static_cast<size_t>(c.line));
    EXPECT_EQ(lines[c.line - 1].keyword, c.keyword);
    EXPECT_EQ(lines[c.line - 1].dialect, c.dialect);
  }
}

// What a line's statement is, as Maximus reads it: where it stops, its
// words, and the value it stores.
TEST(ScannerTest, StatementsAsMaximusReadsThem) {
  struct Case {
    std::string name;
    std::string text;  // a file; the case's line is its last
    ScanClass line_class;
    // Why the reading of the line ended: at its end, at a NUL, at a comment, or because the piece
    // was full.
    ReadStop stop;
    std::string word;
    std::vector<std::string> args;
    std::string value;
    // What Maximus keeps, against the trimmed value above. An access level stores its trailing
    // blanks and tabs, while a directory loses trailing blanks only up to the last tab: "files/c/
    // \t  " is stored as "files/c/ \t".
    std::string stored;
    // True when the comment mark directly follows a word, as in "100% sure", where it may have
    // been meant as text.
    bool glued;
  };
  // Opens a block, so that the line after it is read by the rules for block lines. Cases without
  // it test a line at the top level.
  const std::string in = "FileArea A\n";
  // A piece counts from the start of the line. "  Desc " takes 7 of the 119 characters and leaves
  // 112 for the value; "FileArea " takes 9 of 254 and leaves 245. Strings with a NUL inside are
  // given their length, since a plain literal would end at the NUL.
  const std::vector<Case> cases = {
      {"a NUL ends the line",
       in + std::string("  Down\0load /bbs/files/", 23),
       C::kOther,
       ReadStop::kNul,
       "Down",
       {},
       "",
       "",
       false},
      {"a NUL cuts the value",
       in + std::string("  Download /bbs\0/files/", 23),
       C::kKeyword,
       ReadStop::kNul,
       "Download",
       {"/bbs"},
       "/bbs",
       "/bbs",
       false},
      {"a comment after a blank",
       in + "  Desc Games  % comment",
       C::kKeyword,
       ReadStop::kComment,
       "Desc",
       {"Games"},
       "Games",
       "Games  ",
       false},
      {"a comment glued to a word",
       in + "  Desc 100% sure",
       C::kKeyword,
       ReadStop::kComment,
       "Desc",
       {"100"},
       "100",
       "100",
       true},
      {"a comment glued to the keyword",
       in + "  ACS;x",
       C::kKeyword,
       ReadStop::kComment,
       "ACS",
       {},
       "",
       "",
       true},
      {"an access level keeps its blanks",
       in + "  ACS Normal \t ",
       C::kKeyword,
       ReadStop::kLineEnd,
       "ACS",
       {"Normal"},
       "Normal",
       "Normal \t ",
       false},
      {"a directory keeps its tabs, not its blanks",
       in + "  Upload files/c/ \t  ",
       C::kKeyword,
       ReadStop::kLineEnd,
       "Upload",
       {"files/c/"},
       "files/c/",
       "files/c/ \t",
       false},
      {"a directory of blanks only",
       in + "  Download   ",
       C::kKeyword,
       ReadStop::kLineEnd,
       "Download",
       {},
       "",
       "",
       false},
      {"the words of a Type line",
       in + "  Type Slow\tCD  Hidden",
       C::kKeyword,
       ReadStop::kLineEnd,
       "Type",
       {"Slow", "CD", "Hidden"},
       "Slow\tCD  Hidden",
       "Slow\tCD  Hidden",
       false},
      {"a header keeps ';' and '%'",
       "FileArea Games;x %y",
       C::kHeader,
       ReadStop::kLineEnd,
       "FileArea",
       {"Games;x", "%y"},
       "Games;x %y",
       "Games;x %y",
       false},
      {"a top-level line of punctuation first",
       "# FileArea X",
       C::kComment,
       ReadStop::kLineEnd,
       "",
       {},
       "",
       "",
       false},
      {"a top-level dash", "  -FileArea X", C::kComment, ReadStop::kLineEnd, "", {}, "", "", false},
      {"'#' in a block is no comment",
       in + "  #ACS x",
       C::kOther,
       ReadStop::kLineEnd,
       "#ACS",
       {"x"},
       "x",
       "x",
       false},
      {"a block line is read in pieces of 119",
       in + "  Desc " + std::string(200, 'd'),
       C::kKeyword,
       ReadStop::kPiece,
       "Desc",
       {std::string(112, 'd')},
       std::string(112, 'd'),
       std::string(112, 'd'),
       false},
      {"a header is read in pieces of 254",
       "FileArea " + std::string(300, 'n'),
       C::kHeader,
       ReadStop::kPiece,
       "FileArea",
       {std::string(245, 'n')},
       std::string(245, 'n'),
       std::string(245, 'n'),
       false},
      {"a byte-order mark is part of the first word",
       "\xEF\xBB\xBF"
       "FileArea A",
       C::kOther,
       ReadStop::kLineEnd,
       "\xEF\xBB\xBF"
       "FileArea",
       {"A"},
       "A",
       "A",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Reads of 5 bytes make words, comment marks and pieces run across the borders of reads.
    const std::vector<ScannedLine> lines = ScanLines(c.text, 5);
    ASSERT_FALSE(lines.empty());
    const ScannedLine& line = lines.back();
    EXPECT_EQ(line.line_class, c.line_class);
    EXPECT_EQ(line.stop, c.stop);
    EXPECT_EQ(line.Text(line.word), c.word);
    std::vector<std::string> args;
    // The arguments are byte ranges too, turned into text through the line they belong to.
    for (const ByteRange& arg : line.args) args.emplace_back(line.Text(arg));
    EXPECT_EQ(args, c.args);
    EXPECT_EQ(line.Text(line.value), c.value);
    EXPECT_EQ(line.Text(line.stored), c.stored);
    EXPECT_EQ(line.comment_glued, c.glued);
  }
}

TEST(ScannerTest, ANulEndedKeywordIsNoLineOfTheBlock) {
  const std::string text = std::string("FileArea A\n  Down\0load /bbs/files/\nEnd\n", 38);
  const std::vector<ScannedBlock> blocks = ScanBlocks(text);
  ASSERT_EQ(blocks.size(), 1u);
  // The id 3 is Download. The NUL leaves only "Down", which is no keyword, so nothing is stored
  // for it.
  EXPECT_TRUE(blocks[0].LinesOf(3).empty());
  EXPECT_EQ(blocks[0].end_line, 3);
}

// Compares the two dialects on a Ctrl-Z in a value, then on one in the first header.
TEST(ScannerTest, Maximus2StopsAtTheFirstCtrlZ) {
  const std::string text = "Area A\n  Download /a\x1a/b\nEnd Area\nArea B\nEnd Area\n";
  std::vector<ScannedLine> lines;
  std::vector<ScannedBlock> blocks;
  // The options name the dialect to assume, but a header found in the file can overrule it, as the
  // later checks show.
  Scanner scanner = Scanner::FromString(text, [&](ScannedBlock& block) { blocks.push_back(block); },
                                        {Dialect::kMaximus2});
  for (ScannedLine line; scanner.Next(line);) lines.push_back(line);
  // The lines behind the Ctrl-Z are still handed out, so a caller sees the whole file; they are
  // only marked kPastEnd.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[1].stop, ReadStop::kCtrlZ);
  EXPECT_EQ(lines[1].Text(lines[1].value), "/a");
  for (size_t i = 2; i < lines.size(); ++i) EXPECT_EQ(lines[i].line_class, C::kPastEnd) << i;
  // Area B lies behind the stop and forms no block, and Area A never sees its End.
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0].end_line, 0);
  ASSERT_EQ(blocks[0].LinesOf(3).size(), 1u);
  EXPECT_EQ(blocks[0].LinesOf(3)[0].text, "/a");
  // So it does where its first header is Maximus 2's, whatever was asked.
  EXPECT_EQ(ScanBlocks(text, {Dialect::kMaximus3}), blocks);
  // Maximus 3 reads on.
  const std::string three = "FileArea A\n  Download /a\x1a/b\nEnd\nFileArea B\nEnd\n";
  // Asked for as Maximus 2, but FileArea is a Maximus 3 header, so the Ctrl-Z is an ordinary
  // character and stays in the value.
  const std::vector<ScannedBlock> read_on = ScanBlocks(three, {Dialect::kMaximus2});
  ASSERT_EQ(read_on.size(), 2u);
  EXPECT_EQ(read_on[0].LinesOf(3)[0].text, "/a\x1a/b");
  // Also where the Ctrl-Z stands on the first header's own line.
  const std::string on_header = "FileArea A\x1a\n  Download /a\nEnd\n";
  // The stop cannot be decided before the header's word is known: the Ctrl-Z comes on the same
  // line, and the assumed dialect alone would end the file there.
  const std::vector<ScannedBlock> header_read_on = ScanBlocks(on_header, {Dialect::kMaximus2});
  EXPECT_EQ(header_read_on, ScanBlocks(on_header, {Dialect::kMaximus3}));
  ASSERT_EQ(header_read_on.size(), 1u);
  EXPECT_EQ(header_read_on[0].end_line, 3);
  EXPECT_EQ(header_read_on[0].name, "A\x1a");
}

TEST(ScannerTest, LinesLongerThanTheHeadHaveExactRanges) {
  const std::string name(6000, 'n');
  const std::string desc(9000, 'd');
  // The header line ends in 13 more characters and CR LF, the Desc line in 5 more and CR LF. The
  // third line has so many blanks that its word lies beyond the head that is kept.
  const std::string text = "FileArea " + name + " more \t; note\r\n  Desc " + desc + " x  \t\r\n" +
                           std::string(kScanHeadBytes + 5, ' ') + "Upload /\n";
  for (const size_t most : {size_t{1000}, size_t{70000}}) {
    SCOPED_TRACE(most);
    std::vector<ScannedBlock> blocks;
    const std::vector<ScannedLine> lines = ScanLines(text, most, &blocks);
    ASSERT_EQ(lines.size(), 3u);
    const ScannedLine& header = lines[0];
    EXPECT_EQ(header.line_class, ScanClass::kHeader);
    // The header begins at offset 0, so the piece ends at kTopPiece itself, although the name runs
    // on for thousands of bytes.
    EXPECT_EQ(header.value, (ByteRange{9, kTopPiece}));
    // The full length is counted even though only a piece is read: 9 + 6000 + 13 = 6022, without
    // the CR LF.
    EXPECT_EQ(header.bytes.end, 9 + name.size() + 13);
    EXPECT_EQ(header.head, text.substr(0, kScanHeadBytes));
    EXPECT_EQ(header.stop, ReadStop::kPiece);
    const ScannedLine& info = lines[1];
    EXPECT_EQ(info.end, ScanEnd::kCrLf);
    // Offsets on this line start from header.next; 7 is the length of "  Desc ".
    EXPECT_EQ(info.value, (ByteRange{header.next + 7, header.next + kBlockPiece}));
    EXPECT_EQ(info.bytes.end, header.next + 7 + desc.size() + 5);
    const ScannedLine& upload = lines[2];
    EXPECT_EQ(upload.line_class, ScanClass::kEmpty);  // the word lies past the piece read
    EXPECT_EQ(upload.stop, ReadStop::kPiece);
    ASSERT_EQ(blocks.size(), 1u);
    // "FileArea " uses up 9 characters of the piece and the name gets the rest.
    EXPECT_EQ(blocks[0].name, name.substr(0, kTopPiece - 9));
    ASSERT_EQ(blocks[0].LinesOf(2).size(), 1u);
    EXPECT_EQ(blocks[0].LinesOf(2)[0].text.size(), kBlockPiece - 7);
  }
}

TEST(ScannerTest, AHugeLineStreamsThroughBoundedMemory) {
  // 4 MiB, or 4194304 bytes, so the limit checked at the end is 4194304 / 32 = 131072 bytes for a
  // single allocation.
  const size_t huge = size_t{4} << 20;
  const std::string text = "FileArea A\n  Desc " + std::string(huge, 'x') + "\nEnd\n";
  // Created after text, whose own buffer would exceed the limit if it were counted.
  const LargestAllocation allocation;
  std::vector<ScannedBlock> blocks;
  // The reader may hand over the whole text in one call, so the bound has to come from the scanner
  // and not from small reads.
  const std::vector<ScannedLine> lines = ScanLines(text, text.size(), &blocks);
  ASSERT_EQ(lines.size(), 3u);
  // The length is that of the whole line, while the value below holds only what fits in the first
  // piece.
  EXPECT_EQ(lines[1].length(), huge + 7);
  EXPECT_EQ(lines[1].value.size(), kBlockPiece - 7);
  EXPECT_EQ(lines[2].line_class, ScanClass::kEnd);
  EXPECT_LT(allocation.bytes(), huge / 32);
}

TEST(ScannerTest, AReadErrorReachesTheCaller) {
  // Built outside the try block, so the constructor must not read yet: an error thrown there would
  // miss the catch below.
  Scanner scanner([](char*, size_t) -> size_t { throw FatalError(error::kDeviceIo); });
  ScannedLine line;
  try {
    scanner.Next(line);
    // Reached only if Next returns normally, which would mean that the error was swallowed or
    // taken for the end of the file.
    ADD_FAILURE() << "no error";
  } catch (const FatalError& e) {
    EXPECT_EQ(e.number(), error::kDeviceIo);
  }
}

// A default view has no data pointer at all; under the sanitizers a copy
// from it, even of no bytes, stops the test.
TEST(ScannerTest, AnEmptyViewWithoutDataScansAsAnEmptyFile) {
  EXPECT_TRUE(ScanBlocks(std::string_view()).empty());
  // The text serves as a mark: a read of no bytes has to leave the buffer as it was.
  char buffer[8] = "unset";
  // A return of 0 is how the reader reports that nothing is left.
  EXPECT_EQ(ReadFromString(std::string_view())(buffer, sizeof buffer), 0u);
  EXPECT_STREQ(buffer, "unset");
}

}  // namespace
}  // namespace varnock
