#include "config/number.h"

#include <cfloat>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/fatal_error.h"

namespace varnock {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

int OverflowOf(auto&& call) {
  try {
    call();
  } catch (const FatalError& error) {
    return error.number();
  }
  return 0;
}

TEST(ReadNumber, ReadsWhatTheFileWrites) {
  struct Case {
    std::string text;
    double expected;
  };
  const std::vector<Case> cases = {
      {"3", 3},
      {"3.4", 3.4},
      {"-2.5", -2.5},
      {"+7", 7},
      {".5", 0.5},
      {"5.", 5},
      {"1500.5", 1500.5},
      // Leading blanks, tabs and line feeds are skipped, carriage returns
      // only inside the number.
      {" \t\n 42", 42},
      {"\r42", 0},
      // Blanks, tabs, line feeds and carriage returns inside are skipped.
      {"20 000", 20000},
      {"1 5", 15},
      {"1\t2\n3\r4", 1234},
      {"- 5", -5},
      {"1 . 5 E 2", 150},
      // Exponents with "E" or "D", any case, with or without a sign.
      {"3E4", 30000},
      {"3e4", 30000},
      {"3D4", 30000},
      {"15D-1", 1.5},
      {"1.5E+2", 150},
      {"25E-1", 2.5},
      {"1E", 1},
      {"1E+", 1},
      // Reading stops at the first character that cannot continue it.
      {"30,000", 30},
      {"12A3", 12},
      {"1.2.3", 1.2},
      {"4-5", 4},
      {"2E3E4", 2000},
      // No number at the start reads as 0.
      {"", 0},
      {"ABC", 0},
      {"E5", 0},
      {"-", 0},
      {".", 0},
      {"++5", 0},
      // Hexadecimal and octal: 16-bit integers, then 32-bit ones.
      {"&HF", 15},
      {"&hf", 15},
      {"&H7FFF", 32767},
      {"&H8000", -32768},
      {"&HFFFF", -1},
      {"&H0000FFFF", -1},
      {"&H10000", 65536},
      {"&HFFFFFFFF", -1},
      {"&H1G", 1},
      {"&H", 0},
      {"&HG", 0},
      {"&O17", 15},
      {"&17", 15},
      {"&O177777", -1},
      {"&O8", 0},
      {"&8", 0},
      {"&", 0},
      {"  &HF", 15},
      {"&H F", 0},
      // Beyond the range of a double: infinity, or 0 when too small.
      {"1E999", kInfinity},
      {"-1E999", -kInfinity},
      {"1E99999999999999999999", kInfinity},
      {"1E-999", 0},
      {"0E99999999", 0},
      {"000000000000000000000000000000000012", 12},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadNumber(c.text), c.expected) << '"' << c.text << '"';
  }
}

TEST(ReadNumber, HexadecimalAndOctalBeyond32BitsOverflow) {
  for (const std::string text :
       {"&H100000000", "&O40000000000", "&40000000000", "&HFFFFFFFFFFFFFFFFFFFFFFFF"}) {
    EXPECT_EQ(OverflowOf([&] { ReadNumber(text); }), error::kOverflow) << text;
  }
}

TEST(ReadNumber, LongDigitStringsKeepTheirValue) {
  const std::string zeros(1 << 20, '0');
  EXPECT_EQ(ReadNumber("1" + zeros), kInfinity);
  EXPECT_EQ(ReadNumber("0." + zeros + "1"), 0);
  EXPECT_EQ(ReadNumber(zeros + "42"), 42);
  EXPECT_EQ(ReadNumber("1" + zeros + "E-1048576"), 1);
  EXPECT_EQ(ReadNumber("12" + std::string(1 << 20, '9')), kInfinity);

  // 2^53 + 1 lies halfway between two doubles: digits far behind it decide
  // the rounding, however many there are.
  const std::string halfway = "9007199254740993";
  const std::string tail(900, '0');
  EXPECT_EQ(ReadNumber(halfway), 9007199254740992.0);
  EXPECT_EQ(ReadNumber(halfway + "." + tail), 9007199254740992.0);
  EXPECT_EQ(ReadNumber(halfway + "." + tail + "1"), 9007199254740994.0);
  EXPECT_EQ(ReadNumber(halfway + tail + "1E-901"), 9007199254740994.0);
}

TEST(RoundToInteger, RoundsHalfToEven) {
  struct Case {
    double value;
    int16_t expected;
  };
  const std::vector<Case> cases = {
      {2.5, 2},         {3.5, 4},           {14.5, 14},         {15.5, 16}, {3.4, 3},
      {3.6, 4},         {-2.5, -2},         {-3.5, -4},         {0.5, 0},   {-0.4, 0},
      {32767.4, 32767}, {-32768.5, -32768}, {-32767.6, -32768},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RoundToInteger(c.value), c.expected) << c.value;
  }
}

TEST(RoundToInteger, OutsideSixteenBitsOverflows) {
  for (const double value : {32767.5, 32768.0, -32768.6, 99999.0, 1e300, kInfinity, -kInfinity,
                             std::numeric_limits<double>::quiet_NaN()}) {
    EXPECT_EQ(OverflowOf([&] { RoundToInteger(value); }), error::kOverflow) << value;
  }
}

TEST(ToSingle, RoundsToTheNearestFloat) {
  struct Case {
    double value;
    float expected;
  };
  const std::vector<Case> cases = {
      {1500.5, 1500.5f},
      {0.1, 0.1f},
      {16777217.0, 16777216.0f},  // halfway: the even neighbour
      {16777219.0, 16777220.0f},
      {-3e38, -3e38f},
      {FLT_MAX, FLT_MAX},
      {0x1.fffffefffffffp127, FLT_MAX},  // just below the halfway point
      {1e-50, 0.0f},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ToSingle(c.value), c.expected) << c.value;
  }
}

TEST(ToSingle, BeyondSinglePrecisionOverflows) {
  for (const double value : {0x1.ffffffp127, 1e39, -1e39, 1e300, kInfinity, -kInfinity}) {
    EXPECT_EQ(OverflowOf([&] { ToSingle(value); }), error::kOverflow) << value;
  }
}

}  // namespace
}  // namespace varnock
