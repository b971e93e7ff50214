#include "areas/area_rules.h"

#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/fatal_error.h"
#include "support/config_values.h"
#include "support/largest_allocation.h"
#include "support/temp_dir.h"

namespace varnock {
namespace {

// An area with no problem, the field under test replaced.
const AreaEntry kGood = {"FILES", "Normal", "New files", "/srv/dl", "/srv/ul"};

std::vector<std::string> Messages(const std::vector<AreaFinding>& findings) {
  std::vector<std::string> messages;
  for (const AreaFinding& finding : findings) messages.push_back(finding.message);
  return messages;
}

class AreaRulesTest : public testing::Test {
 protected:
  Config ConfigFor(int maxver) const { return SystemIn(dir_.path(), maxver); }

  TempDir dir_{"varnock-rules-"};
};

TEST_F(AreaRulesTest, EachRuleAndAValueJustInsideIt) {
  struct Case {
    AreaField field;
    std::string value;
    std::vector<std::string> problems;
  };
  const std::string comment = ": Maximus takes the rest of the line as a comment";
  const std::string too_long = " is longer than 95 characters: its line passes the 119 characters "
                               "Maximus reads";
  const std::vector<Case> cases = {
      {AreaField::kAreaName, "", {"area name is empty: callers cannot select the area"}},
      {AreaField::kAreaName, "NEW AREA", {"area name holds a blank: Maximus keeps only its first word"}},
      {AreaField::kAreaName, "NEW\tAREA", {"area name holds a blank: Maximus keeps only its first word"}},
      {AreaField::kAreaName, "NEW_AREA", {}},
      {AreaField::kAreaName, "MAX.FILES",
       {"area name holds a '.': Maximus reads it as a division and an area"}},
      {AreaField::kAreaName, "_FILES",
       {"area name does not begin with a letter or digit: callers cannot select it"}},
      {AreaField::kAreaName, "\x8e" "FILES",
       {"area name does not begin with a letter or digit: callers cannot select it"}},
      {AreaField::kAreaName, "0", {}},
      {AreaField::kAreaName, "z9", {}},
      {AreaField::kAreaName, std::string(63, 'N'), {}},
      {AreaField::kAreaName, std::string(64, 'N'),
       {"area name is longer than 63 characters: Maximus keeps only 63"}},
      {AreaField::kAreaName, "FILES;1", {"area name holds ';'" + comment}},
      {AreaField::kAreaName, ".A B",
       {"area name holds a blank: Maximus keeps only its first word",
        "area name holds a '.': Maximus reads it as a division and an area",
        "area name does not begin with a letter or digit: callers cannot select it"}},
      {AreaField::kAccessLevel, "", {"access level is empty: Maximus lets every caller in"}},
      {AreaField::kAccessLevel, "Normal Sysop",
       {"access level holds a blank: Maximus reads only its first word"}},
      {AreaField::kAccessLevel, "Normal/1C", {}},
      {AreaField::kAccessLevel, "Normal;", {"access level holds ';'" + comment}},
      {AreaField::kAccessLevel, "100%", {"access level holds '%'" + comment}},
      {AreaField::kAccessLevel, std::string(95, 'a'), {}},
      {AreaField::kAccessLevel, std::string(96, 'a'), {"access level" + too_long}},
      {AreaField::kDescription, "", {}},
      {AreaField::kDescription, "Files: new, old and in between", {}},
      {AreaField::kDescription, "100% free", {"description holds '%'" + comment}},
      {AreaField::kDescription, "a;b%c", {"description holds ';'" + comment}},
      {AreaField::kDescription, std::string(95, 'd'), {}},
      {AreaField::kDescription, std::string(96, 'd'), {"description" + too_long}},
      {AreaField::kDownloadDir, "", {"download directory is empty: Maximus uses the root directory"}},
      {AreaField::kDownloadDir, "\\MAX\\FILE\\NEW\\", {}},
      {AreaField::kDownloadDir, "d:\\files;old", {"download directory holds ';'" + comment}},
      {AreaField::kDownloadDir, "/" + std::string(94, 'd'), {}},
      {AreaField::kDownloadDir, "/" + std::string(95, 'd'), {"download directory" + too_long}},
      {AreaField::kUploadDir, "", {"upload directory is empty: Maximus uses the root directory"}},
      {AreaField::kUploadDir, "/srv/up%", {"upload directory holds '%'" + comment}},
      {AreaField::kUploadDir, std::string(95, 'u'), {}},
      {AreaField::kUploadDir, std::string(96, 'u'), {"upload directory" + too_long}},
  };
  for (const int maxver : {2, 3}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(FieldName(c.field)) + " \"" + c.value + "\", MAXVER " +
                   std::to_string(maxver));
      AreaEntry entry = kGood;
      ValueOf(entry, c.field) = c.value;
      const std::vector<AreaFinding> findings = CheckArea(entry, ConfigFor(maxver), false);
      EXPECT_EQ(Messages(findings), c.problems);
      for (const AreaFinding& finding : findings) {
        EXPECT_EQ(finding.field, c.field);
        EXPECT_FALSE(finding.warning);
      }
    }
  }
}

TEST(ValueProblemsTest, ALineCheckedAsItStandsLeavesTheValuesLengthToIt) {
  for (const AreaField field : {AreaField::kAccessLevel, AreaField::kDescription,
                                AreaField::kDownloadDir, AreaField::kUploadDir}) {
    SCOPED_TRACE(FieldName(field));
    const std::string value(200, 'v');
    EXPECT_EQ(ValueProblems(field, value, ValueLength::kAsWritten).size(), 1u);
    EXPECT_TRUE(ValueProblems(field, value, ValueLength::kNotChecked).empty());
    EXPECT_EQ(ValueProblems(field, value + ";", ValueLength::kNotChecked),
              std::vector<std::string>{std::string(FieldName(field)) +
                                       " holds ';': Maximus takes the rest of the line as a "
                                       "comment"});
  }
  EXPECT_EQ(ValueProblems(AreaField::kAreaName, std::string(64, 'N'), ValueLength::kNotChecked),
            std::vector<std::string>{
                "area name is longer than 63 characters: Maximus keeps only 63"});
  EXPECT_EQ(LongLineProblem(120),
            "line is 120 characters long: Maximus reads 119 and takes the rest as a line of its "
            "own");
}

TEST(SameAreaNameTest, FirstSixtyThreeCharactersInAnyCase) {
  const std::string long_name(63, 'n');
  struct Case {
    std::string a;
    std::string b;
    bool same;
  };
  const std::vector<Case> cases = {
      {"FILES", "files", true},
      {"Files", "Files2", false},
      {"", "", true},
      {"\x8e", "\x84", false},  // only a to z have a case
      {long_name + "A", long_name + "b", true},
      {long_name, long_name + "xyz", true},
      {long_name.substr(1) + "A", long_name.substr(1) + "B", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SameAreaName(c.a, c.b), c.same) << c.a << " / " << c.b;
    EXPECT_EQ(SameAreaName(c.b, c.a), c.same) << c.b << " / " << c.a;
  }
  EXPECT_EQ(NameUsedBeforeProblem(12),
            "area name already used on line 12: callers reach only the first");
}

TEST_F(AreaRulesTest, FindsAnAreaNameAlreadyInTheControlFile) {
  struct Case {
    int maxver;
    std::string file;
    long files_line;  // where "Files" begins
    long news_line;   // where "News" begins
  };
  const std::vector<Case> cases = {
      {2,
       "% Area NEWS is a comment\r\n; Area NEWS\r\nArea Files\r\n        FileInfo   x\r\n"
       "End Area\r\n\r\n  area   News  \r\nEnd Area\r\n",
       3, 7},
      {3,
       "% FileArea NEWS is a comment\nFileArea Files\n        Desc   x\nEnd FileArea\n\n"
       "\tfilearea\tNews\nEnd FileArea\n",
       2, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.maxver);
    const std::string path = dir_.Write("FILEAREA.CTL", c.file);
    for (const char* name : {"FILES", "files", "Files"}) {
      EXPECT_EQ(FindAreaName(path, name), c.files_line) << name;
    }
    EXPECT_EQ(FindAreaName(path, "nEWs"), c.news_line);
    for (const char* name : {"NEW", "Files2", "Area", ""}) {
      EXPECT_EQ(FindAreaName(path, name), 0) << name;
    }
    EXPECT_EQ(FindAreaName(path, "files" + std::string(60, 'x')), 0);
    AreaEntry entry = kGood;
    entry.AreaName = "news";
    EXPECT_EQ(Messages(CheckArea(entry, ConfigFor(c.maxver), false)),
              std::vector<std::string>{"area name is already in the control file (line " +
                                       std::to_string(c.news_line) +
                                       "): callers reach only the first"});
  }
  const std::string long_name(63, 'L');
  const std::string path = dir_.Write("LONG.CTL", "Area " + long_name + "1\r\nEnd Area\r\n");
  EXPECT_EQ(FindAreaName(path, long_name + "2"), 1);  // Maximus keeps 63 characters
  EXPECT_EQ(FindAreaName(path, long_name.substr(1) + "1"), 0);
  EXPECT_EQ(FindAreaName(dir_.Path("MISSING.CTL"), "FILES"), 0);
  EXPECT_EQ(FindAreaName(dir_.path(), "FILES"), 0);  // a directory cannot be read
}

TEST_F(AreaRulesTest, FindsAnAreaNameInWhatAReadGivesAtItsLineByLf) {
  struct Case {
    std::string file;
    std::string name;
    long line;
  };
  const std::vector<Case> cases = {
      {"; Area X\nArea X\rY\nArea B\r\n", "B", 3},
      {"; Area X\nArea X\rY\nArea B\r\n", "X", 0},    // a lone CR ends no line
      {"; Area X\nArea X\rY\nArea B\r\n", "X\rY", 2},  // and stays in the name
      {"FileArea A ; old\nEnd\nFileArea c;new\n", "C", 3},  // a comment ends the name
      {"FileArea A\n  Area b\nEnd\n", "B", 2},  // a header of either dialect anywhere
      {"FileArea A\n  Desc Area b\nEnd\n", "B", 0},
      {std::string("Area A\0B\n", 9), "A", 0},
  };
  for (const Case& c : cases) {
    for (const size_t most : {size_t{1}, c.file.size()}) {
      SCOPED_TRACE(c.file + " / " + c.name + ", " + std::to_string(most) + " bytes a read");
      EXPECT_EQ(FindAreaName(ReadFromString(c.file, most), c.name), c.line);
    }
  }
  EXPECT_THROW(FindAreaName([](char*, size_t) -> size_t { throw FatalError(error::kDeviceIo); },
                            "A"),
               FatalError);
}

TEST_F(AreaRulesTest, FindingANameStreamsALongLineThroughBoundedMemory) {
  const size_t huge = size_t{4} << 20;
  const std::string path = dir_.Write(
      "FILEAREA.CTL", "Area FIRST " + std::string(huge, 'x') + "\r\nArea FILES\r\n");
  const LargestAllocation allocation;
  EXPECT_EQ(FindAreaName(path, "files"), 2);
  EXPECT_EQ(FindAreaName(path, "first"), 1);
  EXPECT_LT(allocation.bytes(), huge / 32);
}

TEST_F(AreaRulesTest, SofterFindingsLookWhereMaximusLooks) {
  const std::string base = dir_.path();  // mkdtemp's name, letters of both cases
  ASSERT_EQ(mkdir((base + "/Max").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((base + "/Max/Files").c_str(), 0755), 0);
  dir_.Write("Max/Files/NOTADIR", "x");
  std::string dos = "C:" + base + "/Max/Files";
  std::replace(dos.begin(), dos.end(), '/', '\\');
  struct Case {
    int maxver;
    AreaField field;
    std::string value;
    std::vector<std::string> warnings;
  };
  const auto missing = [](const char* field, const std::string& path) {
    return std::string(field) + " does not exist: Maximus looks for " + path;
  };
  const std::vector<Case> cases = {
      {3, AreaField::kDownloadDir, base + "/Max/Files", {}},
      {3, AreaField::kDownloadDir, dos, {}},
      {3, AreaField::kUploadDir, base + "/MAX/FILES",
       {missing("upload directory", base + "/MAX/FILES")}},
      {2, AreaField::kUploadDir, base + "/MAX/FILES", {}},
      {2, AreaField::kUploadDir, base + "/MAX/FILES/NEW",
       {missing("upload directory", base + "/Max/Files/NEW")}},
      {3, AreaField::kDownloadDir, "Files", {}},  // taken from MAXDIR
      {2, AreaField::kDownloadDir, "FILES\\", {}},
      {3, AreaField::kDownloadDir, base + "/Max/Files/NOTADIR",
       {missing("download directory", base + "/Max/Files/NOTADIR")}},
      {3, AreaField::kDownloadDir, "", {}},  // a problem, not a softer finding
      {2, AreaField::kAccessLevel, "Normal", {}},
      {2, AreaField::kAccessLevel, "sYSOP/1C", {}},
      {2, AreaField::kAccessLevel, "30", {}},
      {2, AreaField::kAccessLevel, "!Twit&(Normal|30/A)", {}},
      {2, AreaField::kAccessLevel, "Nomral",
       {"access level 'Nomral' is neither a number nor a known access level"}},
      {2, AreaField::kAccessLevel, "Normal|Foo/1|3x",
       {"access level 'Foo' is neither a number nor a known access level",
        "access level '3x' is neither a number nor a known access level"}},
      {2, AreaField::kAccessLevel, "Transient",
       {"access level 'Transient' is neither a number nor a known access level"}},
      {3, AreaField::kAccessLevel, "Transient", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(FieldName(c.field)) + " \"" + c.value + "\", MAXVER " +
                 std::to_string(c.maxver));
    Config config = ConfigFor(c.maxver);
    config.MAXDIR = base + "/MAX\\";  // as the settings hold it, in upper case
    AreaEntry entry = kGood;
    entry.DownloadDir = entry.UploadDir = base + "/Max/Files";
    ValueOf(entry, c.field) = c.value;
    std::vector<std::string> warnings;
    for (const AreaFinding& finding : CheckArea(entry, config, true)) {
      if (finding.warning) warnings.push_back(finding.message);
    }
    EXPECT_EQ(warnings, c.warnings);
  }
}

TEST_F(AreaRulesTest, AccessNamesOfAccessCtlReplaceTheStandardOnesForMaximus3) {
  dir_.Write("ACCESS.CTL", "Access Demoted\r\n  Level 10\r\nEnd Access\r\naccess Power\r\n");
  AreaEntry entry = kGood;
  entry.AccessLevel = "Power|Demoted|Normal";
  std::vector<std::string> warnings;
  for (const AreaFinding& finding : CheckArea(entry, ConfigFor(3), true)) {
    if (finding.warning && finding.field == AreaField::kAccessLevel) {
      warnings.push_back(finding.message);
    }
  }
  EXPECT_EQ(warnings, std::vector<std::string>{
                          "access level 'Normal' is neither a number nor a known access level"});
}

}  // namespace
}  // namespace varnock
