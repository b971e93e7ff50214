/*
 * Checks the conversions from code page 437 bytes to UTF-8 signs, from Unicode characters back to
 * bytes, and from bytes to plain ASCII look-alikes. The glyphs are compared with iconv for the
 * upper half and with hand-picked signs from both halves. CodePoints decodes each glyph to
 * numbers, so that the tests can see that it is one printable character and that Cp437FromUnicode
 * leads back to the byte it came from.
 */
#include "base/cp437.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace varnock {
namespace {

// The code points of a UTF-8 text; -1 for a byte that breaks the encoding.
std::vector<long> CodePoints(std::string_view text) {
  std::vector<long> points;
  for (size_t i = 0; i < text.size();) {
    unsigned char lead = static_cast<unsigned char>(text[i]);
    // A continuation byte, 0x80 to 0xBF, cannot begin a character and gets length 0, which ends
    // the decoding with -1.
    int length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || i + length > text.size()) {
      points.push_back(-1);
      return points;
    }
    // The shift leaves the payload bits of the lead byte: for é, C3 A9, 0xC3 & 0x1F is 3, and the
    // second byte makes it (3 << 6) | 0x29 = 0xE9.
    long point = length == 1 ? lead : lead & (0x7F >> length);
    for (int k = 1; k < length; ++k) {
      unsigned char next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) {
        points.push_back(-1);
        return points;
      }
      point = (point << 6) | (next & 0x3F);
    }
    points.push_back(point);
    i += length;
  }
  return points;
}

// glibc's own table converts byte to UTF-8.
std::string IconvGlyph(iconv_t converter, unsigned char byte) {
  char in[1] = {static_cast<char>(byte)};
  char out[8] = {};
  char* in_at = in;
  char* out_at = out;
  size_t in_left = 1;
  size_t out_left = sizeof(out);
  if (iconv(converter, &in_at, &in_left, &out_at, &out_left) == static_cast<size_t>(-1)) {
    return "<iconv failed>";
  }
  // iconv moves out_at past what it wrote, so the range holds just the converted bytes.
  return std::string(out, out_at);
}

TEST(Cp437GlyphTest, UpperHalfMatchesGlibcIconv) {
  iconv_t converter = iconv_open("UTF-8", "CP437");
  ASSERT_NE(converter, reinterpret_cast<iconv_t>(-1)) << "glibc has no CP437 converter";
  // The loop starts at 128 because iconv keeps the lower control codes as controls, while
  // Cp437Glyph shows signs for them, such as ☺ for 1.
  for (int byte = 128; byte < 256; ++byte) {
    EXPECT_EQ(Cp437Glyph(static_cast<uint8_t>(byte)),
              IconvGlyph(converter, static_cast<unsigned char>(byte)))
        << "byte " << byte;
  }
  iconv_close(converter);
}

TEST(Cp437GlyphTest, KnownSigns) {
  struct Case {
    uint8_t byte;
    std::string_view glyph;
  };
  const std::vector<Case> cases = {
      {0, " "},  {1, "☺"},  {3, "♥"},   {7, "•"},   {13, "♪"},  {27, "←"},  {31, "▼"},
      {32, " "}, {65, "A"}, {92, "\\"}, {126, "~"}, {127, "⌂"}, {201, "╔"}, {255, "\u00A0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Cp437Glyph(c.byte), c.glyph) << "byte " << int{c.byte};
  }
}

// What reaches the terminal must be one printable character: no control
// byte of a file may pass through as a control sequence.
TEST(Cp437GlyphTest, EveryGlyphIsOnePrintableCharacter) {
  for (int byte = 0; byte < 256; ++byte) {
    std::string_view glyph = Cp437Glyph(static_cast<uint8_t>(byte));
    std::vector<long> points = CodePoints(glyph);
    // The decoder also returns one element, -1, for a glyph that is broken from its first byte;
    // the lower bound on the next line rejects that.
    ASSERT_EQ(points.size(), 1u) << "byte " << byte;
    EXPECT_GE(points[0], 0x20) << "byte " << byte;
    EXPECT_FALSE(points[0] >= 0x7F && points[0] < 0xA0) << "byte " << byte;
  }
}

TEST(Cp437FromUnicodeTest, InvertsTheGlyphsThatAreUnique) {
  // Byte 0 is left out of both loops: it shows as a space like byte 32, and counting it would make
  // the space look ambiguous and skip 32.
  std::map<long, int> uses;
  for (int byte = 1; byte < 256; ++byte) {
    ++uses[CodePoints(Cp437Glyph(static_cast<uint8_t>(byte)))[0]];
  }
  for (int byte = 1; byte < 256; ++byte) {
    long point = CodePoints(Cp437Glyph(static_cast<uint8_t>(byte)))[0];
    // A sign shared by several bytes has no single inverse, so it is not checked here.
    if (uses[point] > 1) continue;
    EXPECT_EQ(Cp437FromUnicode(static_cast<char32_t>(point)), byte) << "byte " << byte;
  }
}

TEST(Cp437FromUnicodeTest, Lookups) {
  struct Case {
    char32_t code_point;
    int byte;
  };
  // Control characters give -1 even where the byte of that number has a sign: byte 27 shows as ←,
  // but U+001B is not that arrow.
  const std::vector<Case> cases = {
      {U' ', 32},       {U'a', 97},       {U'~', 126},         {U'é', 130},
      {U'╔', 201},      {U'\u00A0', 255}, {U'☺', 1},           {U'⌂', 127},
      {U'\u03B2', 225},  // Greek beta typed for the sharp s
      {U'\u03BC', 230},  // Greek mu for the micro sign
      {U'€', -1},       {U'\u00A4', -1},  {U'\u0000', -1},     {U'\u001B', -1},
      {U'\u007F', -1},  {U'\u0080', -1},  {U'\U0001F600', -1}, {char32_t{0x110000}, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Cp437FromUnicode(c.code_point), c.byte) << "U+" << std::hex << long{c.code_point};
  }
}

TEST(AsciiStandInTest, PrintableAsciiForEveryByte) {
  for (int byte = 0; byte < 256; ++byte) {
    char stand_in = AsciiStandIn(static_cast<uint8_t>(byte));
    EXPECT_GE(stand_in, 0x20) << "byte " << byte;
    EXPECT_LT(stand_in, 0x7F) << "byte " << byte;
    // Printable ASCII must stand for itself; the two bounds above are the whole demand on the
    // other bytes.
    if (byte >= 0x20 && byte < 0x7F) {
      EXPECT_EQ(stand_in, byte);
    }
  }
}

TEST(AsciiStandInTest, LookAlikes) {
  struct Case {
    uint8_t byte;
    char stand_in;
  };
  // Double and single box lines keep their direction where ASCII has a sign for it, as 205 gives
  // '=' and 179 gives '|', while the corner 201 becomes '+'.
  const std::vector<Case> cases = {
      {0, ' '},   {24, '^'},  {27, '<'},  {128, 'C'}, {130, 'e'}, {154, 'U'},
      {179, '|'}, {196, '-'}, {201, '+'}, {205, '='}, {219, '#'}, {255, ' '},
  };
  for (const Case& c : cases) EXPECT_EQ(AsciiStandIn(c.byte), c.stand_in) << "byte " << int{c.byte};
}

}  // namespace
}  // namespace varnock
