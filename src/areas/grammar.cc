#include "areas/grammar.h"

#include <array>

#include "base/text.h"

namespace varnock {
namespace {

constexpr BlockKeywords kMaximus2 = {"Area ", "FileAccess", "FileInfo", "Download", "Upload",
                                     "End Area"};
constexpr BlockKeywords kMaximus3 = {"FileArea ", "ACS", "Desc", "Download", "Upload",
                                     "End FileArea"};

struct ClassKeyword {
  std::string_view BlockKeywords::*keyword;
  LineClass line_class;
};

constexpr std::array<ClassKeyword, 6> kClassKeywords = {{
    {&BlockKeywords::area, LineClass::kArea},
    {&BlockKeywords::access, LineClass::kFileAccess},
    {&BlockKeywords::info, LineClass::kFileInfo},
    {&BlockKeywords::download, LineClass::kDownload},
    {&BlockKeywords::upload, LineClass::kUpload},
    {&BlockKeywords::end, LineClass::kAreaEnd},
}};

struct WordKeyword {
  std::string_view word;
  Keyword keyword;
};

// Maximus 3's keywords beyond those of its BlockKeywords.
constexpr std::array<WordKeyword, 10> kMaximus3Others = {{
    {"Description", Keyword::kInfo},
    {"Barricade", Keyword::kAreaOther},
    {"FileList", Keyword::kAreaOther},
    {"Type", Keyword::kAreaOther},
    {"MenuName", Keyword::kAreaOther},
    {"Override", Keyword::kAreaOther},
    {"App", Keyword::kAreaOther},
    {"Application", Keyword::kAreaOther},
    {"FileDivisionBegin", Keyword::kDivisionBegin},
    {"FileDivisionEnd", Keyword::kDivisionEnd},
}};

bool IsSpace(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimSpace(std::string_view text) {
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  return text;
}

// The word after "End" on the line that ends a block of dialect.
std::string_view EndWord(Dialect dialect) {
  return SplitKeywordLine(KeywordsOf(dialect).end).rest;
}

// Whether line's keyword is "End", the first word of both dialects' last
// line.
bool IsEndLine(const KeywordLine& line) {
  const std::string_view end = SplitKeywordLine(KeywordsOf(Dialect::kMaximus2).end).keyword;
  return EqualsIgnoringCase(line.keyword, end);
}

// Whether an "End" line belongs to the other dialect than dialect.
bool EndsOtherDialect(const KeywordLine& line, Dialect dialect) {
  const std::string_view word = SplitKeywordLine(line.rest).keyword;
  return EqualsIgnoringCase(word, EndWord(OtherDialect(dialect))) &&
         !EqualsIgnoringCase(word, EndWord(dialect));
}

// The meaning of word in dialect's BlockKeywords, kEnd left out.
Keyword BlockKeywordOf(std::string_view word, Dialect dialect) {
  const BlockKeywords& words = KeywordsOf(dialect);
  const std::array<WordKeyword, 5> block = {{
      {words.area.substr(0, words.area.find(' ')), Keyword::kArea},  // without its blank
      {words.access, Keyword::kAccess},
      {words.info, Keyword::kInfo},
      {words.download, Keyword::kDownload},
      {words.upload, Keyword::kUpload},
  }};
  for (const WordKeyword& entry : block) {
    if (EqualsIgnoringCase(word, entry.word)) return entry.keyword;
  }
  return Keyword::kUnknown;
}

}  // namespace

Dialect DialectOf(int maxver) { return maxver < 3 ? Dialect::kMaximus2 : Dialect::kMaximus3; }

Dialect OtherDialect(Dialect dialect) {
  return dialect == Dialect::kMaximus2 ? Dialect::kMaximus3 : Dialect::kMaximus2;
}

const BlockKeywords& KeywordsOf(Dialect dialect) {
  return dialect == Dialect::kMaximus2 ? kMaximus2 : kMaximus3;
}

LineClass ClassifyLine(std::string_view line) {
  const size_t start = line.find_first_not_of(' ');
  if (start == std::string_view::npos) return LineClass::kOther;
  const std::string_view text = line.substr(start);
  if (text.front() == '%' || text.front() == ';') return LineClass::kComment;
  for (const ClassKeyword& keyword : kClassKeywords) {
    if (StartsWithIgnoringCase(text, kMaximus2.*keyword.keyword)) return keyword.line_class;
  }
  return LineClass::kOther;
}

KeywordLine SplitKeywordLine(std::string_view line) {
  line = TrimSpace(line);
  size_t end = 0;
  while (end < line.size() && !IsSpace(line[end])) ++end;
  return {line.substr(0, end), TrimSpace(line.substr(end))};
}

Keyword KeywordOf(const KeywordLine& line, Dialect dialect) {
  if (IsEndLine(line)) return EndsOtherDialect(line, dialect) ? Keyword::kUnknown : Keyword::kEnd;
  const Keyword keyword = BlockKeywordOf(line.keyword, dialect);
  if (keyword != Keyword::kUnknown || dialect == Dialect::kMaximus2) return keyword;
  for (const WordKeyword& entry : kMaximus3Others) {
    if (EqualsIgnoringCase(line.keyword, entry.word)) return entry.keyword;
  }
  return Keyword::kUnknown;
}

bool KnownInArea(Keyword keyword) {
  return keyword != Keyword::kArea && keyword != Keyword::kDivisionBegin &&
         keyword != Keyword::kDivisionEnd && keyword != Keyword::kUnknown;
}

bool KnownOutsideArea(Keyword keyword) {
  return keyword == Keyword::kArea || keyword == Keyword::kDivisionBegin ||
         keyword == Keyword::kDivisionEnd;
}

bool IsOnlyKeywordOf(const KeywordLine& line, Dialect dialect) {
  if (IsEndLine(line)) return EndsOtherDialect(line, OtherDialect(dialect));
  return BlockKeywordOf(line.keyword, dialect) != Keyword::kUnknown &&
         BlockKeywordOf(line.keyword, OtherDialect(dialect)) == Keyword::kUnknown;
}

bool IsCommentLine(std::string_view line) {
  line = TrimSpace(line);
  return !line.empty() && (line.front() == '%' || line.front() == ';');
}

std::string_view AreaNameOf(std::string_view line) {
  const KeywordLine words = SplitKeywordLine(line);
  if (KeywordOf(words, Dialect::kMaximus2) != Keyword::kArea &&
      KeywordOf(words, Dialect::kMaximus3) != Keyword::kArea) {
    return {};
  }
  return SplitKeywordLine(words.rest).keyword;
}

}  // namespace varnock
