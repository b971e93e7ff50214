/*
 * Turns a finding, which holds little more than a code, a keyword and a few values, into the
 * sentence shown for it. The texts have fields in braces and are laid out at compile time in an
 * array indexed by code, so finding one takes no search. MessageOf copies a text run by run and
 * fills each field from the keyword table of the finding's area kind and dialect, or from its
 * values, with small helpers for quoting, for counts and for what Maximus makes of a missing
 * value. Nothing is kept between calls. HasProblem looks at severities alone and needs no text.
 */
#include "areas/findings.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace varnock {
namespace {

// The most of a word of the file a message quotes.
constexpr size_t kQuotedLength = 63;

// These begin with a colon and a blank because {M} stands right after the word before it, as in
// "no {K} line{M}". When there is no meaning to tell, the field adds nothing and the sentence
// simply ends there.
constexpr char kEveryCaller[] = ": Maximus lets every caller in";
constexpr char kAbsent[] = ": Maximus treats the area as absent, no caller sees it";

// The code stands beside its text, so the rows of kMessages may follow another order than the
// enum: kOtherAreaChanged comes after kDialectOfBlocks there but before it in the enum. The text
// is a view of a string literal, which lives as long as the program and can be handed on without a
// copy.
struct Message {
  FindingCode code;
  std::string_view text;
};

// Each finding's text. In it {F} is the keyword's field name ("access
// level"), {K} its word, {H} the header's word, {E} the kind's End line,
// {B} and {D} its division words, {0} to {9} the finding's values, {Q0}
// and {Q1} the first two quoted, {M} what a missing or empty line means,
// and {U0} the lines the first value counts said as never read.
constexpr Message kMessages[] = {
    {FindingCode::kNameEmpty, "{F} is empty: callers cannot select the area"},
    {FindingCode::kNameBlank, "{F} holds a blank: Maximus keeps only its first word"},
    {FindingCode::kNamePoint, "{F} holds a '.': Maximus reads it as a division and an area"},
    {FindingCode::kNameFirstCharacter,
     "{F} does not begin with a letter or digit: callers cannot select it"},
    {FindingCode::kNameLong, "{F} is longer than 63 characters: Maximus keeps only 63"},
    {FindingCode::kAccessEmpty, "{F} is empty: Maximus lets every caller in"},
    {FindingCode::kAccessBlank, "{F} holds a blank: Maximus reads only its first word"},
    {FindingCode::kDirectoryEmpty, "{F} is empty: Maximus uses the root directory"},
    {FindingCode::kValueLong,
     "{F} is longer than 95 characters: its line passes the 119 characters Maximus reads"},
    {FindingCode::kCommentCharacter,
     "{F} holds '{0}': Maximus takes the rest of the line as a comment"},
    {FindingCode::kDriveLetter,
     "{F} has a drive letter and no backslash: Maximus 3's compiler does not convert it and "
     "aborts when it creates the directory"},
    {FindingCode::kValueTrailingBlanks, "{F} ends in blanks or tabs: Maximus keeps them{M}"},
    {FindingCode::kLeadingBlanks,
     "{F} begins with blanks or tabs: Maximus skips them and stores the rest"},
    {FindingCode::kPathTrailingBlanks,
     "{F} ends in blanks: Maximus drops them and looks for another directory"},
    {FindingCode::kDirectoryMissing, "{F} does not exist: Maximus looks for {0}"},
    {FindingCode::kAccessUnknown, "{F} '{0}' is neither a number nor a known access level"},
    {FindingCode::kNameTaken,
     "{F} is already in the control file (line {0}): callers reach only the first"},
    {FindingCode::kNameUsedBefore, "{F} already used on line {0}: callers reach only the first"},
    {FindingCode::kDivisionNameLong,
     "{F} with its division prefix is {0} characters long: Maximus's compiler overruns its "
     "buffer from 120"},
    {FindingCode::kAreaOpenAtEnd,
     "area {0} (line {1}) has no End line: Maximus would read the new area as part of it"},
    {FindingCode::kDivisionOpenAtEnd,
     "division {0} is open at the end of the file: the new area would be inside it"},
    {FindingCode::kDialectOfBlocks,
     "MAXVER {0} is not the Maximus of the file's area blocks: the new area is written as "
     "Maximus {1} reads it, as they are"},
    {FindingCode::kDialectOfFile,
     "MAXVER {0} is not the Maximus of the file's area blocks: they are Maximus {1}'s, and "
     "the file is read so"},
    {FindingCode::kForeignToBlocks,
     "{0} is a Maximus {1} keyword; the file's first area block makes this a Maximus {3} "
     "control file"},
    {FindingCode::kOtherAreaChanged,
     "the change would also change area {0} (line {1}) as Maximus reads it"},
    {FindingCode::kLongLine,
     "line is {0} characters long: Maximus reads 119 and takes the rest as a line of its own"},
    {FindingCode::kNul, "line holds a NUL byte: Maximus cuts the value there"},
    {FindingCode::kControlByte,
     "line holds a control character ({0}): Maximus keeps it in the value"},
    {FindingCode::kByteOrderMark,
     "line begins with a UTF-8 byte-order mark: Maximus reads it as part of the first word"},
    {FindingCode::kCrLf, "line ends in CR LF: Maximus 3 for Linux keeps the CR in every value"},
    {FindingCode::kCtrlZRead,
     "line holds a Ctrl-Z: Maximus 3 reads it as an ordinary byte and reads on"},
    {FindingCode::kCtrlZLine,
     "line holds only Ctrl-Z: Maximus 3 rejects it as an unknown statement"},
    {FindingCode::kCtrlZText,
     "the control file holds a Ctrl-Z on line {0} with text after it: Maximus 2 stops reading "
     "there"},
    {FindingCode::kCtrlZBeforeHeader,
     "Ctrl-Z before {H}: Maximus 3 does not see the area and reads its lines as unknown "
     "statements"},
    {FindingCode::kCtrlZKeyword, "Ctrl-Z in the keyword {Q0}: Maximus 3 does not know it"},
    {FindingCode::kCtrlZKeywordAreaOpen,
     "Ctrl-Z in the keyword {Q0}: Maximus 3 does not know it, and the area stays open"},
    {FindingCode::kCtrlZKeywordDivisionOpen,
     "Ctrl-Z in the keyword {Q0}: Maximus 3 does not know it, and the division stays open"},
    {FindingCode::kMaximus2Stops, "Maximus 2 stops reading here: {U0}"},
    {FindingCode::kForeignKeyword,
     "{0} is a Maximus {1} keyword; MAXVER {2} makes this a Maximus {3} control file"},
    {FindingCode::kUnknownInArea, "Maximus 3 does not know the keyword {Q0} in a file area"},
    {FindingCode::kUnknownOutsideArea,
     "Maximus 3 does not know the keyword {Q0} outside a file area"},
    {FindingCode::kHeaderInArea,
     "{Q0} inside the area of line {1}, which has no End line: Maximus reads it as an unknown "
     "statement and the lines after it as the open area's"},
    {FindingCode::kEndOutsideArea, "End line outside an area block"},
    {FindingCode::kNoEnd, "area has no {E} before the end of the file"},
    {FindingCode::kDivisionOpen, "{B} has no {D} before the end of the file"},
    {FindingCode::kDivisionsOpen,
     "{0} divisions begun from this line on have no {D} before the end of the file"},
    {FindingCode::kDivisionEndAlone, "{D} without a {B} before it"},
    {FindingCode::kNoAreaBlock, "file holds no {H} block: Maximus 2 finds no file area in it"},
    {FindingCode::kMissingLine, "no {K} line{M}"},
    {FindingCode::kEmptyValue, "{K} is empty{M}"},
    {FindingCode::kOnlyBlanks, "{K} holds only blanks{M}"},
    {FindingCode::kPathTab, "{F} ends in a tab: Maximus keeps the tab in the path"},
    {FindingCode::kUnknownWord,
     "{K} word {Q0} is unknown to Maximus: it reports an error and sets nothing for it"},
    {FindingCode::kTooFewWords,
     "{K} takes {0} words: Maximus reports an error and stores what was given"},
    {FindingCode::kWordsIgnored, "{K} takes {0} words: Maximus ignores {Q1}"},
    {FindingCode::kOverrideMissing,
     "Override names no {0}: Maximus reports an error and stores nothing"},
    {FindingCode::kOverrideOption,
     "Override option {Q0} is not one Maximus knows: it reports an error and stores an "
     "undefined option"},
    {FindingCode::kOverrideLetter,
     "Override letter {Q0} has more than one character: Maximus keeps the first"},
    {FindingCode::kLongTopLine,
     "line is {0} characters long: outside an area Maximus reads 254 and takes the rest as a "
     "line of its own"},
    {FindingCode::kUnknownInMessageArea,
     "Maximus 3 does not know the keyword {Q0} in a message area"},
    {FindingCode::kUnknownOutsideMessageArea,
     "Maximus 3 does not know the keyword {Q0} outside a message area"},
    {FindingCode::kPathNoName,
     "{F} holds no letter or digit: Maximus treats the area as absent, no caller sees it"},
    {FindingCode::kSquishDoubleSlash,
     "{F} ends in '//': the compiler makes the Squish base where Maximus never finds it"},
    {FindingCode::kMsgPathBackslash,
     "{F} of a *.MSG area holds a backslash: the compiler makes a directory with the backslash "
     "in its name, which Maximus never finds"},
    {FindingCode::kStyleNotForMsg,
     "{K} word {Q0} is not for a *.MSG area: Maximus reports an error and drops it"},
    {FindingCode::kFormatTwice, "{K} names both formats: Maximus takes the last, {0}"},
    {FindingCode::kNetEchoConf, "{K} makes the area {0} at once: Maximus stores none of them"},
    {FindingCode::kEchoWithoutTag,
     "echomail area without a Tag: Maximus writes nothing to ECHOTOSS.LOG for it, and a tosser "
     "that exports by that log never sends its messages"},
    {FindingCode::kTagBlank,
     "{F} holds a blank or a tab: Maximus keeps it in the tag, which then matches no tosser's "
     "area"},
    {FindingCode::kTagLong,
     "{F} is {0} characters long: Maximus overflows a buffer of 64 bytes with it when a caller "
     "replies"},
    {FindingCode::kOriginNoText,
     "{F} has no text after its two addresses: Maximus stores it empty and shows that in place "
     "of the system's name"},
    {FindingCode::kOriginAddress,
     "{F} {0} address {Q1} is no network address (zone:net/node, or '.'): Maximus warns and "
     "reads it as one"},
    {FindingCode::kOriginAddressMissing, "{F} has no {0} address: Maximus warns"},
    {FindingCode::kRenumForm,
     "{K} takes 'Max N' or 'Days N': Maximus reports an error for any other form"},
    {FindingCode::kRenumNumber, "{F} {Q0} is no number from 0 to 65535: Maximus stores {1}"},
    {FindingCode::kOwnerLong,
     "{F} is longer than 4 characters: Maximus's compiler reports it as too long"},
    {FindingCode::kAttachPathEmpty,
     "{K} is empty: Maximus uses / in place of the system's attach path"},
    {FindingCode::kRenumLimitKept,
     "removing {F} or setting it to 0 does not reset an existing Squish base: it keeps its "
     "limit of {0}"},
    {FindingCode::kMessagesStay,
     "the messages stay in the old base {Q0}: Maximus does not move them"},
};

// Appends word in quotes, cut to kQuotedLength with "..." after it.
void AppendQuoted(std::string& message, std::string_view word) {
  // A word of exactly 63 bytes is shown whole; one of 64 loses its last byte and gets the dots.
  const bool cut = word.size() > kQuotedLength;
  message += '\'';
  message += word.substr(0, kQuotedLength);
  message += cut ? "...'" : "'";
}

// What a missing, empty or blank line, or kept blanks, mean for the
// finding's keyword.
std::string_view Meaning(const Finding& finding, const KeywordRow& row) {
  // The two codes named here need words of their own; the others go on to the meanings below the
  // switch.
  switch (finding.code) {
    case FindingCode::kOnlyBlanks:
      return row.empty == Absent::kNoUploads ? ": uploads go to the root directory /"
                                             : ": Maximus uses the root directory /";
    // The message already says "Maximus keeps them", so the access level gets a clause after a
    // colon, while a file gets the end of that same phrase, with its own leading blank. Other
    // values need nothing more.
    case FindingCode::kValueTrailingBlanks:
      if (row.takes == Takes::kAccessLevel) return ": no class has that name, nobody gets in";
      if (row.takes == Takes::kFile) return " in the file's name";
      return "";
    default:
      break;
  }
  // A line that is not there and a line without a value can mean different things, so the row
  // holds an answer for each. kMissingLine takes the first, and the other codes that get here take
  // the second. With kEveryCaller as the row's missing, "no {K} line{M}" ends in ": Maximus lets
  // every caller in".
  const Absent absent = finding.code == FindingCode::kMissingLine ? row.missing : row.empty;
  if (absent == Absent::kEveryCaller) return kEveryCaller;
  if (absent == Absent::kAreaAbsent) return kAbsent;
  return "";
}

// One more than the greatest code with a text.
constexpr size_t kCodes = [] {
  // The size comes from the greatest code and not from the number of rows, because the code itself
  // is the index: a greatest code of 9 needs 10 slots, however many rows there are and in whatever
  // order.
  size_t codes = 0;
  for (const Message& message : kMessages) {
    codes = std::max(codes, static_cast<size_t>(message.code) + 1);
  }
  return codes;
}();

// The texts by code, looked up at once rather than searched for each
// message; where the table held a code twice its first text counts.
constexpr std::array<std::string_view, kCodes> kTemplates = [] {
  // A slot that no row fills keeps this empty view, so a code without a text gives an empty
  // message.
  std::array<std::string_view, kCodes> templates{};
  // Goes from the last row to the first, so that an earlier row overwrites a later one with the
  // same code. The test compares before it lowers the counter, which lets an unsigned counter
  // handle row 0 and then stop.
  for (size_t at = std::size(kMessages); at-- > 0;) {
    templates[static_cast<size_t>(kMessages[at].code)] = kMessages[at].text;
  }
  return templates;
}();

// A code greater than those in kMessages, such as one added at the end of the enum without a row,
// lies outside the array; the test gives it an empty text instead of reading past the end.
std::string_view Template(FindingCode code) {
  const auto at = static_cast<size_t>(code);
  return at < kTemplates.size() ? kTemplates[at] : std::string_view();
}

// A text may ask for a value that the finding does not carry; the field is then left empty. The
// view points into finding, so it must be used while finding lives, which MessageOf does by
// appending it at once.
std::string_view Value(const Finding& finding, size_t index) {
  return index < finding.values.size() ? std::string_view(finding.values[index])
                                       : std::string_view();
}

// The lines after a stop that are never read, as a count in text says them.
std::string Unread(std::string_view count) {
  // The count is compared as text, since a finding stores its values as strings. No value is
  // treated like "0": no whole line is lost, only what follows on the same line. "1" needs the
  // singular, and "12" gives "the 12 lines after it are never read".
  if (count.empty() || count == "0") return "the rest of this line is never read";
  if (count == "1") return "the line after it is never read";
  return "the " + std::string(count) + " lines after it are never read";
}

}  // namespace

// Fills the text from left to right in one pass. For kNameTaken with the value "12", the row's
// field name comes first, then " is already in the control file (line ", then 12, then the rest.
// What a field puts in goes to message and is not scanned again, so a value that itself holds
// "{F}" is shown unchanged.
std::string MessageOf(const Finding& finding) {
  const ControlKind& kind = KindOf(finding.area_kind, finding.dialect);
  // The keyword is an index into the table of this area kind and dialect, so the three must be set
  // to match: the same number can be another keyword in another table. An index beyond the table
  // falls back to the header's row, which gives {F} and {K} something to read.
  const KeywordRow& row = finding.keyword < kind.size() ? kind[finding.keyword] : kind.header();
  std::string_view text = Template(finding.code);
  std::string message;
  // Room for the text with its values and a few words of fields, so that
  // the message grows once.
  size_t room = text.size() + 32;
  // This is an estimate, not a limit: {Q0} can add less than its value's length, and {U0} adds a
  // whole phrase for a short number. A longer message still comes out right, at the price of
  // another allocation.
  for (const std::string& value : finding.values) room += value.size();
  message.reserve(room);
  // The text between the fields goes in a run at a time. A '{' that no '}'
  // follows is text, and so is everything after it.
  for (;;) {
    const size_t open = text.find('{');
    // Without a '{' this takes over the npos of open, so the one test below covers both a text
    // with no field left and a '{' that is never closed.
    const size_t close = open == std::string_view::npos ? open : text.find('}', open);
    // The only way out of the loop. Every other turn takes at least a pair of braces off the front
    // of text, so the end is always reached.
    if (close == std::string_view::npos) {
      message += text;
      return message;
    }
    message += text.substr(0, open);
    // With open at 5 and close at 7 the name is 7 - 5 - 1 = 1 byte long. It stays valid after
    // remove_prefix, which moves the start of text and leaves the bytes alone.
    const std::string_view name = text.substr(open + 1, close - open - 1);
    text.remove_prefix(close + 1);
    if (name.size() == 1) {
      switch (name[0]) {
        case 'F':
          message += row.field;
          break;
        case 'K':
          message += row.word;
          break;
        case 'H':
          // This is the header's word whatever keyword the finding is about, unlike {K}, which
          // goes by the row.
          message += kind.header().word;
          break;
        case 'E':
          message += kind.end;
          break;
        case 'B':
          message += kind.division_begin;
          break;
        case 'D':
          message += kind.division_end;
          break;
        case 'M':
          message += Meaning(finding, row);
          break;
        default:
          // A text need not show every value: kForeignToBlocks uses 0, 1 and 3 and passes over the
          // MAXVER in 2. Any other single character vanishes from the message without a sign, so a
          // new field letter needs a case of its own above.
          if (name[0] >= '0' && name[0] <= '9') {
            message += Value(finding, static_cast<size_t>(name[0] - '0'));
          }
          break;
      }
    } else if (name == "Q0" || name == "Q1") {
      // Only '0' and '1' get here, so the index is 0 or 1. A {Q2} would need adding to the test
      // above, or it would be dropped.
      AppendQuoted(message, Value(finding, name[1] - '0'));
    } else if (name == "U0") {
      message += Unread(Value(finding, 0));
    }
  }
}

// False for an empty list and for one of warnings alone; the search ends at the first problem. A
// Finding starts out as kProblem, so one whose severity was not set counts here.
bool HasProblem(const std::vector<Finding>& findings) {
  return std::any_of(findings.begin(), findings.end(),
                     [](const Finding& finding) { return !finding.warning(); });
}

}  // namespace varnock
