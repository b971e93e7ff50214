/*
 * Checks how InputFile finds and opens a path, which paths it refuses, and that the lines it gives
 * are those the file's bytes hold. The tests build files, directories, a FIFO or a socket in a
 * temporary directory owned by the fixture and open them by path. Successful opens are read to the
 * end through the file's line reader and compared as a list of lines; refused ones are compared by
 * the number of the FatalError raised.
 */
#include "files/input_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_dir.h"

namespace varnock {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> ReadAll(InputFile& file) {
  std::vector<std::string> lines;
  std::string line;
  while (!file.lines().AtEnd()) {
    // AtEnd was just false, so a line must come. A false answer is recorded as a failure but does
    // not stop the loop.
    EXPECT_TRUE(file.lines().ReadLine(line));
    lines.push_back(line);
  }
  return lines;
}

class InputFileTest : public testing::Test {
 protected:
  void TearDown() override {
    // The descriptor of MakeSocket stays open for the whole test and is closed here; -1 means no
    // socket was made.
    if (socket_ >= 0) close(socket_);
  }

  void MakeSocket(const std::string& name) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = dir_.Path(name);
    // sun_path is a short fixed array and the copy below includes the closing NUL, so the path
    // must be strictly shorter than the array.
    ASSERT_LT(path.size(), sizeof(address.sun_path));
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    socket_ = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(socket_, 0);
    // Binding is what creates the socket's entry in the directory; socket() alone leaves nothing
    // to open by path.
    ASSERT_EQ(bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  }

  // The error number InputFile raises for path, or 0 when it opens.
  static int OpenError(std::string_view path) {
    // Only FatalError is turned into a number. Another exception type would leave the helper and
    // fail the test.
    try {
      InputFile file(path);
      return 0;
    } catch (const FatalError& e) {
      return e.number();
    }
  }

  TempDir dir_{"varnock-input-"};
  int socket_ = -1;
};

TEST_F(InputFileTest, ReadsTheLinesOfAFile) {
  using namespace std::string_literals;
  // The s suffix keeps the bytes behind the NUL. The reader drops that NUL, joining "thr" and "ee"
  // to "three", and the Ctrl-Z (0x1a) ends the text, so "junk" is never given.
  dir_.Write("areas.ctl", "one\r\ntwo\nthr\0ee\x1ajunk\r\n"s);
  InputFile file(dir_.Path("areas.ctl"));
  EXPECT_EQ(file.host_path(), dir_.Path("areas.ctl"));
  EXPECT_EQ(ReadAll(file), (std::vector<std::string>{"one", "two", "three"}));
}

// A sparse file reads as the same lines as its bytes, NULs and all.
TEST_F(InputFileTest, ReadsASparseFileAsItsBytes) {
  struct Case {
    const char* name;
    std::vector<std::pair<off_t, std::string>> pieces;  // written at their offsets
    off_t size;
  };
  constexpr off_t kMiB = 1 << 20;
  // In the second case the NULs of the first hole vanish and give "Area C", but those between CR
  // and LF part the pair, so an empty line follows before "End". In the first case the NULs after
  // "Area B" form a last empty line.
  const std::vector<Case> cases = {
      {"holes between lines and at the end",
       {{0, "Area A\r\n"}, {4 * kMiB, "Area B\r\n"}},
       9 * kMiB},
      {"a hole inside a line and between CR and LF",
       {{0, "Ar"}, {2 * kMiB, "ea C\r"}, {5 * kMiB, "\nEnd"}},
       5 * kMiB + 4},
      {"a hole at the start", {{3 * kMiB, "Area D"}}, 3 * kMiB + 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_.Path("SPARSE.CTL");
    // The same content in memory: NULs throughout, with each piece copied to its offset, as a
    // sparse file reads.
    std::string bytes(static_cast<size_t>(c.size), '\0');
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    for (const auto& [offset, text] : c.pieces) {
      ASSERT_EQ(pwrite(fd, text.data(), text.size(), offset), static_cast<ssize_t>(text.size()));
      bytes.replace(static_cast<size_t>(offset), text.size(), text);
    }
    // Extends the first case from the end of "Area B" to 9 MiB with a hole that no write made. In
    // the other two the size is already where the last piece ends.
    ASSERT_EQ(ftruncate(fd, c.size), 0);
    close(fd);
    InputFile file(path);
    // The expected lines come from the same line rules applied to plain memory, so a difference
    // can only come from how the file is read.
    LineReader expected = LineReader::FromString(bytes);
    std::vector<std::string> expected_lines;
    for (std::string line; !expected.AtEnd() && expected.ReadLine(line);) {
      expected_lines.push_back(line);
    }
    EXPECT_EQ(ReadAll(file), expected_lines);
  }
}

TEST_F(InputFileTest, FindsALowerCaseFileThroughAnUpperCaseDosPath) {
  fs::create_directory(dir_.Path("max"));
  dir_.Write("max/filearea.ctl", "Area Files\r\n");
  // Only the last two parts differ in case from the disk. The drive letter has no counterpart on
  // the host and must be dropped, and the separators of the temporary directory are turned to
  // backslashes too.
  std::string dos = "C:" + dir_.path() + "\\MAX\\FILEAREA.CTL";
  std::replace(dos.begin(), dos.end(), '/', '\\');
  InputFile file(dos);
  // The host path carries the names as they are on disk, not as they were asked for.
  EXPECT_EQ(file.host_path(), dir_.Path("max/filearea.ctl"));
  EXPECT_EQ(ReadAll(file), std::vector<std::string>{"Area Files"});
}

struct FailureCase {
  std::string name;
  // Prepares the directory before the open; null where the case needs nothing there.
  std::function<void()> make;
  std::string path;  // below the directory
  int number;
};

TEST_F(InputFileTest, RefusesWhatIsNoReadableTextFile) {
  // A missing last name and a missing directory on the way give different numbers. Whatever exists
  // but is not a regular file shares one number.
  const std::vector<FailureCase> cases = {
      {"missing file", nullptr, "/NONE.CTL", error::kFileNotFound},
      {"missing directory", nullptr, "/NODIR/NONE.CTL", error::kPathNotFound},
      {"directory", [this] { fs::create_directory(dir_.Path("dir")); }, "/dir",
       error::kPathFileAccess},
      // Opening a FIFO without a writer would wait forever if it blocked.
      {"FIFO", [this] { ASSERT_EQ(mkfifo(dir_.Path("fifo").c_str(), 0600), 0); }, "/fifo",
       error::kPathFileAccess},
      {"socket", [this] { MakeSocket("sock"); }, "/sock", error::kPathFileAccess},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.make) c.make();
    EXPECT_EQ(OpenError(dir_.path() + c.path), c.number);
  }
}

TEST_F(InputFileTest, RefusesADevice) {
  if (!fs::is_character_file("/dev/null")) GTEST_SKIP() << "no /dev/null here";
  // Opening /dev/null for reading would succeed and look like an empty file, so the refusal has to
  // come from the kind of file.
  EXPECT_EQ(OpenError("/dev/null"), error::kPathFileAccess);
}

TEST_F(InputFileTest, RefusesAFileWithoutReadPermission) {
  if (geteuid() == 0) GTEST_SKIP() << "root may read any file";
  dir_.Write("secret.ctl", "x\r\n");
  ASSERT_EQ(chmod(dir_.Path("secret.ctl").c_str(), 0200), 0);
  EXPECT_EQ(OpenError(dir_.Path("secret.ctl")), error::kPathFileAccess);
}

TEST_F(InputFileTest, RefusesANameHoldingANul) {
  dir_.Write("a", "x\r\n");
  // The length 4 keeps the NUL and the "b" in the path. A file "a" exists, so a path cut at its
  // NUL would open that file and give 0 here.
  EXPECT_EQ(OpenError(dir_.path() + std::string("/a\0b", 4)), error::kBadFileName);
}

TEST_F(InputFileTest, FailureNamesTheGivenModule) {
  try {
    // The caller's module is passed on to the error, while the error number is the same as without
    // it.
    InputFile file(dir_.Path("NONE.CFG"), Module::kSubIo);
    FAIL() << "opened a missing file";
  } catch (const FatalError& e) {
    EXPECT_EQ(e.number(), error::kFileNotFound);
    EXPECT_EQ(e.module(), Module::kSubIo);
  }
}

}  // namespace
}  // namespace varnock
