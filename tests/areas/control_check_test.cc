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
const char kNoAccess[] = "access level is empty: Maximus lets every caller in";
const char kNoDownload[] = "download directory is empty: Maximus uses the root directory";
const char kNoUpload[] = "upload directory is empty: Maximus uses the root directory";
const char kCrLf[] = "line ends in CR LF: Maximus 3 for Linux keeps the CR in every value";
const char kLongName[] = "area name is longer than 63 characters: Maximus keeps only 63";

std::string Already(long line) {
  return "area name is already in the control file (line " + std::to_string(line) +
         "): callers reach only the first";
}
std::string LongLine(long length) {
  return "line is " + std::to_string(length) +
         " characters long: Maximus reads 119 and takes the rest as a line of its own";
}
std::string Unknown(const std::string& word, const char* where) {
  return "Maximus 3 does not know the keyword '" + word + "' " + where;
}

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
  struct Case {
    const char* fault;
    int maxver;
    std::string text;
    Findings findings;
  };
  const std::string n62(62, 'N');
  const std::string n63(63, 'N');
  const std::string nul(1, '\0');
  const std::vector<Case> cases = {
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
      {"division end without a begin", 2, "FileDivisionEnd\n", {}},
      {"one more division end", 3, "FileDivisionBegin D\nFileDivisionEnd\nFileDivisionEnd\n",
       {{3, false, "FileDivisionEnd without a FileDivisionBegin before it"}}},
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
        {4, false, kNoDownload}}},
      {"values", 3,
       "FileArea A\n  ACS Normal Sysop\n  Description 100% free\n  Download\n  Upload /\n"
       "End FileArea\n",
       {{2, false, "access level holds a blank: Maximus reads only its first word"},
        {3, false, "description holds '%': Maximus takes the rest of the line as a comment"},
        {4, false, kNoDownload}}},
      {"value lines missing", 2, "Area A\n  FileInfo Files\nEnd Area\n",
       {{1, false, kNoAccess}, {1, false, kNoDownload}, {1, false, kNoUpload}}},
      {"value lines missing", 3, "FileArea A\n  Desc Files\n  Download /\nEnd FileArea\n",
       {{1, false, kNoAccess}, {1, false, kNoUpload}}},
      {"value lines missing, no end", 2, "Area A\n",
       {{1, false, kNoEnd2}, {1, false, kNoAccess}, {1, false, kNoDownload},
        {1, false, kNoUpload}}},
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
       {{1, false, "area name holds a blank: Maximus keeps only its first word"},
        {1, false, kNoEnd3}, {1, false, kNoAccess}, {1, false, kNoDownload},
        {1, false, kNoUpload}}},
      {"a lone CR inside a line", 2,
       "Area A\n  FileAccess Normal\r  Download /\n  Upload /\nEnd Area\nEnd Area\n",
       {{2, false, "access level holds a blank: Maximus reads only its first word"},
        {2, true, "access level 'Normal\r' is neither a number nor a known access level"},
        {2, true, "access level 'Download' is neither a number nor a known access level"},
        {1, false, kNoDownload},
        {5, false, "End line outside an area block"}}},
      // NULs are passed over; the reading stops at a Ctrl-Z.
      {"NULs", 3,
       "File" + nul + "Area A\n  ACS Nor" + nul + "mal\n  Download /\n  Upload /" + nul +
           "\nEnd\n",
       {}},
      {"a Ctrl-Z", 3, Good3("A") + "\x1a" + "Colour 3\n", {}},
      {"a Ctrl-Z inside a line", 2, "Area A\n  FileAccess Normal\n  Download /\n  Upl\x1aoad /\n",
       {{1, false, kNoEnd2}, {1, false, kNoUpload}}},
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
  };
  for (const Case& c : cases) {
    for (const size_t buffer_size : {size_t{3}, kWhole}) {
      SCOPED_TRACE(std::string(c.fault) + ", MAXVER " + std::to_string(c.maxver) +
                   ", buffer " + std::to_string(buffer_size));
      EXPECT_EQ(Check(c.text, c.maxver, buffer_size), c.findings);
    }
  }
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
