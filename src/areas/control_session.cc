#include "areas/control_session.h"

#include <algorithm>

#include "areas/area_block.h"
#include "areas/area_rules.h"
#include "base/escape.h"
#include "base/fatal_error.h"
#include "base/unified_diff.h"
#include "files/path_map.h"

namespace varnock {
namespace {

// Maximus 3 ends lines at LF only: a block of lone CRs would run into the
// line before it, unseen. Such a file gets LF.
LineEnd WritableLineEnd(LineEnd found, Dialect dialect) {
  return dialect == Dialect::kMaximus3 && found == LineEnd::kCr ? LineEnd::kLf : found;
}

// The block of the area name selects: by its bytes as given, else, where
// they select none, by what they are as `areas` prints names (escapes, and
// code page 437 signs in UTF-8).
EditTarget FindTarget(const std::vector<ScannedBlock>& blocks, std::string_view name,
                      EditKind kind) {
  EditTarget target = FindEditTarget(blocks, name, kind);
  if (target.block != nullptr || !target.refusal.starts_with("no area ")) return target;
  const std::string decoded = FromTsvField(name);
  if (decoded == name) return target;
  EditTarget again = FindEditTarget(blocks, decoded, kind);
  return again.refusal.starts_with("no area ") ? target : again;
}

}  // namespace

bool Accepted::Covers(const Finding& finding) const {
  switch (finding.code) {
    // Another area changed is never what was asked for.
    case FindingCode::kAreaOpenAtEnd:
    case FindingCode::kDivisionOpenAtEnd:
    case FindingCode::kOtherAreaChanged: return false;
    default: break;
  }
  if (all) return true;
  if (finding.code == FindingCode::kNameTaken) return false;
  return std::find(shown.begin(), shown.end(), finding.code) != shown.end();
}

ControlSession::ControlSession(const ControlFile& control, LockedFile::Create create)
    : dialect_(control.dialect), area_kind_(control.kind), file_(MapPath(control.path), create) {
  if (file_.exists()) text_ = file_.ReadAll();
  Scanner scanner = Scanner::FromString(
      text_, [this](ScannedBlock& block) { blocks_.push_back(std::move(block)); }, ScanOptions{dialect_, area_kind_});
  for (ScannedLine line; scanner.Next(line);) {
  }
  if (scanner.depth() > 0) open_division_ = scanner.division();
  // A new block is written in the dialect of the file's blocks, if it has
  // any.
  if (!blocks_.empty()) dialect_ = blocks_.front().dialect;
  point_ = FindAppendPoint(ReadFromString(text_));
}

namespace {

Finding Problem(FindingCode code, std::vector<std::string> values) {
  return {code, Severity::kProblem, 0, kNoKeyword, Dialect::kMaximus3, std::move(values)};
}

Finding AreaProblem(FindingCode code, const ScannedBlock& block) {
  return Problem(code, {block.FullName(), std::to_string(block.header_line)});
}

bool OnlyBlanks(std::string_view text) { return text.find_first_not_of(" \t") == text.npos; }

// What the Style and Tag of block, a message area, will be once changes
// are made: an empty Style value removes the Style lines, a given one
// takes their place.
void MessageAreaAfter(const ScannedBlock& block, const AreaChanges& changes, EditPlan& plan) {
  const MessageRowIds& rows = MessageRows();
  if (const std::optional<std::string>& style = changes[rows.style]) {
    plan.style.emplace();
    plan.style->AddLine(*style);
  } else {
    plan.style = StyleOf(block);
  }
  if (const std::optional<std::string>& tag = changes[rows.tag]) {
    plan.tagged = !OnlyBlanks(*tag);
  } else {
    const std::vector<BlockValue>& tags = block.LinesOf(rows.tag);
    plan.tagged = !tags.empty() && !OnlyBlanks(tags.back().text);
  }
}

// The block's bytes but its last line end, which an append after a last
// line without one adds.
std::string_view BytesOf(std::string_view text, const ScannedBlock& block) {
  std::string_view bytes = text.substr(block.bytes.begin, block.bytes.size());
  if (bytes.ends_with('\n')) bytes.remove_suffix(1);
  if (bytes.ends_with('\r')) bytes.remove_suffix(1);
  return bytes;
}

}  // namespace

std::optional<Finding> ControlSession::OtherAreaChange(std::string_view new_text,
                                                       size_t changed_old,
                                                       size_t changed_new) const {
  const std::vector<ScannedBlock> after = ScanBlocks(new_text, ScanOptions{dialect_, area_kind_});
  size_t j = 0;
  for (size_t i = 0; i < blocks_.size(); ++i, ++j) {
    if (i == changed_old) {
      if (changed_new == std::string::npos) --j;
      continue;
    }
    if (j == changed_new) ++j;
    const ScannedBlock& old = blocks_[i];
    if (j >= after.size() || after[j].FullName() != old.FullName() ||
        BytesOf(new_text, after[j]) != BytesOf(text_, old)) {
      return AreaProblem(FindingCode::kOtherAreaChanged, old);
    }
  }
  if (j == changed_new) ++j;
  if (j < after.size()) return AreaProblem(FindingCode::kOtherAreaChanged, after[j]);
  return std::nullopt;
}

long ControlSession::LineOfName(std::string_view name) const {
  if (name.empty()) return 0;
  for (const ScannedBlock& block : blocks_) {
    if (SameAreaName(block.FullName(), name)) return block.header_line;
  }
  return 0;
}

AddPlan ControlSession::PlanAdd(const AreaEntry& entry, const Accepted& accepted) const {
  AddPlan plan;
  if (const long line = LineOfName(entry.ValueOr(kNameKeyword))) {
    plan.problems.push_back(NameTakenFinding(line));
  }
  if (point_.ctrl_z_line != 0) plan.problems.push_back(CtrlZTextFinding(point_.ctrl_z_line));
  // Appended to an open area or division, the new block would be read as
  // part of it.
  if (!blocks_.empty() && blocks_.back().end_line == 0) {
    plan.problems.push_back(AreaProblem(FindingCode::kAreaOpenAtEnd, blocks_.back()));
  } else if (!open_division_.empty()) {
    plan.problems.push_back(Problem(FindingCode::kDivisionOpenAtEnd, {open_division_}));
  }
  std::erase_if(plan.problems, [&](const Finding& problem) { return accepted.Covers(problem); });
  if (!plan.problems.empty()) return plan;
  const std::string_view before = std::string_view(text_).substr(0, point_.offset);
  const std::string_view tail = before.substr(before.size() - std::min(before.size(), kLineEndWindow + 1));
  const LineEnd found = DetectLastLineEnd(
      tail, DetectLineEnd(before.substr(0, kLineEndWindow + 1), NewFileLineEnd(dialect_)));
  plan.offset = point_.offset;
  plan.text = BlockText(entry, kind(), WritableLineEnd(found, dialect_));
  const std::string new_text = std::string(before) + plan.text;
  if (auto changed = OtherAreaChange(new_text, std::string::npos, blocks_.size())) {
    plan.problems.push_back(std::move(*changed));
  }
  return plan;
}

void ControlSession::Append(const AddPlan& plan) { file_.WriteAt(plan.offset, plan.text); }

EditPlan ControlSession::PlanSet(std::string_view name, const AreaChanges& changes) const {
  EditPlan plan;
  const EditTarget target = FindTarget(blocks_, name, EditKind::kSet);
  plan.refusal = target.refusal;
  plan.block = target.block;
  if (plan.block == nullptr) return plan;
  const ScannedBlock& block = *plan.block;
  plan.edit = varnock::PlanSet(text_, block, changes);
  std::optional<MessageFormat> format;
  if (block.area_kind == AreaKind::kMessage) {
    MessageAreaAfter(block, changes, plan);
    format = plan.style->format();
    const MessageRowIds& rows = MessageRows();
    if (changes[rows.style] || changes[rows.tag]) {
      for (Finding& problem : MessageAreaFindings(*plan.style, plan.tagged, false)) {
        plan.problems.push_back(std::move(problem));
      }
    }
  }
  for (const ChangedLine& line : plan.edit.lines) {
    for (Finding& problem : ValueProblems(block.kind(), line.keyword, line.value,
                                          ValueLength::kNotChecked, format)) {
      plan.problems.push_back(std::move(problem));
    }
    if (line.line.size() > kMaxLineLength) {
      plan.problems.push_back(LongLineFinding(0, line.line.size()));
    }
    if (line.keyword != kNameKeyword) continue;
    if (auto problem = DivisionNameFinding(block.division, line.value)) {
      plan.problems.push_back(std::move(*problem));
    }
    const std::string full =
        block.division.empty() ? line.value : block.division + "." + line.value;
    for (const ScannedBlock& other : blocks_) {
      if (&other != &block && SameAreaName(other.FullName(), full)) {
        plan.problems.push_back(NameTakenFinding(other.header_line));
        break;
      }
    }
  }
  plan.new_text = ApplySplices(text_, plan.edit.splices);
  const size_t index = static_cast<size_t>(plan.block - blocks_.data());
  if (auto changed = OtherAreaChange(plan.new_text, index, index)) {
    plan.problems.push_back(std::move(*changed));
  }
  return plan;
}

EditPlan ControlSession::PlanRemove(std::string_view name) const {
  EditPlan plan;
  const EditTarget target = FindTarget(blocks_, name, EditKind::kRemove);
  plan.refusal = target.refusal;
  plan.block = target.block;
  if (plan.block == nullptr) return plan;
  plan.edit.splices = {varnock::PlanRemove(text_, *plan.block)};
  plan.new_text = ApplySplices(text_, plan.edit.splices);
  const size_t index = static_cast<size_t>(plan.block - blocks_.data());
  if (auto changed = OtherAreaChange(plan.new_text, index, std::string::npos)) {
    plan.problems.push_back(std::move(*changed));
  }
  return plan;
}

void ControlSession::Replace(const std::string& new_text) { file_.Replace(new_text); }

std::string ControlSession::Diff(const std::string& new_text, const std::string& label) const {
  return UnifiedDiff(text_, new_text, label, label);
}

}  // namespace varnock
