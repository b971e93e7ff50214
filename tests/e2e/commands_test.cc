// The scripted commands run as a script runs them: standard input
// /dev/null, standard output and error to pipes, no terminal. Their
// outputs, messages, exit statuses and the control file byte for byte.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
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

constexpr std::string_view kControlFile = "FILEAREA.CTL";
constexpr int kProblems = 1;
// Exit status of a wrong command line, kept apart from kProblems, which means that the command was
// understood but its values or the file have problems.
constexpr int kUsage = 2;

class CommandsTest : public BbsTest {
 protected:
  // The add command with the five values given.
  static std::vector<std::string> AddArgs(const std::vector<std::string>& values) {
    // values must hold at least five entries, in the order name, access level, description,
    // download, upload: operator[] does not check the index.
    return {"add",     "--name",     values[0], "--access", values[1], "--desc",
            values[2], "--download", values[3], "--upload", values[4]};
  }

  // Directories that exist, so that no softer finding is printed.
  std::string download_ = bbs_.path();
  // The base class is built before these members, so bbs_ already has its path here.
  std::string upload_ = bbs_.path();
};

// The block expected for Maximus 2, with end as its line end throughout. The two line ends at the
// start belong to the block, also in a new file. An empty value leaves its keyword with the blanks
// behind it.
std::string Block2(const std::string& name, const std::string& access, const std::string& desc,
                   const std::string& download, const std::string& upload, std::string_view end) {
  const std::string e(end);
  return e + e + "Area " + name + e + "        FileAccess      " + access + e + e +
         "        FileInfo        " + desc + e + "        Download        " + download + e +
         "        Upload          " + upload + e + "End Area" + e;
}

// MAXVER picks the keywords, and an existing file picks the line end: "Area OLD\nEnd Area\n" gets
// a Maximus 2 block with LF. A new file has no line to go by and gets CR LF for Maximus 2, LF for
// Maximus 3.
TEST_F(CommandsTest, AddAppendsTheBlockAndPrintsIt) {
  struct Case {
    const char* name;
    std::vector<std::string> settings;  // beyond the standard ones
    std::optional<std::string> before;
    std::string block;  // what is appended and printed
  };
  const std::string dir = bbs_.path();
  const std::vector<Case> cases = {
      {"new file, Maximus 2",
       {},
       std::nullopt,
       "\r\n\r\nArea FILES\r\n        FileAccess      Normal/1C\r\n\r\n"
       "        FileInfo        New files: sorted\r\n        Download        " +
           dir + "\r\n        Upload          " + dir + "\r\nEnd Area\r\n"},
      {"new file, Maximus 3",
       {"MAXVER=3"},
       std::nullopt,
       "\n\nFileArea FILES\n        ACS             Normal/1C\n\n"
       "        Desc            New files: sorted\n        Download        " +
           dir + "\n        Upload          " + dir + "\nEnd FileArea\n"},
      {"LF file, Maximus 2",
       {},
       "Area OLD\nEnd Area\n",
       "\n\nArea FILES\n        FileAccess      Normal/1C\n\n"
       "        FileInfo        New files: sorted\n        Download        " +
           dir + "\n        Upload          " + dir + "\nEnd Area\n"},
      // Lone CRs end no line for Maximus: a file of them holds one line.
      {"CR file with a Ctrl-Z, Maximus 2",
       {},
       "% OLD\r% areas\r\x1a",
       "\r\rArea FILES\r        FileAccess      Normal/1C\r\r"
       "        FileInfo        New files: sorted\r        Download        " +
           dir + "\r        Upload          " + dir + "\rEnd Area\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bbs_.WriteConfig(c.settings);
    // No value in before stands for a missing file, which is not the same as an empty one, so the
    // file of the last case has to go first.
    bbs_.Remove(kControlFile);
    if (c.before) bbs_.WriteFile(kControlFile, *c.before);
    const PipeResult result =
        Run(AddArgs({"FILES", "Normal/1C", "New files: sorted", download_, upload_}));
    EXPECT_EQ(result.status.code, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, c.block);
    std::string kept = c.before.value_or("");
    // A Ctrl-Z at the end gives way to the block: of "% OLD\r% areas\r\x1a" the first 14 bytes
    // stay and the block follows at once.
    if (kept.ends_with('\x1a')) kept.pop_back();
    EXPECT_EQ(ControlFile(), kept + c.block);
  }
}

// Each set of values runs twice on the same file, refused and then forced. The findings are the
// same both times, but --force puts "warning: " before each, drops the closing line and ends with
// status 0.
TEST_F(CommandsTest, AddRefusesValuesWithProblemsUnlessForced) {
  struct Case {
    const char* name;
    std::vector<std::string> values;
    std::vector<std::string> messages;
  };
  // Files here and FILES in the third case count as one name: the comparison ignores case.
  const std::string before = "Area Files\r\nEnd Area\r\n";
  const std::vector<Case> cases = {
      {"name with a blank",
       {"NEW AREA", "Normal", "x", download_, upload_},
       {"area name holds a blank: Maximus keeps only its first word"}},
      {"empty access level and a comment in the description",
       {"NEW", "", "100% free", download_, upload_},
       {"access level is empty: Maximus lets every caller in",
        "description holds '%': Maximus takes the rest of the line as a comment"}},
      {"name already in the file",
       {"FILES", "Normal", "x", download_, upload_},
       {"area name is already in the control file (line 1): callers reach only the first"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bbs_.WriteFile(kControlFile, before);
    PipeResult result = Run(AddArgs(c.values));
    EXPECT_EQ(result.status.code, kProblems);
    EXPECT_EQ(result.out, "");
    std::string expected;
    for (const std::string& message : c.messages) expected += "varnock: " + message + "\n";
    expected += "varnock: nothing written (--force writes the area as given)\n";
    EXPECT_EQ(result.err, expected);
    EXPECT_EQ(ControlFile(), before);

    // The file needs no new start, as the check above showed that the refusal left it unchanged.
    std::vector<std::string> forced = AddArgs(c.values);
    forced.push_back("--force");
    result = Run(forced);
    EXPECT_EQ(result.status.code, 0) << result.err;
    std::string warnings;
    for (const std::string& message : c.messages) warnings += "varnock: warning: " + message + "\n";
    EXPECT_EQ(result.err, warnings);
    EXPECT_EQ(ControlFile(), before + result.out);
    // Forced values go in as given, with no quoting or repair: "100% free" keeps its percent sign,
    // and the empty access level leaves a bare FileAccess keyword.
    EXPECT_EQ(result.out,
              Block2(c.values[0], c.values[1], c.values[2], c.values[3], c.values[4], "\r\n"));
  }
}

// --force overrules findings about what a value means to Maximus, but not these. Three values hold
// a control character (a line feed, a tab, an ESC) and the fourth is 256 characters long. A line
// feed would split its value over two lines of the control file.
TEST_F(CommandsTest, AddRefusesWhatTheDialogueCouldNotTakeEvenWhenForced) {
  const std::vector<std::string> values[] = {
      {"FILES", "Normal", "two\nlines", download_, upload_},
      {"FILES", "Normal\t", "x", download_, upload_},
      {"FILES\x1b[2J", "Normal", "x", download_, upload_},
      {"FILES", "Normal", std::string(256, 'd'), download_, upload_},
  };
  for (const std::vector<std::string>& value : values) {
    std::vector<std::string> args = AddArgs(value);
    args.push_back("--force");
    const PipeResult result = Run(args);
    EXPECT_EQ(result.status.code, kProblems);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("which the dialogue cannot take"), std::string::npos) << result.err;
    EXPECT_FALSE(bbs_.Exists(kControlFile));
  }
}

// A misspelt access level and a missing directory are doubts rather than problems: both are told
// on standard error, yet the status is 0 and the block is written without --force.
TEST_F(CommandsTest, AddWarnsOfSofterFindingsAndWritesAnyway) {
  const PipeResult result =
      Run(AddArgs({"FILES", "Nomral", "x", bbs_.path() + "/nosuch", upload_}));
  EXPECT_EQ(result.status.code, 0);
  EXPECT_EQ(result.err,
            "varnock: warning: access level 'Nomral' is neither a number nor a known access "
            "level\n"
            "varnock: warning: download directory does not exist: Maximus looks for " +
                bbs_.path() + "/nosuch\n");
  EXPECT_EQ(ControlFile(), result.out);
}

// Without a file the block is shown with CR LF, and with a file of LF lines it is shown with LF.
// The dry run therefore has to look at the file, although it must not change or create it.
TEST_F(CommandsTest, AddDryRunPrintsTheBlockAndWritesNothing) {
  for (const std::optional<std::string>& before :
       {std::optional<std::string>(), std::optional<std::string>("Area OLD\nEnd Area\n")}) {
    bbs_.Remove(kControlFile);
    if (before) bbs_.WriteFile(kControlFile, *before);
    std::vector<std::string> args = AddArgs({"FILES", "Normal", "x", download_, upload_});
    args.push_back("--dry-run");
    const PipeResult result = Run(args);
    EXPECT_EQ(result.status.code, 0) << result.err;
    EXPECT_EQ(result.out,
              Block2("FILES", "Normal", "x", download_, upload_, before ? "\n" : "\r\n"));
    // Both sides are optional, so for the missing file this checks that none was created.
    EXPECT_EQ(ControlFile(), before);
  }
}

// Without a usable configuration the commands fall back on C:\MAX, which is /MAX here, and fail
// there with status 76. Those that read and the one that writes must neither make that directory
// nor touch the empty configuration file.
TEST_F(CommandsTest, MissingSettingsAreSaidInOneLineAndTouchNoFile) {
  // On a machine with such a directory the commands could reach real control files, and add could
  // write to one.
  if (fs::exists("/MAX") || fs::exists("/max")) GTEST_SKIP() << "this machine has a /MAX";
  // An empty VARNOCK.CFG, which the full-screen program's probe would delete.
  bbs_.WriteFile("VARNOCK.CFG", "");
  // The message areas' commands read C:\MAX\MSGAREA.CTL, as Maximus 3's.
  const std::vector<std::vector<std::string>> commands = {
      {"list"},
      {"check"},
      AddArgs({"FILES", "Normal", "x", download_, upload_}),
      {"msg", "list"},
      {"msg", "areas"}};
  for (const std::vector<std::string>& command : commands) {
    SCOPED_TRACE(command[0] + " " + command.back());
    const std::string control = command[0] == "msg" ? "MSGAREA.CTL" : "FILEAREA.CTL";
    SpawnOptions options = Options(command);
    // VCFG would lead the program to the fixture's configuration, so it leaves the environment.
    // remove_if only moves the entries to keep to the front; erase then cuts off the rest.
    options.env.erase(std::remove_if(options.env.begin(), options.env.end(),
                                     [](const std::string& e) { return e.starts_with("VCFG="); }),
                      options.env.end());
    const PipeResult result = RunPiped(options);
    // The built-in settings name C:\MAX\FILEAREA.CTL, which is not there.
    EXPECT_EQ(result.err,
              "varnock: no usable configuration file Varnock.Cfg; using the built-in settings\n"
              "varnock: /MAX/" +
                  control + ": Path not found\n");
    EXPECT_EQ(result.status.code, 76);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(bbs_.ReadFile("VARNOCK.CFG"), "");
    EXPECT_FALSE(fs::exists("/MAX")) << "made by the built-in settings";
  }
}

// There are two BBS directories: VCFG leads to the one of bbs_, the option to the other. The block
// must land in the other's control file, and bbs_ must get none.
TEST_F(CommandsTest, ConfigOptionTakesPrecedenceOverVcfg) {
  BbsDirectory other;
  std::vector<std::string> args = AddArgs({"FILES", "Normal", "x", download_, upload_});
  args.insert(args.end(), {"--config", other.PathOf("VARNOCK.CFG")});
  const PipeResult result = Run(args);
  EXPECT_EQ(result.status.code, 0) << result.err;
  EXPECT_FALSE(bbs_.Exists(kControlFile));
  EXPECT_EQ(other.ReadFile(kControlFile), result.out);
}

// Each case is one slip on the command line. The form --name=A is accepted, as that case fails
// only for lack of --download. After a bare -- the word --name is an ordinary argument, hence its
// different message.
TEST_F(CommandsTest, WrongUsageNamesTheOption) {
  struct Case {
    std::vector<std::string> args;
    std::string first_line;
  };
  const std::vector<Case> cases = {
      {{"add", "--nmae", "X"}, "varnock add: unknown option '--nmae'"},
      {{"add", "--name"}, "varnock add: option '--name' needs a value"},
      {{"add", "--name", "A", "--name", "B"}, "varnock add: option '--name' given twice"},
      {{"add", "--name=A", "--access=B", "--desc=C", "--upload=D"},
       "varnock add: missing option '--download'"},
      {{"add", "--dry-run=yes"}, "varnock add: option '--dry-run' takes no value"},
      {{"add", "-n", "A"}, "varnock add: unknown option '-n'"},
      {{"add", "--", "--name", "A"}, "varnock add: unexpected argument '--name'"},
      {{"list", "-", "-"}, "varnock list: unexpected argument '-'"},
      {{"list", "--colour=sometimes"},
       "varnock list: option '--colour' takes auto, always or never"},
  };
  for (const Case& c : cases) {
    const PipeResult result = Run(c.args);
    EXPECT_EQ(result.status.code, kUsage) << c.first_line;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err.substr(0, result.err.find('\n')), c.first_line);
    // The line feed at the start of the search asks for the usage text on a line of its own, and
    // for the command that was called.
    EXPECT_NE(result.err.find("\nusage: varnock " + c.args[0]), std::string::npos) << result.err;
  }
  EXPECT_FALSE(bbs_.Exists(kControlFile));
}

// The exit status is the number of the error, so a script can tell 53, no file, from 75, a file
// that cannot be used. Only list is tried on a missing file, since add would create it.
TEST_F(CommandsTest, FailuresOfTheControlFileEndWithTheirErrorNumber) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string message;
    int status;
  };
  const std::string control = bbs_.PathOf(kControlFile);
  const std::vector<std::string> add = AddArgs({"FILES", "Normal", "x", download_, upload_});
  const std::vector<Case> cases = {
      {"list of a missing file", {"list"}, "File not found", 53},
      {"list of a directory", {"list"}, "Path/File access error", 75},
      {"add to a directory", add, "Path/File access error", 75},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(control);
    // Status 75 doubles as the sign that a directory is to stand where the file should be.
    if (c.status == 75) fs::create_directory(control);
    const PipeResult result = Run(c.args);
    EXPECT_EQ(result.status.code, c.status);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "varnock: " + control + ": " + c.message + "\n");
  }
}

// A limit on the file size plays the full disk. The old text is 20 bytes long, so the limit is 40
// and falls inside the block: its blank lines and Area line take 16 bytes, and the FileAccess line
// no longer fits. An add that left its partial write behind would show up in the last check.
TEST_F(CommandsTest, AddOnAFullDiskLeavesTheFileAsItWas) {
  const std::string before = "Area OLD\r\nEnd Area\r\n";
  bbs_.WriteFile(kControlFile, before);
  const PipeResult result = Run(AddArgs({"FILES", "Normal", "x", download_, upload_}),
                                static_cast<long long>(before.size()) + 20);
  EXPECT_EQ(result.status.code, 61);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "varnock: " + bbs_.PathOf(kControlFile) + ": Disk full\n");
  EXPECT_EQ(ControlFile(), before);
}

// All writers start before the first is waited for, and there is no file at first, so they race to
// create it as well. The names differ, so no add has a reason to refuse, and an add that overwrote
// another's work would show as a missing block.
TEST_F(CommandsTest, TwentyAddsAtOnceLeaveTwentyWholeBlocks) {
  constexpr int kWriters = 20;
  std::vector<std::unique_ptr<PipeProcess>> writers;
  std::vector<std::string> blocks;
  for (int i = 0; i < kWriters; ++i) {
    const std::string name = "AREA" + std::to_string(i);
    blocks.push_back(
        Block2(name, "Normal", "Area number " + std::to_string(i), download_, upload_, "\r\n"));
    writers.push_back(std::make_unique<PipeProcess>(Options(
        AddArgs({name, "Normal", "Area number " + std::to_string(i), download_, upload_}))));
  }
  for (auto& writer : writers) {
    const PipeResult result = writer->Finish();
    EXPECT_EQ(result.status.code, 0) << result.err;
  }
  // The order in which the writers get their turn is open, so the file is not compared with one
  // fixed text.
  EXPECT_TRUE(IsEachBlockOnce(ControlFile().value_or(""), blocks));
}

// The settings hold PC colour numbers and the output has terminal codes: 1 is blue, code 34, seen
// on the Area line, and 8 is dark grey, code 90, seen on the comment.
TEST_F(CommandsTest, ListPrintsEachLineInItsColour) {
  bbs_.WriteConfig({"COLOUR1=1", "COLOUR7=8"});
  // The last line has no line end and the one before it is empty. The list still ends each with a
  // line feed, and with --colour=always even the empty line gets its codes.
  bbs_.WriteFile(kControlFile, "% areas\r\nArea FILES\r\n  Download  /d\r\nother\r\n\r\nEnd Area");
  struct Case {
    std::string colour;
    std::string out;
  };
  // auto gives the same as never, because standard output is a pipe here.
  const std::vector<Case> cases = {
      {"--colour=always",
       "\x1b[90m% areas\x1b[0m\n\x1b[34mArea FILES\x1b[0m\n\x1b[91m  Download  /d\x1b[0m\n"
       "\x1b[97mother\x1b[0m\n\x1b[97m\x1b[0m\n\x1b[93mEnd Area\x1b[0m\n"},
      {"--colour=never", "% areas\nArea FILES\n  Download  /d\nother\n\nEnd Area\n"},
      {"--colour=auto", "% areas\nArea FILES\n  Download  /d\nother\n\nEnd Area\n"},
  };
  for (const Case& c : cases) {
    const PipeResult result = Run({"list", c.colour});
    EXPECT_EQ(result.status.code, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, c.out) << c.colour;
  }
}

// Control bytes and bytes above 0x7F come out as printable signs: in a UTF-8 locale as those of
// the PC character set, ESC as a left arrow, and with LANG=C as plain ASCII, ESC as <. The
// sequences that would set a title or clear the screen thus arrive as text.
TEST_F(CommandsTest, ListLetsNoByteOfTheFileActOnTheTerminal) {
  // The literal is split behind \x9b because a hex escape takes in all hex digits that follow:
  // unsplit, the 3 and the 1 would become part of it.
  std::string hostile =
      "Area \x1b]0;owned\x07\tX\r\n\x0e\x1b[2J\x9b"
      "31m\x7f\xc9\r\n";
  bbs_.WriteFile(kControlFile, hostile);
  struct Case {
    const char* lang;
    std::string out;
  };
  const std::vector<Case> cases = {
      // The tab in column 16 goes on to the stop at column 17.
      {"LANG=C.UTF-8", "Area ←]0;owned• X\n♫←[2J¢31m⌂╔\n"},
      {"LANG=C", "Area <]0;owned. X\n!<[2Jc31m^+\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lang);
    SpawnOptions options = Options({"list", "--colour=never"});
    std::replace_if(
        options.env.begin(), options.env.end(),
        [](const std::string& e) { return e.starts_with("LANG="); }, std::string(c.lang));
    const PipeResult result = RunPiped(options);
    EXPECT_EQ(result.status.code, 0) << result.err;
    EXPECT_EQ(result.out, c.out);
    for (char ch : result.out) {
      // char may be signed, and the bytes of the UTF-8 signs would then be negative and fail the
      // comparison with 0x20.
      const auto byte = static_cast<unsigned char>(ch);
      EXPECT_TRUE(byte >= 0x20 || byte == '\n') << static_cast<int>(byte);
    }
  }
}

TEST_F(CommandsTest, ListOfAnEmptyFilePrintsNothing) {
  bbs_.WriteFile(kControlFile, "");
  const PipeResult result = Run({"list"});
  EXPECT_EQ(result.status.code, 0);
  EXPECT_EQ(result.out + result.err, "");
}

// Findings go to standard output and the summary to standard error. A problem makes the status 1,
// while warnings alone do so only with --strict. The file must come through unchanged.
TEST_F(CommandsTest, CheckReportsEachProblemAsFileLineMessage) {
  struct Case {
    const char* name;
    std::string file;
    std::vector<std::string> args;  // beyond "check"
    std::string out;                // with PATH for the file's path
    std::string summary;
    int status;
  };
  const std::string clean = "% areas\r\nArea FILES\r\n  FileAccess Normal\r\n  Download " +
                            download_ + "\r\n  Upload " + upload_ + "\r\nEnd Area\r\n";
  const std::vector<Case> cases = {
      {"a clean file", clean, {}, "", "no problems", 0},
      {"an empty access level and a block never closed",
       "Area FILES\r\n  FileAccess\r\n  Download " + download_ + "\r\n  Upload " + upload_ + "\r\n",
       {},
       "PATH:2: warning: FileAccess is empty: Maximus lets every caller in\n"
       "PATH:1: area has no End Area before the end of the file\n",
       "1 problem, 1 warning",
       1},
      {"a read-only area: no Upload line",
       "Area FILES\r\n  FileAccess Normal\r\n  Download " + download_ + "\r\nEnd Area\r\n",
       {},
       "",
       "no problems",
       0},
      {"a DOS end-of-file mark", clean + "\x1a", {}, "", "no problems", 0},
      {"an End line outside a block",
       clean + "End Area\r\n",
       {},
       "PATH:7: End line outside an area block\n",
       "1 problem, 0 warnings",
       1},
      {"a name used again: reported at its later line",
       clean + "Area files\r\n  FileAccess Normal\r\n  Download " + download_ + "\r\n  Upload " +
           upload_ + "\r\nEnd Area\r\n",
       {},
       "PATH:7: area name already used on line 2: callers reach only the first\n",
       "1 problem, 0 warnings",
       1},
      {"a directory that is not there: a warning",
       "Area FILES\r\n  FileAccess Normal\r\n  Download /nosuch/dir\r\n  Upload " + upload_ +
           "\r\nEnd Area\r\n",
       {},
       "PATH:3: warning: download directory does not exist: Maximus looks for /nosuch/dir\n",
       "0 problems, 1 warning",
       0},
      {"warnings count with --strict",
       "Area FILES\r\n  FileAccess Nobody\r\n  Download " + download_ + "\r\n  Upload " + upload_ +
           "\r\nEnd Area\r\n",
       {"--strict"},
       "PATH:2: warning: access level 'Nobody' is neither a number nor a known access level\n",
       "0 problems, 1 warning",
       1},
      {"bytes of the file shown as signs",
       "Area FILES\r\n  FileAccess Nor\x1b[2Jmal\r\n  Download " + download_ + "\r\n  Upload " +
           upload_ + "\r\nEnd Area\r\n",
       {},
       "PATH:2: line holds a control character (0x1B): Maximus keeps it in the value\n"
       "PATH:2: warning: access level 'Nor←[2Jmal' is neither a number nor a known access "
       "level\n",
       "1 problem, 1 warning",
       1},
  };
  const std::string path = bbs_.PathOf(kControlFile);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bbs_.WriteFile(kControlFile, c.file);
    std::vector<std::string> args = {"check"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const PipeResult result = Run(args);
    std::string out = c.out;
    // Each round puts the real path in place of the first PATH left, so a case with two findings
    // takes two rounds.
    for (size_t at; (at = out.find("PATH")) != std::string::npos;) out.replace(at, 4, path);
    EXPECT_EQ(result.out, out);
    EXPECT_EQ(result.err, "varnock: " + path + ": " + c.summary + "\n");
    EXPECT_EQ(result.status.code, c.status);
    EXPECT_EQ(ControlFile(), c.file);
  }
}

// A file named on the command line is checked in place of the configured one. Warnings alone leave
// the status at 0, a missing file gives 53, and a second name is wrong usage.
TEST_F(CommandsTest, CheckOfAFileNamedOrMissing) {
  const std::string demo = std::string(VARNOCK_SOURCE_DIR) + "/examples/demo/FILEAREA.CTL";
  // The demo's directories are not on this machine: warnings, no problem.
  PipeResult result = Run({"check", demo});
  EXPECT_EQ(result.status.code, 0) << result.out;
  // Asks for at least one warning, as an empty output would also go with status 0.
  EXPECT_EQ(result.out.find(": warning: ") == std::string::npos, false);
  for (size_t start = 0; start < result.out.size(); start = result.out.find('\n', start) + 1) {
    EXPECT_NE(result.out.find(": warning: ", start), std::string::npos);
  }
  result = Run({"check", bbs_.PathOf("NOSUCH.CTL")});
  EXPECT_EQ(result.status.code, 53);
  EXPECT_EQ(result.err, "varnock: " + bbs_.PathOf("NOSUCH.CTL") + ": File not found\n");
  result = Run({"check", "a", "b"});
  EXPECT_EQ(result.status.code, kUsage);
  EXPECT_EQ(result.err.substr(0, result.err.find('\n')), "varnock check: unexpected argument 'b'");
}

TEST_F(CommandsTest, CheckOfStandardInputFromAPipe) {
  bbs_.WriteFile("PIPED.CTL", "Area FILES\r\n  FileAccess\r\n  Download " + download_ +
                                  "\r\n  Upload " + upload_ +
                                  "\r\nEnd Area\r\nArea files\r\nEnd Area\r\n");
  // The shell runs in the BBS directory, so the bare file name is enough for cat, and check gets
  // its input from a real pipe.
  PipeResult result = Shell("cat PIPED.CTL | \"$0\" check -");
  EXPECT_EQ(result.out,
            "(standard input):2: warning: FileAccess is empty: Maximus lets every caller in\n"
            "(standard input):6: area name already used on line 1: callers reach only the "
            "first\n"
            "(standard input):6: warning: no FileAccess line: Maximus lets every caller in\n"
            "(standard input):6: no Download line: Maximus treats the area as absent, no "
            "caller sees it\n");
  EXPECT_EQ(result.err, "varnock: (standard input): 2 problems, 2 warnings\n");
  EXPECT_EQ(result.status.code, kProblems);
  result = Run({"check", "-"});  // standard input /dev/null: an empty file
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "varnock: (standard input): no problems\n");
  EXPECT_EQ(result.status.code, 0);
}

}  // namespace
}  // namespace varnock::e2e
