/*
 * Adds one area's block to the control file, or tells what stands in the way. ControlFileProblem
 * looks for a Ctrl-Z without the lock, and AppendArea looks again under it, since the file may
 * have changed in between. The two looks are tied by the problem's text alone: an accepted problem
 * is let through only when its words match exactly.
 */
#include "areas/area_append.h"

#include <algorithm>
#include <string>
#include <vector>

#include "areas/area_rules.h"
#include "base/fatal_error.h"
#include "files/append.h"
#include "files/input_file.h"
#include "files/locked_file.h"
#include "files/path_map.h"

namespace varnock {
namespace {

// The problems of the locked file that accepted does not cover.
std::vector<std::string> LockedProblems(const LockedFile& file, std::string_view name,
                                        const AppendPoint& point, const Accepted& accepted) {
  std::vector<std::string> problems;
  // FindAreaName gives the line that holds the name, and 0 means the name is free.
  if (const long line = FindAreaName(ReaderOf(file), name)) {
    problems.push_back(DuplicateNameProblem(line));
  }
  if (point.ctrl_z_line != 0) problems.push_back(CtrlZProblem(point.ctrl_z_line));
  std::erase_if(problems, [&](const std::string& problem) { return accepted.Covers(problem); });
  return problems;
}

// Maximus 3 ends lines at LF only: a block of lone CRs would run into the
// line before it, unseen. Such a file gets LF.
LineEnd WritableLineEnd(LineEnd found, Dialect dialect) {
  return dialect == Dialect::kMaximus3 && found == LineEnd::kCr ? LineEnd::kLf : found;
}

}  // namespace

std::string CtrlZProblem(long line) {
  return "the control file holds a Ctrl-Z on line " + std::to_string(line) +
         " with text after it: Maximus 2 stops reading there";
}

std::string ControlFileProblem(const Config& config) {
  try {
    InputFile file(config.ControlFilePath());
    const long line =
        FindAppendPoint([&file](char* buf, size_t size) { return file.Read(buf, size); })
            .ctrl_z_line;
    return line == 0 ? std::string() : CtrlZProblem(line);
  } catch (const FatalError&) {
    // Unreadable: the append reports its own error.
  }
  return {};
}

bool Accepted::Covers(std::string_view problem) const {
  return all || std::find(shown.begin(), shown.end(), problem) != shown.end();
}

AppendOutcome AppendArea(const AreaEntry& entry, const Config& config,
                         const AppendOptions& options) {
  const Dialect dialect = DialectOf(config.MAXVER);
  LockedFile file(MapPath(config.ControlFilePath()),
                  options.dry_run ? LockedFile::Create::kNever : LockedFile::Create::kIfMissing);
  const AppendPoint point = FindAppendPoint(file);
  AppendOutcome outcome;
  outcome.problems = LockedProblems(file, entry.AreaName, point, options.accepted);
  // Leaves before the block is built, so text stays empty whenever problems does not.
  if (!outcome.problems.empty()) return outcome;
  const LineEnd line_end = WritableLineEnd(LineEndAt(file, point.offset, NewFileLineEnd(dialect)),
                                          dialect);
  // Built before the dry-run test, so a dry run gives the very bytes a real append would write at
  // this point.
  outcome.text = BlockText(entry, dialect, line_end, options.upload);
  if (!options.dry_run) file.WriteAt(point.offset, outcome.text);
  return outcome;
}

}  // namespace varnock
