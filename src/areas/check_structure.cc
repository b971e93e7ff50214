/*
 * Sorts scanned lines by class and by whether they stand in a block, reports what is wrong with
 * how they fit together, and passes block keywords on to the rule checks. A header opens an area
 * and clears the record of keywords seen; the lines after it fill that record, and the End line or
 * the end of the file compares it with the keyword table. The table in use follows the file's
 * dialect and kind, so Settle and FirstBlock must run before the line that decides them is handed
 * to Line. End comes last, as it reports what is still open.
 */
#include "areas/check_structure.h"

#include <new>
#include <optional>
#include <utility>

#include "areas/area_rules.h"
#include "base/fatal_error.h"
#include "base/text.h"

namespace varnock {
namespace {

// The word after "End" in kind's End line ("FileArea").
std::string_view EndWordOf(const ControlKind& kind) { return kind.end.substr(kEndWord.size() + 1); }

}  // namespace

StructureCheck::StructureCheck(const ControlFile& control, Dialect dialect,
                               std::optional<AreaKind> kind, FindingSink& sink, KeywordRules& rules)
    : control_(control),
      dialect_(dialect),
      kind_(&FileAreas(dialect)),
      other_(&FileAreas(OtherDialect(dialect))),
      sink_(sink),
      rules_(rules),
      seen_(kind_->size(), false) {
  // For file areas this changes nothing, as the initialisers have already set up their tables.
  if (kind) Settle(*kind);
}

void StructureCheck::FirstBlock(const ScannedLine& header) {
  if (messages() || header.dialect == dialect_) return;
  if (control_.maxver_given) {
    // This comes before the switch below, while the file still counts as MAXVER's dialect; the
    // finding carries MAXVER's version first, then the block's.
    sink_.Report(FindingCode::kDialectOfFile, Severity::kProblem, header.number, header.dialect,
                 kNoKeyword,
                 {std::to_string(control_.maxver), std::to_string(VersionOf(header.dialect))});
  }
  dialect_ = header.dialect;
  kind_ = &FileAreas(dialect_);
  other_ = &FileAreas(OtherDialect(dialect_));
  // Row ids index seen_, so it must have the size of the new table whenever kind_ changes.
  seen_.assign(kind_->size(), false);
  dialect_of_blocks_ = true;
}

void StructureCheck::Settle(AreaKind kind) {
  if (kind == AreaKind::kFile) return;
  dialect_ = Dialect::kMaximus3;
  kind_ = &MessageAreas();
  // With no other table, the lookups for foreign keywords and foreign End lines are skipped.
  other_ = nullptr;
  seen_.assign(kind_->size(), false);
}

bool StructureCheck::IsHeaderWord(std::string_view word) const {
  if (messages()) return kind_->Find(word) == kNameKeyword;
  // Both dialects' header words count, so a header of the other dialect inside an open block is
  // reported as a header, not as an unknown or foreign keyword.
  return FileAreas(Dialect::kMaximus3).Find(word) == kNameKeyword ||
         FileAreas(Dialect::kMaximus2).Find(word) == kNameKeyword;
}

// Line does not look at hidden_ itself, so this has to be asked before a line is given to it.
bool StructureCheck::PassesOver(const ScannedLine& line) {
  if (!hidden_) return false;
  switch (line.line_class) {
    case ScanClass::kHeader:
      hidden_ = false;
      return false;
    case ScanClass::kDivisionBegin:
    case ScanClass::kDivisionEnd:
    case ScanClass::kPastEnd:
      // Division lines are still handled, so that the record of the outermost one stays right, and
      // they leave the block hidden.
      return false;
    default:
      // The End line closes the hidden block but is itself passed over; otherwise it could be
      // reported as an End without an area.
      if (EqualsIgnoringCase(line.Text(line.word), kEndWord)) hidden_ = false;
      return true;
  }
}

void StructureCheck::Line(const ScannedLine& line, LineRead read, long depth,
                          const std::string& division) {
  // Taken before the returns below, so a line whose words are not read still counts as text when
  // End looks for a file without blocks.
  if (first_text_line_ == 0 && line.line_class != ScanClass::kComment &&
      line.line_class != ScanClass::kEmpty) {
    first_text_line_ = line.number;
  }
  if (read == LineRead::kHidesBlock) {
    hidden_ = true;
    seen_area_ = true;  // the one finding of its line says the block is lost
    return;
  }
  if (read != LineRead::kWords) return;
  switch (line.line_class) {
    case ScanClass::kHeader:
      Header(line, division);
      break;
    case ScanClass::kEnd:
      EndLine(line);
      break;
    case ScanClass::kKeyword:
    case ScanClass::kOther:
      if (line.in_block) {
        BlockWord(line);
      } else {
        TopWord(line);
      }
      break;
    case ScanClass::kDivisionBegin:
    case ScanClass::kDivisionEnd:
      Division(line, depth);
      break;
    default:
      break;
  }
}

void StructureCheck::End(long depth) {
  // The open area is closed first, so its missing lines and the rules' closing findings are still
  // made when its End line is lacking.
  if (area_line_ != 0) {
    sink_.Report(FindingCode::kNoEnd, Severity::kProblem, area_line_, dialect_);
    EndArea();
  }
  // Maximus takes a message division left open.
  if (messages()) return;
  if (dialect_ == Dialect::kMaximus3 && depth == 1) {
    sink_.Report(FindingCode::kDivisionOpen, Severity::kProblem, division_line_, dialect_);
  } else if (dialect_ == Dialect::kMaximus3 && depth > 1) {
    // With three divisions open there is one finding, at the outermost one's line, with the value
    // "3".
    sink_.Report(FindingCode::kDivisionsOpen, Severity::kProblem, division_line_, dialect_,
                 kNoKeyword, {std::to_string(depth)});
  }
  // A file of nothing but comments and empty lines has no first text line and gets no finding
  // here.
  if (dialect_ == Dialect::kMaximus2 && !seen_area_ && first_text_line_ != 0) {
    sink_.Report(FindingCode::kNoAreaBlock, Severity::kProblem, first_text_line_, dialect_);
  }
}

// A header begins its area: its name by the rule set, and the name
// Maximus gives it (DIVISION.NAME inside a Maximus 3 division) used once.
void StructureCheck::Header(const ScannedLine& line, const std::string& division) {
  if (line.dialect != dialect_) Foreign(line, line.Text(line.word));
  area_line_ = line.number;
  seen_.assign(kind_->size(), false);
  seen_area_ = true;
  rules_.Header(line, KindOf(line.area_kind, line.dialect));
  rules_.BeginArea(*kind_, line.number);
  const std::string_view name = HeaderName(line);
  // A header without a name still opens its area; just the checks of the name are left out.
  if (name.empty()) return;
  const std::string_view prefix = dialect_ == Dialect::kMaximus3 ? division : std::string_view();
  if (std::optional<Finding> finding = DivisionNameFinding(prefix, name)) {
    sink_.Report(std::move(*finding), line.number);
  }
  try {
    const std::string full =
        prefix.empty() ? std::string(name) : std::string(prefix) + "." + std::string(name);
    const auto [at, added] =
        names_.try_emplace(AsciiUpper(std::string_view(full).substr(0, kMaxAreaName)), line.number);
    if (!added) sink_.Report(NameUsedBeforeFinding(line.number, at->second), line.number);
  } catch (const std::bad_alloc&) {
    throw FatalError(error::kOutOfMemory);
  }
}

// Any End line ends the open block.
void StructureCheck::EndLine(const ScannedLine& line) {
  ForeignEnd(line);
  // Must come before area_line_ is cleared, because missing lines are reported at the header's
  // line.
  EndArea();
  area_line_ = 0;
}

void StructureCheck::EndArea() {
  MissingLines();
  rules_.EndArea();
}

// A word of a block line the scanner does not take for one of the block's
// keywords, or does.
void StructureCheck::BlockWord(const ScannedLine& line) {
  const std::string_view word = line.Text(line.word);
  if (IsHeaderWord(word)) {
    sink_.Report(FindingCode::kHeaderInArea, Severity::kProblem, line.number, dialect_, kNoKeyword,
                 {std::string(word), std::to_string(area_line_)});
    // The open area goes on: its header line and the keywords seen so far are kept.
    return;
  }
  const std::string_view first = line.args.empty() ? std::string_view() : line.Text(line.args[0]);
  // The file's own table is asked first, so a word both dialects know is not called foreign.
  if (const KeywordId id = kind_->Find(word, first); id != kNoKeyword) {
    return Keyword(line, *kind_, id);
  }
  if (const KeywordId id = other_ ? other_->Find(word) : kNoKeyword; id != kNoKeyword) {
    Foreign(line, word);
    return Keyword(line, *other_, id);
  }
  // In a Maximus 2 file an unknown word passes without a finding.
  if (dialect_ == Dialect::kMaximus3) {
    sink_.Report(messages() ? FindingCode::kUnknownInMessageArea : FindingCode::kUnknownInArea,
                 Severity::kProblem, line.number, dialect_, kNoKeyword, {std::string(word)});
  }
}

void StructureCheck::TopWord(const ScannedLine& line) {
  const std::string_view word = line.Text(line.word);
  if (EqualsIgnoringCase(word, kEndWord)) {
    ForeignEnd(line);
    sink_.Report(FindingCode::kEndOutsideArea, Severity::kProblem, line.number, dialect_);
  } else if (other_ && kind_->Find(word) == kNoKeyword && other_->Find(word) != kNoKeyword) {
    // A keyword of the file's own dialect does not come here; outside a block it falls to the next
    // branch, as an unknown word does.
    Foreign(line, word);
  } else if (dialect_ == Dialect::kMaximus3) {
    sink_.Report(messages() ? FindingCode::kUnknownOutsideMessageArea
                            : FindingCode::kUnknownOutsideArea,
                 Severity::kProblem, line.number, dialect_, kNoKeyword, {std::string(word)});
  }
}

// Maximus 3's divisions nest (the scanner counts them); only the outermost
// open one's line is kept.
void StructureCheck::Division(const ScannedLine& line, long depth) {
  if (depth > 0) return;
  // The line is kept whatever the dialect: the file's first block, after
  // it, may make the file Maximus 3's.
  if (line.line_class == ScanClass::kDivisionBegin) {
    division_line_ = line.number;
  } else if (dialect_ == Dialect::kMaximus3) {
    sink_.Report(FindingCode::kDivisionEndAlone, Severity::kProblem, line.number, dialect_);
  }
}

// A keyword line of the open area, read as row id of kind; a line of the
// other dialect stands for the file dialect's row of the same option.
void StructureCheck::Keyword(const ScannedLine& line, const ControlKind& kind, KeywordId id) {
  // An id is valid just in its own table, so a row of the other dialect is matched through its
  // option name. Without this, MissingLines would report an option that was given in the other
  // dialect's words. A row without an option name marks nothing.
  const KeywordId own = &kind == kind_            ? id
                        : kind[id].option.empty() ? kNoKeyword
                                                  : kind_->FindOption(kind[id].option);
  if (own != kNoKeyword) seen_[own] = true;
  // The rules get the table the word was found in, not the file's, since id belongs to it.
  rules_.Keyword(line, kind, id);
}

// "End Area" in a Maximus 3 file, "End FileArea" in a Maximus 2 one.
void StructureCheck::ForeignEnd(const ScannedLine& line) {
  if (line.args.empty() || !other_) return;
  const std::string_view second = line.Text(line.args.front());
  // The second test keeps an End word that both tables share from being called foreign.
  if (EqualsIgnoringCase(second, EndWordOf(*other_)) &&
      !EqualsIgnoringCase(second, EndWordOf(*kind_))) {
    // Quotes the line from "End" to the end of its first argument, leaving out what follows.
    Foreign(line, line.Text({line.word.begin, line.args.front().end}));
  }
}

void StructureCheck::Foreign(const ScannedLine& line, std::string_view written) {
  sink_.Report(dialect_of_blocks_ ? FindingCode::kForeignToBlocks : FindingCode::kForeignKeyword,
               Severity::kProblem, line.number, dialect_, kNoKeyword,
               {std::string(written), std::to_string(VersionOf(OtherDialect(dialect_))),
                std::to_string(control_.maxver), std::to_string(VersionOf(dialect_))});
}

// What Maximus makes of the open area's lines that are not there.
void StructureCheck::MissingLines() {
  for (KeywordId id = 0; id < kind_->size(); ++id) {
    const Absent missing = (*kind_)[id].missing;
    // Absent lines with other meanings are passed over; of the two reported, kEveryCaller is a
    // warning and kAreaAbsent a problem.
    if (seen_[id] || (missing != Absent::kEveryCaller && missing != Absent::kAreaAbsent)) continue;
    const Severity severity =
        missing == Absent::kEveryCaller ? Severity::kWarning : Severity::kProblem;
    // A missing line has no number of its own, so the finding stands at the area's header.
    sink_.Report(FindingCode::kMissingLine, severity, area_line_, dialect_, id);
  }
}

}  // namespace varnock
