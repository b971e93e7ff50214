/*
 * Checks how the Maximus 2 and Maximus 3 dialects of a file area control file are told apart and
 * how their keywords are found. One test sorts raw lines into classes by their first word, another
 * maps a version number to its dialect. The rest query the keyword tables FileAreas returns, by
 * word, by option and by row number. Rows 1 to 4 are access, description, download and upload in
 * both dialects, so plain numbers serve as expected ids and as indexes.
 */
#include "areas/control_kind.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "areas/scanner.h"

namespace varnock {
namespace {

struct ClassCase {
  std::string line;
  LineClass expected;
};

// The first word has to match whole: AREA alone is an area line, while Areas X and FileAreaX are
// kOther. A comment mark wins over a keyword right behind it, as in %FileArea X, and End closes an
// area whatever follows it, even nothing.
TEST(ListedClassOfTest, BothDialectsByFirstWordAfterBlanksAndTabs) {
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
    // PrintToString quotes the line and escapes its tabs, so a failure on a blank or empty line
    // can still be told from the others.
    EXPECT_EQ(ListedClassOf(c.line), c.expected) << testing::PrintToString(c.line);
  }
}

TEST(DialectOfTest, BelowThreeIsMaximus2) {
  const std::vector<std::pair<int, Dialect>> cases = {{-1, Dialect::kMaximus2},
                                                      {2, Dialect::kMaximus2},
                                                      {3, Dialect::kMaximus3},
                                                      {4, Dialect::kMaximus3}};
  for (const auto& [maxver, dialect] : cases) EXPECT_EQ(DialectOf(maxver), dialect) << maxver;
  EXPECT_EQ(OtherDialect(Dialect::kMaximus2), Dialect::kMaximus3);
  EXPECT_EQ(OtherDialect(Dialect::kMaximus3), Dialect::kMaximus2);
}

// The keyword rows of both dialects' file areas: the words Maximus takes for
// each, and where the five values every area has stand.
TEST(ControlKindTest, FindsEachDialectsWordsAndAliasesInAnyCase) {
  struct Case {
    std::string word;
    KeywordId maximus2;
    KeywordId maximus3;
  };
  const KeywordId none = kNoKeyword;
  const ControlKind& three = FileAreas(Dialect::kMaximus3);
  // Rows 1 to 4 are written as numbers because their places are fixed; later rows are found
  // through the table itself, so their order may change without breaking this test. Desc and
  // DESCRIPTION must both give 2, and App and Application the same row.
  const std::vector<Case> cases = {
      {"Area", kNameKeyword, none},
      {"AREA", kNameKeyword, none},
      {"FileArea", none, kNameKeyword},
      {"FileAccess", 1, none},
      {"acs", none, 1},
      {"FileInfo", 2, none},
      {"Desc", none, 2},
      {"DESCRIPTION", none, 2},
      {"Download", 3, 3},
      {"upload", 4, 4},
      {"filelist", none, three.Find("FileList")},
      {"Type", none, three.FindTakes(Takes::kWordSet)},
      {"Override", none, three.FindTakes(Takes::kOverride)},
      {"App", none, three.FindTakes(Takes::kAnything)},
      {"Application", none, three.FindTakes(Takes::kAnything)},
      {"End", none, none},
      {"FileDivisionBegin", none, none},
      {"Areas", none, none},
      {"Desc2", none, none},
      {"", none, none},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FileAreas(Dialect::kMaximus2).Find(c.word), c.maximus2) << c.word;
    EXPECT_EQ(three.Find(c.word), c.maximus3) << c.word;
  }
  // The expected value for filelist comes from Find too, so two failed lookups would agree; here
  // the words must give a real row.
  for (const std::string_view word : {"FileList", "Barricade", "MenuName", "Type", "App"}) {
    EXPECT_NE(three.Find(word), kNoKeyword) << word;
  }
}

TEST(ControlKindTest, TheFiveValuesStandAlikeInBothDialects) {
  const ControlKind& two = FileAreas(Dialect::kMaximus2);
  const ControlKind& three = FileAreas(Dialect::kMaximus3);
  const std::vector<std::string_view> options = {"--name", "--access", "--desc", "--download",
                                                 "--upload"};
  // The index is also the expected id: --download stands at 3 in the list, so both tables must
  // return 3 for it, and their rows 3 must agree in takes, field and json_key.
  for (KeywordId id = 0; id < options.size(); ++id) {
    SCOPED_TRACE(options[id]);
    EXPECT_EQ(two.FindOption(options[id]), id);
    EXPECT_EQ(three.FindOption(options[id]), id);
    EXPECT_EQ(two[id].takes, three[id].takes);
    EXPECT_EQ(two[id].field, three[id].field);
    EXPECT_EQ(two[id].json_key, three[id].json_key);
    EXPECT_FALSE(two[id].prompt.empty());
  }
  EXPECT_EQ(three.FindOption("--type"), kNoKeyword);
  EXPECT_EQ(two.end, "End Area");
  EXPECT_EQ(three.end, "End FileArea");
  EXPECT_TRUE(two.division_begin.empty());
  EXPECT_EQ(three.division_begin, "FileDivisionBegin");
}

TEST(ControlKindTest, WhatMaximusMakesOfAMissingOrEmptyLine) {
  const ControlKind& kind = FileAreas(Dialect::kMaximus3);
  EXPECT_EQ(kind[1].missing, Absent::kEveryCaller);
  EXPECT_EQ(kind[3].missing, Absent::kAreaAbsent);
  EXPECT_EQ(kind[4].missing, Absent::kNoUploads);
  // Upload and download differ here as they do when missing: no upload line means an area without
  // uploads, no download line an area that counts as absent.
  EXPECT_TRUE(kind[4].empty_removes);
  EXPECT_FALSE(kind[3].empty_removes);
  // Trailing blanks stay in an access level, a description and a file list.
  for (const std::string_view word : {"ACS", "Desc", "FileList"}) {
    EXPECT_TRUE(kind[kind.Find(word)].keeps_blanks) << word;
  }
  for (const std::string_view word : {"Download", "Upload", "Type"}) {
    EXPECT_FALSE(kind[kind.Find(word)].keeps_blanks) << word;
  }
}

TEST(ControlKindTest, TheWordSetsHoldMaximussWords) {
  const ControlKind& kind = FileAreas(Dialect::kMaximus3);
  const KeywordRow& type = kind[kind.Find("Type")];
  const KeywordRow& override_row = kind[kind.Find("Override")];
  // A word added to or dropped from the Type list changes the size, and a new first or last word
  // fails the two checks after it.
  EXPECT_EQ(type.word_set.size(), 13u);
  EXPECT_EQ(type.word_set.front(), "Slow");
  EXPECT_EQ(type.word_set.back(), "NoIndex");
  EXPECT_EQ(override_row.word_set.front(), "chat_cb");
  EXPECT_EQ(override_row.word_set.back(), "yell");
  for (const std::string_view name : override_row.word_set) EXPECT_FALSE(name.empty());
  EXPECT_NE(std::find(override_row.word_set.begin(), override_row.word_set.end(), "file_upload"),
            override_row.word_set.end());
  EXPECT_EQ(kind[kind.Find("Barricade")].words, 2u);
  EXPECT_EQ(kind[kind.Find("MenuName")].words, 2u);
}

}  // namespace
}  // namespace varnock
