/*
 * Tells what a line of a Maximus control file is from its first words, in two separate ways: as a
 * colour class for the listings, and as a Keyword for reading the file in a given dialect. Both
 * draw on the same two tables of block words, so a spelling is changed in one place. Each function
 * judges one line by itself and keeps no state; whether that line stands inside an area block is
 * for the caller to track, with KnownInArea and KnownOutsideArea to match. Returned words are
 * views into the caller's line and last only as long as it does.
 */
#include "areas/grammar.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <utility>

#include "base/text.h"

namespace varnock {
namespace {

// The blank in "Area " keeps the prefix test of ClassifyLine from taking "Areas" for a header. The
// lookups by whole word use FirstWord to drop it.
constexpr BlockKeywords kMaximus2 = {"Area ", "FileAccess", "FileInfo", "Download", "Upload",
                                     "End Area"};
constexpr BlockKeywords kMaximus3 = {"FileArea ", "ACS", "Desc", "Download", "Upload",
                                     "End FileArea"};

// The member pointer names a field of BlockKeywords, so a row says which keyword is meant without
// repeating its spelling.
struct ClassKeyword {
  std::string_view BlockKeywords::*keyword;
  LineClass line_class;
};

// No Maximus 2 keyword is the beginning of another, so at most one row fits a line.
constexpr std::array<ClassKeyword, 6> kClassKeywords = {{
    {&BlockKeywords::area, LineClass::kArea},
    {&BlockKeywords::access, LineClass::kFileAccess},
    {&BlockKeywords::info, LineClass::kFileInfo},
    {&BlockKeywords::download, LineClass::kDownload},
    {&BlockKeywords::upload, LineClass::kUpload},
    {&BlockKeywords::end, LineClass::kAreaEnd},
}};

// Maximus 3's other word for its "Desc".
constexpr std::string_view kDescriptionWord = "Description";

struct WordKeyword {
  std::string_view word;
  Keyword keyword;
};

// Maximus 3's keywords beyond those of its BlockKeywords.
constexpr std::array<WordKeyword, 10> kMaximus3Others = {{
    {kDescriptionWord, Keyword::kInfo},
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

// Only these two part words. A CR left at the end of a line would count as part of its last word
// and keep "End" from matching.
bool IsSpace(char c) { return c == ' ' || c == '\t'; }

// How many blanks and tabs text begins with; how many other bytes.
size_t LeadingSpace(std::string_view text) {
  size_t at = 0;
  while (at < text.size() && IsSpace(text[at])) ++at;
  return at;
}
size_t LeadingWord(std::string_view text) {
  size_t at = 0;
  while (at < text.size() && !IsSpace(text[at])) ++at;
  return at;
}

std::string_view TrimSpace(std::string_view text) {
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  return text;
}

// Without a blank, find gives npos and the whole text is the first word.
constexpr std::string_view FirstWord(std::string_view text) {
  return text.substr(0, text.find(' '));
}
// Without a blank, npos + 1 wraps to 0 and the whole text comes back.
constexpr std::string_view AfterFirstWord(std::string_view text) {
  return text.substr(text.find(' ') + 1);
}

// "End", the first word of both dialects' last line, and the word after it
// in each dialect.
constexpr std::string_view kEndWord = FirstWord(kMaximus2.end);
// IsEndLine compares with one word for both dialects, which holds only while they share it.
static_assert(kEndWord == FirstWord(kMaximus3.end));
// Indexed by whether the dialect is Maximus 3, as kBlockWords is: Maximus 2 must stay first.
constexpr std::string_view kEndWords[] = {AfterFirstWord(kMaximus2.end),
                                          AfterFirstWord(kMaximus3.end)};

// The first words of the lines the scripted listing colours, both
// dialects'; each ends within the bytes that decide a listed line's class.
constexpr std::pair<std::string_view, LineClass> kListedWords[] = {
    {FirstWord(kMaximus2.area), LineClass::kArea},
    {FirstWord(kMaximus3.area), LineClass::kArea},
    {kMaximus2.access, LineClass::kFileAccess},
    {kMaximus3.access, LineClass::kFileAccess},
    {kMaximus2.info, LineClass::kFileInfo},
    {kMaximus3.info, LineClass::kFileInfo},
    {kDescriptionWord, LineClass::kFileInfo},
    {kMaximus2.download, LineClass::kDownload},
    {kMaximus2.upload, LineClass::kUpload},
    {kEndWord, LineClass::kAreaEnd},
};
// The list above holds these two words once, from Maximus 2, which is enough only while both
// dialects spell them alike.
static_assert(kMaximus2.download == kMaximus3.download && kMaximus2.upload == kMaximus3.upload);
// Strictly shorter matters: a longer word is cut to 16 bytes before it is compared, and with no
// listed word of 16 bytes the cut piece cannot match one.
static_assert(std::all_of(std::begin(kListedWords), std::end(kListedWords),
                          [](const auto& entry) { return entry.first.size() < kListedClassBytes; }));

std::string_view EndWord(Dialect dialect) { return kEndWords[dialect == Dialect::kMaximus3]; }

bool IsEndLine(const KeywordLine& line) { return EqualsIgnoringCase(line.keyword, kEndWord); }

// Whether an "End" line belongs to the other dialect than dialect.
bool EndsOtherDialect(const KeywordLine& line, Dialect dialect) {
  // For "End FileArea" this is "FileArea". A bare "End" gives an empty word, which is not the
  // other dialect's, so it ends a block in either.
  const std::string_view word = SplitKeywordLine(line.rest).keyword;
  return EqualsIgnoringCase(word, EndWord(OtherDialect(dialect))) &&
         !EqualsIgnoringCase(word, EndWord(dialect));
}

constexpr std::array<WordKeyword, 5> BlockWords(const BlockKeywords& words) {
  return {{
      {FirstWord(words.area), Keyword::kArea},  // without its blank
      {words.access, Keyword::kAccess},
      {words.info, Keyword::kInfo},
      {words.download, Keyword::kDownload},
      {words.upload, Keyword::kUpload},
  }};
}

constexpr std::array<WordKeyword, 5> kBlockWords[] = {BlockWords(kMaximus2),
                                                      BlockWords(kMaximus3)};
// KeywordOf tests for "End" before the block words and AreaNameOf does not; they agree on headers
// only while no area word is "End".
static_assert(!EqualsIgnoringCase(kBlockWords[0][0].word, kEndWord) &&
              !EqualsIgnoringCase(kBlockWords[1][0].word, kEndWord));

// The keyword of a word of dialect's block lines, other than its End line.
Keyword BlockKeywordOf(std::string_view word, Dialect dialect) {
  for (const WordKeyword& entry : kBlockWords[dialect == Dialect::kMaximus3]) {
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
  // Skips blanks but not tabs, so a line indented with a tab is kOther here, while
  // ClassifyListedLine skips both.
  const size_t start = line.find_first_not_of(' ');
  if (start == std::string_view::npos) return LineClass::kOther;
  const std::string_view text = line.substr(start);
  if (text.front() == '%' || text.front() == ';') return LineClass::kComment;
  for (const ClassKeyword& keyword : kClassKeywords) {
    // A prefix is enough: "Downloads" is classed as kDownload too.
    if (StartsWithIgnoringCase(text, kMaximus2.*keyword.keyword)) return keyword.line_class;
  }
  return LineClass::kOther;
}

LineClass ClassifyListedLine(std::string_view line) {
  const std::string_view text = line.substr(LeadingSpace(line), kListedClassBytes);
  if (!text.empty() && (text.front() == '%' || text.front() == ';')) return LineClass::kComment;
  const std::string_view word = text.substr(0, LeadingWord(text));
  for (const auto& [listed_word, line_class] : kListedWords) {
    if (EqualsIgnoringCase(word, listed_word)) return line_class;
  }
  return LineClass::kOther;
}

// "  ACS  Sysop " gives "ACS" and "Sysop"; a blank line gives two empty views.
KeywordLine SplitKeywordLine(std::string_view line) {
  line = TrimSpace(line);
  const size_t end = LeadingWord(line);
  return {line.substr(0, end), TrimSpace(line.substr(end))};
}

// Blank lines and comments come out as kUnknown, so a caller that reports unknown keywords must
// set them aside first.
Keyword KeywordOf(const KeywordLine& line, Dialect dialect) {
  if (IsEndLine(line)) return EndsOtherDialect(line, dialect) ? Keyword::kUnknown : Keyword::kEnd;
  const Keyword keyword = BlockKeywordOf(line.keyword, dialect);
  // For Maximus 2, kUnknown means only that the word is not a block word, not that Maximus 2 would
  // reject it.
  if (keyword != Keyword::kUnknown || dialect == Dialect::kMaximus2) return keyword;
  for (const WordKeyword& entry : kMaximus3Others) {
    if (EqualsIgnoringCase(line.keyword, entry.word)) return entry.keyword;
  }
  return Keyword::kUnknown;
}

// Lists what is not known, so a new Keyword counts as known in an area until it is added here.
// kUnknown is false both here and in KnownOutsideArea.
bool KnownInArea(Keyword keyword) {
  return keyword != Keyword::kArea && keyword != Keyword::kDivisionBegin &&
         keyword != Keyword::kDivisionEnd && keyword != Keyword::kUnknown;
}

bool KnownOutsideArea(Keyword keyword) {
  return keyword == Keyword::kArea || keyword == Keyword::kDivisionBegin ||
         keyword == Keyword::kDivisionEnd;
}

bool IsOnlyKeywordOf(const KeywordLine& line, Dialect dialect) {
  // Swapping the dialect asks whether the word after "End" is dialect's own. A bare "End" is false
  // for both.
  if (IsEndLine(line)) return EndsOtherDialect(line, OtherDialect(dialect));
  // "FileAccess" is Maximus 2's alone. "Barricade" gives false even for Maximus 3, because it is
  // not among the block words.
  return BlockKeywordOf(line.keyword, dialect) != Keyword::kUnknown &&
         BlockKeywordOf(line.keyword, OtherDialect(dialect)) == Keyword::kUnknown;
}

bool IsCommentLine(std::string_view line) {
  line = TrimSpace(line);
  return !line.empty() && (line.front() == '%' || line.front() == ';');
}

std::string_view AreaNameOf(std::string_view line) {
  const KeywordLine words = SplitKeywordLine(line);
  // Neither area word is "End": only the block words decide.
  if (BlockKeywordOf(words.keyword, Dialect::kMaximus2) != Keyword::kArea &&
      BlockKeywordOf(words.keyword, Dialect::kMaximus3) != Keyword::kArea) {
    return {};
  }
  // The name ends at the first blank or tab: "FileArea My Games" gives "My". A header without a
  // name gives an empty view, just like a line that is no header.
  return SplitKeywordLine(words.rest).keyword;
}

}  // namespace varnock
