#ifndef VARNOCK_AREAS_GRAMMAR_H_
#define VARNOCK_AREAS_GRAMMAR_H_

#include <string_view>

namespace varnock {

// The keywords of the two kinds of control file: Maximus 2 ("Area ...",
// "End Area") and Maximus 3 ("FileArea ...", "End FileArea").
enum class Dialect { kMaximus2, kMaximus3 };

// MAXVER below 3 selects Maximus 2, any other value Maximus 3.
Dialect DialectOf(int maxver);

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

// The name of the area that line begins (the word after "Area" or
// "FileArea", in any case), else empty.
std::string_view AreaNameOf(std::string_view line);

}  // namespace varnock

#endif  // VARNOCK_AREAS_GRAMMAR_H_
