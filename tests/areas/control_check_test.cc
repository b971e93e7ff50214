#include "areas/control_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "base/fatal_error.h"
#include "files/input_file.h"
#include "support/config_values.h"
#include "support/largest_allocation.h"
#include "support/temp_dir.h"

namespace varnock {

void PrintTo(const CheckFinding& finding, std::ostream* os) {
  *os << '{' << finding.line << (finding.warning ? ", warning, \"" : ", \"") << finding.message
      << "\"}";
}

namespace {

using Findings = std::vector<CheckFinding>;

// Reads of any size: the whole of a test's text at once.
constexpr size_t kWhole = SIZE_MAX;

// A block of each dialect with no problem but its name's.
std::string Good2(const std::string& name) {
  return "Area " + name + "\n  FileAccess Normal\n  Download /\n  Upload /\nEnd Area\n";
}
std::string Good3(const std::string& name) {
  return "FileArea " + name + "\n  ACS Normal\n  Download /\n  Upload /\nEnd FileArea\n";
}

const char kBody2[] = "  FileAccess Normal\n  Download /\n  Upload /\n";
const char kBody3[] = "  ACS Normal\n  Download /\n  Upload /\n";

const char kNoEnd2[] = "area has no End Area before the end of the file";
const char kNoEnd3[] = "area has no End FileArea before the end of the file";
const char kForeign2[] = " is a Maximus 2 keyword; MAXVER 3 makes this a Maximus 3 control file";
const char kForeign3[] = " is a Maximus 3 keyword; MAXVER 2 makes this a Maximus 2 control file";
const char kEveryCaller[] = ": Maximus lets every caller in";
const char kAbsent[] = ": Maximus treats the area as absent, no caller sees it";
const char kNul[] = "line holds a NUL byte: Maximus cuts the value there";
const char kCtrlZRead[] = "line holds a Ctrl-Z: Maximus 3 reads it as an ordinary byte and reads on";
const char kCtrlZLine[] = "line holds only Ctrl-Z: Maximus 3 rejects it as an unknown statement";
const char kBom[] =
    "line begins with a UTF-8 byte-order mark: Maximus reads it as part of the first word";
const char kCrLf[] = "line ends in CR LF: Maximus 3 for Linux keeps the CR in every value";
const char kLongName[] = "area name is longer than 63 characters: Maximus keeps only 63";

// A block's missing access line (a warning) and Download line (a problem),
// spelled as dialect maxver writes them.
Findings NoAccessNoDownload(long line, int maxver) {
  const std::string access = maxver == 2 ? "FileAccess" : "ACS";
  return {{line, true, "no " + access + " line" + kEveryCaller},
          {line, false, std::string("no Download line") + kAbsent}};
}
std::string Control(const char* hex) {
  return std::string("line holds a control character (") + hex +
         "): Maximus keeps it in the value";
}
std::string Stops(const std::string& rest) { return "Maximus 2 stops reading here: " + rest; }

std::string Already(long line) {
  return "area name already used on line " + std::to_string(line) +
         ": callers reach only the first";
}
std::string LongLine(long length) {
  return "line is " + std::to_string(length) +
         " characters long: Maximus reads 119 and takes the rest as a line of its own";
}
std::string Unknown(const std::string& word, const char* where) {
  return "Maximus 3 does not know the keyword '" + word + "' " + where;
}

// A file of one dialect and the findings of its check.
struct FileCase {
  const char* fault;
  int maxver;
  std::string text;
  Findings findings;
};

class ControlCheckTest : public testing::Test {
 protected:
  Config ConfigFor(int maxver) const { return SystemIn(dir_.path(), maxver); }

  // The findings of what read gives; the counts returned must tally with
  // them.
  Findings Check(const Scanner::ReadFn& read, int maxver) const {
    Findings findings;
    const CheckCounts counts = CheckControlFile(
        read, ConfigFor(maxver), [&](const CheckFinding& f) { findings.push_back(f); });
    CheckCounts tally;
    for (const CheckFinding& finding : findings) {
      ++(finding.warning ? tally.warnings : tally.problems);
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
        SCOPED_TRACE(std::string(c.fault) + ", MAXVER " + std::to_string(c.maxver) +
                     ", buffer " + std::to_string(buffer_size));
        EXPECT_EQ(Check(c.text, c.maxver, buffer_size), c.findings);
      }
    }
  }

  TempDir dir_{"varnock-check-"};
};

TEST_F(ControlCheckTest, CleanFilesOfEitherDialectHaveNoFindings) {
  const std::string maximus2 =
      "% FILEAREA.CTL\r\n; Area X is a comment\r\n\r\n"
      "AREA one\r\n\tfileaccess\tNormal\r\n  FileInfo  Files: new and old\r\n\r\n"
      "  ; a comment in the block\r\n  DOWNLOAD /\r\n  upload\t/  \r\nEND AREA\r\n"
      "Area two\r\n  FileAccess Sysop/1\r\n  Download /\r\n  Upload /\r\nEnd\r\n"
      "Area " + std::string(63, 'x') + "\r\n" + kBody2 + "End Area\r\n";
  const std::string maximus3 =
      "% FILEAREA.CTL\nFileDivisionBegin games\n  filedivisionbegin old\n"
      "FileArea one\n  ACS Normal\n  Desc Files\n  Barricade x\n  FileList x\n  Type CD\n"
      "  MenuName x\n  Override x\n  App x\n  Application x\n  Download /\n  Upload /\n"
      "End FileArea\nFileDivisionEnd\nFILEDIVISIONEND\n"
      "filearea two\n\tacs\tSysop|Worthy\n  description Files\n  download /\n  upload /\nend\n";
  for (const size_t buffer_size : {size_t{3}, kWhole}) {
    EXPECT_EQ(Check(maximus2, 2, buffer_size), Findings{});
    EXPECT_EQ(Check(maximus3, 3, buffer_size), Findings{});
  }
}

TEST_F(ControlCheckTest, EachFaultWithItsFindings) {
  const std::string n62(62, 'N');
  const std::string n63(63, 'N');
  const std::string nul(1, '\0');
  ExpectFindings({
      // The block structure.
      {"no end before the next area", 2, "Area A\n" + std::string(kBody2) + Good2("B"),
       {{1, false, "area has no End Area before the next area begins (line 5)"}}},
      {"no end before the next area", 3, "FileArea A\n" + std::string(kBody3) + Good3("B"),
       {{1, false, "area has no End FileArea before the next area begins (line 5)"}}},
      {"no end before the end of the file", 2, "Area A\n" + std::string(kBody2),
       {{1, false, kNoEnd2}}},
      {"no end before the end of the file", 3, "FileArea A\n" + std::string(kBody3),
       {{1, false, kNoEnd3}}},
      {"end outside an area", 2, Good2("A") + "end area\n",
       {{6, false, "End line outside an area block"}}},
      {"end outside an area", 3, "End\n" + Good3("A") + "End FileArea\n",
       {{1, false, "End line outside an area block"},
        {7, false, "End line outside an area block"}}},
      // Keywords of the other dialect; their values still count.
      {"Maximus 2 keywords", 3,
       "Area A\n  FileAccess Normal\n  fileinfo Files\n  Download /\n  Upload /\nEnd Area\n",
       {{1, false, std::string("Area") + kForeign2},
        {2, false, std::string("FileAccess") + kForeign2},
        {3, false, std::string("fileinfo") + kForeign2},
        {6, false, std::string("End Area") + kForeign2}}},
      {"Maximus 3 keywords", 2,
       "FileArea A\n  ACS Normal\n  Desc Files\n  Download /\n  Upload /\nEND FILEAREA\n",
       {{1, false, std::string("FileArea") + kForeign3},
        {2, false, std::string("ACS") + kForeign3},
        {3, false, std::string("Desc") + kForeign3},
        {6, false, std::string("END FILEAREA") + kForeign3}}},
      {"a Maximus 3 access line", 2, "Area A\n  ACS Normal\n  Download /\n  Upload /\nEnd Area\n",
       {{2, false, std::string("ACS") + kForeign3}}},
      // Keywords Maximus 3 does not know; Maximus 2 is checked for its structure only.
      {"unknown in an area", 3,
       "FileArea A\n  ACS Normal\n  Colour 3\n  Download /\n  Upload /\nEnd FileArea\n",
       {{3, false, Unknown("Colour", "in a file area")}}},
      {"unknown in an area", 2,
       "Area A\n  FileAccess Normal\n  Colour 3\n  Download /\n  Upload /\nEnd Area\n", {}},
      {"unknown outside an area", 3, "Colour 3\n" + Good3("A") + "ACS Normal\n",
       {{1, false, Unknown("Colour", "outside a file area")},
        {7, false, Unknown("ACS", "outside a file area")}}},
      {"unknown outside an area", 2, "Colour 3\n" + Good2("A") + "FileAccess Normal\n", {}},
      {"a division in an area", 3,
       "FileArea A\n  FileDivisionBegin D\n" + std::string(kBody3) + "End FileArea\n",
       {{2, false, Unknown("FileDivisionBegin", "in a file area")}}},
      {"a long unknown word", 3, std::string(70, 'k') + "\n",
       {{1, false, Unknown(std::string(63, 'k') + "...", "outside a file area")}}},
      // Divisions.
      {"division end without a begin", 3, "FileDivisionEnd\n",
       {{1, false, "FileDivisionEnd without a FileDivisionBegin before it"}}},
      {"division end without a begin", 2, "FileDivisionEnd\n",
       {{1, false, "file holds no Area block: Maximus 2 finds no file area in it"}}},
      {"one more division end", 3, "FileDivisionBegin D\nFileDivisionEnd\nFileDivisionEnd\n",
       {{3, false, "FileDivisionEnd without a FileDivisionBegin before it"}}},
      // Maximus calls an area of a division DIVISION.NAME: one name in two
      // divisions is two areas, twice in one division is one.
      {"one name in two divisions", 3,
       "FileDivisionBegin D1\n" + Good3("A") + "FileDivisionEnd\nFileDivisionBegin D2\n" +
           Good3("a") + "FileDivisionEnd\n" + Good3("A"),
       {}},
      {"a division prefix and a name of 120 characters", 3,
       "FileDivisionBegin " + std::string(60, 'D') + "\n" + Good3(std::string(59, 'n')) +
           Good3(std::string(58, 'm')) + "FileDivisionEnd\n",
       {{2, false, "area name with its division prefix is 120 characters long: Maximus's "
                   "compiler overruns its buffer from 120"}}},
      {"one name twice in a division", 3,
       "FileDivisionBegin D1\n" + Good3("A") + Good3("a") + "FileDivisionEnd\n",
       {{7, false, Already(2)}}},
      {"division left open", 3, "FileDivisionBegin D\n" + Good3("A"),
       {{1, false, "FileDivisionBegin has no FileDivisionEnd before the end of the file"}}},
      {"outer division left open", 3,
       "FileDivisionBegin D\nFileDivisionBegin E\n" + Good3("A") + "FileDivisionEnd\n",
       {{1, false, "FileDivisionBegin has no FileDivisionEnd before the end of the file"}}},
      {"two divisions left open", 3,
       "FileDivisionBegin D\n" + Good3("A") + "FileDivisionBegin E\n",
       {{1, false,
         "2 divisions begun from this line on have no FileDivisionEnd before the end of the "
         "file"}}},
      // Values.
      {"a point in the name", 2, Good2("MAX.FILES"),
       {{1, false, "area name holds a '.': Maximus reads it as a division and an area"}}},
      {"a blank in the name", 3, Good3("NEW AREA"),
       {{1, false, "area name holds a blank: Maximus keeps only its first word"}}},
      {"values", 2,
       "Area A\n  FileAccess Normal Sysop\n  FileInfo 100% free\n  Download\n  Upload /\n"
       "End Area\n",
       {{2, false, "access level holds a blank: Maximus reads only its first word"},
        {3, false, "description holds '%': Maximus takes the rest of the line as a comment"},
        {4, false, std::string("Download is empty") + kAbsent}}},
      {"values", 3,
       "FileArea A\n  ACS Normal Sysop\n  Description 100% free\n  Download\n  Upload /\n"
       "End FileArea\n",
       {{2, false, "access level holds a blank: Maximus reads only its first word"},
        {3, false, "description holds '%': Maximus takes the rest of the line as a comment"},
        {4, false, std::string("Download is empty") + kAbsent}}},
      {"value lines missing", 2, "Area A\n  FileInfo Files\nEnd Area\n",
       NoAccessNoDownload(1, 2)},
      {"value lines missing", 3, "FileArea A\n  Desc Files\n  Download /\nEnd FileArea\n",
       {{1, true, std::string("no ACS line") + kEveryCaller}}},
      {"value lines missing, no end", 2, "Area A\n",
       {{1, false, kNoEnd2}, NoAccessNoDownload(1, 2)[0], NoAccessNoDownload(1, 2)[1]}},
      {"areas without a name", 2, Good2("") + Good2(""),
       {{1, false, "area name is empty: callers cannot select the area"},
        {6, false, "area name is empty: callers cannot select the area"}}},
      // Names used twice.
      {"a name used twice", 2, Good2("FILES") + Good2("files"),
       {{6, false, Already(1)}}},
      {"a name used twice", 3, Good3("Files") + Good3("fILES"), {{6, false, Already(1)}}},
      {"a name used three times", 2, Good2("A") + Good2("B") + Good2("a") + Good2("A"),
       {{11, false, Already(1)}, {16, false, Already(1)}}},
      {"names alike in 63 characters", 2, Good2(n63 + "1") + Good2(n63 + "2"),
       {{1, false, kLongName}, {6, false, kLongName}, {6, false, Already(1)}}},
      {"names that differ in the 63rd character", 3, Good3(n62 + "1") + Good3(n62 + "2"), {}},
      // Line lengths: a block's lines only, its first and last among them.
      {"a block line of 119", 2,
       "Area A\n  FileInfo " + std::string(108, 'd') + "\n" + kBody2 + "End Area\n", {}},
      {"a block line of 120", 2,
       "Area A\n  FileInfo " + std::string(109, 'd') + "\n" + kBody2 + "End Area\n",
       {{2, false, LongLine(120)}}},
      {"a comment of 200 in a block", 3,
       "FileArea A\n; " + std::string(198, 'c') + "\n" + kBody3 + "End FileArea\n",
       {{2, false, LongLine(200)}}},
      {"a comment of 200 outside a block", 2, "; " + std::string(198, 'c') + "\n" + Good2("A"),
       {}},
      {"a long first line", 2, Good2(std::string(125, 'a')),
       {{1, false, kLongName}, {1, false, LongLine(130)}}},
      {"a long last line", 3,
       "FileArea A\n" + std::string(kBody3) + "End FileArea" + std::string(120, ' ') + "\n",
       {{5, false, LongLine(132)}}},
      // Line ends.
      {"CR LF", 3, "FileArea A\n  ACS Normal\r\n  Download /\r\n  Upload /\nEnd FileArea\r\n",
       {{2, false, kCrLf}}},
      {"CR LF on the last line", 3, "FileArea A\n" + std::string(kBody3) + "End FileArea\r\n",
       {{5, false, kCrLf}}},
      {"CR LF", 2, "Area A\r\n  FileAccess Normal\r\n  Download /\r\n  Upload /\r\nEnd Area\r\n",
       {}},
      // Lines end at LF only: a file of lone CRs is one line.
      {"CR alone", 3, "FileArea A\r  ACS Normal\r  Download /\r  Upload /\rEnd FileArea\r",
       {{1, false, Control("0x0D")},
        {1, false, "area name holds a blank: Maximus keeps only its first word"},
        {1, false, kNoEnd3}, NoAccessNoDownload(1, 3)[0], NoAccessNoDownload(1, 3)[1]}},
      {"a lone CR inside a line", 2,
       "Area A\n  FileAccess Normal\r  Download /\n  Upload /\nEnd Area\nEnd Area\n",
       {{2, false, Control("0x0D")},
        {2, false, "access level holds a blank: Maximus reads only its first word"},
        {2, true, "access level 'Normal\r' is neither a number nor a known access level"},
        {2, true, "access level 'Download' is neither a number nor a known access level"},
        {1, false, std::string("no Download line") + kAbsent},
        {5, false, "End line outside an area block"}}},
      // A NUL is a problem of its line, and the rules read the line without it;
      // Maximus 2 stops at a Ctrl-Z, Maximus 3 reads on.
      {"NULs", 3,
       "File" + nul + "Area A\n  ACS Nor" + nul + "mal\n  Download /\n  Upload /" + nul +
           "\nEnd\n",
       {{1, false, kNul}, {2, false, kNul}, {4, false, kNul}}},
      {"a Ctrl-Z", 3, Good3("A") + "\x1a" + "Colour 3\n",
       {{6, false, "Ctrl-Z in the keyword 'Colour': Maximus 3 does not know it"}}},
      {"a Ctrl-Z inside a line", 2, "Area A\n  FileAccess Normal\n  Download /\n  Upl\x1aoad /\n",
       {{4, false, Stops("the rest of this line is never read")}, {1, false, kNoEnd2}}},
      // The softer findings.
      {"warnings", 2,
       "Area A\n  FileAccess Nomral\n  Download /no-such-dir-varnock\n  Upload /\nEnd Area\n"
       "Download /no-such-dir-varnock\n",
       {{2, true, "access level 'Nomral' is neither a number nor a known access level"},
        {3, true,
         "download directory does not exist: Maximus looks for /no-such-dir-varnock"}}},
      {"warnings", 3,
       "FileArea A\n  ACS Demoted\n  Download /\n  Upload c:\\no-such-dir-varnock\n"
       "End FileArea\n",
       {{4, true, "upload directory does not exist: Maximus looks for /no-such-dir-varnock"}}},
      {"a Maximus 3 access level", 2,
       Good2("A") + "Area B\n  FileAccess Demoted\n  Download /\n  Upload /\nEnd Area\n",
       {{7, true, "access level 'Demoted' is neither a number nor a known access level"}}},
  });
}

// An area A of dialect maxver with body as its lines.
std::string Block(int maxver, const std::string& body) {
  return maxver == 2 ? "Area A\n" + body + "End Area\n" : "FileArea A\n" + body + "End FileArea\n";
}
std::string AccessWord(int maxver) { return maxver == 2 ? "FileAccess" : "ACS"; }
std::string InfoWord(int maxver) { return maxver == 2 ? "FileInfo" : "Desc"; }

TEST_F(ControlCheckTest, WhatMaximusStoresForAValueLineOrItsAbsence) {
  struct Case {
    const char* line;
    std::string body;  // of the block at line 1, its lines from line 2
    Findings findings;
  };
  const std::string nul(1, '\0');
  for (const int maxver : {2, 3}) {
    const std::string access = "  " + AccessWord(maxver) + " Normal\n";
    const std::string info = "  " + InfoWord(maxver);
    const std::string both = "  Download /\n  Upload /\n";
    const std::string blanks_dl = "Download holds only blanks: Maximus uses the root directory /";
    const std::string blanks_ul = "Upload holds only blanks: uploads go to the root directory /";
    const std::vector<Case> cases = {
        {"no access line", both, {{1, true, "no " + AccessWord(maxver) + " line" + kEveryCaller}}},
        {"access alone", "  " + AccessWord(maxver) + "\n" + both,
         {{2, true, AccessWord(maxver) + " is empty" + kEveryCaller}}},
        {"access and blanks", "  " + AccessWord(maxver) + " \t \n" + both,
         {{2, true, AccessWord(maxver) + " is empty" + kEveryCaller}}},
        {"no description line", access + both, {}},
        {"description alone", access + info + "\n" + both, {}},
        {"no Download line", access + "  Upload /\n",
         {{1, false, std::string("no Download line") + kAbsent}}},
        {"Download alone", access + "  Download\n  Upload /\n",
         {{3, false, std::string("Download is empty") + kAbsent}}},
        {"Download and blanks", access + "  Download \t\n  Upload /\n", {{3, false, blanks_dl}}},
        {"Download and a comment", access + "  Download ; none\n  Upload /\n",
         {{3, false, blanks_dl},
          {3, false, "download directory holds ';': Maximus takes the rest of the line as a "
                     "comment"}}},
        {"no Upload line", access + "  Download /\n", {}},
        {"Upload alone", access + "  Download /\n  Upload\n", {}},
        {"Upload and blanks", access + "  Download /\n  Upload  \n", {{4, false, blanks_ul}}},
        {"a path ending in a tab", access + "  Download /\t\n  Upload / \t \n",
         {{3, false, "download directory ends in a tab: Maximus keeps the tab in the path"},
          {4, false, "upload directory ends in a tab: Maximus keeps the tab in the path"}}},
        {"blanks behind a description", access + info + " Files \t\n" + both, {}},
        {"a control character", access + info + " Ring\x07 \x7f\n" + both,
         {{3, false, Control("0x07")}}},
        {"DEL", access + info + " Rub\x7fout\n" + both, {{3, false, Control("0x7F")}}},
        {"an escape before a NUL", access + info + " \x1b[2J" + nul + "\n" + both,
         {{3, false, kNul}, {3, false, Control("0x1B")}}},
        {"control characters in a comment", access + "  ; \x07" + nul + "\x1b\n" + both, {}},
        {"a NUL in a value", "  " + AccessWord(maxver) + " Nor" + nul + "mal\n" + both,
         {{2, false, kNul}}},
        {"a line of NULs inside", access + nul + nul + "\n" + both, {{3, false, kNul}}},
    };
    std::vector<FileCase> files;
    for (const Case& c : cases) files.push_back({c.line, maxver, Block(maxver, c.body), c.findings});
    ExpectFindings(files);
  }
}

TEST_F(ControlCheckTest, CtrlZByteOrderMarkAndPaddingInEitherDialect) {
  const std::string nul(1, '\0');
  const std::string z = "\x1a";
  const std::string bom = "\xEF\xBB\xBF";
  // A block without its last line end, so that what follows is glued to it.
  const auto glued = [](const std::string& block) { return block.substr(0, block.size() - 1); };
  const std::string no_area = "file holds no Area block: Maximus 2 finds no file area in it";
  ExpectFindings({
      // A DOS end-of-file mark and its padding.
      {"a last line of Ctrl-Z", 2, Good2("A") + z, {}},
      {"a last line of Ctrl-Z", 3, Good3("A") + z, {{6, false, kCtrlZLine}}},
      {"Ctrl-Z glued to the last End", 2, glued(Good2("A")) + z, {}},
      {"Ctrl-Z glued to the last End", 3, glued(Good3("A")) + z, {}},
      {"the mark padded", 2, glued(Good2("A")) + z + z + nul + "\r\n" + nul + nul, {}},
      {"the mark padded", 3, glued(Good3("A")) + z + z + nul + "\r\n" + nul + nul, {}},
      {"the mark, then a line of Ctrl-Z", 3, glued(Good3("A")) + z + "\n" + z + z + "\r\n" + nul,
       {{6, false, kCtrlZLine}}},
      {"NULs at the end", 2, Good2("A") + nul + nul + "\n" + nul, {}},
      {"NULs at the end", 3, Good3("A") + nul + nul + nul, {}},
      {"NULs, then text", 3, Good3("A") + nul + "\n" + nul + "\n; more\n", {{6, false, kNul}}},
      {"NULs and a CR LF at the end", 3, Good3("A") + nul + "\n\r\n", {}},
      {"NULs and a CR LF, then text", 3, Good3("A") + nul + "\n\r\n; more\n",
       {{6, false, kNul}}},
      // A Ctrl-Z with text behind it.
      {"a line of Ctrl-Z inside", 2, Good2("A") + z + "\n" + Good2("B"),
       {{6, false, Stops("the 5 lines after it are never read")}}},
      {"a line of Ctrl-Z inside", 3, Good3("A") + z + "\n" + Good3("B"),
       {{6, false, kCtrlZLine}}},
      {"glued to an End, text after", 2, glued(Good2("A")) + z + "\nx\n",
       {{5, false, Stops("the line after it is never read")}}},
      {"glued to an End, text after", 3, glued(Good3("A")) + z + "\n" + Good3("B"),
       {{5, false, kCtrlZRead}}},
      {"glued to a header", 2, Good2("A") + z + "Area B\n",
       {{6, false, Stops("the rest of this line is never read")}}},
      {"glued to a header", 3, Good3("A") + z + Good3("B") + Good3("C"),
       {{6, false,
         "Ctrl-Z before FileArea: Maximus 3 does not see the area and reads its lines as "
         "unknown statements"}}},
      {"glued to a bare End", 3, "FileArea A\n" + std::string(kBody3) + "End" + z + "\n" + Good3("B"),
       {{5, false, "Ctrl-Z in the keyword 'End': Maximus 3 does not know it, and the area stays "
                   "open"},
        {1, false, "area has no End FileArea before the next area begins (line 6)"}}},
      {"glued to the last FileDivisionEnd", 3, "FileDivisionBegin D\n" + Good3("A") +
           "FileDivisionEnd" + z,
       {{7, false, "Ctrl-Z in the keyword 'FileDivisionEnd': Maximus 3 does not know it, and the "
                   "division stays open"},
        {1, false, "FileDivisionBegin has no FileDivisionEnd before the end of the file"}}},
      {"in a description", 3,
       "FileArea A\n  Desc Files" + z + "\n" + std::string(kBody3) + "End FileArea\n",
       {{2, false, kCtrlZRead}}},
      {"in a comment", 2, "; old " + z + "\n" + Good2("A"),
       {{1, false, Stops("the 5 lines after it are never read")}}},
      {"in a comment", 3, "; old " + z + "\n" + Good3("A"), {}},
      {"problems behind it unread", 2, Good2("A") + z + "\n" + Good2("A.B") + "End Area\n",
       {{6, false, Stops("the 6 lines after it are never read")}}},
      // A byte-order mark.
      {"a byte-order mark", 2, bom + Good2("A"), {{1, false, kBom}}},
      {"a byte-order mark", 3, bom + Good3("A") + Good3("A"),
       {{1, false, kBom}, {6, false, Already(1)}}},
      // Maximus 2: text that is no control file.
      {"no area block", 2, "% notes\nColour 3\nmore\n", {{2, false, no_area}}},
      {"a binary", 2, "\x7f" "ELF\x02\x01\n" + nul + "x\n",
       {{1, false, Control("0x7F")}, {2, false, kNul}, {1, false, no_area}}},
      {"comments only", 2, "% notes\n\n; more\n", {}},
      {"empty", 2, "", {}},
      {"no area block", 3, "Colour 3\n", {{1, false, Unknown("Colour", "outside a file area")}}},
  });
}

TEST_F(ControlCheckTest, DemoFileHasOnlyWarningsForItsMissingDirectories) {
  InputFile file(VARNOCK_SOURCE_DIR "/examples/demo/FILEAREA.CTL");
  const auto missing = [](long line, const char* field, const char* path) {
    return CheckFinding{line, true,
                        std::string(field) + " directory does not exist: Maximus looks for " +
                            path};
  };
  const Findings expected = {
      missing(8, "download", "/Max/File/General/"), missing(9, "upload", "/Max/File/Upload/"),
      missing(16, "download", "/Max/File/Utils/"), missing(17, "upload", "/Max/File/Upload/"),
      missing(24, "download", "/Max/File/Sysop/"), missing(25, "upload", "/Max/File/Sysop/"),
      missing(32, "download", "/Max/File/Games/"), missing(33, "upload", "/Max/File/Upload/"),
  };
  EXPECT_EQ(Check([&file](char* buf, size_t size) { return file.Read(buf, size); }, 2), expected);
}

TEST_F(ControlCheckTest, AHugeLineIsReportedAndReadInBoundedPieces) {
  const size_t huge = size_t{2} << 20;
  const std::string text = "Area BIG\n  FileAccess Normal\n  FileInfo " + std::string(huge, 'x') +
                           "\n  Download /\n  Upload /\nEnd Area\n";
  const LargestAllocation allocation;
  EXPECT_EQ(Check(text, 2, kWhole),
            (Findings{{3, false, LongLine(static_cast<long>(huge) + 11)}}));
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
