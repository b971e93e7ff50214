#ifndef VARNOCK_AREAS_GRAMMAR_H_
#define VARNOCK_AREAS_GRAMMAR_H_

#include <cstddef>
#include <string_view>

namespace varnock {

// The keywords of the two kinds of control file: Maximus 2 ("Area ...",
// "End Area") and Maximus 3 ("FileArea ...", "End FileArea").
enum class Dialect { kMaximus2, kMaximus3 };

// MAXVER below 3 selects Maximus 2, any other value Maximus 3.
Dialect DialectOf(int maxver);
Dialect OtherDialect(Dialect dialect);

// The keywords of an area block in one dialect, spelled as the block
// writes them.
struct BlockKeywords {
  std::string_view area;  // begins the block, with the blank the name follows
  std::string_view access;
  std::string_view info;
  std::string_view download;
  std::string_view upload;
  std::string_view end;  // the whole last line
};

const BlockKeywords& KeywordsOf(Dialect dialect);

// The classes of control-file lines the listing colours by, in the order
// they are tried: a comment ("%" or ";" first, after leading blanks), then
// a line beginning with one of the Maximus 2 keywords, after leading blanks
// and in any case ("Area " with its blank), else other.
enum class LineClass { kComment = 1, kArea, kFileAccess, kFileInfo, kDownload, kUpload, kAreaEnd, kOther };

LineClass ClassifyLine(std::string_view line);

// The classes the scripted listing colours by, for both dialects: a
// comment ("%" or ";" first, after leading blanks and tabs), else by the
// line's first word (any case, ended by a blank, a tab or the line's end):
// "Area" and "FileArea" begin an area, "FileAccess" and "ACS" are its
// access, "FileInfo", "Desc" and "Description" its description,
// "Download", "Upload", and "End" (whatever follows it) ends the area.
// Only the first kListedClassBytes bytes after the leading blanks and tabs
// decide.
inline constexpr size_t kListedClassBytes = 16;
LineClass ClassifyListedLine(std::string_view line);

// A line as Maximus reads it: its first word and the rest, words parted by
// blanks and tabs; the rest has no blanks or tabs at either end.
struct KeywordLine {
  std::string_view keyword;
  std::string_view rest;
};

KeywordLine SplitKeywordLine(std::string_view line);

// Whether line is a comment of the control file: "%" or ";" first, after
// blanks and tabs.
bool IsCommentLine(std::string_view line);

// What the first word of a control-file line stands for.
enum class Keyword {
  kArea,  // begins an area block
  kAccess,
  kInfo,
  kDownload,
  kUpload,
  kEnd,        // ends the block
  kAreaOther,  // another keyword of a Maximus 3 area block ("Barricade", "Type", ...)
  kDivisionBegin,  // Maximus 3's file divisions, which group areas and nest
  kDivisionEnd,
  kUnknown,
};

// The meaning of line's keyword (any case) in dialect: the words of its
// BlockKeywords, and an "End" line unless the word after "End" is the other
// dialect's. For Maximus 3 also every other keyword it knows: in an area
// block "Description" (like "Desc"), "Barricade", "FileList", "Type",
// "MenuName", "Override", "App" and "Application"; outside one the file
// divisions. Maximus 2's other keywords are not listed: kUnknown.
Keyword KeywordOf(const KeywordLine& line, Dialect dialect);

// Whether Maximus 3 knows a line of keyword inside an area block, and
// outside one.
bool KnownInArea(Keyword keyword);
bool KnownOutsideArea(Keyword keyword);

// Whether line's keyword is a word of dialect's BlockKeywords that the
// other dialect lacks: "Download" and "Upload" are in both; an "End" line
// goes by the word after "End".
bool IsOnlyKeywordOf(const KeywordLine& line, Dialect dialect);

// The name of the area that line begins (the word after "Area" or
// "FileArea", in any case), else empty.
std::string_view AreaNameOf(std::string_view line);

}  // namespace varnock

#endif  // VARNOCK_AREAS_GRAMMAR_H_
