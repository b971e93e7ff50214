#include "areas/check_rules.h"

#include <algorithm>
#include <string>
#include <utility>

#include "base/text.h"

namespace varnock {
namespace {

bool InSet(std::span<const std::string_view> set, std::string_view word) {
  return std::any_of(set.begin(), set.end(),
                     [word](std::string_view known) { return EqualsIgnoringCase(known, word); });
}

// What Maximus stores of the line's value for row: the scanner's stored
// range when it read the line as that row; else, for a keyword of the other
// dialect than the block's, the same kept by the row's own rule (trailing
// blanks and tabs, or a directory's tabs).
ByteRange StoredOf(const ScannedLine& line, const KeywordRow& row) {
  if (line.line_class == ScanClass::kKeyword &&
      &KindOf(line.area_kind, line.dialect)[line.keyword] == &row) {
    return line.stored;
  }
  ByteRange stored = line.value;
  if (row.keeps_blanks) {
    stored.end = std::max(line.read_end, line.value.end);
  } else if (row.takes == Takes::kDirectory) {
    const std::string_view rest = line.Text({line.value.end, line.read_end});
    if (const size_t tab = rest.find_last_of('\t'); tab != std::string_view::npos) {
      stored.end = line.value.end + tab + 1;
    }
  }
  return stored;
}

bool IsPath(Takes takes) { return takes == Takes::kDirectory || takes == Takes::kMessagePath; }

// The value the rules judge: a tag and an owner with the trailing blanks
// Maximus keeps of them (an owner's count them), others as the scanner
// gives them.
std::string_view JudgedValue(const ScannedLine& line, const KeywordRow& row) {
  if (row.takes != Takes::kTag && row.takes != Takes::kOwner) return line.Text(line.value);
  return line.Text({line.value.begin, std::max(line.read_end, line.value.end)});
}

// A row whose empty value has findings of the rule set's own: a Renum
// without its number, an Origin without its words, an empty AttachPath.
bool JudgesEmpty(const KeywordRow& row) {
  return row.takes == Takes::kRenum || row.takes == Takes::kOrigin || row.takes == Takes::kText;
}

}  // namespace

void KeywordRules::BeginArea(const ControlKind& kind, long header_line) {
  area_ = MessageArea{};
  area_.open = kind.kind == AreaKind::kMessage;
  area_.header_line = header_line;
}

void KeywordRules::EndArea() {
  if (!area_.open) return;
  area_.open = false;
  const ControlKind& kind = MessageAreas();
  const KeywordId path = MessageRows().path;
  std::vector<Finding> at_lines;
  for (Finding& finding : MessageAreaFindings(area_.style, area_.tagged, true)) {
    if (finding.code != FindingCode::kStyleNotForMsg) {
      sink_.Report(std::move(finding), area_.header_line);
      continue;
    }
    finding.line = finding.values.front() == StyleWordName(StyleWord::kAudit) ? area_.audit_line
                                                                              : area_.attach_line;
    at_lines.push_back(std::move(finding));
  }
  if (area_.path_line != 0 && !area_.path.empty()) {
    const MessageFormat format = area_.style.format();
    std::vector<Finding> found = MessagePathProblems(kind, path, area_.path, format);
    for (Finding& warning : ValueWarnings(kind, path, area_.path, context_, format)) {
      found.push_back(std::move(warning));
    }
    for (Finding& finding : found) {
      finding.line = area_.path_line;
      at_lines.push_back(std::move(finding));
    }
  }
  std::stable_sort(at_lines.begin(), at_lines.end(),
                   [](const Finding& a, const Finding& b) { return a.line < b.line; });
  for (Finding& finding : at_lines) {
    const long line = finding.line;
    sink_.Report(std::move(finding), line);
  }
}

// What the open message area keeps of a line for its end.
void KeywordRules::Message(const ScannedLine& line, KeywordId id, std::string_view value) {
  if (!area_.open) return;
  const MessageRowIds& rows = MessageRows();
  if (id == rows.style) {
    const uint32_t words = area_.style.AddLine(value);
    if (area_.audit_line == 0 && StyleReading::Has(words, StyleWord::kAudit)) {
      area_.audit_line = line.number;
    }
    if (area_.attach_line == 0 && StyleReading::Has(words, StyleWord::kAttach)) {
      area_.attach_line = line.number;
    }
  } else if (id == rows.path) {
    area_.path_line = line.number;
    area_.path.assign(value);
  } else if (id == rows.tag) {
    area_.tagged = !value.empty();
  }
}

void KeywordRules::Header(const ScannedLine& line, const ControlKind& kind) {
  for (Finding& problem :
       ValueProblems(kind, kNameKeyword, line.Text(line.value), ValueLength::kNotChecked)) {
    if (problem.code == FindingCode::kCommentCharacter) continue;
    sink_.Report(std::move(problem), line.number);
  }
}

void KeywordRules::Keyword(const ScannedLine& line, const ControlKind& kind, KeywordId id) {
  const KeywordRow& row = kind[id];
  if (row.takes == Takes::kAnything) return;
  const std::string_view value = line.Text(line.value);
  if (value.empty()) {
    Empty(line, kind, id);
  } else {
    Values(line, kind, id, value);
  }
  if (row.takes == Takes::kWordSet) WordSet(line, kind, id);
  if (row.takes == Takes::kWords) Words(line, kind, id);
  if (row.takes == Takes::kOverride) Override(line, kind, id);
  if (kind.kind == AreaKind::kMessage) Message(line, id, value);
  // A ";" or "%" right after a byte of the value cuts it there.
  if (line.comment_glued && !value.empty()) {
    sink_.Report(FindingCode::kCommentCharacter, Severity::kProblem, line.number, kind.dialect, id,
                 {std::string(line.Text({line.read_end, line.read_end + 1}))});
  }
}

// Nothing after the keyword, or only blanks and tabs (up to a comment).
void KeywordRules::Empty(const ScannedLine& line, const ControlKind& kind, KeywordId id) {
  const KeywordRow& row = kind[id];
  const bool blanks = line.read_end > line.word.end;
  if (blanks && row.takes == Takes::kDirectory) {
    sink_.Report(FindingCode::kOnlyBlanks, Severity::kProblem, line.number, kind.dialect, id);
    return;
  }
  if (row.empty == Absent::kEveryCaller || row.empty == Absent::kAreaAbsent) {
    const Severity severity =
        row.empty == Absent::kEveryCaller ? Severity::kWarning : Severity::kProblem;
    sink_.Report(FindingCode::kEmptyValue, severity, line.number, kind.dialect, id);
  }
  if (!JudgesEmpty(row)) return;
  for (Finding& problem : ValueProblems(kind, id, "", ValueLength::kNotChecked)) {
    sink_.Report(std::move(problem), line.number);
  }
  for (Finding& warning : ValueWarnings(kind, id, "", context_)) {
    sink_.Report(std::move(warning), line.number);
  }
}

// The rule set's problems of the value as Maximus reads it and its softer
// findings; what the value keeps behind it.
void KeywordRules::Values(const ScannedLine& line, const ControlKind& kind, KeywordId id,
                          std::string_view value) {
  const KeywordRow& row = kind[id];
  for (Finding& problem :
       ValueProblems(kind, id, JudgedValue(line, row), ValueLength::kNotChecked)) {
    sink_.Report(std::move(problem), line.number);
  }
  for (Finding& warning : ValueWarnings(kind, id, value, context_)) {
    sink_.Report(std::move(warning), line.number);
  }
  const bool kept = StoredOf(line, row).end > line.value.end;
  if (kept && IsPath(row.takes)) {
    sink_.Report(FindingCode::kPathTab, Severity::kProblem, line.number, kind.dialect, id);
  }
  // Blanks kept in an access level or a file name make it another one.
  if (kept && (row.takes == Takes::kAccessLevel || row.takes == Takes::kFile)) {
    sink_.Report(FindingCode::kValueTrailingBlanks, Severity::kProblem, line.number, kind.dialect,
                 id);
  }
}

void KeywordRules::WordSet(const ScannedLine& line, const ControlKind& kind, KeywordId id) {
  for (const ByteRange& arg : line.args) {
    const std::string_view word = line.Text(arg);
    if (!InSet(kind[id].word_set, word)) {
      sink_.Report(FindingCode::kUnknownWord, Severity::kProblem, line.number, kind.dialect, id,
                   {std::string(word)});
    }
  }
}

void KeywordRules::Words(const ScannedLine& line, const ControlKind& kind, KeywordId id) {
  if (line.args.size() < kind[id].words) {
    sink_.Report(FindingCode::kTooFewWords, Severity::kProblem, line.number, kind.dialect, id,
                 {std::to_string(kind[id].words)});
  }
  Ignored(line, kind, id);
}

// The words past those Maximus reads.
void KeywordRules::Ignored(const ScannedLine& line, const ControlKind& kind, KeywordId id) {
  const size_t words = kind[id].words;
  if (line.args.size() <= words) return;
  const std::string_view ignored = line.Text({line.args[words].begin, line.args.back().end});
  sink_.Report(FindingCode::kWordsIgnored, Severity::kWarning, line.number, kind.dialect, id,
               {std::to_string(words), std::string(ignored)});
}

// MENU OPTION ACS [LETTER].
void KeywordRules::Override(const ScannedLine& line, const ControlKind& kind, KeywordId id) {
  const std::vector<ByteRange>& args = line.args;
  if (args.size() < 3) {
    sink_.Report(FindingCode::kOverrideMissing, Severity::kProblem, line.number, kind.dialect, id,
                 {args.empty() ? "menu" : "access level"});
    return;
  }
  const std::string_view option = line.Text(args[1]);
  if (!InSet(kind[id].word_set, option)) {
    sink_.Report(FindingCode::kOverrideOption, Severity::kProblem, line.number, kind.dialect, id,
                 {std::string(option)});
  }
  const KeywordId access = kind.FindTakes(Takes::kAccessLevel);
  const std::string_view level = line.Text(args[2]);
  for (Finding& problem : ValueProblems(kind, access, level, ValueLength::kNotChecked)) {
    sink_.Report(std::move(problem), line.number);
  }
  for (Finding& warning : ValueWarnings(kind, access, level, context_)) {
    sink_.Report(std::move(warning), line.number);
  }
  Ignored(line, kind, id);
  if (args.size() > 3 && line.Text(args[3]).size() > 1) {
    sink_.Report(FindingCode::kOverrideLetter, Severity::kWarning, line.number, kind.dialect, id,
                 {std::string(line.Text(args[3]))});
  }
}

}  // namespace varnock
