// The control file named on the command line, for every command of both
// kinds: --file FILE in place of the settings' control file, FILE or "-"
// for the commands that read, and the usage errors of naming it wrongly.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bbs_fixture.h"

namespace varnock::e2e {
namespace {

constexpr int kUsage = 2;
// Named relative to the working directory, the BBS directory.
constexpr std::string_view kNamed = "other/NAMED.CTL";

// One kind of area: its commands' first words, its settings, the
// settings' control file and a block of it.
struct Kind {
  std::vector<std::string> prefix;    // before the command: {} or {"msg"}
  std::vector<std::string> settings;  // beyond the standard ones
  std::string control;                // the settings' control file
  std::string header;                 // "Area" or "MsgArea"
  std::vector<std::string> values;    // the add's values but the name
};

std::vector<Kind> Kinds(const std::string& dir) {
  return {
      {{},
       {},
       "FILEAREA.CTL",
       "Area",
       {"--access", "Normal", "--desc", "Files", "--download", dir}},
      {{"msg"},
       {"MAXVER=3"},
       "MSGAREA.CTL",
       "MsgArea",
       {"--access", "Normal", "--desc", "Echo", "--path", dir + "/echo"}},
  };
}

class FileOptionTest : public BbsTest {
 protected:
  // The command of kind's areas.
  PipeResult Run(const Kind& kind, std::vector<std::string> args) const {
    args.insert(args.begin(), kind.prefix.begin(), kind.prefix.end());
    return BbsTest::Run(std::move(args));
  }
  std::string Named() const { return bbs_.ReadFile(kNamed); }
};

std::vector<std::string> With(std::vector<std::string> args, const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// Each command works on the file named, and the settings' control file
// stays as it was.
TEST_F(FileOptionTest, EveryCommandWorksOnTheFileNamed) {
  std::filesystem::create_directory(bbs_.PathOf("other"));
  for (const Kind& kind : Kinds(bbs_.path())) {
    SCOPED_TRACE(kind.control);
    bbs_.WriteConfig(kind.settings);
    const std::string kept = kind.header + " KEPT\nEnd " + kind.header + "\n";
    bbs_.WriteFile(kind.control, kept);
    bbs_.WriteFile(kNamed, kind.header + " OLD\nEnd " + kind.header + "\n");
    const std::string file = "--file=" + std::string(kNamed);

    PipeResult result = Run(kind, With({"add", "--name", "NEW", file}, kind.values));
    EXPECT_EQ(result.status.code, 0) << result.err;
    EXPECT_TRUE(Named().ends_with(result.out)) << Named();

    result = Run(kind, {"set", "old", "--name", "RENAMED", "--file", std::string(kNamed)});
    EXPECT_EQ(result.status.code, 0) << result.err;
    EXPECT_EQ(result.out, kind.header + " RENAMED\nEnd " + kind.header + "\n");

    result = Run(kind, {"remove", "NEW", file, "--dry-run"});
    EXPECT_EQ(result.status.code, 0) << result.err;
    // The file as it was named, relative to the working directory.
    EXPECT_TRUE(result.out.starts_with("--- " + std::string(kNamed) + "\n")) << result.out;

    result = Run(kind, {"areas", file});
    EXPECT_EQ(result.status.code, 0) << result.err;
    EXPECT_TRUE(result.out.starts_with("1\tRENAMED\t")) << result.out;
    EXPECT_NE(result.out.find("\n5\tNEW\t"), std::string::npos) << result.out;

    result = Run(kind, {"list", file});
    EXPECT_EQ(result.status.code, 0) << result.err;
    EXPECT_EQ(result.out, Named());

    result = Run(kind, {"check", file});
    EXPECT_TRUE(result.err.starts_with("varnock: " + std::string(kNamed) + ": ")) << result.err;
    EXPECT_TRUE(result.out.starts_with(std::string(kNamed) + ":1: ")) << result.out;

    result = Run(kind, {"remove", "NEW", file});
    EXPECT_EQ(result.status.code, 0) << result.err;
    EXPECT_EQ(Named(), kind.header + " RENAMED\nEnd " + kind.header + "\n");
    EXPECT_EQ(bbs_.ReadFile(kind.control), kept);
  }
}

// The settings still give MAXDIR and MAXVER: a new file's line end, where
// a relative directory is looked for.
TEST_F(FileOptionTest, TheSettingsStillApply) {
  struct Case {
    std::vector<std::string> settings;
    std::string line_end;
  };
  const std::vector<Case> cases = {{{}, "\r\n"}, {{"MAXVER=3"}, "\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line_end.size());
    bbs_.WriteConfig(c.settings);
    bbs_.Remove("NEW.CTL");
    const PipeResult result = BbsTest::Run({"add", "--file", "NEW.CTL", "--name", "A", "--access",
                                            "Normal", "--desc", "x", "--download", "nosuch"});
    EXPECT_EQ(result.status.code, 0) << result.err;
    EXPECT_TRUE(result.out.starts_with(c.line_end + c.line_end)) << result.out;
    EXPECT_EQ(bbs_.ReadFile("NEW.CTL"), result.out);
    EXPECT_EQ(result.err,
              "varnock: warning: download directory does not exist: Maximus looks "
              "for " +
                  bbs_.PathOf("nosuch") + "\n");
    EXPECT_FALSE(bbs_.Exists("FILEAREA.CTL"));
  }
}

// Without a settings file the control file named needs none: no notice.
TEST_F(FileOptionTest, WithoutSettingsTheNamedFileIsReadWithoutANotice) {
  bbs_.Remove("VARNOCK.CFG");
  bbs_.WriteFile("AREAS.CTL",
                 "Area A\r\n  FileAccess Normal\r\n  Download " + bbs_.path() + "\r\nEnd Area\r\n");
  bbs_.WriteFile("ECHO.CTL", "MsgArea E\nEnd MsgArea\n");
  struct Case {
    std::vector<std::string> args;
    std::string said;  // the start of what it prints, on standard output or error
  };
  const std::vector<Case> cases = {
      {{"areas", "--file", "AREAS.CTL"}, "1\tA\tNormal\t"},
      {{"areas", "AREAS.CTL"}, "1\tA\tNormal\t"},
      {{"check", "AREAS.CTL"}, "varnock: AREAS.CTL: no problems\n"},
      {{"list", "--file=AREAS.CTL"}, "Area A\n"},
      {{"msg", "areas", "ECHO.CTL"}, "1\tE\t"},
      {{"msg", "set", "E", "--file", "ECHO.CTL", "--tag", "E"}, "MsgArea E\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    SpawnOptions options = Options(c.args);
    std::erase_if(options.env, [](const std::string& e) { return e.starts_with("VCFG="); });
    const PipeResult result = RunPiped(options);
    EXPECT_EQ(result.status.code, 0) << result.err;
    EXPECT_TRUE((result.out + result.err).starts_with(c.said)) << result.out << result.err;
    EXPECT_EQ(result.err.find("configuration"), std::string::npos) << result.err;
  }
  EXPECT_EQ(bbs_.ReadFile("ECHO.CTL"), "MsgArea E\n        Tag             E\nEnd MsgArea\n");
}

// list and areas, as check, read FILE or standard input ("-").
TEST_F(FileOptionTest, ListAndAreasReadAFileOrStandardInput) {
  for (const Kind& kind : Kinds(bbs_.path())) {
    SCOPED_TRACE(kind.control);
    bbs_.WriteConfig(kind.settings);
    bbs_.WriteFile(kind.control, kind.header + " KEPT\nEnd " + kind.header + "\n");
    const std::string text = "% piped\n" + kind.header + " PIPED\nEnd " + kind.header + "\n";
    bbs_.WriteFile("PIPED.CTL", text);
    std::string prefix;
    for (const std::string& word : kind.prefix) prefix += word + " ";
    struct Case {
      std::string command;  // after the program and the prefix
      std::string out;
    };
    const std::vector<Case> cases = {
        {"areas PIPED.CTL", "2\tPIPED\t"},
        {"areas - < PIPED.CTL", "2\tPIPED\t"},
        {"areas --json - < PIPED.CTL", "{\"line\":2,\"name\":\"PIPED\","},
        {"list PIPED.CTL", text},
        {"list --colour=never - < PIPED.CTL", text},
        {"cat PIPED.CTL | \"$0\" " + prefix + "list -", text},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.command);
      const std::string command =
          c.command.starts_with("cat ") ? c.command : "\"$0\" " + prefix + c.command;
      const PipeResult result = Shell(command);
      EXPECT_EQ(result.status.code, 0) << result.err;
      EXPECT_TRUE(result.out.starts_with(c.out)) << result.out;
      EXPECT_EQ(result.err, "");
    }
  }
}

TEST_F(FileOptionTest, NamingTheControlFileWronglyIsStatusTwo) {
  for (const Kind& kind : Kinds(bbs_.path())) {
    bbs_.WriteConfig(kind.settings);
    const std::string before = kind.header + " A\nEnd " + kind.header + "\n";
    bbs_.WriteFile(kind.control, before);
    bbs_.WriteFile("B.CTL", before);
    std::string name;
    for (const std::string& word : kind.prefix) name += word + " ";
    struct Case {
      std::vector<std::string> args;
      std::string message;  // after "varnock COMMAND: "
    };
    const std::string twice = "FILE and --file name the control file twice";
    const std::string input = "standard input ('-') cannot be changed: name the control file";
    const std::vector<Case> cases = {
        {{"list", "B.CTL", "--file", "B.CTL"}, twice},
        {{"areas", "--file=B.CTL", "-"}, twice},
        {{"check", "-", "--file", "-"}, twice},
        {{"add", "--name", "N", "--file", "-"}, input},
        {{"set", "A", "--desc", "x", "--file", "-"}, input},
        {{"remove", "A", "--file=-"}, input},
        {{"areas", "--file="}, "the control file's name is empty"},
        {{"remove", "A", "--file", ""}, "the control file's name is empty"},
    };
    for (Case c : cases) {
      if (c.args[0] == "add") c.args = With(c.args, kind.values);
      const std::string command = name + c.args[0];
      SCOPED_TRACE(command + ": " + c.message);
      const PipeResult result = Run(kind, c.args);
      EXPECT_EQ(result.status.code, kUsage);
      EXPECT_EQ(result.out, "");
      EXPECT_EQ(result.err.substr(0, result.err.find('\n')),
                "varnock " + command + ": " + c.message);
      EXPECT_NE(result.err.find("\nusage: varnock " + command), std::string::npos) << result.err;
    }
    EXPECT_EQ(bbs_.ReadFile(kind.control), before);
    EXPECT_EQ(bbs_.ReadFile("B.CTL"), before);
  }
}

}  // namespace
}  // namespace varnock::e2e
