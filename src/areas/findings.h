#ifndef VARNOCK_AREAS_FINDINGS_H_
#define VARNOCK_AREAS_FINDINGS_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "areas/control_kind.h"

namespace varnock {

// What the rules and the check find, as codes; the text of each is made
// only where a finding is shown (MessageOf), from one table.
enum class FindingCode : uint16_t {
  // A value by itself.
  kNameEmpty,
  kNameBlank,
  kNamePoint,
  kNameFirstCharacter,
  kNameLong,
  kAccessEmpty,
  kAccessBlank,
  kDirectoryEmpty,
  kValueLong,
  kCommentCharacter,  // values[0]: the character
  kDriveLetter,
  kValueTrailingBlanks,
  kLeadingBlanks,       // Maximus skips blanks before every value
  kPathTrailingBlanks,  // Maximus drops them from a path
  kDirectoryMissing,    // values[0]: where Maximus looks
  kAccessUnknown,       // values[0]: the name
  // Names in the file.
  kNameTaken,         // values[0]: the line of the area that has it
  kNameUsedBefore,    // values[0]: the line of the first
  kDivisionNameLong,  // values[0]: the length
  // A change that would reach other areas than its own.
  kAreaOpenAtEnd,      // values: the open area's full name and line
  kDivisionOpenAtEnd,  // values[0]: the open division's name
  kOtherAreaChanged,   // values: the area's full name and line
  kDialectOfBlocks,    // values: MAXVER, the version of the file's blocks
  kDialectOfFile,      // the same, for the check: the file is read in its blocks' dialect
  kForeignToBlocks,    // values as kForeignKeyword's, against the first block's dialect
  // A file's lines.
  kLongLine,  // values[0]: the length
  kNul,
  kControlByte,  // values[0]: the byte as 0xNN
  kByteOrderMark,
  kCrLf,
  kCtrlZRead,
  kCtrlZLine,
  kCtrlZText,  // values[0]: the line of the Ctrl-Z
  kCtrlZBeforeHeader,
  kCtrlZKeyword,          // values[0]: the keyword
  kCtrlZKeywordAreaOpen,  // the same, on an End line
  kCtrlZKeywordDivisionOpen,
  kMaximus2Stops,  // values[0]: how many lines are never read
  // Keywords and structure.
  kForeignKeyword,  // values: the words, their version, MAXVER, the file's version
  kUnknownInArea,   // values[0]: the keyword
  kUnknownOutsideArea,
  kHeaderInArea,  // values[0]: the header's word, values[1]: the open area's line
  kEndOutsideArea,
  kNoEnd,
  kDivisionOpen,
  kDivisionsOpen,  // values[0]: how many
  kDivisionEndAlone,
  kNoAreaBlock,
  kMissingLine,  // keyword: the line missing
  kEmptyValue,   // keyword: the line with no value
  kOnlyBlanks,
  kPathTab,
  // The other keywords.
  kUnknownWord,      // values[0]: the word
  kTooFewWords,      // values[0]: how many Maximus needs
  kWordsIgnored,     // values: how many words Maximus reads, the words it ignores
  kOverrideMissing,  // what is missing: values[0] "menu" or "access level"
  kOverrideOption,   // values[0]: the option
  kOverrideLetter,   // values[0]: the letter given
  kLongTopLine,      // values[0]: the length of a line outside a block
  // Message areas.
  kUnknownInMessageArea,       // values[0]: the keyword
  kUnknownOutsideMessageArea,  // values[0]: the keyword
  kPathNoName,                 // a message path without a letter or digit
  kSquishDoubleSlash,
  kMsgPathBackslash,
  kStyleNotForMsg,  // values[0]: the word (Audit, Attach)
  kFormatTwice,     // values[0]: the format that wins
  kNetEchoConf,     // values[0]: the words, as "Net and Echo"
  kEchoWithoutTag,
  kTagBlank,
  kTagLong,  // values[0]: the length
  kOriginNoText,
  kOriginAddress,         // values: "primary" or "seen-by", the word
  kOriginAddressMissing,  // values[0]: "primary" or "seen-by"
  kRenumForm,
  kRenumNumber,  // values: N as given, the number Maximus stores
  kOwnerLong,
  kAttachPathEmpty,
  kRenumLimitKept,  // values[0]: the limit the base keeps
  kMessagesStay,    // values[0]: the path of the old base
};

enum class Severity : uint8_t { kProblem, kWarning };

// One finding: what, how grave, where (line 0: in a value given, not in a
// file), of which keyword of kind, and the values its message shows.
struct Finding {
  FindingCode code;
  Severity severity = Severity::kProblem;
  long line = 0;
  KeywordId keyword = kNoKeyword;
  Dialect dialect = Dialect::kMaximus3;
  std::vector<std::string> values;
  AreaKind area_kind = AreaKind::kFile;  // whose keyword table the keyword is of

  bool warning() const { return severity == Severity::kWarning; }
  bool operator==(const Finding&) const = default;
};

// The finding's text: "access level is empty: Maximus lets every caller in".
std::string MessageOf(const Finding& finding);

// The findings that are problems.
bool HasProblem(const std::vector<Finding>& findings);

}  // namespace varnock

#endif  // VARNOCK_AREAS_FINDINGS_H_
