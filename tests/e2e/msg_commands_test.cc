// The message areas' commands (varnock msg add, set, remove, areas, list,
// check) run as a script runs them: the control file byte for byte after
// each, their outputs, messages and statuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bbs_fixture.h"
#include "support/whole_blocks.h"

namespace varnock::e2e {
namespace {

namespace fs = std::filesystem;

// Runs the msg commands as separate processes in a BBS directory of the fixture's and compares the
// bytes they print and the bytes they leave in the control file. Most tests walk a table of cases:
// write the control file, run one command, then check status, standard error, standard output and
// the file. The cases of a table share one directory, so a loop must remove or rewrite what the
// case before it left. AddArgs and With build the argument lists, and the fixture's Run puts "msg"
// before them.
constexpr std::string_view kControlFile = "MSGAREA.CTL";
// Stands both for a change that was refused and for a check that found a problem.
constexpr int kRefused = 1;
// Stands for a command line that is wrong and also for settings that give MAXVER 2: in both cases
// the command stops before it prints a result.
constexpr int kUsage = 2;

// GoogleTest builds a new fixture for each test, so MAXVER=3 is written before each test body. A
// test that calls WriteConfig again lists MAXVER=3 again, as the commands refuse to work for
// MAXVER 2.
class MsgCommandsTest : public BbsTest {
 protected:
  // Message areas are Maximus 3's: the settings say so.
  MsgCommandsTest() : BbsTest(kControlFile) { bbs_.WriteConfig({"MAXVER=3"}); }

  // The msg command of args.
  PipeResult Run(std::vector<std::string> args) const {
    // args is the function's own copy, so a caller can pass the same list again. Tests that start
    // a process through Options instead must put "msg" in themselves.
    args.insert(args.begin(), "msg");
    // The class name is needed: a plain Run here would name this function and call itself without
    // end.
    return BbsTest::Run(std::move(args));
  }

  // A Squish base in a directory that exists, so that no softer finding is
  // printed.
  const std::string base_ = bbs_.PathOf("sysops");
};

// The add of a message area with the four values every area needs.
std::vector<std::string> AddArgs(const std::string& name, const std::string& path) {
  // The access level and the description are spelled out again in the blocks the tests expect, so
  // changing one here means changing those texts too.
  return {"add",    "--name", name, "--access", "Normal", "--desc", "Sysops of the net",
          "--path", path};
}

// Takes the first list by value and returns the longer copy, so calls can be nested and a list can
// serve twice: the add with a bad tag runs first as it is and then with --force.
std::vector<std::string> With(std::vector<std::string> args, const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// Each case starts without a control file or with a known one. The command must print exactly the
// bytes it appends, so one expected block serves for both standard output and the end of the file.
TEST_F(MsgCommandsTest, AddAppendsTheBlockInItsOrderAndPrintsIt) {
  struct Case {
    const char* name;
    std::vector<std::string> settings;  // beyond MAXVER=3
    std::vector<std::string> more;      // options beyond the four
    // Without a value the file does not exist when the command runs, which is not the same as an
    // empty file.
    std::optional<std::string> before;
    std::string block;
    // Rows that leave this out get the usual control file. The MSGCTL row gives the setting in
    // lower case and expects the file under its upper-case name.
    std::string_view file = kControlFile;
  };
  const std::string b = base_;
  // The first row gives its options in another order than the lines it expects: --renum-days comes
  // first and Renum Days is written last. The order is therefore the block's own and not that of
  // the command line. Adjacent string literals are joined before the + applies, so each row's
  // block is one string around the path.
  const std::vector<Case> cases = {
      {"every value, a new file",
       {},
       {"--renum-days", "30", "--origin", "1:2/3 . The BBS", "--tag", "SYSOPS", "--style",
        "Squish Echo Pub", "--renum-max", "500"},
       std::nullopt,
       "\n\nMsgArea SYSOPS\n"
       "        ACS             Normal\n"
       "        Desc            Sysops of the net\n"
       "        Style           Squish Echo Pub\n"
       "        Path            " +
           b +
           "\n"
           "        Tag             SYSOPS\n"
           "        Origin          1:2/3 . The BBS\n"
           "        Renum Max       500\n"
           "        Renum Days      30\n"
           "End MsgArea\n"},
      {"the four values: no Style line",
       {},
       {},
       std::nullopt,
       "\n\nMsgArea SYSOPS\n        ACS             Normal\n"
       "        Desc            Sysops of the net\n        Path            " +
           b + "\nEnd MsgArea\n"},
      {"an empty value writes no line",
       {},
       {"--style", "", "--tag", "", "--origin", "", "--renum-max", "", "--renum-days", ""},
       std::nullopt,
       "\n\nMsgArea SYSOPS\n        ACS             Normal\n"
       "        Desc            Sysops of the net\n        Path            " +
           b + "\nEnd MsgArea\n"},
      {"the line end of a CR LF file",
       {},
       {"--tag", "SYSOPS"},
       "MsgArea OLD\r\n  Path " + b + "/old\r\nEnd MsgArea\r\n",
       "\r\n\r\nMsgArea SYSOPS\r\n        ACS             Normal\r\n"
       "        Desc            Sysops of the net\r\n        Path            " +
           b + "\r\n        Tag             SYSOPS\r\nEnd MsgArea\r\n"},
      {"the file MSGCTL names",
       {"MSGCTL=echo.ctl"},
       {},
       std::nullopt,
       "\n\nMsgArea SYSOPS\n        ACS             Normal\n"
       "        Desc            Sysops of the net\n        Path            " +
           b + "\nEnd MsgArea\n",
       "ECHO.CTL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bbs_.WriteConfig(With({"MAXVER=3"}, c.settings));
    // Both names are cleared: a block left by the case before would make SYSOPS a name already in
    // use, and a leftover default file would spoil the check that the MSGCTL case makes none.
    bbs_.Remove(kControlFile);
    bbs_.Remove(c.file);
    if (c.before) bbs_.WriteFile(c.file, *c.before);
    const PipeResult result = Run(With(AddArgs("SYSOPS", base_), c.more));
    EXPECT_EQ(result.status.code, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, c.block);
    // What was in the file must still stand in front, byte for byte. For a new file the expected
    // text is the block alone, with its two leading empty lines.
    EXPECT_EQ(ControlFile(c.file), c.before.value_or("") + c.block);
    if (c.file != kControlFile) {
      EXPECT_FALSE(bbs_.Exists(kControlFile));
    }
  }
}

// Goes through one file in order: a name in use, a value with a problem, the same value forced,
// then a dry run. Each step compares with the file as the step before left it, so the steps cannot
// be reordered freely.
TEST_F(MsgCommandsTest, AddRefusesProblemsUnlessForcedAndADryRunWritesNothing) {
  const std::string before = "MsgArea Sysops\nEnd MsgArea\n";
  bbs_.WriteFile(kControlFile, before);
  PipeResult result = Run(AddArgs("SYSOPS", base_));
  EXPECT_EQ(result.status.code, kRefused);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err,
            "varnock: area name is already in the control file (line 1): callers reach only "
            "the first\nvarnock: nothing written (--force writes the area as given)\n");
  EXPECT_EQ(ControlFile(), before);

  // A tag with a blank matches no tosser's area: a problem of the value.
  const std::vector<std::string> tag = With(AddArgs("NEW", base_), {"--tag", "SYS OPS"});
  result = Run(tag);
  EXPECT_EQ(result.status.code, kRefused);
  // Only the closing line is compared, so the wording of the finding about the tag may change
  // without breaking this test.
  EXPECT_TRUE(result.err.ends_with("varnock: nothing written (--force writes the area as given)\n"))
      << result.err;
  EXPECT_EQ(ControlFile(), before);
  // With --force the same finding comes out as a warning, the status is 0 and the tag is written
  // with its blank kept.
  result = Run(With(tag, {"--force"}));
  EXPECT_EQ(result.status.code, 0) << result.err;
  EXPECT_TRUE(result.err.starts_with("varnock: warning: ")) << result.err;
  EXPECT_NE(result.out.find("\n        Tag             SYS OPS\n"), std::string::npos);
  // The block printed is itself the expected addition: old text plus output must give the new
  // file.
  EXPECT_EQ(ControlFile(), before + result.out);

  // The state after the forced add. The dry run must print the new block as a real add would, and
  // leave exactly this text.
  const std::string forced = *ControlFile();
  result = Run(With(AddArgs("OTHER", base_), {"--dry-run"}));
  EXPECT_EQ(result.status.code, 0) << result.err;
  EXPECT_TRUE(result.out.starts_with("\n\nMsgArea OTHER\n")) << result.out;
  EXPECT_EQ(ControlFile(), forced);
}

// Which directories are made depends on the area's format, so the cases pair paths with styles.
// Standard error must name each directory made, in order, and hold nothing else.
TEST_F(MsgCommandsTest, MkdirMakesTheDirectoryThatHoldsTheBase) {
  struct Case {
    const char* name;
    std::string path;
    std::vector<std::string> style;
    std::vector<std::string> made;  // under the BBS directory, in the order made
  };
  // The last part of a Squish path names the base, so msg/net/sysops makes msg and msg/net and
  // stops there. A *.MSG area keeps its messages in the path itself, so local/chat makes both
  // local and chat. Each case uses a tree of its own, as a directory that is already there would
  // not be reported as made.
  const std::vector<Case> cases = {
      {"a Squish base: the path's directory part",
       bbs_.PathOf("msg/net/sysops"),
       {},
       {"msg", "msg/net"}},
      {"a Squish base with a trailing slash", bbs_.PathOf("squish/base/"), {}, {"squish"}},
      {"a *.MSG area: the path itself",
       bbs_.PathOf("local/chat"),
       {"--style", "*.MSG Loc"},
       {"local", "local/chat"}},
      {"relative: from MAXDIR", "rel/base", {}, {"rel"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case adds the name AREA, which would be refused as already there if the last case's
    // file remained.
    bbs_.Remove(kControlFile);
    const PipeResult result = Run(With(With(AddArgs("AREA", c.path), c.style), {"--mkdir"}));
    EXPECT_EQ(result.status.code, 0) << result.err;
    // Builds the expected messages from the list: for msg and msg/net these are two lines, the
    // parent first.
    std::string said;
    for (const std::string& dir : c.made) {
      said += "varnock: made directory " + bbs_.PathOf(dir) + "\n";
      EXPECT_TRUE(fs::is_directory(bbs_.PathOf(dir))) << dir;
    }
    EXPECT_EQ(result.err, said);
    EXPECT_FALSE(fs::exists(bbs_.PathOf("msg/net/sysops"))) << "the base is no directory";
  }
}

// One edit: the whole file before and after, so that a changed byte outside the edited lines shows
// up as well.
struct SetCase {
  const char* name;
  std::string before;
  std::vector<std::string> args;  // after "msg"
  std::string after;
};

// Compares the whole file after each edit and then the printed block, which is cut out of the
// expected file and not written out a second time.
TEST_F(MsgCommandsTest, SetChangesTheValuesGivenAndNoOtherByte) {
  const std::string b = base_;
  // Added lines follow the layout around them. In the Override case the values start nine
  // characters after the indent, so Desc is padded with five blanks to put Chat in that column. In
  // the first case the note after the ACS value moves to a line of its own above the new one. Area
  // names are matched without regard to case: "a" finds A and "NET.a" finds A in division net.
  const std::vector<SetCase> cases = {
      {"a value in place, a qualified line added in the block's layout",
       "% echo\nMsgArea A\n  ACS   Normal ; who\n  Path  " + b + "\n  Renum Days 30\nEnd MsgArea\n",
       {"set", "a", "--access", "Sysop", "--renum-max", "100"},
       "% echo\nMsgArea A\n  ; who\n  ACS   Sysop\n  Path  " + b +
           "\n  Renum Days 30\n  Renum Max 100\nEnd MsgArea\n"},
      {"Renum Max and Renum Days set apart, in place",
       "MsgArea A\n  Renum  Max\t50\n  Renum Days 7\nEnd MsgArea\n",
       {"set", "A", "--renum-days", "9", "--renum-max", "60"},
       "MsgArea A\n  Renum  Max\t60\n  Renum Days 9\nEnd MsgArea\n"},
      {"a Renum Max without its number gets one",
       "MsgArea A\n  Renum Max\nEnd MsgArea\n",
       {"set", "A", "--renum-max", "5"},
       "MsgArea A\n  Renum Max 5\nEnd MsgArea\n"},
      {"Style lines add up: one takes the place of the first",
       "MsgArea A\n  Style Pvt\n  Path " + b + "\n  Style Echo ; net\n  Tag T\nEnd MsgArea\n",
       {"set", "A", "--style", "Squish Echo Pub"},
       "MsgArea A\n  Style Squish Echo Pub\n  Path " + b + "\n  Tag T\nEnd MsgArea\n"},
      {"empty values remove their lines, every Style line",
       "MsgArea A\n  Style Pvt\n  Tag T\n  Style Echo\n  Origin . . BBS\n  Renum Max 0\n"
       "  Renum Days 0\n  Path " +
           b + "\nEnd MsgArea\n",
       {"set", "A", "--style", "", "--tag", "", "--origin", "", "--renum-max", "", "--renum-days",
        ""},
       "MsgArea A\n  Path " + b + "\nEnd MsgArea\n"},
      {"several Override lines are normal",
       "MsgArea A\n  Override msg_enter x Sysop\n  Override msg_kill x Sysop\nEnd MsgArea\n",
       {"set", "A", "--desc", "Chat"},
       "MsgArea A\n  Override msg_enter x Sysop\n  Override msg_kill x Sysop\n"
       "  Desc     Chat\nEnd MsgArea\n"},
      {"inside a division, by its full name, and a new name",
       "MsgDivisionBegin net\nMsgArea A\n  Path " + b + "\nEnd MsgArea\nMsgDivisionEnd\n",
       {"set", "NET.a", "--name", "B"},
       "MsgDivisionBegin net\nMsgArea B\n  Path " + b + "\nEnd MsgArea\nMsgDivisionEnd\n"},
  };
  for (const SetCase& c : cases) {
    SCOPED_TRACE(c.name);
    bbs_.WriteFile(kControlFile, c.before);
    const PipeResult result = Run(c.args);
    EXPECT_EQ(result.status.code, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(ControlFile(), c.after);
    // The block as it now is: from its header to its End line.
    const size_t header = c.after.find("MsgArea ");
    // 12 is the length of "End MsgArea" with its line end, so end lies just past the block. The
    // search for the header asks for a blank after MsgArea, which an End line does not have. Both
    // searches take the first match, so a case must hold a single block.
    const size_t end = c.after.find("End MsgArea\n") + 12;
    EXPECT_EQ(result.out, c.after.substr(header, end - header));
  }
}

// The command sets only --desc, yet a doubled Tag, Path or Renum Max line stops it: the block is
// looked at as a whole before a value is changed.
TEST_F(MsgCommandsTest, SetRefusesABlockWithTwoLinesOfAValueThatDoesNotAddUp) {
  struct Case {
    std::string block;
    std::string refusal;
  };
  const std::vector<Case> cases = {
      {"MsgArea A\n  Tag X\n  Tag Y\nEnd MsgArea\n",
       "area A has more than one Tag line (lines 2 and 3)"},
      {"MsgArea A\n  Path a\n  Desc x\n  Path b\nEnd MsgArea\n",
       "area A has more than one Path line (lines 2 and 4)"},
      {"MsgArea A\n  Renum Max 1\n  Renum Days 2\n  Renum max 3\nEnd MsgArea\n",
       "area A has more than one Renum Max line (lines 2 and 4)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refusal);
    bbs_.WriteFile(kControlFile, c.block);
    const PipeResult result = Run({"set", "A", "--desc", "New"});
    EXPECT_EQ(result.status.code, kRefused);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "varnock: " + Path() + ": " + c.refusal + "\n");
    // A refusal leaves the file as it was, the description included.
    EXPECT_EQ(ControlFile(), c.block);
  }
}

// The dry run comes first and must leave the file alone, as the removals after it start from the
// same text.
TEST_F(MsgCommandsTest, SetDryRunPrintsTheDiffAndRemoveTakesTheBlock) {
  const std::string before =
      "% echoes\n\n\nMsgArea A\n  Tag A\nEnd MsgArea\nMsgArea B\n  Tag B\nEnd MsgArea\n";
  bbs_.WriteFile(kControlFile, before);
  PipeResult result = Run({"set", "B", "--tag", "BB", "--dry-run"});
  EXPECT_EQ(result.status.code, 0) << result.err;
  EXPECT_EQ(result.out, "--- " + Path() + "\n+++ " + Path() +
                            "\n@@ -5,5 +5,5 @@\n   Tag A\n End MsgArea\n MsgArea B\n-  Tag B\n"
                            "+  Tag BB\n End MsgArea\n");
  EXPECT_EQ(ControlFile(), before);
  result = Run({"remove", "a"});
  EXPECT_EQ(result.status.code, 0) << result.err;
  EXPECT_EQ(result.out + result.err, "");
  // The two empty lines in front of A went with the block, which undoes the two that an add
  // writes. The comment line above them and the whole of B stay.
  EXPECT_EQ(ControlFile(), "% echoes\nMsgArea B\n  Tag B\nEnd MsgArea\n");
  // Once the area is gone, the same command is refused and not taken as done, so a script can tell
  // the two apart by the status.
  result = Run({"remove", "a"});
  EXPECT_EQ(result.status.code, kRefused);
  EXPECT_EQ(result.err, "varnock: " + Path() + ": no area a\n");
}

// Of each area: its line, full name, access, description, path and tag as
// Maximus stores them, and the Style words it applies, the format first.
TEST_F(MsgCommandsTest, AreasPrintsWhatMaximusStoresOfEachArea) {
  bbs_.WriteFile(kControlFile,
                 "% echoes\n"
                 "MsgDivisionBegin net\n"
                 "MsgArea Sysops\n  ACS Normal\n  Desc Sysops\t of the net\n"
                 "  Style Echo\n  Path msg/sysops/\n  Tag SYSOPS\n  Origin 1:2/3 . BBS\n"
                 "End MsgArea\n"
                 "MsgDivisionEnd\n"
                 "MsgArea Local\n  Style Pvt Audit\n  Style *.MSG Loc Bogus\n  Path msg/local\n"
                 "End MsgArea\n"
                 "MsgArea Bare\nEnd MsgArea\n");
  PipeResult result = Run({"areas"});
  EXPECT_EQ(result.status.code, 0) << result.err;
  EXPECT_EQ(result.err, "");
  // Each row keeps its eight columns, so an absent value leaves an empty one. The tab in the
  // description is written as a backslash and t, or it would start a new column. The Squish path
  // loses its trailing slash and the *.MSG path gains one. Local's two Style lines add up to
  // "*.MSG Pvt Loc", without Audit and Bogus, and Bare gets Squish Pub with no Style line at all.
  EXPECT_EQ(result.out,
            "3\tnet.Sysops\tNormal\tSysops\\t of the net\tmsg/sysops\tSquish Pub Echo\tSYSOPS\t"
            "1:2/3 . BBS\n"
            "12\tLocal\t\t\tmsg/local/\t*.MSG Pvt Loc\t\t\n"
            "17\tBare\t\t\t\tSquish Pub\t\t\n");
  result = Run({"areas", "--json"});
  EXPECT_EQ(result.status.code, 0) << result.err;
  // The same three areas, one object to a line. Here an absent value is null, so a reader can tell
  // it from an empty string, and the tab is given as a JSON escape.
  EXPECT_EQ(result.out,
            "{\"line\":3,\"name\":\"net.Sysops\",\"access\":\"Normal\",\"desc\":\"Sysops\\u0009 of "
            "the net\",\"path\":\"msg/sysops\",\"style\":\"Squish Pub Echo\",\"tag\":\"SYSOPS\","
            "\"origin\":\"1:2/3 . BBS\"}\n"
            "{\"line\":12,\"name\":\"Local\",\"access\":null,\"desc\":null,\"path\":"
            "\"msg/local/\",\"style\":\"*.MSG Pvt Loc\",\"tag\":null,\"origin\":null}\n"
            "{\"line\":17,\"name\":\"Bare\",\"access\":null,\"desc\":null,\"path\":null,"
            "\"style\":\"Squish Pub\",\"tag\":null,\"origin\":null}\n");
}

TEST_F(MsgCommandsTest, ListColoursEachLineByItsKeyword) {
  // MAXVER=3 is given again beside the colours, since without it the command would stop.
  bbs_.WriteConfig({"MAXVER=3", "COLOUR1=1", "COLOUR7=8"});
  // The last line has no line end. The listing below must still close it with one.
  bbs_.WriteFile(kControlFile,
                 "% echoes\nMsgDivisionBegin net\nMsgArea A\n  ACS Normal\n  Desc Chat\n"
                 "  Style Echo\n  Path msg/a\n  Tag A\n  Override msg_kill x Sysop\n"
                 "  Download /d\nEnd MsgArea\nMsgDivisionEnd");
  // Colour is asked for outright, as the output goes to the test and not to a terminal.
  const PipeResult result = Run({"list", "--colour=always"});
  EXPECT_EQ(result.status.code, 0) << result.err;
  EXPECT_EQ(result.err, "");
  // Each line sets its colour, indent included, and resets it before the line end, so no colour
  // runs into the next line. Download, a keyword of file areas, gets the same colour as the
  // division lines.
  EXPECT_EQ(result.out,
            "\x1b[90m% echoes\x1b[0m\n"
            "\x1b[97mMsgDivisionBegin net\x1b[0m\n"
            "\x1b[34mMsgArea A\x1b[0m\n"
            "\x1b[92m  ACS Normal\x1b[0m\n"
            "\x1b[96m  Desc Chat\x1b[0m\n"
            "\x1b[95m  Style Echo\x1b[0m\n"
            "\x1b[91m  Path msg/a\x1b[0m\n"
            "\x1b[95m  Tag A\x1b[0m\n"
            "\x1b[95m  Override msg_kill x Sysop\x1b[0m\n"
            "\x1b[97m  Download /d\x1b[0m\n"
            "\x1b[93mEnd MsgArea\x1b[0m\n"
            "\x1b[97mMsgDivisionEnd\x1b[0m\n");
}

TEST_F(MsgCommandsTest, CheckReadsTheFileAsMessageAreas) {
  const std::string clean = "MsgArea A\n  ACS Normal\n  Path " + base_ + "\nEnd MsgArea\n";
  const std::string pathless = clean + "MsgArea B\n  ACS Normal\nEnd MsgArea\n";
  bbs_.WriteFile(kControlFile, clean);
  bbs_.WriteFile("OTHER.CTL", pathless);
  struct Case {
    std::vector<std::string> args;  // after "varnock"
    std::string name;               // of the file in the findings
    bool problems;
  };
  // The same two files go through "msg check" and through plain "check", and both must come to the
  // same result.
  const std::vector<Case> cases = {
      {{"msg", "check"}, Path(), false},
      {{"msg", "check", bbs_.PathOf("OTHER.CTL")}, bbs_.PathOf("OTHER.CTL"), true},
      // The file areas' check of a file of MsgArea blocks checks message areas.
      {{"check", Path()}, Path(), false},
      {{"check", bbs_.PathOf("OTHER.CTL")}, bbs_.PathOf("OTHER.CTL"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args.back());
    // The base class's Run, since these lists carry their own first words: the fixture's would put
    // "msg" before a plain "check".
    const PipeResult result = BbsTest::Run(c.args);
    if (!c.problems) {
      EXPECT_EQ(result.status.code, 0) << result.out;
      EXPECT_EQ(result.out, "");
      EXPECT_EQ(result.err, "varnock: " + c.name + ": no problems\n");
      continue;
    }
    EXPECT_EQ(result.status.code, kRefused);
    // Block B, at line 5, has no Path: Maximus treats the area as absent.
    EXPECT_TRUE(result.out.starts_with(c.name + ":5: ")) << result.out;
    // The first line end is also the last character, so there is exactly one finding. Empty output
    // would pass this comparison too, which is why the line before it checks how the output
    // starts.
    EXPECT_EQ(result.out.find('\n'), result.out.size() - 1) << result.out;
    EXPECT_EQ(result.err, "varnock: " + c.name + ": 1 problem, 0 warnings\n");
  }
  // Standard input, from a pipe.
  const PipeResult piped = Shell("cat OTHER.CTL | \"$0\" msg check -");
  EXPECT_EQ(piped.status.code, kRefused);
  EXPECT_TRUE(piped.out.starts_with("(standard input):5: ")) << piped.out;
}

// Settings read that give MAXVER 2 (set, out of range, or left to its
// default) stop every message command; without a settings file the command
// goes on as for Maximus 3.
TEST_F(MsgCommandsTest, MaximusTwoSettingsStopEveryMessageCommand) {
  const std::string before = "MsgArea A\n  Path " + base_ + "\nEnd MsgArea\n";
  bbs_.WriteFile(kControlFile, before);
  // The last command names its control file with --file: that does not get round the settings,
  // which still give MAXVER 2.
  const std::vector<std::vector<std::string>> commands = {AddArgs("NEW", base_),
                                                          {"set", "A", "--desc", "x"},
                                                          {"remove", "A"},
                                                          {"areas"},
                                                          {"list"},
                                                          {"check"},
                                                          {"areas", "--file", Path()}};
  const std::string maxdir = "MAXDIR=" + bbs_.MaxDir() + "\r\n";
  // In the third text a valid MAXVER=3 is followed by 4, which is out of range. The message must
  // still say MAXVER 2, so the earlier 3 does not survive the later line.
  for (const std::string& settings :
       {maxdir + "MAXVER=2\r\n", maxdir, maxdir + "MAXVER=3\r\nMAXVER=4\r\n"}) {
    bbs_.WriteFile("VARNOCK.CFG", settings);
    for (const std::vector<std::string>& command : commands) {
      SCOPED_TRACE(settings + command[0]);
      const PipeResult result = Run(command);
      EXPECT_EQ(result.status.code, kUsage);
      EXPECT_EQ(result.out, "");
      EXPECT_EQ(result.err, "varnock msg " + command[0] +
                                ": message areas are Maximus 3 only, and the settings " +
                                bbs_.PathOf("VARNOCK.CFG") + " give MAXVER 2\n");
      EXPECT_EQ(ControlFile(), before);
    }
  }
  // No settings file at all: the built-in settings' MAXVER is no setting.
  bbs_.Remove("VARNOCK.CFG");
  // --file is needed here: with no settings left, nothing else leads the command to this control
  // file. Options is called directly, so "msg" is written out.
  SpawnOptions options = Options({"msg", "areas", "--file", Path()});
  // VCFG names the settings file. Left in the environment it would point at the file just removed,
  // and a named file that is missing is an error of its own.
  std::erase_if(options.env, [](const std::string& e) { return e.starts_with("VCFG="); });
  const PipeResult result = RunPiped(options);
  EXPECT_EQ(result.status.code, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, "1\tA\t\t\t" + base_ + "\tSquish Pub\t\t\n");
}

// A usage error prints its reason on the first line of standard error and the usage of that very
// command further down, with nothing on standard output.
TEST_F(MsgCommandsTest, WrongUsageNamesTheCommandAndTheOption) {
  struct Case {
    std::vector<std::string> args;  // after "msg"
    std::string first_line;
  };
  const std::vector<Case> cases = {
      {{"add", "--name", "A", "--access", "N", "--desc", "x"},
       "varnock msg add: missing option '--path'"},
      {{"add", "--download", "x"}, "varnock msg add: unknown option '--download'"},
      {{"set", "A"},
       "varnock msg set: no value to set: give --name, --access, --desc, --style, --path, "
       "--tag, --origin, --renum-max or --renum-days"},
      {{"set", "--tag", "x"}, "varnock msg set: missing area NAME"},
      {{"remove", "A", "B"}, "varnock msg remove: unexpected argument 'B'"},
      {{"areas", "--upload", "x"}, "varnock msg areas: unknown option '--upload'"},
      {{"list", "--colour=sometimes"},
       "varnock msg list: option '--colour' takes auto, always or never"},
      {{"check", "a", "b"}, "varnock msg check: unexpected argument 'b'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first_line);
    const PipeResult result = Run(c.args);
    EXPECT_EQ(result.status.code, kUsage);
    EXPECT_EQ(result.out, "");
    // Only the first line is compared in full, so the usage text below can grow without changes
    // here.
    EXPECT_EQ(result.err.substr(0, result.err.find('\n')), c.first_line);
    // The leading line end makes sure that the usage begins a line of its own after the reason.
    EXPECT_NE(result.err.find("\nusage: varnock msg " + c.args[0]), std::string::npos)
        << result.err;
  }
  // Checked once after the loop: none of the commands, the incomplete add among them, may have
  // made a control file.
  EXPECT_FALSE(bbs_.Exists(kControlFile));
}

// The processes are all started before the first is waited for, so their adds can overlap. Each
// must succeed, and no block may be lost, doubled or cut into by another.
TEST_F(MsgCommandsTest, TenAddsAtOnceLeaveTenWholeBlocks) {
  constexpr int kWriters = 10;
  std::vector<std::unique_ptr<PipeProcess>> writers;
  std::vector<std::string> blocks;
  for (int i = 0; i < kWriters; ++i) {
    const std::string name = "ECHO" + std::to_string(i);
    // Built beside the arguments from the same name, so ECHO3 expects the header ECHO3 and a path
    // ending in sysopsECHO3.
    blocks.push_back("\n\nMsgArea " + name +
                     "\n        ACS             Normal\n        Desc            Sysops of the "
                     "net\n        Path            " +
                     base_ + name + "\nEnd MsgArea\n");
    std::vector<std::string> args = AddArgs(name, base_ + name);
    args.insert(args.begin(), "msg");
    // Started directly and not through Run, which returns only with a finished result and would
    // make the adds take turns.
    writers.push_back(std::make_unique<PipeProcess>(Options(args)));
  }
  for (auto& writer : writers) {
    const PipeResult result = writer->Finish();
    EXPECT_EQ(result.status.code, 0) << result.err;
  }
  // The order in which the adds reach the file is not fixed, so the file is compared with the set
  // of blocks and not with one expected text.
  EXPECT_TRUE(IsEachBlockOnce(ControlFile().value_or(""), blocks));
}

}  // namespace
}  // namespace varnock::e2e
