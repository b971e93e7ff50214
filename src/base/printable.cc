#include "base/printable.h"

#include <cstdint>
#include <cstdlib>

#include "base/cp437.h"
#include "base/text.h"

namespace varnock {
namespace {

bool NamesUtf8(std::string_view locale) {
  const std::string upper = AsciiUpper(locale);
  return upper.find("UTF-8") != std::string::npos || upper.find("UTF8") != std::string::npos;
}

}  // namespace

bool Utf8Locale(const char* lc_all, const char* lc_ctype, const char* lang) {
  for (const char* locale : {lc_all, lc_ctype, lang}) {
    if (locale != nullptr && *locale != '\0') return NamesUtf8(locale);
  }
  return false;
}

bool Utf8Environment() {
  return Utf8Locale(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG"));
}

std::string Printable(std::string_view text, bool utf8) {
  std::string shown;
  for (char c : text) {
    const auto byte = static_cast<uint8_t>(c);
    if (c >= ' ' && c <= '~') {
      shown += c;
    } else if (c == '\t') {
      shown += ' ';
    } else if (utf8) {
      shown += Cp437Glyph(byte);
    } else {
      shown += AsciiStandIn(byte);
    }
  }
  return shown;
}

}  // namespace varnock
