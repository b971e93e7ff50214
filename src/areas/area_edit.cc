#include "areas/area_edit.h"

#include <algorithm>
#include <string>

#include "areas/area_rules.h"

namespace varnock {
namespace {

// The layout of a block line the add writes: keywords in column 9, values
// in column 25.
constexpr size_t kIndent = 8;
constexpr size_t kValueColumn = 24;
// How many empty lines the add writes before a block.
constexpr int kEmptyLinesBefore = 2;

std::string_view Bytes(std::string_view text, ByteRange range) {
  return text.substr(range.begin, range.size());
}

std::string_view LineEndText(ScanEnd end) {
  switch (end) {
    case ScanEnd::kLf: return "\n";
    case ScanEnd::kCrLf: return "\r\n";
    case ScanEnd::kNone: break;
  }
  return "";
}

uint64_t AfterLineEnd(const BlockValue& line) {
  return line.bytes.end + LineEndText(line.end).size();
}

std::string LineList(const std::vector<long>& lines) {
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += i + 1 == lines.size() ? " and " : ", ";
    text += std::to_string(lines[i]);
  }
  return text;
}

// Why block cannot be changed as a whole: a keyword the commands set given
// twice.
std::string DoubledKeyword(const ScannedBlock& block, std::string_view name) {
  for (KeywordId id = kNameKeyword + 1; id < block.kind().size(); ++id) {
    const std::vector<BlockValue>& lines = block.LinesOf(id);
    if (lines.size() < 2 || block.kind()[id].option.empty()) continue;
    std::vector<long> numbers;
    for (const BlockValue& line : lines) numbers.push_back(line.line);
    return "area " + std::string(name) + " has more than one " +
           std::string(block.kind()[id].word) + " line (lines " + LineList(numbers) + ")";
  }
  return {};
}

// The first line of the keywords the commands set, whose layout a new line
// copies: values line up with each other. A block with none of them may
// still have another keyword line ("Type", "FileList") to copy.
const BlockValue* LayoutLine(const ScannedBlock& block) {
  const BlockValue* first = nullptr;
  const BlockValue* other = nullptr;
  for (KeywordId id = kNameKeyword + 1; id < block.kind().size(); ++id) {
    const BlockValue*& kept = block.kind()[id].option.empty() ? other : first;
    for (const BlockValue& line : block.LinesOf(id)) {
      if (kept == nullptr || line.line < kept->line) kept = &line;
    }
  }
  return first != nullptr ? first : other;
}

bool OnlyBlanks(std::string_view text) {
  return text.find_first_not_of(' ') == std::string_view::npos;
}

// A new line of keyword in the layout of the block's other lines.
std::string NewLine(std::string_view text, const ScannedBlock& block, std::string_view keyword,
                    std::string_view value) {
  const BlockValue* model = LayoutLine(block);
  std::string indent(kIndent, ' ');
  std::string_view gap;
  size_t column = kValueColumn;
  if (model != nullptr) {
    indent = Bytes(text, model->indent);
    gap = text.substr(model->word.end, model->value.begin - model->word.end);
    column = model->value.begin - model->bytes.begin;
  }
  std::string line = indent + std::string(keyword);
  if (model != nullptr && !gap.empty() && !OnlyBlanks(gap)) {
    line += gap;  // a tab, say: kept as it is
  } else {
    line.resize(std::max(column, line.size() + 1), ' ');
  }
  return line + std::string(value);
}

std::string_view NewLineEnd(const ScannedBlock& block) {
  const BlockValue* model = LayoutLine(block);
  if (model != nullptr && model->end != ScanEnd::kNone) return LineEndText(model->end);
  return LineEndText(block.header.end);
}

// Where the block's End line begins: after the last LF before its own.
uint64_t EndLineStart(std::string_view text, const ScannedBlock& block) {
  uint64_t end = block.bytes.end;
  if (end > block.bytes.begin && text[end - 1] == '\n') --end;
  const std::string_view block_text = text.substr(block.bytes.begin, end - block.bytes.begin);
  const size_t lf = block_text.rfind('\n');
  return lf == std::string_view::npos ? block.bytes.begin : block.bytes.begin + lf + 1;
}

// Changes line's value to value: the splice, and the whole line it makes.
void ChangeValue(std::string_view text, const BlockValue& line, KeywordId keyword,
                 const std::string& value, BlockEdit& edit) {
  const bool glued = line.value.begin == line.word.end;
  const std::string inserted = (glued && !value.empty() ? " " : "") + value;
  edit.splices.push_back({line.value.begin, line.value.end, inserted});
  const std::string before(text.substr(line.bytes.begin, line.value.begin - line.bytes.begin));
  const std::string after(text.substr(line.value.end, line.bytes.end - line.value.end));
  edit.lines.push_back({keyword, value, before + inserted + after});
}

}  // namespace

bool BlockHasName(const ScannedBlock& block, std::string_view name) {
  if (block.name.empty()) return false;
  return SameAreaName(block.name, name) ||
         (!block.division.empty() && SameAreaName(block.FullName(), name));
}

EditTarget FindEditTarget(const std::vector<ScannedBlock>& blocks, std::string_view name,
                          EditKind kind) {
  std::vector<const ScannedBlock*> found;
  for (const ScannedBlock& block : blocks) {
    if (BlockHasName(block, name)) found.push_back(&block);
  }
  const std::string shown(name);
  if (found.empty()) return {nullptr, "no area " + shown};
  if (found.size() > 1) {
    std::vector<long> lines;
    for (const ScannedBlock* block : found) lines.push_back(block->header_line);
    return {nullptr, "area " + shown + " has more than one block (lines " + LineList(lines) + ")"};
  }
  const ScannedBlock& block = *found.front();
  if (block.end_line == 0) {
    return {nullptr, "area " + shown + " (line " + std::to_string(block.header_line) +
                         ") has no End line"};
  }
  if (kind == EditKind::kSet) {
    if (std::string doubled = DoubledKeyword(block, shown); !doubled.empty()) {
      return {nullptr, std::move(doubled)};
    }
  }
  return {&block, {}};
}

BlockEdit PlanSet(std::string_view text, const ScannedBlock& block, const AreaChanges& changes) {
  BlockEdit edit;
  if (const auto& name = changes[kNameKeyword];
      name && Bytes(text, block.header.value) != *name) {
    ChangeValue(text, block.header, kNameKeyword, *name, edit);
  }
  std::string added;
  const ControlKind& kind = block.kind();
  for (KeywordId id = kNameKeyword + 1; id < kind.size(); ++id) {
    const std::optional<std::string>& wanted = changes[id];
    if (!wanted) continue;
    const std::vector<BlockValue>& lines = block.LinesOf(id);
    const bool remove = kind[id].empty_removes && wanted->empty();
    if (lines.empty()) {
      if (remove) continue;
      const std::string line = NewLine(text, block, kind[id].word, *wanted);
      added += line + std::string(NewLineEnd(block));
      edit.lines.push_back({id, *wanted, line});
    } else if (remove) {
      edit.splices.push_back({lines.front().bytes.begin, AfterLineEnd(lines.front()), ""});
    } else if (Bytes(text, lines.front().value) != *wanted) {
      ChangeValue(text, lines.front(), id, *wanted, edit);
    }
  }
  if (!added.empty()) {
    const uint64_t at = EndLineStart(text, block);
    edit.splices.push_back({at, at, added});
  }
  // No two splices begin at one byte: each is in a line of its own.
  std::sort(edit.splices.begin(), edit.splices.end(),
            [](const Splice& a, const Splice& b) { return a.begin < b.begin; });
  return edit;
}

Splice PlanRemove(std::string_view text, const ScannedBlock& block) {
  uint64_t begin = block.bytes.begin;
  for (int i = 0; i < kEmptyLinesBefore && begin > 0 && text[begin - 1] == '\n'; ++i) {
    const size_t lf = begin >= 2 ? text.rfind('\n', begin - 2) : std::string_view::npos;
    const uint64_t start = lf == std::string_view::npos ? 0 : lf + 1;
    std::string_view line = text.substr(start, begin - 1 - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.find_first_not_of(" \t") != std::string_view::npos) break;
    begin = start;
  }
  return {begin, block.bytes.end, ""};
}

std::string ApplySplices(std::string_view text, const std::vector<Splice>& splices) {
  std::string result;
  uint64_t at = 0;
  for (const Splice& splice : splices) {
    result += text.substr(at, splice.begin - at);
    result += splice.text;
    at = splice.end;
  }
  result += text.substr(at);
  return result;
}

}  // namespace varnock
