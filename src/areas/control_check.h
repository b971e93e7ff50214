#ifndef VARNOCK_AREAS_CONTROL_CHECK_H_
#define VARNOCK_AREAS_CONTROL_CHECK_H_

#include <cstddef>
#include <functional>
#include <string>

#include "areas/scanner.h"
#include "config/config.h"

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

// Reads the control file through read, in one pass of the scanner (lines
// end at LF and are numbered so), for the dialect that
// DialectOf(config.MAXVER) selects, and calls report for each finding as
// it is found: the block structure, keywords of the other dialect, for
// Maximus 3 keywords it does not know and its divisions, each value of a
// block by the rule set and by what Maximus stores for it (a missing or
// empty access line warns; a missing or empty Download line and blanks
// after Download or Upload are problems; a missing or empty Upload line is
// a read-only area), a path ending in a tab, a name used again (at its
// later line, naming the first), block lines longer than kMaxLineLength,
// NUL and control bytes outside a comment (lines of NULs at the end of the
// file are padding), a UTF-8 byte-order mark, and for Maximus 3 CR LF line
// ends (once). The file's first Ctrl-Z with only Ctrl-Z, NUL, CR and LF
// behind it is a DOS end-of-file mark: for Maximus 3 a line of Ctrl-Z is
// still a problem, and one glued to an End line is not. Otherwise Maximus 2
// stops at the first Ctrl-Z (a problem there, the lines behind unread) and
// Maximus 3 reads on (a problem at each Ctrl-Z's line; one before a header
// hides its block). For Maximus 2 a file with no area block whose lines
// are not all comments is a problem at its first other line. A line's
// keyword and value come from its first kScanHeadBytes bytes, NULs left
// out. Findings come in the order of their lines, except those at the
// first line of an area or a division that are found when it ends (a
// value line missing, no end) and that of a Maximus 2 file without an
// area. Memory holds the scanner's buffer and one
// line's head, a few line numbers, and for each area name the first 63
// bytes of it with its line. Read errors throw FatalError.
CheckCounts CheckControlFile(Scanner::ReadFn read, const Config& config,
                             const std::function<void(const CheckFinding&)>& report);

}  // namespace varnock

#endif  // VARNOCK_AREAS_CONTROL_CHECK_H_
