// varnock set, remove and areas run as a script runs them: the control file
// byte for byte after each, their messages and statuses, the file's safety
// when the disk fills or the program is killed, and writers side by side.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "bbs_fixture.h"
#include "pty/pty_process.h"
#include "support/whole_blocks.h"

namespace varnock::e2e {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kControlFile = "FILEAREA.CTL";
constexpr int kRefused = 1;
constexpr int kUsage = 2;
// These statuses go with the messages compared below: 75 with "Path/File access error", 61 with
// "Disk full" and 70 with "Permission denied".
constexpr int kPathFileAccess = 75;
constexpr int kDiskFull = 61;
constexpr int kPermissionDenied = 70;
// The setpriv command in the owner test spells this number out for both user and group, so the two
// places have to change together.
constexpr uid_t kNobody = 65534;
// What a shell script in a test exits with when a tool it needs is missing.
constexpr int kToolMissing = 77;

class EditCommandsTest : public BbsTest {
 protected:
  // The names in the BBS directory that a replace left behind.
  std::vector<std::string> Leftovers() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(bbs_.path())) {
      const std::string name = entry.path().filename().string();
      // Matching the suffix keeps files that a test made itself, such as OTHER.CTL or old.ctl, out
      // of the list. Subdirectories are not searched.
      if (name.ends_with(".varnock-new")) names.push_back(name);
    }
    return names;
  }

  // A directory that exists, so that no softer finding is printed.
  const std::string dir_ = bbs_.path();
};

// An area block as the add writes it, after its two empty lines.
std::string AddedBlock(const std::string& name, const std::string& desc, const std::string& dir) {
  // The one directory serves as both Download and Upload. The leading empty lines belong to the
  // block, so blocks can be strung together into a whole file, and removing one has to take its
  // empty lines along.
  return "\r\n\r\nArea " + name + "\r\n        FileAccess      Normal\r\n\r\n" +
         "        FileInfo        " + desc + "\r\n        Download        " + dir +
         "\r\n        Upload          " + dir + "\r\nEnd Area\r\n";
}

// The whole control file is given before and after the command, while "printed" is the changed
// block alone. The arguments start with the command's name.
struct SetCase {
  const char* name;
  std::vector<std::string> settings;  // beyond the standard ones
  std::string before;
  std::vector<std::string> args;
  std::string after;
  std::string printed;
};

TEST_F(EditCommandsTest, SetChangesTheNamedValuesAndPrintsTheBlock) {
  const std::string d = dir_;
  // An added line follows its block: in the first case the keyword is Desc because the block is a
  // FileArea, and its value starts in column 9, under that of ACS. The last case has no line to
  // copy, so the indent is 8 and the keyword is padded to 16. "MY" finds "My Files" because an
  // area's name is the first word of its header, although a new name replaces the whole header
  // value.
  const std::vector<SetCase> cases = {
      {"a line added in the block's dialect and layout",
       {},
       "% areas\n\nFileArea Games\n  ACS   Normal\n  Download " + d + "\nEnd FileArea\n",
       {"set", "games", "--desc", "New games"},
       "% areas\n\nFileArea Games\n  ACS   Normal\n  Download " + d +
           "\n  Desc  New games\n"
           "End FileArea\n",
       "FileArea Games\n  ACS   Normal\n  Download " + d + "\n  Desc  New games\nEnd FileArea\n"},
      // Maximus keeps an access level's blanks before a comment: the
      // comment moves to a line of its own.
      {"the whole header value and a value before its comment",
       {"MAXVER=3"},
       "Area My Files\r\n  FileAccess Normal ; who\r\nEnd Area\r\n\r\n",
       {"set", "MY", "--name", "Games", "--access", "Sysop"},
       "Area Games\r\n  ; who\r\n  FileAccess Sysop\r\nEnd Area\r\n\r\n",
       "Area Games\r\n  ; who\r\n  FileAccess Sysop\r\nEnd Area\r\n"},
      {"a value with blanks and tabs after it, replaced through them",
       {"MAXVER=3"},
       "FileArea A\n  Desc Prog Src Misc \t\n  Upload " + d + " \t\nEnd FileArea\n",
       {"set", "A", "--desc", "Prog Src Misc", "--upload", d},
       "FileArea A\n  Desc Prog Src Misc\n  Upload " + d + "\nEnd FileArea\n",
       "FileArea A\n  Desc Prog Src Misc\n  Upload " + d + "\nEnd FileArea\n"},
      {"a new name that only changes the case",
       {},
       "Area Files\r\nEnd Area\r\nArea Other\r\nEnd Area\r\n",
       {"set", "files", "--name", "FILES"},
       "Area FILES\r\nEnd Area\r\nArea Other\r\nEnd Area\r\n",
       "Area FILES\r\nEnd Area\r\n"},
      {"an empty upload directory removes the Upload line",
       {},
       "Area A\r\n  Download " + d + "\r\n  Upload   " + d + " ; up\r\nEnd Area\r\n",
       {"set", "A", "--upload", ""},
       "Area A\r\n  Download " + d + "\r\nEnd Area\r\n",
       "Area A\r\n  Download " + d + "\r\nEnd Area\r\n"},
      {"inside a division, by its full name",
       {},
       "FileDivisionBegin dl\nFileArea G\nEnd FileArea\nFileDivisionEnd\n",
       {"set", "DL.g", "--upload", d},
       "FileDivisionBegin dl\nFileArea G\n        Upload          " + d +
           "\nEnd FileArea\nFileDivisionEnd\n",
       "FileArea G\n        Upload          " + d + "\nEnd FileArea\n"},
  };
  for (const SetCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Written anew for each case, so a MAXVER from one case does not carry over to the next.
    bbs_.WriteConfig(c.settings);
    bbs_.WriteFile(kControlFile, c.before);
    const PipeResult result = Run(c.args);
    EXPECT_EQ(result.status.code, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, c.printed);
    EXPECT_EQ(ControlFile(), c.after);
  }
}

TEST_F(EditCommandsTest, ValuesAlreadyThereWriteNothing) {
  const std::string before =
      "Area A\r\n  FileAccess Normal\r\n  Download " + dir_ + "\r\nEnd Area\r\n";
  bbs_.WriteFile(kControlFile, before);
  // A replace puts a new file in the old one's place, under another inode number. Comparing the
  // bytes alone would miss a needless rewrite with the same contents.
  const ino_t inode = Inode();
  const PipeResult result =
      Run({"set", "a", "--name", "A", "--access", "Normal", "--download", dir_, "--upload", ""});
  EXPECT_EQ(result.status.code, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, before);
  EXPECT_EQ(ControlFile(), before);
  EXPECT_EQ(Inode(), inode) << "the file was replaced";
}

TEST_F(EditCommandsTest, RemoveTakesTheBlockAndPrintsNothing) {
  // Area A has two FileAccess lines, which make set refuse a block but do not stop remove. The
  // empty lines before the block go with it, while the comment after its End line belongs to what
  // follows and stays, even once B itself is removed.
  bbs_.WriteFile(kControlFile,
                 "% keep\r\n\r\n\r\nArea A\r\n  FileAccess x\r\n  FileAccess y\r\n"
                 "End Area\r\n; about B\r\nArea B\r\nEnd Area\r\n");
  PipeResult result = Run({"remove", "a"});
  EXPECT_EQ(result.status.code, 0) << result.err;
  EXPECT_EQ(result.out + result.err, "");
  EXPECT_EQ(ControlFile(), "% keep\r\n; about B\r\nArea B\r\nEnd Area\r\n");
  result = Run({"remove", "B"});
  EXPECT_EQ(result.status.code, 0) << result.err;
  EXPECT_EQ(ControlFile(), "% keep\r\n; about B\r\n");
}

TEST_F(EditCommandsTest, WrongUsageIsStatusTwo) {
  struct Case {
    std::vector<std::string> args;
    std::string first_line;
  };
  // Options such as --dry-run, --force and --mkdir change how a command works but give no value,
  // so a set with nothing else is as incomplete as one with no options.
  const std::vector<Case> cases = {
      {{"set", "A"},
       "varnock set: no value to set: give --name, --access, --desc, --download or --upload"},
      {{"set", "A", "--dry-run", "--force", "--mkdir"},
       "varnock set: no value to set: give --name, --access, --desc, --download or --upload"},
      {{"set", "--desc", "x"}, "varnock set: missing area NAME"},
      {{"set", "A", "B", "--desc", "x"}, "varnock set: unexpected argument 'B'"},
      {{"set", "A", "--desc"}, "varnock set: option '--desc' needs a value"},
      {{"remove"}, "varnock remove: missing area NAME"},
      {{"remove", "A", "--force"}, "varnock remove: unknown option '--force'"},
      {{"areas", "A", "B"}, "varnock areas: unexpected argument 'B'"},
  };
  const std::string before = "Area A\r\nEnd Area\r\n";
  bbs_.WriteFile(kControlFile, before);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first_line);
    const PipeResult result = Run(c.args);
    EXPECT_EQ(result.status.code, kUsage);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err.substr(0, result.err.find('\n')), c.first_line);
    // The leading newline in the search text makes sure that the usage starts a line of its own
    // after the message.
    EXPECT_NE(result.err.find("\nusage: varnock " + c.args[0]), std::string::npos);
  }
  EXPECT_EQ(ControlFile(), before);
}

TEST_F(EditCommandsTest, NamesThatFindNoSingleWholeBlockAreRefusedWithTheirLines) {
  const std::string before =
      "Area A\r\nEnd Area\r\nArea Twice\r\nEnd Area\r\nArea twice\r\nEnd Area\r\n"
      "Area Doubled\r\n  FileAccess x\r\n  FileAccess y\r\nEnd Area\r\n"
      "Area Open\r\n  FileAccess x\r\nArea Last\r\n  FileInfo x\r\n";
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"set", "Nosuch", "--desc", "x"}, "no area Nosuch"},
      {{"remove", "nosuch"}, "no area nosuch"},
      {{"set", "TWICE", "--desc", "x"}, "area TWICE has more than one block (lines 3 and 5)"},
      {{"remove", "twice"}, "area twice has more than one block (lines 3 and 5)"},
      {{"set", "doubled", "--desc", "x"},
       "area doubled has more than one FileAccess line (lines 8 and 9)"},
      {{"set", "open", "--desc", "x"}, "area open (line 11) has no End line"},
      {{"remove", "Open"}, "area Open (line 11) has no End line"},
      // A header inside an open block is no area: Maximus reads its lines
      // as the open one's.
      {{"set", "Last", "--desc", "x"}, "no area Last"},
      {{"set", "\x1b[2J", "--desc", "x"}, "no area \\x1b[2J"},
  };
  bbs_.WriteFile(kControlFile, before);
  for (const Case& c : cases) {
    // A dry run has to refuse exactly as the real command does, or it would promise a change that
    // then fails. The name in the message is spelled as the user typed it, and an escape byte in
    // it is shown as text.
    for (const bool dry_run : {false, true}) {
      SCOPED_TRACE(c.message + (dry_run ? " (dry run)" : ""));
      std::vector<std::string> args = c.args;
      if (dry_run) args.push_back("--dry-run");
      const PipeResult result = Run(args);
      EXPECT_EQ(result.status.code, kRefused);
      EXPECT_EQ(result.out, "");
      EXPECT_EQ(result.err, Said(c.message));
      EXPECT_EQ(ControlFile(), before);
    }
  }
}

TEST_F(EditCommandsTest, ValuesWithAProblemAreRefusedUnlessForced) {
  const std::string before = "Area A\r\n  FileAccess Normal\r\nEnd Area\r\nArea B\r\nEnd Area\r\n";
  // The added line starts with 13 characters, an indent of 2, the 8 of FileInfo and 3 blanks, so
  // this value makes it 13 + 110 = 123 long, 4 more than the 119 that are read.
  const std::string desc(110, 'd');
  struct Case {
    std::vector<std::string> options;
    std::string problem;
    std::string after;
  };
  const std::vector<Case> cases = {
      {{"--access", ""},
       "access level is empty: Maximus lets every caller in",
       "Area A\r\n  FileAccess \r\nEnd Area\r\nArea B\r\nEnd Area\r\n"},
      {{"--name", "b"},
       "area name is already in the control file (line 4): callers reach only the first",
       "Area b\r\n  FileAccess Normal\r\nEnd Area\r\nArea B\r\nEnd Area\r\n"},
      {{"--desc", "100% free"},
       "description holds '%': Maximus takes the rest of the line as a comment",
       "Area A\r\n  FileAccess Normal\r\n  FileInfo   100% free\r\nEnd Area\r\nArea B\r\n"
       "End Area\r\n"},
      {{"--desc", desc},
       "line is 123 characters long: Maximus reads 119 and takes the rest as a line of its own",
       "Area A\r\n  FileAccess Normal\r\n  FileInfo   " + desc +
           "\r\nEnd Area\r\nArea B\r\n"
           "End Area\r\n"},
      {{"--download", ""},
       "download directory is empty: Maximus uses the root directory",
       "Area A\r\n  FileAccess Normal\r\n  Download   \r\nEnd Area\r\nArea B\r\nEnd Area\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.problem);
    // Restored for each case because the forced run at the end of the one before has changed the
    // file.
    bbs_.WriteFile(kControlFile, before);
    std::vector<std::string> args = {"set", "A"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    PipeResult result = Run(args);
    EXPECT_EQ(result.status.code, kRefused);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "varnock: " + c.problem +
                              "\nvarnock: nothing written (--force writes the values as given)\n");
    EXPECT_EQ(ControlFile(), before);

    // The same arguments with --force must write the value as given, and the problem is still
    // told, now as a warning with status 0.
    args.push_back("--force");
    result = Run(args);
    EXPECT_EQ(result.status.code, 0) << result.err;
    EXPECT_EQ(result.err, "varnock: warning: " + c.problem + "\n");
    EXPECT_EQ(ControlFile(), c.after);
  }
}

TEST_F(EditCommandsTest, MessagesShowTheBytesOfValuesAndPathsAsTyped) {
  const std::string before = "Area A\r\nEnd Area\r\n";
  bbs_.WriteFile(kControlFile, before);
  // A byte that is not valid UTF-8 appears in the message as the text \xff, but goes into the file
  // as the byte itself. A missing directory is merely warned about, so the command succeeds
  // without --force.
  const PipeResult result = Run({"set", "A", "--download", dir_ + "/no\xffsuch"});
  EXPECT_EQ(result.status.code, 0) << result.err;
  EXPECT_EQ(result.err, "varnock: warning: download directory does not exist: Maximus looks for " +
                            dir_ + "/no\\xffsuch\n");
  EXPECT_EQ(ControlFile(),
            "Area A\r\n        Download        " + dir_ + "/no\xffsuch\r\nEnd Area\r\n");
}

TEST_F(EditCommandsTest, AFileThatCannotBeReplacedFaithfullyIsRefused) {
  const std::string before = "Area A\r\nEnd Area\r\n";
  const std::string made = bbs_.PathOf("made");
  const std::vector<std::vector<std::string>> commands = {
      {"set", "A", "--desc", "x"},
      {"set", "A", "--download", made + "/down", "--mkdir"},
      {"set", "A", "--desc", "x", "--dry-run"},
      {"remove", "A"},
  };
  bbs_.WriteFile(kControlFile, before);
  // Replacing the file would leave the second name pointing at the old contents, so the two names
  // would part without notice.
  fs::create_hard_link(Path(), bbs_.PathOf("OTHER.CTL"));
  for (const std::vector<std::string>& command : commands) {
    SCOPED_TRACE(command.back());
    const PipeResult result = Run(command);
    EXPECT_EQ(result.status.code, kRefused);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, Said("the file has 2 hard links, which a replace would split; nothing "
                               "written"));
    EXPECT_EQ(ControlFile(), before);
    // The refusal has to come before --mkdir acts, or a failed command would leave new directories
    // behind.
    EXPECT_FALSE(fs::exists(made));
  }
  // A value already as asked writes nothing: no replace to refuse.
  const PipeResult same = Run({"set", "A", "--name", "A"});
  // A value that is already there succeeds even on the linked file, and the block is printed as
  // usual.
  EXPECT_EQ(same.status.code, 0) << same.err;
  EXPECT_EQ(same.out, before);
  // Back to a single link, so that the read-only mode is the one obstacle left.
  bbs_.Remove("OTHER.CTL");
  // A replace needs write permission on the directory and not on the file, and root can write in
  // spite of the mode, so neither would stop the change by itself. The program has to look at the
  // mode and refuse.
  fs::permissions(Path(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  for (const std::vector<std::string>& command : commands) {
    SCOPED_TRACE(command.back());
    const PipeResult result = Run(command);
    EXPECT_EQ(result.status.code, kPathFileAccess);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, Said("Path/File access error: the file is read-only; nothing written"));
    EXPECT_EQ(ControlFile(), before);
    EXPECT_FALSE(fs::exists(made));
  }
}

// Another process's lock on the control file: a script can tell it (status
// 70) from a file that cannot be written, and try again later.
TEST_F(EditCommandsTest, AFileLockedByAnotherProcessIsStatus70AndSaidSo) {
  const std::string before = "Area A\r\nEnd Area\r\n";
  bbs_.WriteFile(kControlFile, before);
  const int held = open(Path().c_str(), O_RDWR);
  ASSERT_GE(held, 0);
  // Zeroed fields matter here: a start and length of 0 cover the file to its end however it grows,
  // and this kind of lock requires the process field to be 0.
  struct flock whole_file = {};
  whole_file.l_type = F_WRLCK;
  whole_file.l_whence = SEEK_SET;
  // The lock belongs to this open file description and lasts until it is closed. It conflicts with
  // locks taken through other opens of the file.
  ASSERT_EQ(fcntl(held, F_OFD_SETLK, &whole_file), 0);
  // The dry runs are here too: they wait for the lock and give up just like the commands that
  // write.
  const std::vector<std::vector<std::string>> commands = {
      {"set", "A", "--desc", "x"},
      {"set", "A", "--desc", "x", "--dry-run"},
      {"remove", "A"},
      {"add", "--name", "B", "--access", "Normal", "--desc", "b", "--download", dir_},
      {"add", "--name", "B", "--access", "Normal", "--desc", "b", "--download", dir_, "--dry-run"},
  };
  // Side by side, since each waits out the whole wait.
  std::vector<std::unique_ptr<PipeProcess>> waiting;
  for (const std::vector<std::string>& command : commands) {
    waiting.push_back(std::make_unique<PipeProcess>(Options(command)));
  }
  for (size_t i = 0; i < commands.size(); ++i) {
    SCOPED_TRACE(commands[i].front() + " ... " + commands[i].back());
    const PipeResult result = waiting[i]->Finish();
    EXPECT_EQ(result.status.code, kPermissionDenied);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err,
              Said("Permission denied: locked by another process for more than 5 seconds"));
  }
  close(held);
  EXPECT_EQ(ControlFile(), before);
}

// An owner or group that the new file could not be given: status 75, as for
// a read-only file, with the reason. Run as an unprivileged user.
TEST_F(EditCommandsTest, AnOwnerOrGroupTheReplaceCannotKeepIsStatus75) {
  // Giving a file to another user takes root, so the test cannot set up its cases without it.
  if (geteuid() != 0) GTEST_SKIP() << "files of another user are made as root";
  struct Case {
    const char* name;
    uid_t owner;
    gid_t group;
    int status;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"the user's own file", kNobody, kNobody, 0, ""},
      {"another user's file", 0, 0, kPathFileAccess,
       "the file belongs to another user: the new file could not be given its owner"},
      {"a group the user is not in", kNobody, 0, kPathFileAccess,
       "the file's group is not one of the user's: the new file could not be given its group"},
  };
  const std::vector<std::string> commands = {"set A --desc x --dry-run", "set A --desc x",
                                             "remove A"};
  const std::string before = "Area A\r\nEnd Area\r\n";
  // Writable by anyone, without the sticky bit: only the owner stands in
  // the way.
  fs::permissions(bbs_.path(), fs::perms::all);
  for (const Case& c : cases) {
    for (const std::string& command : commands) {
      SCOPED_TRACE(std::string(c.name) + ": " + command);
      bbs_.WriteFile(kControlFile, before);
      // Everyone may read and write the file, so a refusal cannot come from its permission bits
      // and has to come from its owner or group.
      fs::permissions(Path(), fs::perms::owner_read | fs::perms::owner_write |
                                  fs::perms::group_read | fs::perms::group_write |
                                  fs::perms::others_read | fs::perms::others_write);
      ASSERT_EQ(chown(Path().c_str(), c.owner, c.group), 0);
      // The program runs as user and group 65534. Clearing the extra groups matters for the last
      // case: with root's group 0 still among them, the new file could be given that group. "$0"
      // stands for the program.
      const PipeResult result = Shell(
          "command -v setpriv >/dev/null || exit 77; "
          "exec setpriv --reuid=65534 --regid=65534 --clear-groups \"$0\" " +
          command);
      if (result.status.code == kToolMissing) GTEST_SKIP() << "no setpriv on this machine";
      EXPECT_EQ(result.status.code, c.status) << result.err;
      if (c.status != 0) {
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, Said("Path/File access error: " + c.reason));
        EXPECT_EQ(ControlFile(), before);
      }
      // Looked up again after each command, the successful ones included: a replaced file is a new
      // file, and its owner and group have to be those of the old one.
      struct stat status {};
      ASSERT_EQ(stat(Path().c_str(), &status), 0);
      EXPECT_EQ(status.st_uid, c.owner);
      EXPECT_EQ(status.st_gid, c.group);
      EXPECT_EQ(Leftovers(), std::vector<std::string>());
    }
  }
}

TEST_F(EditCommandsTest, ASymbolicLinkStaysAndItsTargetIsReplaced) {
  fs::create_directory(bbs_.PathOf("real"));
  bbs_.WriteFile("real/AREAS.CTL", "Area A\r\nEnd Area\r\nArea B\r\nEnd Area\r\n");
  // The target is relative, so it is found from the directory that holds the link.
  fs::create_symlink("real/AREAS.CTL", Path());
  PipeResult result = Run({"set", "a", "--access", "Normal"});
  EXPECT_EQ(result.status.code, 0) << result.err;
  result = Run({"remove", "b"});
  EXPECT_EQ(result.status.code, 0) << result.err;
  // A new file moved onto the link's own path would have put a plain file in place of the link and
  // left the real one unchanged.
  EXPECT_TRUE(fs::is_symlink(Path()));
  EXPECT_EQ(fs::read_symlink(Path()), "real/AREAS.CTL");
  EXPECT_EQ(bbs_.ReadFile("real/AREAS.CTL"),
            "Area A\r\n        FileAccess      Normal\r\nEnd Area\r\n");
}

TEST_F(EditCommandsTest, AFullDiskDuringTheReplaceLeavesTheOldFileAndNothingElse) {
  const std::string before = "Area A\r\n  FileAccess Normal\r\nEnd Area\r\n";
  bbs_.WriteFile(kControlFile, before);
  const std::string made = bbs_.PathOf("made");
  // The second argument is 39 + 10 = 49, more than the old file's 39 bytes but less than the new
  // file needs, whose description alone has 60. The write therefore fails partway, after the
  // directories have been made.
  const PipeResult result =
      Run({"set", "A", "--desc", std::string(60, 'd'), "--upload", made + "/up", "--mkdir"},
          static_cast<long long>(before.size()) + 10);
  EXPECT_EQ(result.status.code, kDiskFull);
  EXPECT_EQ(result.out, "");
  // The messages tell of the directories as they were made, the parent first. They are taken away
  // again after the failure, as the last check shows.
  EXPECT_EQ(result.err, "varnock: made directory " + made + "\nvarnock: made directory " + made +
                            "/up\n" + Said("Disk full"));
  EXPECT_EQ(ControlFile(), before);
  EXPECT_EQ(Leftovers(), std::vector<std::string>());
  EXPECT_FALSE(fs::exists(made)) << "a directory made for the failed command stayed";
}

TEST_F(EditCommandsTest, MkdirMakesTheDirectoriesWhereMaximusLooks) {
  bbs_.WriteConfig({"MAXVER=3"});
  bbs_.WriteFile(kControlFile, "FileArea A\nEnd FileArea\n");
  // A relative directory is found from MAXDIR; a Maximus 3 backslash is a "/".
  PipeResult result = Run(
      {"set", "A", "--download", "files\\down", "--upload", "files/up", "--dry-run", "--mkdir"});
  EXPECT_EQ(result.status.code, 0) << result.err;
  // With --dry-run nothing is made in spite of --mkdir, so the missing directory is still
  // reported.
  EXPECT_NE(result.err.find("download directory does not exist"), std::string::npos);
  EXPECT_FALSE(fs::exists(bbs_.PathOf("files")));

  result = Run({"set", "A", "--download", "files\\down", "--upload", "files/up", "--mkdir"});
  EXPECT_EQ(result.status.code, 0) << result.err;
  // Three messages for two paths: "files" is made on the way to "files/down" and is already there
  // for "files/up".
  EXPECT_EQ(result.err, "varnock: made directory " + bbs_.PathOf("files") +
                            "\nvarnock: made directory " + bbs_.PathOf("files/down") +
                            "\nvarnock: made directory " + bbs_.PathOf("files/up") + "\n");
  EXPECT_TRUE(fs::is_directory(bbs_.PathOf("files/down")));
  EXPECT_TRUE(fs::is_directory(bbs_.PathOf("files/up")));
  // The values are stored as typed. The backslash counts as a separator when the directory is
  // looked for, but it is not rewritten in the file.
  EXPECT_EQ(ControlFile(),
            "FileArea A\n        Download        files\\down\n"
            "        Upload          files/up\nEnd FileArea\n");

  // A directory the block already names, not there any more, is made again.
  fs::remove(bbs_.PathOf("files/up"));
  // The value is the same as in the block, so the file needs no change, but --mkdir still has its
  // work to do.
  result = Run({"set", "A", "--upload", "files/up", "--mkdir"});
  EXPECT_EQ(result.status.code, 0) << result.err;
  EXPECT_EQ(result.err, "varnock: made directory " + bbs_.PathOf("files/up") + "\n");
}

TEST_F(EditCommandsTest, DryRunPrintsTheChangeAsDiffDoesAndWritesNothing) {
  // The last line has no line end, which diff marks with a line of its own. The changes to area C
  // lie close enough to the end for that marker to appear in the output.
  const std::string before =
      "% top\r\n\r\n\r\nArea A\r\n  FileAccess Normal\r\n  Download " + dir_ +
      "\r\nEnd Area\r\n; b\r\nArea B\r\nEnd Area\r\n% 1\r\n% 2\r\n% 3\r\n% 4\r\nArea C\r\nEnd Area";
  const std::vector<std::vector<std::string>> commands = {
      {"set", "A", "--name", "AA", "--desc", "Files"},
      {"set", "c", "--access", "Sysop"},
      {"remove", "A"},
      {"remove", "C"},
  };
  for (const std::vector<std::string>& command : commands) {
    SCOPED_TRACE(command[0] + " " + command[1]);
    bbs_.WriteFile(kControlFile, before);
    std::vector<std::string> dry = command;
    dry.push_back("--dry-run");
    const PipeResult shown = Run(dry);
    EXPECT_EQ(shown.status.code, 0) << shown.err;
    EXPECT_EQ(shown.err, "");
    EXPECT_EQ(ControlFile(), before);
    ASSERT_TRUE(shown.out.starts_with("--- " + Path() + "\n+++ " + Path() + "\n@@ ")) << shown.out;

    const PipeResult done = Run(command);
    ASSERT_EQ(done.status.code, 0) << done.err;
    // The real command has changed the control file by now, so diff compares the old text with the
    // true result. The dry run must have predicted that byte for byte.
    bbs_.WriteFile("old.ctl", before);
    // The labels replace the file names and times that diff would otherwise print, which could not
    // match.
    const PipeResult diff =
        Shell("command -v diff >/dev/null || exit 77; diff -u --label '" + Path() + "' --label '" +
              Path() + "' old.ctl " + std::string(kControlFile));
    if (diff.status.code == kToolMissing) GTEST_SKIP() << "no diff on this machine";
    // diff exits with 1 when it found differences. 0 would mean that the command changed nothing,
    // and higher values mean trouble.
    EXPECT_EQ(diff.status.code, 1) << diff.err;
    EXPECT_EQ(shown.out, diff.out);
  }
}

TEST_F(EditCommandsTest, KilledAtAnyMomentTheFileIsTheOldOrTheNew) {
  // Gives the whole file expected after the given round, so that a mix of old and new bytes
  // matches neither.
  const auto file = [&](int round) {
    return "% areas\r\nArea A\r\n  FileAccess Normal\r\n  FileInfo Round " + std::to_string(round) +
           "\r\nEnd Area\r\nArea B\r\nEnd Area\r\n";
  };
  bbs_.WriteFile(kControlFile, file(0));
  // A fixed seed repeats the same pauses on every run, though where in the program a kill lands
  // still varies with the machine.
  std::mt19937 random(20240611);
  std::uniform_int_distribution<int> pause_us(0, 8000);
  int round = 0;
  for (int attempt = 1; attempt <= 60; ++attempt) {
    PipeProcess set(Options({"set", "A", "--desc", "Round " + std::to_string(attempt)}));
    usleep(static_cast<useconds_t>(pause_us(random)));
    kill(set.pid(), SIGKILL);
    // The killed program is waited for before the file is read, so nothing can change it during
    // the comparison.
    set.Finish();
    const std::string now = ControlFile().value();
    // The round moves on when the attempt got through. Otherwise the file must still be that of
    // the last success: if attempt 5 is killed too early after a successful 4, the description
    // stays "Round 4", and attempt 6 is then measured against 6 or 4.
    if (now == file(attempt)) {
      round = attempt;
    } else {
      ASSERT_EQ(now, file(round)) << "neither the old file nor the new one";
    }
    // Reading must work straight after a kill too, so a dead writer may not leave anything behind
    // that blocks the next command.
    const PipeResult areas = Run({"areas"});
    ASSERT_EQ(areas.status.code, 0) << areas.err;
    ASSERT_EQ(areas.out, "2\tA\tNormal\tRound " + std::to_string(round) + "\t\t\n6\tB\t\t\t\t\n");
  }
  // A killed writer may leave its temporary file, since it had no chance to delete it. One command
  // that runs to its end has to clear such files away, which the check after it demands.
  const PipeResult last = Run({"set", "B", "--access", "Normal"});
  ASSERT_EQ(last.status.code, 0) << last.err;
  EXPECT_EQ(Leftovers(), std::vector<std::string>()) << "a replace left temporary files";
}

TEST_F(EditCommandsTest, AddSetAndRemoveSideBySideEachHaveTheirEffect) {
  constexpr int kEach = 8;
  std::string before;
  std::string after;
  for (int i = 0; i < kEach; ++i) {
    const std::string n = std::to_string(i);
    // Every SET block is followed by a GONE block, so the removals happen between blocks that
    // other writers are changing. The wanted text joins the SET blocks without a gap.
    before += AddedBlock("SET" + n, "old", dir_) + AddedBlock("GONE" + n, "old", dir_);
    after += AddedBlock("SET" + n, "set " + n, dir_);
  }
  bbs_.WriteFile(kControlFile, before);
  std::vector<std::unique_ptr<PipeProcess>> writers;
  std::vector<std::string> added;
  for (int i = 0; i < kEach; ++i) {
    const std::string n = std::to_string(i);
    added.push_back(AddedBlock("NEW" + n, "new", dir_));
    // Eight rounds of three commands start 24 processes at once. An edit based on a copy read
    // before another writer's replace would undo that writer's change.
    const std::vector<std::vector<std::string>> commands = {
        {"add", "--name", "NEW" + n, "--access", "Normal", "--desc", "new", "--download", dir_,
         "--upload", dir_},
        {"set", "set" + n, "--desc", "set " + n},
        {"remove", "gone" + n},
    };
    for (const std::vector<std::string>& command : commands) {
      writers.push_back(std::make_unique<PipeProcess>(Options(command)));
    }
  }
  for (auto& writer : writers) {
    const PipeResult result = writer->Finish();
    EXPECT_EQ(result.status.code, 0) << result.err;
  }
  const std::string now = ControlFile().value();
  // The SET blocks keep their places whatever the order in which the writers got their turn. The
  // new areas follow in the order of their arrival, which is not known, so the rest is checked for
  // having each block once.
  ASSERT_TRUE(now.starts_with(after)) << now;
  EXPECT_TRUE(IsEachBlockOnce(now.substr(after.size()), added));
}

// Each value as Maximus stores it: an access level with the blank before
// its comment, a directory with the "/" Maximus appends.
TEST_F(EditCommandsTest, AreasPrintsOneTabSeparatedLineAnAreaWithItsBytesEscaped) {
  bbs_.WriteFile(kControlFile,
                 "% areas\r\n"
                 "Area Files and more\r\n  FileAccess Normal/1C ; who\r\n"
                 "  FileInfo New\tand \\ old\x1b[2J\x82\r\n  Download C:\\files\r\n"
                 "  Upload\r\nEnd Area\r\n"
                 "FileDivisionBegin dl Downloads\nFileArea Games\n  ACS a\n  ACS b\n"
                 "  Desc \xe2\x94\x80 \xc2\x9b\x7f\nEnd FileArea\nFileDivisionEnd\n"
                 "FileArea Open\n");
  const PipeResult result = Run({"areas"});
  EXPECT_EQ(result.status.code, 0) << result.err;
  EXPECT_EQ(result.err, "");
  // The lone byte 0x82 comes out as é, its code page 437 character, while the UTF-8 bytes of ─
  // pass unchanged. Control characters are escaped, also U+009B, which takes two bytes. Of the two
  // ACS lines the last one counts. Each row has six fields, so a missing value leaves its tabs in
  // place.
  EXPECT_EQ(result.out,
            "2\tFiles\tNormal/1C \tNew\\tand \\\\ old\\x1b[2Jé\tC:\\\\files/\t\n"
            "9\tdl.Games\tb\t\xe2\x94\x80 \\xc2\\x9b\\x7f\t\t\n"
            "15\tOpen\t\t\t\t\n");
}

// A file long enough to be read in many pieces at once, with divisions
// opening and closing all through it: every area in order, with the names
// of the divisions it is in.
TEST_F(EditCommandsTest, AreasOfALongFileListsEveryAreaInOrder) {
  std::string file = "% many areas\n";
  std::string want;
  long line = 1;
  std::vector<std::string> open;
  for (int area = 0; area < 6000; ++area) {
    if (area % 700 == 0) {
      open.push_back("d" + std::to_string(area));
      file += "FileDivisionBegin " + open.back() + " Access Desc\n";
      ++line;
    }
    const std::string n = std::to_string(area);
    // Every third area has DOS line ends, so the two kinds alternate through the file and the
    // counting of lines must not depend on either.
    const char* end = area % 3 == 0 ? "\r\n" : "\n";
    file += "FileArea A" + n + end + "  ACS Normal" + end + "  Desc Area " + n + end +
            "  Download /f/" + n + end + "End FileArea" + end + end;
    std::string name = "A" + n;
    for (auto at = open.rbegin(); at != open.rend(); ++at) name = *at + "." + name;
    want += std::to_string(line + 1) + "\t" + name + "\tNormal\tArea " + n + "\t/f/" + n + "/\t\n";
    // Six lines for an area: the header, its three values, the End line and the empty line after
    // it.
    line += 6;
    if (area % 700 == 350 || (area % 1400 == 1000 && open.size() > 1)) {
      file += "FileDivisionEnd\n";
      open.pop_back();
      ++line;
    }
  }
  // The last block is cut off by the end of the file. It is still listed, with the one value it
  // has and the others empty.
  file += "FileArea Last\n  Desc no End line\n";
  want += std::to_string(line + 1) + "\t";
  for (const std::string& division : open) want += division + ".";
  want += "Last\t\tno End line\t\t\n";
  bbs_.WriteFile(kControlFile, file);
  const PipeResult result = Run({"areas"});
  EXPECT_EQ(result.status.code, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, want);
}

TEST_F(EditCommandsTest, AreasJsonReadsBackWithAJsonParser) {
  bbs_.WriteFile(kControlFile,
                 "Area Files\r\n  FileAccess Normal\r\n  FileInfo \"New\"\t\\ \x01\x82\r\n"
                 "  Download /f\r\n  Upload\r\nEnd Area\r\nFileDivisionBegin dl\r\n"
                 "Area G\r\nEnd Area\r\nFileDivisionEnd\r\n");
  // Reading each line with a parser and printing the values in a fixed order keeps the test
  // independent of the program's own key order, spacing and choice of escapes.
  const std::string reader =
      "import json, sys\n"
      "for line in sys.stdin:\n"
      "    row = json.loads(line)\n"
      "    print(json.dumps([row[k] for k in (\"line\", \"name\", \"access\", \"desc\","
      " \"download\", \"upload\")]))\n";
  // The status of a pipe is that of its last command, so a line that is not valid JSON makes the
  // reader fail and shows up here.
  const PipeResult result =
      Shell("command -v python3 >/dev/null || exit 77; \"$0\" areas --json | python3 -c '" +
            reader + "'");
  if (result.status.code == kToolMissing) GTEST_SKIP() << "no python3 on this machine";
  EXPECT_EQ(result.status.code, 0) << result.err;
  // JSON keeps apart what the tab-separated form shows alike: the Upload line without a value is
  // an empty string, while the lines that area G lacks are null.
  EXPECT_EQ(result.out,
            "[1, \"Files\", \"Normal\", \"\\\"New\\\"\\t\\\\ \\u0001\\u00e9\", \"/f/\", \"\"]\n"
            "[8, \"dl.G\", null, null, null, null]\n");
}

TEST_F(EditCommandsTest, OnATerminalNoByteOfTheFileActsOnIt) {
  bbs_.WriteFile(kControlFile, "Area A\r\n  Barricade \x1b]0;owned\x07\r\nEnd Area\r\n");
  const std::vector<std::vector<std::string>> commands = {
      {"set", "A", "--desc", "x", "--dry-run"},
      {"set", "A", "--desc", "x"},
  };
  for (const std::vector<std::string>& command : commands) {
    SCOPED_TRACE(command.back());
    PtyProcess process(Options(command));
    std::string out;
    // The output is read while the program runs, because a full terminal buffer would keep it from
    // ending. One more read after the loop collects what was written between the last read and the
    // exit.
    while (!process.WaitExit(std::chrono::milliseconds(10))) {
      out += process.Read(std::chrono::milliseconds(10));
    }
    out += process.Read(std::chrono::milliseconds(50));
    ASSERT_TRUE(process.exited());
    // On a terminal the escape and the bell appear as the characters that code page 437 draws for
    // these bytes, so the title sequence in the file is displayed and not carried out.
    EXPECT_NE(out.find("Barricade ←]0;owned•"), std::string::npos) << out;
    EXPECT_EQ(out.find('\x1b'), std::string::npos) << out;
    EXPECT_EQ(out.find('\x07'), std::string::npos) << out;
  }
  // The replacement is for display alone: the file keeps the control bytes as they were.
  EXPECT_EQ(ControlFile(),
            "Area A\r\n  Barricade \x1b]0;owned\x07\r\n"
            "        FileInfo        x\r\nEnd Area\r\n");
}

TEST_F(EditCommandsTest, SetSucceedsOnceTheFileIsChangedWhateverBecomesOfItsEcho) {
  bbs_.WriteFile(kControlFile, "Area A\r\nEnd Area\r\n");
  // Every write to /dev/full fails as on a full disk. The area is changed before it is printed, so
  // the status must be 0: a script that saw a failure could repeat an edit that has already been
  // made.
  const PipeResult result = Shell("\"$0\" set A --desc x >/dev/full");
  EXPECT_EQ(result.status.code, 0) << result.err;
  EXPECT_EQ(result.err, "varnock: standard output: Disk full: the area was changed all the same\n");
  EXPECT_EQ(ControlFile(), "Area A\r\n        FileInfo        x\r\nEnd Area\r\n");
}

}  // namespace
}  // namespace varnock::e2e

namespace varnock::e2e {
namespace {

// Started with standard output or error closed (cron, ">&-"), a command
// must not write its messages or its diff into the control file, which
// would otherwise open under the closed stream's number.
TEST_F(EditCommandsTest, ClosedStandardStreamsLeaveTheControlFileAlone) {
  const std::string before = "Area A\r\n  FileAccess Normal\r\nEnd Area\r\n";
  // An open takes the lowest free descriptor, so with output closed the control file could become
  // number 1 and receive what is meant for the screen. The cases cover a diff, a printed block and
  // error messages, and not one of them may change the file.
  const std::vector<std::string> commands = {
      "\"$0\" set A --access Worthy --dry-run >&-",
      "\"$0\" set A --access Normal >&-",
      "\"$0\" remove A --dry-run >&-",
      "\"$0\" set NONE --access x 2>&-",
      "\"$0\" set A --access 'x y' 2>&- >&- <&-",
  };
  for (const std::string& command : commands) {
    SCOPED_TRACE(command);
    bbs_.WriteFile(kControlFile, before);
    // The statuses are left unchecked here, since these commands differ in whether they succeed.
    // What counts is the file.
    Shell(command);
    EXPECT_EQ(ControlFile(), before);
  }
  bbs_.WriteFile(kControlFile, before);
  // A real change has to work with output closed as well, and the file must then hold the new
  // value and nothing of the printed block.
  EXPECT_EQ(Shell("\"$0\" set A --access Worthy >&-").status.code, 0);
  EXPECT_EQ(ControlFile(), "Area A\r\n  FileAccess Worthy\r\nEnd Area\r\n");
}

}  // namespace
}  // namespace varnock::e2e

namespace varnock::e2e {
namespace {

// Names as Maximus keeps them: areas shows 63 characters of a longer one,
// and set refuses a new name that with its division prefix would overrun
// the compiler.
TEST_F(EditCommandsTest, NamesAreTheLengthsMaximusKeeps) {
  const std::string division(60, 'D');
  // The first name is 70 characters long and listed with 63. The second is listed whole, since 60
  // for the division, 1 for the dot and 2 for "In" make exactly 63.
  bbs_.WriteFile(kControlFile, "FileArea " + std::string(70, 'L') + "\nEnd FileArea\n" +
                                   "FileDivisionBegin " + division + "\nFileArea In\n" +
                                   "End FileArea\nFileDivisionEnd\n");
  PipeResult result = Run({"areas"});
  EXPECT_EQ(result.out,
            "1\t" + std::string(63, 'L') + "\t\t\t\t\n4\t" + division + ".In\t\t\t\t\n");
  // The limit lies between the two names tried: 60 + 1 + 59 = 120 is refused, and 58 in place of
  // 59 gives 119, which is accepted. The area is found by "in" alone, without its division.
  result = Run({"set", "in", "--name", std::string(59, 'n')});
  EXPECT_EQ(result.status.code, kRefused);
  EXPECT_NE(result.err.find("area name with its division prefix is 120 characters long"),
            std::string::npos)
      << result.err;
  EXPECT_EQ(Run({"set", "in", "--name", std::string(58, 'n')}).status.code, 0);
}

}  // namespace
}  // namespace varnock::e2e

namespace varnock::e2e {
namespace {

// A line ends for Maximus at its first NUL: "Down<NUL>load" is the unknown
// keyword "Down". The check, the listing of areas and set read it alike.
TEST_F(EditCommandsTest, ANulEndsTheKeywordForEveryCommandAlike) {
  bbs_.WriteConfig({"MAXVER=3"});
  // The length is given because a string made from the bare literal would stop at the NUL. It
  // counts 6 bytes up to "Down", the NUL, "load", a blank, the 11 of the path and the newline: 24
  // in all.
  const std::string nul_line = std::string("  Down\0load /bbs/files/\n", 24);
  const std::string before = "FileArea A\n  ACS Normal\n" + nul_line + "End FileArea\n";
  bbs_.WriteFile(kControlFile, before);

  const PipeResult check = Run({"check"});
  EXPECT_EQ(check.status.code, kRefused) << check.err;
  EXPECT_NE(check.out.find(":3: Maximus 3 does not know the keyword 'Down' in a file area"),
            std::string::npos)
      << check.out;
  // The cut line does not count as a Download line, so the check reports both the unknown keyword
  // and the missing directory.
  EXPECT_NE(check.out.find("no Download line"), std::string::npos) << check.out;

  const PipeResult areas = Run({"areas"});
  EXPECT_EQ(areas.status.code, 0) << areas.err;
  EXPECT_EQ(areas.out, "1\tA\tNormal\t\t\t\n");

  const PipeResult set = Run({"set", "A", "--download", dir_});
  EXPECT_EQ(set.status.code, 0) << set.err;
  // As the block has no Download line by this reading, set adds one and leaves the line with the
  // NUL in place, byte for byte.
  EXPECT_EQ(ControlFile(),
            "FileArea A\n  ACS Normal\n" + nul_line + "  Download " + dir_ + "\nEnd FileArea\n");
}

}  // namespace
}  // namespace varnock::e2e
