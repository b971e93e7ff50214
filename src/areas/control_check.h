#ifndef VARNOCK_AREAS_CONTROL_CHECK_H_
#define VARNOCK_AREAS_CONTROL_CHECK_H_

#include <cstddef>
#include <functional>
#include <string>

#include "areas/repeated_names.h"
#include "config/config.h"
#include "files/line_reader.h"

namespace varnock {

// One finding of the control-file check: a problem of the rule set or of
// the file's structure, or with warning one of the rule set's softer
// findings.
struct CheckFinding {
  long line;  // from 1
  bool warning;
  std::string message;

  bool operator==(const CheckFinding&) const = default;
};

struct CheckCounts {
  long problems = 0;
  long warnings = 0;

  bool operator==(const CheckCounts&) const = default;
};

// The check takes a line's keyword and value from its first this many
// bytes; the rest of a longer line is only counted.
constexpr size_t kCheckPieceSize = 4096;

// Reads the control file's area names from lines, for CheckControlFile.
// Read errors throw FatalError.
RepeatedNames FindRepeatedNames(LineReader& lines);

// Reads the control file from lines, for the dialect that
// DialectOf(config.MAXVER) selects, and calls report for each finding as
// it is found: the block structure, keywords of the other dialect, for
// Maximus 3 keywords it does not know and its divisions, each value of a
// block by the rule set, names used twice, block lines longer than
// kMaxLineLength, and for Maximus 3 CR LF line ends (once). repeated is
// what FindRepeatedNames found in the same lines, read before: a name
// used twice that it missed goes unreported. Findings come in the order
// of their lines, except those at the first line of an area or a division
// that are found when it ends (a value line missing, no end) and those at
// an area's line that name a later area of the same name. Memory holds a
// few pieces of a line, repeated, and 16 bytes a slot of a table of the
// names repeated may hold. Read errors throw FatalError.
CheckCounts CheckControlFile(LineReader& lines, const Config& config,
                             const RepeatedNames& repeated,
                             const std::function<void(const CheckFinding&)>& report);

}  // namespace varnock

#endif  // VARNOCK_AREAS_CONTROL_CHECK_H_
