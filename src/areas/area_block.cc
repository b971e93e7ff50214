/*
 * Turns an area's entry into the bytes of its block in three steps: BlockLayout picks and orders
 * the lines, BlockLines joins keyword and value, and BlockText adds the line ends. The layout only
 * points at the values, so the entry must outlive it.
 */
#include "areas/area_block.h"

#include <string_view>

namespace varnock {
namespace {

constexpr size_t kIndent = 8;
constexpr size_t kKeywordWidth = 24;

std::string Indented(std::string_view keyword) {
  std::string text(kIndent, ' ');
  text += keyword;
  // "Renum Max" makes 8 + 9 = 17 characters and gets 7 blanks more; the test keeps resize from
  // cutting a longer text.
  if (text.size() < kKeywordWidth) text.resize(kKeywordWidth, ' ');
  return text;
}

}  // namespace

std::string KeywordText(const KeywordRow& row) {
  std::string text(row.word);
  if (!row.qualifier.empty()) text += " " + std::string(row.qualifier);
  return text;
}

std::vector<BlockLine> BlockLayout(const AreaEntry& entry, const ControlKind& kind) {
  std::vector<BlockLine> lines;
  lines.push_back({std::string(kind.header().word) + " ", &entry.ValueOr(kNameKeyword)});
  for (KeywordId id = kNameKeyword + 1; id < kind.size(); ++id) {
    // Skipping comes before the empty line is added, so a keyword without a value leaves no gap
    // behind.
    if (!entry[id]) continue;
    if (kind[id].empty_line_before) lines.push_back({"", nullptr});
    lines.push_back({Indented(KeywordText(kind[id])), &*entry[id]});
  }
  lines.push_back({std::string(kind.end), nullptr});
  return lines;
}

std::vector<std::string> BlockLines(const AreaEntry& entry, const ControlKind& kind) {
  std::vector<std::string> lines(2);
  for (const BlockLine& line : BlockLayout(entry, kind)) {
    lines.push_back(line.keyword);
    if (line.value != nullptr) lines.back() += *line.value;
  }
  return lines;
}

LineEnd NewFileLineEnd(Dialect dialect) {
  return dialect == Dialect::kMaximus3 ? LineEnd::kLf : LineEnd::kCrLf;
}

std::string BlockText(const AreaEntry& entry, const ControlKind& kind, LineEnd line_end) {
  return JoinLines(BlockLines(entry, kind), line_end);
}

}  // namespace varnock
