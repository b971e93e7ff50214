/*
 * Checks how the bytes a terminal sends become PC key values: one character for an ordinary key,
 * or a zero character and a scan code for an extended one. Feed adds finished keys to a vector and
 * returns how many inputs had no key, Expire settles what is still held when no more bytes come,
 * and PendingTimeoutMs tells how long to wait before that, or -1 when nothing is held. Most tests
 * are tables run through ExpectDecodes, which repeats each input under different cuts, since a
 * read may end in the middle of a sequence.
 */
#include "console/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/keys.h"

namespace varnock {
namespace {

using namespace std::string_literals;

// The cast goes through uint8_t because a plain char above 127 may be negative.
KeyValue K(char c) { return OrdinaryKey(static_cast<uint8_t>(c)); }
KeyValue X(uint8_t scan) { return ExtendedKey(scan); }
// Expected for a sequence that is a key press but has no PC code. It is still a key, unlike input
// counted as unmapped, which adds nothing to the keys.
const KeyValue kUnknownKey = ExtendedKey(scan::kUnknown);

struct Decoded {
  std::vector<KeyValue> keys;
  // The sum of what Feed and Expire return: input that gave no key.
  int unmapped = 0;
};

// Feeds bytes in pieces cut at the given offsets, then lets the rest expire.
Decoded Decode(const std::string& bytes, bool utf8, const std::vector<size_t>& cuts = {}) {
  KeyDecoder decoder(utf8);
  Decoded decoded;
  size_t from = 0;
  // The cuts must rise and stay within the bytes, since each piece runs from the last cut to the
  // next.
  for (size_t cut : cuts) {
    decoded.unmapped +=
        decoder.Feed(std::string_view(bytes).substr(from, cut - from), decoded.keys);
    from = cut;
  }
  decoded.unmapped += decoder.Feed(std::string_view(bytes).substr(from), decoded.keys);
  // Settles what is ambiguous at the end, such as a lone Esc that could have begun a sequence.
  decoded.unmapped += decoder.Expire(decoded.keys);
  EXPECT_EQ(decoder.PendingTimeoutMs(), -1);
  return decoded;
}

// Makes control bytes readable in a failure message: the Up key's sequence is shown as "<27>[A".
// The loop variable is unsigned so that high bytes give 128 to 255 and not negative numbers.
std::string Show(const std::string& bytes) {
  std::string shown;
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F) {
      shown += static_cast<char>(c);
    } else {
      shown += "<" + std::to_string(c) + ">";
    }
  }
  return shown;
}

struct Case {
  std::string bytes;
  std::vector<KeyValue> keys;
  int unmapped = 0;
  bool utf8 = true;
};

// Each case must decode the same whole, one byte at a time, and cut in two
// at any point.
void ExpectDecodes(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(Show(c.bytes));
    Decoded whole = Decode(c.bytes, c.utf8);
    EXPECT_EQ(whole.keys, c.keys);
    EXPECT_EQ(whole.unmapped, c.unmapped);

    std::vector<size_t> every_byte;
    // Cuts at 1 up to the length less one. An input of one byte gets no cuts and is simply decoded
    // whole again.
    for (size_t i = 1; i < c.bytes.size(); ++i) every_byte.push_back(i);
    Decoded bytewise = Decode(c.bytes, c.utf8, every_byte);
    EXPECT_EQ(bytewise.keys, c.keys) << "fed one byte at a time";
    EXPECT_EQ(bytewise.unmapped, c.unmapped) << "fed one byte at a time";

    for (size_t cut = 1; cut < c.bytes.size(); ++cut) {
      Decoded halves = Decode(c.bytes, c.utf8, {cut});
      EXPECT_EQ(halves.keys, c.keys) << "cut at " << cut;
      EXPECT_EQ(halves.unmapped, c.unmapped) << "cut at " << cut;
    }
  }
}

// "\r\n" is one Enter even when the two bytes come in separate calls, so the decoder has to
// remember the "\r". In "\r\r\n\n" the middle pair counts once, which gives three Enters, while
// "\n\r" is two. Without UTF-8, high bytes pass through unchanged.
TEST(KeyDecoderTest, OrdinaryKeys) {
  ExpectDecodes({
      {"a", {K('a')}},
      {"Q~ ", {K('Q'), K('~'), K(' ')}},
      {"\r", {K(13)}},
      {"\n", {K(13)}},
      {"\r\n", {K(13)}},  // one Enter, as a pipe of DOS lines sends it
      {"\r\r\n\n", {K(13), K(13), K(13)}},
      {"\n\r", {K(13), K(13)}},
      {"a\r\nb\n", {K('a'), K(13), K('b'), K(13)}},
      {"\t", {K(9)}},
      {"\x01\x03\x11\x13\x1a", {K(1), K(3), K(17), K(19), K(26)}},
      {"\x7f", {K(8)}},
      {"\b", {K(8)}},
      {"\x1c\x1f", {K(28), K(31)}},
      {"\0"s, {X(3)}},  // Ctrl+@ is an extended key, never a lone character 0
      {"\x82\xff\x80", {K('\x82'), K('\xff'), K('\x80')}, 0, false},
      {"x\033[Ay\033OPz", {K('x'), X(scan::kUp), K('y'), X(scan::kF1), K('z')}},
  });
}

// Terminals spell the same key in different ways; Home alone comes in four forms here. The
// modifier number 1 in "1;1A" means no modifier, so it is the plain Up key.
TEST(KeyDecoderTest, CursorAndEditingKeys) {
  ExpectDecodes({
      {"\033[A\033[B\033[C\033[D", {X(scan::kUp), X(scan::kDown), X(scan::kRight), X(scan::kLeft)}},
      {"\033OA\033OB\033OC\033OD", {X(scan::kUp), X(scan::kDown), X(scan::kRight), X(scan::kLeft)}},
      {"\033[H\033[F\033OH\033OF", {X(scan::kHome), X(scan::kEnd), X(scan::kHome), X(scan::kEnd)}},
      {"\033[1~\033[4~\033[7~\033[8~",
       {X(scan::kHome), X(scan::kEnd), X(scan::kHome), X(scan::kEnd)}},
      {"\033[2~\033[3~\033[5~\033[6~",
       {X(scan::kIns), X(scan::kDel), X(scan::kPgUp), X(scan::kPgDn)}},
      {"\033[1;1A", {X(scan::kUp)}},
      {"\033[Z", {X(15)}},  // Shift+Tab
  });
}

// The numbers before "~" have gaps at 16 and 22, so F6 is 17 and F11 is 23. A number in a gap
// gives one unknown key and not a neighbouring function key.
TEST(KeyDecoderTest, FunctionKeys) {
  ExpectDecodes({
      {"\033OP\033OQ\033OR\033OS", {X(59), X(60), X(61), X(62)}},
      {"\033[11~\033[12~\033[13~\033[14~\033[15~", {X(59), X(60), X(61), X(62), X(63)}},
      {"\033[[A\033[[B\033[[C\033[[D\033[[E", {X(59), X(60), X(61), X(62), X(63)}},
      {"\033[17~\033[18~\033[19~\033[20~\033[21~", {X(64), X(65), X(66), X(67), X(scan::kF10)}},
      {"\033[23~\033[24~", {X(scan::kF11), X(scan::kF12)}},
      {"\033[[Z", {kUnknownKey}},
      {"\033[16~\033[22~\033[25~", {kUnknownKey, kUnknownKey, kUnknownKey}},
  });
}

// The second number is 1 plus the modifiers held, with 1 for Shift, 2 for Alt and 4 for Ctrl, so 5
// is Ctrl alone. A combination without a code must still be taken in whole, or its last bytes
// would appear as typed text.
TEST(KeyDecoderTest, ModifiedKeys) {
  ExpectDecodes({
      {"\033[1;5D\033[1;5C", {X(115), X(116)}},
      {"\033[1;5F\033[4;5~\033[8;5~", {X(117), X(117), X(117)}},
      {"\033[1;5H\033[1;5~\033[7;5~", {X(119), X(119), X(119)}},
      {"\033[5;5~\033[6;5~", {X(132), X(118)}},
      {"\033[7^\033[8^\033[5^\033[6^", {X(119), X(117), X(132), X(118)}},  // rxvt
      {"\033Od\033Oc", {X(115), X(116)}},                                  // rxvt
      {"\033O5D\033O1;5C", {X(115), X(116)}},
      // Combinations the PC has no code for.
      {"\033[1;5A\033[1;2A\033[1;3D\033[1;6D",
       {kUnknownKey, kUnknownKey, kUnknownKey, kUnknownKey}},
      {"\033[3;2~\033[3;5~\033[15;5~\033[1;2P",
       {kUnknownKey, kUnknownKey, kUnknownKey, kUnknownKey}},
      {"\033O2P\033Oa", {kUnknownKey, kUnknownKey}},
      {"\033[7$a\033[3@b", {kUnknownKey, K('a'), kUnknownKey, K('b')}},  // rxvt Shift, Ctrl+Shift
  });
}

// For all of these but X, the sign is the letter's code less 0x40: p is 0x70 and gives 0x30, the
// digit 0, and M is 0x4D and gives 13.
TEST(KeyDecoderTest, NumericKeypadSendsCharacters) {
  ExpectDecodes({
      {"\033Op\033Oq\033Ou\033Oy", {K('0'), K('1'), K('5'), K('9')}},
      {"\033OM", {K(13)}},
      {"\033Oj\033Ok\033Ol\033Om\033On\033Oo\033OX",
       {K('*'), K('+'), K(','), K('-'), K('.'), K('/'), K('=')}},
  });
}

// Alt sends Esc before the character, and capital and small letters give the same code. The two
// bytes of é after Esc are one character and so one unknown key; a byte that begins no UTF-8
// character also counts as one key here, not as unmapped input.
TEST(KeyDecoderTest, AltKeys) {
  ExpectDecodes({
      {"\033q\033p\033a\033l\033z\033m", {X(16), X(25), X(30), X(38), X(44), X(50)}},
      {"\033Q\033X", {X(16), X(45)}},
      {"\0331\0339\0330\033-\033=", {X(120), X(128), X(129), X(130), X(131)}},
      {"\033;\033\r\033 \033\x7f", {kUnknownKey, kUnknownKey, kUnknownKey, kUnknownKey}},
      {"\033é", {kUnknownKey}},
      {"\033\xe9", {kUnknownKey}, 0, false},
      {"\033\377a", {kUnknownKey, K('a')}},
  });
}

// A second Esc settles the first as a key of its own and may itself begin a sequence, so Esc
// before Up gives both keys.
TEST(KeyDecoderTest, EscKeys) {
  ExpectDecodes({
      {"\033", {K(27)}},
      {"\033\033", {K(27), K(27)}},
      {"\033\033[A", {K(27), X(scan::kUp)}},
      {"\033\033q", {K(27), X(16)}},
  });
}

TEST(KeyDecoderTest, OtherSequencesAreOneUnknownKey) {
  // Forty digits do not fit in a 64-bit integer. The sequence must be swallowed to its end, and
  // its "5D" must not turn it into Ctrl+Left.
  const std::string long_parameters = "\033[" + std::string(40, '1') + ";5Dx";
  ExpectDecodes({
      {"\033[?1;2cz", {kUnknownKey, K('z')}},
      {"\033[200~a\033[201~", {kUnknownKey, K('a'), kUnknownKey}},
      {"\033[<0;10;5Mz", {kUnknownKey, K('z')}},
      {long_parameters, {kUnknownKey, K('x')}},
      {"\033[Ez\033OEz\033Ozz", {kUnknownKey, K('z'), kUnknownKey, K('z'), kUnknownKey, K('z')}},
      {"\033]0;title\az", {kUnknownKey, K('z')}},
      {"\033]11;rgb:0000/0000/0000\033\\z", {kUnknownKey, K('z')}},
      {"\033P1$r0m\033\\z", {kUnknownKey, K('z')}},
      {"\033]0;t\033[A", {kUnknownKey, X(scan::kUp)}},
      // A control key ends what it interrupts and still counts.
      {"\033[1\r", {kUnknownKey, K(13)}},
      {"\033[1\033[B", {kUnknownKey, X(scan::kDown)}},
      {"\033O\x03", {kUnknownKey, K(3)}},
      {"\033]0;t\x03", {kUnknownKey, K(3)}},
      // Unfinished when the time runs out.
      {"\033[", {kUnknownKey}},
      {"\033[1;5", {kUnknownKey}},
      {"\033O", {kUnknownKey}},
      {"\033[[", {kUnknownKey}},
      {"\033]abc", {kUnknownKey}},
      {"\033]abc\033", {kUnknownKey}},
  });
}

// Characters are looked up by their code page 437 byte, so é gives 0x82. One that the code page
// lacks counts once however many bytes it has. The four signs refused stand at 13, 27, 3 and 127.
TEST(KeyDecoderTest, Utf8CharactersBecomeCodePage437) {
  ExpectDecodes({
      {"é", {K('\x82')}},
      {"aüb", {K('a'), K('\x81'), K('b')}},
      {"£░╔", {K('\x9c'), K('\xb0'), K('\xc9')}},
      {"\u00A0", {K('\xff')}},
      {"€", {}, 1},
      {"😀x", {K('x')}, 1},
      // Signs of control characters would act as Enter, Esc or Ctrl+C.
      {"♪←♥⌂", {}, 4},
      {"é", {K('\xc3'), K('\xa9')}, 0, false},
  });
}

// A correct beginning that breaks off counts once, as the two bytes 342 202 do. A byte that cannot
// follow counts separately: 0x80 is not allowed after 0xE0, so "\xe0\x80\xaf" counts three times.
TEST(KeyDecoderTest, InvalidUtf8CountsForTheBell) {
  ExpectDecodes({
      {"\xff", {}, 1},
      // Octal escapes, so that the letter after them is not read as a digit.
      {"\200a", {K('a')}, 1},
      {"\303a", {K('a')}, 1},
      {"\342\202a", {K('a')}, 1},
      {"\xc0\xaf", {}, 2},          // overlong '/'
      {"\xe0\x80\xaf", {}, 3},      // overlong '/'
      {"\xed\xa0\x80", {}, 3},      // a surrogate
      {"\xf4\x90\x80\x80", {}, 4},  // past U+10FFFF
      {"\xc3\033[A", {X(scan::kUp)}, 1},
      // Cut short at the end: no key, but the bell once the wait is over.
      {"a\342\202", {K('a')}, 1},
  });
}

TEST(KeyDecoderTest, PendingTimeouts) {
  KeyDecoder decoder;
  std::vector<KeyValue> keys;
  EXPECT_EQ(decoder.PendingTimeoutMs(), -1);

  decoder.Feed("\033", keys);
  EXPECT_TRUE(keys.empty());
  int esc_wait = decoder.PendingTimeoutMs();
  // A lone Esc press is delayed by this wait, so it has to be short, but not zero, or the rest of
  // a cursor key's sequence could never join its first byte.
  EXPECT_GT(esc_wait, 0);
  EXPECT_LE(esc_wait, 50);
  decoder.Expire(keys);
  EXPECT_EQ(keys, std::vector<KeyValue>{K(27)});
  EXPECT_EQ(decoder.PendingTimeoutMs(), -1);

  // Once a sequence has begun, its rest may come slowly.
  for (const char* begun : {"\033[", "\033O", "\033[1;", "\033[[", "\033]0;"}) {
    SCOPED_TRACE(Show(begun));
    KeyDecoder fresh;
    std::vector<KeyValue> none;
    fresh.Feed(begun, none);
    EXPECT_TRUE(none.empty());
    EXPECT_GT(fresh.PendingTimeoutMs(), esc_wait);
  }

  keys.clear();
  decoder.Feed("\033[", keys);
  decoder.Feed("5~", keys);
  EXPECT_EQ(keys, std::vector<KeyValue>{X(scan::kPgUp)});
  EXPECT_EQ(decoder.PendingTimeoutMs(), -1);

  keys.clear();
  // The first byte of é alone gives neither a key nor a count; the second completes it, so Feed
  // reports nothing unmapped.
  decoder.Feed("\xc3", keys);
  EXPECT_GT(decoder.PendingTimeoutMs(), 0);
  EXPECT_EQ(decoder.Feed("\xa9", keys), 0);
  EXPECT_EQ(keys, std::vector<KeyValue>{K('\x82')});
  EXPECT_EQ(decoder.PendingTimeoutMs(), -1);
}

// Once Expire has given out the Esc, the decoder is back at its start, so "[A" is two typed
// characters and not the end of an Up key.
TEST(KeyDecoderTest, ExpiredEscLeavesLaterBytesAlone) {
  KeyDecoder decoder;
  std::vector<KeyValue> keys;
  decoder.Feed("\033", keys);
  decoder.Expire(keys);
  decoder.Feed("[A", keys);
  EXPECT_EQ(keys, (std::vector<KeyValue>{K(27), K('['), K('A')}));
}

TEST(KeyDecoderTest, EveryKeyIsOneCharacterOrZeroAndScan) {
  std::string all_bytes;
  for (int byte = 0; byte < 256; ++byte) {
    // Tries each byte value right after Esc and again after that. The braces append three
    // characters by count, so the value 0 gets in as well.
    all_bytes += {'\033', static_cast<char>(byte), static_cast<char>(byte)};
  }
  for (bool utf8 : {true, false}) {
    for (const KeyValue& key : Decode(all_bytes, utf8).keys) {
      ASSERT_TRUE(key.size() == 1 || key.size() == 2);
      EXPECT_EQ(key[0] == '\0', key.size() == 2)
          << "a lone 0 would read as the start of an extended key";
    }
  }
}

}  // namespace
}  // namespace varnock
