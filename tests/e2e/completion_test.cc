// The bash completion in an interactive bash on a terminal: what a Tab puts
// on the command line reaches the command as the area's name, byte for
// byte, whatever the shell or its word breaks make of its characters.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "harness/session.h"
#include "pty/bbs_directory.h"

namespace varnock::e2e {
namespace {

namespace fs = std::filesystem;

// The arguments of the last "shown" command, as it wrote them, NUL-ended.
std::vector<std::string> SplitAtNul(const std::string& text) {
  std::vector<std::string> words;
  for (size_t start = 0, end; (end = text.find('\0', start)) != std::string::npos;
       start = end + 1) {
    words.push_back(text.substr(start, end - start));
  }
  return words;
}

TEST(Completion, TabPutsEachAreaNameOnTheLineAsItIs) {
  BbsDirectory bbs;
  // GR\303\234\303\237E: "GRÜßE" in UTF-8.
  bbs.WriteFile("FILEAREA.CTL", DosLines({
                                    "Area FILES:NEW",
                                    "End Area",
                                    "Area FILES:NET",
                                    "End Area",
                                    "Area STAR*",
                                    "End Area",
                                    "Area $HOME",
                                    "End Area",
                                    "Area B\\S",
                                    "End Area",
                                    "FileDivisionBegin DIV  A division",
                                    "Area GR\303\234\303\237E",
                                    "End Area",
                                    "FileDivisionEnd",
                                }));
  fs::create_directory(bbs.PathOf("bin"));
  fs::create_symlink(VARNOCK_BINARY, bbs.PathOf("bin/varnock"));
  fs::create_directory(bbs.PathOf("elsewhere"));
  // What an unquoted STAR* would turn into.
  bbs.WriteFile("elsewhere/STARLIGHT", "");

  // Away from the settings, which only the line's --config names; no
  // readline settings of the machine's.
  SpawnOptions options = bbs.Options("/bin/bash", {"--norc", "--noprofile", "-i"});
  RemoveVariable(options.env, "VCFG");
  SetVariable(options.env, "PATH", bbs.PathOf("bin") + ":/usr/bin:/bin");
  SetVariable(options.env, "INPUTRC", "/dev/null");
  SetVariable(options.env, "PS1", "$ ");
  options.working_dir = bbs.PathOf("elsewhere");
  TerminalSession session(options);
  session.Type("source '" VARNOCK_SOURCE_DIR "/completion/varnock.bash'\r");
  session.Type("shown() { printf '%s\\0' \"$@\" >../args.new && mv ../args.new ../args; }\r");

  struct Case {
    const char* typed;  // \t for a Tab
    const char* name;   // what the command gets as the area's name
  };
  const std::vector<Case> cases = {
      {"F\tT\t", "FILES:NET"},               // the common part, then the rest past the ':'
      {"FILES:NE\tW\t", "FILES:NEW"},        // from a word that bash breaks at its ':'
      {"S\t", "STAR*"},                      // no pattern for the shell to expand
      {"$\t", "$HOME"},                      // no variable either
      {"B\t", "B\\S"},                       // a backslash
      {"'B\t", "B\\S"},                      // in single quotes
      {"\"$\t", "$HOME"},                    // in double quotes
      {"DIV\t", "DIV.GR\303\234\303\237E"},  // bytes above 127, and the division
  };
  for (const Case& c : cases) {
    // Ctrl+A goes back to the start of the line, where "shown" takes over
    // the command and collects its arguments.
    session.Type(std::string("varnock set --config ../VARNOCK.CFG ") + c.typed + "\x01shown \r");
    ASSERT_TRUE(session.WaitUntil([&] { return bbs.Exists("args"); })) << c.typed << "\n"
                                                                       << session.Dump();
    const std::vector<std::string> args = SplitAtNul(bbs.ReadFile("args"));
    bbs.Remove("args");
    const std::vector<std::string> expected = {"varnock", "set", "--config", "../VARNOCK.CFG",
                                               c.name};
    EXPECT_EQ(args, expected) << c.typed << "\n" << session.Dump();
  }
}

}  // namespace
}  // namespace varnock::e2e
