// The extended attributes a replace carries over: which it keeps, reading
// them through a descriptor, giving and removing one.
#include "files/extended_attributes.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace varnock {
namespace {

// The table pins the edges of the match: "user." is kept although nothing follows its dot, while
// "user", "users.comment" and "securityx.y" are not. A prefix therefore counts only with its dot,
// and of the system names only the access list passes.
TEST(KeptByReplaceTest, KeepsUserSecurityTrustedAndTheAccessList) {
  struct Case {
    const char* name;
    bool kept;
    // In this table only kept names need privilege, and of those only the ones beginning with
    // "security." or "trusted.". A name that is not kept is expected to answer false here as well.
    bool privileged;
  };
  const std::vector<Case> cases = {
      {"user.comment", true, false},
      {"user.", true, false},
      {"system.posix_acl_access", true, false},
      {"security.selinux", true, true},
      {"security.capability", true, true},
      {"trusted.overlay.origin", true, true},
      // A default list belongs to directories; the others are no file's own.
      {"system.posix_acl_default", false, false},
      {"system.sockprotoname", false, false},
      {"system.nfs4_acl", false, false},
      {"users.comment", false, false},
      {"user", false, false},
      {"securityx.y", false, false},
      {"", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KeptByReplace(c.name), c.kept) << c.name;
    EXPECT_EQ(NeedsPrivilege(c.name), c.privileged) << c.name;
  }
}

// Gives each test a file of its own, open for reading and writing, because the functions under
// test work on a descriptor and not on a path. Tests are skipped where the file system cannot hold
// user attributes.
class ExtendedAttributesTest : public testing::Test {
 protected:
  void SetUp() override {
    fd_ = open(dir_.Write("F", "text").c_str(), O_RDWR);
    ASSERT_GE(fd_, 0);
    // Only ENOTSUP skips the test. Had the set failed for another reason, there would be no
    // attribute to remove, so the assertion on fremovexattr below would report it.
    if (fsetxattr(fd_, "user.probe", "", 0, 0) != 0 && errno == ENOTSUP) {
      GTEST_SKIP() << "the file system of /tmp has no user attributes";
    }
    ASSERT_EQ(fremovexattr(fd_, "user.probe"), 0);
  }
  void TearDown() override {
    // GoogleTest runs TearDown even when SetUp failed or skipped, so fd_ may still be -1 here.
    if (fd_ >= 0) close(fd_);
  }

  // The value of the attribute name; nullopt when the file has none.
  std::optional<std::string> ValueOf(const std::string& name) const {
    // A value longer than 256 bytes makes fgetxattr fail with ERANGE, which would look like an
    // absent attribute. Use this helper for short values only.
    char value[256];
    const ssize_t size = fgetxattr(fd_, name.c_str(), value, sizeof value);
    if (size < 0) return std::nullopt;
    // The length comes from fgetxattr, so a value with NUL bytes stays whole and an empty value
    // gives "" and not nullopt.
    return std::string(value, static_cast<size_t>(size));
  }
  struct timespec ChangeTime() const {
    struct stat status = {};
    fstat(fd_, &status);
    return status.st_ctim;
  }

  TempDir dir_{"varnock-attributes-"};
  int fd_ = -1;
};

TEST_F(ExtendedAttributesTest, ReadsTheAttributesAReplaceKeeps) {
  // The values cover what a careless read would spoil: a NUL inside the value, a byte above 0x7f,
  // no bytes at all, and 2000 bytes.
  const std::vector<ExtendedAttribute> set = {
      {"user.a", "first"},
      {"user.b", std::string("\0\x01\xff", 3)},
      {"user.empty", ""},
      {"user.large", std::string(2000, 'L')},
  };
  for (const ExtendedAttribute& attribute : set) {
    ASSERT_EQ(fsetxattr(fd_, attribute.name.c_str(), attribute.value.data(), attribute.value.size(),
                        0),
              0)
        << attribute.name;
  }
  // The stale entry shows that the result replaces what the vector held and is not appended to it.
  std::vector<ExtendedAttribute> read = {{"user.stale", "from before"}};
  EXPECT_EQ(ReadKeptAttributes(fd_, read), 0);
  // The order in which a file system lists names is not fixed, so each attribute is counted and
  // not compared by position. Four distinct entries found once each, with a size of four, leave no
  // room for extras.
  for (const ExtendedAttribute& attribute : set) {
    EXPECT_EQ(std::count(read.begin(), read.end(), attribute), 1) << attribute.name;
  }
  EXPECT_EQ(read.size(), set.size()) << "only what the file holds";
}

TEST_F(ExtendedAttributesTest, AFileWithoutKeptAttributesHasNone) {
  std::vector<ExtendedAttribute> read = {{"user.stale", "from before"}};
  EXPECT_EQ(ReadKeptAttributes(fd_, read), 0);
  EXPECT_EQ(read, std::vector<ExtendedAttribute>{});
  // A socket lists an attribute of its own, which no replace keeps.
  const int socket_fd = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(socket_fd, 0);
  char names[256];
  // The count serves only the failure message below. It is not asserted, because what a socket
  // lists depends on the kernel.
  const ssize_t listed = flistxattr(socket_fd, names, sizeof names);
  read = {{"user.stale", "from before"}};
  EXPECT_EQ(ReadKeptAttributes(socket_fd, read), 0);
  EXPECT_EQ(read, std::vector<ExtendedAttribute>{}) << "listed " << listed << " bytes of names";
  close(socket_fd);
}

TEST_F(ExtendedAttributesTest, AReadThatFailsGivesItsErrno) {
  // Duplicating and closing gives a number that was valid a moment ago and now names no open file,
  // which yields EBADF without touching fd_.
  const int closed = dup(fd_);
  close(closed);
  std::vector<ExtendedAttribute> read;
  EXPECT_EQ(ReadKeptAttributes(closed, read), EBADF);
}

TEST_F(ExtendedAttributesTest, GivesAnAttributeUnlessItHoldsTheValueAlready) {
  EXPECT_EQ(GiveAttribute(fd_, {"user.a", "one"}), 0);
  EXPECT_EQ(ValueOf("user.a"), "one");
  EXPECT_EQ(GiveAttribute(fd_, {"user.a", "two"}), 0);
  EXPECT_EQ(ValueOf("user.a"), "two");
  // Setting an attribute changes the file's change time; the same value is
  // not set again.
  const struct timespec before = ChangeTime();
  // The kernel stamps files from a clock that advances in steps of some milliseconds. Without the
  // pause a needless second set could fall in the same step and leave an equal change time, hiding
  // the mistake.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(GiveAttribute(fd_, {"user.a", "two"}), 0);
  const struct timespec same = ChangeTime();
  EXPECT_EQ(same.tv_sec, before.tv_sec);
  EXPECT_EQ(same.tv_nsec, before.tv_nsec);
  // An empty value is a value: the attribute stays on the file, and ValueOf tells "" from nullopt.
  EXPECT_EQ(GiveAttribute(fd_, {"user.a", ""}), 0);
  EXPECT_EQ(ValueOf("user.a"), "");
  EXPECT_EQ(GiveAttribute(fd_, {"user.", "x"}), EINVAL) << "a name without its part after the dot";
}

TEST_F(ExtendedAttributesTest, DropsAnAttributeAndIgnoresOneMissing) {
  ASSERT_EQ(GiveAttribute(fd_, {"user.a", "one"}), 0);
  EXPECT_EQ(DropAttribute(fd_, "user.a"), 0);
  EXPECT_EQ(ValueOf("user.a"), std::nullopt);
  // The attribute went with the call before, so this drop finds nothing and still reports success.
  // The access list below was never set on this file and is treated alike; only a real failure,
  // such as EBADF, comes back.
  EXPECT_EQ(DropAttribute(fd_, "user.a"), 0);
  EXPECT_EQ(DropAttribute(fd_, kAccessAcl), 0);
  const int closed = dup(fd_);
  close(closed);
  EXPECT_EQ(DropAttribute(closed, "user.a"), EBADF);
}

}  // namespace
}  // namespace varnock
