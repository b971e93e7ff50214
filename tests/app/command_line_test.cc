#include "app/command_line.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace varnock {
namespace {

TEST(CommandLine, AnswersHelpVersionAndAnythingElse) {
  struct Case {
    std::vector<std::string_view> args;
    int status;
    std::string out_pattern;  // what standard output must match; "" for nothing
    bool usage_on_err;
  };
  const std::vector<Case> cases = {
      {{"--help"}, 0, "varnock - Maximus File Area Utility\n[^]*VCFG[^]*", false},
      {{"--version"}, 0, "varnock [0-9]+\\.[0-9]+\\.[0-9]+\n", false},
      {{"-h"}, 2, "", true},
      {{"--helpme"}, 2, "", true},
      {{""}, 2, "", true},
      {{"FILEAREA.CTL"}, 2, "", true},
      {{"--help", "--version"}, 2, "", true},
  };
  for (const Case& c : cases) {
    std::ostringstream out, err;
    std::optional<int> status = HandleArguments(c.args, out, err);
    std::string shown = c.args.empty() ? "" : std::string(c.args[0]);
    ASSERT_TRUE(status) << shown;
    EXPECT_EQ(*status, c.status) << shown;
    if (c.out_pattern.empty()) {
      EXPECT_EQ(out.str(), "") << shown;
    } else {
      EXPECT_TRUE(std::regex_match(out.str(), std::regex(c.out_pattern))) << out.str();
    }
    EXPECT_EQ(err.str().rfind("usage: varnock", 0) == 0, c.usage_on_err) << err.str();
  }
}

TEST(CommandLine, WithoutArgumentsTheProgramRuns) {
  std::ostringstream out, err;
  EXPECT_EQ(HandleArguments({}, out, err), std::nullopt);
  EXPECT_EQ(out.str() + err.str(), "");
}

TEST(CommandLine, VersionIsTheBuildsOwn) {
  EXPECT_TRUE(std::regex_match(std::string(Version()), std::regex("[0-9]+\\.[0-9]+\\.[0-9]+")));
}

}  // namespace
}  // namespace varnock
