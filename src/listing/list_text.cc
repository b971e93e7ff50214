#include "listing/list_text.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "areas/scanner.h"
#include "base/cp437.h"
#include "base/palette.h"
#include "base/text.h"

// Without VARNOCK_NO_SIMD (for a test of the other way), with SSE2 where
// the processor has it.
#if defined(__SSE2__) && !defined(VARNOCK_NO_SIMD)
#define VARNOCK_SSE2 1
#include <emmintrin.h>
#endif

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

#ifndef VARNOCK_SSE2
// The top bit of each byte of word below limit (at most 128), exact up to
// the first such byte in memory order.
uint64_t BelowBytes(uint64_t word, uint8_t limit) {
  return (word - kEachByte * limit) & ~word & kTopBits;
}
#endif

// Sixteen bytes at a time, with the processor's vector instructions where
// it has them, else as two numbers of eight: each function looks at
// the sixteen bytes at text and gives the index of the first one it looks
// for, 16 for none.
#ifdef VARNOCK_SSE2
__m128i Load16(const char* text) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(text)); }
size_t FirstMarked(__m128i marked) {
  const auto mask = static_cast<uint32_t>(_mm_movemask_epi8(marked));
  return mask == 0 ? 16 : static_cast<size_t>(std::countr_zero(mask));
}
#endif

// Copies the sixteen bytes at text to out; the first that is not printable
// ASCII.
size_t CopyPlain16(const char* text, char* out) {
#ifdef VARNOCK_SSE2
  const __m128i bytes = Load16(text);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
  // A signed comparison: the bytes from 128 on are below ' ' too.
  return FirstMarked(_mm_or_si128(_mm_cmplt_epi8(bytes, _mm_set1_epi8(' ')),
                                  _mm_cmpeq_epi8(bytes, _mm_set1_epi8(0x7F))));
#else
  const uint64_t first = Load8(text);
  const uint64_t second = Load8(text + kWord);
  std::memcpy(out, &first, kWord);
  std::memcpy(out + kWord, &second, kWord);
  const uint64_t first_marked = NotPlain(first);
  return first_marked != 0 ? MarkedAt(first_marked) : kWord + MarkedAt(NotPlain(second));
#endif
}

// The first that is no blank.
size_t OtherThanBlank16(const char* text) {
#ifdef VARNOCK_SSE2
  const __m128i bytes = Load16(text);
  return FirstMarked(_mm_xor_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(' ')), _mm_set1_epi8(-1)));
#else
  const uint64_t first = Load8(text) ^ (kEachByte * ' ');
  return first != 0 ? MarkedAt(first) : kWord + MarkedAt(Load8(text + kWord) ^ (kEachByte * ' '));
#endif
}

// The first below 33, where a word ends (a blank, a tab, a line end...).
size_t WordEnd16(const char* text) {
#ifdef VARNOCK_SSE2
  const __m128i bytes = Load16(text);
  const __m128i below = _mm_cmplt_epi8(bytes, _mm_set1_epi8('!'));
  return FirstMarked(_mm_andnot_si128(_mm_cmplt_epi8(bytes, _mm_setzero_si128()), below));
#else
  const uint64_t first = BelowBytes(Load8(text), '!');
  return first != 0 ? MarkedAt(first) : kWord + MarkedAt(BelowBytes(Load8(text + kWord), '!'));
#endif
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

// What a listing's lines are made of, the same for every line: fixed once
// the listing begins, and read by its helper as well.
struct Signs {
  Signs(const Config& listing_config, TextStyle text_style, AreaKind area_kind)
      : config(listing_config),
        style(text_style),
        kind(area_kind),
        glyphs(MakeGlyphs(text_style.utf8)) {
    for (int colour = 0; colour < 16; ++colour) {
      colour_codes[colour] = CodeOf("\x1b[" + std::to_string(AnsiForeground(colour)) + "m");
    }
    end_code = CodeOf(style.colour ? kReset : kReset.substr(kReset.size() - 1));
    code_size = colour_codes[0].size;
    for (const Code& code : colour_codes) {
      if (code.size != code_size) code_size = 0;
    }
    const Code empty_code = style.colour ? ColourCode({}) : Code{};
    std::memcpy(empty_line.data(), empty_code.bytes.data(), empty_code.size);
    std::memcpy(empty_line.data() + empty_code.size, end_code.bytes.data(), end_code.size);
    empty_size = empty_code.size + end_code.size;
  }

  const Code& ClassCode(LineClass line_class) const {
    return colour_codes[ColourOf(line_class, config) & 15];
  }
  // The code of the line whose first word head begins with.
  const Code& ColourCode(std::string_view head) const {
    return ClassCode(ListedClassOf(head.substr(0, kListedClassBytes), kind));
  }

  const Config& config;
  TextStyle style;
  AreaKind kind;
  Glyphs glyphs;
  std::array<Code, 16> colour_codes;
  size_t code_size;                          // the size of every colour code, 0 where they differ
  Code end_code;                             // what ends a line: the reset and a line feed
  std::array<char, 2 * kWord> empty_line{};  // how an empty line is listed
  size_t empty_size;
};

// The whole lines of QuickLines are at most kQuickLine bytes long; their
// bytes are read sixteen at a time, up to kQuickAhead bytes from where the
// line begins.
constexpr size_t kQuickLine = 512;
constexpr size_t kQuickAhead = kQuickLine + 3 * kWord;
// The room a line of QuickLines may take.
constexpr size_t kQuickLineRoom = kQuickLine * kWidest + kLineSlack;
static_assert(kQuickLineRoom <= Output::kBufferSize);

// Lists the whole lines of a text that need nothing but the usual: each
// with a line end in the text, no Ctrl-Z, its first word ended by a blank,
// a tab or the line end. A line goes from the text to the listing in one
// copy, with the words' classes remembered.
class QuickLines {
 public:
  explicit QuickLines(const Signs& signs) : signs_(signs) {}

  struct Listed {
    size_t taken = 0;     // the bytes of the lines listed
    char* out = nullptr;  // after their listing
    bool crlf = false;    // one of them ended in CR LF
    bool room = false;    // stopped for want of room, not at a line of Take's
  };
  // Lists the lines that begin before lines_end in the readable bytes at
  // text (kQuickAhead of them from where each begins), into the room
  // [out, out_end).
  Listed List(const char* text, size_t readable, size_t lines_end, char* out, char* out_end);

 private:
  // The code of a line whose first word is the size bytes of low and high
  // (the rest of them 0; 16 for a word of 16 bytes or more): ListedClassOf
  // of the word, remembered for the words seen last.
  const Code& WordCode(uint64_t low, uint64_t high, size_t size, const char* word);

  const Signs& signs_;
  // The classes of the first words of lines listed lately: lines of a
  // control file begin with few words, and a word's class is the same
  // wherever it stands.
  struct Remembered {
    uint64_t low = 0;
    uint64_t high = 0;
    size_t size = SIZE_MAX;  // none yet
    const Code* code = nullptr;
  };
  static constexpr int kRememberedBits = 7;
  std::array<Remembered, size_t{1} << kRememberedBits> remembered_{};
};

QuickLines::Listed QuickLines::List(const char* const text, size_t readable, size_t lines_end,
                                    char* out, char* const out_end) {
  Listed listed;
  if (readable < kQuickAhead || out_end - out < static_cast<ptrdiff_t>(kQuickLineRoom)) {
    listed.out = out;
    listed.room = readable >= kQuickAhead;
    return listed;
  }
  // Locals, which the stores through out cannot be taken to change.
  const bool colour = signs_.style.colour;
  const Glyph* const glyphs = signs_.glyphs.data();
  const Code end_code = signs_.end_code;
  const size_t code_size = signs_.code_size;
  const std::array<char, 2 * kWord> empty_line = signs_.empty_line;
  const size_t empty_size = signs_.empty_size;
  bool any_crlf = false;
  // The last line may begin at last, and before lines_end.
  const char* const last = text + std::min(readable - kQuickAhead, lines_end - 1);
  const char* const limit = out_end - kQuickLineRoom;  // where a line's listing may begin
  const char* in = text;
  while (in <= last && lines_end > 0) {
    if (out > limit) {
      listed.room = true;
      break;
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
    for (size_t blanks; (blanks = OtherThanBlank16(word)) == 2 * kWord && word < line_end;) {
      word += blanks;
    }
    word += OtherThanBlank16(word);
    if (*word == '\t' || *word == ' ') {
      while ((*word == '\t' || *word == ' ') && word < line_end) ++word;
    }
    if (word >= line_end) break;
    const uint64_t low = Load8(word);
    const uint64_t high = Load8(word + kWord);
    const size_t word_size = WordEnd16(word);
    if (word_size < 2 * kWord) {
      const char stop = word[word_size];
      if (stop != ' ' && stop != '\t' && stop != '\r' && stop != '\n') break;
    }
    if (colour) {
      // Where all codes have one size, the bytes after the code need not
      // wait for the lookup of the word.
      out += code_size;
      const Code& code = WordCode(word_size < kWord ? low & LowBytes(word_size) : low,
                                  word_size < kWord       ? 0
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
    // The line, sixteen bytes at a time while they are plain: they are
    // copied and then looked at.
    bool ended = false;
    while (at < line_end) {
      const size_t plain = CopyPlain16(at, out);
      if (plain == 2 * kWord) {
        at += 2 * kWord;
        out += 2 * kWord;
        continue;
      }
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
  listed.taken = static_cast<size_t>(in - text);
  listed.out = out;
  listed.crlf = any_crlf;
  return listed;
}

const Code& QuickLines::WordCode(uint64_t low, uint64_t high, size_t size, const char* word) {
  const uint64_t hash = (low ^ (high * 0x9E3779B97F4A7C15) ^ size) * 0xD6E8FEB86659FD93;
  // Two places for each word, so that two words of one hash that come by
  // turns (Desc and End) stay; the word found or taken goes first.
  Remembered* const pair = &remembered_[(hash >> (64 - kRememberedBits)) & ~size_t{1}];
  const auto is = [&](const Remembered& slot) {
    return slot.low == low && slot.high == high && slot.size == size;
  };
  if (!is(pair[0])) {
    if (is(pair[1])) {
      std::swap(pair[0], pair[1]);
    } else {
      pair[1] = pair[0];
      pair[0] = {low, high, size, &signs_.ColourCode(std::string_view(word, size))};
    }
  }
  return *pair[0].code;
}

// One line on its way out: its colour is known once enough of it is read.
class LineWriter {
 public:
  LineWriter(const Signs& signs, Output& out) : signs_(signs), quick_(signs), out_(out) {}

  void Take(std::string_view piece, bool ends_line);
  // Lists the whole lines that ahead begins with, those that begin before
  // lines_end, up to the first one that needs Take (it comes in pieces, or
  // holds a Ctrl-Z, a byte below 32 ending its first word...); the bytes
  // taken, and crlf set where a line ended in CR LF. Only between lines.
  size_t TakeLines(std::string_view ahead, size_t lines_end, bool& crlf);

 private:
  // A whole line of at most kRun bytes, in one piece: straight into out.
  void WholeLine(std::string_view line);
  // Counts the blanks and tabs piece begins with into blanks_; the rest.
  std::string_view SkipLeadingSpace(std::string_view piece);
  // The colour of the line whose first word head begins with, and the
  // leading blanks.
  void Start(std::string_view head);
  void Show(std::string_view text);
  // Puts the signs of [in, end) at out, as Show; returns the end of them.
  char* Put(const char* in, const char* end, char* out);

  const Signs& signs_;
  QuickLines quick_;
  Output& out_;
  bool started_ = false;
  size_t blanks_ = 0;  // columns of the leading blanks and tabs not yet written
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
  out_.Write(std::string_view(signs_.end_code.bytes.data(), signs_.end_code.size));
  started_ = false;
  blanks_ = 0;
  column_ = 0;
}

size_t LineWriter::TakeLines(std::string_view ahead, size_t lines_end, bool& crlf) {
  size_t taken = 0;
  for (;;) {
    char* const out = out_.Reserve(kQuickLineRoom);
    const QuickLines::Listed listed = quick_.List(ahead.data() + taken, ahead.size() - taken,
                                                  lines_end - taken, out, out + out_.room());
    out_.Commit(listed.out);
    taken += listed.taken;
    crlf = crlf || listed.crlf;
    if (!listed.room || taken >= lines_end) return taken;
  }
}

void LineWriter::WholeLine(std::string_view line) {
  char* out = out_.Reserve(line.size() * kWidest + kLineSlack);
  const size_t leading = LeadingBlanks(line);
  const std::string_view text = line.substr(leading);
  if (signs_.style.colour) {
    const Code& code = signs_.ColourCode(text);
    std::memcpy(out, code.bytes.data(), kWord);
    out += code.size;
  }
  // Blanks stay blanks, and a tab among them becomes the blanks to its stop.
  column_ = BlankColumns(line.substr(0, leading), 0);
  std::memset(out, ' ', column_);
  out = Put(text.data(), text.data() + text.size(), out + column_);
  std::memcpy(out, signs_.end_code.bytes.data(), kWord);
  out_.Commit(out + signs_.end_code.size);
  column_ = 0;
}

std::string_view LineWriter::SkipLeadingSpace(std::string_view piece) {
  const size_t leading = LeadingBlanks(piece);
  blanks_ = BlankColumns(piece.substr(0, leading), blanks_);
  return piece.substr(leading);
}

void LineWriter::Start(std::string_view head) {
  started_ = true;
  if (signs_.style.colour) {
    const Code& code = signs_.ColourCode(head);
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
      const Glyph& glyph = signs_.glyphs[byte];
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
  const Signs signs(config, style, kind);
  LineWriter writer(signs, out);
  std::string_view piece;
  bool ends_line = false;
  bool in_line = false;
  for (;;) {
    if (!in_line) {
      const std::string_view ahead = lines.Ahead();
      bool crlf = false;
      const size_t taken = writer.TakeLines(ahead, ahead.size(), crlf);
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
