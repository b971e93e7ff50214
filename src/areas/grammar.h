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

}  // namespace varnock

#endif  // VARNOCK_AREAS_GRAMMAR_H_
