#include "app/command_line.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/commands.h"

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

// The usage line's list of commands is the list of those --help describes,
// and each is one the program runs.
TEST(CommandLine, UsageNamesEveryCommand) {
  std::ostringstream help, usage, ignored;
  ASSERT_EQ(HandleArguments(std::vector<std::string_view>{"--help"}, help, ignored), 0);
  ASSERT_EQ(HandleArguments(std::vector<std::string_view>{"-h"}, ignored, usage), 2);

  std::smatch listed;
  const std::string usage_text = usage.str();
  ASSERT_TRUE(std::regex_search(usage_text, listed, std::regex("\n +varnock ([a-z|]+) \\.\\.\\.")))
      << usage_text;
  std::set<std::string> in_usage;
  std::istringstream names(listed[1].str());
  for (std::string name; std::getline(names, name, '|');) {
    EXPECT_TRUE(in_usage.insert(name).second) << "named twice: " << name;
  }

  std::set<std::string> in_help;
  const std::string help_text = help.str();
  const std::regex described("\n  varnock ([a-z]+)");
  for (auto it = std::sregex_iterator(help_text.begin(), help_text.end(), described);
       it != std::sregex_iterator(); ++it) {
    in_help.insert((*it)[1].str());
  }
  EXPECT_FALSE(in_help.empty());
  EXPECT_EQ(in_usage, in_help);

  for (const std::string& name : in_usage) {
    std::ostringstream err;
    const std::vector<std::string_view> args = {name, "--no-such-option"};
    EXPECT_EQ(RunCommand(args, err), 2) << name;
    EXPECT_EQ(err.str().rfind("varnock " + name + ": ", 0), 0u) << err.str();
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
