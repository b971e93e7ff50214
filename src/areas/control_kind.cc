/*
 * Builds the keyword tables of three kinds of areas (message areas, and file areas of Maximus 2
 * and of Maximus 3) as constants, and finds the row that a word, an option or a sort of value
 * belongs to. A row starts from Row and passes through small functions that each fill in a few
 * members of a copy. IndexOf then indexes the finished tables, and a ControlKind ties rows, index
 * and block words together for KindOf to hand out by reference. A keyword's id is its row's
 * position, so an id holds for one kind alone and changes when rows are reordered.
 */
#include "areas/control_kind.h"

#include <algorithm>
#include <array>

#include "base/text.h"
#include "base/word_key.h"

namespace varnock {
namespace {

// The words of a Type line.
constexpr std::string_view kTypeWords[] = {"Slow",     "Staged",   "NoNew",      "CD",
                                           "Hidden",   "DateAuto", "DateManual", "DateList",
                                           "FreeTime", "FreeSize", "FreeBytes",  "Free",
                                           "NoIndex"};

// Maximus's option names, which an Override names.
constexpr std::string_view kOptionNames[] = {"chat_cb",
                                             "chat_page",
                                             "chat_pvt",
                                             "chat_toggle",
                                             "chg_alias",
                                             "chg_archiver",
                                             "chg_city",
                                             "chg_clear",
                                             "chg_editor",
                                             "chg_fsr",
                                             "chg_help",
                                             "chg_hotkeys",
                                             "chg_ibm",
                                             "chg_language",
                                             "chg_length",
                                             "chg_more",
                                             "chg_nulls",
                                             "chg_password",
                                             "chg_phone",
                                             "chg_protocol",
                                             "chg_realname",
                                             "chg_rip",
                                             "chg_tabs",
                                             "chg_userlist",
                                             "chg_video",
                                             "chg_width",
                                             "clear_stacked",
                                             "climax",
                                             "cls",
                                             "display_file",
                                             "display_menu",
                                             "edit_abort",
                                             "edit_continue",
                                             "edit_delete",
                                             "edit_edit",
                                             "edit_from",
                                             "edit_handling",
                                             "edit_insert",
                                             "edit_list",
                                             "edit_quote",
                                             "edit_save",
                                             "edit_subj",
                                             "edit_to",
                                             "file",
                                             "file_area",
                                             "file_contents",
                                             "file_download",
                                             "file_hurl",
                                             "file_kill",
                                             "file_locate",
                                             "file_newfiles",
                                             "file_override",
                                             "file_raw",
                                             "file_tag",
                                             "file_titles",
                                             "file_upload",
                                             "file_view",
                                             "goodbye",
                                             "if",
                                             "key_poke",
                                             "leave_comment",
                                             "link_menu",
                                             "menupath",
                                             "message",
                                             "mex",
                                             "msg_area",
                                             "msg_browse",
                                             "msg_change",
                                             "msg_checkmail",
                                             "msg_current",
                                             "msg_download_attach",
                                             "msg_edit_user",
                                             "msg_enter",
                                             "msg_forward",
                                             "msg_hurl",
                                             "msg_inquire",
                                             "msg_kill",
                                             "msg_kludges",
                                             "msg_list",
                                             "msg_reply",
                                             "msg_reply_area",
                                             "msg_restrict",
                                             "msg_scan",
                                             "msg_tag",
                                             "msg_track",
                                             "msg_unreceive",
                                             "msg_upload",
                                             "msg_upload_qwk",
                                             "msg_xport",
                                             "other",
                                             "press_enter",
                                             "read_diskfile",
                                             "read_individual",
                                             "read_next",
                                             "read_nonstop",
                                             "read_original",
                                             "read_previous",
                                             "read_reply",
                                             "return",
                                             "same_direction",
                                             "user_editor",
                                             "userlist",
                                             "version",
                                             "who_is_on",
                                             "xtern_chain",
                                             "xtern_concur",
                                             "xtern_dos",
                                             "xtern_erlvl",
                                             "xtern_os2",
                                             "xtern_run",
                                             "xtern_shell",
                                             "yell"};

// The start of each row: whatever is not set here or by a function wrapped around it keeps
// KeywordRow's default.
constexpr KeywordRow Row(std::string_view word, Takes takes, LineClass line_class) {
  KeywordRow row{};
  row.word = word;
  row.takes = takes;
  row.line_class = line_class;
  // Derived from takes so that no table can set it differently for two rows of the same sort: Desc
  // (kText) and Origin get it, Download (kDirectory) and Barricade (kWords) do not.
  row.keeps_blanks = takes == Takes::kAccessLevel || takes == Takes::kText ||
                     takes == Takes::kFile || takes == Takes::kTag || takes == Takes::kOrigin ||
                     takes == Takes::kOwner;
  return row;
}

// A row the add writes and the scripted commands take.
constexpr KeywordRow Asked(KeywordRow row, std::string_view field, std::string_view option,
                           std::string_view json_key, std::string_view prompt, int colour) {
  row.field = field;
  row.option = option;
  row.json_key = json_key;
  row.prompt = prompt;
  row.prompt_colour = colour;
  return row;
}

// Keeps a line that is missing and one that is empty as two settings, though the tables below give
// both the same value each time.
constexpr KeywordRow Missing(KeywordRow row, Absent missing, Absent empty) {
  row.missing = missing;
  row.empty = empty;
  return row;
}

// A row has room for one alias; a second call would replace the first. IndexOf enters the alias
// beside the word, with the same id, so Find gives the same row for "Desc" and "Description".
constexpr KeywordRow Alias(KeywordRow row, std::string_view alias) {
  row.alias = alias;
  return row;
}

// The row holds a span, not a copy, so set must be an array that lives as long as the tables, as
// the constants above do. An empty set ({}) goes with Barricade and MenuName, whose words are not
// from a list.
constexpr KeywordRow Words(KeywordRow row, size_t words, std::span<const std::string_view> set) {
  row.words = words;
  row.word_set = set;
  return row;
}

// For rows that have a name but no option: FindOption passes over them.
constexpr KeywordRow Field(KeywordRow row, std::string_view field) {
  row.field = field;
  return row;
}

// Among the rows here, Style and Override of message areas have this; the Override of file areas
// does not.
constexpr KeywordRow AddsUp(KeywordRow row) {
  row.adds_up = true;
  return row;
}

// Lets several rows share one word: Find takes such a row only if the word after the keyword
// equals the qualifier, whatever its case.
constexpr KeywordRow Qualified(KeywordRow row, std::string_view qualifier) {
  row.qualifier = qualifier;
  return row;
}

// Applied in Info alone, so the description row of both file tables has it and the Desc row of
// message areas does not.
constexpr KeywordRow EmptyLineBefore(KeywordRow row) {
  row.empty_line_before = true;
  return row;
}

// Not given to the rows for the name, the access level, the description, Download or Path.
constexpr KeywordRow EmptyRemoves(KeywordRow row) {
  row.empty_removes = true;
  return row;
}

// The five values every file area has, with dialect's words.
constexpr KeywordRow Header(std::string_view word) {
  // The prompts of the five values are padded to one width, 36 characters with the colon as the
  // 35th, so that the answers line up; a changed text needs its padding changed too. Their colours
  // run from 1 to 5 in the order of the rows.
  return Asked(Row(word, Takes::kName, LineClass::kArea), "area name", "--name", "name",
               "Enter An Area Number (Name)       : ", 1);
}
// A function, like Header and Info, because the dialects use different words for the same value:
// "FileAccess" in Maximus 2 and "ACS" in Maximus 3. Option, JSON key and prompt stay the same for
// both.
constexpr KeywordRow Access(std::string_view word) {
  return Missing(Asked(Row(word, Takes::kAccessLevel, LineClass::kFileAccess), "access level",
                       "--access", "access", "Enter Access Level To Access Area : ", 2),
                 Absent::kEveryCaller, Absent::kEveryCaller);
}
constexpr KeywordRow Info(std::string_view word) {
  return EmptyLineBefore(Asked(Row(word, Takes::kText, LineClass::kFileInfo), "description",
                               "--desc", "desc", "Enter Name For File Area          : ", 3));
}
// A constant and not a function, as is kUpload: both dialects spell these words alike, so the two
// tables share the row.
constexpr KeywordRow kDownload =
    Missing(Asked(Row("Download", Takes::kDirectory, LineClass::kDownload), "download directory",
                  "--download", "download", "Enter Download Directory          : ", 4),
            Absent::kAreaAbsent, Absent::kAreaAbsent);
// Differs from kDownload in what an absence means: without an upload directory the area just has
// no uploads, while without a download directory it counts as absent. That is why the empty value
// may remove this line.
constexpr KeywordRow kUpload = EmptyRemoves(
    Missing(Asked(Row("Upload", Takes::kDirectory, LineClass::kUpload), "upload directory",
                  "--upload", "upload", "Enter Upload Directory            : ", 5),
            Absent::kNoUploads, Absent::kNoUploads));

// The five common values stand in the same order in both file tables, so their ids, 0 to 4, are
// the same in either dialect.
constexpr std::array<KeywordRow, 5> kMaximus2Rows = {Header("Area"), Access("FileAccess"),
                                                     Info("FileInfo"), kDownload, kUpload};

// The rows from FileList on have no option, prompt or JSON key, and class kOther. A new row
// belongs at the end, or the ids behind it shift; the array's size must grow with it.
constexpr std::array<KeywordRow, 11> kMaximus3Rows = {
    Header("FileArea"),
    Access("ACS"),
    Alias(Info("Desc"), "Description"),
    kDownload,
    kUpload,
    Field(Row("FileList", Takes::kFile, LineClass::kOther), "file list"),
    Field(Words(Row("Barricade", Takes::kWords, LineClass::kOther), 2, {}), "barricade"),
    Field(Words(Row("MenuName", Takes::kWords, LineClass::kOther), 2, {}), "menu name"),
    Field(Words(Row("Override", Takes::kOverride, LineClass::kOther), 4, kOptionNames), "override"),
    Field(Words(Row("Type", Takes::kWordSet, LineClass::kOther), 0, kTypeWords), "area type"),
    Field(Alias(Row("App", Takes::kAnything, LineClass::kOther), "Application"),
          "application data"),
};

// The words of a message area's Style line, each with the other spelling
// Maximus takes for it.
constexpr std::string_view kStyleWords[] = {
    "Squish",   "*.MSG",      "Sdm",     "Pvt",    "Private", "Pub",        "Public",
    "ReadOnly", "HiBit",      "HighBit", "Net",    "Matrix",  "Echo",       "EchoMail",
    "Conf",     "Conference", "Loc",     "Local",  "Anon",    "Anonymous",  "NoNameKludge",
    "RealName", "Alias",      "Audit",   "Hidden", "Attach",  "NoMailCheck"};

// A message area's keyword the scripted commands set, in the order the add
// writes them.
constexpr KeywordRow MessageRow(KeywordRow row, std::string_view field, std::string_view option,
                                std::string_view json_key) {
  // Sets what Asked sets except the prompt and its colour, which stay at their defaults.
  row.field = field;
  row.option = option;
  row.json_key = json_key;
  return row;
}

// The line classes are those of file areas put to use again: Path has Download's class, and Style
// and the rows after Path have Upload's, so a class alone does not tell these keywords apart.
// Renum has three rows: "Renum Max" is id 7, "Renum Days" id 8, and a Renum with another word
// behind it id 9.
constexpr std::array<KeywordRow, 16> kMessageRows = {
    MessageRow(Row("MsgArea", Takes::kName, LineClass::kArea), "area name", "--name", "name"),
    Missing(MessageRow(Row("ACS", Takes::kAccessLevel, LineClass::kFileAccess), "access level",
                       "--access", "access"),
            Absent::kEveryCaller, Absent::kEveryCaller),
    Alias(MessageRow(Row("Desc", Takes::kText, LineClass::kFileInfo), "description", "--desc",
                     "desc"),
          "Description"),
    EmptyRemoves(AddsUp(Words(MessageRow(Row("Style", Takes::kStyle, LineClass::kUpload), "style",
                                         "--style", "style"),
                              15, kStyleWords))),
    Missing(MessageRow(Row("Path", Takes::kMessagePath, LineClass::kDownload), "message path",
                       "--path", "path"),
            Absent::kAreaAbsent, Absent::kAreaAbsent),
    EmptyRemoves(
        MessageRow(Row("Tag", Takes::kTag, LineClass::kUpload), "echomail tag", "--tag", "tag")),
    EmptyRemoves(MessageRow(Row("Origin", Takes::kOrigin, LineClass::kUpload), "origin", "--origin",
                            "origin")),
    EmptyRemoves(Qualified(MessageRow(Row("Renum", Takes::kRenum, LineClass::kUpload),
                                      "most messages kept", "--renum-max", ""),
                           "Max")),
    EmptyRemoves(Qualified(MessageRow(Row("Renum", Takes::kRenum, LineClass::kUpload),
                                      "days messages are kept", "--renum-days", ""),
                           "Days")),
    Field(Row("Renum", Takes::kRenum, LineClass::kUpload), "renumbering"),
    Field(Row("AttachPath", Takes::kText, LineClass::kUpload), "attach path"),
    Field(Row("Owner", Takes::kOwner, LineClass::kUpload), "owner"),
    Field(Words(Row("Barricade", Takes::kWords, LineClass::kUpload), 2, {}), "barricade"),
    Field(Words(Row("MenuName", Takes::kWords, LineClass::kUpload), 2, {}), "menu name"),
    Field(AddsUp(Words(Row("Override", Takes::kOverride, LineClass::kUpload), 4, kOptionNames)),
          "override"),
    Field(Alias(Row("App", Takes::kAnything, LineClass::kUpload), "Application"),
          "application data"),
};

}  // namespace

// Every row's word and alias by its key (WordKey), grouped by slot: the
// slot of a word is its length and first letter in upper case, five bits
// of it, and a slot's entries stand in row order. Small, so that it stays
// in the cache while a big file streams past.
struct KeywordIndex {
  // Five bits' worth: 'A' (65) gives 1 and 'Z' (90) gives 26, so no two letters share a number.
  static constexpr size_t kLetters = 32;
  // One group of 32 slots for each length from 0 to kWordKeyBytes, hence the + 1.
  static constexpr size_t kSlots = (kWordKeyBytes + 1) * kLetters;
  // Must stay below 256, since first holds entry numbers in a uint8_t.
  static constexpr size_t kMostEntries = 64;
  // One spelling of a row's keyword. Rows that share a word have an entry each, with equal keys
  // and different ids.
  struct Entry {
    WordKey key;
    KeywordId id = kNoKeyword;
  };

  // Words are at most kWordKeyBytes long; a longer one has no slot.
  static constexpr size_t SlotOf(std::string_view word) {
    // An empty word takes letter 0, as it has no first character to read. Bytes that are not
    // letters can fall on a letter's number ('!' is 33 and gives 1, like 'A'); comparing keys
    // sorts that out. "Area" has slot 4 * 32 + 1 = 129.
    const size_t letter = word.empty() ? 0 : static_cast<uint8_t>(AsciiUpper(word[0])) % kLetters;
    return word.size() * kLetters + letter;
  }

  // The entries of slot n are entries[first[n]] up to entries[first[n + 1]].
  std::array<uint8_t, kSlots + 1> first{};
  // Filled from the front; the entries behind first[kSlots] keep kNoKeyword and belong to no slot.
  std::array<Entry, kMostEntries> entries{};
  // More entries than it holds, or a word too long for a key: Find then
  // reads every row.
  bool overflow = false;
};

namespace {

// Goes through all rows again for each slot, which puts the entries in slot order and, within a
// slot, in row order without a sort. The repeated work costs nothing at run time, as the indexes
// are constexpr. For kMaximus2Rows the slots used are 129 (Area), 213 (Upload), 260 (Download),
// 262 (FileInfo) and 326 (FileAccess), so the entries' ids read 0, 4, 3, 2, 1.
template <size_t N>
constexpr KeywordIndex IndexOf(const std::array<KeywordRow, N>& rows) {
  KeywordIndex index{};
  size_t count = 0;
  for (size_t slot = 0; slot < KeywordIndex::kSlots; ++slot) {
    // Set even for a slot that gets no entries: its start then equals the next slot's start, and
    // Find's loop over it ends at once.
    index.first[slot] = static_cast<uint8_t>(count);
    for (size_t id = 0; id < N; ++id) {
      for (const std::string_view word : {rows[id].word, rows[id].alias}) {
        // A row without an alias has an empty one. Entered, it would stand in slot 0, and Find
        // would give a row for an empty word.
        if (word.empty()) continue;
        // Has to come before the slot is compared: the slot of a word that is too long lies past
        // kSlots and would match none, so the word would be left out with nothing to show for it.
        // The second test keeps count inside entries.
        if (word.size() > kWordKeyBytes || count == KeywordIndex::kMostEntries) {
          index.overflow = true;
          continue;
        }
        if (KeywordIndex::SlotOf(word) != slot) continue;
        // A word and an alias of one row in one slot stand in it once.
        if (count > index.first[slot] && index.entries[count - 1].id == id) continue;
        // The three Renum rows all land here for slot 5 * 32 + 18 = 178, since their ids differ,
        // and stand there as 7, 8, 9.
        index.entries[count++] = {KeyOfWord(word), static_cast<KeywordId>(id)};
      }
    }
  }
  // The end of the last slot, so that first[slot + 1] can be read for it as for the others.
  index.first[KeywordIndex::kSlots] = static_cast<uint8_t>(count);
  return index;
}

// As constexpr variables the indexes are worked out by the compiler. This one has 18 entries: 16
// rows and the aliases Description and Application.
constexpr KeywordIndex kMessageIndex = IndexOf(kMessageRows);
constexpr KeywordIndex kMaximus2Index = IndexOf(kMaximus2Rows);
constexpr KeywordIndex kMaximus3Index = IndexOf(kMaximus3Rows);
// A keyword too long for a key, or too many of them, stops the build here instead of quietly
// turning Find to its slower way through the rows.
static_assert(!kMessageIndex.overflow && !kMaximus2Index.overflow && !kMaximus3Index.overflow);

// Worked out from the rows so that the kind's flag cannot disagree with them; it is true for
// message areas alone, by the two qualified Renum rows.
template <size_t N>
constexpr bool AnyQualified(const std::array<KeywordRow, N>& rows) {
  for (const KeywordRow& row : rows) {
    if (!row.qualifier.empty()) return true;
  }
  return false;
}

// Message areas have this one kind, in Maximus 3; KindOf gives it whichever dialect is asked for.
constexpr ControlKind kMessageAreas = {AreaKind::kMessage, Dialect::kMaximus3,        "End MsgArea",
                                       "MsgDivisionBegin", "MsgDivisionEnd",          kMessageRows,
                                       &kMessageIndex,     AnyQualified(kMessageRows)};

// Maximus 2 has no divisions, so their two words are empty.
constexpr ControlKind kFileAreas2 = {
    AreaKind::kFile, Dialect::kMaximus2,         "End Area", "", "", kMaximus2Rows,
    &kMaximus2Index, AnyQualified(kMaximus2Rows)};
constexpr ControlKind kFileAreas3 = {AreaKind::kFile,   Dialect::kMaximus3,
                                     "End FileArea",    "FileDivisionBegin",
                                     "FileDivisionEnd", kMaximus3Rows,
                                     &kMaximus3Index,   AnyQualified(kMaximus3Rows)};

}  // namespace

// Any number below 3 counts as Maximus 2, zero and negative ones too, and any from 3 up as Maximus
// 3.
Dialect DialectOf(int maxver) { return maxver < 3 ? Dialect::kMaximus2 : Dialect::kMaximus3; }

Dialect OtherDialect(Dialect dialect) {
  return dialect == Dialect::kMaximus2 ? Dialect::kMaximus3 : Dialect::kMaximus2;
}

// Gives the dialect's number, not MAXVER as set: a MAXVER of 1 comes back as 2.
int VersionOf(Dialect dialect) { return dialect == Dialect::kMaximus2 ? 2 : 3; }

// Finds the row of a line's keyword; first is the word behind it, which matters just for rows with
// a qualifier. A qualified row that fits wins at once, wherever it stands; otherwise the first row
// without a qualifier is taken. For message areas "Renum" with "days" gives 8, and with "5" gives
// 9. An unknown word gives kNoKeyword. The search by index and the one through the rows follow the
// same rule, so a change to one must be made in the other.
KeywordId ControlKind::Find(std::string_view word, std::string_view first) const {
  // The fallback: the first unqualified match, held back until no qualified row can still beat it.
  KeywordId found = kNoKeyword;
  // Whether the row of id decides: a row with a qualifier, which is first.
  const auto decides = [&](KeywordId id) {
    const KeywordRow& row = rows[id];
    // The alias is compared only if there is one, or an empty word would match each row that lacks
    // it.
    if (!EqualsIgnoringCase(word, row.word) &&
        (row.alias.empty() || !EqualsIgnoringCase(word, row.alias))) {
      return false;
    }
    // A qualified row whose qualifier differs is not kept as the fallback either: it stands for
    // that one form of the line.
    if (!row.qualifier.empty()) return EqualsIgnoringCase(first, row.qualifier);
    // Recorded here while false is returned, so that the search goes on to later rows that may be
    // qualified.
    if (found == kNoKeyword) found = id;
    return false;
  };
  if (index != nullptr && !index->overflow) {
    // Only the rows of the word's slot can be it, and they stand in row
    // order; a word longer than a key is none of them.
    if (word.size() > kWordKeyBytes) return kNoKeyword;
    const WordKey key = KeyOfWord(word);
    const size_t slot = KeywordIndex::SlotOf(word);
    // Mostly no or few turns: a slot holds just the words of one length and first letter.
    for (size_t at = index->first[slot]; at < index->first[slot + 1]; ++at) {
      const KeywordIndex::Entry& entry = index->entries[at];
      // Needed because different words share slots: FileArea and FileList are both in 8 * 32 + 6 =
      // 262, and an unknown word of that shape lands there too.
      if (entry.key != key) continue;
      if (rows[entry.id].qualifier.empty()) {
        if (found == kNoKeyword) found = entry.id;
      } else if (EqualsIgnoringCase(first, rows[entry.id].qualifier)) {
        return entry.id;
      }
    }
    return found;
  }
  // The way for a kind with no index or one that overflowed; it compares the words themselves, so
  // their length does not matter.
  for (KeywordId id = 0; id < size(); ++id) {
    if (decides(id)) return id;
  }
  return found;
}

// Compares the option exactly, dashes and case included: "--name" is found, "--Name" is not. Rows
// without an option are skipped, so that an empty option finds nothing instead of the first such
// row.
KeywordId ControlKind::FindOption(std::string_view option) const {
  for (KeywordId id = 0; id < size(); ++id) {
    if (!rows[id].option.empty() && rows[id].option == option) return id;
  }
  return kNoKeyword;
}

// Gives the first row of that sort where several have it: Download and not Upload for kDirectory,
// Barricade and not MenuName for kWords, and the "Renum Max" row for kRenum.
KeywordId ControlKind::FindTakes(Takes takes) const {
  for (KeywordId id = 0; id < size(); ++id) {
    if (rows[id].takes == takes) return id;
  }
  return kNoKeyword;
}

// The reference is to a constant that lasts as long as the program, so callers may keep it.
const ControlKind& FileAreas(Dialect dialect) {
  return dialect == Dialect::kMaximus2 ? kFileAreas2 : kFileAreas3;
}

const ControlKind& MessageAreas() { return kMessageAreas; }

// The dialect counts for file areas alone; with kMessage it is passed over, Maximus 2 included.
const ControlKind& KindOf(AreaKind kind, Dialect dialect) {
  return kind == AreaKind::kMessage ? kMessageAreas : FileAreas(dialect);
}

// The view is of a string literal in the tables, so it stays valid after the call.
std::string_view HeaderWordOf(AreaKind kind, Dialect dialect) {
  return KindOf(kind, dialect).header().word;
}

}  // namespace varnock
