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

bool IsSpace(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimSpace(std::string_view text) {
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

Dialect DialectOf(int maxver) { return maxver < 3 ? Dialect::kMaximus2 : Dialect::kMaximus3; }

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

bool IsCommentLine(std::string_view line) {
  line = TrimSpace(line);
  return !line.empty() && (line.front() == '%' || line.front() == ';');
}

std::string_view AreaNameOf(std::string_view line) {
  const KeywordLine words = SplitKeywordLine(line);
  if (!EqualsIgnoringCase(words.keyword, "Area") && !EqualsIgnoringCase(words.keyword, "FileArea")) {
    return {};
  }
  return SplitKeywordLine(words.rest).keyword;
}

}  // namespace varnock
