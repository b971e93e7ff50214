#include "areas/area_edit.h"

#include <algorithm>
#include <string>

#include "areas/area_block.h"
#include "areas/area_rules.h"
#include "base/text.h"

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
    case ScanEnd::kLf:
      return "\n";
    case ScanEnd::kCrLf:
      return "\r\n";
    case ScanEnd::kNone:
      break;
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
// twice, of which Maximus keeps the last (several lines of a keyword that
// adds up, Style, are normal).
std::string DoubledKeyword(const ScannedBlock& block, std::string_view name) {
  for (KeywordId id = kNameKeyword + 1; id < block.kind().size(); ++id) {
    const std::vector<BlockValue>& lines = block.LinesOf(id);
    const KeywordRow& row = block.kind()[id];
    if (lines.size() < 2 || row.option.empty() || row.adds_up) continue;
    std::vector<long> numbers;
    for (const BlockValue& line : lines) numbers.push_back(line.line);
    return "area " + std::string(name) + " has more than one " + KeywordText(row) +
           " line (lines " + LineList(numbers) + ")";
  }
  return {};
}

// The first line of the keywords the commands set, whose layout a new line
// copies: values line up with each other. A block with none of them may
// still have another keyword line ("Type", "FileList") to copy. A line
// with a qualifier before its value ("Renum Max 5") is no model: its gap
// holds the qualifier.
const BlockValue* LayoutLine(const ScannedBlock& block) {
  const BlockValue* first = nullptr;
  const BlockValue* other = nullptr;
  for (KeywordId id = kNameKeyword + 1; id < block.kind().size(); ++id) {
    if (!block.kind()[id].qualifier.empty()) continue;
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

// A new line of keyword in the layout of the block's other lines, made in
// one string.
std::string NewLine(std::string_view text, const BlockValue* model, std::string_view keyword,
                    std::string_view value) {
  std::string line;
  std::string_view gap;
  size_t column = kValueColumn;
  if (model != nullptr) {
    const std::string_view indent = Bytes(text, model->indent);
    gap = text.substr(model->word.end, model->value.begin - model->word.end);
    column = model->value.begin - model->bytes.begin;
    line.reserve(std::max(column, indent.size() + keyword.size() + gap.size()) + 1 + value.size());
    line += indent;
  } else {
    line.reserve(std::max(column, kIndent + keyword.size()) + 1 + value.size());
    line.assign(kIndent, ' ');
  }
  line += keyword;
  if (model != nullptr && !gap.empty() && !OnlyBlanks(gap)) {
    line += gap;  // a tab, say: kept as it is
  } else {
    line.resize(std::max(column, line.size() + 1), ' ');
  }
  line += value;
  return line;
}

std::string_view NewLineEnd(const ScannedBlock& block, const BlockValue* model) {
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

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The old value's bytes a change replaces, and the comment after them:
// from the value's first byte through its trailing blanks and tabs to the
// line's first ";" or "%" that begins a comment (inside a block, first or
// after a blank or tab) or to the line's end. A value glued to a ";" is
// replaced whole, and so is the rest of a line longer than Maximus reads.
struct OldValue {
  ByteRange range;
  uint64_t comment = 0;  // where the comment begins; 0 for none
};

OldValue OldValueOf(std::string_view text, const BlockValue& line, bool in_block) {
  OldValue old{{line.value.begin, line.bytes.end}};
  if (!in_block) {
    while (old.range.end > old.range.begin && IsBlank(text[old.range.end - 1])) --old.range.end;
    return old;
  }
  for (uint64_t at = line.value.begin; at < line.bytes.end; ++at) {
    if ((text[at] == ';' || text[at] == '%') && (at == line.value.begin || IsBlank(text[at - 1]))) {
      old.range.end = at;
      old.comment = at;
      break;
    }
  }
  return old;
}

// What Maximus would store of value written on a line of row's keyword:
// the value without the blanks before it, up to a ";" or "%", with its
// trailing blanks where the keyword keeps them (a directory keeps its
// tabs), and for a directory a "/" where it lacks one.
std::string StoredOfGiven(const KeywordRow& row, std::string_view value) {
  while (!value.empty() && IsBlank(value.front())) value.remove_prefix(1);
  value = value.substr(0, std::min(FindAnyOf(value, ";%"), value.size()));
  if (row.keeps_blanks) return std::string(value);
  const bool directory = row.takes == Takes::kDirectory;
  while (!value.empty() && (value.back() == ' ' || (!directory && value.back() == '\t'))) {
    value.remove_suffix(1);
  }
  if (!directory || value.empty()) return std::string(value);
  return std::string(value) + (value.back() == '/' ? "" : "/");
}

// Whether line already stores what Maximus would store of value: then a
// change writes nothing (also a value as `varnock areas` shows it).
bool AlreadyStored(const KeywordRow& row, const BlockValue& line, const std::string& value) {
  return StoredText(row, line) == StoredOfGiven(row, value);
}

// Changes line's value to value: the splices, and the whole line it makes.
// Where a comment follows a value whose trailing blanks Maximus keeps, the
// comment moves to a line of its own above, with the line's indent; behind
// a directory one blank stays before it.
void ChangeValue(std::string_view text, const BlockValue& line, const OldValue& old,
                 const KeywordRow& row, KeywordId keyword, const std::string& value,
                 BlockEdit& edit) {
  // A value right after the keyword (or its qualifier), with no blank
  // between them.
  const bool glued = old.range.begin > line.bytes.begin && !IsBlank(text[old.range.begin - 1]);
  std::string inserted;
  inserted.reserve(value.size() + 2);
  if (glued && !value.empty()) inserted += ' ';
  inserted += value;
  uint64_t end = old.range.end;
  if (old.comment != 0 && row.keeps_blanks) {
    const std::string comment =
        std::string(Bytes(text, line.indent)) +
        std::string(text.substr(old.comment, line.bytes.end - old.comment)) +
        std::string(LineEndText(line.end == ScanEnd::kNone ? ScanEnd::kLf : line.end));
    edit.splices.push_back({line.bytes.begin, line.bytes.begin, comment});
    end = line.bytes.end;
  } else if (old.comment != 0) {
    inserted += ' ';
  }
  const std::string_view before = text.substr(line.bytes.begin, old.range.begin - line.bytes.begin);
  const std::string_view after = text.substr(end, line.bytes.end - end);
  std::string whole;
  whole.reserve(before.size() + inserted.size() + after.size());
  whole += before;
  whole += inserted;
  whole += after;
  edit.lines.push_back({keyword, value, std::move(whole)});
  edit.splices.push_back({old.range.begin, end, std::move(inserted)});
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
    return {nullptr,
            "area " + shown + " (line " + std::to_string(block.header_line) + ") has no End line"};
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
  const ControlKind& kind = block.kind();
  // Room for a line and two splices a change (a comment moved, the value),
  // and the added lines' splice: the vectors grow once.
  size_t asked = 0;
  for (KeywordId id = kNameKeyword; id < kind.size(); ++id) asked += changes[id].has_value();
  if (asked > 0) {
    edit.lines.reserve(asked);
    edit.splices.reserve(2 * asked + 1);
  }
  // Where the layout of a new line comes from, found once for them all.
  const BlockValue* model = nullptr;
  bool model_found = false;
  if (const auto& name = changes[kNameKeyword]) {
    const OldValue old = OldValueOf(text, block.header, false);
    if (Bytes(text, old.range) != *name) {
      ChangeValue(text, block.header, old, kind.header(), kNameKeyword, *name, edit);
    }
  }
  std::string added;
  for (KeywordId id = kNameKeyword + 1; id < kind.size(); ++id) {
    const std::optional<std::string>& wanted = changes[id];
    if (!wanted) continue;
    const std::vector<BlockValue>& lines = block.LinesOf(id);
    const bool remove = kind[id].empty_removes && wanted->empty();
    if (lines.empty()) {
      if (remove) continue;
      if (!model_found) {
        model = LayoutLine(block);
        model_found = true;
      }
      std::string line = NewLine(text, model, KeywordText(kind[id]), *wanted);
      added += line;
      added += NewLineEnd(block, model);
      edit.lines.push_back({id, *wanted, std::move(line)});
      continue;
    }
    if (remove) {
      edit.splices.push_back({lines.front().bytes.begin, AfterLineEnd(lines.front()), ""});
    } else if (!AlreadyStored(kind[id], lines.front(), *wanted)) {
      ChangeValue(text, lines.front(), OldValueOf(text, lines.front(), true), kind[id], id, *wanted,
                  edit);
    }
    // The lines of a keyword that adds up give way to the one value asked
    // for, at the place of the first.
    for (size_t i = 1; i < lines.size(); ++i) {
      edit.splices.push_back({lines[i].bytes.begin, AfterLineEnd(lines[i]), ""});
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
  // Room for the text and all that the splices put in, so that the result
  // is made in one piece.
  size_t room = text.size();
  for (const Splice& splice : splices) room += splice.text.size();
  std::string result;
  result.reserve(room);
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
