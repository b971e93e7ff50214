#include "areas/area_block.h"

#include <string_view>

namespace varnock {
namespace {

constexpr size_t kIndent = 8;
constexpr size_t kKeywordWidth = 24;

std::string Indented(std::string_view keyword) {
  std::string text(kIndent, ' ');
  text += keyword;
  if (text.size() < kKeywordWidth) text.resize(kKeywordWidth, ' ');
  return text;
}

}  // namespace

std::array<BlockLine, 7> BlockLayout(const AreaEntry& entry, Dialect dialect) {
  const BlockKeywords& words = KeywordsOf(dialect);
  return {{{std::string(words.area), &entry.AreaName},
           {Indented(words.access), &entry.AccessLevel},
           {"", nullptr},
           {Indented(words.info), &entry.Description},
           {Indented(words.download), &entry.DownloadDir},
           {Indented(words.upload), &entry.UploadDir},
           {std::string(words.end), nullptr}}};
}

std::vector<std::string> BlockLines(const AreaEntry& entry, Dialect dialect,
                                    UploadLine upload) {
  std::vector<std::string> lines(2);
  for (const BlockLine& line : BlockLayout(entry, dialect)) {
    if (upload == UploadLine::kLeftOut && line.value == &entry.UploadDir) continue;
    lines.push_back(line.keyword);
    if (line.value != nullptr) lines.back() += *line.value;
  }
  return lines;
}

LineEnd NewFileLineEnd(Dialect dialect) {
  return dialect == Dialect::kMaximus3 ? LineEnd::kLf : LineEnd::kCrLf;
}

std::string BlockText(const AreaEntry& entry, Dialect dialect, LineEnd line_end,
                      UploadLine upload) {
  return JoinLines(BlockLines(entry, dialect, upload), line_end);
}

}  // namespace varnock
