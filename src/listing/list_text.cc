#include "listing/list_text.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "areas/scanner.h"
#include "base/cp437.h"
#include "base/palette.h"

namespace varnock {
namespace {

// Lines of no class of their own.
constexpr int kOtherColour = 15;
constexpr size_t kTabWidth = 8;
constexpr std::string_view kBlanks = "                                ";
constexpr std::string_view kReset = "\x1b[0m\n";
constexpr char kCtrlZ = 26;
// Show takes a line in runs of at most this many bytes, for each of which
// it reserves room for the widest it can become: a tab of 8 blanks a byte.
constexpr size_t kRun = 1024;
constexpr size_t kWidest = 8;
constexpr size_t kWord = 8;
// Room a line needs besides its bytes: its colour, its reset and the
// sixteen bytes a copy may put past what it keeps.
constexpr size_t kLineSlack = 4 * kWord;

// A byte's sign as it goes out: up to 4 bytes of UTF-8, or one stand-in.
struct Glyph {
  std::array<char, 4> bytes{};
  size_t size = 0;
};
using Glyphs = std::array<Glyph, 256>;

// A short code (an SGR sequence), stored eight bytes at a time.
struct Code {
  std::array<char, kWord> bytes{};
  size_t size = 0;
};

Code CodeOf(std::string_view text) {
  Code code;
  code.size = std::min(text.size(), code.bytes.size());
  std::memcpy(code.bytes.data(), text.data(), code.size);
  return code;
}

Glyphs MakeGlyphs(bool utf8) {
  Glyphs glyphs;
  for (int byte = 0; byte < 256; ++byte) {
    const auto b = static_cast<uint8_t>(byte);
    const std::string text = utf8 ? std::string(Cp437Glyph(b)) : std::string(1, AsciiStandIn(b));
    Glyph& glyph = glyphs[b];
    glyph.size = std::min(text.size(), glyph.bytes.size());
    std::memcpy(glyph.bytes.data(), text.data(), glyph.size);
  }
  return glyphs;
}

bool IsPlain(char c) { return c >= ' ' && c <= '~'; }

constexpr uint64_t kEachByte = 0x0101010101010101;
constexpr uint64_t kTopBits = kEachByte * 0x80;

// The top bit of each byte of word that is not printable ASCII (below ' ',
// DEL, or above 127), exact up to the first such byte in memory order:
// bytes after it may be marked wrongly, which no caller looks at.
uint64_t NotPlain(uint64_t word) {
  const uint64_t below = (word - kEachByte * ' ') & ~word;
  const uint64_t del = word ^ (kEachByte * 0x7F);
  return (below | ((del - kEachByte) & ~del) | word) & kTopBits;
}

// How many bytes come in memory order before the first one marked in mask
// (any bit of a byte marks it), 8 for none.
size_t MarkedAt(uint64_t mask) {
  if constexpr (std::endian::native == std::endian::little) {
    return static_cast<size_t>(std::countr_zero(mask)) / 8;
  } else {
    return static_cast<size_t>(std::countl_zero(mask)) / 8;
  }
}

// The bits of the first count bytes of a word in memory order, count
// below 8.
uint64_t LowBytes(size_t count) {
  if constexpr (std::endian::native == std::endian::little) {
    return (uint64_t{1} << (8 * count)) - 1;
  } else {
    return count == 0 ? 0 : ~uint64_t{0} << (8 * (8 - count));
  }
}

uint64_t Load8(const char* text) {
  uint64_t word;
  std::memcpy(&word, text, sizeof word);
  return word;
}

// The top bit of each byte of word below limit (at most 128), exact up to
// the first such byte in memory order.
uint64_t BelowBytes(uint64_t word, uint8_t limit) {
  return (word - kEachByte * limit) & ~word & kTopBits;
}

// The columns after column that a line's leading blanks and tabs take.
size_t BlankColumns(std::string_view blanks, size_t column) {
  for (const char c : blanks) column = c == ' ' ? column + 1 : (column / kTabWidth + 1) * kTabWidth;
  return column;
}

// How many of the bytes of text are blanks and tabs before anything else.
size_t LeadingBlanks(std::string_view text) {
  size_t at = 0;
  // Blanks eight at a time: the first byte that is no blank is the first
  // one that differs from them.
  for (; at + kWord <= text.size(); at += kWord) {
    uint64_t word;
    std::memcpy(&word, text.data() + at, kWord);
    if (const uint64_t other = word ^ (kEachByte * ' '); other != 0) {
      at += MarkedAt(other);
      break;
    }
  }
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
  return at;
}

// One line on its way out: its colour is known once enough of it is read.
class LineWriter {
 public:
  LineWriter(const Config& config, TextStyle style, AreaKind kind, Output& out)
      : config_(config), style_(style), kind_(kind), glyphs_(MakeGlyphs(style.utf8)), out_(out) {
    for (int colour = 0; colour < 16; ++colour) {
      colour_codes_[colour] = CodeOf("\x1b[" + std::to_string(AnsiForeground(colour)) + "m");
    }
    end_code_ = CodeOf(style.colour ? kReset : kReset.substr(kReset.size() - 1));
    code_size_ = colour_codes_[0].size;
    for (const Code& code : colour_codes_) {
      if (code.size != code_size_) code_size_ = 0;
    }
    const Code& empty_code = style.colour ? ColourCode({}) : Code{};
    std::memcpy(empty_line_.data(), empty_code.bytes.data(), empty_code.size);
    std::memcpy(empty_line_.data() + empty_code.size, end_code_.bytes.data(), end_code_.size);
    empty_size_ = empty_code.size + end_code_.size;
  }

  void Take(std::string_view piece, bool ends_line);
  // Lists the whole lines that ahead begins with, up to the first one that
  // needs Take (it comes in pieces, or holds a Ctrl-Z, a byte below 32
  // ending its first word...); the bytes taken, and crlf set where a line
  // ended in CR LF. Only between lines.
  size_t TakeLines(std::string_view ahead, bool& crlf);

 private:
  // A whole line of at most kRun bytes, in one piece: straight into out.
  void WholeLine(std::string_view line);
  // Counts the blanks and tabs piece begins with into blanks_; the rest.
  std::string_view SkipLeadingSpace(std::string_view piece);
  const Code& ColourCode(std::string_view head) const {
    return ClassCode(ListedClassOf(head.substr(0, kListedClassBytes), kind_));
  }
  const Code& ClassCode(LineClass line_class) const {
    return colour_codes_[ColourOf(line_class, config_) & 15];
  }
  // The code of a line whose first word is the size bytes of low and high
  // (the rest of them 0; 16 for a word of 16 bytes or more): ListedClassOf
  // of the word, remembered for the words seen last.
  const Code& WordCode(uint64_t low, uint64_t high, size_t size, const char* word);
  // The colour of the line whose first word head begins with, and the
  // leading blanks.
  void Start(std::string_view head);
  void Show(std::string_view text);
  // Puts the signs of [in, end) at out, as Show; returns the end of them.
  char* Put(const char* in, const char* end, char* out);

  const Config& config_;
  TextStyle style_;
  AreaKind kind_;
  Glyphs glyphs_;
  std::array<Code, 16> colour_codes_;
  size_t code_size_;  // the size of every colour code, 0 where they differ
  std::array<char, 2 * kWord> empty_line_{};  // how an empty line is listed
  size_t empty_size_;
  Code end_code_;     // what ends a line: the reset and a line feed
  Output& out_;
  bool started_ = false;
  size_t blanks_ = 0;  // columns of the leading blanks and tabs not yet written
  // The classes of the first words of lines listed lately: lines of a
  // control file begin with few words, and a word's class is the same
  // wherever it stands.
  struct Remembered {
    uint64_t low = 0;
    uint64_t high = 0;
    size_t size = SIZE_MAX;  // none yet
    const Code* code = nullptr;
  };
  static constexpr int kRememberedBits = 6;
  std::array<Remembered, size_t{1} << kRememberedBits> remembered_{};
  // The first bytes after them while they are fewer than the class needs
  // and the line goes on: they come in pieces.
  std::string head_;
  size_t column_ = 0;
};

void LineWriter::Take(std::string_view piece, bool ends_line) {
  if (!started_) {
    if (head_.empty() && blanks_ == 0 && ends_line && piece.size() <= kRun) {
      WholeLine(piece);
      return;
    }
    if (head_.empty()) piece = SkipLeadingSpace(piece);
    if (head_.empty() && (piece.size() >= kListedClassBytes || ends_line)) {
      Start(piece);
    } else {
      const size_t taken = std::min(piece.size(), kListedClassBytes - head_.size());
      head_.append(piece.substr(0, taken));
      piece.remove_prefix(taken);
      if (head_.size() < kListedClassBytes && !ends_line) return;
      Start(head_);
      Show(head_);
      head_.clear();
    }
  }
  Show(piece);
  if (!ends_line) return;
  out_.Write(std::string_view(end_code_.bytes.data(), end_code_.size));
  started_ = false;
  blanks_ = 0;
  column_ = 0;
}

// The whole lines of TakeLines are at most kQuickLine bytes long; their
// bytes are read eight at a time, up to kQuickLine + 16 bytes from where
// the line begins.
constexpr size_t kQuickLine = 512;
constexpr size_t kQuickAhead = kQuickLine + 3 * kWord;
// The room in out a line of TakeLines may take.
constexpr size_t kQuickLineRoom = kQuickLine * kWidest + kLineSlack;
static_assert(kQuickLineRoom <= Output::kBufferSize);

size_t LineWriter::TakeLines(std::string_view ahead, bool& crlf) {
  if (ahead.size() < kQuickAhead) return 0;
  // Locals, which the stores through out cannot be taken to change.
  const bool colour = style_.colour;
  const Glyph* const glyphs = glyphs_.data();
  const Code end_code = end_code_;
  const size_t code_size = code_size_;
  const std::array<char, 2 * kWord> empty_line = empty_line_;
  const size_t empty_size = empty_size_;
  bool any_crlf = false;
  const char* const begin = ahead.data();
  const char* const last = begin + ahead.size() - kQuickAhead;  // the last line may begin here
  const char* in = begin;
  char* out = out_.Reserve(kQuickLineRoom);
  char* limit = out + out_.room() - kQuickLineRoom;  // where a line may begin
  while (in <= last) {
    if (out > limit) {
      out_.Commit(out);
      out = out_.Reserve(kQuickLineRoom);
      limit = out + out_.room() - kQuickLineRoom;
    }
    // An empty line, as often between blocks: always the same bytes.
    if (*in == '\n' || (*in == '\r' && in[1] == '\n')) {
      std::memcpy(out, empty_line.data(), empty_line.size());
      out += empty_size;
      any_crlf = any_crlf || *in == '\r';
      in += *in == '\r' ? 2 : 1;
      continue;
    }
    char* const line_out = out;
    const char* const line_end = in + kQuickLine;  // the line must end before it
    // The first word, after blanks and tabs: up to a byte below 33, of
    // which only a blank, a tab or a line end is taken here; a word of 16
    // bytes or more is no keyword.
    const char* word = in;
    uint64_t low = Load8(word);
    while (low == kEachByte * ' ' && word < line_end) low = Load8(word += kWord);
    word += MarkedAt(low ^ (kEachByte * ' '));
    if (*word == '\t' || *word == ' ') {
      while ((*word == '\t' || *word == ' ') && word < line_end) ++word;
    }
    if (word >= line_end) break;
    low = Load8(word);
    const uint64_t high = Load8(word + kWord);
    const uint64_t low_ends = BelowBytes(low, '!');
    const size_t word_size =
        low_ends != 0 ? MarkedAt(low_ends) : kWord + MarkedAt(BelowBytes(high, '!'));
    if (word_size < 2 * kWord) {
      const char stop = word[word_size];
      if (stop != ' ' && stop != '\t' && stop != '\r' && stop != '\n') break;
    }
    if (colour) {
      // Where all codes have one size, the bytes after the code need not
      // wait for the lookup of the word.
      out += code_size;
      const Code& code = WordCode(word_size < kWord ? low & LowBytes(word_size) : low,
                                  word_size < kWord         ? 0
                                  : word_size < 2 * kWord ? high & LowBytes(word_size - kWord)
                                                          : high,
                                  word_size, word);
      out -= code_size;
      std::memcpy(out, code.bytes.data(), kWord);
      out += code_size == 0 ? code.size : code_size;
    }
    // Column 0 is at origin; each sign of more than one byte puts out
    // further off by its other bytes (wide). The leading blanks and tabs
    // are listed as the rest of the line is.
    char* const origin = out;
    size_t wide = 0;
    const char* at = in;
    // The rest of the line, eight bytes at a time while they are plain.
    bool ended = false;
    while (at < line_end) {
      // Sixteen bytes at a time: both words are copied and looked at before
      // one test of them.
      const uint64_t first = Load8(at);
      const uint64_t second = Load8(at + kWord);
      std::memcpy(out, &first, kWord);
      std::memcpy(out + kWord, &second, kWord);
      const uint64_t first_marked = NotPlain(first);
      const uint64_t second_marked = NotPlain(second);
      if ((first_marked | second_marked) == 0) {
        at += 2 * kWord;
        out += 2 * kWord;
        continue;
      }
      const size_t plain =
          first_marked != 0 ? MarkedAt(first_marked) : kWord + MarkedAt(second_marked);
      at += plain;
      out += plain;
      const char c = *at;
      if (c == '\n' || c == '\r') {
        const bool pair = c == '\r' && at[1] == '\n';
        any_crlf = any_crlf || pair;
        at += pair ? 2 : 1;
        ended = true;
        break;
      }
      if (c == kCtrlZ) break;
      ++at;
      if (c == '\0') continue;  // no part of the line's text
      if (c == '\t') {
        const size_t column = static_cast<size_t>(out - origin) - wide;
        std::memcpy(out, kBlanks.data(), kWord);
        out += kTabWidth - column % kTabWidth;
      } else {
        const Glyph& glyph = glyphs[static_cast<uint8_t>(c)];
        std::memcpy(out, glyph.bytes.data(), glyph.bytes.size());
        out += glyph.size;
        wide += glyph.size - 1;
      }
    }
    if (!ended) {
      out = line_out;  // Take lists it
      break;
    }
    std::memcpy(out, end_code.bytes.data(), kWord);
    out += end_code.size;
    in = at;
  }
  out_.Commit(out);
  crlf = crlf || any_crlf;
  return static_cast<size_t>(in - begin);
}

const Code& LineWriter::WordCode(uint64_t low, uint64_t high, size_t size, const char* word) {
  const uint64_t hash = (low ^ (high * 0x9E3779B97F4A7C15) ^ size) * 0xD6E8FEB86659FD93;
  Remembered& slot = remembered_[hash >> (64 - kRememberedBits)];
  if (slot.low != low || slot.high != high || slot.size != size) {
    slot = {low, high, size, &ClassCode(ListedClassOf(std::string_view(word, size), kind_))};
  }
  return *slot.code;
}

void LineWriter::WholeLine(std::string_view line) {
  char* out = out_.Reserve(line.size() * kWidest + kLineSlack);
  const size_t leading = LeadingBlanks(line);
  const std::string_view text = line.substr(leading);
  if (style_.colour) {
    const Code& code = ColourCode(text);
    std::memcpy(out, code.bytes.data(), kWord);
    out += code.size;
  }
  // Blanks stay blanks, and a tab among them becomes the blanks to its stop.
  column_ = BlankColumns(line.substr(0, leading), 0);
  std::memset(out, ' ', column_);
  out = Put(text.data(), text.data() + text.size(), out + column_);
  std::memcpy(out, end_code_.bytes.data(), kWord);
  out_.Commit(out + end_code_.size);
  column_ = 0;
}

std::string_view LineWriter::SkipLeadingSpace(std::string_view piece) {
  const size_t leading = LeadingBlanks(piece);
  blanks_ = BlankColumns(piece.substr(0, leading), blanks_);
  return piece.substr(leading);
}

void LineWriter::Start(std::string_view head) {
  started_ = true;
  if (style_.colour) {
    const Code& code = ColourCode(head);
    out_.Write(std::string_view(code.bytes.data(), code.size));
  }
  column_ += blanks_;
  for (; blanks_ > 0; blanks_ -= std::min(blanks_, kBlanks.size())) {
    out_.Write(kBlanks.substr(0, std::min(blanks_, kBlanks.size())));
  }
}

void LineWriter::Show(std::string_view text) {
  const char* in = text.data();
  const char* const end = in + text.size();
  while (in != end) {
    const char* const stop = in + std::min(static_cast<size_t>(end - in), kRun);
    char* out = out_.Reserve(kRun * kWidest + kWord);
    out_.Commit(Put(in, stop, out));
    in = stop;
  }
}

// Printable ASCII stands for itself and goes out eight bytes at a time:
// they are copied before they are looked at, and only as many of them as
// are plain are kept. out has room for kWidest bytes a byte and kWord more.
char* LineWriter::Put(const char* in, const char* const end, char* out) {
  while (in != end) {
    if (end - in >= static_cast<ptrdiff_t>(kWord)) {
      uint64_t word;
      std::memcpy(&word, in, kWord);
      std::memcpy(out, &word, kWord);
      const uint64_t marked = NotPlain(word);
      const size_t plain = marked == 0 ? kWord : MarkedAt(marked);
      in += plain;
      out += plain;
      column_ += plain;
      if (plain == kWord) continue;
    } else if (IsPlain(*in)) {
      *out++ = *in++;
      ++column_;
      continue;
    }
    const auto byte = static_cast<uint8_t>(*in++);
    if (byte == '\t') {
      const size_t next_stop = (column_ / kTabWidth + 1) * kTabWidth;
      std::memset(out, ' ', next_stop - column_);
      out += next_stop - column_;
      column_ = next_stop;
    } else {
      const Glyph& glyph = glyphs_[byte];
      std::memcpy(out, glyph.bytes.data(), glyph.bytes.size());
      out += glyph.size;
      ++column_;
    }
  }
  return out;
}

}  // namespace

int ColourOf(LineClass line_class, const Config& config) {
  switch (line_class) {
    case LineClass::kComment:
      return config.COLOUR7;
    case LineClass::kArea:
      return config.COLOUR1;
    case LineClass::kFileAccess:
      return config.COLOUR2;
    case LineClass::kFileInfo:
      return config.COLOUR3;
    case LineClass::kDownload:
      return config.COLOUR4;
    case LineClass::kUpload:
      return config.COLOUR5;
    case LineClass::kAreaEnd:
      return config.COLOUR6;
    case LineClass::kOther:
      break;
  }
  return kOtherColour;
}

void WriteListing(LineReader& lines, const Config& config, TextStyle style, Output& out,
                  AreaKind kind) {
  LineWriter writer(config, style, kind, out);
  std::string_view piece;
  bool ends_line = false;
  bool in_line = false;
  for (;;) {
    if (!in_line) {
      bool crlf = false;
      const size_t taken = writer.TakeLines(lines.Ahead(), crlf);
      lines.Skip(taken, crlf);
      if (taken > 0) continue;
    }
    if (!lines.ReadView(piece, ends_line)) break;
    writer.Take(piece, ends_line);
    in_line = !ends_line;
  }
  out.Flush();
}

}  // namespace varnock
