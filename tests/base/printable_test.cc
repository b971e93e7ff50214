/*
 * Checks what may be shown on a terminal: whether the locale settings mean UTF-8, and how text is
 * then made free of control characters. Printable reads its input as code page 437 bytes and
 * replaces them with signs, while ShownAsTyped keeps valid UTF-8 and writes the remaining bytes as
 * \x escapes. Both take a flag that tells whether the output may hold UTF-8.
 */
#include "base/printable.h"
#include "base/cp437.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace varnock {
namespace {

TEST(Utf8Locale, TellsUtf8FromTheFirstLocaleSet) {
  struct Case {
    const char* lc_all;
    const char* lc_ctype;
    const char* lang;
    bool utf8;
  };
  // The arguments rank LC_ALL, LC_CTYPE, LANG, and the first one set decides alone: "C" in LC_ALL
  // wins over a UTF-8 LANG. Case and the hyphen in the encoding name do not matter.
  const std::vector<Case> cases = {
      {nullptr, nullptr, "en_US.UTF-8", true},
      {nullptr, nullptr, "de_DE.utf8", true},
      {"", "", "C.Utf-8", true},
      {"C", nullptr, "en_US.UTF-8", false},
      {nullptr, "en_GB.UTF-8", "C", true},
      {nullptr, nullptr, "POSIX", false},
      {nullptr, nullptr, nullptr, false},
      {nullptr, nullptr, "en_US.ISO-8859-1", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf8Locale(c.lc_all, c.lc_ctype, c.lang), c.utf8)
        << (c.lc_all ? c.lc_all : "-") << " " << (c.lc_ctype ? c.lc_ctype : "-") << " "
        << (c.lang ? c.lang : "-");
  }
}

TEST(Printable, ShowsEveryByteOutsidePrintableAsciiAsASign) {
  // A tab becomes a single space, not a sign and not an escape.
  EXPECT_EQ(Printable("a\tb", true), "a b");
  EXPECT_EQ(Printable("\x1b[2J\x7f\xdb", true), "←[2J⌂█");
  // Without UTF-8 each sign falls back to its ASCII look-alike, so byte 0x82, é, ends up as 'e'.
  EXPECT_EQ(Printable("\x1b[2J\x82", false), std::string(1, AsciiStandIn(0x1b)) + "[2Je");
}

TEST(ShownAsTyped, KeepsUtf8AndEscapesControlsAndInvalidBytes) {
  struct Case {
    const char* name;
    std::string text;
    bool utf8;
    std::string shown;
  };
  // Escapes are written byte by byte, so U+009B becomes \xc2\x9b, while U+00A0, just past the C1
  // range, stays. Backslashes are not doubled, so the result is for reading and cannot be turned
  // back with certainty. Some literals are split because a hex escape would otherwise take in the
  // digits that follow it.
  const std::vector<Case> cases = {
      {"plain ASCII", "/bbs/max/FILEAREA.CTL", true, "/bbs/max/FILEAREA.CTL"},
      {"a DOS path keeps its backslashes", "C:\\MAX\\", true, "C:\\MAX\\"},
      {"UTF-8 as it is", "/srv/Caf\xc3\xa9/\xe2\x82\xac\xf0\x9f\x98\x80", true,
       "/srv/Caf\xc3\xa9/\xe2\x82\xac\xf0\x9f\x98\x80"},
      {"C0 controls, tab and DEL", "a\x1b[2J\tb\x7f\n", true, "a\\x1b[2J\\x09b\\x7f\\x0a"},
      {"a NUL", std::string("a\0b", 3), true, "a\\x00b"},
      {"C1 controls in UTF-8, each byte",
       "a\xc2\x9b"
       "31m\xc2\x80\xc2\x9f\xc2\xa0",
       true,
       "a\\xc2\\x9b"
       "31m\\xc2\\x80\\xc2\\x9f\xc2\xa0"},
      {"a byte of code page 437", "Caf\x82", true, "Caf\\x82"},
      {"a lone C1 byte",
       "\x9b"
       "2J",
       true,
       "\\x9b"
       "2J"},
      {"a sequence cut short", "\xe2\x82", true, "\\xe2\\x82"},
      {"a lead byte before ASCII",
       "\xc3"
       "A",
       true,
       "\\xc3"
       "A"},
      {"an overlong form", "\xc0\xaf", true, "\\xc0\\xaf"},
      {"a surrogate", "\xed\xa0\x80", true, "\\xed\\xa0\\x80"},
      {"past U+10FFFF", "\xf4\x90\x80\x80", true, "\\xf4\\x90\\x80\\x80"},
      {"outside UTF-8 every byte beyond ASCII", "Caf\xc3\xa9\x1b", false, "Caf\\xc3\\xa9\\x1b"},
      {"empty", "", true, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShownAsTyped(c.text, c.utf8), c.shown) << c.name;
  }
}

TEST(ShownAsTyped, NoByteOfTheResultIsAControl) {
  std::string every_byte;
  for (int byte = 0; byte < 256; ++byte) every_byte += static_cast<char>(byte);
  for (bool utf8 : {true, false}) {
    // The ascending bytes never form a valid multi-byte character, so two C1 controls in proper
    // UTF-8 are added to reach that case as well.
    for (char c : ShownAsTyped(every_byte + "\xc2\x85\xc2\x9b", utf8)) {
      const auto byte = static_cast<unsigned char>(c);
      // Bytes from 0x80 up are tolerated only when the output may be UTF-8.
      EXPECT_TRUE(byte >= 0x20 && byte != 0x7F && (byte < 0x80 || utf8)) << int(byte);
    }
  }
}

TEST(IsControlCode, CoversC0DelAndC1Only) {
  // Both ends of each range are here, 0x00 and 0x1F, 0x80 and 0x9F, with DEL alone between them.
  for (char32_t code : {0x00, 0x09, 0x1B, 0x1F, 0x7F, 0x80, 0x85, 0x9B, 0x9F}) {
    EXPECT_TRUE(IsControlCode(code)) << static_cast<int>(code);
  }
  // 0x20, 0x7E and 0xA0 are the nearest neighbours of the control ranges; the line separator
  // U+2028 does not count as a control either.
  for (char32_t code : {0x20, 0x41, 0x7E, 0xA0, 0xE9, 0x2028, 0x10FFFF}) {
    EXPECT_FALSE(IsControlCode(code)) << static_cast<int>(code);
  }
}

}  // namespace
}  // namespace varnock
