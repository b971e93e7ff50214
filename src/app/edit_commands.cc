// varnock set and varnock remove: one area's block changed or taken out of
// the control file under its lock, by an atomic replace that keeps every
// other byte.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "app/command_list.h"
#include "app/command_support.h"
#include "areas/area_edit.h"
#include "areas/area_rules.h"
#include "areas/scanner.h"
#include "base/printable.h"
#include "base/unified_diff.h"
#include "files/locked_file.h"
#include "files/make_dirs.h"
#include "files/output.h"
#include "files/path_map.h"

namespace varnock {
namespace {

constexpr std::string_view kSetUsage =
    "usage: varnock set NAME [--name NEW] [--access LEVEL] [--desc TEXT] [--download DIR]\n"
    "                   [--upload DIR] [--dry-run] [--force] [--mkdir] [--config FILE]\n";
constexpr std::string_view kRemoveUsage =
    "usage: varnock remove NAME [--dry-run] [--config FILE]\n";

constexpr std::array<OptionSpec, 3> kRemoveOptions = {
    {{"--dry-run", false}, {"--config", true}, {"--help", false}}};

int Refuse(std::ostream& err, std::string_view path, std::string_view message) {
  Say(err, "varnock: " + Typed(path) + ": " + Typed(message));
  return kRefused;
}

// Prints each problem (as a warning when forced); false when they refuse.
bool ReportProblems(const std::vector<std::string>& problems, bool force, std::ostream& err) {
  for (const std::string& problem : problems) {
    SayFinding(err, problem, force);
  }
  if (problems.empty() || force) return true;
  err << "varnock: nothing written (--force writes the values as given)\n";
  return false;
}

// Why the file cannot be replaced by a rename: its other hard links would
// keep the old content.
std::string HardLinkRefusal(const LockedFile& file) {
  if (file.links() <= 1) return {};
  return "the file has " + std::to_string(file.links()) +
         " hard links, which a replace would split; nothing written";
}

// Gives a refused open of a file without write permission its reason.
void ExplainOpenFailure(FatalError& error, const std::string& path) {
  struct stat status;
  if (!error.detail().empty() || stat(path.c_str(), &status) != 0) return;
  if (S_ISREG(status.st_mode) && (status.st_mode & 0222) == 0) {
    error.set_detail("the file is read-only; nothing written");
  }
}

// An area's name as Maximus gives it, and the line of its header.
struct AreaName {
  std::string name;
  long line;
};

// The control file, read whole under its lock: what an edit starts from.
// Of its blocks only those named name are kept; of the others their names.
struct LockedText {
  LockedText(const std::string& path, std::string_view name) try
      : file(path, LockedFile::Create::kNever) {
    if (!file.exists()) throw FatalError(error::kFileNotFound).set_path(file.host_path());
    text = file.ReadAll();
    Scanner scanner = Scanner::FromString(text, [&](ScannedBlock& block) {
      names.push_back({block.FullName(), block.header_line});
      if (BlockHasName(block, name)) blocks.push_back(std::move(block));
    });
    for (ScannedLine line; scanner.Next(line);) {
    }
  } catch (FatalError& error) {
    ExplainOpenFailure(error, path);
    throw;
  }

  LockedFile file;
  std::string text;
  std::vector<ScannedBlock> blocks;
  std::vector<AreaName> names;
};

// The changes the options ask for; a status when there are none to make.
int ChangesOf(const ParsedArgs& args, std::ostream& err, AreaChanges& changes) {
  bool any = false;
  bool refused = false;
  for (const FieldOption& field : kFieldOptions) {
    if (!args.Has(field.option)) continue;
    any = true;
    changes[field.field] = args.Value(field.option);
    refused = RefuseUntypable(field.field, *changes[field.field], err) || refused;
  }
  if (!any) {
    return UsageError(err, "set",
                      "no value to set: give --name, --access, --desc, --download or --upload",
                      kSetUsage);
  }
  return refused ? kRefused : 0;
}

// The rule set's problems of the changed lines: each value by itself, the
// length of the line it makes, and a new name already taken by another area.
std::vector<std::string> EditProblems(const LockedText& locked, const ScannedBlock& block,
                                      const BlockEdit& edit) {
  std::vector<std::string> problems;
  for (const ChangedLine& line : edit.lines) {
    for (std::string& problem : ValueProblems(line.field, line.value, ValueLength::kNotChecked)) {
      problems.push_back(std::move(problem));
    }
    if (line.line.size() > kMaxLineLength) problems.push_back(LongLineProblem(line.line.size()));
    if (line.field != AreaField::kAreaName) continue;
    const std::string full =
        block.division.empty() ? line.value : block.division + "." + line.value;
    if (std::string problem = DivisionNameProblem(block.division, line.value);
        !problem.empty()) {
      problems.push_back(std::move(problem));
    }
    for (const AreaName& other : locked.names) {
      if (other.line != block.header_line && SameAreaName(other.name, full)) {
        problems.push_back(DuplicateNameProblem(other.line));
        break;
      }
    }
  }
  return problems;
}

// --mkdir: the directories of the values given, made where Maximus will
// look for them (also for a value the block has already).
void MakeDirectories(const AreaChanges& changes, const Config& config, const ParsedArgs& args,
                     MadeDirectories& made, std::ostream& err) {
  if (!args.Has("--mkdir") || args.Has("--dry-run")) return;
  for (const AreaField field : {AreaField::kDownloadDir, AreaField::kUploadDir}) {
    if (changes[field]) MakeDirectoryOf(*changes[field], config, made, err);
  }
}

// The softer findings of the changed values.
void PrintWarnings(const BlockEdit& edit, const Config& config, std::ostream& err) {
  WarningContext context(config);
  for (const ChangedLine& line : edit.lines) {
    for (const std::string& warning : ValueWarnings(line.field, line.value, context)) {
      SayFinding(err, warning, true);
    }
  }
}

// Bytes of the file on standard output: into a pipe as they are (a diff
// then applies as a patch); on a terminal each line's bytes as signs, so
// that none acts on it.
void PrintFileText(std::string_view text) {
  Output out(STDOUT_FILENO, "standard output");
  if (isatty(STDOUT_FILENO) != 1) {
    out.Write(text);
  } else {
    const bool utf8 = Utf8Environment();
    for (size_t at = 0; at < text.size();) {
      const size_t lf = std::min(text.find('\n', at), text.size());
      out.Write(Printable(text.substr(at, lf - at), utf8));
      out.Write('\n');
      at = lf + 1;
    }
  }
  out.Flush();
}

// The old and the new text as diff -u shows them, labelled with the path.
void PrintDiff(const LockedText& locked, const std::string& new_text) {
  const std::string label = Typed(locked.file.host_path());
  PrintFileText(UnifiedDiff(locked.text, new_text, label, label));
}

// Refuses (status 1) a file that a replace would split from its other hard
// links; throws where the replace would refuse up front (owner, directory).
int CheckReplaceable(const LockedText& locked, std::ostream& err) {
  if (const std::string refusal = HardLinkRefusal(locked.file); !refusal.empty()) {
    return Refuse(err, locked.file.host_path(), refusal);
  }
  locked.file.CheckReplaceable();
  return 0;
}

// Puts new_text in place of the file or, on a dry run, shows the change.
// The directories made for the change stay once the new file is in place,
// also when the sync after the rename then fails.
void Finish(LockedText& locked, const std::string& new_text, const ParsedArgs& args,
            MadeDirectories& made) {
  if (args.Has("--dry-run")) {
    PrintDiff(locked, new_text);
  } else if (new_text != locked.text) {
    try {
      locked.file.Replace(new_text);
    } catch (...) {
      if (locked.file.replaced()) made.Keep();
      throw;
    }
  }
  made.Keep();
}

// The changed block of new_text, as set prints it. The change is made: a
// failure to print is said, and the status stays 0.
void PrintBlock(const std::string& new_text, const ScannedBlock& block, const BlockEdit& edit,
                std::ostream& err) {
  uint64_t size = block.bytes.size();
  for (const Splice& splice : edit.splices) {
    size = size + splice.text.size() - (splice.end - splice.begin);
  }
  try {
    PrintFileText(std::string_view(new_text).substr(block.bytes.begin, size));
  } catch (FatalError& error) {
    Failure(err, error.set_detail("the area was changed all the same"));
  }
}

int Set(const ParsedArgs& args, std::ostream& err) {
  if (args.operands.empty()) return UsageError(err, "set", "missing area NAME", kSetUsage);
  AreaChanges changes;
  if (const int status = ChangesOf(args, err, changes)) return status;
  const Config config = LoadSettings(args, err);
  LockedText locked(MapPath(config.ControlFilePath()), args.operands[0]);
  const EditTarget target = FindEditTarget(locked.blocks, args.operands[0], EditKind::kSet);
  if (target.block == nullptr) return Refuse(err, locked.file.host_path(), target.refusal);
  const BlockEdit edit = PlanSet(locked.text, *target.block, changes);
  if (!ReportProblems(EditProblems(locked, *target.block, edit), args.Has("--force"), err)) {
    return kRefused;
  }
  // Values already as asked write nothing, so no replace needs allowing.
  if (!edit.splices.empty()) {
    if (const int status = CheckReplaceable(locked, err)) return status;
  }
  MadeDirectories made;
  MakeDirectories(changes, config, args, made, err);
  PrintWarnings(edit, config, err);
  const std::string new_text = ApplySplices(locked.text, edit.splices);
  Finish(locked, new_text, args, made);
  if (!args.Has("--dry-run")) PrintBlock(new_text, *target.block, edit, err);
  return 0;
}

int Remove(const ParsedArgs& args, std::ostream& err) {
  if (args.operands.empty()) return UsageError(err, "remove", "missing area NAME", kRemoveUsage);
  const Config config = LoadSettings(args, err);
  LockedText locked(MapPath(config.ControlFilePath()), args.operands[0]);
  const EditTarget target = FindEditTarget(locked.blocks, args.operands[0], EditKind::kRemove);
  if (target.block == nullptr) return Refuse(err, locked.file.host_path(), target.refusal);
  if (const int status = CheckReplaceable(locked, err)) return status;
  MadeDirectories none;
  Finish(locked, ApplySplices(locked.text, {PlanRemove(locked.text, *target.block)}), args, none);
  return 0;
}

}  // namespace

const Command kSetCommand = {"set", kAreaValueOptions, kSetUsage, 1, Set};
const Command kRemoveCommand = {"remove", kRemoveOptions, kRemoveUsage, 1, Remove};

}  // namespace varnock
