#include "base/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace varnock {
namespace {

TEST(DecodeUtf8, TakesValidCharactersAndRefusesEverythingElse) {
  struct Case {
    std::string text;
    char32_t code_point;
    size_t size;
  };
  const std::vector<Case> cases = {
      {"A", U'A', 1},
      {"\xc3\xa9x", U'\u00e9', 2},     // é
      {"\xc2\x9b", U'\u009b', 2},      // a C1 control is valid UTF-8
      {"\xe2\x94\x9c", U'\u251c', 3},  // ├
      {"\xf0\x9f\x98\x80", U'\U0001F600', 4},
      {"", 0, 0},
      {"\x80", 0, 0},              // a continuation byte first
      {"\xc3", 0, 0},              // cut short
      {"\xc3(", 0, 0},             // not followed by a continuation
      {"\xc0\xaf", 0, 0},          // overlong "/"
      {"\xe0\x80\xaf", 0, 0},      // overlong, three bytes
      {"\xed\xa0\x80", 0, 0},      // a surrogate
      {"\xf4\x90\x80\x80", 0, 0},  // past U+10FFFF
      {"\xff", 0, 0},
  };
  for (const Case& c : cases) {
    const Utf8Char got = DecodeUtf8(c.text);
    EXPECT_EQ(got.size, c.size) << testing::PrintToString(c.text);
    if (c.size != 0) {
      EXPECT_EQ(got.code_point, c.code_point) << testing::PrintToString(c.text);
    }
  }
}

TEST(EncodeUtf8, GivesBackWhatDecodeReads) {
  for (const char32_t code_point : {U'A', U'\u00e9', U'\u009b', U'\u251c', U'\U0001F600'}) {
    const std::string bytes = EncodeUtf8(code_point);
    const Utf8Char back = DecodeUtf8(bytes);
    EXPECT_EQ(back.code_point, code_point);
    EXPECT_EQ(back.size, bytes.size());
  }
}

}  // namespace
}  // namespace varnock
