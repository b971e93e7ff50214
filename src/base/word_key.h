#ifndef VARNOCK_BASE_WORD_KEY_H_
#define VARNOCK_BASE_WORD_KEY_H_

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

#include "base/text.h"

namespace varnock {

// A word of up to kWordKeyBytes bytes as two numbers: its bytes with a to z
// as A to Z (AsciiUpper), the first in the lowest bits, zero after its end.
// Two words are the same ignoring case exactly when their keys are equal,
// so a table of keywords compares a word with two number comparisons.
struct WordKey {
  uint64_t low = 0;
  uint64_t high = 0;
  constexpr bool operator==(const WordKey&) const = default;
};

inline constexpr size_t kWordKeyBytes = 16;

// word with each byte a to z made A to Z, eight at once.
constexpr uint64_t UpperBytes(uint64_t word) {
  const uint64_t low7 = word & ~kTopBits;
  const uint64_t from_a = low7 + kEachByte * (0x80 - 'a');
  const uint64_t past_z = low7 + kEachByte * (0x80 - 'z' - 1);
  const uint64_t lower = from_a & ~past_z & ~word & kTopBits;
  return word - (lower >> 2);
}

// The size bytes at text (at most 8) as one number, the others zero.
constexpr uint64_t LoadBytes(const char* text, size_t size) {
  if (!std::is_constant_evaluated() && std::endian::native == std::endian::little) {
    if (size == 8) {
      uint64_t word;
      std::memcpy(&word, text, sizeof word);
      return word;
    }
    if (size >= 4) {
      // Two loads of four that overlap where size is below 8.
      uint32_t first;
      uint32_t last;
      std::memcpy(&first, text, sizeof first);
      std::memcpy(&last, text + size - 4, sizeof last);
      return first | uint64_t{last} << (8 * (size - 4));
    }
  }
  uint64_t word = 0;
  for (size_t at = size; at-- > 0;) word = word << 8 | static_cast<uint8_t>(text[at]);
  return word;
}

// The key of word, of at most kWordKeyBytes bytes.
constexpr WordKey KeyOfWord(std::string_view word) {
  const size_t low = word.size() < 8 ? word.size() : 8;
  const size_t high = word.size() > 8 ? word.size() - 8 : 0;
  const uint64_t rest = high == 0 ? 0 : UpperBytes(LoadBytes(word.data() + 8, high));
  return {UpperBytes(LoadBytes(word.data(), low)), rest};
}

}  // namespace varnock

#endif  // VARNOCK_BASE_WORD_KEY_H_
