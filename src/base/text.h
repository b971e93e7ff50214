#ifndef VARNOCK_BASE_TEXT_H_
#define VARNOCK_BASE_TEXT_H_

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace varnock {

// The longest line the console's line input takes, and so the longest
// value the scripted commands take: both make the same blocks.
constexpr size_t kMaxInputLength = 255;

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
  if (a == b) return true;  // the usual spelling, compared at once
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  }
  return true;
}

constexpr bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  return EqualsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

// The index of the first byte of text that is one of the few bytes of set,
// npos when there is none: as text.find_first_of(set), which searches set
// anew for every byte of text.
constexpr size_t FindAnyOf(std::string_view text, std::string_view set) {
  for (size_t at = 0; at < text.size(); ++at) {
    for (const char c : set) {
      if (text[at] == c) return at;
    }
  }
  return std::string_view::npos;
}

// For reading eight bytes at a time: each byte 1, and each byte's top bit.
inline constexpr uint64_t kEachByte = 0x0101010101010101;
inline constexpr uint64_t kTopBits = kEachByte * 0x80;

// The top bit of each zero byte of word, exact up to the lowest one.
constexpr uint64_t ZeroBytes(uint64_t word) { return (word - kEachByte) & ~word & kTopBits; }

// The top bit of each byte of word that is not zero, for every byte.
constexpr uint64_t NonZeroBytes(uint64_t word) {
  return (((word & ~kTopBits) + ~kTopBits) | word) & kTopBits;
}

// How many LFs text holds, eight bytes at a time.
inline long CountLineEnds(std::string_view text) {
  long count = 0;
  size_t at = 0;
  for (uint64_t word; at + 8 <= text.size(); at += 8) {
    std::memcpy(&word, text.data() + at, sizeof word);
    const uint64_t lfs = ~NonZeroBytes(word ^ (kEachByte * '\n')) & kTopBits;
    // One bit an LF, summed into the top byte by the product.
    count += static_cast<long>(((lfs >> 7) * kEachByte) >> 56);
  }
  for (; at < text.size(); ++at) count += text[at] == '\n';
  return count;
}

// The index of the first byte of text that is_wanted takes (the size of
// text when there is none), for a test that takes only control characters,
// bytes below 32 and DEL: eight bytes at a time are passed over while none
// of them is either.
template <typename Test>
size_t FindControl(std::string_view text, Test is_wanted) {
  size_t at = 0;
  for (;;) {
    for (uint64_t word; at + 8 <= text.size(); at += 8) {
      std::memcpy(&word, text.data() + at, sizeof word);
      // Some byte's top bit is set here if and only if a byte is below 32,
      // or DEL.
      const uint64_t below_blank = (word - kEachByte * 32) & ~word & kTopBits;
      if ((below_blank | ZeroBytes(word ^ (kEachByte * 0x7F))) != 0) break;
    }
    for (const size_t stop = std::min(text.size(), at + 8); at < stop; ++at) {
      if (is_wanted(static_cast<uint8_t>(text[at]))) return at;
    }
    if (at == text.size()) return at;
  }
}

}  // namespace varnock

#endif  // VARNOCK_BASE_TEXT_H_
