#ifndef VARNOCK_AREAS_AREA_RULES_H_
#define VARNOCK_AREAS_AREA_RULES_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "areas/area_values.h"
#include "areas/control_file.h"
#include "areas/control_kind.h"
#include "areas/findings.h"
#include "areas/message_style.h"
#include "areas/scanner.h"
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
//
// Of a message area's keywords: a Path without a letter or digit (the area
// is absent), with a drive letter and no backslash, ending in blanks or a
// tab, and with format given, a Squish base ending in "//" or a *.MSG
// path with a backslash (MessagePathProblems); without format only the
// rules that hold for both. Style words Maximus does not know among the
// first 15 of the line, and the words past them (a warning); a Tag with a
// blank or a tab in it or after it, or of 64 characters or more; a Renum
// of another form than Max or Days, and of those an N (the value, without
// the qualifier) that is no number from 0 to 65535; an Owner of more than
// 4 characters.
std::vector<Finding> ValueProblems(const ControlKind& kind, KeywordId keyword,
                                   std::string_view value,
                                   ValueLength length = ValueLength::kAsWritten,
                                   std::optional<MessageFormat> format = std::nullopt);

// The problems of a message area's Path value that depend on the area's
// format: a Squish base ending in "//" (the compiler makes the base where
// Maximus does not look), a *.MSG path with a backslash (a directory
// named with it).
std::vector<Finding> MessagePathProblems(const ControlKind& kind, KeywordId keyword,
                                         std::string_view path, MessageFormat format);

// Whether word is a network address as an Origin line gives it: "." (the
// default address kept), or ZONE:NET/NODE with an optional .POINT and an
// optional @DOMAIN, each number 1 to 5 decimal digits of at most 65535,
// the domain one or more letters, digits, ".", "-" or "_".
bool IsNetworkAddress(std::string_view word);

// The number Maximus stores for a Renum value N: read as C reads a number
// (blanks skipped, a sign, the digits up to the first other byte, none
// read as 0, clamped to 64 bits), cut to 16 bits.
uint16_t RenumStored(std::string_view value);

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
  // Those of dialect's Maximus on this system: message areas are Maximus
  // 3's whatever MAXVER says.
  const std::vector<std::string>& KnownLevels(Dialect dialect);
  // Whether path is a directory, asking the system once for each path of
  // the last kMostDirectories: memory stays bounded on a file of a million
  // areas, each with its own directory.
  bool IsDirectory(const std::string& path);
  static constexpr size_t kMostDirectories = 4096;

  const ControlFile control;
  std::optional<std::vector<std::string>> known_levels;
  std::optional<std::vector<std::string>> other_levels;  // of the other dialect
  PathCache paths;
  std::unordered_map<std::string, bool> directories;
  long lookups = 0;  // how many times the system was asked
};

// The softer findings of one value: a directory that is not there where
// Maximus looks for it; an access level holding a name that is neither a
// number nor one of the known levels (each name of an expression with "|",
// "&", "!" or brackets, "/keys" left out), compared without regard to case.
//
// Of a message area's keywords: with format given, the directory of a
// Squish base (the path up to its last "/" or backslash, MAXDIR without
// one) or the directory of a *.MSG area missing, where Maximus 3 looks for
// it; an Origin whose first or second word is missing or no network
// address (IsNetworkAddress), or without a text after them; an
// AttachPath with no value (Maximus uses "/").
std::vector<Finding> ValueWarnings(const ControlKind& kind, KeywordId keyword,
                                   std::string_view value, WarningContext& context,
                                   std::optional<MessageFormat> format = std::nullopt);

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
// file's MAXVER differs from the blocks, a warning says so. A message area
// (control.kind kMessage) has its values judged with the format of the
// entry's Style (Squish without one), then as a whole (MessageAreaFindings).
std::vector<Finding> CheckArea(const AreaEntry& entry, const ControlFile& control, bool warnings);
// The same, with the dialect the block is written in.
struct AddCheck {
  std::vector<Finding> findings;
  Dialect dialect;
};
AddCheck CheckAdd(const AreaEntry& entry, const ControlFile& control, bool warnings);

// What a message area's values given mean together, entry being the whole
// area (a Style left out is Squish and Pub, a Tag left out no tag): Audit
// or Attach in a *.MSG area (a problem); with warnings, both formats named
// (the one that wins named), two or more of Net, Echo and Conf (stored as
// none), an echomail area without a Tag. Each finding's line is 0.
std::vector<Finding> MessageAreaFindings(const AreaEntry& entry, bool warnings);
// The same of what an area's Style lines set, and whether it has a Tag.
std::vector<Finding> MessageAreaFindings(const StyleReading& style, bool tagged, bool warnings);

// The warnings of changing block, a message area, by changes (indexed by
// the message rows, a value left out unchanged; an empty Renum value
// removes its line, a Style value replaces the block's Style lines): a
// Renum Max or Days limit removed or set to 0 where the block had one and
// is a Squish area (the base keeps it), and a path or format that makes
// the area's base another one (its messages stay in the old base) where
// the block had a usable path. Each finding's line is 0.
std::vector<Finding> MessageChangeWarnings(const ScannedBlock& block, const AreaChanges& changes);

}  // namespace varnock

#endif  // VARNOCK_AREAS_AREA_RULES_H_
