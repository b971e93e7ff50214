#ifndef VARNOCK_AREAS_AREA_APPEND_H_
#define VARNOCK_AREAS_AREA_APPEND_H_

#include <string>
#include <string_view>
#include <vector>

#include "areas/area_block.h"
#include "areas/area_entry.h"
#include "config/config.h"

namespace varnock {

// Appending one area's block to the control file, as the dialogue and
// `varnock add` both do it.

// The problem of a control file whose first Ctrl-Z, on line, has text
// after it.
std::string CtrlZProblem(long line);

// The control file's own problem for an append, read without the lock: a
// Ctrl-Z with text after it. Empty when there is none, and when the file
// is missing or cannot be read (the append reports its own error).
std::string ControlFileProblem(const Config& config);

// The problems an append writes in spite of: those the sysop was shown
// and answered Y to, or all of them (add --force).
struct Accepted {
  bool all = false;
  std::vector<std::string> shown;

  bool Covers(std::string_view problem) const;
};

struct AppendOptions {
  Accepted accepted;
  UploadLine upload = UploadLine::kWritten;
  bool dry_run = false;  // everything but the write
};

struct AppendOutcome {
  // The problems found under the lock and not accepted: the name already
  // in the control file, a Ctrl-Z with text after it. Any of them, and
  // nothing was written.
  std::vector<std::string> problems;
  // The block's bytes: those written, or on a dry run those it would write.
  std::string text;
};

// Appends entry's block to config's control file in the dialect MAXVER
// selects. Opens the file locked (LockedFile; on a dry run with
// Create::kNever, so nothing is created), looks for the name in it again,
// and writes at its append point (FindAppendPoint) with the line end
// LineEndAt gives there (NewFileLineEnd where the file holds none), unless
// a problem options do not accept stands in the way. A file error throws
// FatalError as the open or the write gives it, on a dry run as well.
AppendOutcome AppendArea(const AreaEntry& entry, const Config& config,
                         const AppendOptions& options);

}  // namespace varnock

#endif  // VARNOCK_AREAS_AREA_APPEND_H_
