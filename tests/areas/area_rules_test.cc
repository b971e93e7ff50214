/*
 * Checks the rules that judge the values of a file or message area before it is added to a Maximus
 * control file. Tables of values pass through CheckArea for a whole entry, or through
 * ValueProblems and ValueWarnings for one value, and the resulting findings are compared whole and
 * in order. A case usually starts from a good entry and changes one value, so whatever is reported
 * belongs to that value. Problems are judged from the text and from the names already in the
 * control file, while warnings also look at directories and access names, so the tests using those
 * build a system in a temporary directory.
 */
#include "areas/area_rules.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/area_entries.h"
#include "support/config_values.h"
#include "support/largest_allocation.h"
#include "support/temp_dir.h"

namespace varnock {
namespace {

// An area with no problem, the value under test replaced.
const AreaEntry kGood = FileEntry("FILES", "Normal", "New files", "/srv/dl", "/srv/ul");

// Rules that hold in both dialects are run over this list, so a difference that slips into one of
// them shows up.
constexpr Dialect kBothDialects[] = {Dialect::kMaximus2, Dialect::kMaximus3};

// A finding expected of a value: its code, and the one value its message
// shows, if any.
struct Expected {
  FindingCode code;
  // Left empty, it stands for a finding without values, not for a finding with one empty value;
  // FindingsOf makes that distinction.
  std::string value = {};
};

// The findings expected of keyword's value in dialect: each on line 0 of
// that keyword, of severity.
std::vector<Finding> FindingsOf(const std::vector<Expected>& expected, KeywordId keyword,
                                Dialect dialect, Severity severity = Severity::kProblem) {
  // The order of expected is kept, and the tests compare vectors, so the order in which the rules
  // report is part of what is checked.
  std::vector<Finding> findings;
  for (const Expected& e : expected) {
    std::vector<std::string> values;
    if (!e.value.empty()) values.push_back(e.value);
    // The members are given by position and the last one, the kind of area, is left at its
    // default. That suits file areas; findings of message areas are built by MessageFinding, which
    // sets it.
    findings.push_back({e.code, severity, 0, keyword, dialect, values});
  }
  return findings;
}

// Keeps the order of the findings. With Problems it splits a list in two: each finding lands in
// exactly one of them, because both ask the same warning() test.
std::vector<Finding> Warnings(const std::vector<Finding>& findings) {
  std::vector<Finding> warnings;
  std::copy_if(findings.begin(), findings.end(), std::back_inserter(warnings),
               [](const Finding& finding) { return finding.warning(); });
  return warnings;
}

std::vector<Finding> Problems(const std::vector<Finding>& findings) {
  std::vector<Finding> problems;
  std::copy_if(findings.begin(), findings.end(), std::back_inserter(problems),
               [](const Finding& finding) { return !finding.warning(); });
  return problems;
}

// The findings of an area's values together, not of one value.
std::vector<Finding> AreaFindings(const std::vector<Finding>& findings) {
  // A rule that weighs several values against each other needs its code in this list. Without it,
  // the finding would be dropped from the expected side of the MessageAreaFindings comparison
  // below, and that comparison would fail.
  constexpr FindingCode kTogether[] = {FindingCode::kStyleNotForMsg, FindingCode::kFormatTwice,
                                       FindingCode::kNetEchoConf, FindingCode::kEchoWithoutTag};
  std::vector<Finding> together;
  std::copy_if(findings.begin(), findings.end(), std::back_inserter(together),
               [&](const Finding& finding) {
                 return std::find(std::begin(kTogether), std::end(kTogether), finding.code) !=
                        std::end(kTogether);
               });
  return together;
}

class AreaRulesTest : public testing::Test {
 protected:
  // Roots the whole system in the temporary directory, so control files, ACCESS.CTL and relative
  // paths are looked for there and not on the machine running the test.
  Config ConfigFor(Dialect dialect) const { return SystemIn(dir_.path(), VersionOf(dialect)); }

  // The line of the area named name in the control file at path, read in
  // dialect, as an add's check names it taken; 0 when the check finds no
  // such area.
  long TakenLine(const std::string& path, const std::string& name,
                 Dialect dialect = Dialect::kMaximus3) const {
    // The dialect comes from the config and the path is then replaced, so a test can read a file
    // of one dialect as a system of the other would.
    ControlFile control = ControlFileOf(ConfigFor(dialect));
    control.path = path;
    AreaEntry entry = kGood;
    entry[kNameKeyword] = name;
    long line = 0;
    for (const Finding& finding : CheckArea(entry, control, false)) {
      // Other findings are expected for some names and skipped: an empty name, for instance, also
      // brings kNameEmpty, which says nothing about the control file.
      if (finding.code != FindingCode::kNameTaken) continue;
      // Line numbers start at 1, so a line that is no longer 0 here means an earlier finding
      // already named one. An add must report only the first area with the name.
      EXPECT_EQ(line, 0) << "the name found taken twice";
      // The line travels as text in the finding's first value. at() throws when there is none,
      // which fails the test instead of reading past the end.
      line = std::stol(finding.values.at(0));
      EXPECT_EQ(finding, NameTakenFinding(line));
    }
    return line;
  }

  // GoogleTest builds a new fixture object for each test, so each starts with its own directory
  // and sees no control file written by another.
  TempDir dir_{"varnock-rules-"};
};

// No control file is written here, so a name can't be found taken and the findings come from the
// text of the value alone.
TEST_F(AreaRulesTest, EachRuleAndAValueJustInsideIt) {
  using C = FindingCode;
  struct Case {
    KeywordId keyword;
    std::string value;
    std::vector<Expected> problems;
  };
  // Limits are tested in pairs: a name of 63 characters passes and one of 64 does not, and the
  // other values turn at 95 and 96, where "/" plus 94 characters makes 95. For "a;b%c" only the
  // first comment character is reported. ".A B" breaks three rules and lists them in the order
  // blank, point, first character. The literal "\x8e" is split from "FILES" because a hex escape
  // takes in each hex digit that follows, and F is one.
  const std::vector<Case> cases = {
      {kNameKeyword, "", {{C::kNameEmpty}}},
      {kNameKeyword, "NEW AREA", {{C::kNameBlank}}},
      {kNameKeyword, "NEW\tAREA", {{C::kNameBlank}}},
      {kNameKeyword, "NEW_AREA", {}},
      {kNameKeyword, "MAX.FILES", {{C::kNamePoint}}},
      {kNameKeyword, "_FILES", {{C::kNameFirstCharacter}}},
      {kNameKeyword,
       "\x8e"
       "FILES",
       {{C::kNameFirstCharacter}}},
      {kNameKeyword, "0", {}},
      {kNameKeyword, "z9", {}},
      {kNameKeyword, std::string(63, 'N'), {}},
      {kNameKeyword, std::string(64, 'N'), {{C::kNameLong}}},
      {kNameKeyword, "FILES;1", {{C::kCommentCharacter, ";"}}},
      {kNameKeyword, ".A B", {{C::kNameBlank}, {C::kNamePoint}, {C::kNameFirstCharacter}}},
      {kAccessId, "", {{C::kAccessEmpty}}},
      {kAccessId, "Normal Sysop", {{C::kAccessBlank}}},
      {kAccessId, "Normal/1C", {}},
      {kAccessId, "Normal;", {{C::kCommentCharacter, ";"}}},
      {kAccessId, "100%", {{C::kCommentCharacter, "%"}}},
      {kAccessId, std::string(95, 'a'), {}},
      {kAccessId, std::string(96, 'a'), {{C::kValueLong}}},
      {kInfoId, "", {}},
      {kInfoId, "Files: new, old and in between", {}},
      {kInfoId, "100% free", {{C::kCommentCharacter, "%"}}},
      {kInfoId, "a;b%c", {{C::kCommentCharacter, ";"}}},
      {kInfoId, std::string(95, 'd'), {}},
      {kInfoId, std::string(96, 'd'), {{C::kValueLong}}},
      {kDownloadId, "", {{C::kDirectoryEmpty}}},
      {kDownloadId, "\\MAX\\FILE\\NEW\\", {}},
      {kDownloadId, "d:\\files;old", {{C::kCommentCharacter, ";"}}},
      {kDownloadId, "/" + std::string(94, 'd'), {}},
      {kDownloadId, "/" + std::string(95, 'd'), {{C::kValueLong}}},
      {kUploadId, "", {{C::kDirectoryEmpty}}},
      {kUploadId, "/srv/up%", {{C::kCommentCharacter, "%"}}},
      {kUploadId, std::string(95, 'u'), {}},
      {kUploadId, std::string(96, 'u'), {{C::kValueLong}}},
  };
  for (const Dialect dialect : kBothDialects) {
    for (const Case& c : cases) {
      SCOPED_TRACE("keyword " + std::to_string(c.keyword) + " \"" + c.value + "\", Maximus " +
                   std::to_string(VersionOf(dialect)));
      AreaEntry entry = kGood;
      entry[c.keyword] = c.value;
      // The last argument asks for no warnings, so the directories of kGood need not exist on the
      // machine running the test.
      EXPECT_EQ(CheckArea(entry, ControlFileOf(ConfigFor(dialect)), false),
                FindingsOf(c.problems, c.keyword, dialect));
    }
  }
}

// An entry tells an empty value from one that is not given. An empty Upload is a problem, while an
// Upload that was reset is not judged, and an entry with nothing in it has no findings even with
// warnings asked for.
TEST_F(AreaRulesTest, OnlyTheValuesGivenAreJudged) {
  for (const Dialect dialect : kBothDialects) {
    SCOPED_TRACE(VersionOf(dialect));
    AreaEntry entry = kGood;
    entry[kUploadId] = "";
    EXPECT_EQ(CheckArea(entry, ControlFileOf(ConfigFor(dialect)), false),
              FindingsOf({{FindingCode::kDirectoryEmpty}}, kUploadId, dialect));
    entry[kUploadId].reset();  // an area without an Upload line
    EXPECT_EQ(CheckArea(entry, ControlFileOf(ConfigFor(dialect)), false), std::vector<Finding>{});
    EXPECT_EQ(CheckArea(AreaEntry{}, ControlFileOf(ConfigFor(dialect)), true),
              std::vector<Finding>{});
  }
  // A keyword the add does not ask for is judged by the same rules.
  const KeywordId file_list = FileAreas(Dialect::kMaximus3).Find("FileList");
  AreaEntry entry = kGood;
  entry[file_list] = "/srv/files.bbs ; list";
  EXPECT_EQ(CheckArea(entry, ControlFileOf(ConfigFor(Dialect::kMaximus3)), false),
            FindingsOf({{FindingCode::kCommentCharacter, ";"}}, file_list, Dialect::kMaximus3));
}

// Covers both halves of the drive letter rule: Maximus 3 gets a problem for such a path, Maximus 2
// gets none, and the directory warning stays silent wherever the problem already speaks.
TEST_F(AreaRulesTest, Maximus3TakesADriveLetterWithoutABackslashAsWritten) {
  struct Case {
    std::string value;
    bool unconverted;
  };
  // The rule needs one letter, then a colon, at the very start, and no backslash anywhere after
  // it. "CD:/files" has two letters, ":/files" has none and "/bbs/C:/files" has its drive letter
  // too late, so these three are ordinary paths.
  const std::vector<Case> cases = {
      {"C:/bbs/files/", true},     {"C:files", true},        {"C:", true},       {"d:/", true},
      {"C:\\bbs\\files\\", false}, {"C:/bbs\\files", false},  // one backslash is enough
      {"/bbs/C:/files", false},    {"CD:/files", false},     {":/files", false},
  };
  const ControlKind& three = FileAreas(Dialect::kMaximus3);
  const ControlKind& two = FileAreas(Dialect::kMaximus2);
  const Config config = ConfigFor(Dialect::kMaximus3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(UnconvertedDrive(c.value), c.unconverted);
    for (const KeywordId id : {kDownloadId, kUploadId}) {
      SCOPED_TRACE(std::string(three[id].word));
      EXPECT_EQ(ValueProblems(three, id, c.value),
                c.unconverted ? FindingsOf({{FindingCode::kDriveLetter}}, id, Dialect::kMaximus3)
                              : std::vector<Finding>{});
      EXPECT_EQ(ValueProblems(two, id, c.value), std::vector<Finding>{});
      // Maximus 3 looks for it nowhere the program could name.
      WarningContext context(ControlFileOf(config));
      // Only the unconverted paths are asked for here. The others name directories this test does
      // not create, so they could warn for a reason of their own.
      if (c.unconverted) {
        EXPECT_EQ(ValueWarnings(three, id, c.value, context), std::vector<Finding>{});
      }
    }
  }
  // The same missing directory warns once it is converted.
  std::string dos = "C:" + dir_.path() + "/none/";
  // With its slashes turned into backslashes the same path counts as a DOS path and is converted.
  std::replace(dos.begin(), dos.end(), '/', '\\');
  WarningContext context(ControlFileOf(config));
  EXPECT_EQ(ValueWarnings(three, kDownloadId, "C:" + dir_.path() + "/none/", context),
            std::vector<Finding>{});
  // The finding shows the path that was looked up, not the one written: the drive is dropped and
  // the backslashes become slashes, so "C:\x\none\" is reported as "/x/none/", its trailing slash
  // kept.
  EXPECT_EQ(ValueWarnings(three, kDownloadId, dos, context),
            FindingsOf({{FindingCode::kDirectoryMissing, dir_.path() + "/none/"}}, kDownloadId,
                       Dialect::kMaximus3, Severity::kWarning));
  AreaEntry entry = kGood;
  // Download gets a directory that exists, so that with warnings on nothing but the Upload can be
  // reported. The single finding then shows that a drive letter problem brings no missing
  // directory warning with it.
  entry[kDownloadId] = dir_.path();
  entry[kUploadId] = "C:" + dir_.path() + "/none/";
  EXPECT_EQ(CheckArea(entry, ControlFileOf(config), true),
            FindingsOf({{FindingCode::kDriveLetter}}, kUploadId, Dialect::kMaximus3));
}

// Someone checking a whole line judges its length once for the line, so kNotChecked turns off the
// length limit of the value to avoid reporting it twice. The other rules, such as the one for
// comment characters, stay on.
TEST(AreaRulesValueTest, ALineCheckedAsItStandsLeavesTheValuesLengthToIt) {
  for (const Dialect dialect : kBothDialects) {
    const ControlKind& kind = FileAreas(dialect);
    for (const KeywordId id : {kAccessId, kInfoId, kDownloadId, kUploadId}) {
      SCOPED_TRACE(std::string(kind[id].word));
      const std::string value(200, 'v');
      EXPECT_EQ(CodesOf(ValueProblems(kind, id, value, ValueLength::kAsWritten)),
                std::vector{FindingCode::kValueLong});
      EXPECT_EQ(ValueProblems(kind, id, value, ValueLength::kNotChecked), std::vector<Finding>{});
      EXPECT_EQ(ValueProblems(kind, id, value + ";", ValueLength::kNotChecked),
                FindingsOf({{FindingCode::kCommentCharacter, ";"}}, id, dialect));
    }
    // The name's limit is not part of that switch: 64 characters are still too many with
    // kNotChecked, since the limit concerns the name itself and not the line that holds it.
    EXPECT_EQ(
        CodesOf(ValueProblems(kind, kNameKeyword, std::string(64, 'N'), ValueLength::kNotChecked)),
        std::vector{FindingCode::kNameLong});
  }
}

TEST(AreaRulesFindingsTest, LineAndNameFindingsCarryTheirLines) {
  // The first argument is the line and the second its length; the length is carried as text for
  // the message.
  const Finding long_line = LongLineFinding(7, 120);
  EXPECT_EQ(long_line.code, FindingCode::kLongLine);
  EXPECT_EQ(long_line.line, 7);
  EXPECT_EQ(long_line.values, std::vector<std::string>{"120"});
  EXPECT_FALSE(long_line.warning());

  const Finding taken = NameTakenFinding(12);
  EXPECT_EQ(taken.code, FindingCode::kNameTaken);
  EXPECT_EQ(taken.line, 0);  // of a value given
  EXPECT_EQ(taken.keyword, kNameKeyword);
  EXPECT_EQ(taken.values, std::vector<std::string>{"12"});
  EXPECT_FALSE(taken.warning());

  // The first argument is where the repeated name stands, the second where the name was first
  // used. Both are plain numbers, so a swap would compile and send the sysop to the wrong line.
  const Finding used = NameUsedBeforeFinding(30, 12);
  EXPECT_EQ(used.code, FindingCode::kNameUsedBefore);
  EXPECT_EQ(used.line, 30);
  EXPECT_EQ(used.keyword, kNameKeyword);
  EXPECT_EQ(used.values, std::vector<std::string>{"12"});
  EXPECT_FALSE(used.warning());
  EXPECT_EQ(MessageOf(used), "area name already used on line 12: callers reach only the first");
}

TEST(AreaRulesFindingsTest, ADivisionPrefixAndNameReachingTheCompilersBufferAreAProblem) {
  struct Case {
    std::string division;
    size_t name_length;
    std::optional<std::string> length;  // the finding's, none for no finding
  };
  // The length counted is the division, one more character and the name, and it must stay below
  // 120. For "DL", 2 + 1 + 116 = 119 passes and a name of 117 gives the 120 reported; for "DL.NEW"
  // the same step lies between 112 and 113. A division of 150 is too long with a name of one
  // character: 152. Outside a division there is no prefix and even 200 characters bring no finding
  // here.
  const std::vector<Case> cases = {
      {"", 200, std::nullopt},  // outside a division
      {"DL", 116, std::nullopt},         {"DL", 117, "120"},
      {"DL.NEW", 112, std::nullopt},     {"DL.NEW", 113, "120"},
      {std::string(150, 'd'), 1, "152"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.division + " " + std::to_string(c.name_length));
    const std::optional<Finding> finding =
        DivisionNameFinding(c.division, std::string(c.name_length, 'n'));
    // Stops the test on a mismatch, because the code below reads c.length once a finding is there,
    // and reading an empty optional is undefined.
    ASSERT_EQ(finding.has_value(), c.length.has_value());
    if (!finding) continue;
    EXPECT_EQ(finding->code, FindingCode::kDivisionNameLong);
    EXPECT_EQ(finding->keyword, kNameKeyword);
    EXPECT_EQ(finding->values, std::vector<std::string>{*c.length});
    EXPECT_FALSE(finding->warning());
  }
}

TEST(AreaRulesSameNameTest, FirstSixtyThreeCharactersInAnyCase) {
  const std::string long_name(63, 'n');
  struct Case {
    std::string a;
    std::string b;
    bool same;
  };
  // long_name fills all 63 characters that count, so what is added to it is ignored. With one
  // character taken off the front, the added "A" and "B" become the 63rd and make the names
  // differ.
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
    // Asked in both orders, since the comparison must not depend on which name is the longer or
    // which one stands in the file.
    EXPECT_EQ(SameAreaName(c.b, c.a), c.same) << c.b << " / " << c.a;
  }
}

TEST_F(AreaRulesTest, FindsAnAreaNameAlreadyInTheControlFile) {
  struct Case {
    Dialect dialect;
    std::string file;
    long files_line;  // where "Files" begins
    long news_line;   // where "News" begins
  };
  const std::vector<Case> cases = {
      {Dialect::kMaximus2,
       "% Area NEWS is a comment\r\n; Area NEWS\r\nArea Files\r\n        FileInfo   x\r\n"
       "End Area\r\n\r\n  area   News  \r\nEnd Area\r\n",
       3, 7},
      {Dialect::kMaximus3,
       "% FileArea NEWS is a comment\nFileArea Files\n        Desc   x\nEnd FileArea\n\n"
       "\tfilearea\tNews\nEnd FileArea\n",
       2, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(VersionOf(c.dialect));
    const std::string path = dir_.Write("FILEAREA.CTL", c.file);
    for (const char* name : {"FILES", "files", "Files"}) {
      EXPECT_EQ(TakenLine(path, name, c.dialect), c.files_line) << name;
    }
    EXPECT_EQ(TakenLine(path, "nEWs", c.dialect), c.news_line);
    // A name matches whole or not at all: neither the start of "News" nor "Files" with one more
    // character is taken, and the keyword itself is not a name.
    for (const char* name : {"NEW", "Files2", "Area", ""}) {
      EXPECT_EQ(TakenLine(path, name, c.dialect), 0) << name;
    }
    // This is 65 characters long, but it already differs from "Files" at the sixth, well inside
    // the 63 that count.
    EXPECT_EQ(TakenLine(path, "files" + std::string(60, 'x'), c.dialect), 0);
    AreaEntry entry = kGood;
    entry[kNameKeyword] = "news";
    // Here the path comes from the config alone, which shows that an ordinary add finds the file
    // written above without being told where it is.
    const std::vector<Finding> findings =
        CheckArea(entry, ControlFileOf(ConfigFor(c.dialect)), false);
    EXPECT_EQ(findings, std::vector{NameTakenFinding(c.news_line)});
    // The sysop is told where the area with the name is.
    EXPECT_EQ(MessagesOf(findings),
              std::vector<std::string>{"area name is already in the control file (line " +
                                       std::to_string(c.news_line) +
                                       "): callers reach only the first"});
  }
  const std::string long_name(63, 'L');
  const std::string path = dir_.Write("LONG.CTL", "Area " + long_name + "1\r\nEnd Area\r\n");
  EXPECT_EQ(TakenLine(path, long_name + "2"), 1);  // Maximus keeps 63 characters
  // One L fewer makes the final "1" the 63rd character, where the name in the file still has an L,
  // so the two are different.
  EXPECT_EQ(TakenLine(path, long_name.substr(1) + "1"), 0);
  // Nothing of a file that is missing or cannot be read: the append
  // reports its own error.
  EXPECT_EQ(TakenLine(dir_.Path("MISSING.CTL"), "FILES"), 0);
  EXPECT_EQ(TakenLine(dir_.path(), "FILES"), 0);  // a directory cannot be read
}

TEST_F(AreaRulesTest, FindsAnAreaNameAtItsLineByLf) {
  struct Case {
    std::string file;
    std::string name;
    long line;
  };
  const std::vector<Case> cases = {
      {"; Area X\nArea X\rY\nEnd Area\r\nArea B\r\n", "B", 4},
      {"; Area X\nArea X\rY\nEnd Area\r\nArea B\r\n", "X", 0},     // a lone CR ends no line
      {"; Area X\nArea X\rY\nEnd Area\r\nArea B\r\n", "X\rY", 2},  // and stays in the name
      {"FileArea A ; old\nEnd\nFileArea c;new\n", "c;new", 3},     // no comment outside a block
      {"FileArea A ; old\nEnd\nFileArea c;new\n", "C", 0},
      {"FileArea A\nEnd\nArea b\n", "B", 3},           // a header of either dialect
      {"FileArea A\n  Area b\nEnd\n", "B", 0},         // not inside an open block
      {"Area A\nArea b\n", "B", 0},                    // even one without an End line
      {"FileArea b\nEnd\nFileArea B\nEnd\n", "B", 1},  // the first of two
      {"FileArea A\n  Desc Area b\nEnd\n", "B", 0},
      {std::string("Area A\0B\n", 9), "A", 1},  // a NUL ends what Maximus reads
      {std::string("Area A\0B\n", 9), std::string("A\0B", 3), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file + " / " + c.name);
    EXPECT_EQ(TakenLine(dir_.Write("FILEAREA.CTL", c.file), c.name), c.line);
  }
}

// A control file may hold a line of any length, so the search must not gather a whole line in
// memory before it looks at it.
TEST_F(AreaRulesTest, FindingANameStreamsALongLineThroughBoundedMemory) {
  const size_t huge = size_t{4} << 20;
  const std::string path = dir_.Write("FILEAREA.CTL", "Area FIRST " + std::string(huge, 'x') +
                                                          "\r\nEnd Area\r\nArea FILES\r\n");
  // Built only after the file is written, so the large strings used to make the file are not
  // measured.
  const LargestAllocation allocation;
  EXPECT_EQ(TakenLine(path, "files"), 3);
  // The name ends at the first blank, so the 4 MiB that follow it on the same line are not part of
  // it.
  EXPECT_EQ(TakenLine(path, "first"), 1);
  // 4194304 / 32 is 131072 bytes: room for a read buffer, but far too little for the long line.
  EXPECT_LT(allocation.bytes(), huge / 32);
}

TEST_F(AreaRulesTest, SofterFindingsLookWhereMaximusLooks) {
  const std::string base = dir_.path();  // mkdtemp's name, letters of both cases
  ASSERT_EQ(mkdir((base + "/Max").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((base + "/Max/Files").c_str(), 0755), 0);
  // A path that exists but is an ordinary file must warn just like a missing one.
  dir_.Write("Max/Files/NOTADIR", "x");
  std::string dos = "C:" + base + "/Max/Files";
  std::replace(dos.begin(), dos.end(), '/', '\\');
  using C = FindingCode;
  struct Case {
    Dialect dialect;
    KeywordId keyword;
    std::string value;
    std::vector<Expected> warnings;
  };
  const Dialect two = Dialect::kMaximus2;
  const Dialect three = Dialect::kMaximus3;
  // Maximus 3 needs the exact case of a directory, while Maximus 2 finds "/MAX/FILES" as
  // "/Max/Files"; when only the last part is missing, its warning shows the parts found as they
  // are on disk. An access value is split into its levels and the keys after a slash are left out,
  // so "Normal|Foo/1|3x" warns of "Foo" and of "3x", which is neither a name nor a number, whereas
  // "30" is accepted. Transient is a known level for Maximus 3 only.
  const std::vector<Case> cases = {
      {three, kDownloadId, base + "/Max/Files", {}},
      {three, kDownloadId, dos, {}},
      {three, kUploadId, base + "/MAX/FILES", {{C::kDirectoryMissing, base + "/MAX/FILES"}}},
      {two, kUploadId, base + "/MAX/FILES", {}},
      {two, kUploadId, base + "/MAX/FILES/NEW", {{C::kDirectoryMissing, base + "/Max/Files/NEW"}}},
      {three, kDownloadId, "Files", {}},  // taken from MAXDIR
      {two, kDownloadId, "FILES\\", {}},
      {three,
       kDownloadId,
       base + "/Max/Files/NOTADIR",
       {{C::kDirectoryMissing, base + "/Max/Files/NOTADIR"}}},
      {three, kDownloadId, "", {}},  // a problem, not a softer finding
      {two, kAccessId, "Normal", {}},
      {two, kAccessId, "sYSOP/1C", {}},
      {two, kAccessId, "30", {}},
      {two, kAccessId, "!Twit&(Normal|30/A)", {}},
      {two, kAccessId, "Nomral", {{C::kAccessUnknown, "Nomral"}}},
      {two, kAccessId, "Normal|Foo/1|3x", {{C::kAccessUnknown, "Foo"}, {C::kAccessUnknown, "3x"}}},
      {two, kAccessId, "Transient", {{C::kAccessUnknown, "Transient"}}},
      {three, kAccessId, "Transient", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("keyword " + std::to_string(c.keyword) + " \"" + c.value + "\", Maximus " +
                 std::to_string(VersionOf(c.dialect)));
    Config config = ConfigFor(c.dialect);
    config.MAXDIR = base + "/MAX\\";  // as the settings hold it, in upper case
    AreaEntry entry = kGood;
    // Both directories exist before the value under test replaces one entry, so each warning left
    // comes from that value.
    entry[kDownloadId] = entry[kUploadId] = base + "/Max/Files";
    entry[c.keyword] = c.value;
    EXPECT_EQ(Warnings(CheckArea(entry, ControlFileOf(config), true)),
              FindingsOf(c.warnings, c.keyword, c.dialect, Severity::kWarning));
  }
}

TEST_F(AreaRulesTest, EachDirectoryIsLookedUpOnceInACheck) {
  const ControlKind& kind = FileAreas(Dialect::kMaximus3);
  const Config config = ConfigFor(Dialect::kMaximus3);
  WarningContext context(ControlFileOf(config));
  const std::string missing = dir_.path() + "/none";
  // The same context serves all three calls. Each one still returns its finding, but the disk is
  // asked once: the answer is remembered by directory, not by keyword.
  for (const KeywordId id : {kDownloadId, kUploadId, kDownloadId}) {
    EXPECT_EQ(CodesOf(ValueWarnings(kind, id, missing, context)),
              std::vector{FindingCode::kDirectoryMissing});
  }
  EXPECT_EQ(context.lookups, 1);
  EXPECT_EQ(ValueWarnings(kind, kUploadId, dir_.path(), context), std::vector<Finding>{});
  EXPECT_EQ(context.lookups, 2);
}

TEST_F(AreaRulesTest, TheDirectoriesLookedUpAreBoundedAndStillRight) {
  WarningContext context(ControlFileOf(ConfigFor(Dialect::kMaximus3)));
  const size_t most = WarningContext::kMostDirectories;
  // Runs one step past the limit, so the last name arrives when the store is already full. The
  // size is checked after every step, as it must not pass the limit even for a moment.
  for (size_t n = 0; n <= most; ++n) {
    EXPECT_FALSE(context.IsDirectory(dir_.path() + "/none" + std::to_string(n)));
    ASSERT_LE(context.directories.size(), most);
  }
  // Each name was new, so each cost one lookup: kMostDirectories + 1 in all.
  EXPECT_EQ(context.lookups, static_cast<long>(most) + 1);
  // A directory asked for after the limit was reached must get a true answer, not a default one.
  EXPECT_TRUE(context.IsDirectory(dir_.path()));
}

TEST_F(AreaRulesTest, AccessNamesOfAccessCtlReplaceTheStandardOnesForMaximus3) {
  // The second block has a lower-case keyword and no End line, and its level must be known all the
  // same.
  dir_.Write("ACCESS.CTL", "Access Demoted\r\n  Level 10\r\nEnd Access\r\naccess Power\r\n");
  AreaEntry entry = kGood;
  // Power and Demoted are in the file and Normal is not. Only Normal is reported, although it is
  // accepted where there is no ACCESS.CTL.
  entry[kAccessId] = "Power|Demoted|Normal";
  std::vector<Finding> access;
  for (const Finding& finding :
       Warnings(CheckArea(entry, ControlFileOf(ConfigFor(Dialect::kMaximus3)), true))) {
    // The directories of kGood may bring warnings too, depending on the machine, so only the
    // findings of the access value are kept.
    if (finding.keyword == kAccessId) access.push_back(finding);
  }
  EXPECT_EQ(access, FindingsOf({{FindingCode::kAccessUnknown, "Normal"}}, kAccessId,
                               Dialect::kMaximus3, Severity::kWarning));
}

// A finding of a message area's value given: on line 0.
Finding MessageFinding(FindingCode code, KeywordId keyword, std::vector<std::string> values = {},
                       Severity severity = Severity::kProblem) {
  // The dialect is fixed because the expected findings of message areas carry Maximus 3
  // throughout, even where a test sets MAXVER to 2.
  return {code, severity, 0, keyword, Dialect::kMaximus3, std::move(values), AreaKind::kMessage};
}

TEST(AreaRulesMessageTest, EachMessageValueByItsRules) {
  using C = FindingCode;
  const ControlKind& kind = MessageAreas();
  const MessageRowIds& rows = MessageRows();
  const auto squish = std::optional(MessageFormat::kSquish);
  const auto msg = std::optional(MessageFormat::kMsg);
  // Without a format, the rules that belong to one format must stay silent, while the rules shared
  // by both still apply.
  const std::optional<MessageFormat> any;  // the format not known
  std::string sixteen;
  // Fifteen words, each with a blank after it, so whatever is appended starts at the sixteenth
  // word, the first one that is ignored.
  for (int i = 0; i < 15; ++i) sixteen += "Pub ";
  struct Case {
    KeywordId keyword;
    std::string value;
    std::optional<MessageFormat> format;
    std::vector<Finding> problems;
  };
  const auto p = [](FindingCode code, KeywordId keyword, std::vector<std::string> values = {}) {
    return MessageFinding(code, keyword, std::move(values));
  };
  // An unknown word past the fifteenth is not judged: "Colour  x" comes back as ignored text, its
  // two blanks kept, and as a warning. A path such as "msg/a//" is a problem for Squish alone, and
  // "C:\msg\a" for *.MSG alone. A Renum finding shows what was written and what would be stored:
  // 70000 - 65536 = 4464, and -1 becomes 65535. Leading zeros and trailing blanks in a number are
  // accepted.
  const std::vector<Case> cases = {
      {kNameKeyword, "A.B", any, {p(C::kNamePoint, kNameKeyword)}},
      {rows.access, "Normal ", any, {p(C::kValueTrailingBlanks, rows.access)}},
      // Style: words of its set, the first 15 of them.
      {rows.style, "squish PRIVATE Public sdm", any, {}},
      {rows.style, "Pvt,Echo", any, {p(C::kUnknownWord, rows.style, {"Pvt,Echo"})}},
      {rows.style, "Echo Colour Pub", any, {p(C::kUnknownWord, rows.style, {"Colour"})}},
      {rows.style, " Echo", any, {p(C::kLeadingBlanks, rows.style)}},
      {rows.style,
       sixteen + "Colour  x",
       any,
       {MessageFinding(C::kWordsIgnored, rows.style, {"15", "Colour  x"}, Severity::kWarning)}},
      {rows.style, "Pvt;", any, {p(C::kCommentCharacter, rows.style, {";"})}},
      // Path: a letter or digit, no drive letter without a backslash, and
      // the rules of its format.
      {rows.path, "msg/a", squish, {}},
      {rows.path, "", squish, {p(C::kPathNoName, rows.path)}},
      {rows.path, "./", any, {p(C::kPathNoName, rows.path)}},
      {rows.path, "  ", any, {p(C::kLeadingBlanks, rows.path), p(C::kPathNoName, rows.path)}},
      {rows.path, "C:msg/a", squish, {p(C::kDriveLetter, rows.path)}},
      {rows.path, "C:msg/a", msg, {p(C::kDriveLetter, rows.path)}},
      {rows.path, "C:\\msg\\a", squish, {}},
      {rows.path, "C:\\msg\\a", msg, {p(C::kMsgPathBackslash, rows.path)}},
      {rows.path, "msg\\a", any, {}},
      {rows.path, "msg/a//", squish, {p(C::kSquishDoubleSlash, rows.path)}},
      {rows.path, "msg/a//", msg, {}},
      {rows.path, "msg/a//", any, {}},
      {rows.path, "msg/a \t", squish, {p(C::kPathTab, rows.path)}},
      {rows.path, "msg/a  ", msg, {p(C::kPathTrailingBlanks, rows.path)}},
      {rows.path, "msg/a;x", squish, {p(C::kCommentCharacter, rows.path, {";"})}},
      // Tag: one word of less than 64.
      {rows.tag, "TUB", any, {}},
      {rows.tag, "MY TAG", any, {p(C::kTagBlank, rows.tag)}},
      {rows.tag, "TUB\t", any, {p(C::kTagBlank, rows.tag)}},
      {rows.tag, " TUB", any, {p(C::kLeadingBlanks, rows.tag)}},
      {rows.tag, std::string(63, 't'), any, {}},
      {rows.tag, std::string(64, 't'), any, {p(C::kTagLong, rows.tag, {"64"})}},
      // Renum: N alone, from 0 to 65535.
      {rows.renum_max, "0", any, {}},
      {rows.renum_max, "65535", any, {}},
      {rows.renum_max, "00100", any, {}},
      {rows.renum_max, "5 ", any, {}},
      {rows.renum_max, "65536", any, {p(C::kRenumNumber, rows.renum_max, {"65536", "0"})}},
      {rows.renum_max, "-1", any, {p(C::kRenumNumber, rows.renum_max, {"-1", "65535"})}},
      {rows.renum_max, "+5", any, {p(C::kRenumNumber, rows.renum_max, {"+5", "5"})}},
      {rows.renum_max, "", any, {p(C::kRenumNumber, rows.renum_max, {"", "0"})}},
      {rows.renum_max, " 5", any, {p(C::kLeadingBlanks, rows.renum_max)}},
      {rows.renum_days, "30", any, {}},
      {rows.renum_days, "70000", any, {p(C::kRenumNumber, rows.renum_days, {"70000", "4464"})}},
      {rows.renum, "5", any, {p(C::kRenumForm, rows.renum)}},
      // Owner: at most 4 characters, trailing blanks counted.
      {rows.owner, "ABCD", any, {}},
      {rows.owner, "ABC ", any, {}},
      {rows.owner, "ABCD ", any, {p(C::kOwnerLong, rows.owner)}},
      {rows.owner, "ABCDE", any, {p(C::kOwnerLong, rows.owner)}},
      {rows.origin, "1:2/3 . Home; sweet", any, {p(C::kCommentCharacter, rows.origin, {";"})}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(kind[c.keyword].word) + " \"" + c.value + "\"" +
                 (c.format ? c.format == MessageFormat::kSquish ? ", Squish" : ", *.MSG" : ""));
    EXPECT_EQ(ValueProblems(kind, c.keyword, c.value, ValueLength::kAsWritten, c.format),
              c.problems);
  }
}

TEST_F(AreaRulesTest, MessageValuesWarnOfWhatMaximusMakesOfThem) {
  using C = FindingCode;
  // The only directory made for the paths below; the names beginning with "none" are absent on
  // purpose.
  ASSERT_EQ(mkdir(dir_.Path("msg").c_str(), 0755), 0);
  const ControlKind& kind = MessageAreas();
  const MessageRowIds& rows = MessageRows();
  const auto squish = std::optional(MessageFormat::kSquish);
  const auto msg = std::optional(MessageFormat::kMsg);
  const std::optional<MessageFormat> any;
  struct Case {
    KeywordId keyword;
    std::string value;
    std::optional<MessageFormat> format;
    std::vector<Finding> warnings;
  };
  const auto w = [](FindingCode code, KeywordId keyword, std::vector<std::string> values = {}) {
    return MessageFinding(code, keyword, std::move(values), Severity::kWarning);
  };
  const std::string base = dir_.path() + "/";
  // For Squish the last part of the path is a file name, so "none/a" looks for "none/", and
  // "msg/a/" looks for "msg/" after its last slash is dropped. For *.MSG the whole path is the
  // directory, so "msg/a" itself is missing. With the format unknown neither can be decided, and
  // nothing is reported. An Origin is read word by word: in "Home 1:2/3 sweet home" the first
  // address is wrong, the second is right and the rest is the text.
  const std::vector<Case> cases = {
      // The directory of a Squish base, a *.MSG area's directory.
      {rows.path, "msg/a", squish, {}},
      {rows.path, "msg/a/", squish, {}},
      {rows.path, "general", squish, {}},
      {rows.path, "msg\\a", squish, {}},
      {rows.path, "none/a", squish, {w(C::kDirectoryMissing, rows.path, {base + "none/"})}},
      {rows.path, "none/a", any, {}},
      {rows.path, "msg", msg, {}},
      {rows.path, "msg/a", msg, {w(C::kDirectoryMissing, rows.path, {base + "msg/a"})}},
      {rows.path,
       dir_.path() + "/none/",
       msg,
       {w(C::kDirectoryMissing, rows.path, {base + "none/"})}},
      // Where no one finds it, a problem tells.
      {rows.path, "msg\\none", msg, {}},
      {rows.path, "C:none/a", squish, {}},
      {rows.path, "/", msg, {}},
      // Origin: two addresses and a text.
      {rows.origin, "1:249/106 . Home", any, {}},
      {rows.origin,
       "",
       any,
       {w(C::kOriginAddressMissing, rows.origin, {"primary"}),
        w(C::kOriginAddressMissing, rows.origin, {"seen-by"}), w(C::kOriginNoText, rows.origin)}},
      {rows.origin, "1:249/106 1:249/106", any, {w(C::kOriginNoText, rows.origin)}},
      {rows.origin,
       "Home 1:2/3 sweet home",
       any,
       {w(C::kOriginAddress, rows.origin, {"primary", "Home"})}},
      // AttachPath: empty, Maximus uses "/".
      {rows.attach_path, "msg/att/", any, {}},
      {rows.attach_path, "", any, {w(C::kAttachPathEmpty, rows.attach_path)}},
      {rows.attach_path, "  ", any, {w(C::kAttachPathEmpty, rows.attach_path)}},
      // Access levels are Maximus 3's.
      {rows.access, "Transient|Demoted", any, {}},
      {rows.access, "Nomral", any, {w(C::kAccessUnknown, rows.access, {"Nomral"})}},
  };
  // Message areas exist only in the Maximus 3 form, so the same warnings must come whatever
  // version the system states; Transient and Demoted stay known levels with MAXVER 2.
  for (const int maxver : {3, 2}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(kind[c.keyword].word) + " \"" + c.value + "\", MAXVER " +
                   std::to_string(maxver));
      WarningContext context(ControlFileOf(SystemIn(dir_.path(), maxver)));
      EXPECT_EQ(ValueWarnings(kind, c.keyword, c.value, context, c.format), c.warnings);
    }
  }
}

// An address is zone:net/node, optionally with a point and a domain, or a single "." in its place.
// Each number has at most five digits and is at most 65535, so "00001:2/3" passes, while
// "000001:2/3" is refused for its length though its value is 1. A "." or "@" that has nothing
// after it is refused.
TEST(AreaRulesMessageTest, NetworkAddresses) {
  for (const char* address :
       {".", "1:249/106", "1:249/106.1", "2:5020/1.10@fidonet", "1:2/3@fido-net.org", "0:0/0",
        "65535:65535/65535.65535", "00001:2/3"}) {
    EXPECT_TRUE(IsNetworkAddress(address)) << address;
  }
  for (const char* word :
       {"", "..", "1:249", "249/106", "1", "1:249/106.", "1:249/106@", "a:1/2", "1:2/3x",
        "65536:1/1", "1:2/3.4.5", "000001:2/3", "1:2/3@f!", "1:2/3.@x", ":1/2", "1:/2"}) {
    EXPECT_FALSE(IsNetworkAddress(word)) << word;
  }
}

// The number is read as far as its digits go, held within a signed 64-bit range, and only its low
// 16 bits are kept. So 4294967297, which is 2^32 + 1, gives 1, and -5 gives 65536 - 5 = 65531. A
// number beyond the range is first held at its end: the largest ends in sixteen one bits, hence
// 65535, and the smallest in sixteen zero bits, hence 0.
TEST(AreaRulesMessageTest, RenumNumbersAsMaximusStoresThem) {
  const struct {
    const char* value;
    uint16_t stored;
  } cases[] = {
      {"100", 100},
      {"70000", 4464},
      {"-5", 65531},
      {"", 0},
      {"x", 0},
      {" 12x", 12},
      {"+7", 7},
      {"65536", 0},
      {"4294967297", 1},
      {"99999999999999999999", 65535},
      {"-99999999999999999999", 0},
      {"9223372036854775807", 65535},
  };
  for (const auto& c : cases) EXPECT_EQ(RenumStored(c.value), c.stored) << c.value;
}

// A message area's values together, as the add of a whole area gives
// them.
TEST_F(AreaRulesTest, AMessageAreaAsAWhole) {
  using C = FindingCode;
  ASSERT_EQ(mkdir(dir_.Path("msg").c_str(), 0755), 0);
  const MessageRowIds& rows = MessageRows();
  // A value passed as nullopt stays not given, which differs from an empty or blank one: a missing
  // Style leaves the area as Squish.
  const auto entry = [&](std::optional<std::string> style, std::optional<std::string> path,
                         std::optional<std::string> tag = std::nullopt) {
    AreaEntry values;
    values[kNameKeyword] = "CHAT";
    values[rows.access] = "Normal";
    values[rows.style] = std::move(style);
    values[rows.path] = std::move(path);
    values[rows.tag] = std::move(tag);
    return values;
  };
  const auto p = [](FindingCode code, KeywordId keyword, std::vector<std::string> values = {}) {
    return MessageFinding(code, keyword, std::move(values));
  };
  const auto w = [](FindingCode code, KeywordId keyword, std::vector<std::string> values = {}) {
    return MessageFinding(code, keyword, std::move(values), Severity::kWarning);
  };
  struct Case {
    std::string fault;
    AreaEntry entry;
    std::vector<Finding> findings;  // with the warnings
  };
  // Style decides how Path is judged, so "Pvt Sdm" makes the backslash a problem. Style words not
  // for *.MSG are reported in a fixed order, Audit before Attach, whatever order they were written
  // in. With both formats given Squish wins: "msg/chat" then needs only "msg", which exists, so no
  // directory warning appears. A blank Tag is a problem of its own and also counts as no Tag for
  // Echo. Findings of single values come before those of the values together.
  const std::vector<Case> cases = {
      {"a Squish area", entry(std::nullopt, "msg/chat"), {}},
      {"an echomail area", entry("Echo Pub", "msg/chat", "CHAT"), {}},
      {"a *.MSG area", entry("*.MSG", "msg"), {}},
      {"the format of the Style given",
       entry("Pvt Sdm", "msg\\d4"),
       {p(C::kMsgPathBackslash, rows.path)}},
      {"Audit and Attach in a *.MSG area",
       entry("Attach *.MSG Audit", "msg"),
       {p(C::kStyleNotForMsg, rows.style, {"Audit"}),
        p(C::kStyleNotForMsg, rows.style, {"Attach"})}},
      {"both formats",
       entry("Squish *.MSG Squish", "msg/chat"),
       {w(C::kFormatTwice, rows.style, {"Squish"})}},
      {"Net and Conf",
       entry("Net Conf", "msg/chat"),
       {w(C::kNetEchoConf, rows.style, {"Net and Conf"})}},
      {"Echo without a Tag", entry("Echo", "msg/chat"), {w(C::kEchoWithoutTag, rows.tag)}},
      {"Echo and a blank Tag",
       entry("Echo", "msg/chat", " "),
       {p(C::kLeadingBlanks, rows.tag), w(C::kEchoWithoutTag, rows.tag)}},
      {"a missing directory",
       entry("*.MSG", "msg/chat"),
       {w(C::kDirectoryMissing, rows.path, {dir_.path() + "/msg/chat"})}},
  };
  ControlFile control = ControlFileOf(ConfigFor(Dialect::kMaximus3));
  // The config serves file and message areas alike, so the kind must be set here for the entry's
  // ids to be read as message keywords.
  control.kind = AreaKind::kMessage;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    EXPECT_EQ(CheckArea(c.entry, control, true), c.findings);
    // Leaving the warnings out must change nothing else: the same problems stay, in the same
    // order.
    EXPECT_EQ(CheckArea(c.entry, control, false), Problems(c.findings));
    // Asked directly, the rules for the values together must give just their own findings and none
    // that belong to one value.
    EXPECT_EQ(MessageAreaFindings(c.entry, true), AreaFindings(c.findings));
  }
  // A name the message areas have already, by its full name.
  control.path = dir_.Write("MSGAREA.CTL",
                            "MsgDivisionBegin local\nMsgArea chat\nEnd\n"
                            "MsgDivisionEnd\nMsgArea Chat\nEnd\n");
  EXPECT_EQ(CheckArea(entry(std::nullopt, "msg/chat"), control, true),
            std::vector{NameTakenFinding(5)});
}

}  // namespace
}  // namespace varnock
