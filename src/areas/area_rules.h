#ifndef VARNOCK_AREAS_AREA_RULES_H_
#define VARNOCK_AREAS_AREA_RULES_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "areas/area_values.h"
#include "areas/control_kind.h"
#include "areas/findings.h"
#include "areas/scanner.h"
#include "areas/control_file.h"
#include "files/path_map.h"

namespace varnock {

// What Maximus reads of a value: the program's one rule set for area
// values, used by the dialogue, the scripted commands and the file check.
//
// A problem makes the area other than the sysop typed it (cut, open to
// every caller, unreachable); a softer finding (a directory that is not
// there, an access name that is not known) may be right on the BBS's own
// machine and only warns.

// Maximus keeps 63 characters of an area name.
constexpr size_t kMaxAreaName = 63;
// Maximus reads 119 characters of a block's line; an indented value starts
// in column 25, so it may have 95.
constexpr size_t kMaxLineLength = kBlockPiece;
constexpr size_t kMaxLineValue = 95;
// Maximus's compiler overruns its buffer on a division prefix and a name
// that together reach 120 characters (it crashes from about 129).
constexpr size_t kMaxDivisionName = 119;

// How a value's length is judged: by the line the block writes for it
// (the value in column 25), or not at all, when the caller checks the
// length of the line as it stands in a file.
enum class ValueLength { kAsWritten, kNotChecked };

// The problems of one value of keyword by itself: an empty value where
// Maximus needs one, blanks, a point or a bad first character in a name,
// ";" or "%" (where Maximus's comments begin), lengths, and for Maximus 3 a
// directory with a drive letter it does not convert. Each finding's line is
// 0.
std::vector<Finding> ValueProblems(const ControlKind& kind, KeywordId keyword,
                                   std::string_view value,
                                   ValueLength length = ValueLength::kAsWritten);

// Whether Maximus 3 takes directory as written, without converting it: a
// drive letter before a path without a backslash.
bool UnconvertedDrive(std::string_view directory);

// The problem of a block line of length characters, longer than
// kMaxLineLength.
Finding LongLineFinding(long line, size_t length);

// Whether Maximus takes a and b for the same area name: their first 63
// characters are equal without regard to case.
bool SameAreaName(std::string_view a, std::string_view b);

// The problem of a name that the area at line of the control file already
// has; the check's form of it names the first area's line at the later one.
Finding NameTakenFinding(long line);
Finding NameUsedBeforeFinding(long line, long first_line);

// The problem of the name Maximus gives area name of a division
// ("DIVISION.NAME"), when it is too long for the compiler; none outside a
// division (division empty).
std::optional<Finding> DivisionNameFinding(std::string_view division, std::string_view name);

// The line (from 1, counted by LF) of the first area in what read gives
// whose full name (its divisions' prefix and HeaderName) is the same as name
// (SameAreaName); 0 when there is none or name is empty. Streams through the
// scanner. Read errors throw FatalError.
long FindAreaName(Scanner::ReadFn read, std::string_view name);
// The same for the control file at path; 0 also when the file is missing
// or cannot be read.
long FindAreaName(std::string_view path, std::string_view name);

// Where Maximus looks for a directory value: for Maximus 3 as written, with
// backslashes read as "/" and a drive letter dropped, letter case kept; for
// Maximus 2 through the program's own path rule (MapPath). A relative
// directory is taken from MAXDIR.
std::string MaximusDirectory(std::string_view directory, const ControlFile& control,
                             PathCache* cache = nullptr);

// What the softer findings look values up in, kept for all the values of
// one check: the system's access level names, and the directories looked up
// so far, each looked up once.
struct WarningContext {
  explicit WarningContext(ControlFile file) : control(std::move(file)) {}

  // KnownAccessLevels, read when first asked for.
  const std::vector<std::string>& KnownLevels();
  // Whether path is a directory, asking the system once for each path.
  bool IsDirectory(const std::string& path);

  const ControlFile control;
  std::optional<std::vector<std::string>> known_levels;
  PathCache paths;
  std::unordered_map<std::string, bool> directories;
  long lookups = 0;  // how many times the system was asked
};

// The softer findings of one value: a directory that is not there where
// Maximus looks for it; an access level holding a name that is neither a
// number nor one of the known levels (each name of an expression with "|",
// "&", "!" or brackets, "/keys" left out), compared without regard to case.
std::vector<Finding> ValueWarnings(const ControlKind& kind, KeywordId keyword,
                                   std::string_view value, WarningContext& context);

// The problem of a control file whose first Ctrl-Z, on line, has text after
// it: Maximus 2 stops reading there.
Finding CtrlZTextFinding(long line);

// What the rule set finds in entry, to be appended to the control file in
// its dialect: the problems of each value given, and with warnings also the
// softer findings; then what one read of the control file without its lock
// shows: the name taken by an area (by full name, division included), a
// Ctrl-Z with text after it (nothing of a file missing or unreadable: the
// append reports its own error).
// The block is written in the dialect of the file's area blocks (that of
// its first), or where it has none in the control file's: where a settings
// file's MAXVER differs from the blocks, a warning says so.
std::vector<Finding> CheckArea(const AreaEntry& entry, const ControlFile& control,
                               bool warnings);
// The same, with the dialect the block is written in.
struct AddCheck {
  std::vector<Finding> findings;
  Dialect dialect;
};
AddCheck CheckAdd(const AreaEntry& entry, const ControlFile& control, bool warnings);

}  // namespace varnock

#endif  // VARNOCK_AREAS_AREA_RULES_H_
