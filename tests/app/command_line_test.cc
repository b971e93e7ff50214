/*
 * Checks how the program answers its arguments, through HandleArguments for the top level and
 * RunCommand for a named command. Output goes to string streams, so that exit status, standard
 * output and standard error can be compared separately. One test parses the usage and help texts
 * and compares the command names found in them, so a command added to just one of the two makes it
 * fail.
 */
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
  // In the regex grammar used here [^]* also runs across line ends, which a dot does not, so the
  // help must open with the given line and mention VCFG somewhere after it. Options match as whole
  // words and stand alone: --helpme, and --help with a second argument, are wrong usage.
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
    // Stops the test here on an empty optional, since the next line dereferences it.
    ASSERT_TRUE(status) << shown;
    EXPECT_EQ(*status, c.status) << shown;
    if (c.out_pattern.empty()) {
      EXPECT_EQ(out.str(), "") << shown;
    } else {
      EXPECT_TRUE(std::regex_match(out.str(), std::regex(c.out_pattern))) << out.str();
    }
    // rfind from position 0 is a prefix test. Comparing it with the flag also fails a case that
    // prints the usage when it should not.
    EXPECT_EQ(err.str().rfind("usage: varnock", 0) == 0, c.usage_on_err) << err.str();
  }
}

// The usage lines' lists of commands ("add|list ...", "msg add|list ...")
// are the list of those --help describes, and each is one the program
// runs.
TEST(CommandLine, UsageNamesEveryCommand) {
  std::ostringstream help, usage, ignored;
  ASSERT_EQ(HandleArguments(std::vector<std::string_view>{"--help"}, help, ignored), 0);
  ASSERT_EQ(HandleArguments(std::vector<std::string_view>{"-h"}, ignored, usage), 2);

  std::set<std::string> in_usage;
  const std::string usage_text = usage.str();
  // Group 1 is "msg " or empty and group 2 the names joined by bars, so an indented "varnock msg
  // add|list ..." yields "msg add" and "msg list".
  const std::regex listed("\n +varnock ((?:msg )?)([a-z|]+) \\.\\.\\.");
  for (auto it = std::sregex_iterator(usage_text.begin(), usage_text.end(), listed);
       it != std::sregex_iterator(); ++it) {
    std::istringstream names((*it)[2].str());
    for (std::string name; std::getline(names, name, '|');) {
      EXPECT_TRUE(in_usage.insert((*it)[1].str() + name).second) << "named twice: " << name;
    }
  }
  EXPECT_TRUE(in_usage.count("msg add")) << usage_text;

  std::set<std::string> in_help;
  const std::string help_text = help.str();
  const std::regex described("\n  varnock ((?:msg )?[a-z]+)");
  for (auto it = std::sregex_iterator(help_text.begin(), help_text.end(), described);
       it != std::sregex_iterator(); ++it) {
    in_help.insert((*it)[1].str());
  }
  // Two empty sets would compare equal, so a pattern that no longer fits the help text has to fail
  // by itself.
  EXPECT_FALSE(in_help.empty());
  EXPECT_EQ(in_usage, in_help);

  for (const std::string& name : in_usage) {
    std::ostringstream err;
    std::vector<std::string_view> args;
    std::string_view words = name;
    // Splits the name at its blanks: "msg add" becomes the arguments msg and add. The views point
    // into name, which lives through the whole turn of the loop.
    for (size_t blank; (blank = words.find(' ')) != std::string_view::npos;) {
      args.push_back(words.substr(0, blank));
      words.remove_prefix(blank + 1);
    }
    args.push_back(words);
    // An option that is refused lets each command be reached without doing its work; the message
    // that starts with the command's own name shows that the right one answered.
    args.push_back("--no-such-option");
    EXPECT_EQ(RunCommand(args, err), 2) << name;
    EXPECT_EQ(err.str().rfind("varnock " + name + ": ", 0), 0u) << err.str();
  }
}

// "varnock msg" alone, or with a command it does not have, is wrong
// usage; --help lists its commands.
TEST(CommandLine, MessageCommandsNeedOneOfTheirNames) {
  struct Case {
    std::vector<std::string_view> args;
    int status;
    std::string err_first_line;  // empty: nothing on standard error
  };
  const std::vector<Case> cases = {
      {{"msg"}, 2, "varnock msg: missing command"},
      {{"msg", "bogus"}, 2, "varnock msg: unknown command 'bogus'"},
      {{"msg", "--json"}, 2, "varnock msg: unknown command '--json'"},
      {{"msg", "msg", "add"}, 2, "varnock msg: unknown command 'msg'"},
      {{"msg", "--help"}, 0, ""},
  };
  for (const Case& c : cases) {
    std::ostringstream err;
    EXPECT_EQ(RunCommand(c.args, err), c.status) << c.err_first_line;
    const std::string said = err.str();
    // With no line end find gives npos and substr takes the whole text, so silence compares equal
    // to the empty string.
    EXPECT_EQ(said.substr(0, said.find('\n')), c.err_first_line);
    if (c.status != 0) {
      EXPECT_NE(said.find("\nusage: varnock msg add|"), std::string::npos) << said;
    }
  }
}

TEST(CommandLine, WithoutArgumentsTheProgramRuns) {
  std::ostringstream out, err;
  // An empty optional means that the arguments settled nothing and the program should go on,
  // unlike status 0, which is an answer already given.
  EXPECT_EQ(HandleArguments({}, out, err), std::nullopt);
  EXPECT_EQ(out.str() + err.str(), "");
}

TEST(CommandLine, VersionIsTheBuildsOwn) {
  EXPECT_TRUE(std::regex_match(std::string(Version()), std::regex("[0-9]+\\.[0-9]+\\.[0-9]+")));
}

}  // namespace
}  // namespace varnock
