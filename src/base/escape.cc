#include "base/escape.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/cp437.h"
#include "base/utf8.h"
#include "base/word_key.h"

namespace varnock {
namespace {

// C0, DEL and C1.
bool IsControl(char32_t c) { return c < 0x20 || (c >= 0x7f && c <= 0x9f); }

void AppendHex(std::string& out, std::string_view prefix, unsigned value) {
  constexpr std::string_view kDigits = "0123456789abcdef";
  out += prefix;
  out += kDigits[(value >> 4) & 15];
  out += kDigits[value & 15];
}

// Printable ASCII but '"' and '\\': the bytes that both forms copy as
// they are.
constexpr std::array<bool, 256> kPlain = [] {
  std::array<bool, 256> plain{};
  for (int c = ' '; c <= '~'; ++c) plain[c] = c != '"' && c != '\\';
  return plain;
}();

// Whether all eight bytes of word are plain: from a blank to "~", neither
// '"' nor '\\'. Each test is exact for whether any byte meets it.
bool AllPlain(uint64_t word) {
  const uint64_t below_blank = (word - kEachByte * ' ') & ~word & kTopBits;
  const uint64_t from_del = (word + kEachByte * (0x80 - 0x7f)) | word;
  const uint64_t quote = word ^ (kEachByte * '"');
  const uint64_t backslash = word ^ (kEachByte * '\\');
  const uint64_t zero = ((quote - kEachByte) & ~quote) | ((backslash - kEachByte) & ~backslash);
  return ((below_blank | from_del | zero) & kTopBits) == 0;
}

// How many of the first bytes of bytes are plain (kPlain), eight at a time
// while they are.
size_t PlainRun(std::string_view bytes) {
  size_t plain = 0;
  while (plain + 8 <= bytes.size() && AllPlain(LoadBytes(bytes.data() + plain, 8))) plain += 8;
  while (plain < bytes.size() && kPlain[static_cast<uint8_t>(bytes[plain])]) ++plain;
  return plain;
}

// bytes read as UTF-8, each character as escape(out, code point, its bytes)
// writes it, or as it is when escape returns false; a byte that is not
// valid UTF-8 as its code page 437 sign.
template <bool (*escape)(std::string&, char32_t, std::string_view)>
void AppendEscaped(std::string& out, std::string_view bytes) {
  while (!bytes.empty()) {
    // Printable ASCII other than the two that JSON and the tab-separated
    // form escape goes out in runs.
    const size_t plain = PlainRun(bytes);
    out.append(bytes.data(), plain);
    bytes.remove_prefix(plain);
    if (bytes.empty()) break;
    const auto first = static_cast<uint8_t>(bytes.front());
    const Utf8Char c = first < 0x80 ? Utf8Char{first, 1} : DecodeUtf8(bytes);
    if (c.size == 0) {
      out += Cp437Glyph(static_cast<uint8_t>(bytes.front()));
      bytes.remove_prefix(1);
      continue;
    }
    const std::string_view own = bytes.substr(0, c.size);
    if (!escape(out, c.code_point, own)) out += own;
    bytes.remove_prefix(c.size);
  }
}

bool EscapeTsv(std::string& out, char32_t c, std::string_view own) {
  switch (c) {
    case '\t':
      out += "\\t";
      return true;
    case '\n':
      out += "\\n";
      return true;
    case '\r':
      out += "\\r";
      return true;
    case '\\':
      out += "\\\\";
      return true;
    default:
      break;
  }
  if (!IsControl(c)) return false;
  for (const char byte : own) AppendHex(out, "\\x", static_cast<uint8_t>(byte));
  return true;
}

bool EscapeJson(std::string& out, char32_t c, std::string_view) {
  if (c == '"' || c == '\\') {
    out += '\\';
    out += static_cast<char>(c);
    return true;
  }
  if (!IsControl(c)) return false;
  AppendHex(out, "\\u00", static_cast<unsigned>(c));
  return true;
}

}  // namespace

void AppendTsvField(std::string& out, std::string_view bytes) {
  AppendEscaped<EscapeTsv>(out, bytes);
}

void AppendJsonString(std::string& out, std::string_view bytes) {
  out += '"';
  AppendEscaped<EscapeJson>(out, bytes);
  out += '"';
}

std::string TsvField(std::string_view bytes) {
  std::string out;
  AppendTsvField(out, bytes);
  return out;
}

std::string JsonString(std::string_view bytes) {
  std::string out;
  AppendJsonString(out, bytes);
  return out;
}

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The escapes of a field undone; a backslash that begins none stays.
std::string Unescaped(std::string_view field) {
  std::string bytes;
  for (size_t at = 0; at < field.size(); ++at) {
    const char c = field[at];
    const char next = at + 1 < field.size() ? field[at + 1] : '\0';
    if (c != '\\' || next == '\0') {
      bytes += c;
    } else if (next == 't' || next == 'n' || next == 'r' || next == '\\') {
      bytes += next == 't' ? '\t' : next == 'n' ? '\n' : next == 'r' ? '\r' : '\\';
      ++at;
    } else if (next == 'x' && at + 3 < field.size() && HexDigit(field[at + 2]) >= 0 &&
               HexDigit(field[at + 3]) >= 0) {
      bytes += static_cast<char>(HexDigit(field[at + 2]) * 16 + HexDigit(field[at + 3]));
      at += 3;
    } else {
      bytes += c;
    }
  }
  return bytes;
}

}  // namespace

std::string FromTsvField(std::string_view field) {
  const std::string text = Unescaped(field);
  std::string bytes;
  for (std::string_view rest = text; !rest.empty();) {
    const Utf8Char c = DecodeUtf8(rest);
    const int byte = c.size > 1 ? Cp437FromUnicode(c.code_point) : -1;
    if (byte >= 0) {
      bytes += static_cast<char>(byte);
    } else {
      bytes.append(rest.substr(0, std::max<size_t>(c.size, 1)));
    }
    rest.remove_prefix(std::max<size_t>(c.size, 1));
  }
  return bytes;
}

}  // namespace varnock
