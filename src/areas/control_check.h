#ifndef VARNOCK_AREAS_CONTROL_CHECK_H_
#define VARNOCK_AREAS_CONTROL_CHECK_H_

#include <functional>
#include <optional>

#include "areas/area_rules.h"
#include "areas/control_file.h"
#include "areas/findings.h"
#include "areas/scanner.h"

namespace varnock {

struct CheckCounts {
  long problems = 0;
  long warnings = 0;

  bool operator==(const CheckCounts&) const = default;
};

// Reads the control file through read, in one pass of the scanner (lines
// end at LF and are numbered so; for MAXVER 2 the scan stops at the first
// Ctrl-Z), in the control file's dialect, as a file of control.kind's
// areas (message areas in Maximus 3 whatever MAXVER says), and calls
// report for each finding (its line set) as it is found:
// - the bytes: NUL and control bytes in what Maximus reads of a line
//   (lines of NULs at the end of the file are padding), a UTF-8 byte-order
//   mark (the first block it hides is passed over), CR LF line ends for
//   Maximus 3 (once), block lines longer than kBlockPiece and other lines
//   longer than kTopPiece. The file's first Ctrl-Z with only padding behind
//   it is a DOS end-of-file mark: for Maximus 3 a line of Ctrl-Z is still a
//   problem, and one glued to an End line is not. Otherwise Maximus 2 stops
//   at the first Ctrl-Z (a problem there, the lines behind unread) and
//   Maximus 3 reads on (a problem at each Ctrl-Z's line; one before a
//   header hides its block);
// - the structure: blocks, End lines, a header inside an open block (its
//   lines belong to the open area), keywords of the other dialect, for
//   Maximus 3 keywords it does not know and its divisions, a name used
//   again (by its full name DIVISION.NAME, at the later line, naming the
//   first), lines a block needs and lacks, and for Maximus 2 a file with
//   no area block whose lines are not all comments;
// - each keyword line of a block by its row's Takes and the rule set;
//   of a message area also what its lines mean together (KeywordRules::
//   EndArea).
// Findings come in the order of their lines, except those at the first
// line of an area or a division that are found when it ends (a line
// missing, no End, what a message area's lines mean together), those of a
// message area's Style and Path lines that depend on its format (which a
// later Style line may change), found when it ends, that of a Maximus 2
// file without an area and that of where Maximus 2 stops (a Maximus 2
// header after the file's first Ctrl-Z stops the reading there, behind
// lines already read), found at the end, and that of an End line's
// Ctrl-Z, found when text turns up behind it. A run of NUL
// lines is reported at its first line once text follows it. Memory holds
// the scanner's buffer and one line's head, a few line numbers, the open
// message area's last Path value (as far as a line's head holds it), and
// for each area name the first 63 bytes of it with its line. Read errors
// throw FatalError.
CheckCounts CheckControlFile(Scanner::ReadFn read, const ControlFile& control,
                             const std::function<void(const Finding&)>& report);

// The same, looking directories and access levels up through context
// (context.control is the control file), each once for the whole file.
CheckCounts CheckControlFile(Scanner::ReadFn read, WarningContext& context,
                             const std::function<void(const Finding&)>& report);

// The same as a file of kind's areas, or with kind none as one of the kind
// of its first header or division line (a file of MsgArea blocks is one of
// message areas), its lines before that read as file areas'. Each
// finding's area_kind is the kind it is of.
CheckCounts CheckControlFile(Scanner::ReadFn read, const ControlFile& control,
                             std::optional<AreaKind> kind,
                             const std::function<void(const Finding&)>& report);
CheckCounts CheckControlFile(Scanner::ReadFn read, WarningContext& context,
                             std::optional<AreaKind> kind,
                             const std::function<void(const Finding&)>& report);

}  // namespace varnock

#endif  // VARNOCK_AREAS_CONTROL_CHECK_H_
