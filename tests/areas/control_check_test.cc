/*
 * Runs the texts of whole control files, of file areas and of message areas, through
 * CheckControlFile and compares what it reports with lists written by hand. Small builders put
 * together blocks of a known number of lines, so an expected line number follows from the text.
 * The file fixture gathers the findings as Seen values and tallies them against the counts
 * returned. The message fixture derives from it, makes the directories its areas name and repeats
 * its cases for both MAXVERs and both ways of choosing the kind. Reads of 3 bytes beside whole
 * reads show that no result hangs on where a read ends.
 */
#include "areas/control_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "base/fatal_error.h"
#include "files/input_file.h"
#include "support/config_values.h"
#include "support/largest_allocation.h"
#include "support/temp_dir.h"

namespace varnock {
namespace {

using C = FindingCode;

// A finding as a case expects it: where, what, how grave, and where the
// case gives them the values it names (the words, the lines, the counts).
struct Seen {
  // Counted from 1. A finding about a block as a whole, such as a missing End or a missing
  // Download line, has the line of the block's header. P, W and Check fill this struct by
  // position, so a field added or moved here has to be followed in all of them.
  long line;
  FindingCode code;
  Severity severity = Severity::kProblem;
  // None means that the case does not care about the values. An empty list is something else: it
  // asks for a finding that names nothing. So P(4, C::kTooFewWords) accepts whatever was named,
  // while P(4, C::kTooFewWords, {"2"}) accepts that one value.
  std::optional<std::vector<std::string>> values;
  std::string message;  // of a finding found, for the failure's output only
  // P and W leave this at file areas. Tests of message areas change it afterwards,
  // ExpectMessageFindings for a whole list and TheFirstBlockTellsTheKindOfAFile for single
  // findings, since one file there can give findings of both kinds.
  AreaKind area_kind = AreaKind::kFile;

  // EXPECT_EQ on two lists applies this element by element, so the order of the findings counts
  // too: the same findings in another order fail. The message is left out, which lets a message be
  // reworded without touching the expected lists.
  bool operator==(const Seen& other) const {
    // One side without values is enough for a match. The relation is therefore not transitive: a P
    // without values equals two findings whose values differ from each other. That suits comparing
    // expected with found, but not sorting findings or dropping duplicates.
    const bool values_match = !values || !other.values || *values == *other.values;
    return line == other.line && code == other.code && severity == other.severity && values_match &&
           area_kind == other.area_kind;
  }
};

// GoogleTest finds this function through the namespace of Seen, so the two must stay together;
// without it a failure would show the bytes of the struct. The common case is left unsaid: a
// problem in file areas prints just its line and code, and a warning or a message area adds a
// word.
void PrintTo(const Seen& seen, std::ostream* os) {
  *os << '{' << seen.line << ", code " << static_cast<int>(seen.code)
      << (seen.severity == Severity::kWarning ? ", warning" : "")
      << (seen.area_kind == AreaKind::kMessage ? ", message areas" : "");
  if (seen.values) {
    for (const std::string& value : *seen.values) *os << ", \"" << value << '"';
  }
  // Expected findings are made with an empty message, and Check demands one of each finding it
  // receives. So in a failure's output the text behind the colon tells the found findings from the
  // expected ones.
  if (!seen.message.empty()) *os << ": " << seen.message;
  *os << '}';
}

using Findings = std::vector<Seen>;

// A problem and a warning, with or without the values they name.
Seen P(long line, FindingCode code) { return {line, code, Severity::kProblem, std::nullopt, ""}; }
// The values are set here even if the list is empty, so this form asks for exactly these values in
// this order, where the form without a list accepts any.
Seen P(long line, FindingCode code, std::vector<std::string> values) {
  return {line, code, Severity::kProblem, std::move(values), ""};
}
Seen W(long line, FindingCode code) { return {line, code, Severity::kWarning, std::nullopt, ""}; }
Seen W(long line, FindingCode code, std::vector<std::string> values) {
  return {line, code, Severity::kWarning, std::move(values), ""};
}

// Reads of any size: the whole of a test's text at once.
constexpr size_t kWhole = SIZE_MAX;

// Built from a count and a character, because a string made from the literal "\0" would end at
// that NUL and be empty. Adding this constant is how the cases get a NUL into the middle of a
// text.
const std::string kNul(1, '\0');
// Kept as a constant of its own so that the escape ends where it should: written into one literal
// with the text behind it, as in "\x1aColour", the C would be taken for a further hex digit. The
// same holds for the last byte of kBom in front of "Area".
const std::string kZ = "\x1a";
const std::string kBom = "\xEF\xBB\xBF";

// A block of each dialect with no problem but its name's.
std::string Good2(const std::string& name) {
  return "Area " + name + "\n  FileAccess Normal\n  Download /\n  Upload /\nEnd Area\n";
}
// The same five lines in the same order as the Maximus 2 block, so that one list of expected line
// numbers serves both dialects.
std::string Good3(const std::string& name) {
  return "FileArea " + name + "\n  ACS Normal\n  Download /\n  Upload /\nEnd FileArea\n";
}
std::string Good(int maxver, const std::string& name) {
  return maxver == 2 ? Good2(name) : Good3(name);
}

const char kBody2[] = "  FileAccess Normal\n  Download /\n  Upload /\n";
const char kBody3[] = "  ACS Normal\n  Download /\n  Upload /\n";

// An area A of dialect maxver with body as its lines, from line 2.
std::string Block(int maxver, const std::string& body) {
  // The body has to bring its own last LF, or the End line would become part of the body's last
  // line. An empty body is allowed and gives a header directly followed by its End.
  return maxver == 2 ? "Area A\n" + body + "End Area\n" : "FileArea A\n" + body + "End FileArea\n";
}
std::string AccessWord(int maxver) { return maxver == 2 ? "FileAccess" : "ACS"; }
// The two words differ in length, so tests that need a line of an exact length take info.size()
// off the wanted length instead of writing a count per dialect.
std::string InfoWord(int maxver) { return maxver == 2 ? "FileInfo" : "Desc"; }
// An area A whose access and download lines are good, with line as its
// line 4.
std::string WithLine(int maxver, const std::string& line) {
  return Block(maxver, "  " + AccessWord(maxver) + " Normal\n  Download /\n" + line + "\n");
}

// A file of one dialect and the findings of its check.
struct FileCase {
  // Goes into the trace of a failure. It need not be unique: "CR LF" names a case of each dialect,
  // and the trace adds MAXVER to tell them apart.
  std::string fault;
  // The version the check is told to expect, which is not necessarily the dialect the text is
  // written in; several cases are about the two being different.
  int maxver;
  std::string text;
  Findings findings;
};

// GoogleTest makes a new fixture object for each test, so each test has its own temporary
// directory and nothing one test creates is seen by another. Relative message paths in a text are
// looked for below that directory.
class ControlCheckTest : public testing::Test {
 protected:
  // The version is an argument and not a member, so that one test can check the same text or
  // directory as both versions.
  Config ConfigFor(int maxver) const { return SystemIn(dir_.path(), maxver); }

  // The findings of what read gives; the counts returned must tally with
  // them, and each must have a line and a message.
  // kind: as CheckControlFile takes it, none for the kind of the first
  // header or division line.
  Findings Check(const Scanner::ReadFn& read, int maxver,
                 std::optional<AreaKind> kind = AreaKind::kFile) const {
    Findings findings;
    // The callback runs while the check is going on, so the list is complete once the counts come
    // back, and the tally below must not be made earlier.
    const CheckCounts counts =
        CheckControlFile(read, ControlFileOf(ConfigFor(maxver)), kind, [&](const Finding& f) {
          // An expectation and not an assertion: a finding with a bad line or an empty message is
          // reported, yet still joins the list, so the comparison in the test shows it among the
          // others.
          EXPECT_GE(f.line, 1);
          EXPECT_FALSE(MessageOf(f).empty());
          // The values are filled in for each finding found. Whether they are compared is thus
          // decided by the expected side alone, through P or W with or without a list.
          findings.push_back({f.line, f.code, f.severity, f.values, MessageOf(f), f.area_kind});
        });
    CheckCounts tally;
    for (const Seen& finding : findings) {
      // Both arms are members of one type, so the conditional gives the member itself and the
      // increment changes tally. Whatever is not a warning counts as a problem; a third severity
      // would need its own place here.
      ++(finding.severity == Severity::kWarning ? tally.warnings : tally.problems);
    }
    // Makes the counts a second, independent account of the run: a finding counted but not handed
    // over, or handed over and counted under the other severity, fails here even if the test looks
    // at the list alone.
    EXPECT_EQ(counts, tally);
    return findings;
  }

  // text read at most most bytes at a time.
  Findings Check(const std::string& text, int maxver, size_t most,
                 std::optional<AreaKind> kind = AreaKind::kFile) const {
    return Check(ReadFromString(text, most), maxver, kind);
  }

  // Each case's text, read whole and in pieces of 3 bytes.
  void ExpectFindings(const std::vector<FileCase>& cases) const {
    for (const FileCase& c : cases) {
      // At 3 bytes a read, the word FileArea at the start of a text arrives as "Fil", "eAr" and
      // "ea" with the byte behind it, and a CR can end one read while its LF begins the next. The
      // expected findings are the same list for both sizes, so state carried from one read to the
      // next is tested by each case.
      for (const size_t buffer_size : {size_t{3}, kWhole}) {
        SCOPED_TRACE(c.fault + ", MAXVER " + std::to_string(c.maxver) + ", buffer " +
                     std::to_string(buffer_size));
        EXPECT_EQ(Check(c.text, c.maxver, buffer_size), c.findings);
      }
    }
  }

  TempDir dir_{"varnock-check-"};
};

TEST_F(ControlCheckTest, CleanFilesOfEitherDialectHaveNoFindings) {
  // Written with CR LF throughout, which Maximus 2 takes without a finding. The last area's name
  // has 63 characters, the longest that is not reported: one more gives kNameLong. The comment
  // characters that begin lines outside a block are all tried, and inside one the two that work
  // there.
  const std::string maximus2 =
      "% FILEAREA.CTL\r\n; Area X is a comment\r\n# and\r\n* so\r\n- is this\r\n\r\n"
      "AREA one\r\n\tfileaccess\tNormal\r\n  FileInfo  Files: new and old  \r\n\r\n"
      "  ; a comment in the block\r\n  % and another\r\n  DOWNLOAD / ; the root\r\n"
      "  upload\t/  \r\nEND AREA\r\n"
      "Area two\r\n  FileAccess Sysop/1\r\n  FileInfo Games % to play\r\n  Download /\r\n"
      "  Upload /\r\nEnd\r\n"
      "Area " +
      std::string(63, 'x') + "\r\n" + kBody2 + "End Area\r\n";
  // Written with LF alone, because a CR LF is a finding in Maximus 3. The last header is "FileArea
  // three", 14 characters, and 240 blanks: 254 together, the longest line outside a block that is
  // not reported. The two nested divisions are closed by End lines of different case, and a bare
  // "end" closes the second area.
  const std::string maximus3 =
      "% FILEAREA.CTL\n#! not a statement\nFileDivisionBegin games;x what it holds\n"
      "  filedivisionbegin old\n"
      "FileArea one\n  ACS Normal\n  Desc Files % new\n  Barricade MAIN bar.lst\n"
      "  FileList files.bbs\n  Type CD hidden FreeTime\n  Type\n  MenuName FILE MYFILE\n"
      "  Override FILE file_area Sysop F\n  override file FILE_TAG normal|worthy\n  App x y\n"
      "  Application\n  Download /\n  Upload /\nEnd FileArea\nFileDivisionEnd\nFILEDIVISIONEND\n"
      "filearea two;x\n\tacs\tSysop|Worthy\n  description Files  \n  download /  \n  upload /\n"
      "end\n"
      "FileArea three" +
      std::string(240, ' ') + "\n" + kBody3 + "End FileArea\n";
  for (const size_t buffer_size : {size_t{3}, kWhole}) {
    EXPECT_EQ(Check(maximus2, 2, buffer_size), Findings{});
    EXPECT_EQ(Check(maximus3, 3, buffer_size), Findings{});
  }
}

TEST_F(ControlCheckTest, TheStructureOfBlocksAndDivisions) {
  // One character short of the 63 that count in a name. With "1" and "2" added, two names of 63
  // characters differ in their last one and are different areas.
  const std::string n62(62, 'N');
  // With "1" and "2" added, two names of 64 characters differ just behind the part that counts.
  // Both are reported as long, and the second also as used before, with the first one's line as
  // the value.
  const std::string n63(63, 'N');
  std::vector<FileCase> cases;
  for (const int maxver : {2, 3}) {
    const std::string body = maxver == 2 ? kBody2 : kBody3;
    const std::string header = maxver == 2 ? "Area" : "FileArea";
    const std::vector<FileCase> each = {
        // A header inside an open block is an unknown statement; the lines
        // after it are the open area's, and its name is no area's.
        {"no End before the next header",
         maxver,
         header + " A\n" + body + Good(maxver, "B") + Good(maxver, "B"),
         {P(5, C::kHeaderInArea, {header, "1"})}},
        {"the lines after it are the open area's",
         maxver,
         header + " A\n  " + AccessWord(maxver) + " Normal\n  Upload /\n" + header +
             " B\n  Download /\nEnd\n",
         {P(4, C::kHeaderInArea, {header, "1"})}},
        {"no End before the end of the file", maxver, header + " A\n" + body, {P(1, C::kNoEnd)}},
        {"no End, lines missing",
         maxver,
         header + " A\n",
         {P(1, C::kNoEnd), W(1, C::kMissingLine), P(1, C::kMissingLine)}},
        {"End outside an area", maxver, "End\n" + Good(maxver, "A") + "end area\n",
         maxver == 2 ? Findings{P(1, C::kEndOutsideArea), P(7, C::kEndOutsideArea)}
                     : Findings{P(1, C::kEndOutsideArea),
                                P(7, C::kForeignKeyword, {"end area", "2", "3", "3"}),
                                P(7, C::kEndOutsideArea)}},
        {"lines a block needs",
         maxver,
         header + " A\n  " + InfoWord(maxver) + " Files\nEnd\n",
         {W(1, C::kMissingLine), P(1, C::kMissingLine)}},
        // A line ends at its first NUL: its keyword is another one.
        {"a NUL in a keyword", maxver,
         header + " A\n  " + AccessWord(maxver) + " Normal\n  Down" + kNul +
             "load /bbs/files/\n  Upload /\nEnd\n",
         maxver == 2
             ? Findings{P(3, C::kNul), P(1, C::kMissingLine)}
             : Findings{P(3, C::kNul), P(3, C::kUnknownInArea, {"Down"}), P(1, C::kMissingLine)}},
        // Names.
        {"a point in the name", maxver, Good(maxver, "MAX.FILES"), {P(1, C::kNamePoint)}},
        {"a blank in the name", maxver, Good(maxver, "NEW AREA"), {P(1, C::kNameBlank)}},
        {"areas without a name",
         maxver,
         Good(maxver, "") + Good(maxver, ""),
         {P(1, C::kNameEmpty), P(6, C::kNameEmpty)}},
        {"a name used three times",
         maxver,
         Good(maxver, "A") + Good(maxver, "B") + Good(maxver, "a") + Good(maxver, "A"),
         {P(11, C::kNameUsedBefore, {"1"}), P(16, C::kNameUsedBefore, {"1"})}},
        {"names alike in 63 characters",
         maxver,
         Good(maxver, n63 + "1") + Good(maxver, n63 + "2"),
         {P(1, C::kNameLong), P(6, C::kNameLong), P(6, C::kNameUsedBefore, {"1"})}},
        {"names that differ in the 63rd character",
         maxver,
         Good(maxver, n62 + "1") + Good(maxver, n62 + "2"),
         {}},
        // ";" and "%" begin no comment outside a block: they are the name's.
        {"a ';' in a name",
         maxver,
         Good(maxver, "Games;x") + Good(maxver, "Games") + Good(maxver, "GAMES;X y"),
         {P(11, C::kNameBlank), P(11, C::kNameUsedBefore, {"1"})}},
        // Keywords Maximus 3 does not know; Maximus 2 is checked for its
        // structure only.
        {"unknown in an area", maxver, Block(maxver, body + "  Colour 3\n"),
         maxver == 2 ? Findings{} : Findings{P(5, C::kUnknownInArea, {"Colour"})}},
        {"unknown outside an area", maxver,
         "Colour 3\n" + Good(maxver, "A") + "  " + AccessWord(maxver) + " Normal\n",
         maxver == 2 ? Findings{}
                     : Findings{P(1, C::kUnknownOutsideArea, {"Colour"}),
                                P(7, C::kUnknownOutsideArea, {"ACS"})}},
    };
    cases.insert(cases.end(), each.begin(), each.end());
  }
  const std::vector<FileCase> one = {
      // A file is read in the dialect of its first block: a MAXVER that
      // differs is said once, at that block.
      {"Maximus 2 keywords",
       3,
       "Area A\n  FileAccess Normal\n  fileinfo Files\n  Download /\n  Upload /\nEnd Area\n",
       {P(1, C::kDialectOfFile, {"3", "2"})}},
      {"Maximus 3 keywords",
       2,
       "FileArea A\n  ACS Normal\n  Desc Files\n  Download /\n  Upload /\nEND FILEAREA\n",
       {P(1, C::kDialectOfFile, {"2", "3"})}},
      // A block of the other dialect after the first is one Maximus rejects.
      {"a second block of the other dialect",
       3,
       Good2("A") + Good3("B"),
       {P(1, C::kDialectOfFile, {"3", "2"}), P(6, C::kForeignToBlocks, {"FileArea", "3", "3", "2"}),
        P(7, C::kForeignToBlocks, {"ACS", "3", "3", "2"}),
        P(10, C::kForeignToBlocks, {"End FileArea", "3", "3", "2"})}},
      {"a division begun before a first block of the other dialect",
       2,
       "FileDivisionBegin D\n" + Good3("A"),
       {P(2, C::kDialectOfFile, {"2", "3"}), P(1, C::kDivisionOpen)}},
      {"a second block of the other dialect, MAXVER its own",
       2,
       Good2("A") + Good3("B"),
       {P(6, C::kForeignKeyword, {"FileArea", "3", "2", "2"}),
        P(7, C::kForeignKeyword, {"ACS", "3", "2", "2"}),
        P(10, C::kForeignKeyword, {"End FileArea", "3", "2", "2"})}},
      {"a Maximus 3 access line",
       2,
       Block(2, "  ACS Normal\n  Download /\n"),
       {P(2, C::kForeignKeyword, {"ACS", "3", "2", "2"})}},
      {"a Maximus 2 access line keeps its blanks",
       3,
       Block(3, "  FileAccess Normal  \n  Download /\n"),
       {P(2, C::kForeignKeyword), P(2, C::kValueTrailingBlanks)}},
      {"Maximus 3 keywords in a Maximus 2 block",
       3,
       "Area A\n  ACS Normal \n  Type Sloww\n  Download /\nEnd\n",
       {P(1, C::kDialectOfFile, {"3", "2"}), P(2, C::kForeignToBlocks, {"ACS", "3", "3", "2"}),
        P(2, C::kValueTrailingBlanks), P(3, C::kForeignToBlocks, {"Type", "3", "3", "2"}),
        P(3, C::kUnknownWord, {"Sloww"})}},
      {"a Maximus 3 keyword of its own",
       2,
       WithLine(2, "  Type CD"),
       {P(4, C::kForeignKeyword, {"Type", "3", "2", "2"})}},
      // Any End line ends the block.
      {"End Area ends a Maximus 3 block",
       3,
       "FileArea A\n" + std::string(kBody3) + "End Area\n" + Good3("B"),
       {P(5, C::kForeignKeyword, {"End Area", "2", "3", "3"})}},
      {"End and any word",
       3,
       "FileArea A\n" + std::string(kBody3) + "END whatever\n" + Good3("B"),
       {}},
      {"a division in an area",
       3,
       "FileArea A\n  FileDivisionBegin D\n" + std::string(kBody3) + "End FileArea\n",
       {P(2, C::kUnknownInArea, {"FileDivisionBegin"})}},
      {"a long unknown word",
       3,
       std::string(70, 'k') + "\n",
       {P(1, C::kUnknownOutsideArea, {std::string(70, 'k')})}},
      // Divisions.
      {"division end without a begin", 3, "FileDivisionEnd\n", {P(1, C::kDivisionEndAlone)}},
      {"division end without a begin", 2, "FileDivisionEnd\n", {P(1, C::kNoAreaBlock)}},
      {"one more division end",
       3,
       "FileDivisionBegin D\nFileDivisionEnd\nFileDivisionEnd\n",
       {P(3, C::kDivisionEndAlone)}},
      // Maximus calls an area of a division DIVISION.NAME: one name in two
      // divisions is two areas, twice in one division is one.
      {"one name in two divisions",
       3,
       "FileDivisionBegin D1\n" + Good3("A") + "FileDivisionEnd\nFileDivisionBegin D2\n" +
           Good3("a") + "FileDivisionEnd\n" + Good3("A"),
       {}},
      {"one name twice in a division",
       3,
       "FileDivisionBegin D1\n" + Good3("A") + Good3("a") + "FileDivisionEnd\n",
       {P(7, C::kNameUsedBefore, {"2"})}},
      {"a division's name: its first word, ';' in it",
       3,
       "FileDivisionBegin D;x more words\n" + Good3("A") +
           "FileDivisionEnd\nFileDivisionBegin d;X\n" + Good3("a") + "FileDivisionEnd\n" +
           "FileDivisionBegin D\n" + Good3("a") + "FileDivisionEnd\n",
       {P(9, C::kNameUsedBefore, {"2"})}},
      {"Maximus 2 has no divisions",
       2,
       "FileDivisionBegin D1\n" + Good2("A") + "FileDivisionEnd\nFileDivisionBegin D2\n" +
           Good2("a") + "FileDivisionBegin D3\n",
       {P(9, C::kNameUsedBefore, {"2"})}},
      {"a division prefix and a name of 120 characters",
       3,
       "FileDivisionBegin " + std::string(60, 'D') + "\n" + Good3(std::string(59, 'n')) +
           Good3(std::string(58, 'm')) + "FileDivisionEnd\n",
       {P(2, C::kDivisionNameLong, {"120"})}},
      {"division left open", 3, "FileDivisionBegin D\n" + Good3("A"), {P(1, C::kDivisionOpen)}},
      {"outer division left open",
       3,
       "FileDivisionBegin D\nFileDivisionBegin E\n" + Good3("A") + "FileDivisionEnd\n",
       {P(1, C::kDivisionOpen)}},
      {"two divisions left open",
       3,
       "FileDivisionEnd\nFileDivisionBegin D\n" + Good3("A") + "FileDivisionBegin E\n",
       {P(1, C::kDivisionEndAlone), P(2, C::kDivisionsOpen, {"2"})}},
      // Maximus 2: text that is no control file.
      {"no area block", 2, "% notes\nColour 3\nmore\n", {P(2, C::kNoAreaBlock)}},
      {"comments only", 2, "% notes\n\n; more\n", {}},
      {"empty", 2, "", {}},
      {"no area block", 3, "Colour 3\n", {P(1, C::kUnknownOutsideArea)}},
  };
  cases.insert(cases.end(), one.begin(), one.end());
  // The cases run in one go behind both lists; a failure names its case through the trace, so the
  // place in the vector does not matter and cases can be added anywhere.
  ExpectFindings(cases);
}

// Each keyword's line by its row's rules, in each dialect that has it: what
// Maximus stores for it, or for its absence.
TEST_F(ControlCheckTest, EachKeywordLineByItsRules) {
  std::vector<FileCase> cases;
  for (const int maxver : {2, 3}) {
    const std::string access = "  " + AccessWord(maxver);
    const std::string info = "  " + InfoWord(maxver);
    // Severity follows what the line is for: without an access line the finding is a warning,
    // without a Download line a problem. A blank in front of a comment belongs to the value, so
    // "Normal % level" has trailing blanks for an access level, while for a directory the same
    // blanks are dropped. A comment character directly behind a word, as in "Normal;x", is
    // reported itself, since the value is cut there.
    const std::vector<FileCase> each = {
        // An access level: empty lets every caller in; blanks it keeps, or
        // a name no class has, let nobody in.
        {"no access line", maxver, Block(maxver, "  Download /\n"), {W(1, C::kMissingLine)}},
        {"access alone", maxver, WithLine(maxver, access), {W(4, C::kEmptyValue)}},
        {"access and blanks", maxver, WithLine(maxver, access + " \t "), {W(4, C::kEmptyValue)}},
        {"access and a comment",
         maxver,
         WithLine(maxver, access + " ; none"),
         {W(4, C::kEmptyValue)}},
        {"access of two words",
         maxver,
         WithLine(maxver, access + " Normal Sysop"),
         {P(4, C::kAccessBlank)}},
        {"access and blanks behind it",
         maxver,
         WithLine(maxver, access + " Normal  "),
         {P(4, C::kValueTrailingBlanks)}},
        {"access and a tab behind it",
         maxver,
         WithLine(maxver, access + " Normal\t"),
         {P(4, C::kValueTrailingBlanks)}},
        {"access, a blank and a comment",
         maxver,
         WithLine(maxver, access + " Normal % level"),
         {P(4, C::kValueTrailingBlanks)}},
        {"access cut by a comment",
         maxver,
         WithLine(maxver, access + " Normal;x"),
         {P(4, C::kCommentCharacter, {";"})}},
        {"an unknown access level",
         maxver,
         WithLine(maxver, access + " Nomral|Sysop"),
         {W(4, C::kAccessUnknown, {"Nomral"})}},
        {"a NUL in an access level",
         maxver,
         WithLine(maxver, access + " Nor" + kNul + "mal"),
         {P(4, C::kNul), W(4, C::kAccessUnknown, {"Nor"})}},
        // A description keeps its blanks, and its comment is a comment.
        {"no description line", maxver, WithLine(maxver, ""), {}},
        {"description alone", maxver, WithLine(maxver, info), {}},
        {"description and a comment", maxver, WithLine(maxver, info + " Games % comment"), {}},
        {"description and blanks", maxver, WithLine(maxver, info + " Games \t"), {}},
        {"description cut by a comment",
         maxver,
         WithLine(maxver, info + " 100% sure"),
         {P(4, C::kCommentCharacter, {"%"})}},
        // Download and Upload: a directory, its trailing blanks dropped.
        {"no Download line",
         maxver,
         Block(maxver, access + " Normal\n  Upload /\n"),
         {P(1, C::kMissingLine)}},
        {"Download alone", maxver, WithLine(maxver, "  Download"), {P(4, C::kEmptyValue)}},
        {"Download and blanks", maxver, WithLine(maxver, "  Download \t"), {P(4, C::kOnlyBlanks)}},
        {"Download and a comment",
         maxver,
         WithLine(maxver, "  Download ; none"),
         {P(4, C::kOnlyBlanks)}},
        {"Download and blanks behind it", maxver, WithLine(maxver, "  Download /  "), {}},
        {"Download and a tab behind it",
         maxver,
         WithLine(maxver, "  Download / \t "),
         {P(4, C::kPathTab)}},
        {"Download cut by a comment",
         maxver,
         WithLine(maxver, "  Download /;x"),
         {P(4, C::kCommentCharacter, {";"})}},
        {"a Download not there",
         maxver,
         WithLine(maxver, "  Download /no-such-dir-varnock"),
         {W(4, C::kDirectoryMissing)}},
        {"no Upload line", maxver, Block(maxver, access + " Normal\n  Download /\n"), {}},
        {"Upload alone", maxver, WithLine(maxver, "  Upload"), {}},
        {"Upload and blanks", maxver, WithLine(maxver, "  Upload  "), {P(4, C::kOnlyBlanks)}},
        {"Upload and a tab behind it",
         maxver,
         WithLine(maxver, "  Upload /\t"),
         {P(4, C::kPathTab)}},
        {"an Upload with a backslash not there",
         maxver,
         WithLine(maxver, "  Upload c:\\no-such-dir-varnock"),
         {W(4, C::kDirectoryMissing)}},
    };
    cases.insert(cases.end(), each.begin(), each.end());
  }
  // With a backslash in it, a path is converted: "C:\no-such-dir-varnock\" is looked up as
  // "/no-such-dir-varnock/", which is the value named. Words beyond those a keyword takes are
  // named as they were typed, with their blanks: four words behind Barricade give the limit 2 and
  // the rest "x  y". Override takes four, so "x y" behind the letter F is the rest there.
  const std::vector<FileCase> maximus3 = {
      // A drive letter and no backslash: Maximus 3 does not convert it.
      {"a drive and slashes",
       3,
       WithLine(3, "  Download C:/no-such-dir-varnock/"),
       {P(4, C::kDriveLetter)}},
      {"a drive and a relative path", 3, WithLine(3, "  Upload C:files"), {P(4, C::kDriveLetter)}},
      {"a drive alone", 3, WithLine(3, "  Download C:"), {P(4, C::kDriveLetter)}},
      {"a drive and a backslash",
       3,
       WithLine(3, "  Download C:\\no-such-dir-varnock\\"),
       {W(4, C::kDirectoryMissing, {"/no-such-dir-varnock/"})}},
      // A file list: a file, its blanks kept.
      {"a file list", 3, WithLine(3, "  FileList files.bbs"), {}},
      {"a file list not there", 3, WithLine(3, "  FileList /no-such-dir-varnock/files.bbs"), {}},
      {"file list alone", 3, WithLine(3, "  FileList"), {}},
      {"a file list and blanks",
       3,
       WithLine(3, "  FileList files.bbs  "),
       {P(4, C::kValueTrailingBlanks)}},
      {"a file list, a tab and a comment",
       3,
       WithLine(3, "  FileList files.bbs\t; list"),
       {P(4, C::kValueTrailingBlanks)}},
      // Type: words of its set, in any case.
      {"Type words", 3, WithLine(3, "  type cd HIDDEN datelist nonew"), {}},
      {"Type alone", 3, WithLine(3, "  Type"), {}},
      {"an unknown Type word",
       3,
       WithLine(3, "  Type CD Sloww Free"),
       {P(4, C::kUnknownWord, {"Sloww"})}},
      {"Type words joined",
       3,
       WithLine(3, "  Type Slow,CD Colour"),
       {P(4, C::kUnknownWord, {"Slow,CD"}), P(4, C::kUnknownWord, {"Colour"})}},
      {"a Type word cut by a comment",
       3,
       WithLine(3, "  Type CD;x"),
       {P(4, C::kCommentCharacter, {";"})}},
      // Barricade and MenuName: two words.
      {"Barricade alone", 3, WithLine(3, "  Barricade"), {P(4, C::kTooFewWords, {"2"})}},
      {"Barricade of one word", 3, WithLine(3, "  Barricade MAIN"), {P(4, C::kTooFewWords, {"2"})}},
      {"Barricade of two words", 3, WithLine(3, "  Barricade MAIN bar.lst % the list"), {}},
      {"Barricade of four words",
       3,
       WithLine(3, "  Barricade MAIN bar.lst x  y"),
       {W(4, C::kWordsIgnored, {"2", "x  y"})}},
      {"MenuName of one word", 3, WithLine(3, "  MenuName FILE"), {P(4, C::kTooFewWords, {"2"})}},
      {"MenuName of two words", 3, WithLine(3, "  MenuName FILE MYFILE"), {}},
      {"MenuName of three words",
       3,
       WithLine(3, "  MenuName FILE MYFILE x"),
       {W(4, C::kWordsIgnored, {"2", "x"})}},
      // Override MENU OPTION ACS [LETTER].
      {"Override alone", 3, WithLine(3, "  Override"), {P(4, C::kOverrideMissing, {"menu"})}},
      {"Override of a menu",
       3,
       WithLine(3, "  Override FILE"),
       {P(4, C::kOverrideMissing, {"access level"})}},
      {"Override without an access level",
       3,
       WithLine(3, "  Override FILE file_area"),
       {P(4, C::kOverrideMissing, {"access level"})}},
      {"Override", 3, WithLine(3, "  Override file FILE_AREA sysop/1 F"), {}},
      {"an unknown option",
       3,
       WithLine(3, "  Override FILE file_areas Normal"),
       {P(4, C::kOverrideOption, {"file_areas"})}},
      {"an unknown access level",
       3,
       WithLine(3, "  Override FILE file_area Nomral"),
       {W(4, C::kAccessUnknown, {"Nomral"})}},
      {"a letter of two",
       3,
       WithLine(3, "  Override FILE file_area Normal FG"),
       {W(4, C::kOverrideLetter, {"FG"})}},
      {"words past the letter",
       3,
       WithLine(3, "  Override FILE file_area Normal F x y"),
       {W(4, C::kWordsIgnored, {"4", "x y"})}},
      // App takes anything.
      {"App", 3, WithLine(3, "  App x;y % z"), {}},
      {"Application alone", 3, WithLine(3, "  Application"), {}},
      // Maximus 2 reads no drive letter so; it knows none of these keywords.
      {"a drive and slashes",
       2,
       WithLine(2, "  Download C:/no-such-dir-varnock/"),
       {W(4, C::kDirectoryMissing)}},
      {"Barricade",
       2,
       WithLine(2, "  Barricade MAIN"),
       {P(4, C::kForeignKeyword, {"Barricade", "3", "2", "2"}), P(4, C::kTooFewWords)}},
  };
  cases.insert(cases.end(), maximus3.begin(), maximus3.end());
  ExpectFindings(cases);
}

TEST_F(ControlCheckTest, LineLengthsLineEndsAndBytes) {
  std::vector<FileCase> cases;
  for (const int maxver : {2, 3}) {
    const std::string body = maxver == 2 ? kBody2 : kBody3;
    // Eleven characters for Maximus 2 and seven for Maximus 3, blanks included. The descriptions
    // below fill up the difference: 108 or 112 times 'd' makes a line of 119, and one more makes
    // the 120 that is reported.
    const std::string info = "  " + InfoWord(maxver) + " ";
    const std::string header = maxver == 2 ? "Area " : "FileArea ";
    // The line of 119 with "Colour 3" behind it has 127 characters and gives the long line as its
    // finding, not an unknown keyword. For headers the sum is the word, one letter of name and the
    // blanks: 5 + 1 + 248 or 9 + 1 + 244 makes 254, still fine, and one blank more makes 255. One
    // control byte is named for a line, the first, and none from behind a NUL.
    const std::vector<FileCase> each = {
        // A block's lines are read in pieces of 119, its End line among them,
        // a line outside one in pieces of 254, a header among them.
        {"a block line of 119",
         maxver,
         Block(maxver, info + std::string(119 - info.size(), 'd') + "\n" + body),
         {}},
        {"a block line of 120",
         maxver,
         Block(maxver, info + std::string(120 - info.size(), 'd') + "\n" + body),
         {P(2, C::kLongLine, {"120"})}},
        {"a block line read as two",
         maxver,
         Block(maxver, info + std::string(119 - info.size(), 'd') + "Colour 3\n" + body),
         {P(2, C::kLongLine, {"127"})}},
        {"a comment of 200 in a block",
         maxver,
         Block(maxver, "; " + std::string(198, 'c') + "\n" + body),
         {P(2, C::kLongLine)}},
        {"a comment of 200 outside a block",
         maxver,
         "; " + std::string(198, 'c') + "\n" + Good(maxver, "A"),
         {}},
        {"a header of 254", maxver, Good(maxver, "A" + std::string(253 - header.size(), ' ')), {}},
        {"a header of 255",
         maxver,
         Good(maxver, "A" + std::string(254 - header.size(), ' ')),
         {P(1, C::kLongTopLine, {"255"})}},
        // Control bytes in what Maximus reads.
        {"a control character",
         maxver,
         Block(maxver, body + info + "Ring\x07 \x7f\n"),
         {P(5, C::kControlByte, {"0x07"})}},
        {"DEL",
         maxver,
         Block(maxver, body + info + "Rub\x7fout\n"),
         {P(5, C::kControlByte, {"0x7F"})}},
        {"an escape before a NUL",
         maxver,
         Block(maxver, body + info + "\x1b[2J" + kNul + "\x07\n"),
         {P(5, C::kNul), P(5, C::kControlByte, {"0x1B"})}},
        {"control characters in a comment",
         maxver,
         Block(maxver, body + "  ; \x07" + kNul + "\x1b\n"),
         {}},
        {"control characters in a comment outside",
         maxver,
         "# \x07" + kNul + "\x1b\n" + Good(maxver, "A"),
         {}},
        {"a lone CR inside a line",
         maxver,
         header + "A\n  " + AccessWord(maxver) + " Normal\r  Download /\n  Upload /\nEnd\nEnd\n",
         {P(2, C::kControlByte, {"0x0D"}), P(2, C::kAccessBlank),
          W(2, C::kAccessUnknown, {"Normal\r"}), W(2, C::kAccessUnknown, {"Download"}),
          P(1, C::kMissingLine), P(5, C::kEndOutsideArea)}},
        // NULs: a line of them inside the file is a problem, padding at its
        // end is not, however long.
        {"a line of NULs inside",
         maxver,
         Block(maxver, kNul + kNul + "\n" + body),
         {P(2, C::kNul)}},
        {"NULs at the end", maxver, Good(maxver, "A") + kNul + kNul + "\n" + kNul, {}},
        {"a long line of NULs at the end",
         maxver,
         Good(maxver, "A") + kNul + "\n" + std::string(5000, '\0'),
         {}},
        {"a long line of NULs, then text",
         maxver,
         Good(maxver, "A") + std::string(5000, '\0') + "x",
         {P(6, C::kNul)}},
        {"NULs, then text",
         maxver,
         Good(maxver, "A") + kNul + "\n" + kNul + "\n; more\n",
         {P(6, C::kNul)}},
        {"NULs and a CR LF at the end", maxver, Good(maxver, "A") + kNul + "\n\r\n", {}},
        {"NULs and a CR LF, then text",
         maxver,
         Good(maxver, "A") + kNul + "\n\r\n; more\n",
         {P(6, C::kNul)}},
        // A byte-order mark: Maximus does not see the header it is glued to
        // and loses the block; the later blocks count.
        {"a byte-order mark",
         maxver,
         kBom + Good(maxver, "A") + Good(maxver, "A"),
         {P(1, C::kByteOrderMark)}},
        {"the block it hides",
         maxver,
         kBom + header + "A\n  Colour 3\n  " + AccessWord(maxver) + " Nomral\nEnd\n" + header +
             "B\n  Download /\nEnd\n",
         {P(1, C::kByteOrderMark), W(5, C::kMissingLine)}},
        {"a byte-order mark before a comment",
         maxver,
         kBom + "; notes\n" + Good(maxver, "A"),
         {P(1, C::kByteOrderMark)}},
    };
    cases.insert(cases.end(), each.begin(), each.end());
  }
  const std::vector<FileCase> one = {
      {"a long End line",
       3,
       "FileArea A\n" + std::string(kBody3) + "End FileArea" + std::string(120, ' ') + "\n",
       {P(5, C::kLongLine, {"132"})}},
      {"a long division line",
       3,
       "FileDivisionBegin D" + std::string(250, ' ') + "\n" + Good3("A") + "FileDivisionEnd\n",
       {P(1, C::kLongTopLine, {"269"})}},
      // Line ends: Maximus 3 keeps a CR in every value; lines end at LF only.
      {"CR LF",
       3,
       "FileArea A\n  ACS Normal\r\n  Download /\r\n  Upload /\nEnd FileArea\r\n",
       {P(2, C::kCrLf)}},
      {"CR LF on the last line",
       3,
       "FileArea A\n" + std::string(kBody3) + "End FileArea\r\n",
       {P(5, C::kCrLf)}},
      {"CR LF",
       2,
       "Area A\r\n  FileAccess Normal\r\n  Download /\r\n  Upload /\r\nEnd Area\r\n",
       {}},
      {"CR alone",
       3,
       "FileArea A\r  ACS Normal\r  Download /\r  Upload /\rEnd FileArea\r",
       {P(1, C::kControlByte, {"0x0D"}), P(1, C::kNameBlank), P(1, C::kNoEnd),
        W(1, C::kMissingLine), P(1, C::kMissingLine)}},
      // A NUL in the header's word: the lines after it are top-level lines.
      {"a NUL in a header's word",
       3,
       "File" + kNul + "Area A\n  ACS Nor" + kNul + "mal\n  Download /\n  Upload /" + kNul +
           "\nEnd\n",
       {P(1, C::kNul), P(1, C::kUnknownOutsideArea, {"File"}), P(2, C::kNul),
        P(2, C::kUnknownOutsideArea, {"ACS"}), P(3, C::kUnknownOutsideArea, {"Download"}),
        P(4, C::kNul), P(4, C::kUnknownOutsideArea, {"Upload"}), P(5, C::kEndOutsideArea)}},
      {"a binary",
       2,
       "\x7f"
       "ELF\x02\x01\n" +
           kNul + "x\n",
       {P(1, C::kControlByte, {"0x7F"}), P(2, C::kNul), P(1, C::kNoAreaBlock)}},
  };
  cases.insert(cases.end(), one.begin(), one.end());
  ExpectFindings(cases);
}

// The value of kMaximus2Stops is the number of lines left unread behind the one with the Ctrl-Z. A
// whole block behind it gives 5, a block and an "End Area" give 6, and a Ctrl-Z in the last line
// gives 0. What stands in those lines is not checked, so the name "A.B" in one of them gives no
// finding, but a block still open at the stop does.
TEST_F(ControlCheckTest, CtrlZInEitherDialect) {
  // A block without its last line end, so that what follows is glued to it.
  const auto glued = [](const std::string& block) { return block.substr(0, block.size() - 1); };
  ExpectFindings({
      // A DOS end-of-file mark and its padding.
      {"a last line of Ctrl-Z", 2, Good2("A") + kZ, {}},
      {"a last line of Ctrl-Z", 3, Good3("A") + kZ, {P(6, C::kCtrlZLine)}},
      {"Ctrl-Z glued to the last End", 2, glued(Good2("A")) + kZ, {}},
      {"Ctrl-Z glued to the last End", 3, glued(Good3("A")) + kZ, {}},
      {"the mark padded", 2, glued(Good2("A")) + kZ + kZ + kNul + "\r\n" + kNul + kNul, {}},
      {"the mark padded", 3, glued(Good3("A")) + kZ + kZ + kNul + "\r\n" + kNul + kNul, {}},
      {"the mark, then a line of Ctrl-Z",
       3,
       glued(Good3("A")) + kZ + "\n" + kZ + kZ + "\r\n" + kNul,
       {P(6, C::kCtrlZLine)}},
      // A Ctrl-Z with text behind it: Maximus 2 stops reading there,
      // Maximus 3 reads it as a byte.
      {"a line of Ctrl-Z inside",
       2,
       Good2("A") + kZ + "\n" + Good2("B"),
       {P(6, C::kMaximus2Stops, {"5"})}},
      {"a line of Ctrl-Z inside", 3, Good3("A") + kZ + "\n" + Good3("B"), {P(6, C::kCtrlZLine)}},
      {"Ctrl-Z and blanks", 3, Good3("A") + " " + kZ + " \n" + Good3("B"), {P(6, C::kCtrlZLine)}},
      {"glued to an End, text after",
       2,
       glued(Good2("A")) + kZ + "\nx\n",
       {P(5, C::kMaximus2Stops, {"1"})}},
      {"glued to an End, text after",
       3,
       glued(Good3("A")) + kZ + "\n" + Good3("B"),
       {P(5, C::kCtrlZRead)}},
      {"glued to a header", 2, Good2("A") + kZ + "Area B\n", {P(6, C::kMaximus2Stops, {"0"})}},
      {"glued to a header",
       3,
       Good3("A") + kZ + Good3("B") + Good3("C") + Good3("B"),
       {P(6, C::kCtrlZBeforeHeader)}},
      {"glued to a bare End",
       3,
       "FileArea A\n" + std::string(kBody3) + "End" + kZ + "\n" + Good3("B"),
       {P(5, C::kCtrlZKeywordAreaOpen, {"End"}), P(6, C::kHeaderInArea, {"FileArea", "1"})}},
      {"glued to the last FileDivisionEnd",
       3,
       "FileDivisionBegin D\n" + Good3("A") + "FileDivisionEnd" + kZ,
       {P(7, C::kCtrlZKeywordDivisionOpen, {"FileDivisionEnd"}), P(1, C::kDivisionOpen)}},
      {"in a keyword", 3, Good3("A") + kZ + "Colour 3\n", {P(6, C::kCtrlZKeyword, {"Colour"})}},
      {"in a description", 3, Block(3, "  Desc Files" + kZ + "\n" + kBody3), {P(2, C::kCtrlZRead)}},
      {"in a comment", 2, "; old " + kZ + "\n" + Good2("A"), {P(1, C::kMaximus2Stops, {"5"})}},
      {"in a comment", 3, "; old " + kZ + "\n" + Good3("A"), {}},
      {"in a block's comment", 3, Block(3, kBody3 + std::string("  % old ") + kZ + "\n"), {}},
      {"inside a line",
       2,
       "Area A\n  FileAccess Normal\n  Download /\n  Upl" + kZ + "oad /\n",
       {P(4, C::kMaximus2Stops, {"0"}), P(1, C::kNoEnd)}},
      {"problems behind it unread",
       2,
       Good2("A") + kZ + "\n" + Good2("A.B") + "End Area\n",
       {P(6, C::kMaximus2Stops, {"6"})}},
      // The file is read in the dialect of its first header, as the scanner
      // reads it: Maximus 3's reads on past a Ctrl-Z.
      // The file's Maximus 3 blocks make it Maximus 3's: it reads on.
      {"after a Maximus 3 header",
       2,
       Good3("A") + kZ + "\n" + Good3("B"),
       {P(1, C::kDialectOfFile, {"2", "3"}), P(6, C::kCtrlZLine)}},
      {"before a Maximus 2 header",
       3,
       "; old " + kZ + "\n" + Good2("A") + "Colour\n",
       {P(1, C::kMaximus2Stops, {"6"})}},
  });
}

// Ties the check to the demo file itself: the numbers below are lines of that file, so adding or
// removing a line there shifts them. The test also relies on the machine having none of these
// directories under /Max/File.
TEST_F(ControlCheckTest, DemoFileHasOnlyWarningsForItsMissingDirectories) {
  // The source directory is a string literal from the build, joined to the path by the compiler,
  // so the test does not depend on the directory it is started in.
  InputFile file(VARNOCK_SOURCE_DIR "/examples/demo/FILEAREA.CTL");
  const auto missing = [](long line, const char* path) {
    return W(line, C::kDirectoryMissing, {path});
  };
  // A directory is reported at each line that names it: /Max/File/Upload/ is there three times,
  // and Sysop's area names one directory for both of its lines. The paths are given as values, so
  // a wrong conversion of the file's own spelling would fail here.
  const Findings expected = {
      missing(8, "/Max/File/General/"), missing(9, "/Max/File/Upload/"),
      missing(16, "/Max/File/Utils/"),  missing(17, "/Max/File/Upload/"),
      missing(24, "/Max/File/Sysop/"),  missing(25, "/Max/File/Sysop/"),
      missing(32, "/Max/File/Games/"),  missing(33, "/Max/File/Upload/"),
  };
  // The file is handed over as a stream that can be read through once, so there is a single check
  // and no second round with small reads.
  EXPECT_EQ(Check([&file](char* buf, size_t size) { return file.Read(buf, size); }, 2), expected);
}

TEST_F(ControlCheckTest, EachDirectoryIsLookedUpOnce) {
  // Eight lines name a directory, but just three different ones: the one ending in -a, the one
  // ending in -b and the root. The areas with the same missing directory do not follow each other,
  // so remembering the last answer alone would not be enough.
  const std::string text =
      "FileArea A\n  Download /no-such-dir-varnock-a\n  Upload /\nEnd\n"
      "FileArea B\n  Download /no-such-dir-varnock-b\n  Upload /\nEnd\n"
      "FileArea C\n  Download /no-such-dir-varnock-a\n  Upload /\nEnd\n"
      "FileArea D\n  Download /no-such-dir-varnock-b\n  Upload /\nEnd\n";
  // Made here and not inside the check, because the number of lookups has to be read after the
  // check is over. It also holds the control file's settings, which the other tests pass directly.
  WarningContext context(ControlFileOf(ConfigFor(3)));
  long missing = 0;
  CheckControlFile(ReadFromString(text), context, [&](const Finding& finding) {
    // The comparison adds 1 or 0. The blocks have no access line and so cause other warnings,
    // which this leaves out of the count.
    missing += finding.code == C::kDirectoryMissing;
  });
  EXPECT_EQ(missing, 4);
  // Four findings from three lookups: the second area with a missing directory gets its warning
  // from the remembered answer, and a directory that exists is remembered as well.
  EXPECT_EQ(context.lookups, 3);
}

TEST_F(ControlCheckTest, AHugeLineIsReportedAndReadInBoundedPieces) {
  // Two megabytes, 2097152 characters, for the description and again for the NULs behind the last
  // End. The first has to be reported once, the second is padding at the end of the file and must
  // give nothing, and neither may be held in memory as one line.
  const size_t huge = size_t{2} << 20;
  const std::string text = "Area BIG\n  FileAccess Normal\n  FileInfo " + std::string(huge, 'x') +
                           "\n  Download /\n  Upload /\nEnd Area\n" + std::string(huge, '\0');
  // Comes after text on purpose: making the text takes one allocation of more than four megabytes,
  // far above the limit tested at the end.
  const LargestAllocation allocation;
  // The 11 added are the characters of "  FileInfo " in front of the description. The length is
  // counted in full although the line is read in pieces.
  EXPECT_EQ(Check(text, 2, kWhole), (Findings{P(3, C::kLongLine, {std::to_string(huge + 11)})}));
  // A sixteenth of two megabytes is 131072 bytes. The exact size of a buffer is left open; what
  // the bound rules out is an allocation that grows with the length of a line.
  EXPECT_LT(allocation.bytes(), huge / 16);
}

TEST_F(ControlCheckTest, AReadErrorEndsTheCheck) {
  // With 0 the very first read fails. The first 40 bytes hold the first three lines, 11 + 13 + 13
  // = 37, and three bytes of the Upload line, so there the error comes inside an open block and
  // inside a line.
  for (const size_t good : {size_t{0}, size_t{40}}) {
    SCOPED_TRACE(std::to_string(good) + " bytes read before the error");
    const std::string text = Good3("A") + Good3("B");
    size_t given = 0;
    const auto read = [&](char* buf, size_t size) -> size_t {
      // The error comes on the call after the last good byte. Up to then the function hands over
      // what it has, and it does not return 0, which would look like an ordinary end of the file
      // and lead to findings about a missing End.
      if (given >= good) throw FatalError(error::kDeviceIo);
      const size_t count = std::min(size, good - given);
      std::memcpy(buf, text.data() + given, count);
      given += count;
      return count;
    };
    try {
      Check(read, 3);
      // Reached just when Check returns normally, that is, when the error was swallowed or taken
      // for the end of the file.
      ADD_FAILURE() << "no error";
    } catch (const FatalError& e) {
      // The number has to be the one thrown by read: the check must pass the failure on and not
      // replace it with one of its own.
      EXPECT_EQ(e.number(), error::kDeviceIo);
    }
  }
}

// A message area A with body as its lines, from line 2.
std::string Msg(const std::string& body) { return "MsgArea A\n" + body + "End MsgArea\n"; }
// A message area whose access and Squish base (in msg/, which the tests
// make) are good, with line as its line 4.
std::string MsgWith(const std::string& line) {
  return Msg("  ACS Normal\n  Path msg/a\n" + line + "\n");
}
std::string GoodMsg(const std::string& name) {
  return "MsgArea " + name + "\n  ACS Normal\n  Path msg/a\nEnd MsgArea\n";
}

// A file of message areas and the findings of its check, each of message
// areas; detected: whether the file is one of message areas by its first
// header or division line too.
struct MessageCase {
  std::string fault;
  std::string text;
  // Written with P and W as for file areas; the kind is put in when the case is run, so a case
  // does not have to repeat it.
  Findings findings;
  // Set to false, this takes a case out of the runs without a given kind, for a text whose first
  // header or division line does not say message areas.
  bool detected = true;
};

// Takes over the configuration, the temporary directory and Check, and adds the directories in
// which the Path lines of the cases are found.
class MessageCheckTest : public ControlCheckTest {
 protected:
  void SetUp() override {
    // One level at a time, because mkdir does not make missing parents. A failed assertion in
    // SetUp keeps the test itself from running, so no case reports a missing directory for that
    // reason.
    ASSERT_EQ(mkdir(dir_.Path("msg").c_str(), 0755), 0);
    // Lets the one path msg/a serve both formats. A Squish area needs msg/, the directory its base
    // is in; a *.MSG area needs msg/a itself to be a directory. Without it, cases that switch
    // MsgWith's area to *.MSG would get a warning about the directory as well.
    ASSERT_EQ(mkdir(dir_.Path("msg/a").c_str(), 0755), 0);
  }

  // Each case read whole and in pieces of 3, for either MAXVER (message
  // areas are Maximus 3's), as message areas and by its first block.
  void ExpectMessageFindings(const std::vector<MessageCase>& cases) const {
    for (const MessageCase& c : cases) {
      // A copy, since the case is constant and the kind has to be set in each finding before
      // comparing.
      Findings expected = c.findings;
      for (Seen& seen : expected) seen.area_kind = AreaKind::kMessage;
      // One list of expected findings serves both versions: a file of message areas checked under
      // MAXVER 2 must give no finding about its dialect.
      for (const int maxver : {3, 2}) {
        // First with the kind given, then with none, so that the check has to find it out. With
        // two versions and two read sizes that makes eight runs of a case, or four if it is not to
        // be detected.
        for (const std::optional<AreaKind> kind :
             {std::optional<AreaKind>(AreaKind::kMessage), std::optional<AreaKind>()}) {
          if (!kind && !c.detected) continue;
          for (const size_t buffer_size : {size_t{3}, kWhole}) {
            SCOPED_TRACE(c.fault + ", MAXVER " + std::to_string(maxver) +
                         (kind ? "" : ", detected") + ", buffer " + std::to_string(buffer_size));
            EXPECT_EQ(Check(c.text, maxver, buffer_size, kind), expected);
          }
        }
      }
    }
  }

  // The value a missing directory is reported with: the full path under the temporary directory,
  // though the text gives a relative one. The trailing slashes are part of the comparison, so
  // callers write them exactly as reported.
  std::string Missing(const std::string& path) const { return dir_.path() + "/" + path; }
};

TEST_F(MessageCheckTest, TheStructureOfMessageAreas) {
  ExpectMessageFindings({
      {"a Squish area", Msg("  ACS Normal\n  Desc Chat % here\n  Path msg/a\n"), {}},
      {"every keyword",
       Msg("  acs Normal\n  Description Chat\n  Style Squish Pub\n"
           "  Path msg/a\n  Tag CHAT\n  Origin 1:2/3 1:2/3 Home\n"
           "  Renum Max 100\n  Renum Days 30\n  AttachPath msg/att/\n"
           "  Owner Me\n  Barricade MSG bar.lst\n  MenuName MESSAGE MYMSG\n"
           "  Override MESSAGE msg_area Sysop\n  App x\n"),
       {}},
      {"a bare End and End of any word",
       GoodMsg("A").substr(0, 36) + "End\n" + GoodMsg("B").substr(0, 36) + "END FileArea\n",
       {}},
      {"no End before the end of the file",
       "MsgArea A\n  ACS Normal\n  Path msg/a\n",
       {P(1, C::kNoEnd)}},
      {"no End before the next header",
       "MsgArea A\n  Path msg/a\n" + GoodMsg("B"),
       {P(3, C::kHeaderInArea, {"MsgArea", "1"})}},
      {"End outside an area", GoodMsg("A") + "End\n", {P(5, C::kEndOutsideArea)}},
      {"a file area's header",
       GoodMsg("A") + "FileArea B\n",
       {P(5, C::kUnknownOutsideMessageArea, {"FileArea"})}},
      {"a file area's keyword",
       MsgWith("  Download /"),
       {P(4, C::kUnknownInMessageArea, {"Download"})}},
      {"an unknown keyword", MsgWith("  Colour 3"), {P(4, C::kUnknownInMessageArea, {"Colour"})}},
      // Divisions: one still open at the end is no error.
      {"a division",
       "MsgDivisionBegin local Normal local.bbs Local areas\n" + GoodMsg("A") +
           "MsgDivisionEnd whatever\n",
       {}},
      {"a division open at the end",
       "MsgDivisionBegin local\nMsgDivisionBegin more\n" + GoodMsg("A"),
       {}},
      {"a division end alone", "MsgDivisionEnd\n" + GoodMsg("A"), {P(1, C::kDivisionEndAlone)}},
      {"a file division",
       GoodMsg("A") + "FileDivisionBegin D\n",
       {P(5, C::kUnknownOutsideMessageArea, {"FileDivisionBegin"})}},
      // Names as for file areas: by the full name, division included.
      {"a point in a name", GoodMsg("A.B"), {P(1, C::kNamePoint)}},
      {"a name of 64", GoodMsg(std::string(64, 'n')), {P(1, C::kNameLong)}},
      {"a name used again", GoodMsg("A") + GoodMsg("a"), {P(5, C::kNameUsedBefore, {"1"})}},
      {"one name in two divisions",
       "MsgDivisionBegin d1\n" + GoodMsg("A") + "MsgDivisionEnd\nMsgDivisionBegin d2\n" +
           GoodMsg("A"),
       {}},
      {"one name twice in a division",
       "MsgDivisionBegin d1\n" + GoodMsg("A") + GoodMsg("A"),
       {P(6, C::kNameUsedBefore, {"2"})}},
      {"a division prefix and a name of 120",
       "MsgDivisionBegin " + std::string(60, 'D') + "\n" + GoodMsg(std::string(59, 'n')),
       {P(2, C::kDivisionNameLong, {"120"})}},
      // The lines a message area needs.
      {"no Path line", Msg("  ACS Normal\n"), {P(1, C::kMissingLine)}},
      {"no ACS line", Msg("  Path msg/a\n"), {W(1, C::kMissingLine)}},
      {"no line at all", Msg(""), {W(1, C::kMissingLine), P(1, C::kMissingLine)}},
      {"ACS alone", Msg("  ACS\n  Path msg/a\n"), {W(2, C::kEmptyValue)}},
      {"ACS and blanks behind it",
       Msg("  ACS Normal \n  Path msg/a\n"),
       {P(2, C::kValueTrailingBlanks)}},
      {"an unknown access level",
       Msg("  ACS Nomral\n  Path msg/a\n"),
       {W(2, C::kAccessUnknown, {"Nomral"})}},
      // Barricade, MenuName and Override as for file areas.
      {"Barricade of one word", MsgWith("  Barricade MSG"), {P(4, C::kTooFewWords, {"2"})}},
      {"MenuName of three words",
       MsgWith("  MenuName MESSAGE MYMSG x"),
       {W(4, C::kWordsIgnored, {"2", "x"})}},
      {"Override of a menu",
       MsgWith("  Override MESSAGE"),
       {P(4, C::kOverrideMissing, {"access level"})}},
      {"an unknown option",
       MsgWith("  Override MESSAGE msg_areas Sysop"),
       {P(4, C::kOverrideOption, {"msg_areas"})}},
      {"Application", MsgWith("  Application x;y"), {}},
  });
}

TEST_F(MessageCheckTest, PathsOfEitherFormat) {
  // A full path in DOS form to a directory that is really there. In a Squish area it is converted
  // and found, which shows that both the drive and the backslashes are handled; in a *.MSG area
  // the same text is a problem because of its backslashes.
  std::string dos = "C:" + dir_.path() + "/msg/a";
  std::replace(dos.begin(), dos.end(), '/', '\\');
  ExpectMessageFindings({
      // Without a usable path the area is absent.
      {"Path alone", Msg("  ACS Normal\n  Path\n"), {P(3, C::kEmptyValue)}},
      {"Path and blanks", Msg("  ACS Normal\n  Path \t \n"), {P(3, C::kEmptyValue)}},
      {"Path and a comment", Msg("  ACS Normal\n  Path ; none\n"), {P(3, C::kEmptyValue)}},
      {"a path of no letter or digit", Msg("  ACS Normal\n  Path /./\n"), {P(3, C::kPathNoName)}},
      {"of a *.MSG area", Msg("  ACS Normal\n  Style *.MSG\n  Path /\n"), {P(4, C::kPathNoName)}},
      // Either format: a drive letter and no backslash, a tab kept.
      {"a drive and slashes", Msg("  ACS Normal\n  Path C:msg/a\n"), {P(3, C::kDriveLetter)}},
      {"a drive and slashes in a *.MSG area",
       Msg("  ACS Normal\n  Style *.MSG\n  Path C:/msg\n"),
       {P(4, C::kDriveLetter)}},
      {"a tab behind it", Msg("  ACS Normal\n  Path msg/a\t \n"), {P(3, C::kPathTab)}},
      {"blanks behind it", Msg("  ACS Normal\n  Path msg/a  \n"), {}},
      // Squish: the directory of its base, with backslashes converted.
      {"a base in MAXDIR", Msg("  ACS Normal\n  Path general\n"), {}},
      {"one trailing slash", Msg("  ACS Normal\n  Path msg/a/\n"), {}},
      {"backslashes", Msg("  ACS Normal\n  Path msg\\a\n"), {}},
      {"a drive and backslashes", Msg("  ACS Normal\n  Path " + dos + "\n"), {}},
      {"a directory not there",
       Msg("  ACS Normal\n  Path none/a\n"),
       {W(3, C::kDirectoryMissing, {Missing("none/")})}},
      {"two trailing slashes",
       Msg("  ACS Normal\n  Path msg/b//\n"),
       {P(3, C::kSquishDoubleSlash), W(3, C::kDirectoryMissing, {Missing("msg/b/")})}},
      // *.MSG: the directory itself, without backslashes.
      {"a *.MSG directory", Msg("  ACS Normal\n  Style *.MSG\n  Path msg\n"), {}},
      {"a *.MSG directory not there",
       Msg("  ACS Normal\n  Style Sdm\n  Path msg/none/\n"),
       {W(4, C::kDirectoryMissing, {Missing("msg/none/")})}},
      {"a *.MSG path with a backslash",
       Msg("  ACS Normal\n  Style *.MSG\n  Path msg\\d4\\\n"),
       {P(4, C::kMsgPathBackslash)}},
      {"a drive and backslashes in a *.MSG area",
       Msg("  ACS Normal\n  Style *.MSG\n  Path " + dos + "\n"),
       {P(4, C::kMsgPathBackslash)}},
      // The format is the area's, whichever line gives it; the last Path
      // counts, found when the area ends.
      {"the format after the path",
       Msg("  ACS Normal\n  Path msg\\d4\n  Style Sdm\n  Desc x\n"),
       {P(3, C::kMsgPathBackslash)}},
      {"the format after the path, found at the End",
       "MsgArea A\n  ACS Normal\n  Path msg\\d4\n  Style Sdm\n  Colour 3\nEnd\n",
       {P(5, C::kUnknownInMessageArea, {"Colour"}), P(3, C::kMsgPathBackslash)}},
      {"the format after the path, an area without End",
       "MsgArea A\n  ACS Normal\n  Path none/a\n  Style Squish\n",
       {P(1, C::kNoEnd), W(3, C::kDirectoryMissing, {Missing("none/")})}},
      {"the last path", Msg("  ACS Normal\n  Path msg\\d4\n  Style *.MSG\n  Path msg\n"), {}},
  });
}

TEST_F(MessageCheckTest, StyleWordsAddUpOverTheArea) {
  // Each word brings its own blank in front, so the string is put directly behind "Style". The
  // full line has 80 characters, well below the 119 at which a length finding would mix in.
  std::string fifteen;
  for (int i = 0; i < 15; ++i) fifteen += " pvt";
  ExpectMessageFindings({
      {"words in any case and either spelling",
       MsgWith("  Style squish PRIVATE public echomail HighBit Anonymous\n  Tag T"),
       {}},
      {"Style alone", MsgWith("  Style"), {}},
      {"an unknown word", MsgWith("  Style Pvt Colour Pub"), {P(4, C::kUnknownWord, {"Colour"})}},
      {"words joined", MsgWith("  Style Pvt,Echo"), {P(4, C::kUnknownWord, {"Pvt,Echo"})}},
      {"a word cut by a comment", MsgWith("  Style Pvt;Echo"), {P(4, C::kCommentCharacter, {";"})}},
      {"words past the fifteenth",
       MsgWith("  Style" + fifteen + " Colour  Echo"),
       {W(4, C::kWordsIgnored, {"15", "Colour  Echo"})}},
      // Audit and Attach are for Squish only.
      {"Audit and Attach in Squish", MsgWith("  Style Audit Attach"), {}},
      {"Audit in a *.MSG area",
       MsgWith("  Style *.MSG Audit"),
       {P(4, C::kStyleNotForMsg, {"Audit"})}},
      {"Audit and Attach before the format",
       MsgWith("  Style Attach\n  Style Audit Attach\n  Style *.MSG"),
       {P(4, C::kStyleNotForMsg, {"Attach"}), P(5, C::kStyleNotForMsg, {"Audit"})}},
      // Of two formats the last wins.
      {"both formats",
       MsgWith("  Style *.MSG\n  Style Squish"),
       {W(1, C::kFormatTwice, {"Squish"})}},
      {"both formats on a line",
       Msg("  ACS Normal\n  Style Squish Sdm\n  Path msg\n"),
       {W(1, C::kFormatTwice, {"*.MSG"})}},
      {"one format twice", MsgWith("  Style *.MSG\n  Style Sdm\n  Path msg"), {}},
      // Net, Echo and Conf together are none of them.
      {"Net and Echo",
       MsgWith("  Style Net\n  Style EchoMail"),
       {W(1, C::kNetEchoConf, {"Net and Echo"})}},
      {"all three",
       MsgWith("  Style Conference Matrix Echo\n  Tag T"),
       {W(1, C::kNetEchoConf, {"Net, Echo and Conf"})}},
      // An echomail area needs its tag.
      {"Echo without a Tag", MsgWith("  Style Echo"), {W(1, C::kEchoWithoutTag)}},
      {"Echo and an empty Tag",
       MsgWith("  Tag T\n  Style Echo\n  Tag"),
       {W(1, C::kEchoWithoutTag)}},
      {"the Tag before Echo", MsgWith("  Tag T\n  Style Pvt\n  Style Echo"), {}},
      {"a Tag without Echo", MsgWith("  Tag T"), {}},
      // What comes together is found at the header, what depends on the
      // format at its line.
      {"together",
       MsgWith("  Style Echo *.MSG Attach Net\n  Style Squish"),
       {W(1, C::kFormatTwice, {"Squish"}), W(1, C::kNetEchoConf, {"Net and Echo"})}},
      {"a Squish path and Audit in a *.MSG area",
       Msg("  ACS Normal\n  Path msg/b//\n  Style Audit *.MSG Echo\n"),
       {W(1, C::kEchoWithoutTag), W(3, C::kDirectoryMissing, {Missing("msg/b//")}),
        P(4, C::kStyleNotForMsg, {"Audit"})}},
  });
}

TEST_F(MessageCheckTest, TheOtherKeywordsOfAMessageArea) {
  // A number outside 16 bits is named with what is left of it: 70000 - 65536 = 4464, and -5 +
  // 65536 = 65531. Text without a number gives 0, and "5 6" gives 5. Blanks count towards the
  // limits: a tag of 62 and two blanks has 64, an owner "ABC" and two blanks has 5. "Home of
  // Maximus" loses two words to the addresses, so there is still a text and no kOriginNoText.
  ExpectMessageFindings({
      // Tag: one word of less than 64, blanks kept.
      {"a tag of 63", MsgWith("  Tag " + std::string(63, 't')), {}},
      {"a tag of 64", MsgWith("  Tag " + std::string(64, 't')), {P(4, C::kTagLong, {"64"})}},
      {"a tag of 62 and two blanks",
       MsgWith("  Tag " + std::string(62, 't') + "  "),
       {P(4, C::kTagBlank), P(4, C::kTagLong, {"64"})}},
      {"a tag of two words", MsgWith("  Tag MY TAG"), {P(4, C::kTagBlank)}},
      {"a tag and blanks", MsgWith("  Tag MYTAG \t"), {P(4, C::kTagBlank)}},
      {"a tag, a blank and a comment", MsgWith("  Tag MYTAG ; the tag"), {P(4, C::kTagBlank)}},
      {"Tag alone", MsgWith("  Tag"), {}},
      // Origin: two addresses, then a text.
      {"an Origin", MsgWith("  Origin 1:249/106 2:5020/1.10@fidonet Home of Maximus"), {}},
      {"an Origin keeping the addresses", MsgWith("  Origin . . Home"), {}},
      {"Origin alone",
       MsgWith("  Origin"),
       {W(4, C::kOriginAddressMissing, {"primary"}), W(4, C::kOriginAddressMissing, {"seen-by"}),
        W(4, C::kOriginNoText)}},
      {"two addresses only", MsgWith("  Origin . . "), {W(4, C::kOriginNoText)}},
      {"one address",
       MsgWith("  Origin 1:2/3"),
       {W(4, C::kOriginAddressMissing, {"seen-by"}), W(4, C::kOriginNoText)}},
      {"no address",
       MsgWith("  Origin Home of Maximus"),
       {W(4, C::kOriginAddress, {"primary", "Home"}), W(4, C::kOriginAddress, {"seen-by", "of"})}},
      {"a short address",
       MsgWith("  Origin 1:2/3 2/3 Home"),
       {W(4, C::kOriginAddress, {"seen-by", "2/3"})}},
      // Renum Max N and Renum Days N, N from 0 to 65535.
      {"Renum Max and Days", MsgWith("  Renum Max 65535\n  renum DAYS 0 % none"), {}},
      {"Renum Max past 16 bits",
       MsgWith("  Renum Max 70000"),
       {P(4, C::kRenumNumber, {"70000", "4464"})}},
      {"Renum Days below 0", MsgWith("  Renum Days -5"), {P(4, C::kRenumNumber, {"-5", "65531"})}},
      {"Renum Max without a number", MsgWith("  Renum Max"), {P(4, C::kRenumNumber, {"", "0"})}},
      {"Renum Max and a word", MsgWith("  Renum Max many"), {P(4, C::kRenumNumber, {"many", "0"})}},
      {"Renum Max and two numbers",
       MsgWith("  Renum Max 5 6"),
       {P(4, C::kRenumNumber, {"5 6", "5"})}},
      {"Renum and a number", MsgWith("  Renum 5"), {P(4, C::kRenumForm)}},
      {"Renum Skip", MsgWith("  Renum Skip 5"), {P(4, C::kRenumForm)}},
      {"Renum alone", MsgWith("  Renum"), {P(4, C::kRenumForm)}},
      // Owner: at most 4 characters, its trailing blanks counted.
      {"an owner of 4", MsgWith("  Owner ABCD"), {}},
      {"an owner of 3 and a blank", MsgWith("  Owner ABC "), {}},
      {"an owner of 5", MsgWith("  Owner ABCDE"), {P(4, C::kOwnerLong)}},
      {"an owner of 3 and two blanks", MsgWith("  Owner ABC  ; me"), {P(4, C::kOwnerLong)}},
      {"Owner alone", MsgWith("  Owner"), {}},
      // AttachPath: stored as typed; empty, Maximus uses "/".
      {"an attach path", MsgWith("  AttachPath /no-such-dir-varnock/"), {}},
      {"AttachPath alone", MsgWith("  AttachPath"), {W(4, C::kAttachPathEmpty)}},
      {"AttachPath and blanks", MsgWith("  AttachPath  "), {W(4, C::kAttachPathEmpty)}},
      // A description as for file areas.
      {"a description cut by a comment",
       MsgWith("  Desc 100% sure"),
       {P(4, C::kCommentCharacter, {"%"})}},
  });
}

TEST_F(MessageCheckTest, TheBytesOfAMessageAreaFile) {
  const auto glued = [](const std::string& block) { return block.substr(0, block.size() - 1); };
  ExpectMessageFindings({
      {"CR LF", "MsgArea A\r\n  ACS Normal\r\n  Path msg/a\r\nEnd MsgArea\r\n", {P(1, C::kCrLf)}},
      {"a long line", MsgWith("  Desc " + std::string(113, 'd')), {P(4, C::kLongLine, {"120"})}},
      {"a NUL", MsgWith("  Desc x" + kNul + "y"), {P(4, C::kNul)}},
      {"Ctrl-Z glued to the last End", glued(GoodMsg("A")) + kZ, {}},
      {"Ctrl-Z before a header",
       GoodMsg("A") + kZ + GoodMsg("B") + GoodMsg("B"),
       {P(5, C::kCtrlZBeforeHeader)}},
      {"Ctrl-Z in a keyword", GoodMsg("A") + kZ + "Colour\n", {P(5, C::kCtrlZKeyword, {"Colour"})}},
      {"Ctrl-Z glued to a division end",
       "MsgDivisionBegin D\n" + GoodMsg("A") + "MsgDivisionEnd" + kZ + "\n",
       {P(6, C::kCtrlZKeywordDivisionOpen, {"MsgDivisionEnd"})}},
      // A byte-order mark hides the first header; the next tells the kind.
      {"a byte-order mark",
       kBom + GoodMsg("A") + Msg("  Colour 3\n"),
       {P(1, C::kByteOrderMark), P(6, C::kUnknownInMessageArea, {"Colour"}), W(5, C::kMissingLine),
        P(5, C::kMissingLine)}},
      {"comments and blanks",
       "% MSGAREA.CTL\n; MsgArea X\n* x\n\n" + GoodMsg("A") + "  % indented\n",
       {}},
  });
}

// A file is checked by the kind of its first header or division line when
// asked so; before that line it reads as file areas.
TEST_F(MessageCheckTest, TheFirstBlockTellsTheKindOfAFile) {
  struct Case {
    std::string fault;
    std::string text;
    Findings findings;  // by its first block, in Maximus 3
  };
  const auto message = [](Seen seen) {
    seen.area_kind = AreaKind::kMessage;
    return seen;
  };
  // A division line is enough to settle the kind, and blocks of the other kind then fall apart
  // into unknown lines. Behind a file division the lines of a message area are reported one by
  // one, its End as standing outside an area, and last the division as open. Behind a message
  // division there is no such last finding, as these may stay open.
  const std::vector<Case> cases = {
      {"file areas", Good3("A") + "  Colour 3\n", {P(6, C::kUnknownOutsideArea, {"Colour"})}},
      {"a file division first",
       "FileDivisionBegin D\n" + GoodMsg("A"),
       {P(2, C::kUnknownOutsideArea, {"MsgArea"}), P(3, C::kUnknownOutsideArea, {"ACS"}),
        P(4, C::kUnknownOutsideArea, {"Path"}), P(5, C::kEndOutsideArea), P(1, C::kDivisionOpen)}},
      {"an unknown line first",
       "Colour 3\n" + GoodMsg("A") + "Colour 3\n",
       {P(1, C::kUnknownOutsideArea, {"Colour"}),
        message(P(6, C::kUnknownOutsideMessageArea, {"Colour"}))}},
      {"a message division first",
       "MsgDivisionBegin D\n" + Good3("A"),
       {message(P(2, C::kUnknownOutsideMessageArea, {"FileArea"})),
        message(P(3, C::kUnknownOutsideMessageArea, {"ACS"})),
        message(P(4, C::kUnknownOutsideMessageArea, {"Download"})),
        message(P(5, C::kUnknownOutsideMessageArea, {"Upload"})),
        message(P(6, C::kEndOutsideArea))}},
  };
  for (const Case& c : cases) {
    for (const size_t buffer_size : {size_t{3}, kWhole}) {
      SCOPED_TRACE(c.fault + ", buffer " + std::to_string(buffer_size));
      // The kind is passed as none on purpose: Check takes file areas when it is left out, which
      // would turn the detection off.
      EXPECT_EQ(Check(c.text, 3, buffer_size, std::nullopt), c.findings);
    }
  }
  // A file of message areas checked as file areas.
  EXPECT_EQ(Check(GoodMsg("A"), 3, kWhole, AreaKind::kFile),
            (Findings{P(1, C::kUnknownOutsideArea, {"MsgArea"}),
                      P(2, C::kUnknownOutsideArea, {"ACS"}), P(3, C::kUnknownOutsideArea, {"Path"}),
                      P(4, C::kEndOutsideArea)}));
  // For Maximus 2 too: a file of file areas stays one.
  EXPECT_EQ(Check(Good2("A") + kZ + "\n" + GoodMsg("B"), 2, kWhole, std::nullopt),
            (Findings{P(6, C::kMaximus2Stops, {"4"})}));
  // Read as Maximus 2 until its first header, Maximus 2 stops at a Ctrl-Z
  // before it; a file of message areas is read as Maximus 3 throughout.
  const std::string ctrl_z_first = "; old " + kZ + "\n" + MsgWith("  Colour 3");
  EXPECT_EQ(Check(ctrl_z_first, 2, kWhole, std::nullopt),
            (Findings{P(1, C::kMaximus2Stops, {"5"})}));
  Seen unknown = P(5, C::kUnknownInMessageArea, {"Colour"});
  unknown.area_kind = AreaKind::kMessage;
  EXPECT_EQ(Check(ctrl_z_first, 2, kWhole, AreaKind::kMessage), Findings{unknown});
}

// The shape of Maximus's own sample MSGAREA.CTL: divisions, Squish and
// *.MSG areas, tags, origins and limits.
TEST_F(MessageCheckTest, ASampleFileReadsCleanly) {
  // The sample's net area is in *.MSG format and names msg/net/ itself, so that directory has to
  // exist. The Squish areas need msg/ alone, made in SetUp, and the AttachPath msg/attach/ stays
  // uncreated because that path is not looked up.
  ASSERT_EQ(mkdir(dir_.Path("msg/net").c_str(), 0755), 0);
  // The areas keep clear of the rules tested above: Audit is used in a Squish area, the one with
  // Echo has its Tag, and Net and Echo are in different areas. The lines end with LF alone, as a
  // CR LF would be reported.
  const std::string sample =
      "% MSGAREA.CTL: the message areas of the system\n"
      "%\n"
      "% Each area: MsgArea NAME, its lines, End MsgArea.\n"
      "\n"
      "MsgDivisionBegin local Transient local.bbs Areas of this system\n"
      "\n"
      "MsgArea 1\n"
      "        ACS             Transient\n"
      "        Desc            Comments to the sysop\n"
      "        Style           Squish Pvt Loc\n"
      "        Path            msg/1\n"
      "        Renum Max       200\n"
      "End MsgArea\n"
      "\n"
      "MsgArea 2\n"
      "        ACS             Normal\n"
      "        Desc            General chat\n"
      "        Style           Squish Pub Loc Audit\n"
      "        Path            msg/2\n"
      "        Renum Days      60\n"
      "        Renum Max       500\n"
      "End MsgArea\n"
      "\n"
      "MsgDivisionEnd\n"
      "\n"
      "MsgDivisionBegin fido Normal fido.bbs FidoNet mail and echoes\n"
      "\n"
      "MsgArea net\n"
      "        ACS             Sysop\n"
      "        Desc            NetMail\n"
      "        Style           *.MSG Pvt Net HiBit\n"
      "        Path            msg/net/\n"
      "        Origin          1:249/106 1:249/106 The Maximus BBS\n"
      "        AttachPath      msg/attach/\n"
      "End MsgArea\n"
      "\n"
      "MsgArea tub\n"
      "        ACS             Normal\n"
      "        Desc            Tub echo\n"
      "        Style           Squish Pub Echo\n"
      "        Path            msg/tub\n"
      "        Tag             TUB\n"
      "        Origin          . . The Maximus BBS\n"
      "        Renum Max       1000\n"
      "        Owner           ME\n"
      "End MsgArea\n"
      "\n"
      "MsgDivisionEnd\n";
  for (const std::optional<AreaKind> kind :
       {std::optional<AreaKind>(AreaKind::kMessage), std::optional<AreaKind>()}) {
    for (const int maxver : {3, 2}) {
      EXPECT_EQ(Check(sample, maxver, kWhole, kind), Findings{});
    }
  }
  // The same as a stream of small reads.
  EXPECT_EQ(Check(sample, 3, 5, std::nullopt), Findings{});
}

TEST_F(MessageCheckTest, EachDirectoryIsLookedUpOnce) {
  // The first two Squish areas have different bases in one directory, none/, so both get a warning
  // from a single lookup. The areas have no ACS line, and the warnings about that are kept out by
  // the test on the code below.
  const std::string text = Msg("  Path none/a\n") + Msg("  Path none/b\n") +
                           Msg("  Style *.MSG\n  Path none\n") + Msg("  Path x/a\n");
  WarningContext context(ControlFileOf(ConfigFor(3)));
  long missing = 0;
  // The kind is given here, because this form of the call with a context would otherwise leave the
  // MsgArea blocks to be read as file areas, with no path to look up.
  CheckControlFile(ReadFromString(text), context, AreaKind::kMessage, [&](const Finding& finding) {
    missing += finding.code == C::kDirectoryMissing;
  });
  EXPECT_EQ(missing, 4);
  // One lookup less than there are findings: four areas are warned about, and the directory shared
  // by the first two is asked for once.
  EXPECT_EQ(context.lookups, 3);
}

}  // namespace
}  // namespace varnock
