#ifndef VARNOCK_CONSOLE_TEXT_H_
#define VARNOCK_CONSOLE_TEXT_H_

#include <string>
#include <string_view>

namespace varnock {

// The program's one case rule: the letters a to z become A to Z, no other
// character changes (texts are 8-bit, in no particular character set).
constexpr char AsciiUpper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

inline std::string AsciiUpper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = AsciiUpper(c);
  return upper;
}

}  // namespace varnock

#endif  // VARNOCK_CONSOLE_TEXT_H_
