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

// Keeps the blocks of text that name may select, as it is or decoded.
void KeepNamed(ScannedBlock& block, std::string_view name, std::string_view decoded,
               std::vector<ScannedBlock>& named) {
  if (!name.empty() && (BlockHasName(block, name) || BlockHasName(block, decoded))) {
    named.push_back(std::move(block));
  }
}

// The block's bytes but its last line end, which an append after a last
// line without one adds.
std::string_view BytesOf(std::string_view text, ByteRange range) {
  std::string_view bytes = text.substr(range.begin, range.size());
  if (bytes.ends_with('\n')) bytes.remove_suffix(1);
  if (bytes.ends_with('\r')) bytes.remove_suffix(1);
  return bytes;
}

}  // namespace

ScanOptions ControlSession::Options(bool block_lines) const {
  ScanOptions options{dialect_, area_kind_};
  options.block_lines = block_lines;
  return options;
}

EditTarget ControlSession::FindTarget(std::string_view name, EditKind kind) const {
  if (name != name_) {
    named_.clear();
    const std::string decoded = FromTsvField(name);
    Scanner scanner = Scanner::FromString(
        text_, [&](ScannedBlock& block) { KeepNamed(block, name, decoded, named_); },
        Options(true));
    scanner.Run();
  }
  EditTarget target = FindEditTarget(named_, name, kind);
  if (target.block != nullptr || !target.refusal.starts_with("no area ")) return target;
  const std::string decoded = FromTsvField(name);
  if (decoded == name) return target;
  EditTarget again = FindEditTarget(named_, decoded, kind);
  return again.refusal.starts_with("no area ") ? target : again;
}

size_t ControlSession::IndexOf(const ScannedBlock& block) const {
  for (size_t i = 0; i < areas_.size(); ++i) {
    if (areas_[i].header_line == block.header_line) return i;
  }
  return std::string::npos;
}

bool Accepted::Covers(const Finding& finding) const {
  switch (finding.code) {
    // Another area changed is never what was asked for.
    case FindingCode::kAreaOpenAtEnd:
    case FindingCode::kDivisionOpenAtEnd:
    case FindingCode::kOtherAreaChanged:
      return false;
    default:
      break;
  }
  if (all) return true;
  if (finding.code == FindingCode::kNameTaken) return false;
  return std::find(shown.begin(), shown.end(), finding.code) != shown.end();
}

ControlSession::ControlSession(const ControlFile& control, LockedFile::Create create,
                               std::string_view name)
    : dialect_(control.dialect),
      area_kind_(control.kind),
      file_(MapPath(control.path), create),
      edit_(!name.empty()),
      name_(name) {
  // An edit needs the text; an add reads the file as it streams past, a
  // hole of a sparse file as one NUL, so that it costs the file's data,
  // not its size.
  if (file_.exists() && edit_) text_ = file_.ReadAll();
  std::optional<Dialect> first;
  const std::string decoded = FromTsvField(name);
  const Scanner::BlockFn on_block = [&](ScannedBlock& block) {
    if (!first) first = block.dialect;
    areas_.push_back({block.FullName(), block.header_line, block.end_line, block.bytes});
    KeepNamed(block, name, decoded, named_);
  };
  Scanner scanner = edit_ ? Scanner::FromString(text_, on_block, Options(true))
                          : Scanner(file_.exists() ? ReaderOf(file_) : ReadFromString({}), on_block,
                                    Options(false));
  scanner.Run();
  if (scanner.depth() > 0) open_division_ = scanner.division();
  // A new block is written in the dialect of the file's blocks, if it has
  // any.
  if (first) dialect_ = *first;
}

namespace {

Finding Problem(FindingCode code, std::vector<std::string> values) {
  return {code, Severity::kProblem, 0, kNoKeyword, Dialect::kMaximus3, std::move(values)};
}

Finding AreaProblem(FindingCode code, const std::string& full_name, long line) {
  return Problem(code, {full_name, std::to_string(line)});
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

}  // namespace

std::optional<Finding> ControlSession::OtherAreaChange(std::string_view new_text,
                                                       size_t changed_old,
                                                       size_t changed_new) const {
  // The new text's blocks, read as they come, each against the old one it
  // stands for: the changed one passed over on both sides.
  std::optional<Finding> changed;
  size_t i = 0;  // the next old area to compare
  size_t j = 0;  // the index of the new block
  auto next_old = [&] {
    if (i == changed_old) ++i;
  };
  Scanner scanner = Scanner::FromString(
      new_text,
      [&](const ScannedBlock& block) {
        const size_t index = j++;
        if (changed || index == changed_new) return;
        next_old();
        if (i >= areas_.size()) {
          changed =
              AreaProblem(FindingCode::kOtherAreaChanged, block.FullName(), block.header_line);
          return;
        }
        const AreaRecord& old = areas_[i++];
        if (block.FullName() != old.full_name ||
            BytesOf(new_text, block.bytes) != BytesOf(text_, old.bytes)) {
          changed = AreaProblem(FindingCode::kOtherAreaChanged, old.full_name, old.header_line);
        }
      },
      Options(false));
  scanner.Run();
  next_old();
  if (!changed && i < areas_.size()) {
    changed =
        AreaProblem(FindingCode::kOtherAreaChanged, areas_[i].full_name, areas_[i].header_line);
  }
  return changed;
}

// The file's areas before the append point read alike after the append:
// the scan there is outside any block and division (else a problem of
// PlanAdd), no Ctrl-Z before it stops Maximus 2, and the file's dialect and
// kind are those the block is scanned in alone. So only the block itself
// may read as another area than its own; line is where it begins.
std::optional<Finding> ControlSession::NewBlockChange(std::string_view block_text,
                                                      long line) const {
  const std::vector<ScannedBlock> blocks = ScanBlocks(block_text, Options(false));
  if (blocks.size() < 2) return std::nullopt;
  // The block's first line ends the line the append point is on.
  return AreaProblem(FindingCode::kOtherAreaChanged, blocks[1].FullName(),
                     line + blocks[1].header_line - 1);
}

long ControlSession::LineOfName(std::string_view name) const {
  if (name.empty()) return 0;
  for (const AreaRecord& area : areas_) {
    if (SameAreaName(area.full_name, name)) return area.header_line;
  }
  return 0;
}

AddPlan ControlSession::PlanAdd(const AreaEntry& entry, const Accepted& accepted) const {
  AddPlan plan;
  if (const long line = LineOfName(entry.ValueOr(kNameKeyword))) {
    plan.problems.push_back(NameTakenFinding(line));
  }
  // Only an add needs the place it writes at.
  const AppendPoint point =
      file_.exists() ? FindAppendPoint(file_) : FindAppendPoint(ReadFromString({}));
  if (point.ctrl_z_line != 0) plan.problems.push_back(CtrlZTextFinding(point.ctrl_z_line));
  // Appended to an open area or division, the new block would be read as
  // part of it.
  if (!areas_.empty() && areas_.back().end_line == 0) {
    plan.problems.push_back(AreaProblem(FindingCode::kAreaOpenAtEnd, areas_.back().full_name,
                                        areas_.back().header_line));
  } else if (!open_division_.empty()) {
    plan.problems.push_back(Problem(FindingCode::kDivisionOpenAtEnd, {open_division_}));
  }
  std::erase_if(plan.problems, [&](const Finding& problem) { return accepted.Covers(problem); });
  if (!plan.problems.empty()) return plan;
  const LineEnd found = file_.exists() ? LineEndAt(file_, point.offset, NewFileLineEnd(dialect_))
                                       : NewFileLineEnd(dialect_);
  plan.offset = point.offset;
  plan.text = BlockText(entry, kind(), WritableLineEnd(found, dialect_));
  if (auto changed = NewBlockChange(plan.text, point.line)) {
    plan.problems.push_back(std::move(*changed));
  }
  return plan;
}

void ControlSession::Append(const AddPlan& plan) { file_.WriteAt(plan.offset, plan.text); }

EditPlan ControlSession::PlanSet(std::string_view name, const AreaChanges& changes) const {
  EditPlan plan;
  const EditTarget target = FindTarget(name, EditKind::kSet);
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
    for (Finding& problem :
         ValueProblems(block.kind(), line.keyword, line.value, ValueLength::kNotChecked, format)) {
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
    for (const AreaRecord& other : areas_) {
      if (other.header_line != block.header_line && SameAreaName(other.full_name, full)) {
        plan.problems.push_back(NameTakenFinding(other.header_line));
        break;
      }
    }
  }
  plan.new_text = ApplySplices(text_, plan.edit.splices);
  const size_t index = IndexOf(block);
  if (auto changed = OtherAreaChange(plan.new_text, index, index)) {
    plan.problems.push_back(std::move(*changed));
  }
  return plan;
}

EditPlan ControlSession::PlanRemove(std::string_view name) const {
  EditPlan plan;
  const EditTarget target = FindTarget(name, EditKind::kRemove);
  plan.refusal = target.refusal;
  plan.block = target.block;
  if (plan.block == nullptr) return plan;
  plan.edit.splices = {varnock::PlanRemove(text_, *plan.block)};
  plan.new_text = ApplySplices(text_, plan.edit.splices);
  const size_t index = IndexOf(*plan.block);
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
