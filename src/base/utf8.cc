/*
 * Converts between one code point and its UTF-8 bytes, six bits per continuation byte; decoding
 * reports a malformed start as size 0, and neither direction keeps state between calls.
 */
#include "base/utf8.h"

#include <cstdint>

namespace varnock {

Utf8Char DecodeUtf8(std::string_view text) {
  if (text.empty()) return {};
  const auto first = static_cast<uint8_t>(text[0]);
  if (first < 0x80) return {first, 1};
  size_t size = 0;
  char32_t code_point = 0;
  // C0 and C1 could only begin overlong forms, and 80 to BF are continuation bytes, so none of
  // them leads a character.
  if (first >= 0xC2 && first <= 0xDF) {
    size = 2;
    code_point = first & 0x1F;
  } else if (first >= 0xE0 && first <= 0xEF) {
    size = 3;
    code_point = first & 0x0F;
  } else if (first >= 0xF0 && first <= 0xF4) {
    size = 4;
    code_point = first & 0x07;
  } else {
    return {};
  }
  // Must precede the loop, which reads up to text[size - 1].
  if (text.size() < size) return {};
  for (size_t i = 1; i < size; ++i) {
    const auto next = static_cast<uint8_t>(text[i]);
    if ((next & 0xC0) != 0x80) return {};
    // E2 82 AC goes 0x2, 0x82, 0x20AC.
    code_point = (code_point << 6) | (next & 0x3F);
  }
  // Overlong forms, surrogates and code points past U+10FFFF.
  const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  // Indexed by size: E0 80 AF decodes to 0x2F, below 0x800, so it is refused.
  if (code_point < smallest[size] || code_point > 0x10FFFF ||
      (code_point >= 0xD800 && code_point <= 0xDFFF)) {
    return {};
  }
  return {code_point, size};
}

std::string EncodeUtf8(char32_t code_point) {
  std::string bytes;
  if (code_point < 0x80) {
    bytes += static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    // No mask needed: below 0x800 the shift leaves at most five bits.
    bytes += static_cast<char>(0xC0 | (code_point >> 6));
    bytes += static_cast<char>(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    bytes += static_cast<char>(0xE0 | (code_point >> 12));
    bytes += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    bytes += static_cast<char>(0x80 | (code_point & 0x3F));
  } else {
    // U+1F600 becomes F0 9F 98 80.
    bytes += static_cast<char>(0xF0 | (code_point >> 18));
    bytes += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
    bytes += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    bytes += static_cast<char>(0x80 | (code_point & 0x3F));
  }
  return bytes;
}

}  // namespace varnock
