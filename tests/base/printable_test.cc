#include "base/cp437.h"
#include "base/printable.h"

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
  EXPECT_EQ(Printable("a\tb", true), "a b");
  EXPECT_EQ(Printable("\x1b[2J\x7f\xdb", true), "←[2J⌂█");
  EXPECT_EQ(Printable("\x1b[2J\x82", false), std::string(1, AsciiStandIn(0x1b)) + "[2Je");
}

}  // namespace
}  // namespace varnock
