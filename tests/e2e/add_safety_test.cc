// varnock add run as a script runs it, on control files it must not harm:
// a Ctrl-Z with text after it, writers racing for one name, files a dry run
// cannot write either, directories made with --mkdir, an area without
// uploads.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bbs_fixture.h"

namespace varnock::e2e {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kControlFile = "FILEAREA.CTL";
// Exit status of an add that refuses its values; failures at the control file itself end with 75
// or 76 below.
constexpr int kProblems = 1;
const std::string kNothingWritten = "varnock: nothing written (--force writes the area as given)\n";
const std::string kAreaA = "Area A\r\n        Download        /srv/a\r\nEnd Area\r\n";
const std::string kAreaB = "Area B\r\n        Download        /srv/b\r\nEnd Area\r\n";

class AddSafetyTest : public BbsTest {
 protected:
  // varnock add of area name with directories that exist, then extra.
  PipeResult Add(const std::string& name, std::vector<std::string> extra = {}) const {
    // Both directories are the BBS directory itself, which exists: a warning of a missing one
    // would break the tests that compare the whole of standard error.
    std::vector<std::string> args = {"add",       "--name",   name,        "--access",
                                     "Normal",    "--desc",   "New files", "--download",
                                     bbs_.path(), "--upload", bbs_.path()};
    args.insert(args.end(), extra.begin(), extra.end());
    return Run(std::move(args));
  }

  // The block add writes for name (Maximus 2, CR LF).
  std::string Block(const std::string& name) const {
    return "\r\n\r\nArea " + name +
           "\r\n        FileAccess      Normal\r\n\r\n"
           "        FileInfo        New files\r\n        Download        " +
           bbs_.path() + "\r\n        Upload          " + bbs_.path() + "\r\nEnd Area\r\n";
  }
};

// What follows the Ctrl-Z decides. NULs, line ends and a further Ctrl-Z count as padding and give
// way to the block, with or without --force. An area there makes add refuse, and with --force the
// block goes behind that area.
TEST_F(AddSafetyTest, ACtrlZWithTextAfterItRefusesUnlessForcedAndLosesNoByte) {
  struct Case {
    const char* name;
    std::string before;
    long ctrl_z_line;  // 0: only padding follows it, and the block takes its place
    std::string kept;  // what stays ahead of the block
  };
  // 300 NULs put the area well away from the Ctrl-Z, so a look at only the next few bytes would
  // take it for padding.
  const std::string far(300, '\0');
  const std::vector<Case> cases = {
      {"an area after the Ctrl-Z", kAreaA + "\x1A" + kAreaB, 4, kAreaA + "\x1A" + kAreaB},
      {"an area far after the Ctrl-Z", kAreaA + "\x1A" + far + kAreaB, 4,
       kAreaA + "\x1A" + far + kAreaB},
      {"padding after the Ctrl-Z", kAreaA + "\x1A\r\n\x1A", 0, kAreaA},
      {"padding far after the Ctrl-Z", kAreaA + "\x1A" + far, 0, kAreaA},
  };
  for (const Case& c : cases) {
    for (const bool force : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (force ? ", forced" : ""));
      // Written anew for each run, since a run that succeeds has changed the file.
      bbs_.WriteFile(kControlFile, c.before);
      const PipeResult result =
          Add("C", force ? std::vector<std::string>{"--force"} : std::vector<std::string>{});
      const std::string problem = "the control file holds a Ctrl-Z on line " +
                                  std::to_string(c.ctrl_z_line) +
                                  " with text after it: Maximus 2 stops reading there\n";
      if (c.ctrl_z_line == 0) {
        EXPECT_EQ(result.status.code, 0) << result.err;
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(ControlFile(), c.kept + Block("C"));
      } else if (force) {
        EXPECT_EQ(result.status.code, 0) << result.err;
        EXPECT_EQ(result.err, "varnock: warning: " + problem);
        EXPECT_EQ(ControlFile(), c.before + Block("C")) << "every old byte kept";
      } else {
        EXPECT_EQ(result.status.code, kProblems);
        EXPECT_EQ(result.err, "varnock: " + problem + kNothingWritten);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(ControlFile(), c.before);
      }
    }
  }
}

// The first add takes the place of the mark and its 300 NULs, and the second appends to a file
// that has no mark. Area D is looked for because it stands last: a listing that stopped where the
// mark was would lack it.
TEST_F(AddSafetyTest, AddsBehindACtrlZMarkAreSeenByList) {
  bbs_.WriteFile(kControlFile, kAreaA + "\x1A" + std::string(300, '\0'));
  ASSERT_EQ(Add("C").status.code, 0);
  ASSERT_EQ(Add("D").status.code, 0);
  EXPECT_EQ(ControlFile(), kAreaA + Block("C") + Block("D"));
  const PipeResult listed = Run({"list", "--colour=never"});
  EXPECT_NE(listed.out.find("Area D"), std::string::npos) << listed.out;
}

// All writers start before the first is waited for, so their checks of the name and their writes
// can overlap. If check and write were not one step, two of them could find SAME free and added
// would come to more than 1.
TEST_F(AddSafetyTest, TwentyAddsOfOneNameWriteOneBlock) {
  constexpr int kWriters = 20;
  bbs_.WriteFile(kControlFile, kAreaA);
  std::vector<std::unique_ptr<PipeProcess>> writers;
  for (int i = 0; i < kWriters; ++i) {
    // Add() would wait for each process to end, so the same arguments go to a PipeProcess here.
    writers.push_back(std::make_unique<PipeProcess>(
        Options({"add", "--name", "SAME", "--access", "Normal", "--desc", "New files", "--download",
                 bbs_.path(), "--upload", bbs_.path()})));
  }
  int added = 0;
  for (auto& writer : writers) {
    const PipeResult result = writer->Finish();
    if (result.status.code == 0) {
      ++added;
      EXPECT_EQ(result.out, Block("SAME"));
      continue;
    }
    EXPECT_EQ(result.status.code, kProblems) << result.err;
    EXPECT_EQ(result.err,
              "varnock: area name is already in the control file (line 6): callers reach only "
              "the first\n" +
                  kNothingWritten);
    EXPECT_EQ(result.out, "");
  }
  EXPECT_EQ(added, 1);
  EXPECT_EQ(ControlFile(), kAreaA + Block("SAME"));
}

// Each case sets up a control file that cannot be written and runs a dry run and a real add
// against it. Both must end with the same status and message, so that a dry run foretells these
// failures.
TEST_F(AddSafetyTest, ADryRunFailsWithTheAddsErrorAndStatus) {
  struct Case {
    const char* name;
    std::function<void(const BbsDirectory& bbs)> make;
    std::string control;  // FILECTL
    std::string message;
    int status;
  };
  const std::vector<Case> cases = {
      {"read-only file",
       [](const BbsDirectory& bbs) {
         bbs.WriteFile(kControlFile, kAreaA);
         chmod(bbs.PathOf(kControlFile).c_str(), 0444);
       },
       "FILEAREA.CTL", "Path/File access error", 75},
      {"dangling link",
       [](const BbsDirectory& bbs) {
         // The link's target is not made, and the checks below see that add does not create it
         // through the link.
         fs::create_symlink(bbs.PathOf("NOWHERE"), bbs.PathOf(kControlFile));
       },
       "FILEAREA.CTL", "Path/File access error", 75},
      {"directory", [](const BbsDirectory& bbs) { fs::create_directory(bbs.PathOf(kControlFile)); },
       "FILEAREA.CTL", "Path/File access error", 75},
      {"missing directory", [](const BbsDirectory&) {}, "NOSUCH\\FILEAREA.CTL", "Path not found",
       76},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case has a directory of its own, since the read-only file, the link or the directory
    // left by one would get in the way of the next.
    BbsDirectory bbs;
    c.make(bbs);
    bbs.WriteConfig({"FILECTL=" + c.control});
    // The message names the path as the system sees it: NOSUCH\FILEAREA.CTL in FILECTL becomes
    // /NOSUCH/FILEAREA.CTL behind the BBS directory. Status 76 marks that case.
    const std::string path = bbs.path() + "/" + (c.status == 76 ? "NOSUCH/" : "") + "FILEAREA.CTL";
    // is_regular_file follows links and is false for a path that is not there, so only the
    // read-only case has old bytes to compare.
    const std::optional<std::string> before =
        fs::is_regular_file(path) ? std::optional(bbs.ReadFile(kControlFile)) : std::nullopt;
    for (const bool dry_run : {true, false}) {
      SCOPED_TRACE(dry_run ? "dry run" : "add");
      std::vector<std::string> args = {"add",      "--name",   "C",       "--access",
                                       "Normal",   "--desc",   "x",       "--download",
                                       bbs.path(), "--upload", bbs.path()};
      if (dry_run) args.push_back("--dry-run");
      const PipeResult result = RunPiped(bbs.Options(VARNOCK_BINARY, args));
      EXPECT_EQ(result.status.code, c.status);
      EXPECT_EQ(result.out, "");
      EXPECT_EQ(result.err, "varnock: " + path + ": " + c.message + "\n");
      if (before) {
        EXPECT_EQ(bbs.ReadFile(kControlFile), *before);
      }
      EXPECT_FALSE(fs::exists(bbs.PathOf("NOWHERE")));
      EXPECT_FALSE(fs::exists(bbs.PathOf("NOSUCH")));
    }
  }
}

// The block takes the line end of the last line, LF, and not the CR LF of the first. The dry run
// has to find this out from the file just as the add does.
TEST_F(AddSafetyTest, ADryRunPrintsTheLineEndOfTheBlocksNeighbour) {
  // A Maximus 3 file of LF lines whose first line, a comment, ends in CR LF.
  const std::string before = "; areas\r\nFileArea A\nEnd FileArea\n\x1A";
  bbs_.WriteConfig({"MAXVER=3"});
  bbs_.WriteFile(kControlFile, before);
  const PipeResult result = Add("C", {"--dry-run"});
  EXPECT_EQ(result.status.code, 0) << result.err;
  EXPECT_EQ(result.out,
            "\n\nFileArea C\n        ACS             Normal\n\n"
            "        Desc            New files\n        Download        " +
                bbs_.path() + "\n        Upload          " + bbs_.path() + "\nEnd FileArea\n");
  EXPECT_EQ(ControlFile(), before);
  EXPECT_EQ(Add("C").out, result.out) << "the add writes what the dry run printed";
}

// Neither the two directories nor their two parents exist at the start of a case, so --mkdir has
// four to make. A failing add must take all four back, and a dry run makes none.
TEST_F(AddSafetyTest, MkdirMakesTheDirectoriesAndRemovesThemWhenTheAddFails) {
  const std::string download = bbs_.PathOf("files/new/dl");
  const std::string upload = bbs_.PathOf("files/new/ul");
  struct Case {
    const char* name;
    bool control_is_directory;  // the add then fails
    std::vector<std::string> extra;
    bool made;
  };
  const std::vector<Case> cases = {
      {"add", false, {}, true},
      {"dry run", false, {"--dry-run"}, false},
      {"failing add", true, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(bbs_.PathOf("files"));
    fs::remove_all(bbs_.PathOf(kControlFile));
    // The values are fine, so add gets past its checks, makes the directories and fails only at
    // the control file.
    if (c.control_is_directory) fs::create_directory(bbs_.PathOf(kControlFile));
    std::vector<std::string> args = {"add",    "--name",   "C",    "--access",
                                     "Normal", "--desc",   "x",    "--download",
                                     download, "--upload", upload, "--mkdir"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const PipeResult result = Run(args);
    // Parents come before children, and the shared ones are named once: files, files/new, then dl
    // and ul.
    const std::string made = "varnock: made directory " + bbs_.PathOf("files") + "\n" +
                             "varnock: made directory " + bbs_.PathOf("files/new") + "\n" +
                             "varnock: made directory " + download + "\n" +
                             "varnock: made directory " + upload + "\n";
    if (c.control_is_directory) {
      EXPECT_EQ(result.status.code, 75);
      EXPECT_EQ(result.err,
                made + "varnock: " + bbs_.PathOf(kControlFile) + ": Path/File access error\n");
    } else {
      EXPECT_EQ(result.status.code, 0) << result.err;
      EXPECT_EQ(result.err, c.made ? made : "") << "no warning of a missing directory";
    }
    EXPECT_EQ(fs::is_directory(download), c.made);
    EXPECT_EQ(fs::is_directory(upload), c.made);
    EXPECT_EQ(fs::exists(bbs_.PathOf("files")), c.made) << "parents made go too";
  }
}

// The refusal comes before --mkdir does its work: standard error has no line about a made
// directory.
TEST_F(AddSafetyTest, MkdirWithARefusalMakesNothing) {
  bbs_.WriteFile(kControlFile, kAreaA);
  const PipeResult result = Run({"add", "--name", "A", "--access", "Normal", "--desc", "x",
                                 "--download", bbs_.PathOf("new"), "--mkdir"});
  EXPECT_EQ(result.status.code, kProblems);
  EXPECT_EQ(result.err,
            "varnock: area name is already in the control file (line 1): callers reach only the "
            "first\n" +
                kNothingWritten);
  EXPECT_FALSE(fs::exists(bbs_.PathOf("new")));
  EXPECT_EQ(ControlFile(), kAreaA);
}

// Leaving out --upload is neither a problem nor a warning, and the block gets no empty Upload
// line. Both formats are tried, as each has its own keywords and line end.
TEST_F(AddSafetyTest, WithoutUploadTheBlockHasNoUploadLine) {
  for (const int maxver : {2, 3}) {
    SCOPED_TRACE(maxver);
    bbs_.WriteConfig({"MAXVER=" + std::to_string(maxver)});
    // The second pass needs a new file too, as that takes its line end from MAXVER: CR LF for 2,
    // LF for 3.
    bbs_.Remove(kControlFile);
    const PipeResult result = Run({"add", "--name", "CDROM", "--access", "Normal", "--desc", "Disc",
                                   "--download", bbs_.path()});
    EXPECT_EQ(result.status.code, 0) << result.err;
    EXPECT_EQ(result.err, "") << "no finding of an upload directory";
    const std::string expected =
        maxver == 2 ? "\r\n\r\nArea CDROM\r\n        FileAccess      Normal\r\n\r\n"
                      "        FileInfo        Disc\r\n        Download        " +
                          bbs_.path() + "\r\nEnd Area\r\n"
                    : "\n\nFileArea CDROM\n        ACS             Normal\n\n"
                      "        Desc            Disc\n        Download        " +
                          bbs_.path() + "\nEnd FileArea\n";
    EXPECT_EQ(result.out, expected);
    EXPECT_EQ(ControlFile(), expected);
  }
}

}  // namespace
}  // namespace varnock::e2e
