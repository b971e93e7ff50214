#ifndef VARNOCK_BASE_UTF8_H_
#define VARNOCK_BASE_UTF8_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace varnock {

// One character at the start of a text, read as UTF-8.
struct Utf8Char {
  char32_t code_point = 0;
  size_t size = 0;  // bytes it takes; 0 when the text does not begin with valid UTF-8
};

// The character text begins with. Valid means the shortest form of a code
// point up to U+10FFFF that is no surrogate; anything else, and an empty
// text, gives size 0.
Utf8Char DecodeUtf8(std::string_view text);

// The UTF-8 bytes of code_point.
std::string EncodeUtf8(char32_t code_point);

}  // namespace varnock

#endif  // VARNOCK_BASE_UTF8_H_
