#ifndef VARNOCK_AREAS_CONTROL_KIND_H_
#define VARNOCK_AREAS_CONTROL_KIND_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace varnock {

// The version of Maximus a control file is written for: Maximus 2 ("Area
// ...", "End Area", files from DOS) or Maximus 3 ("FileArea ...").
enum class Dialect { kMaximus2, kMaximus3 };

// MAXVER below 3 selects Maximus 2, any other value Maximus 3.
Dialect DialectOf(int maxver);
Dialect OtherDialect(Dialect dialect);
int VersionOf(Dialect dialect);

// Which control file: the file areas (FILEAREA.CTL) or the message areas
// (MSGAREA.CTL, Maximus 3 only).
enum class AreaKind { kFile, kMessage };

// What a keyword's value is, for the rules that judge it.
enum class Takes {
  kName,         // the area's name: the header's first word
  kAccessLevel,  // an access level expression, to the end of the line
  kText,         // text to the end of the line
  kDirectory,    // a directory: Maximus appends a "/" and drops trailing blanks
  kFile,         // a file: stored as typed, trailing blanks kept
  kWordSet,      // words from the row's set (Type)
  kWords,        // a number of words (Barricade, MenuName)
  kOverride,     // a menu, an option name from the row's set, an access level, a letter
  kAnything,     // any words or none; nothing is stored (App)
  kStyle,        // words from the row's set, several lines adding up (a message area's Style)
  kMessagePath,  // a message base: a Squish base's name or a *.MSG area's directory
  kTag,          // an echomail tag: one word
  kOrigin,       // two network addresses and a text
  kRenum,        // "Max N" or "Days N", N a 16-bit number (the row's qualifier)
  kOwner,        // at most 4 characters
};

// What Maximus makes of a block without the keyword's line, or of the line
// with no value after the keyword.
enum class Absent {
  kNothing,      // stored empty, no harm
  kEveryCaller,  // an access level: every caller gets in (a warning)
  kAreaAbsent,   // no caller ever sees the area (a problem)
  kNoUploads,    // the area takes no uploads: a read-only area, no finding
};

// The classes the listings colour lines by; each has a colour of the
// settings (ColourOf).
enum class LineClass {
  kComment = 1,
  kArea,
  kFileAccess,
  kFileInfo,
  kDownload,
  kUpload,
  kAreaEnd,
  kOther
};

// One keyword of an area block, as data: the words Maximus takes for it,
// what its value is, and how the program shows and asks for it.
struct KeywordRow {
  std::string_view word;   // as a block writes it ("ACS")
  std::string_view alias;  // another spelling Maximus takes ("Description"), or empty
  Takes takes;
  Absent missing;  // no line of it in the block
  Absent empty;    // the line with nothing (or only blanks) after the keyword
  // Whether Maximus keeps trailing blanks of the value (an access level, a
  // description, a file list); a directory loses its blanks but keeps tabs.
  bool keeps_blanks;
  // For kWords: how many words Maximus reads; fewer is a problem, more are
  // ignored. For kWordSet and kOverride: the words it knows.
  size_t words;
  std::span<const std::string_view> word_set;
  LineClass line_class;       // in the listings
  std::string_view field;     // what a sysop calls the value: "access level"
  std::string_view option;    // the scripted commands' option, or empty
  std::string_view json_key;  // the key of `areas --json`, or empty
  std::string_view prompt;    // the dialogue's prompt, or empty where it does not ask
  int prompt_colour;          // the prompt's colour
  bool empty_line_before;     // the block the add writes has an empty line before it
  // Whether an empty value given to the scripted commands removes the line
  // (an Upload line: an area without one takes no uploads).
  bool empty_removes;
  // Whether several lines of the keyword are normal (they add up, or each
  // is one more override) rather than a repeat of which the last wins.
  bool adds_up;
  // The first word after the keyword that the row stands for ("Max" of
  // "Renum Max N"), empty for none; the value follows it.
  std::string_view qualifier;
};

// Where a keyword stands in its kind's rows; kNoKeyword for none.
using KeywordId = uint8_t;
inline constexpr KeywordId kNoKeyword = 0xFF;
// The row of the header, whose value is the area's name.
inline constexpr KeywordId kNameKeyword = 0;

// Where Find looks: for a word's length and first letter, the rows whose
// word or alias may be it (control_kind.cc builds one from a kind's rows).
struct KeywordIndex;

// One kind of control file in one dialect: the words of its structure and a
// row for each keyword of its blocks, the header first.
struct ControlKind {
  AreaKind kind;
  Dialect dialect;
  std::string_view end;             // the last line of a block ("End FileArea")
  std::string_view division_begin;  // empty where the dialect has no divisions
  std::string_view division_end;
  std::span<const KeywordRow> rows;
  // Built from rows, so that Find compares a word with only the one or two
  // rows of its length and first letter; without one Find reads every row.
  const KeywordIndex* index = nullptr;
  // Whether a row has a qualifier ("Renum Max N"), worked out from rows.
  bool qualified = false;

  const KeywordRow& operator[](KeywordId id) const { return rows[id]; }
  KeywordId size() const { return static_cast<KeywordId>(rows.size()); }
  const KeywordRow& header() const { return rows[kNameKeyword]; }
  // The row whose word or alias is word, in any case, and whose qualifier,
  // if it has one, is first (the word after the keyword): a row with a
  // qualifier before one without; kNoKeyword for none.
  KeywordId Find(std::string_view word, std::string_view first = {}) const;
  // The row of an option ("--access"); kNoKeyword for none.
  KeywordId FindOption(std::string_view option) const;
  // The first row that takes takes; kNoKeyword for none.
  KeywordId FindTakes(Takes takes) const;
};

// The file areas in dialect.
const ControlKind& FileAreas(Dialect dialect);
// The message areas (Maximus 3 only: no table of Maximus 2's).
const ControlKind& MessageAreas();
// The kind of area in dialect (message areas in Maximus 3's always).
const ControlKind& KindOf(AreaKind kind, Dialect dialect);
// The header word of kind.
std::string_view HeaderWordOf(AreaKind kind, Dialect dialect);

// "End": the first word of every line that ends a block.
inline constexpr std::string_view kEndWord = "End";

}  // namespace varnock

#endif  // VARNOCK_AREAS_CONTROL_KIND_H_
