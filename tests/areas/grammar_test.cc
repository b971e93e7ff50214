/*
 * Checks how control file lines and keywords are sorted by the grammar of two dialects, Maximus 2
 * and Maximus 3. Two classifiers take a raw line and give its LineClass, one by how the line
 * begins and the other by its whole first word in either dialect. The keyword checks first pass
 * the line through SplitKeywordLine and then ask about one dialect at a time, so each line carries
 * an expected answer for both. All of it is table driven, and the lines that nearly match matter
 * as much as those that do.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "areas/grammar.h"

namespace varnock {
namespace {

// Shared by both classifier tests, so the same line can be given different classes: "UPLOADS" is
// kUpload for ClassifyLine but kOther for ClassifyListedLine.
struct ClassCase {
  std::string line;
  LineClass expected;
};

// ClassifyLine compares beginnings, not words: "FileInfoMore" still counts as kFileInfo and "END
// AREAS" as kAreaEnd. Leading spaces are skipped but a leading tab is not, so "\tDownload" is
// kOther.
TEST(ClassifyLineTest, FirstMatchingClassDecides) {
  // Area is stricter than the other keywords: it needs a space after it, so "AREA" alone, "AREAS"
  // and "AREA\tTabbed" are kOther. The comment mark is tested first, which keeps "%AREA Comic"
  // from opening an area.
  const std::vector<ClassCase> cases = {
      {"% a comment", LineClass::kComment},
      {"; a comment", LineClass::kComment},
      {"   ;indented comment", LineClass::kComment},
      {"%AREA Comic", LineClass::kComment},
      {";End Area", LineClass::kComment},
      {"AREA Comic", LineClass::kArea},
      {"area comic", LineClass::kArea},
      {"Area 1", LineClass::kArea},
      {"    Area indented", LineClass::kArea},
      {"AREA", LineClass::kOther},
      {"AREAS", LineClass::kOther},
      {"AREA\tTabbed", LineClass::kOther},
      {"\tArea tabbed", LineClass::kOther},
      {"FileAccess Disgrace", LineClass::kFileAccess},
      {"  fileaccess", LineClass::kFileAccess},
      {"FILEINFO General", LineClass::kFileInfo},
      {"FileInfoMore", LineClass::kFileInfo},
      {"Download C:\\FILES\\", LineClass::kDownload},
      {"\tDownload C:\\FILES\\", LineClass::kOther},
      {"Upload C:\\UP\\", LineClass::kUpload},
      {"UPLOADS", LineClass::kUpload},
      {"End Area", LineClass::kAreaEnd},
      {"  end area", LineClass::kAreaEnd},
      {"END AREAS", LineClass::kAreaEnd},
      {"END  AREA", LineClass::kOther},
      {"FileArea Comic", LineClass::kOther},
      {"ACS Disgrace", LineClass::kOther},
      {"Desc Comic files", LineClass::kOther},
      {"End FileArea", LineClass::kOther},
      {"", LineClass::kOther},
      {"     ", LineClass::kOther},
  };
  for (const ClassCase& c : cases) {
    EXPECT_EQ(ClassifyLine(c.line), c.expected) << '"' << c.line << '"';
  }
}

TEST(ClassifyListedLineTest, BothDialectsByFirstWordAfterBlanksAndTabs) {
  // Here the first word must match as a whole, so "Areas X" and "UPLOADS" fall to kOther while a
  // bare "AREA" is enough. End closes an area whatever follows it, and "Ending" does not, being
  // another word.
  const std::vector<ClassCase> cases = {
      {"% a comment", LineClass::kComment},
      {"\t; tabbed comment", LineClass::kComment},
      {" \t %FileArea X", LineClass::kComment},
      {"Area FILES", LineClass::kArea},
      {"FileArea FILES", LineClass::kArea},
      {"\tfilearea\tFILES", LineClass::kArea},
      {"AREA", LineClass::kArea},
      {"Areas X", LineClass::kOther},
      {"FileAreaX", LineClass::kOther},
      {"FileAccess Normal", LineClass::kFileAccess},
      {" \t ACS Normal", LineClass::kFileAccess},
      {"ACSX Normal", LineClass::kOther},
      {"FileInfo Files", LineClass::kFileInfo},
      {"\tDesc Files", LineClass::kFileInfo},
      {"DESCRIPTION Files", LineClass::kFileInfo},
      {"Descr Files", LineClass::kOther},
      {"FileInfoMore", LineClass::kOther},
      {"\tDownload /srv", LineClass::kDownload},
      {"upload\t/srv", LineClass::kUpload},
      {"UPLOADS", LineClass::kOther},
      {"End Area", LineClass::kAreaEnd},
      {"\tEND FILEAREA", LineClass::kAreaEnd},
      {"End", LineClass::kAreaEnd},
      {"end\t  area", LineClass::kAreaEnd},
      {"End Whatever", LineClass::kAreaEnd},
      {"Ending", LineClass::kOther},
      {"Barricade x.bar", LineClass::kOther},
      {"FileDivisionBegin D", LineClass::kOther},
      {"\t\t", LineClass::kOther},
      {"", LineClass::kOther},
  };
  for (const ClassCase& c : cases) {
    // PrintToString shows tabs as escapes, so lines that differ only in their blanks can be told
    // apart in a failure.
    EXPECT_EQ(ClassifyListedLine(c.line), c.expected) << testing::PrintToString(c.line);
  }
}

TEST(DialectOfTest, BelowThreeIsMaximus2) {
  // The border lies between 2 and 3. Values beyond the two known versions fall to the nearer side:
  // -1 is read as Maximus 2 and 4 as Maximus 3.
  const std::vector<std::pair<int, Dialect>> cases = {
      {-1, Dialect::kMaximus2}, {2, Dialect::kMaximus2}, {3, Dialect::kMaximus3},
      {4, Dialect::kMaximus3}};
  for (const auto& [maxver, dialect] : cases) EXPECT_EQ(DialectOf(maxver), dialect) << maxver;
  EXPECT_EQ(OtherDialect(Dialect::kMaximus2), Dialect::kMaximus3);
  EXPECT_EQ(OtherDialect(Dialect::kMaximus3), Dialect::kMaximus2);
}

TEST(KeywordOfTest, EachDialectsKeywordsInAnyCase) {
  // One line with the answer for each dialect; kUnknown means that the dialect does not have the
  // keyword.
  struct Case {
    std::string line;
    Keyword maximus2;
    Keyword maximus3;
  };
  using K = Keyword;
  // End depends on the word after it: "End Area" is unknown to Maximus 3 and "End FileArea" to
  // Maximus 2, while a bare "End" or "End Whatever" closes in both. Keywords that only Maximus 3
  // has and that need no class of their own share kAreaOther.
  const std::vector<Case> cases = {
      {"Area FILES", K::kArea, K::kUnknown},
      {"\tAREA\tFILES", K::kArea, K::kUnknown},
      {"FileArea FILES", K::kUnknown, K::kArea},
      {"FileAccess Normal", K::kAccess, K::kUnknown},
      {"acs Normal", K::kUnknown, K::kAccess},
      {"FileInfo Files", K::kInfo, K::kUnknown},
      {"Desc Files", K::kUnknown, K::kInfo},
      {"DESCRIPTION Files", K::kUnknown, K::kInfo},
      {"Download /srv", K::kDownload, K::kDownload},
      {"upload /srv", K::kUpload, K::kUpload},
      {"End Area", K::kEnd, K::kUnknown},
      {"End FileArea", K::kUnknown, K::kEnd},
      {"end", K::kEnd, K::kEnd},
      {"End Whatever", K::kEnd, K::kEnd},
      {"Barricade x.bar", K::kUnknown, K::kAreaOther},
      {"filelist x", K::kUnknown, K::kAreaOther},
      {"Type CD", K::kUnknown, K::kAreaOther},
      {"MenuName m", K::kUnknown, K::kAreaOther},
      {"Override x", K::kUnknown, K::kAreaOther},
      {"App x", K::kUnknown, K::kAreaOther},
      {"Application x", K::kUnknown, K::kAreaOther},
      {"FileDivisionBegin D", K::kUnknown, K::kDivisionBegin},
      {"filedivisionend", K::kUnknown, K::kDivisionEnd},
      {"Areas x", K::kUnknown, K::kUnknown},
      {"Desc2 x", K::kUnknown, K::kUnknown},
      {"", K::kUnknown, K::kUnknown},
  };
  for (const Case& c : cases) {
    // Split once and asked twice: the split does not depend on the dialect.
    const KeywordLine line = SplitKeywordLine(c.line);
    EXPECT_EQ(KeywordOf(line, Dialect::kMaximus2), c.maximus2) << '"' << c.line << '"';
    EXPECT_EQ(KeywordOf(line, Dialect::kMaximus3), c.maximus3) << '"' << c.line << '"';
  }
}

TEST(KeywordOfTest, WhereMaximus3KnowsAKeyword) {
  using K = Keyword;
  // Together with the list below this covers the known keywords, and each must be accepted in
  // exactly one of the two places.
  const std::vector<Keyword> in_area = {K::kAccess, K::kInfo, K::kDownload, K::kUpload, K::kEnd,
                                        K::kAreaOther};
  const std::vector<Keyword> outside = {K::kArea, K::kDivisionBegin, K::kDivisionEnd};
  for (const Keyword keyword : in_area) {
    EXPECT_TRUE(KnownInArea(keyword));
    EXPECT_FALSE(KnownOutsideArea(keyword));
  }
  for (const Keyword keyword : outside) {
    EXPECT_FALSE(KnownInArea(keyword));
    EXPECT_TRUE(KnownOutsideArea(keyword));
  }
  // An unknown keyword belongs nowhere, so neither question may be answered by negating the other.
  EXPECT_FALSE(KnownInArea(K::kUnknown));
  EXPECT_FALSE(KnownOutsideArea(K::kUnknown));
}

// This is narrower than asking which dialect knows the keyword. "Description x" and "Barricade x"
// are known to Maximus 3 alone by KeywordOf, yet they do not count as its only keywords here.
TEST(IsOnlyKeywordOfTest, WordsTheOtherDialectLacks) {
  struct Case {
    std::string line;
    bool maximus2;
    bool maximus3;
  };
  // No line is true for both dialects. Words they share, such as Download, and an End without a
  // dialect's own second word are false for both.
  const std::vector<Case> cases = {
      {"area X", true, false},
      {"FileAccess x", true, false},
      {"FILEINFO x", true, false},
      {"End Area", true, false},
      {"FileArea X", false, true},
      {"ACS x", false, true},
      {"desc x", false, true},
      {"end filearea", false, true},
      {"Download x", false, false},
      {"Upload x", false, false},
      {"End", false, false},
      {"End Other", false, false},
      {"Description x", false, false},
      {"Barricade x", false, false},
  };
  for (const Case& c : cases) {
    const KeywordLine line = SplitKeywordLine(c.line);
    EXPECT_EQ(IsOnlyKeywordOf(line, Dialect::kMaximus2), c.maximus2) << '"' << c.line << '"';
    EXPECT_EQ(IsOnlyKeywordOf(line, Dialect::kMaximus3), c.maximus3) << '"' << c.line << '"';
  }
}

}  // namespace
}  // namespace varnock
