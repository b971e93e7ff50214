/*
 * Reads the Style and Path lines of a message area the way Maximus does and works out what it
 * keeps from them. StyleOf feeds a scanned block's Style lines, in order, to one StyleReading,
 * which gathers a set of bits and the latest format; Applied then decides word by word what takes
 * effect. The format also decides how a path ends, so StoredMessagePath asks FormatOf before it
 * touches the slash. Row ids come from MessageRows, looked up once and shared.
 */
#include "areas/message_style.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "base/text.h"

namespace varnock {
namespace {

struct Spelling {
  std::string_view first;
  std::string_view other;  // empty for none
};

// Indexed by StyleWord.
constexpr std::array<Spelling, kStyleWordCount> kSpellings = {{
    {"Squish", ""},
    {"*.MSG", "Sdm"},
    {"Pvt", "Private"},
    {"Pub", "Public"},
    {"ReadOnly", ""},
    {"HiBit", "HighBit"},
    {"Net", "Matrix"},
    {"Echo", "EchoMail"},
    {"Conf", "Conference"},
    {"Loc", "Local"},
    {"Anon", "Anonymous"},
    {"NoNameKludge", ""},
    {"RealName", ""},
    {"Alias", ""},
    {"Audit", ""},
    {"Hidden", ""},
    {"Attach", ""},
    {"NoMailCheck", ""},
}};

// Kinds returns the words in this order, not in the order they were typed.
constexpr StyleWord kKindWords[] = {StyleWord::kNet, StyleWord::kEcho, StyleWord::kConf};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

KeywordId Row(std::string_view word, std::string_view qualifier = {}) {
  return MessageAreas().Find(word, qualifier);
}

}  // namespace

std::optional<StyleWord> FindStyleWord(std::string_view word) {
  for (size_t at = 0; at < kSpellings.size(); ++at) {
    const Spelling& spelling = kSpellings[at];
    // Without the test for an empty second spelling, an empty word would match Squish, the first
    // row that has none.
    if (EqualsIgnoringCase(word, spelling.first) ||
        (!spelling.other.empty() && EqualsIgnoringCase(word, spelling.other))) {
      return static_cast<StyleWord>(at);
    }
  }
  return std::nullopt;
}

std::string_view StyleWordName(StyleWord word) {
  return kSpellings[static_cast<size_t>(word)].first;
}

namespace {

// The word of value that begins at or after at (empty at the end), at
// moved past it.
std::string_view NextWord(std::string_view value, size_t& at) {
  while (at < value.size() && IsBlank(value[at])) ++at;
  const size_t begin = at;
  while (at < value.size() && !IsBlank(value[at])) ++at;
  return value.substr(begin, at - begin);
}

}  // namespace

// The words are views into value, so its text must outlive them.
std::vector<std::string_view> SplitWords(std::string_view value) {
  std::vector<std::string_view> words;
  size_t at = 0;
  for (std::string_view word = NextWord(value, at); !word.empty(); word = NextWord(value, at)) {
    words.push_back(word);
  }
  return words;
}

uint32_t StyleReading::AddLine(std::string_view value) {
  // A value given may hold a comment, which Maximus does not read.
  const std::string_view read = value.substr(0, FindAnyOf(value, ";%"));
  uint32_t line = 0;
  size_t at = 0;
  // Unknown words use up a place too, since continue still advances count. "Pvt Foo Echo" takes
  // three of the fifteen and yields bits 2 and 7, that is 132.
  for (size_t count = 0; count < kStyleLineWords; ++count) {
    const std::string_view text = NextWord(read, at);
    if (text.empty()) break;
    const std::optional<StyleWord> word = FindStyleWord(text);
    if (!word) continue;
    line |= 1u << static_cast<unsigned>(*word);
    // The set of bits cannot tell which format came last, so format_ records it apart. It persists
    // between calls: a later line naming a format overrides an earlier one, and a line naming none
    // leaves it alone.
    if (*word == StyleWord::kSquish) format_ = MessageFormat::kSquish;
    if (*word == StyleWord::kMsg) format_ = MessageFormat::kMsg;
  }
  given_ |= line;
  return line;
}

size_t StyleReading::KindCount() const {
  return static_cast<size_t>(std::count_if(std::begin(kKindWords), std::end(kKindWords),
                                           [this](StyleWord word) { return Given(word); }));
}

std::vector<StyleWord> StyleReading::Kinds() const {
  std::vector<StyleWord> kinds;
  for (const StyleWord word : kKindWords) {
    if (Given(word)) kinds.push_back(word);
  }
  return kinds;
}

bool StyleReading::Applied(StyleWord word) const {
  switch (word) {
    case StyleWord::kSquish:
      return format_ == MessageFormat::kSquish;
    case StyleWord::kMsg:
      return format_ == MessageFormat::kMsg;
    case StyleWord::kPub:
      // Pvt alone turns Pub off, but when both are given both apply.
      return Given(StyleWord::kPub) || !Given(StyleWord::kPvt);
    case StyleWord::kNet:
    case StyleWord::kEcho:
    case StyleWord::kConf:
      // The count spans the lines added so far, so Net on one line and Echo on another cancel each
      // other as they would on one.
      return Given(word) && KindCount() == 1;
    case StyleWord::kAudit:
    case StyleWord::kAttach:
      return Given(word) && format_ == MessageFormat::kSquish;
    default:
      return Given(word);
  }
}

std::vector<std::string_view> StyleReading::AppliedWords() const {
  std::vector<std::string_view> words;
  words.push_back(
      StyleWordName(format_ == MessageFormat::kSquish ? StyleWord::kSquish : StyleWord::kMsg));
  // Starts after the two format words, as the one in force was pushed above.
  for (size_t at = static_cast<size_t>(StyleWord::kPvt); at < kStyleWordCount; ++at) {
    const auto word = static_cast<StyleWord>(at);
    if (Applied(word)) words.push_back(StyleWordName(word));
  }
  return words;
}

const MessageRowIds& MessageRows() {
  // The initializers are positional and must follow the field order of MessageRowIds.
  static const MessageRowIds ids = {
      Row("ACS"),          Row("Style"),         Row("Path"),  Row("Tag"),        Row("Origin"),
      Row("Renum", "Max"), Row("Renum", "Days"), Row("Renum"), Row("AttachPath"), Row("Owner"),
  };
  return ids;
}

StyleReading StyleOf(const ScannedBlock& block) {
  StyleReading style;
  for (const BlockValue& line : block.LinesOf(MessageRows().style)) style.AddLine(line.text);
  return style;
}

MessageFormat FormatOf(const ScannedBlock& block) { return StyleOf(block).format(); }

MessageFormat FormatOf(const ScannedBlock& block, const AreaChanges& changes) {
  const std::optional<std::string>& style = changes[MessageRows().style];
  // A value that is present but empty still replaces the block's lines, and reads as the default,
  // Squish.
  if (!style) return FormatOf(block);
  StyleReading reading;
  reading.AddLine(*style);
  return reading.format();
}

std::vector<std::string_view> AppliedStyle(const ScannedBlock& block) {
  return StyleOf(block).AppliedWords();
}

std::string StoredMessagePath(std::string_view value, MessageFormat format) {
  if (value.empty()) return {};
  size_t begin = 0;
  while (begin < value.size() && IsBlank(value[begin])) ++begin;
  value.remove_prefix(begin);
  // Trailing blanks go, tabs stay: up to the last tab of the trailing run.
  size_t end = value.size();
  while (end > 0 && IsBlank(value[end - 1])) --end;
  const size_t tab = value.find_last_of('\t');
  // Only a tab at or past end lies in the trailing run; one inside the path changes nothing. For
  // "msgs/a", blank, tab, blank, end goes from 6 to 8, so the tab stays and the last blank goes.
  if (tab != std::string_view::npos && tab >= end) end = tab + 1;
  std::string path(value.substr(0, end));
  if (format == MessageFormat::kSquish) {
    // Just one slash is removed: "base//" becomes "base/", and "/" becomes empty.
    if (!path.empty() && path.back() == '/') path.pop_back();
  } else if (path.empty() || path.back() != '/') {
    path += '/';
  }
  return path;
}

std::string StoredMessagePath(const ScannedBlock& block) {
  const std::vector<BlockValue>& lines = block.LinesOf(MessageRows().path);
  if (lines.empty()) return {};
  const BlockValue& line = lines.back();
  const MessageFormat format = FormatOf(block);
  // The scanner trims a value of only blanks to empty text, so the other overload could not tell
  // it from a bare keyword. The offsets still show the blanks.
  if (line.text.empty()) {
    // Blanks after the keyword, as far as Maximus reads the line.
    const bool blanks = line.read_end > line.word.end;
    return blanks && format == MessageFormat::kMsg ? "/" : "";
  }
  return StoredMessagePath(line.text, format);
}

}  // namespace varnock
