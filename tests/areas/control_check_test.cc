#include "areas/control_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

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
  long line;
  FindingCode code;
  Severity severity = Severity::kProblem;
  std::optional<std::vector<std::string>> values;
  std::string message;  // of a finding found, for the failure's output only

  bool operator==(const Seen& other) const {
    const bool values_match = !values || !other.values || *values == *other.values;
    return line == other.line && code == other.code && severity == other.severity &&
           values_match;
  }
};

void PrintTo(const Seen& seen, std::ostream* os) {
  *os << '{' << seen.line << ", code " << static_cast<int>(seen.code)
      << (seen.severity == Severity::kWarning ? ", warning" : "");
  if (seen.values) {
    for (const std::string& value : *seen.values) *os << ", \"" << value << '"';
  }
  if (!seen.message.empty()) *os << ": " << seen.message;
  *os << '}';
}

using Findings = std::vector<Seen>;

// A problem and a warning, with or without the values they name.
Seen P(long line, FindingCode code) { return {line, code, Severity::kProblem, std::nullopt, ""}; }
Seen P(long line, FindingCode code, std::vector<std::string> values) {
  return {line, code, Severity::kProblem, std::move(values), ""};
}
Seen W(long line, FindingCode code) { return {line, code, Severity::kWarning, std::nullopt, ""}; }
Seen W(long line, FindingCode code, std::vector<std::string> values) {
  return {line, code, Severity::kWarning, std::move(values), ""};
}

// Reads of any size: the whole of a test's text at once.
constexpr size_t kWhole = SIZE_MAX;

const std::string kNul(1, '\0');
const std::string kZ = "\x1a";
const std::string kBom = "\xEF\xBB\xBF";

// A block of each dialect with no problem but its name's.
std::string Good2(const std::string& name) {
  return "Area " + name + "\n  FileAccess Normal\n  Download /\n  Upload /\nEnd Area\n";
}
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
  return maxver == 2 ? "Area A\n" + body + "End Area\n" : "FileArea A\n" + body + "End FileArea\n";
}
std::string AccessWord(int maxver) { return maxver == 2 ? "FileAccess" : "ACS"; }
std::string InfoWord(int maxver) { return maxver == 2 ? "FileInfo" : "Desc"; }
// An area A whose access and download lines are good, with line as its
// line 4.
std::string WithLine(int maxver, const std::string& line) {
  return Block(maxver, "  " + AccessWord(maxver) + " Normal\n  Download /\n" + line + "\n");
}

// A file of one dialect and the findings of its check.
struct FileCase {
  std::string fault;
  int maxver;
  std::string text;
  Findings findings;
};

class ControlCheckTest : public testing::Test {
 protected:
  Config ConfigFor(int maxver) const { return SystemIn(dir_.path(), maxver); }

  // The findings of what read gives; the counts returned must tally with
  // them, and each must have a line and a message.
  Findings Check(const Scanner::ReadFn& read, int maxver) const {
    Findings findings;
    const CheckCounts counts = CheckControlFile(read, ControlFileOf(ConfigFor(maxver)), [&](const Finding& f) {
      EXPECT_GE(f.line, 1);
      EXPECT_FALSE(MessageOf(f).empty());
      findings.push_back({f.line, f.code, f.severity, f.values, MessageOf(f)});
    });
    CheckCounts tally;
    for (const Seen& finding : findings) {
      ++(finding.severity == Severity::kWarning ? tally.warnings : tally.problems);
    }
    EXPECT_EQ(counts, tally);
    return findings;
  }

  // text read at most most bytes at a time.
  Findings Check(const std::string& text, int maxver, size_t most) const {
    return Check(ReadFromString(text, most), maxver);
  }

  // Each case's text, read whole and in pieces of 3 bytes.
  void ExpectFindings(const std::vector<FileCase>& cases) const {
    for (const FileCase& c : cases) {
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
  const std::string maximus2 =
      "% FILEAREA.CTL\r\n; Area X is a comment\r\n# and\r\n* so\r\n- is this\r\n\r\n"
      "AREA one\r\n\tfileaccess\tNormal\r\n  FileInfo  Files: new and old  \r\n\r\n"
      "  ; a comment in the block\r\n  % and another\r\n  DOWNLOAD / ; the root\r\n"
      "  upload\t/  \r\nEND AREA\r\n"
      "Area two\r\n  FileAccess Sysop/1\r\n  FileInfo Games % to play\r\n  Download /\r\n"
      "  Upload /\r\nEnd\r\n"
      "Area " + std::string(63, 'x') + "\r\n" + kBody2 + "End Area\r\n";
  const std::string maximus3 =
      "% FILEAREA.CTL\n#! not a statement\nFileDivisionBegin games;x what it holds\n"
      "  filedivisionbegin old\n"
      "FileArea one\n  ACS Normal\n  Desc Files % new\n  Barricade MAIN bar.lst\n"
      "  FileList files.bbs\n  Type CD hidden FreeTime\n  Type\n  MenuName FILE MYFILE\n"
      "  Override FILE file_area Sysop F\n  override file FILE_TAG normal|worthy\n  App x y\n"
      "  Application\n  Download /\n  Upload /\nEnd FileArea\nFileDivisionEnd\nFILEDIVISIONEND\n"
      "filearea two;x\n\tacs\tSysop|Worthy\n  description Files  \n  download /  \n  upload /\n"
      "end\n"
      "FileArea three" + std::string(240, ' ') + "\n" + kBody3 + "End FileArea\n";
  for (const size_t buffer_size : {size_t{3}, kWhole}) {
    EXPECT_EQ(Check(maximus2, 2, buffer_size), Findings{});
    EXPECT_EQ(Check(maximus3, 3, buffer_size), Findings{});
  }
}

TEST_F(ControlCheckTest, TheStructureOfBlocksAndDivisions) {
  const std::string n62(62, 'N');
  const std::string n63(63, 'N');
  std::vector<FileCase> cases;
  for (const int maxver : {2, 3}) {
    const std::string body = maxver == 2 ? kBody2 : kBody3;
    const std::string header = maxver == 2 ? "Area" : "FileArea";
    const std::vector<FileCase> each = {
        // A header inside an open block is an unknown statement; the lines
        // after it are the open area's, and its name is no area's.
        {"no End before the next header", maxver,
         header + " A\n" + body + Good(maxver, "B") + Good(maxver, "B"),
         {P(5, C::kHeaderInArea, {header, "1"})}},
        {"the lines after it are the open area's", maxver,
         header + " A\n  " + AccessWord(maxver) + " Normal\n  Upload /\n" + header +
             " B\n  Download /\nEnd\n",
         {P(4, C::kHeaderInArea, {header, "1"})}},
        {"no End before the end of the file", maxver, header + " A\n" + body,
         {P(1, C::kNoEnd)}},
        {"no End, lines missing", maxver, header + " A\n",
         {P(1, C::kNoEnd), W(1, C::kMissingLine), P(1, C::kMissingLine)}},
        {"End outside an area", maxver, "End\n" + Good(maxver, "A") + "end area\n",
         maxver == 2 ? Findings{P(1, C::kEndOutsideArea), P(7, C::kEndOutsideArea)}
                     : Findings{P(1, C::kEndOutsideArea),
                                P(7, C::kForeignKeyword, {"end area", "2", "3", "3"}),
                                P(7, C::kEndOutsideArea)}},
        {"lines a block needs", maxver, header + " A\n  " + InfoWord(maxver) + " Files\nEnd\n",
         {W(1, C::kMissingLine), P(1, C::kMissingLine)}},
        // A line ends at its first NUL: its keyword is another one.
        {"a NUL in a keyword", maxver,
         header + " A\n  " + AccessWord(maxver) + " Normal\n  Down" + kNul +
             "load /bbs/files/\n  Upload /\nEnd\n",
         maxver == 2 ? Findings{P(3, C::kNul), P(1, C::kMissingLine)}
                     : Findings{P(3, C::kNul), P(3, C::kUnknownInArea, {"Down"}),
                                P(1, C::kMissingLine)}},
        // Names.
        {"a point in the name", maxver, Good(maxver, "MAX.FILES"), {P(1, C::kNamePoint)}},
        {"a blank in the name", maxver, Good(maxver, "NEW AREA"), {P(1, C::kNameBlank)}},
        {"areas without a name", maxver, Good(maxver, "") + Good(maxver, ""),
         {P(1, C::kNameEmpty), P(6, C::kNameEmpty)}},
        {"a name used three times", maxver,
         Good(maxver, "A") + Good(maxver, "B") + Good(maxver, "a") + Good(maxver, "A"),
         {P(11, C::kNameUsedBefore, {"1"}), P(16, C::kNameUsedBefore, {"1"})}},
        {"names alike in 63 characters", maxver, Good(maxver, n63 + "1") + Good(maxver, n63 + "2"),
         {P(1, C::kNameLong), P(6, C::kNameLong), P(6, C::kNameUsedBefore, {"1"})}},
        {"names that differ in the 63rd character", maxver,
         Good(maxver, n62 + "1") + Good(maxver, n62 + "2"), {}},
        // ";" and "%" begin no comment outside a block: they are the name's.
        {"a ';' in a name", maxver,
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
      // Keywords of the other dialect; their values still count.
      {"Maximus 2 keywords", 3,
       "Area A\n  FileAccess Normal\n  fileinfo Files\n  Download /\n  Upload /\nEnd Area\n",
       {P(1, C::kForeignKeyword, {"Area", "2", "3", "3"}),
        P(2, C::kForeignKeyword, {"FileAccess", "2", "3", "3"}),
        P(3, C::kForeignKeyword, {"fileinfo", "2", "3", "3"}),
        P(6, C::kForeignKeyword, {"End Area", "2", "3", "3"})}},
      {"Maximus 3 keywords", 2,
       "FileArea A\n  ACS Normal\n  Desc Files\n  Download /\n  Upload /\nEND FILEAREA\n",
       {P(1, C::kForeignKeyword, {"FileArea", "3", "2", "2"}),
        P(2, C::kForeignKeyword, {"ACS", "3", "2", "2"}),
        P(3, C::kForeignKeyword, {"Desc", "3", "2", "2"}),
        P(6, C::kForeignKeyword, {"END FILEAREA", "3", "2", "2"})}},
      {"a Maximus 3 access line", 2, Block(2, "  ACS Normal\n  Download /\n"),
       {P(2, C::kForeignKeyword, {"ACS", "3", "2", "2"})}},
      {"a Maximus 2 access line keeps its blanks", 3,
       Block(3, "  FileAccess Normal  \n  Download /\n"),
       {P(2, C::kForeignKeyword), P(2, C::kValueTrailingBlanks)}},
      {"Maximus 3 keywords in a Maximus 2 block", 3,
       "Area A\n  ACS Normal \n  Type Sloww\n  Download /\nEnd\n",
       {P(1, C::kForeignKeyword), P(2, C::kValueTrailingBlanks),
        P(3, C::kUnknownWord, {"Sloww"})}},
      {"a Maximus 3 keyword of its own", 2, WithLine(2, "  Type CD"),
       {P(4, C::kForeignKeyword, {"Type", "3", "2", "2"})}},
      // Any End line ends the block.
      {"End Area ends a Maximus 3 block", 3, "FileArea A\n" + std::string(kBody3) + "End Area\n" +
                                                 Good3("B"),
       {P(5, C::kForeignKeyword, {"End Area", "2", "3", "3"})}},
      {"End and any word", 3, "FileArea A\n" + std::string(kBody3) + "END whatever\n" + Good3("B"),
       {}},
      {"a division in an area", 3,
       "FileArea A\n  FileDivisionBegin D\n" + std::string(kBody3) + "End FileArea\n",
       {P(2, C::kUnknownInArea, {"FileDivisionBegin"})}},
      {"a long unknown word", 3, std::string(70, 'k') + "\n",
       {P(1, C::kUnknownOutsideArea, {std::string(70, 'k')})}},
      // Divisions.
      {"division end without a begin", 3, "FileDivisionEnd\n", {P(1, C::kDivisionEndAlone)}},
      {"division end without a begin", 2, "FileDivisionEnd\n", {P(1, C::kNoAreaBlock)}},
      {"one more division end", 3, "FileDivisionBegin D\nFileDivisionEnd\nFileDivisionEnd\n",
       {P(3, C::kDivisionEndAlone)}},
      // Maximus calls an area of a division DIVISION.NAME: one name in two
      // divisions is two areas, twice in one division is one.
      {"one name in two divisions", 3,
       "FileDivisionBegin D1\n" + Good3("A") + "FileDivisionEnd\nFileDivisionBegin D2\n" +
           Good3("a") + "FileDivisionEnd\n" + Good3("A"),
       {}},
      {"one name twice in a division", 3,
       "FileDivisionBegin D1\n" + Good3("A") + Good3("a") + "FileDivisionEnd\n",
       {P(7, C::kNameUsedBefore, {"2"})}},
      {"a division's name: its first word, ';' in it", 3,
       "FileDivisionBegin D;x more words\n" + Good3("A") +
           "FileDivisionEnd\nFileDivisionBegin d;X\n" + Good3("a") + "FileDivisionEnd\n" +
           "FileDivisionBegin D\n" + Good3("a") + "FileDivisionEnd\n",
       {P(9, C::kNameUsedBefore, {"2"})}},
      {"Maximus 2 has no divisions", 2,
       "FileDivisionBegin D1\n" + Good2("A") + "FileDivisionEnd\nFileDivisionBegin D2\n" +
           Good2("a") + "FileDivisionBegin D3\n",
       {P(9, C::kNameUsedBefore, {"2"})}},
      {"a division prefix and a name of 120 characters", 3,
       "FileDivisionBegin " + std::string(60, 'D') + "\n" + Good3(std::string(59, 'n')) +
           Good3(std::string(58, 'm')) + "FileDivisionEnd\n",
       {P(2, C::kDivisionNameLong, {"120"})}},
      {"division left open", 3, "FileDivisionBegin D\n" + Good3("A"), {P(1, C::kDivisionOpen)}},
      {"outer division left open", 3,
       "FileDivisionBegin D\nFileDivisionBegin E\n" + Good3("A") + "FileDivisionEnd\n",
       {P(1, C::kDivisionOpen)}},
      {"two divisions left open", 3,
       "FileDivisionEnd\nFileDivisionBegin D\n" + Good3("A") + "FileDivisionBegin E\n",
       {P(1, C::kDivisionEndAlone), P(2, C::kDivisionsOpen, {"2"})}},
      // Maximus 2: text that is no control file.
      {"no area block", 2, "% notes\nColour 3\nmore\n", {P(2, C::kNoAreaBlock)}},
      {"comments only", 2, "% notes\n\n; more\n", {}},
      {"empty", 2, "", {}},
      {"no area block", 3, "Colour 3\n", {P(1, C::kUnknownOutsideArea)}},
  };
  cases.insert(cases.end(), one.begin(), one.end());
  ExpectFindings(cases);
}

// Each keyword's line by its row's rules, in each dialect that has it: what
// Maximus stores for it, or for its absence.
TEST_F(ControlCheckTest, EachKeywordLineByItsRules) {
  std::vector<FileCase> cases;
  for (const int maxver : {2, 3}) {
    const std::string access = "  " + AccessWord(maxver);
    const std::string info = "  " + InfoWord(maxver);
    const std::vector<FileCase> each = {
        // An access level: empty lets every caller in; blanks it keeps, or
        // a name no class has, let nobody in.
        {"no access line", maxver, Block(maxver, "  Download /\n"), {W(1, C::kMissingLine)}},
        {"access alone", maxver, WithLine(maxver, access), {W(4, C::kEmptyValue)}},
        {"access and blanks", maxver, WithLine(maxver, access + " \t "), {W(4, C::kEmptyValue)}},
        {"access and a comment", maxver, WithLine(maxver, access + " ; none"),
         {W(4, C::kEmptyValue)}},
        {"access of two words", maxver, WithLine(maxver, access + " Normal Sysop"),
         {P(4, C::kAccessBlank)}},
        {"access and blanks behind it", maxver, WithLine(maxver, access + " Normal  "),
         {P(4, C::kValueTrailingBlanks)}},
        {"access and a tab behind it", maxver, WithLine(maxver, access + " Normal\t"),
         {P(4, C::kValueTrailingBlanks)}},
        {"access, a blank and a comment", maxver, WithLine(maxver, access + " Normal % level"),
         {P(4, C::kValueTrailingBlanks)}},
        {"access cut by a comment", maxver, WithLine(maxver, access + " Normal;x"),
         {P(4, C::kCommentCharacter, {";"})}},
        {"an unknown access level", maxver, WithLine(maxver, access + " Nomral|Sysop"),
         {W(4, C::kAccessUnknown, {"Nomral"})}},
        {"a NUL in an access level", maxver, WithLine(maxver, access + " Nor" + kNul + "mal"),
         {P(4, C::kNul), W(4, C::kAccessUnknown, {"Nor"})}},
        // A description keeps its blanks, and its comment is a comment.
        {"no description line", maxver, WithLine(maxver, ""), {}},
        {"description alone", maxver, WithLine(maxver, info), {}},
        {"description and a comment", maxver, WithLine(maxver, info + " Games % comment"), {}},
        {"description and blanks", maxver, WithLine(maxver, info + " Games \t"), {}},
        {"description cut by a comment", maxver, WithLine(maxver, info + " 100% sure"),
         {P(4, C::kCommentCharacter, {"%"})}},
        // Download and Upload: a directory, its trailing blanks dropped.
        {"no Download line", maxver, Block(maxver, access + " Normal\n  Upload /\n"),
         {P(1, C::kMissingLine)}},
        {"Download alone", maxver, WithLine(maxver, "  Download"), {P(4, C::kEmptyValue)}},
        {"Download and blanks", maxver, WithLine(maxver, "  Download \t"),
         {P(4, C::kOnlyBlanks)}},
        {"Download and a comment", maxver, WithLine(maxver, "  Download ; none"),
         {P(4, C::kOnlyBlanks)}},
        {"Download and blanks behind it", maxver, WithLine(maxver, "  Download /  "), {}},
        {"Download and a tab behind it", maxver, WithLine(maxver, "  Download / \t "),
         {P(4, C::kPathTab)}},
        {"Download cut by a comment", maxver, WithLine(maxver, "  Download /;x"),
         {P(4, C::kCommentCharacter, {";"})}},
        {"a Download not there", maxver, WithLine(maxver, "  Download /no-such-dir-varnock"),
         {W(4, C::kDirectoryMissing)}},
        {"no Upload line", maxver, Block(maxver, access + " Normal\n  Download /\n"), {}},
        {"Upload alone", maxver, WithLine(maxver, "  Upload"), {}},
        {"Upload and blanks", maxver, WithLine(maxver, "  Upload  "), {P(4, C::kOnlyBlanks)}},
        {"Upload and a tab behind it", maxver, WithLine(maxver, "  Upload /\t"),
         {P(4, C::kPathTab)}},
        {"an Upload with a backslash not there", maxver,
         WithLine(maxver, "  Upload c:\\no-such-dir-varnock"), {W(4, C::kDirectoryMissing)}},
    };
    cases.insert(cases.end(), each.begin(), each.end());
  }
  const std::vector<FileCase> maximus3 = {
      // A drive letter and no backslash: Maximus 3 does not convert it.
      {"a drive and slashes", 3, WithLine(3, "  Download C:/no-such-dir-varnock/"),
       {P(4, C::kDriveLetter)}},
      {"a drive and a relative path", 3, WithLine(3, "  Upload C:files"), {P(4, C::kDriveLetter)}},
      {"a drive alone", 3, WithLine(3, "  Download C:"), {P(4, C::kDriveLetter)}},
      {"a drive and a backslash", 3, WithLine(3, "  Download C:\\no-such-dir-varnock\\"),
       {W(4, C::kDirectoryMissing, {"/no-such-dir-varnock/"})}},
      // A file list: a file, its blanks kept.
      {"a file list", 3, WithLine(3, "  FileList files.bbs"), {}},
      {"a file list not there", 3, WithLine(3, "  FileList /no-such-dir-varnock/files.bbs"), {}},
      {"file list alone", 3, WithLine(3, "  FileList"), {}},
      {"a file list and blanks", 3, WithLine(3, "  FileList files.bbs  "),
       {P(4, C::kValueTrailingBlanks)}},
      {"a file list, a tab and a comment", 3, WithLine(3, "  FileList files.bbs\t; list"),
       {P(4, C::kValueTrailingBlanks)}},
      // Type: words of its set, in any case.
      {"Type words", 3, WithLine(3, "  type cd HIDDEN datelist nonew"), {}},
      {"Type alone", 3, WithLine(3, "  Type"), {}},
      {"an unknown Type word", 3, WithLine(3, "  Type CD Sloww Free"),
       {P(4, C::kUnknownWord, {"Sloww"})}},
      {"Type words joined", 3, WithLine(3, "  Type Slow,CD Colour"),
       {P(4, C::kUnknownWord, {"Slow,CD"}), P(4, C::kUnknownWord, {"Colour"})}},
      {"a Type word cut by a comment", 3, WithLine(3, "  Type CD;x"),
       {P(4, C::kCommentCharacter, {";"})}},
      // Barricade and MenuName: two words.
      {"Barricade alone", 3, WithLine(3, "  Barricade"), {P(4, C::kTooFewWords, {"2"})}},
      {"Barricade of one word", 3, WithLine(3, "  Barricade MAIN"),
       {P(4, C::kTooFewWords, {"2"})}},
      {"Barricade of two words", 3, WithLine(3, "  Barricade MAIN bar.lst % the list"), {}},
      {"Barricade of four words", 3, WithLine(3, "  Barricade MAIN bar.lst x  y"),
       {W(4, C::kWordsIgnored, {"2", "x  y"})}},
      {"MenuName of one word", 3, WithLine(3, "  MenuName FILE"), {P(4, C::kTooFewWords, {"2"})}},
      {"MenuName of two words", 3, WithLine(3, "  MenuName FILE MYFILE"), {}},
      {"MenuName of three words", 3, WithLine(3, "  MenuName FILE MYFILE x"),
       {W(4, C::kWordsIgnored, {"2", "x"})}},
      // Override MENU OPTION ACS [LETTER].
      {"Override alone", 3, WithLine(3, "  Override"), {P(4, C::kOverrideMissing, {"menu"})}},
      {"Override of a menu", 3, WithLine(3, "  Override FILE"),
       {P(4, C::kOverrideMissing, {"access level"})}},
      {"Override without an access level", 3, WithLine(3, "  Override FILE file_area"),
       {P(4, C::kOverrideMissing, {"access level"})}},
      {"Override", 3, WithLine(3, "  Override file FILE_AREA sysop/1 F"), {}},
      {"an unknown option", 3, WithLine(3, "  Override FILE file_areas Normal"),
       {P(4, C::kOverrideOption, {"file_areas"})}},
      {"an unknown access level", 3, WithLine(3, "  Override FILE file_area Nomral"),
       {W(4, C::kAccessUnknown, {"Nomral"})}},
      {"a letter of two", 3, WithLine(3, "  Override FILE file_area Normal FG"),
       {W(4, C::kOverrideLetter, {"FG"})}},
      {"words past the letter", 3, WithLine(3, "  Override FILE file_area Normal F x y"),
       {W(4, C::kWordsIgnored, {"4", "x y"})}},
      // App takes anything.
      {"App", 3, WithLine(3, "  App x;y % z"), {}},
      {"Application alone", 3, WithLine(3, "  Application"), {}},
      // Maximus 2 reads no drive letter so; it knows none of these keywords.
      {"a drive and slashes", 2, WithLine(2, "  Download C:/no-such-dir-varnock/"),
       {W(4, C::kDirectoryMissing)}},
      {"Barricade", 2, WithLine(2, "  Barricade MAIN"),
       {P(4, C::kForeignKeyword, {"Barricade", "3", "2", "2"}), P(4, C::kTooFewWords)}},
  };
  cases.insert(cases.end(), maximus3.begin(), maximus3.end());
  ExpectFindings(cases);
}

TEST_F(ControlCheckTest, LineLengthsLineEndsAndBytes) {
  std::vector<FileCase> cases;
  for (const int maxver : {2, 3}) {
    const std::string body = maxver == 2 ? kBody2 : kBody3;
    const std::string info = "  " + InfoWord(maxver) + " ";
    const std::string header = maxver == 2 ? "Area " : "FileArea ";
    const std::vector<FileCase> each = {
        // A block's lines are read in pieces of 119, its End line among them,
        // a line outside one in pieces of 254, a header among them.
        {"a block line of 119", maxver,
         Block(maxver, info + std::string(119 - info.size(), 'd') + "\n" + body), {}},
        {"a block line of 120", maxver,
         Block(maxver, info + std::string(120 - info.size(), 'd') + "\n" + body),
         {P(2, C::kLongLine, {"120"})}},
        {"a block line read as two", maxver,
         Block(maxver, info + std::string(119 - info.size(), 'd') + "Colour 3\n" + body),
         {P(2, C::kLongLine, {"127"})}},
        {"a comment of 200 in a block", maxver,
         Block(maxver, "; " + std::string(198, 'c') + "\n" + body), {P(2, C::kLongLine)}},
        {"a comment of 200 outside a block", maxver,
         "; " + std::string(198, 'c') + "\n" + Good(maxver, "A"), {}},
        {"a header of 254", maxver, Good(maxver, "A" + std::string(253 - header.size(), ' ')),
         {}},
        {"a header of 255", maxver, Good(maxver, "A" + std::string(254 - header.size(), ' ')),
         {P(1, C::kLongTopLine, {"255"})}},
        // Control bytes in what Maximus reads.
        {"a control character", maxver, Block(maxver, body + info + "Ring\x07 \x7f\n"),
         {P(5, C::kControlByte, {"0x07"})}},
        {"DEL", maxver, Block(maxver, body + info + "Rub\x7fout\n"),
         {P(5, C::kControlByte, {"0x7F"})}},
        {"an escape before a NUL", maxver, Block(maxver, body + info + "\x1b[2J" + kNul + "\x07\n"),
         {P(5, C::kNul), P(5, C::kControlByte, {"0x1B"})}},
        {"control characters in a comment", maxver,
         Block(maxver, body + "  ; \x07" + kNul + "\x1b\n"), {}},
        {"control characters in a comment outside", maxver,
         "# \x07" + kNul + "\x1b\n" + Good(maxver, "A"), {}},
        {"a lone CR inside a line", maxver,
         header + "A\n  " + AccessWord(maxver) + " Normal\r  Download /\n  Upload /\nEnd\nEnd\n",
         {P(2, C::kControlByte, {"0x0D"}), P(2, C::kAccessBlank),
          W(2, C::kAccessUnknown, {"Normal\r"}), W(2, C::kAccessUnknown, {"Download"}),
          P(1, C::kMissingLine), P(5, C::kEndOutsideArea)}},
        // NULs: a line of them inside the file is a problem, padding at its
        // end is not, however long.
        {"a line of NULs inside", maxver, Block(maxver, kNul + kNul + "\n" + body),
         {P(2, C::kNul)}},
        {"NULs at the end", maxver, Good(maxver, "A") + kNul + kNul + "\n" + kNul, {}},
        {"a long line of NULs at the end", maxver,
         Good(maxver, "A") + kNul + "\n" + std::string(5000, '\0'), {}},
        {"a long line of NULs, then text", maxver,
         Good(maxver, "A") + std::string(5000, '\0') + "x", {P(6, C::kNul)}},
        {"NULs, then text", maxver, Good(maxver, "A") + kNul + "\n" + kNul + "\n; more\n",
         {P(6, C::kNul)}},
        {"NULs and a CR LF at the end", maxver, Good(maxver, "A") + kNul + "\n\r\n", {}},
        {"NULs and a CR LF, then text", maxver, Good(maxver, "A") + kNul + "\n\r\n; more\n",
         {P(6, C::kNul)}},
        // A byte-order mark: Maximus does not see the header it is glued to
        // and loses the block; the later blocks count.
        {"a byte-order mark", maxver, kBom + Good(maxver, "A") + Good(maxver, "A"),
         {P(1, C::kByteOrderMark)}},
        {"the block it hides", maxver,
         kBom + header + "A\n  Colour 3\n  " + AccessWord(maxver) + " Nomral\nEnd\n" +
             header + "B\n  Download /\nEnd\n",
         {P(1, C::kByteOrderMark), W(5, C::kMissingLine)}},
        {"a byte-order mark before a comment", maxver, kBom + "; notes\n" + Good(maxver, "A"),
         {P(1, C::kByteOrderMark)}},
    };
    cases.insert(cases.end(), each.begin(), each.end());
  }
  const std::vector<FileCase> one = {
      {"a long End line", 3,
       "FileArea A\n" + std::string(kBody3) + "End FileArea" + std::string(120, ' ') + "\n",
       {P(5, C::kLongLine, {"132"})}},
      {"a long division line", 3, "FileDivisionBegin D" + std::string(250, ' ') + "\n" +
                                      Good3("A") + "FileDivisionEnd\n",
       {P(1, C::kLongTopLine, {"269"})}},
      // Line ends: Maximus 3 keeps a CR in every value; lines end at LF only.
      {"CR LF", 3, "FileArea A\n  ACS Normal\r\n  Download /\r\n  Upload /\nEnd FileArea\r\n",
       {P(2, C::kCrLf)}},
      {"CR LF on the last line", 3, "FileArea A\n" + std::string(kBody3) + "End FileArea\r\n",
       {P(5, C::kCrLf)}},
      {"CR LF", 2, "Area A\r\n  FileAccess Normal\r\n  Download /\r\n  Upload /\r\nEnd Area\r\n",
       {}},
      {"CR alone", 3, "FileArea A\r  ACS Normal\r  Download /\r  Upload /\rEnd FileArea\r",
       {P(1, C::kControlByte, {"0x0D"}), P(1, C::kNameBlank), P(1, C::kNoEnd),
        W(1, C::kMissingLine), P(1, C::kMissingLine)}},
      // A NUL in the header's word: the lines after it are top-level lines.
      {"a NUL in a header's word", 3,
       "File" + kNul + "Area A\n  ACS Nor" + kNul + "mal\n  Download /\n  Upload /" + kNul +
           "\nEnd\n",
       {P(1, C::kNul), P(1, C::kUnknownOutsideArea, {"File"}), P(2, C::kNul),
        P(2, C::kUnknownOutsideArea, {"ACS"}), P(3, C::kUnknownOutsideArea, {"Download"}),
        P(4, C::kNul), P(4, C::kUnknownOutsideArea, {"Upload"}), P(5, C::kEndOutsideArea)}},
      {"a binary", 2, "\x7f" "ELF\x02\x01\n" + kNul + "x\n",
       {P(1, C::kControlByte, {"0x7F"}), P(2, C::kNul), P(1, C::kNoAreaBlock)}},
  };
  cases.insert(cases.end(), one.begin(), one.end());
  ExpectFindings(cases);
}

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
      {"the mark, then a line of Ctrl-Z", 3,
       glued(Good3("A")) + kZ + "\n" + kZ + kZ + "\r\n" + kNul, {P(6, C::kCtrlZLine)}},
      // A Ctrl-Z with text behind it: Maximus 2 stops reading there,
      // Maximus 3 reads it as a byte.
      {"a line of Ctrl-Z inside", 2, Good2("A") + kZ + "\n" + Good2("B"),
       {P(6, C::kMaximus2Stops, {"5"})}},
      {"a line of Ctrl-Z inside", 3, Good3("A") + kZ + "\n" + Good3("B"), {P(6, C::kCtrlZLine)}},
      {"Ctrl-Z and blanks", 3, Good3("A") + " " + kZ + " \n" + Good3("B"),
       {P(6, C::kCtrlZLine)}},
      {"glued to an End, text after", 2, glued(Good2("A")) + kZ + "\nx\n",
       {P(5, C::kMaximus2Stops, {"1"})}},
      {"glued to an End, text after", 3, glued(Good3("A")) + kZ + "\n" + Good3("B"),
       {P(5, C::kCtrlZRead)}},
      {"glued to a header", 2, Good2("A") + kZ + "Area B\n", {P(6, C::kMaximus2Stops, {"0"})}},
      {"glued to a header", 3, Good3("A") + kZ + Good3("B") + Good3("C") + Good3("B"),
       {P(6, C::kCtrlZBeforeHeader)}},
      {"glued to a bare End", 3,
       "FileArea A\n" + std::string(kBody3) + "End" + kZ + "\n" + Good3("B"),
       {P(5, C::kCtrlZKeywordAreaOpen, {"End"}), P(6, C::kHeaderInArea, {"FileArea", "1"})}},
      {"glued to the last FileDivisionEnd", 3,
       "FileDivisionBegin D\n" + Good3("A") + "FileDivisionEnd" + kZ,
       {P(7, C::kCtrlZKeywordDivisionOpen, {"FileDivisionEnd"}), P(1, C::kDivisionOpen)}},
      {"in a keyword", 3, Good3("A") + kZ + "Colour 3\n", {P(6, C::kCtrlZKeyword, {"Colour"})}},
      {"in a description", 3, Block(3, "  Desc Files" + kZ + "\n" + kBody3),
       {P(2, C::kCtrlZRead)}},
      {"in a comment", 2, "; old " + kZ + "\n" + Good2("A"), {P(1, C::kMaximus2Stops, {"5"})}},
      {"in a comment", 3, "; old " + kZ + "\n" + Good3("A"), {}},
      {"in a block's comment", 3, Block(3, kBody3 + std::string("  % old ") + kZ + "\n"), {}},
      {"inside a line", 2, "Area A\n  FileAccess Normal\n  Download /\n  Upl" + kZ + "oad /\n",
       {P(4, C::kMaximus2Stops, {"0"}), P(1, C::kNoEnd)}},
      {"problems behind it unread", 2, Good2("A") + kZ + "\n" + Good2("A.B") + "End Area\n",
       {P(6, C::kMaximus2Stops, {"6"})}},
  });
}

TEST_F(ControlCheckTest, DemoFileHasOnlyWarningsForItsMissingDirectories) {
  InputFile file(VARNOCK_SOURCE_DIR "/examples/demo/FILEAREA.CTL");
  const auto missing = [](long line, const char* path) {
    return W(line, C::kDirectoryMissing, {path});
  };
  const Findings expected = {
      missing(8, "/Max/File/General/"), missing(9, "/Max/File/Upload/"),
      missing(16, "/Max/File/Utils/"),  missing(17, "/Max/File/Upload/"),
      missing(24, "/Max/File/Sysop/"),  missing(25, "/Max/File/Sysop/"),
      missing(32, "/Max/File/Games/"),  missing(33, "/Max/File/Upload/"),
  };
  EXPECT_EQ(Check([&file](char* buf, size_t size) { return file.Read(buf, size); }, 2), expected);
}

TEST_F(ControlCheckTest, EachDirectoryIsLookedUpOnce) {
  const std::string text = "FileArea A\n  Download /no-such-dir-varnock-a\n  Upload /\nEnd\n"
                           "FileArea B\n  Download /no-such-dir-varnock-b\n  Upload /\nEnd\n"
                           "FileArea C\n  Download /no-such-dir-varnock-a\n  Upload /\nEnd\n"
                           "FileArea D\n  Download /no-such-dir-varnock-b\n  Upload /\nEnd\n";
  WarningContext context(ControlFileOf(ConfigFor(3)));
  long missing = 0;
  CheckControlFile(ReadFromString(text), context, [&](const Finding& finding) {
    missing += finding.code == C::kDirectoryMissing;
  });
  EXPECT_EQ(missing, 4);
  EXPECT_EQ(context.lookups, 3);
}

TEST_F(ControlCheckTest, AHugeLineIsReportedAndReadInBoundedPieces) {
  const size_t huge = size_t{2} << 20;
  const std::string text = "Area BIG\n  FileAccess Normal\n  FileInfo " + std::string(huge, 'x') +
                           "\n  Download /\n  Upload /\nEnd Area\n" + std::string(huge, '\0');
  const LargestAllocation allocation;
  EXPECT_EQ(Check(text, 2, kWhole),
            (Findings{P(3, C::kLongLine, {std::to_string(huge + 11)})}));
  EXPECT_LT(allocation.bytes(), huge / 16);
}

TEST_F(ControlCheckTest, AReadErrorEndsTheCheck) {
  for (const size_t good : {size_t{0}, size_t{40}}) {
    SCOPED_TRACE(std::to_string(good) + " bytes read before the error");
    const std::string text = Good3("A") + Good3("B");
    size_t given = 0;
    const auto read = [&](char* buf, size_t size) -> size_t {
      if (given >= good) throw FatalError(error::kDeviceIo);
      const size_t count = std::min(size, good - given);
      std::memcpy(buf, text.data() + given, count);
      given += count;
      return count;
    };
    try {
      Check(read, 3);
      ADD_FAILURE() << "no error";
    } catch (const FatalError& e) {
      EXPECT_EQ(e.number(), error::kDeviceIo);
    }
  }
}

}  // namespace
}  // namespace varnock
