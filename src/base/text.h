#ifndef VARNOCK_BASE_TEXT_H_
#define VARNOCK_BASE_TEXT_H_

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

// Whether a and b are the same text when a to z are taken as A to Z.
constexpr bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  }
  return true;
}

constexpr bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  return EqualsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

}  // namespace varnock

#endif  // VARNOCK_BASE_TEXT_H_
