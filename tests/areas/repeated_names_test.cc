/*
 * Checks a filter for area names added more than once: a real repeat must be reported, while a
 * name added once may now and then pass for one.
 */
#include "areas/repeated_names.h"

#include <gtest/gtest.h>

#include <string>

namespace varnock {
namespace {

TEST(RepeatedNamesTest, ANameAddedTwiceAsMaximusComparesNamesMayRepeat) {
  // Names count as equal when their first 63 characters match, so the A and B that follow make no
  // difference.
  const std::string long_name(63, 'L');
  struct Case {
    const char* name;
    std::string first;
    std::string second;
  };
  const Case cases[] = {
      {"same spelling", "FILES", "FILES"},
      {"other letter case", "Files", "fILES"},
      {"the same first 63 characters", long_name + "A", long_name + "B"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RepeatedNames names;
    names.Add(c.first);
    names.Add("OTHER");
    // Asked after one other name has gone in, so a mere count of additions would not do.
    EXPECT_FALSE(names.MayRepeat(c.first));
    names.Add(c.second);
    EXPECT_TRUE(names.MayRepeat(c.first));
    EXPECT_TRUE(names.MayRepeat(c.second));
  }
}

TEST(RepeatedNamesTest, NamesAddedOnceRarelyPassForRepeated) {
  RepeatedNames names;
  constexpr int kNames = 200000;
  for (int i = 0; i < kNames; ++i) names.Add("AREA" + std::to_string(i));
  names.Add("AREA7");
  EXPECT_TRUE(names.MayRepeat("area7"));
  // AREA7 passes rightly and the rest by chance. The limit is 1 + 200000 / 250 = 801.
  int passing = 0;
  for (int i = 0; i < kNames; ++i) passing += names.MayRepeat("AREA" + std::to_string(i)) ? 1 : 0;
  // About one in 370 passes by chance here (AREA7 with them).
  EXPECT_LE(passing, 1 + kNames / 250) << passing;
}

}  // namespace
}  // namespace varnock
