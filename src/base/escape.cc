#include "base/escape.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/cp437.h"
#include "base/utf8.h"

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

// bytes read as UTF-8, each character as escape(out, code point, its bytes)
// writes it, or as it is when escape returns false; a byte that is not
// valid UTF-8 as its code page 437 sign.
template <bool (*escape)(std::string&, char32_t, std::string_view)>
void AppendEscaped(std::string& out, std::string_view bytes) {
  while (!bytes.empty()) {
    // Printable ASCII other than the two that JSON and the tab-separated
    // form escape goes out in runs.
    size_t plain = 0;
    while (plain < bytes.size() && kPlain[static_cast<uint8_t>(bytes[plain])]) ++plain;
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

}  // namespace varnock
