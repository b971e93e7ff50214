// What Maximus stores after set and add is what the sysop gave: the new
// value in place of the old one through its trailing blanks, blanks around
// a value given caught, no other area changed by an edit, areas showing
// the stored values, and names as areas prints them selecting their area.
// Each through the real binary, the control file byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "bbs_fixture.h"

namespace varnock::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

constexpr std::string_view kControlFile = "FILEAREA.CTL";
constexpr int kRefused = 1;

class StoredValuesTest : public BbsTest {
 protected:
  StoredValuesTest() {
    bbs_.WriteConfig({"MAXVER=3"});
    // The directories the values name exist, so that no softer finding is
    // printed for them.
    for (const char* dir : {"files/c", "files/old", "files/new"}) {
      fs::create_directories(bbs_.PathOf(dir));
    }
  }

  // Runs args on the control file before, which stays byte for byte and
  // is not replaced.
  void ExpectNothingWritten(const std::string& before, const std::vector<std::string>& args) {
    bbs_.WriteFile(kControlFile, before);
    const ino_t inode = Inode();
    const PipeResult result = Run(args);
    EXPECT_EQ(result.status.code, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(ControlFile(), before);
    EXPECT_EQ(Inode(), inode) << "the file was replaced";
  }
};

// File area A with the lines between its header and its End line.
std::string AreaA(const std::string& lines) { return "FileArea A\n" + lines + "End FileArea\n"; }

TEST_F(StoredValuesTest, SetReplacesTheOldValueThroughItsTrailingBlanksUpToAComment) {
  struct Case {
    const char* name;
    std::string before;
    std::vector<std::string> args;
    std::string after;
    std::string listed;  // the area's row of `areas`
  };
  const std::vector<Case> cases = {
      {"a description with a blank and a tab after it",
       AreaA("  Desc Prog Src Misc \t\n"),
       {"--desc", "Prog Src Misc"},
       AreaA("  Desc Prog Src Misc\n"),
       "1\tA\t\tProg Src Misc\t\t\n"},
      {"a directory with a blank and a tab after it",
       AreaA("  Upload files/old/ \t\n"),
       {"--upload", "files/new/"},
       AreaA("  Upload files/new/\n"),
       "1\tA\t\t\t\tfiles/new/\n"},
      // Maximus keeps an access level's and a description's blanks before
      // a comment: the comment moves to a line of its own, with the indent.
      {"an access level with blanks before a comment",
       AreaA("  ACS Normal  % c\n"),
       {"--access", "Worthy"},
       AreaA("  % c\n  ACS Worthy\n"),
       "1\tA\tWorthy\t\t\t\n"},
      {"a description with a tab before a comment, indented by a tab",
       AreaA("\tDesc old\t; c\n\tACS Normal\n"),
       {"--desc", "new"},
       AreaA("\t; c\n\tDesc new\n\tACS Normal\n"),
       "1\tA\tNormal\tnew\t\t\n"},
      // Maximus drops a directory's blanks: one stays before the comment.
      {"a directory with a tab before a comment",
       AreaA("  Download files/old\t% c\n"),
       {"--download", "files/new"},
       AreaA("  Download files/new % c\n"),
       "1\tA\t\t\tfiles/new/\t\n"},
      // A ";" or "%" right after a byte of the value cuts it but begins no
      // comment of the line to keep.
      {"a description with a glued ';'",
       AreaA("  Desc a;b\n"),
       {"--desc", "c"},
       AreaA("  Desc c\n"),
       "1\tA\t\tc\t\t\n"},
      {"a description with a glued '%'",
       AreaA("  Desc 100% sure\n"),
       {"--desc", "all"},
       AreaA("  Desc all\n"),
       "1\tA\t\tall\t\t\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bbs_.WriteFile(kControlFile, c.before);
    std::vector<std::string> args = {"set", "A"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const PipeResult result = Run(args);
    EXPECT_EQ(result.status.code, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(ControlFile(), c.after);
    const PipeResult listed = Run({"areas"});
    EXPECT_EQ(listed.out, c.listed);
  }
}

// Blanks that Maximus skips before a value or drops after a path make
// another value than the one given, and blanks kept after an access level
// let nobody in: problems. Those kept after a description only show.
struct BlankCase {
  std::string option;
  std::string value;
  std::string finding;
  bool problem;
};

const std::vector<BlankCase>& BlankCases() {
  static const std::vector<BlankCase> cases = {
      {"--download", " files/c",
       "download directory begins with blanks or tabs: Maximus skips them and stores the rest",
       true},
      {"--upload", "files/c ",
       "upload directory ends in blanks: Maximus drops them and looks for another directory", true},
      {"--access", " Worthy",
       "access level begins with blanks or tabs: Maximus skips them and stores the rest", true},
      {"--access", "Worthy ",
       "access level ends in blanks or tabs: Maximus keeps them: no class has that name, "
       "nobody gets in",
       true},
      {"--desc", " foo",
       "description begins with blanks or tabs: Maximus skips them and stores the rest", true},
      {"--desc", "foo  ", "description ends in blanks or tabs: Maximus keeps them", false},
  };
  return cases;
}

// Area A with each value the set may change on a line of its own.
std::string AreaWith(const std::string& option, const std::string& value) {
  const auto line = [&](const char* keyword, const char* opt, const char* old) {
    return "  " + std::string(keyword) + " " + (option == opt ? value : old) + "\n";
  };
  return AreaA(line("ACS", "--access", "Normal") + line("Desc", "--desc", "old") +
               line("Download", "--download", "files/old") +
               line("Upload", "--upload", "files/old"));
}

TEST_F(StoredValuesTest, SetWritesBlanksAroundAValueOnlyWithForceAndOnlyOnce) {
  const std::string before = AreaWith("", "");
  for (const BlankCase& c : BlankCases()) {
    SCOPED_TRACE(c.option + " '" + c.value + "'");
    bbs_.WriteFile(kControlFile, before);
    const std::vector<std::string> args = {"set", "A", c.option, c.value};
    std::vector<std::string> forced = args;
    forced.push_back("--force");
    PipeResult result = Run(args);
    if (c.problem) {
      EXPECT_EQ(result.status.code, kRefused);
      EXPECT_EQ(result.out, "");
      EXPECT_EQ(result.err,
                "varnock: " + c.finding +
                    "\nvarnock: nothing written (--force writes the values as given)\n");
      EXPECT_EQ(ControlFile(), before);
      result = Run(forced);
    }
    EXPECT_EQ(result.status.code, 0) << result.err;
    // The directory where Maximus looks is there: no warning that it is not.
    EXPECT_EQ(result.err, "varnock: warning: " + c.finding + "\n");
    EXPECT_EQ(ControlFile(), AreaWith(c.option, c.value));

    // Once written, the value is there: the same set again writes nothing.
    ExpectNothingWritten(AreaWith(c.option, c.value), forced);
  }
}

TEST_F(StoredValuesTest, AddWritesBlanksAroundAValueOnlyWithForce) {
  const std::string before = AreaA("");
  for (const BlankCase& c : BlankCases()) {
    SCOPED_TRACE(c.option + " '" + c.value + "'");
    bbs_.WriteFile(kControlFile, before);
    struct Given {
      std::string option;
      std::string keyword;
      std::string value;
    };
    const std::vector<Given> values = {{"--access", "ACS", "Normal"},
                                       {"--desc", "Desc", "d"},
                                       {"--download", "Download", "files/c"},
                                       {"--upload", "Upload", "files/c"}};
    std::vector<std::string> args = {"add", "--name", "B"};
    std::string shown;  // the block's lines as the add writes them
    for (const Given& given : values) {
      const std::string value = given.option == c.option ? c.value : given.value;
      args.insert(args.end(), {given.option, value});
      shown += "        " + given.keyword + std::string(16 - given.keyword.size(), ' ') + value +
               "\n" + (given.option == "--access" ? "\n" : "");
    }
    const std::string added = "\n\nFileArea B\n" + shown + "End FileArea\n";
    PipeResult result = Run(args);
    if (c.problem) {
      EXPECT_EQ(result.status.code, kRefused);
      EXPECT_EQ(result.out, "");
      EXPECT_EQ(result.err, "varnock: " + c.finding +
                                "\nvarnock: nothing written (--force writes the area as given)\n");
      EXPECT_EQ(ControlFile(), before);
      args.push_back("--force");
      result = Run(args);
    }
    EXPECT_EQ(result.status.code, 0) << result.err;
    EXPECT_EQ(result.err, "varnock: warning: " + c.finding + "\n");
    EXPECT_EQ(ControlFile(), before + added);
  }
}

TEST_F(StoredValuesTest, MkdirMakesNoDirectoryOfAPathWithBlanksAfterIt) {
  const std::string before = AreaA("  Download files/c\n");
  const std::vector<std::vector<std::string>> commands = {
      {"add", "--mkdir", "--name", "B", "--access", "Normal", "--desc", "d", "--download", "dl "},
      {"set", "A", "--mkdir", "--upload", "dl "},
  };
  for (const std::vector<std::string>& command : commands) {
    SCOPED_TRACE(command[0] + " " + command[command.size() - 2]);
    bbs_.WriteFile(kControlFile, before);
    const PipeResult result = Run(command);
    EXPECT_EQ(result.status.code, kRefused);
    EXPECT_NE(result.err.find("ends in blanks"), std::string::npos) << result.err;
    EXPECT_FALSE(bbs_.Exists("dl "));
    EXPECT_FALSE(bbs_.Exists("dl"));
    EXPECT_EQ(ControlFile(), before);
  }
}

// An area or a division still open at the end of the file would take in
// the new block: never written, whatever is accepted.
TEST_F(StoredValuesTest, AddAfterAnOpenAreaOrDivisionIsRefusedEvenWithForce) {
  struct Case {
    std::string before;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"FileArea A\n  ACS Normal\nEnd FileArea\nFileArea Last\n  Desc x\n",
       "area Last (line 4) has no End line: Maximus would read the new area as part of it"},
      {"FileDivisionBegin D\nFileArea A\nEnd FileArea\n",
       "division D is open at the end of the file: the new area would be inside it"},
      {"FileDivisionBegin D\nFileDivisionBegin E\nFileArea A\nEnd FileArea\n",
       "division D.E is open at the end of the file: the new area would be inside it"},
      {"FileDivisionBegin D\nFileDivisionBegin E\nFileDivisionEnd\nFileArea A\nEnd FileArea\n",
       "division D is open at the end of the file: the new area would be inside it"},
  };
  for (const Case& c : cases) {
    for (const bool force : {false, true}) {
      SCOPED_TRACE(c.message + (force ? " (--force)" : ""));
      bbs_.WriteFile(kControlFile, c.before);
      std::vector<std::string> args = {"add",    "--name", "N",          "--access", "Normal",
                                       "--desc", "d",      "--download", "files/c"};
      if (force) args.push_back("--force");
      const PipeResult result = Run(args);
      EXPECT_EQ(result.status.code, kRefused);
      EXPECT_EQ(result.out, "");
      EXPECT_EQ(result.err, "varnock: " + c.message + "\nvarnock: nothing written\n");
      EXPECT_EQ(ControlFile(), c.before);
    }
  }
}

// A header inside an open block is an unknown statement: its lines are
// the open area's, and there is no area of its name to change.
TEST_F(StoredValuesTest, AHeaderInsideAnOpenAreaIsNoArea) {
  const std::string before =
      "FileDivisionBegin D\nFileArea A\n  ACS Normal\nFileArea B\n  Desc b\nEnd FileArea\n"
      "FileDivisionEnd\nFileArea C\n  Desc c\nEnd FileArea\n";
  bbs_.WriteFile(kControlFile, before);
  const PipeResult listed = Run({"areas"});
  EXPECT_EQ(listed.status.code, 0) << listed.err;
  EXPECT_EQ(listed.out, "2\tD.A\tNormal\tb\t\t\n8\tC\t\tc\t\t\n");
  const std::vector<std::vector<std::string>> commands = {
      {"remove", "D.B"},
      {"remove", "B"},
      {"set", "D.B", "--desc", "x"},
      {"set", "D.C", "--desc", "x"},
  };
  for (const std::vector<std::string>& command : commands) {
    SCOPED_TRACE(command[0] + " " + command[1]);
    const PipeResult result = Run(command);
    EXPECT_EQ(result.status.code, kRefused);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, Said("no area " + command[1]));
    EXPECT_EQ(ControlFile(), before);
  }
}

TEST_F(StoredValuesTest, AreasShowsWhatMaximusStores) {
  struct Case {
    const char* name;
    int maxver;
    std::string text;
    std::string tsv;
    std::string json;
  };
  const std::vector<Case> cases = {
      {"Maximus 3: a '/' added, blanks, a kept tab, a NUL, lines not there", 3,
       "FileArea A\n  Download files/c\n  Upload \t \nEnd FileArea\n"
       "FileArea B\n  ACS Normal\0Sysop\n  Desc ab\0cd\n  Download files/c/\t\nEnd FileArea\n"
       "FileArea C\nEnd FileArea\n"s,
       "1\tA\t\t\tfiles/c/\t/\n5\tB\tNormal\tab\tfiles/c/\\t/\t\n10\tC\t\t\t\t\n",
       "{\"line\":1,\"name\":\"A\",\"access\":null,\"desc\":null,\"download\":\"files/c/\","
       "\"upload\":\"/\"}\n"
       "{\"line\":5,\"name\":\"B\",\"access\":\"Normal\",\"desc\":\"ab\","
       "\"download\":\"files/c/\\u0009/\",\"upload\":null}\n"
       "{\"line\":10,\"name\":\"C\",\"access\":null,\"desc\":null,\"download\":null,"
       "\"upload\":null}\n"},
      {"Maximus 2 stops at the first Ctrl-Z", 2,
       "Area A\r\n  FileInfo x\r\nEnd Area\r\n\x1a\r\nArea B\r\nEnd Area\r\n", "1\tA\t\tx\t\t\n",
       "{\"line\":1,\"name\":\"A\",\"access\":null,\"desc\":\"x\",\"download\":null,"
       "\"upload\":null}\n"},
      {"Maximus 2 stops inside a value", 2, "Area A\r\n  FileInfo x\x1ay\r\nEnd Area\r\n",
       "1\tA\t\tx\t\t\n",
       "{\"line\":1,\"name\":\"A\",\"access\":null,\"desc\":\"x\",\"download\":null,"
       "\"upload\":null}\n"},
      {"Maximus 3 reads on past a Ctrl-Z", 3,
       "FileArea A\n  Desc x\nEnd FileArea\n\x1a\nFileArea B\nEnd FileArea\n",
       "1\tA\t\tx\t\t\n5\tB\t\t\t\t\n",
       "{\"line\":1,\"name\":\"A\",\"access\":null,\"desc\":\"x\",\"download\":null,"
       "\"upload\":null}\n"
       "{\"line\":5,\"name\":\"B\",\"access\":null,\"desc\":null,\"download\":null,"
       "\"upload\":null}\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bbs_.WriteConfig({"MAXVER=" + std::to_string(c.maxver)});
    bbs_.WriteFile(kControlFile, c.text);
    const PipeResult tsv = Run({"areas"});
    EXPECT_EQ(tsv.status.code, 0) << tsv.err;
    EXPECT_EQ(tsv.out, c.tsv);
    const PipeResult json = Run({"areas", "--json"});
    EXPECT_EQ(json.status.code, 0) << json.err;
    EXPECT_EQ(json.out, c.json);
  }
}

TEST_F(StoredValuesTest, SetToTheValueAreasShowsWritesNothing) {
  struct Case {
    std::string line;
    std::string option;
    std::string value;
    std::string listed;  // the area's row of `areas`, which shows the value
  };
  const std::vector<Case> cases = {
      {"  Download files/c\n", "--download", "files/c/", "1\tA\t\t\tfiles/c/\t\n"},
      {"  Upload \t \n", "--upload", "/", "1\tA\t\t\t\t/\n"},
      {"  Desc ab\0cd\n"s, "--desc", "ab", "1\tA\t\tab\t\t\n"},
      {"  Desc a;b\n", "--desc", "a", "1\tA\t\ta\t\t\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option + " '" + c.value + "'");
    const std::string before = AreaA(c.line);
    bbs_.WriteFile(kControlFile, before);
    EXPECT_EQ(Run({"areas"}).out, c.listed);
    ExpectNothingWritten(before, {"set", "A", c.option, c.value});
  }
}

// A name with a byte areas cannot print as it is selects its area as
// areas prints it; where those printed signs are another area's raw bytes,
// that area is meant.
TEST_F(StoredValuesTest, NamesAsAreasPrintsThemSelectTheirArea) {
  struct Case {
    const char* name;
    std::string raw;
    std::string printed;
  };
  const std::vector<Case> cases = {
      {"a byte above 127", "Caf\x82", "Café"},
      {"a control byte", "Esc\x1b", "Esc\\x1b"},
      {"a backslash", "a\\b", "a\\\\b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string before = "FileArea Other\nEnd FileArea\nFileArea " + c.raw +
                               "\nEnd FileArea\nFileArea Last\nEnd FileArea\n";
    bbs_.WriteFile(kControlFile, before);
    EXPECT_EQ(Run({"areas"}).out,
              "1\tOther\t\t\t\t\n3\t" + c.printed + "\t\t\t\t\n5\tLast\t\t\t\t\n");
    const PipeResult result =
        Shell("\"$0\" set \"$(\"$0\" areas | sed -n 2p | cut -f2)\" --desc x");
    EXPECT_EQ(result.status.code, 0) << result.err;
    EXPECT_EQ(ControlFile(), "FileArea Other\nEnd FileArea\nFileArea " + c.raw +
                                 "\n        Desc            x\nEnd FileArea\n"
                                 "FileArea Last\nEnd FileArea\n");
  }

  const std::string raw_first = "FileArea Caf\x82\nEnd FileArea\nFileArea Café\nEnd FileArea\n";
  struct Pick {
    std::string given;
    std::string after;
  };
  const std::vector<Pick> picks = {
      {"Café",
       "FileArea Caf\x82\nEnd FileArea\nFileArea Café\n        Desc            x\n"
       "End FileArea\n"},
      {"Caf\x82",
       "FileArea Caf\x82\n        Desc            x\nEnd FileArea\nFileArea Café\n"
       "End FileArea\n"},
  };
  for (const Pick& pick : picks) {
    SCOPED_TRACE(pick.given);
    bbs_.WriteFile(kControlFile, raw_first);
    const PipeResult result = Run({"set", pick.given, "--desc", "x"});
    EXPECT_EQ(result.status.code, 0) << result.err;
    EXPECT_EQ(ControlFile(), pick.after);
  }
}

// A name is taken by an area of the same full name only: one inside a
// division is another area.
TEST_F(StoredValuesTest, AddComparesFullNames) {
  struct Case {
    const char* name;
    std::string before;
    long taken_line;  // 0: the name is free
  };
  const std::vector<Case> cases = {
      {"only inside a division",
       "FileDivisionBegin CD\nFileArea Games\nEnd FileArea\n"
       "FileDivisionEnd\n",
       0},
      {"at the top level", "FileArea games\nEnd FileArea\n", 1},
      {"at the top level after a division",
       "FileDivisionBegin CD\nFileArea Games\nEnd FileArea\nFileDivisionEnd\n"
       "FileArea GAMES\nEnd FileArea\n",
       5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bbs_.WriteFile(kControlFile, c.before);
    const PipeResult result = Run(
        {"add", "--name", "Games", "--access", "Normal", "--desc", "d", "--download", "files/c"});
    if (c.taken_line == 0) {
      EXPECT_EQ(result.status.code, 0) << result.err;
      EXPECT_EQ(result.err, "");
      EXPECT_EQ(ControlFile(), c.before +
                                   "\n\nFileArea Games\n        ACS             Normal\n\n"
                                   "        Desc            d\n"
                                   "        Download        files/c\nEnd FileArea\n");
    } else {
      EXPECT_EQ(result.status.code, kRefused);
      EXPECT_EQ(result.err, "varnock: area name is already in the control file (line " +
                                std::to_string(c.taken_line) +
                                "): callers reach only the first\nvarnock: nothing written "
                                "(--force writes the area as given)\n");
      EXPECT_EQ(ControlFile(), c.before);
    }
  }
}

}  // namespace
}  // namespace varnock::e2e
