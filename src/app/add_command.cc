// varnock add and varnock msg add: a new area's block appended to the
// control file under its lock.
#include "app/command_list.h"

#include <unistd.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "app/command_support.h"
#include "areas/area_block.h"
#include "areas/area_rules.h"
#include "areas/control_session.h"
#include "files/make_dirs.h"
#include "files/output.h"

namespace varnock {
namespace {

constexpr std::string_view kAddUsage =
    "usage: varnock add --name NAME --access LEVEL --desc TEXT --download DIR [--upload DIR]\n"
    "                   [--dry-run] [--force] [--mkdir] [--config FILE] [--file FILE]\n";
constexpr std::string_view kMessageAddUsage =
    "usage: varnock msg add --name NAME --access LEVEL --desc TEXT --path PATH\n"
    "                       [--style WORDS] [--tag TAG] [--origin 'PRIMARY SEENBY TEXT']\n"
    "                       [--renum-max N] [--renum-days N] [--dry-run] [--force] [--mkdir]\n"
    "                       [--config FILE] [--file FILE]\n";

// Prints the block; a failure to write throws its FatalError.
void Echo(std::string_view block) {
  Output out(STDOUT_FILENO, "standard output");
  out.Write(block);
  out.Flush();
}

// The values given, or the status of a command line that gives no area:
// an option missing (only one whose empty value removes its line may be)
// or a value the dialogue could not take. Of a message area, an empty
// value of such an option writes no line, as set removes it.
std::optional<AreaEntry> EntryOf(const Command& command, const ParsedArgs& args,
                                 const ControlKind& kind, std::ostream& err, int& status) {
  AreaEntry entry;
  bool refused = false;
  for (KeywordId id = 0; id < kind.size(); ++id) {
    const KeywordRow& row = kind[id];
    if (row.option.empty()) continue;
    if (!args.Has(row.option)) {
      if (row.empty_removes) continue;
      status = UsageError(err, command.name, "missing option '" + std::string(row.option) + "'",
                          command.usage);
      return std::nullopt;
    }
    const std::string value = args.Value(row.option);
    if (row.empty_removes && value.empty() && kind.kind == AreaKind::kMessage) continue;
    entry[id] = value;
    refused = RefuseUntypable(row.field, value, err) || refused;
  }
  status = kRefused;
  if (refused) return std::nullopt;
  return entry;
}

// Says the findings of the values and of the control file; false when a
// problem refuses the add. With --mkdir a missing directory is no
// warning: it is made.
bool ReportFindings(const AreaEntry& entry, const ControlFile& control, const ParsedArgs& args,
                    std::ostream& err) {
  std::vector<Finding> findings = CheckArea(entry, control, true);
  if (args.Has("--mkdir")) {
    std::erase_if(findings, [](const Finding& finding) {
      return finding.code == FindingCode::kDirectoryMissing;
    });
  }
  return ReportProblems(findings, args.Has("--force"), "the area", err);
}

// Makes the directories of the entry's directory values where Maximus will
// look for them, saying each one made: for a message area the directory
// that holds its base.
void MakeDirectories(const AreaEntry& entry, const ControlFile& control, MadeDirectories& made,
                     std::ostream& err) {
  const ControlKind& kind = control.areas();
  StyleReading style;
  if (const KeywordId id = kind.FindTakes(Takes::kStyle); id != kNoKeyword && entry[id]) {
    style.AddLine(*entry[id]);
  }
  for (KeywordId id = 0; id < kind.size(); ++id) {
    if (!entry[id]) continue;
    if (kind[id].takes == Takes::kDirectory) MakeDirectoryOf(*entry[id], control, made, err);
    if (kind[id].takes == Takes::kMessagePath) {
      MakeDirectoryOf(MessageBaseDirectory(*entry[id], style.format()), control, made, err);
    }
  }
}

// Appends the area (or plans it, on a dry run) and prints its block.
int Append(const AreaEntry& entry, const ControlFile& control, const ParsedArgs& args,
           std::ostream& err) {
  const bool dry_run = args.Has("--dry-run");
  MadeDirectories made;
  if (args.Has("--mkdir") && !dry_run) MakeDirectories(entry, control, made, err);
  ControlSession session(control,
                         dry_run ? LockedFile::Create::kNever : LockedFile::Create::kIfMissing);
  Accepted accepted;
  accepted.all = args.Has("--force");
  const AddPlan plan = session.PlanAdd(entry, accepted);
  // The plan keeps only the problems --force does not cover: each refuses.
  if (!ReportProblems(plan.problems, accepted.all, "the area", err)) return kRefused;
  if (!dry_run) session.Append(plan);
  made.Keep();
  if (dry_run) {
    Echo(plan.text);
    return 0;
  }
  try {
    Echo(plan.text);
  } catch (FatalError& error) {
    // The area is in the file: the status tells a script so.
    Failure(err, error.set_detail("the area was added all the same"));
  }
  return 0;
}

int Add(const Command& command, const ParsedArgs& args, std::ostream& err) {
  int status = 0;
  const std::optional<AreaEntry> entry =
      EntryOf(command, args, KindOf(command.kind, Dialect::kMaximus3), err, status);
  if (!entry) return status;
  const std::optional<Target> target = TargetOf(command, args, err, status);
  if (!target) return status;
  if (!ReportFindings(*entry, target->control, args, err)) return kRefused;
  return Append(*entry, target->control, args, err);
}

}  // namespace

const Command kAddCommand = {.name = "add",
                             .options = kAreaValueOptions,
                             .usage = kAddUsage,
                             .max_operands = 0,
                             .run = Add,
                             .writes = true};
const Command kMessageAddCommand = {.name = "msg add",
                                    .options = kMessageValueOptions,
                                    .usage = kMessageAddUsage,
                                    .max_operands = 0,
                                    .run = Add,
                                    .kind = AreaKind::kMessage,
                                    .writes = true};

}  // namespace varnock
