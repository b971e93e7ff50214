/*
 * Makes text presentable in two ways. Printable treats each byte alone as a code page sign, while
 * ShownAsTyped decodes UTF-8 and spells out in hex what must not reach the terminal raw. Both take
 * a utf8 flag, the kind of answer Utf8Environment gives.
 */
#include "base/printable.h"

#include <cstdint>
#include <cstdlib>

#include "base/cp437.h"
#include "base/text.h"
#include "base/utf8.h"

namespace varnock {
namespace {

// Matches anywhere and in any case, so "en_US.utf8" counts.
bool NamesUtf8(std::string_view locale) {
  const std::string upper = AsciiUpper(locale);
  return upper.find("UTF-8") != std::string::npos || upper.find("UTF8") != std::string::npos;
}

void AppendEscaped(std::string& shown, std::string_view bytes) {
  constexpr char kDigits[] = "0123456789abcdef";
  for (char c : bytes) {
    const auto byte = static_cast<uint8_t>(c);
    shown += "\\x";
    shown += kDigits[byte >> 4];
    shown += kDigits[byte & 0x0F];
  }
}

}  // namespace

bool Utf8Locale(const char* lc_all, const char* lc_ctype, const char* lang) {
  for (const char* locale : {lc_all, lc_ctype, lang}) {
    // The first value set decides even when it is not UTF-8: LC_ALL "C" overrides LANG
    // "en_US.UTF-8".
    if (locale != nullptr && *locale != '\0') return NamesUtf8(locale);
  }
  return false;
}

bool Utf8Environment() {
  return Utf8Locale(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG"));
}

std::string Printable(std::string_view text, bool utf8) {
  std::string shown;
  shown.reserve(text.size());
  while (!text.empty()) {
    // Printable ASCII stands for itself: it is copied in runs.
    size_t plain = 0;
    while (plain < text.size() && text[plain] >= ' ' && text[plain] <= '~') ++plain;
    shown.append(text.data(), plain);
    text.remove_prefix(plain);
    if (text.empty()) break;
    const char c = text.front();
    text.remove_prefix(1);
    const auto byte = static_cast<uint8_t>(c);
    // Tested before the lookups, which would show byte 9 as a sign.
    if (c == '\t') {
      shown += ' ';
    } else if (utf8) {
      shown += Cp437Glyph(byte);
    } else {
      shown += AsciiStandIn(byte);
    }
  }
  return shown;
}

bool IsControlCode(char32_t code_point) {
  return code_point < 0x20 || (code_point >= 0x7F && code_point <= 0x9F);
}

std::string ShownAsTyped(std::string_view text, bool utf8) {
  std::string shown;
  while (!text.empty()) {
    const Utf8Char next = DecodeUtf8(text);
    // A size of 0 marks invalid UTF-8; stepping one byte keeps the loop moving.
    const size_t size = next.size == 0 ? 1 : next.size;
    const bool plain = next.size == 1 || (utf8 && next.size > 1);
    // U+009B is valid UTF-8 but a control, so it becomes "\xc2\x9b".
    if (plain && !IsControlCode(next.code_point)) {
      shown += text.substr(0, size);
    } else {
      AppendEscaped(shown, text.substr(0, size));
    }
    text.remove_prefix(size);
  }
  return shown;
}

}  // namespace varnock
