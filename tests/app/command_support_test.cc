/*
 * Tests the helpers that the commands share: checking and escaping text, loading settings,
 * choosing the control file, reporting findings and deriving a message base's directory. Most
 * tests are tables of cases run through one loop, with the case named in the failure message. The
 * two tests that need settings write them into a temporary directory and pass them by --config, as
 * a user would. Errors are checked both by number or status and by the exact text or its prefix.
 */
#include "app/command_support.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/command_list.h"
#include "areas/area_rules.h"
#include "support/area_entries.h"
#include "support/temp_dir.h"

namespace varnock {
namespace {

TEST(Untypable, RefusesControlsAndLongValuesOnly) {
  struct Case {
    const char* name;
    std::string value;
    bool untypable;
  };
  // The rows sit on the edges: 255 bytes pass and 256 do not, U+009F is refused and U+00A0 passes.
  // A lone byte 0x9b passes as a code page 437 sign, while the UTF-8 pair c2 9b is a control. Some
  // literals are split because a hex escape would otherwise swallow the following digit or letter
  // b, and the NUL row gives its length because the string would else end at the NUL.
  const std::vector<Case> cases = {
      {"plain", "New files: sorted", false},
      {"empty", "", false},
      {"255 bytes", std::string(255, 'd'), false},
      {"256 bytes", std::string(256, 'd'), true},
      {"UTF-8 letters", "Caf\xc3\xa9 \xe2\x82\xac", false},
      {"U+00A0, the first after the C1 controls",
       "a\xc2\xa0"
       "b",
       false},
      {"code page 437 bytes, no UTF-8", "Caf\x82 \x9b", false},
      {"a tab", "a\tb", true},
      {"an escape", "FILES\x1b[2J", true},
      {"a line end", "two\nlines", true},
      {"a NUL", std::string("a\0b", 3), true},
      {"DEL", "a\x7f", true},
      {"U+009B, a control sequence introducer",
       "a\xc2\x9b"
       "31mb",
       true},
      {"U+0080", "\xc2\x80", true},
      {"U+0085, next line", "a\xc2\x85", true},
      {"U+009F", "\xc2\x9f", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Untypable(c.value), c.untypable) << c.name;
  }
}

TEST(Typed, ShowsAPathOrValueWithoutControls) {
  EXPECT_EQ(Typed("/srv/bbs/FILEAREA.CTL"), "/srv/bbs/FILEAREA.CTL");
  // A control becomes a backslash, an x and two hex digits for each of its bytes, so the two-byte
  // U+009B shows as two escapes while the plain text around it stays.
  EXPECT_EQ(Typed("a\x1b[2Jb\xc2\x9b"), "a\\x1b[2Jb\\xc2\\x9b");
}

TEST(Failure, NamesThePathAndTheDetailAsTyped) {
  std::ostringstream err;
  FatalError error(error::kFileNotFound);
  error.set_path("/srv/x\x1b]0;t\x07.cfg").set_detail("about \x9b");
  // Failure does two things: it writes the line and hands back the error's number. Path and detail
  // are both escaped, even the lone byte 0x9b that Untypable accepts in a value.
  EXPECT_EQ(Failure(err, error), error::kFileNotFound);
  EXPECT_EQ(err.str(), "varnock: /srv/x\\x1b]0;t\\x07.cfg: File not found: about \\x9b\n");
}

TEST(LoadSettings, ANamedFileMustBeThere) {
  TempDir dir("LOAD-SETTINGS", TempDir::Letters::kUpper);
  dir.Write("EMPTY.CFG", "");
  dir.Write("GOOD.CFG", "MAXDIR=d:\\bbs\r\n");
  struct Case {
    std::string name;
    std::optional<int> error;  // else the settings are read
    std::string err;           // what is said when they are
    std::string maxdir;
  };
  // A missing file and a missing directory give different errors, and the directory itself, named
  // by the dot, gives a third. The good file shows that the value is normalised: d:\bbs comes back
  // in upper case with a closing backslash.
  const std::vector<Case> cases = {
      {"NOSUCH.CFG", error::kFileNotFound, "", ""},
      {"NOSUCH/VARNOCK.CFG", error::kPathNotFound, "", ""},
      {".", error::kPathFileAccess, "", ""},
      // Empty, it would leave the control file to the built-in settings.
      {"EMPTY.CFG", error::kInputPastEnd, "", ""},
      {"GOOD.CFG", std::nullopt, "", "D:\\BBS\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ParsedArgs args;
    args.options["--config"] = dir.Path(c.name);
    std::ostringstream err;
    if (c.error) {
      try {
        LoadSettings(args, err);
        // The failure on the next line is reached only when LoadSettings returns instead of
        // throwing.
        ADD_FAILURE() << "no error";
      } catch (const FatalError& e) {
        EXPECT_EQ(e.number(), *c.error);
        EXPECT_EQ(e.path(), dir.Path(c.name));
      }
      // The error travels in the exception alone; LoadSettings itself must print nothing, or the
      // user would read it twice once Failure reports it.
      EXPECT_EQ(err.str(), "");
      continue;
    }
    EXPECT_EQ(LoadSettings(args, err).MAXDIR, c.maxdir);
    EXPECT_EQ(err.str(), c.err);
  }
  // Loading must leave the directory as it was, so a name that was not found has not been created.
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"EMPTY.CFG", "GOOD.CFG"}));
}

TEST(TargetOf, TheControlFileOfTheCommandsKindOrTheOneNamed) {
  TempDir dir("TARGET-OF", TempDir::Letters::kUpper);
  dir.Write("THREE.CFG", "MAXDIR=d:\\bbs\r\nMAXVER=3\r\nMSGCTL=echo.ctl\r\n");
  dir.Write("TWO.CFG", "MAXDIR=d:\\bbs\r\nMAXVER=2\r\n");
  struct Case {
    const char* name;
    const Command* command;
    std::string settings;
    std::vector<std::string> operands;
    std::optional<std::string> file;  // --file
    std::string path;                 // the control file's; empty: status 2
    Dialect dialect = Dialect::kMaximus3;
    bool standard_input = false;
  };
  // Rows that stop early take the defaults, Maximus 3 and no standard input. An empty path stands
  // for a refusal: message areas under Maximus 2 settings, even with a file named; a dash for a
  // command that writes; a file given both as operand and by --file; and an empty --file.
  const std::vector<Case> cases = {
      {"file areas", &kAreasCommand, "THREE.CFG", {}, {}, "D:\\BBS\\FILEAREA.CTL"},
      {"file areas, Maximus 2",
       &kAreasCommand,
       "TWO.CFG",
       {},
       {},
       "D:\\BBS\\FILEAREA.CTL",
       Dialect::kMaximus2},
      {"message areas: MSGCTL", &kMessageAreasCommand, "THREE.CFG", {}, {}, "D:\\BBS\\ECHO.CTL"},
      {"message areas, Maximus 2 settings", &kMessageAreasCommand, "TWO.CFG", {}, {}, ""},
      {"message areas named, Maximus 2 settings",
       &kMessageAreasCommand,
       "TWO.CFG",
       {"x.ctl"},
       {},
       ""},
      {"--file", &kMessageSetCommand, "THREE.CFG", {"AREA"}, "x.ctl", "x.ctl"},
      {"FILE", &kCheckCommand, "TWO.CFG", {"x.ctl"}, {}, "x.ctl", Dialect::kMaximus2},
      {"- for a command that reads",
       &kListCommand,
       "THREE.CFG",
       {"-"},
       {},
       "-",
       Dialect::kMaximus3,
       true},
      {"--file - for one that writes", &kRemoveCommand, "THREE.CFG", {"AREA"}, "-", ""},
      {"FILE and --file", &kAreasCommand, "THREE.CFG", {"x.ctl"}, "y.ctl", ""},
      {"--file empty", &kAddCommand, "THREE.CFG", {}, "", ""},
      // Set's operand is the area's name.
      {"set's NAME", &kSetCommand, "THREE.CFG", {"x.ctl"}, {}, "D:\\BBS\\FILEAREA.CTL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ParsedArgs args;
    args.options["--config"] = dir.Path(c.settings);
    if (c.file) args.options["--file"] = *c.file;
    args.operands = c.operands;
    std::ostringstream err;
    // Starts at a value that neither outcome uses, so the checks below prove that TargetOf sets
    // the status on success as well as on refusal.
    int status = -1;
    const std::optional<Target> target = TargetOf(*c.command, args, err, status);
    if (c.path.empty()) {
      EXPECT_FALSE(target);
      EXPECT_EQ(status, 2);
      EXPECT_EQ(err.str().rfind("varnock " + std::string(c.command->name) + ": ", 0), 0u)
          << err.str();
      continue;
    }
    ASSERT_TRUE(target) << err.str();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(err.str(), "");
    EXPECT_EQ(target->control.path, c.path);
    EXPECT_EQ(target->control.kind, c.command->kind);
    EXPECT_EQ(target->control.dialect, c.dialect);
    EXPECT_EQ(target->control.maxdir, "D:\\BBS\\");
    // Named is expected when the path is neither of the two default control files. This holds for
    // the table because no row names a default path by hand.
    EXPECT_EQ(target->named, c.path != target->config.ControlFilePath() &&
                                 c.path != target->config.MessageControlFilePath());
    EXPECT_EQ(target->standard_input, c.standard_input);
  }
}

// The result says whether writing may go ahead. Warnings never prevent it, force turns the
// problems it covers into warnings, and a change to another area blocks the write with or without
// force.
TEST(ReportProblems, WarnsOfWhatForceCoversAndSaysWhetherForceWouldWrite) {
  const Finding warning{FindingCode::kDirectoryMissing,
                        Severity::kWarning,
                        0,
                        kDownloadId,
                        Dialect::kMaximus3,
                        {"/srv/dl"}};
  const Finding empty{
      FindingCode::kAccessEmpty, Severity::kProblem, 0, kAccessId, Dialect::kMaximus3, {}};
  const Finding taken = NameTakenFinding(3);
  const Finding other{FindingCode::kOtherAreaChanged,
                      Severity::kProblem,
                      0,
                      kNoKeyword,
                      Dialect::kMaximus3,
                      {"NEWS", "7"}};
  const std::string forcible = "varnock: nothing written (--force writes the area as given)\n";
  const std::string refused = "varnock: nothing written\n";
  // A finding as said: a problem, or one shown as a warning.
  auto problem = [](const Finding& f) { return "varnock: " + MessageOf(f) + "\n"; };
  auto warned = [](const Finding& f) { return "varnock: warning: " + MessageOf(f) + "\n"; };
  struct Case {
    const char* name;
    std::vector<Finding> problems;
    bool force;
    bool written;
    std::string err;
    std::string_view what = "the area";
  };
  // Messages keep the order of the findings and are followed by a closing line when nothing is
  // written. One finding that force cannot cover decides that line for the whole list: with
  // another area changed and an empty access level, the hint about --force is left out even though
  // force would cover the second. The last row replaces "the area" in the hint by the words passed
  // in.
  const std::vector<Case> cases = {
      {"none", {}, false, true, ""},
      {"a warning", {warning}, false, true, warned(warning)},
      {"a problem", {empty, warning}, false, false, problem(empty) + warned(warning) + forcible},
      {"a problem forced", {empty, warning}, true, true, warned(empty) + warned(warning)},
      {"the name taken", {taken}, false, false, problem(taken) + forcible},
      {"the name taken forced", {taken}, true, true, warned(taken)},
      {"another area changed",
       {other, empty},
       false,
       false,
       problem(other) + problem(empty) + refused},
      {"another area changed forced",
       {empty, other},
       true,
       false,
       warned(empty) + problem(other) + refused},
      {"values of a set",
       {empty},
       false,
       false,
       problem(empty) + "varnock: nothing written (--force writes the values as given)\n",
       "the values"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ostringstream err;
    EXPECT_EQ(ReportProblems(c.problems, c.force, c.what, err), c.written);
    EXPECT_EQ(err.str(), c.err);
  }
}

TEST(MessageBaseDirectory, TheDirectoryThatHoldsTheBase) {
  struct Case {
    std::string path;
    MessageFormat format;
    std::string directory;
  };
  // For Squish the last part of the path names the base and is dropped, so /max/msg/sysops gives
  // /max/msg/, with or without a slash at the end. For the other format the path is the directory,
  // and a missing closing slash is added. Backslashes are kept as separators, and a bare Squish
  // name has no directory part, which gives an empty string.
  const std::vector<Case> cases = {
      {"/max/msg/sysops", MessageFormat::kSquish, "/max/msg/"},
      {"/max/msg/sysops/", MessageFormat::kSquish, "/max/msg/"},
      {"msg\\sysops", MessageFormat::kSquish, "msg\\"},
      {"sysops", MessageFormat::kSquish, ""},
      {"/max/msg/local", MessageFormat::kMsg, "/max/msg/local/"},
      {"/max/msg/local/", MessageFormat::kMsg, "/max/msg/local/"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MessageBaseDirectory(c.path, c.format), c.directory) << c.path;
  }
}

}  // namespace
}  // namespace varnock
