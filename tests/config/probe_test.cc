/*
 * Checks ProbeFile and LookAtFile on real directory entries. Both put the name they are given into
 * upper case, answer with a code for an empty name, a bad name, no file or a file with content,
 * and throw FatalError when the path cannot be used as a file. ProbeFile may change the directory,
 * as it deletes an empty file, while LookAtFile must leave everything as it was. Most tests
 * therefore build a fresh directory, make the call, and then look at both the answer and the
 * entries left behind.
 */
#include "config/probe.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/fatal_error.h"
#include "base/text.h"
#include "support/temp_dir.h"

namespace varnock {
namespace {

namespace fs = std::filesystem;

// A fresh directory with an upper-case name, so that the probe's upper-case
// form of a path in it names the same entries.
TempDir ProbeDir() { return TempDir("VARNOCK-PROBE-", TempDir::Letters::kUpper); }

// The FatalError that probing name throws, if any.
std::optional<FatalError> ProbeError(std::string name) {
  // The name is taken by value because ProbeFile writes the upper-case form into its argument. The
  // code it returns is dropped, so nullopt says only that nothing was thrown.
  try {
    ProbeFile(name);
  } catch (const FatalError& error) {
    return error;
  }
  return std::nullopt;
}

void ExpectProbeError(const std::string& name, int number) {
  const std::optional<FatalError> error = ProbeError(name);
  // Stops before the empty optional is read, but leaves only this helper; the calling test goes
  // on.
  ASSERT_TRUE(error.has_value()) << name;
  EXPECT_EQ(error->number(), number) << name;
  EXPECT_EQ(error->module(), Module::kSubIo) << name;
}

TEST(ProbeNameRules, RefusedNamesTouchNothing) {
  struct Case {
    std::string name_in_dir;  // appended to the directory's path
    int16_t expected;
  };
  // The NUL row gives its length, 12, since the literal would otherwise end at "VAR" and be a name
  // of a different kind.
  const std::vector<Case> cases = {
      {"SUB\\", probe::kBadName},
      {"SUB/", probe::kBadName},
      {"C:", probe::kBadName},
      {"A:.CFG", probe::kBadName},
      {"?VARNOCK.CFG", probe::kBadName},
      {"VAR*NOCK.CFG", probe::kBadName},
      {"VAR,NOCK.CFG", probe::kBadName},
      {"VAR;NOCK.CFG", probe::kBadName},
      {"VAR<NOCK.CFG", probe::kBadName},
      {"VAR>NOCK.CFG", probe::kBadName},
      {"VAR|NOCK.CFG", probe::kBadName},
      {"VAR\"NOCK.CFG", probe::kBadName},
      {std::string("VAR\0NOCK.CFG", 12), probe::kBadName},
      {"VAR\rNOCK.CFG", probe::kBadName},
      {"VARNOCK.CFG\n", probe::kBadName},
  };
  for (const Case& c : cases) {
    // Made anew for each row, so that an entry left by one name cannot fail the next.
    TempDir dir = ProbeDir();
    std::string name = dir.Path(c.name_in_dir);
    EXPECT_EQ(ProbeFile(name), c.expected) << name;
    EXPECT_TRUE(dir.Entries().empty()) << name;
  }
}

TEST(ProbeNameRules, RulesThatNeedNoDirectory) {
  struct Case {
    std::string name;
    int16_t expected;
  };
  // None of these directories has to exist. A bad name is answered with a code, whereas a missing
  // directory under a well-formed name throws, so the form must be judged before the disk is
  // asked. In the last row the fault lies in a directory part, not in the file name.
  const std::vector<Case> cases = {
      {"", probe::kEmptyName},
      {"C:\\MAX\\", probe::kBadName},
      {"C:", probe::kBadName},
      {".\\VARNOCK.CFG", probe::kBadName},
      {"..\\VARNOCK.CFG", probe::kBadName},
      {"./VARNOCK.CFG", probe::kBadName},
      {"C:.\\VARNOCK.CFG", probe::kBadName},
      {"\\MAX\\A:.B\\VARNOCK.CFG", probe::kBadName},
  };
  for (const Case& c : cases) {
    std::string name = c.name;
    EXPECT_EQ(ProbeFile(name), c.expected) << c.name;
  }
}

TEST(ProbeNameRules, NameComesBackInUpperCase) {
  struct Case {
    std::string name;
    std::string upper;
  };
  const std::vector<Case> cases = {
      {"c:\\max\\", "C:\\MAX\\"},                      // refused
      {"", ""},                                        // empty
      {"/no/such/dir/x?.cfg", "/NO/SUCH/DIR/X?.CFG"},  // forbidden character
      {".\\\xe4\xf6z.cfg", ".\\\xe4\xf6Z.CFG"},        // only a to z change
  };
  for (const Case& c : cases) {
    std::string name = c.name;
    // The answer does not matter here: the name must come back in upper case even when it is
    // refused or empty.
    ProbeFile(name);
    EXPECT_EQ(name, c.upper);
  }

  TempDir dir = ProbeDir();
  dir.Write("VARNOCK.CFG", "x");
  std::string name = dir.Path("varnock.cfg");
  EXPECT_EQ(ProbeFile(name), probe::kHasContent);
  std::string upper = dir.Path("varnock.cfg");
  // toupper is undefined for negative values, which a plain char may hold, hence the cast to
  // unsigned char.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(name, upper);
}

TEST(ProbeFile, MissingFileIsCreatedAndRemovedAgain) {
  // Blanks, "+", "=" and square brackets are allowed in names.
  for (const std::string file : {"NEW.CFG", "A B.CFG", "A+B=C.CFG", "[VARNOCK].CFG"}) {
    TempDir dir = ProbeDir();
    std::string name = dir.Path(file);
    EXPECT_EQ(ProbeFile(name), probe::kNoFile) << file;
    // Only the end state is visible here: whatever the probe created must be gone again.
    EXPECT_TRUE(dir.Entries().empty()) << file;
  }
}

TEST(ProbeFile, EmptyFileIsDeleted) {
  for (const std::string file : {"VARNOCK.CFG", "varnock.cfg", "Varnock.Cfg"}) {
    TempDir dir = ProbeDir();
    dir.Write(file, "");
    // One mixed-case name has to find the file in all three spellings. If "varnock.cfg" were
    // missed, the answer would still be kNoFile, but the file would remain and fail the check of
    // the entries.
    std::string name = dir.Path("Varnock.Cfg");
    EXPECT_EQ(ProbeFile(name), probe::kNoFile) << file;
    EXPECT_TRUE(dir.Entries().empty()) << file;
  }
}

TEST(ProbeFile, FileWithContentIsLeftAsItWas) {
  struct Case {
    std::string content;
    fs::perms perms;
  };
  // A single NUL byte counts as content, so size decides and not what the bytes are.
  const std::vector<Case> cases = {
      {"x", fs::perms::owner_read | fs::perms::owner_write},
      {std::string("\0", 1), fs::perms::owner_read | fs::perms::owner_write},
      {"MAXVER=3\r\n", fs::perms::owner_read | fs::perms::group_read},  // read-only
      {"MORE=N", fs::perms::none},
  };
  for (const Case& c : cases) {
    TempDir dir = ProbeDir();
    dir.Write("A+B.CFG", c.content);
    fs::permissions(dir.Path("A+B.CFG"), c.perms);
    struct stat before;
    ASSERT_EQ(stat(dir.Path("A+B.CFG").c_str(), &before), 0);
    std::string name = dir.Path("A+B.CFG");
    // Root passes the permission check on opening, so for root this row goes on to the checks
    // below and expects kHasContent.
    if (c.perms == fs::perms::none && geteuid() != 0) {
      // Nobody but root may open a file without permissions.
      ExpectProbeError(name, error::kPathFileAccess);
      continue;
    }
    EXPECT_EQ(ProbeFile(name), probe::kHasContent);
    struct stat after;
    ASSERT_EQ(stat(dir.Path("A+B.CFG").c_str(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode);
    // Equal modification times, down to the nanosecond, show that the probe wrote nothing to the
    // file.
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    // Makes the file readable for the check of its bytes, and so has to wait until the modes have
    // been compared.
    fs::permissions(dir.Path("A+B.CFG"), fs::perms::owner_read);
    EXPECT_EQ(dir.Read("A+B.CFG"), c.content);
  }
}

TEST(ProbeFile, ReadOnlyEmptyFileIsNotDeleted) {
  // No write permission at all makes a file read-only, for root as well.
  for (const fs::perms perms :
       {fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read, fs::perms::none}) {
    TempDir dir = ProbeDir();
    dir.Write("RO.CFG", "");
    fs::permissions(dir.Path("RO.CFG"), perms);
    // Deleting a file depends on the permissions of its directory, so the system itself would
    // allow it here; the refusal has to come from the file's own mode.
    ExpectProbeError(dir.Path("RO.CFG"), error::kPathFileAccess);
    EXPECT_TRUE(fs::exists(dir.Path("RO.CFG")));
  }
}

TEST(ProbeFile, MissingDirectoryIsPathNotFound) {
  TempDir dir = ProbeDir();
  // Slash and backslash both separate directories, and one missing level gives the same error as
  // two.
  ExpectProbeError(dir.Path("NODIR/VARNOCK.CFG"), error::kPathNotFound);
  ExpectProbeError(dir.Path("NODIR\\DEEPER\\VARNOCK.CFG"), error::kPathNotFound);
  EXPECT_TRUE(dir.Entries().empty());
}

TEST(ProbeFile, NoRegularFileIsAnAccessError) {
  TempDir dir = ProbeDir();
  fs::create_directory(dir.Path("SUBDIR"));
  ASSERT_EQ(mkfifo(dir.Path("FIFO").c_str(), 0666), 0);
  // Opening a dangling link in order to create a file would create its target, which the last
  // check of this test rules out.
  fs::create_symlink(dir.Path("TARGET.CFG"), dir.Path("DANGLING.CFG"));
  const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socket_path = dir.Path("SOCKET");
  // copy adds no terminator; the address was zeroed and one byte is held back, so the path still
  // ends in a NUL.
  socket_path.copy(address.sun_path, sizeof(address.sun_path) - 1);
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);

  // A FIFO must neither block the probe nor be taken for an empty file.
  for (const std::string name : {"SUBDIR", "FIFO", "DANGLING.CFG", "SOCKET"}) {
    ExpectProbeError(dir.Path(name), error::kPathFileAccess);
  }
  // A device is refused like the entries above, although its name, too, is put in upper case.
  ExpectProbeError("/dev/null", error::kPathFileAccess);
  // Closing the socket does not remove its entry from the directory.
  close(sock);
  EXPECT_TRUE(fs::exists(dir.Path("FIFO")));
  EXPECT_FALSE(fs::exists(dir.Path("TARGET.CFG")));
}

TEST(ProbeFile, LinkToFileIsFollowed) {
  TempDir dir = ProbeDir();
  dir.Write("REAL.CFG", "MAXVER=3");
  fs::create_symlink(dir.Path("REAL.CFG"), dir.Path("LINK.CFG"));
  std::string name = dir.Path("LINK.CFG");
  // The answer is about the file behind the link, unlike the dangling link, which is an access
  // error.
  EXPECT_EQ(ProbeFile(name), probe::kHasContent);
  EXPECT_EQ(dir.Read("REAL.CFG"), "MAXVER=3");
}

TEST(LookAtFile, AnswersAsTheProbeAndChangesNothing) {
  struct Case {
    const char* name;
    std::optional<std::string> bytes;  // nullopt: no file
    int16_t expected;
  };
  // An empty file gets the same answer as a missing one, as with ProbeFile, but here it has to
  // stay.
  const std::vector<Case> cases = {
      {"missing file", std::nullopt, probe::kNoFile},
      {"empty file, kept", "", probe::kNoFile},
      {"file with content", "MAXVER=3", probe::kHasContent},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir = ProbeDir();
    // nullopt writes nothing, while an empty string writes an empty file; the two rows differ only
    // in this.
    if (c.bytes) dir.Write("VARNOCK.CFG", *c.bytes);
    const std::vector<std::string> before = dir.Entries();
    std::string name = dir.Path("varnock.cfg");
    EXPECT_EQ(LookAtFile(name), c.expected);
    EXPECT_EQ(name, AsciiUpper(dir.Path("varnock.cfg")));
    EXPECT_EQ(dir.Entries(), before);
    if (c.bytes) {
      // Both sides are optionals, so a file that has vanished fails this even in the row with the
      // empty file.
      EXPECT_EQ(dir.Read("VARNOCK.CFG"), c.bytes);
    }
  }
  std::string empty;
  EXPECT_EQ(LookAtFile(empty), probe::kEmptyName);
  TempDir dir = ProbeDir();
  std::string bad = dir.Path("VAR;NOCK.CFG");
  EXPECT_EQ(LookAtFile(bad), probe::kBadName);
  std::string directory = dir.path();
  try {
    LookAtFile(directory);
    ADD_FAILURE() << "a directory looked at as a file";
  } catch (const FatalError& error) {
    EXPECT_EQ(error.number(), error::kPathFileAccess);
    // Compared with dir.path() and not with directory, because LookAtFile changes the string it is
    // given.
    EXPECT_EQ(error.path(), dir.path());
  }
}

}  // namespace
}  // namespace varnock
