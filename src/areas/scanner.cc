#include "areas/scanner.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <utility>

#include "base/fatal_error.h"
#include "base/text.h"
#include "base/word_key.h"

namespace varnock {
namespace {

// The buffer starts small, for the many small files, and grows while
// reads fill it.
constexpr size_t kFirstBufferSize = 4 * 1024;
constexpr size_t kBufferSize = 64 * 1024;
// Bytes after a line's kept bytes that the eight-at-a-time reading may
// load: zero past the bytes read.
constexpr size_t kPadding = 8;
constexpr char kCtrlZ = '\x1A';

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool BeginsComment(char c) { return c == ';' || c == '%'; }
bool IsPunctuation(char c) {
  return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') ||
         (c >= '{' && c <= '~');
}

// The eight bytes at text as one number, the first in its lowest bits.
uint64_t Load8(const char* text) {
  if constexpr (std::endian::native == std::endian::little) {
    uint64_t word;
    std::memcpy(&word, text, sizeof word);
    return word;
  } else {
    uint64_t word = 0;
    for (int at = 7; at >= 0; --at) word = word << 8 | static_cast<uint8_t>(text[at]);
    return word;
  }
}

// The top bit of each blank or tab of word, exact up to the lowest one.
uint64_t BlankBytes(uint64_t word) {
  return ZeroBytes(word ^ (kEachByte * ' ')) | ZeroBytes(word ^ (kEachByte * '\t'));
}

// How many bytes come below the lowest one marked in mask (8 for none).
size_t MarkedAt(uint64_t mask) { return static_cast<size_t>(std::countr_zero(mask)) / 8; }

// The top bit of each byte of word that is neither a blank nor a tab.
uint64_t OtherThanBlankBytes(uint64_t word) {
  return NonZeroBytes(word ^ (kEachByte * ' ')) & NonZeroBytes(word ^ (kEachByte * '\t'));
}

// The top bit of each ";" or "%" of word, exact up to the lowest one.
uint64_t CommentBytes(uint64_t word) {
  return ZeroBytes(word ^ (kEachByte * ';')) | ZeroBytes(word ^ (kEachByte * '%'));
}

// The first at or after at of the bytes that marks marks (up to bound),
// eight at a time: bound where none is.
template <uint64_t (*marks)(uint64_t)>
size_t FindMarked(const char* text, size_t at, size_t bound) {
  for (; at < bound; at += 8) {
    if (const uint64_t marked = marks(Load8(text + at)); marked != 0) {
      return std::min(at + MarkedAt(marked), bound);
    }
  }
  return bound;
}

// The reading of one statement from a line's head: the ranges as offsets
// from the line's first byte. The text is padded: at least eight bytes
// after it may be read, and none of them is a blank, a tab or a comment.
class StatementReader {
 public:
  StatementReader(const char* padded, size_t size, bool in_block)
      : text_(padded), size_(size), in_block_(in_block) {}

  // Where the text stops being read: inside a block at a ";" or "%".
  size_t Stop(size_t from) const {
    if (!in_block_) return size_;
    return FindMarked<CommentBytes>(text_, from, size_);
  }

  size_t SkipBlanks(size_t at) const {
    // Mostly one blank or none: the byte itself first.
    if (at < size_ && !IsBlank(text_[at])) return at;
    if (at + 1 < size_ && !IsBlank(text_[at + 1])) return at + 1;
    return FindMarked<OtherThanBlankBytes>(text_, at, size_);
  }
  size_t SkipWord(size_t at, size_t stop) const { return FindMarked<BlankBytes>(text_, at, stop); }

 private:
  const char* text_;
  size_t size_;
  bool in_block_;
};

ByteRange At(uint64_t base, size_t begin, size_t end) { return {base + begin, base + end}; }

}  // namespace

namespace {

// The text of range in kept, the first bytes of a line that begins at
// begin: shorter than range where it runs past them.
std::string_view TextIn(std::string_view kept, uint64_t begin, ByteRange range) {
  const uint64_t kept_end = begin + kept.size();
  if (range.begin >= kept_end || range.begin < begin) return {};
  return kept.substr(range.begin - begin, std::min(range.end, kept_end) - range.begin);
}

// The area name a header's value gives: its first word.
std::string_view NameIn(std::string_view value) {
  return value.substr(0, std::min(value.find(' '), value.find('\t')));
}

}  // namespace

std::string_view ScannedLine::Text(ByteRange range) const {
  return TextIn(head, bytes.begin, range);
}

std::string_view HeaderName(const ScannedLine& header) { return NameIn(header.Text(header.value)); }

std::string StoredText(const KeywordRow& row, const BlockValue& line) {
  std::string text;
  AppendStoredText(text, row, line);
  return text;
}

void AppendStoredText(std::string& out, const KeywordRow& row, const BlockValue& line) {
  out += line.text;
  if (row.takes != Takes::kDirectory) return;
  const bool blanks_only = line.text.empty() && line.read_end > line.word.end;
  if (blanks_only || (!line.text.empty() && line.text.back() != '/')) out += '/';
}

const std::vector<BlockValue>& ScannedBlock::LinesOf(KeywordId keyword) const {
  static const std::vector<BlockValue> kNone;
  return keyword < lines.size() ? lines[keyword] : kNone;
}

namespace {

// The class of a line whose first word is word, by the rows themselves.
LineClass ClassOfWord(std::string_view word, AreaKind area_kind) {
  if (EqualsIgnoringCase(word, kEndWord)) return LineClass::kAreaEnd;
  for (const Dialect dialect : {Dialect::kMaximus3, Dialect::kMaximus2}) {
    const ControlKind& kind = KindOf(area_kind, dialect);
    if (const KeywordId id = kind.Find(word); id != kNoKeyword) return kind[id].line_class;
  }
  return LineClass::kOther;
}

// The first word of text and its key: up to the first blank or tab, of at
// most kListedClassBytes bytes (a longer word has a size beyond that).
struct FirstWord {
  size_t size = 0;
  WordKey key;
};

FirstWord FirstWordOf(std::string_view text) {
  uint64_t low;
  uint64_t high;
  if (text.size() >= 16) {
    low = Load8(text.data());
    high = Load8(text.data() + 8);
  } else if (text.size() >= 8) {
    low = Load8(text.data());
    high = LoadBytes(text.data() + 8, text.size() - 8);
  } else {
    low = LoadBytes(text.data(), text.size());
    high = 0;
  }
  // Past the end of a shorter text the bytes are 0: no blank, and the size
  // is bounded by the text's below.
  const uint64_t low_blanks = BlankBytes(low);
  const uint64_t high_blanks = BlankBytes(high);
  size_t size = low_blanks != 0 ? MarkedAt(low_blanks) : 8 + MarkedAt(high_blanks);
  if (size == 16 && text.size() > 16) size = 17;  // longer than any keyword
  size = std::min(size, text.size());
  // Only the word's own bytes, the rest zero.
  if (size < 8) {
    low &= (uint64_t{1} << (8 * size)) - 1;
    high = 0;
  } else if (size < 16) {
    high &= (uint64_t{1} << (8 * (size - 8))) - 1;
  }
  return {size, {UpperBytes(low), UpperBytes(high)}};
}

// Every word that ListedClassOf gives a class other than kOther (the rows'
// words and aliases of both dialects, and "End"), each with that class,
// found by its length and first letter: a word of another length or first
// letter is none of them.
class ListedWords {
 public:
  explicit ListedWords(AreaKind area_kind) : kind_(area_kind) {
    for (Slot& slot : slots_) slot.fill(Entry{});
    Add(kEndWord, area_kind);
    for (const Dialect dialect : {Dialect::kMaximus3, Dialect::kMaximus2}) {
      for (const KeywordRow& row : KindOf(area_kind, dialect).rows) {
        Add(row.word, area_kind);
        if (!row.alias.empty()) Add(row.alias, area_kind);
      }
    }
  }

  // The class of a line whose first word text begins with; kOther also
  // for a word longer than kMaxLength (no keyword is as long).
  LineClass ClassOf(std::string_view text) const {
    const FirstWord word = FirstWordOf(text);
    if (overflow_) return ClassOfWord(text.substr(0, text.find_first_of(" \t")), kind_);
    if (word.size == 0 || word.size > kMaxLength) return LineClass::kOther;
    for (const Entry& entry : slots_[SlotOf(word.size, text[0])]) {
      if (entry.line_class == LineClass::kOther) break;
      if (entry.key == word.key) return entry.line_class;
    }
    return LineClass::kOther;
  }

 private:
  static constexpr size_t kMaxLength = 15;
  static constexpr size_t kLetters = 32;
  static constexpr size_t kSlotWords = 4;
  struct Entry {
    WordKey key;
    LineClass line_class = LineClass::kOther;  // kOther: the slot's end
  };
  using Slot = std::array<Entry, kSlotWords>;

  static size_t SlotOf(size_t size, char first) {
    return size * kLetters + static_cast<uint8_t>(AsciiUpper(first)) % kLetters;
  }

  void Add(std::string_view word, AreaKind area_kind) {
    const LineClass line_class = ClassOfWord(word, area_kind);
    if (word.empty() || line_class == LineClass::kOther) return;
    if (word.size() > kMaxLength) {
      overflow_ = true;
      return;
    }
    const WordKey key = FirstWordOf(word).key;
    for (Entry& entry : slots_[SlotOf(word.size(), word[0])]) {
      if (entry.line_class != LineClass::kOther && entry.key == key) return;
      if (entry.line_class == LineClass::kOther) {
        entry = {key, line_class};
        return;
      }
    }
    overflow_ = true;  // a full slot: ClassOf asks the rows
  }

  std::array<Slot, (kMaxLength + 1) * kLetters> slots_;
  AreaKind kind_;
  bool overflow_ = false;
};

}  // namespace

LineClass ListedClassOf(std::string_view text, AreaKind area_kind) {
  static const std::array<ListedWords, 2> kWords = {ListedWords(AreaKind::kFile),
                                                    ListedWords(AreaKind::kMessage)};
  size_t at = 0;
  while (at < text.size() && IsBlank(text[at])) ++at;
  if (at < text.size() && BeginsComment(text[at])) return LineClass::kComment;
  return kWords[area_kind == AreaKind::kMessage].ClassOf(text.substr(at));
}

// The reading of lines from the buffer, and what the lines so far leave
// open: a block, divisions.
struct Scanner::State {
  ReadFn read;
  BlockFn on_block;
  ScanOptions options;
  std::unique_ptr<char[]> buffer;
  size_t capacity = 0;
  size_t pos = 0;
  size_t end = 0;
  bool eof = false;
  uint64_t offset = 0;  // of the next byte not yet taken
  long number = 0;
  // A CR at the end of the bytes read so far: it belongs to the line's
  // end if an LF follows.
  bool held_cr = false;
  uint64_t length = 0;    // of the line being read
  bool line_nul = false;  // a NUL among its bytes
  // Where in the buffer the next NUL and Ctrl-Z are (NextInBuffer).
  static constexpr size_t kUnknown = SIZE_MAX;
  size_t nul_at = kUnknown;
  size_t ctrl_z_at = kUnknown;
  // The dialect the file is read in: that asked for, until the first
  // header gives its own.
  Dialect file_dialect = Dialect::kMaximus3;
  bool dialect_known = false;
  // The offset of the file's first Ctrl-Z, once seen; for Maximus 2
  // (ctrl_z_seen) reading stops there.
  std::optional<uint64_t> first_ctrl_z;
  bool ctrl_z_seen = false;

  bool in_block = false;
  uint64_t block_end = 0;  // after the open block's last line read
  Dialect block_dialect = Dialect::kMaximus3;
  AreaKind block_kind = AreaKind::kFile;
  // The kind of the file: as asked, or that of its first header or
  // division line.
  std::optional<AreaKind> kind;
  ScannedBlock block;  // filled only with an on_block
  // Texts of the last block's values, for the next block's: their room is
  // taken again instead of allocated afresh.
  static constexpr size_t kSpareTexts = 64;
  std::vector<std::string> spare_texts;
  std::string division;
  long depth = 0;            // open divisions
  std::vector<size_t> cuts;  // division's size before each name it holds

  // The line being read: its first bytes (as many as kScanHeadBytes), in
  // the buffer where the whole line is there, else in carry. At least
  // kPadding bytes after them may be read.
  const char* kept = nullptr;
  size_t kept_size = 0;
  std::unique_ptr<char[]> carry;
  size_t carry_size = 0;
  // Run: only the first two of a line's words after the first are found,
  // as much as the scanner itself reads.
  bool lean = false;

  bool Step(ScannedLine& line);
  bool Fill();
  size_t NextInBuffer(char c, size_t& at, size_t from);
  bool ReadInBuffer(ScannedLine& line);
  std::string_view TextOf(const ScannedLine& line, ByteRange range) const;
  std::string_view HeaderNameOf(const ScannedLine& header) const;
  const char* Find(char c, size_t& at, const char* bytes, size_t count);
  bool ReadLine(ScannedLine& line);
  void LookForCtrlZ(const char* bytes, size_t count, uint64_t at);
  void Take(const char* bytes, size_t count, ScannedLine& line);
  void EndLine(ScanEnd how, ScannedLine& line);
  void Read(ScannedLine& line) const;
  void Classify(ScannedLine& line) const;
  void ClassifyTopLevel(ScannedLine& line, std::string_view word, std::string_view first_arg) const;
  BlockValue ValueOf(const ScannedLine& line);
  void Place(const ScannedLine& line);
  void Open(const ScannedLine& line);
  void ClearBlock();
  void Close(uint64_t end_offset);
  void StartAt(const ScanPoint& point);
  void BeginDivision(std::string_view name);
  void EndDivision();
};

bool Scanner::State::Fill() {
  if (eof) return false;
  if (capacity == 0 || (end == capacity && capacity < kBufferSize)) {
    capacity = capacity == 0 ? kFirstBufferSize : kBufferSize;
    buffer = std::make_unique_for_overwrite<char[]>(capacity + kPadding);
  }
  pos = 0;
  end = std::min(read(buffer.get(), capacity), capacity);
  std::memset(buffer.get() + end, 0, kPadding);
  eof = end == 0;
  nul_at = ctrl_z_at = kUnknown;
  return !eof;
}

// The first byte c at or after from in the buffer (end for none), looked
// for once and kept in at until the reading passes it: a search of the
// whole buffer instead of one for each line.
size_t Scanner::State::NextInBuffer(char c, size_t& at, size_t from) {
  if (at == kUnknown || at < from) {
    const void* found = std::memchr(buffer.get() + from, c, end - from);
    at = found != nullptr ? static_cast<size_t>(static_cast<const char*>(found) - buffer.get())
                          : end;
  }
  return at;
}

// The first byte c of the count bytes at bytes, which are the buffer's
// or another's; nullptr for none.
const char* Scanner::State::Find(char c, size_t& at, const char* bytes, size_t count) {
  const char* const start = buffer.get();
  if (bytes < start || bytes >= start + end) {
    return static_cast<const char*>(std::memchr(bytes, c, count));
  }
  const size_t next = NextInBuffer(c, at, static_cast<size_t>(bytes - start));
  return next < static_cast<size_t>(bytes - start) + count ? start + next : nullptr;
}

// Notes the file's first Ctrl-Z if it is among the count bytes at bytes,
// the first of which is the file's byte at: Maximus 2 stops reading there.
void Scanner::State::LookForCtrlZ(const char* bytes, size_t count, uint64_t at) {
  if (first_ctrl_z) return;
  const char* found = Find(kCtrlZ, ctrl_z_at, bytes, count);
  if (found == nullptr) return;
  first_ctrl_z = at + static_cast<uint64_t>(found - bytes);
  ctrl_z_seen = file_dialect == Dialect::kMaximus2;
}

void Scanner::State::Take(const char* bytes, size_t count, ScannedLine& line) {
  if (carry_size < kScanHeadBytes) {
    const size_t room = std::min(count, kScanHeadBytes - carry_size);
    std::memcpy(carry.get() + carry_size, bytes, room);
    carry_size += room;
  }
  if (!line_nul) line_nul = Find('\0', nul_at, bytes, count) != nullptr;
  LookForCtrlZ(bytes, count, line.bytes.begin + length);
  length += count;
}

void Scanner::State::EndLine(ScanEnd how, ScannedLine& line) {
  line.end = how;
  line.bytes.end = line.bytes.begin + length;
  line.next = offset;
  kept = carry.get();
  kept_size = carry_size;
  std::memset(carry.get() + carry_size, 0, kPadding);
}

// A line that ends inside the buffer, read where it stands; false for one
// that runs past the buffer's end.
bool Scanner::State::ReadInBuffer(ScannedLine& line) {
  if (held_cr || pos >= end) return false;
  const char* start = buffer.get() + pos;
  const auto* lf = static_cast<const char*>(std::memchr(start, '\n', end - pos));
  if (lf == nullptr) return false;
  const size_t taken = static_cast<size_t>(lf - start);
  const bool cr = taken > 0 && start[taken - 1] == '\r';
  line.bytes = {offset, offset + taken - cr};
  length = taken - cr;
  line_nul = Find('\0', nul_at, start, length) != nullptr;
  LookForCtrlZ(start, length, offset);
  pos += taken + 1;
  offset += taken + 1;
  line.end = cr ? ScanEnd::kCrLf : ScanEnd::kLf;
  line.next = offset;
  kept = start;
  kept_size = std::min<size_t>(length, kScanHeadBytes);
  return true;
}

bool Scanner::State::ReadLine(ScannedLine& line) {
  if (pos >= end && !held_cr) Fill();
  if (ReadInBuffer(line)) return true;
  if (!carry) carry = std::make_unique_for_overwrite<char[]>(kScanHeadBytes + kPadding);
  carry_size = 0;
  line_nul = false;
  line.bytes.begin = offset;
  length = 0;
  bool any = false;
  static constexpr char kCr = '\r';
  while (pos < end || Fill()) {
    any = true;
    const char* start = buffer.get() + pos;
    if (held_cr) {
      held_cr = false;
      ++offset;
      if (*start == '\n') {
        ++pos, ++offset;
        EndLine(ScanEnd::kCrLf, line);
        return true;
      }
      Take(&kCr, 1, line);
    }
    const size_t count = end - pos;
    const auto* lf = static_cast<const char*>(std::memchr(start, '\n', count));
    const size_t taken = lf ? static_cast<size_t>(lf - start) : count;
    const bool cr = taken > 0 && start[taken - 1] == '\r';
    Take(start, taken - cr, line);
    pos += taken + (lf != nullptr);
    offset += taken + (lf != nullptr);
    if (lf) {
      EndLine(cr ? ScanEnd::kCrLf : ScanEnd::kLf, line);
      return true;
    }
    held_cr = cr;
    if (cr) --offset;  // counted when it is taken
  }
  if (held_cr) {
    held_cr = false;
    ++offset;
    Take(&kCr, 1, line);
  }
  if (!any) return false;
  EndLine(ScanEnd::kNone, line);
  return true;
}

std::string_view Scanner::State::TextOf(const ScannedLine& line, ByteRange range) const {
  return TextIn({kept, kept_size}, line.bytes.begin, range);
}

std::string_view Scanner::State::HeaderNameOf(const ScannedLine& header) const {
  return NameIn(TextOf(header, header.value));
}

// The ranges of the line's statement: its first piece, up to a NUL (and for
// Maximus 2 the first Ctrl-Z), inside a block up to a comment.
void Scanner::State::Read(ScannedLine& line) const {
  const uint64_t base = line.bytes.begin;
  line.in_block = in_block;
  line.args.clear();
  line.comment_glued = false;
  const size_t piece = in_block ? kBlockPiece : kTopPiece;
  size_t limit = static_cast<size_t>(std::min<uint64_t>(line.length(), piece));
  line.stop = line.length() > piece ? ReadStop::kPiece : ReadStop::kLineEnd;
  if (line_nul) {
    if (const void* nul = std::memchr(kept, '\0', limit)) {
      limit = static_cast<size_t>(static_cast<const char*>(nul) - kept);
      line.stop = ReadStop::kNul;
    }
  }
  if (ctrl_z_seen && *first_ctrl_z < base + limit) {
    limit = *first_ctrl_z > base ? static_cast<size_t>(*first_ctrl_z - base) : 0;
    line.stop = ReadStop::kCtrlZ;
  }
  const StatementReader reader(kept, limit, in_block);
  const size_t word_begin = reader.SkipBlanks(0);
  line.indent = At(base, 0, word_begin);
  const size_t stop = reader.Stop(word_begin);
  if (stop < limit) line.stop = ReadStop::kComment;
  const size_t word_end = reader.SkipWord(word_begin, stop);
  line.word = At(base, word_begin, word_end);
  line.comment_glued = stop < limit && stop > word_begin && !IsBlank(kept[stop - 1]);
  const size_t value_begin = std::min(reader.SkipBlanks(word_end), stop);
  size_t value_end = stop;
  while (value_end > value_begin && IsBlank(kept[value_end - 1])) --value_end;
  const ByteRange value = At(base, value_begin, value_end);
  line.value = value;
  line.stored = value;
  line.read_end = base + stop;
  // Lean, only the words the scanner reads: a keyword's qualifier and its
  // value, in a block of a kind with qualified rows.
  const bool qualified = in_block && KindOf(block_kind, block_dialect).qualified;
  const size_t most = !lean ? SIZE_MAX : qualified ? 2 : 0;
  for (size_t at = reader.SkipBlanks(value_begin); at < stop && line.args.size() < most;
       at = reader.SkipBlanks(at)) {
    const size_t word = reader.SkipWord(at, stop);
    line.args.push_back(At(base, at, word));
    at = word;
  }
}

void Scanner::State::Classify(ScannedLine& line) const {
  line.dialect = in_block ? block_dialect : Dialect::kMaximus3;
  line.area_kind = in_block ? block_kind : kind.value_or(AreaKind::kFile);
  line.keyword = kNoKeyword;
  if (ctrl_z_seen && *first_ctrl_z < line.bytes.begin) {
    line.line_class = ScanClass::kPastEnd;
    return;
  }
  const std::string_view word = TextOf(line, line.word);
  const char first = word.empty() ? '\0' : word.front();
  if (word.empty()) {
    const bool comment = line.stop == ReadStop::kComment && line.read_end == line.word.begin;
    line.line_class = comment ? ScanClass::kComment : ScanClass::kEmpty;
    return;
  }
  if (!in_block && IsPunctuation(first)) {
    // A comment has no word or value, as one in a block has none.
    line.line_class = ScanClass::kComment;
    const ByteRange none = {line.word.begin, line.word.begin};
    line.word = none;
    line.value = none;
    line.stored = none;
    line.args.clear();
    return;
  }
  const std::string_view first_arg =
      line.args.empty() ? std::string_view() : TextOf(line, line.args[0]);
  if (in_block) {
    line.keyword = KindOf(block_kind, block_dialect).Find(word, first_arg);
    if (EqualsIgnoringCase(word, kEndWord)) {
      line.line_class = ScanClass::kEnd;
    } else if (line.keyword == kNameKeyword || line.keyword == kNoKeyword) {
      // A header inside an open block is an unknown statement.
      line.keyword = kNoKeyword;
      line.line_class = ScanClass::kOther;
    } else {
      line.line_class = ScanClass::kKeyword;
    }
  } else {
    ClassifyTopLevel(line, word, first_arg);
  }
  if (line.keyword == kNoKeyword || line.line_class != ScanClass::kKeyword) return;
  const KeywordRow& row = KindOf(line.area_kind, line.dialect)[line.keyword];
  // The ranges are worked out apart and stored once: a range read back
  // right after its halves were written stalls the processor.
  uint64_t value_begin = line.value.begin;
  const uint64_t value_end = line.value.end;
  // The value of a row with a qualifier ("Renum Max N") follows it.
  if (!row.qualifier.empty()) {
    const uint64_t after = line.args.size() > 1 ? line.args[1].begin : value_end;
    value_begin =
        line.args.size() < 2 ? value_end : std::max(value_begin, std::min(after, value_end));
  }
  // What Maximus stores of the value: some keywords keep its trailing
  // blanks and tabs, a path keeps its tabs.
  uint64_t stored_end = value_end;
  if (row.keeps_blanks) {
    stored_end = line.read_end;
  } else if (row.takes == Takes::kDirectory || row.takes == Takes::kMessagePath) {
    const std::string_view rest = TextOf(line, {value_end, line.read_end});
    const size_t tab = rest.find_last_of('\t');
    if (tab != std::string_view::npos) stored_end = value_end + tab + 1;
  }
  line.value = {value_begin, value_end};
  line.stored = {value_begin, std::max(stored_end, value_begin)};
}

// A line outside a block: a header or a division line of the file's kind
// (of either kind while it is not yet known), else an unknown statement,
// with the keyword it would be inside a block.
void Scanner::State::ClassifyTopLevel(ScannedLine& line, std::string_view word,
                                      std::string_view first_arg) const {
  line.line_class = ScanClass::kOther;
  for (const AreaKind each : {AreaKind::kFile, AreaKind::kMessage}) {
    if (kind && *kind != each) continue;
    const ControlKind& three = KindOf(each, Dialect::kMaximus3);
    const bool opens = EqualsIgnoringCase(word, three.division_begin);
    const bool closes = EqualsIgnoringCase(word, three.division_end);
    const bool header =
        three.Find(word) == kNameKeyword ||
        (each == AreaKind::kFile && FileAreas(Dialect::kMaximus2).Find(word) == kNameKeyword);
    if (!opens && !closes && !header) continue;
    line.area_kind = each;
    line.line_class = opens    ? ScanClass::kDivisionBegin
                      : closes ? ScanClass::kDivisionEnd
                               : ScanClass::kHeader;
    if (header) {
      line.keyword = kNameKeyword;
      if (three.Find(word) != kNameKeyword) line.dialect = Dialect::kMaximus2;
    }
    return;
  }
  const ControlKind& three = KindOf(line.area_kind, Dialect::kMaximus3);
  if (const KeywordId id = three.Find(word, first_arg); id != kNoKeyword) {
    line.keyword = id;
  } else if (line.area_kind == AreaKind::kFile) {
    if (const KeywordId old = FileAreas(Dialect::kMaximus2).Find(word); old != kNoKeyword) {
      line.keyword = old;
      line.dialect = Dialect::kMaximus2;
    }
  }
}

BlockValue Scanner::State::ValueOf(const ScannedLine& line) {
  std::string text;
  if (!spare_texts.empty()) {
    text = std::move(spare_texts.back());
    spare_texts.pop_back();
  }
  text.assign(TextOf(line, line.stored));
  return {line.number, line.bytes,    line.indent, line.word,      line.value,
          line.stored, line.read_end, line.end,    std::move(text)};
}

void Scanner::State::Open(const ScannedLine& line) {
  in_block = true;
  block_end = line.next;
  block_dialect = line.dialect;
  block_kind = line.area_kind;
  if (!on_block) return;
  ClearBlock();
  block.dialect = line.dialect;
  block.area_kind = line.area_kind;
  block.header_line = line.number;
  block.bytes.begin = line.bytes.begin;
  block.division = division;
  block.name = HeaderNameOf(line);
  block.header = ValueOf(line);
  block.header.text.assign(TextOf(line, line.value));
  block.last_line = line.number;
  block.lines.resize(KindOf(line.area_kind, line.dialect).size());
}

// Empties the block for the next one, keeping what its vectors and texts
// hold room for, so that a scan of many blocks does not allocate afresh for
// each.
void Scanner::State::ClearBlock() {
  block.end_line = 0;
  block.bytes = {};
  block.division.clear();
  block.name.clear();
  // The values' texts are kept for the next block's values (those the
  // block's taker left).
  for (std::vector<BlockValue>& values : block.lines) {
    for (BlockValue& value : values) {
      if (value.text.capacity() > std::string().capacity() && spare_texts.size() < kSpareTexts) {
        spare_texts.push_back(std::move(value.text));
      }
    }
    values.clear();
  }
}

void Scanner::State::Close(uint64_t end_offset) {
  if (!in_block) return;
  in_block = false;
  if (!on_block) return;
  block.bytes.end = end_offset;
  on_block(block);
}

void Scanner::State::BeginDivision(std::string_view name) {
  ++depth;
  if (division.size() >= kScanHeadBytes) return;
  cuts.push_back(division.size());
  if (!division.empty()) division += '.';
  division += name;
}

void Scanner::State::EndDivision() {
  if (depth == 0) return;
  if (cuts.size() == static_cast<size_t>(depth)) {
    division.resize(cuts.back());
    cuts.pop_back();
  }
  --depth;
}

void Scanner::State::Place(const ScannedLine& line) {
  const bool top = !in_block && (line.line_class == ScanClass::kHeader ||
                                 line.line_class == ScanClass::kDivisionBegin ||
                                 line.line_class == ScanClass::kDivisionEnd);
  if (top && !kind) kind = line.area_kind;
  if (line.line_class == ScanClass::kHeader && !in_block && !dialect_known) {
    dialect_known = true;
    file_dialect = line.dialect;
  }
  if (line.line_class == ScanClass::kHeader) return Open(line);
  if (in_block) {
    if (line.line_class != ScanClass::kPastEnd) block_end = line.next;
    if (on_block && line.line_class != ScanClass::kPastEnd) {
      block.last_line = line.number;
      if (line.line_class == ScanClass::kKeyword && options.block_lines) {
        block.lines[line.keyword].push_back(ValueOf(line));
      }
      if (line.line_class == ScanClass::kEnd) block.end_line = line.number;
    }
    if (line.line_class == ScanClass::kEnd) Close(line.next);
    return;
  }
  if (line.line_class == ScanClass::kDivisionBegin) BeginDivision(HeaderNameOf(line));
  if (line.line_class == ScanClass::kDivisionEnd) EndDivision();
}

Scanner::Scanner(ReadFn read, BlockFn on_block, ScanOptions options)
    : state_(std::make_unique<State>()) {
  state_->read = std::move(read);
  state_->on_block = std::move(on_block);
  state_->options = options;
  state_->kind = options.kind;
  state_->file_dialect = options.dialect;
  if (options.from) state_->StartAt(*options.from);
}

void Scanner::State::StartAt(const ScanPoint& point) {
  offset = point.offset;
  number = point.number;
  kind = point.kind;
  file_dialect = point.dialect;
  dialect_known = point.dialect_known;
  first_ctrl_z = point.first_ctrl_z;
  ctrl_z_seen = point.stopped;
  division = point.division;
  cuts = point.cuts;
  depth = point.depth;
}

std::optional<ScanPoint> Scanner::Point() const {
  const State& s = *state_;
  if (s.in_block || s.held_cr) return std::nullopt;
  return ScanPoint{.offset = s.offset,
                   .number = s.number,
                   .kind = s.kind,
                   .dialect = s.file_dialect,
                   .dialect_known = s.dialect_known,
                   .first_ctrl_z = s.first_ctrl_z,
                   .stopped = s.ctrl_z_seen,
                   .division = s.division,
                   .cuts = s.cuts,
                   .depth = s.depth};
}

Scanner Scanner::FromString(std::string_view text, BlockFn on_block, ScanOptions options) {
  return Scanner(ReadFromString(text), std::move(on_block), options);
}

Scanner::~Scanner() = default;
Scanner::Scanner(Scanner&&) noexcept = default;
Scanner& Scanner::operator=(Scanner&&) noexcept = default;

bool Scanner::State::Step(ScannedLine& line) {
  if (!ReadLine(line)) {
    if (options.to_file_end) Close(block_end);
    return false;
  }
  line.number = ++number;
  Read(line);
  Classify(line);
  // The first header makes the file Maximus 2's: reading stopped at a
  // Ctrl-Z already passed, and this line is read again so.
  if (line.line_class == ScanClass::kHeader && !dialect_known &&
      line.dialect == Dialect::kMaximus2 && first_ctrl_z && !ctrl_z_seen) {
    ctrl_z_seen = true;
    Read(line);
    Classify(line);
  }
  // A Maximus 3 header does the opposite for a Ctrl-Z on its own line, found
  // while the dialect asked for (Maximus 2) still held: reading goes on.
  if (line.line_class == ScanClass::kHeader && !dialect_known &&
      line.dialect == Dialect::kMaximus3 && ctrl_z_seen && *first_ctrl_z >= line.bytes.begin) {
    ctrl_z_seen = false;
    Read(line);
    Classify(line);
  }
  Place(line);
  return true;
}

bool Scanner::Next(ScannedLine& line) {
  try {
    state_->lean = false;
    if (!state_->Step(line)) return false;
    line.head.assign(state_->kept, state_->kept_size);
    return true;
  } catch (const std::bad_alloc&) {
    throw FatalError(error::kOutOfMemory);
  }
}

void Scanner::Run() {
  try {
    state_->lean = true;
    for (ScannedLine line; state_->Step(line);) {
    }
  } catch (const std::bad_alloc&) {
    throw FatalError(error::kOutOfMemory);
  }
}

const std::string& Scanner::division() const { return state_->division; }
long Scanner::depth() const { return state_->depth; }

std::vector<ScannedBlock> ScanBlocks(std::string_view text, ScanOptions options) {
  std::vector<ScannedBlock> blocks;
  Scanner scanner = Scanner::FromString(
      text, [&blocks](ScannedBlock& block) { blocks.push_back(std::move(block)); }, options);
  scanner.Run();
  return blocks;
}

Scanner::ReadFn ReadFromString(std::string_view text, size_t most) {
  return [text, most, offset = size_t{0}](char* buf, size_t size) mutable {
    const size_t count = std::min({size, most, text.size() - offset});
    // An empty view may have no data at all, which memcpy must not be given.
    if (count == 0) return count;
    std::memcpy(buf, text.data() + offset, count);
    offset += count;
    return count;
  };
}

}  // namespace varnock
