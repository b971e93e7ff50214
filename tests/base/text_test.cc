#include "base/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace varnock {
namespace {

// Bytes next to LF and to the control bytes whose bit patterns are near
// theirs (0x0B, 0x8A, 0xFF, 0x7E), at every place in an eight-byte word.
TEST(TextTest, LineEndsAreCountedExactlyWhereverTheyStand) {
  struct Case {
    std::string text;
    long want;
  };
  const std::vector<Case> cases = {
      {"", 0},
      {"\n", 1},
      {"abc\ndef\n", 2},
      {"\x8a\x0b\x0a\xff\x09\x0a\x8a\x0a", 3},
      {"\n\n\n\n\n\n\n\n\n", 9},
      {"no line end at all here", 0},
      {std::string(15, '\x8a') + "\n" + std::string(7, '\x0b'), 1},
  };
  for (const Case& c : cases) {
    for (size_t shift = 0; shift < 8; ++shift) {
      // The same text after shift other bytes: the words fall elsewhere.
      const std::string text = std::string(shift, 'x') + c.text;
      EXPECT_EQ(CountLineEnds(text), c.want) << "shift " << shift << ": " << c.text;
    }
  }
}

TEST(TextTest, FindControlStopsAtTheFirstControlItTakesPastPlainWords) {
  const auto below_32 = [](uint8_t c) { return c < 32; };
  const auto del = [](uint8_t c) { return c == 0x7F; };
  struct Case {
    std::string text;
    bool (*test)(uint8_t);
    size_t want;
  };
  const std::vector<Case> cases = {
      {"", below_32, 0},
      {"plain text, no control", below_32, 22},
      {"sixteen bytes ok\x01", below_32, 16},
      {"sixteen bytes ok\x7f", del, 16},
      {"high \xc3\xa9\xff bytes and a tab\t", below_32, 24},
      {"a tab\there, DEL\x7f later", del, 15},
  };
  for (const Case& c : cases) EXPECT_EQ(FindControl(c.text, c.test), c.want) << c.text;
}

}  // namespace
}  // namespace varnock
