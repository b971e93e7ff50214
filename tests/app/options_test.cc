/*
 * Runs ParseOptions on tables of argument lists against two specs. Lists that must parse are
 * checked for their options and operands, and lists that must fail for the exact wording of the
 * error.
 */
#include "app/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace varnock {
namespace {

constexpr OptionSpec kSpecs[] = {{"--name", true}, {"--force", false}};

TEST(ParseOptions, FollowsTheUsualConventions) {
  struct Case {
    std::vector<std::string_view> args;
    std::vector<std::pair<std::string, std::string>> options;
    std::vector<std::string> operands;
  };
  // An option that needs a value takes the next argument even if that looks like an option, and
  // the first '=' ends the name, so --name=A=B gives A=B. A lone - is an operand, and -- turns
  // what follows it into operands.
  const std::vector<Case> cases = {
      {{"--name", "A"}, {{"--name", "A"}}, {}},
      {{"--name=A=B"}, {{"--name", "A=B"}}, {}},
      {{"--name="}, {{"--name", ""}}, {}},
      {{"--name", "--force"}, {{"--name", "--force"}}, {}},
      {{"--force", "x", "-"}, {{"--force", ""}}, {"x", "-"}},
      {{"--", "--force", "-n"}, {}, {"--force", "-n"}},
  };
  for (const Case& c : cases) {
    const OptionsResult result = ParseOptions(c.args, kSpecs);
    ASSERT_FALSE(result.error) << *result.error;
    const std::vector<std::pair<std::string, std::string>> options(result.args.options.begin(),
                                                                   result.args.options.end());
    EXPECT_EQ(options, c.options);
    EXPECT_EQ(result.args.operands, c.operands);
  }
}

TEST(ParseOptions, ErrorsNameTheOption) {
  struct Case {
    std::vector<std::string_view> args;
    std::string error;
  };
  const std::vector<Case> cases = {
      {{"--nam", "A"}, "unknown option '--nam'"},
      {{"-f"}, "unknown option '-f'"},
      {{"--name"}, "option '--name' needs a value"},
      {{"--force=1"}, "option '--force' takes no value"},
      {{"--force", "--force"}, "option '--force' given twice"},
  };
  for (const Case& c : cases) {
    const OptionsResult result = ParseOptions(c.args, kSpecs);
    // A missing error becomes text, so a parse that wrongly succeeds fails here instead of reading
    // an empty optional.
    EXPECT_EQ(result.error.value_or("no error"), c.error);
  }
}

}  // namespace
}  // namespace varnock
