/*
 * Writes small ACCESS.CTL files and checks which names ReadAccessNames takes from them, in what
 * order and up to what limit. A last test measures the largest allocation made while a very long
 * line is read.
 */
#include "areas/access_levels.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "support/config_values.h"
#include "support/largest_allocation.h"
#include "support/temp_dir.h"

namespace varnock {
namespace {

using Names = std::vector<std::string>;

class AccessLevelsTest : public testing::Test {
 protected:
  Names Read(const std::string& file, size_t limit = std::numeric_limits<size_t>::max()) {
    dir_.Write("ACCESS.CTL", file);
    return ReadAccessNames(ControlFileOf(SystemIn(dir_.path(), 3)), limit);
  }

  TempDir dir_{"varnock-access-"};
};

TEST_F(AccessLevelsTest, NamesOfTheAccessLinesInFileOrder) {
  struct Case {
    std::string file;
    size_t limit;
    Names names;
  };
  const size_t all = std::numeric_limits<size_t>::max();
  // Access has to be the first word of its line, and the name is the one word after it. A name of
  // 5000 characters is dropped whole rather than cut, and reading goes on with the next line.
  const std::vector<Case> cases = {
      {"Access Demoted\r\n  Level 10\r\nEnd Access\r\n\taccess\tPower x\r\n",
       all,
       {"Demoted", "Power"}},
      {"Access A\nAccess B\nAccess C\n", 2, {"A", "B"}},
      {"Access Bad\x1b[2J\nAccess Good\n", all, {"Good"}},  // a control character
      {"Access " + std::string(5000, 'n') + "\nAccess Next\n", all, {"Next"}},
      {"Level 1 Access X\n" + std::string(5000, ' ') + " Access Y\n", all, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.substr(0, 40));
    EXPECT_EQ(Read(c.file, c.limit), c.names);
  }
  // A directory that does not exist gives an empty list, not an error.
  EXPECT_EQ(ReadAccessNames(ControlFileOf(SystemIn(dir_.Path("missing"), 3)), all), Names{});
}

TEST_F(AccessLevelsTest, ALongLineStreamsThroughBoundedMemory) {
  const size_t huge = size_t{4} << 20;
  dir_.Write("ACCESS.CTL", "; " + std::string(huge, 'x') + "\nAccess Sysop\n");
  // Made after the file is written, so the 4 MiB string built for it is not counted.
  const LargestAllocation allocation;
  EXPECT_EQ(ReadAccessNames(ControlFileOf(SystemIn(dir_.path(), 3)), 10), Names{"Sysop"});
  // The bound is 128 KiB, far below the 4 MiB line, so reading the line into one string would fail
  // here.
  EXPECT_LT(allocation.bytes(), huge / 32);
}

}  // namespace
}  // namespace varnock
