/*
 * Runs MadeDirectories on real temporary trees: Make creates what is missing of a path and returns
 * what it made, outermost first. The destructor takes those directories away again unless Keep was
 * called. So the object lives in an inner block, and the disk is looked at once that block has
 * ended.
 */
#include "files/make_dirs.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/fatal_error.h"
#include "support/temp_dir.h"

namespace varnock {
namespace {

TEST(MadeDirectories, MakesMissingParentsAndRemovesThemUnlessKept) {
  TempDir dir("varnock-mkdir-");
  ASSERT_EQ(mkdir(dir.Path("old").c_str(), 0755), 0);
  dir.Write("old/keep", "x");
  {
    MadeDirectories made;
    EXPECT_EQ(made.Make(dir.Path("old/a/b/")),
              (std::vector<std::string>{dir.Path("old/a"), dir.Path("old/a/b")}));
    EXPECT_TRUE(made.Make(dir.Path("old/a/b")).empty());  // there already
    EXPECT_TRUE(dir.Exists("old/a/b"));
  }
  EXPECT_FALSE(dir.Exists("old/a"));
  EXPECT_TRUE(dir.Exists("old/keep"));
  {
    MadeDirectories made;
    made.Make(dir.Path("new/c"));
    made.Keep();
  }
  EXPECT_TRUE(dir.Exists("new/c"));
}

TEST(MadeDirectories, AFileInTheWayFailsAndWhatWasMadeGoes) {
  TempDir dir("varnock-mkdir-");
  dir.Write("file", "x");
  {
    MadeDirectories made;
    EXPECT_THROW(made.Make(dir.Path("file/b")), FatalError);
    // x and x/y are made before the name too long for the system fails.
    EXPECT_THROW(made.Make(dir.Path("x/y/" + std::string(300, 'z'))), FatalError);
    EXPECT_TRUE(dir.Exists("x/y"));
  }
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"file"}));
}

TEST(MadeDirectories, TakesTheUmask) {
  TempDir dir("varnock-mkdir-");
  // The umask belongs to the whole process, so it is put back before an assertion can leave the
  // test.
  const mode_t old = umask(027);
  {
    MadeDirectories made;
    made.Make(dir.Path("d"));
    made.Keep();
  }
  umask(old);
  struct stat status;
  ASSERT_EQ(stat(dir.Path("d").c_str(), &status), 0);
  // 027 clears group write and every bit of others: 0777 becomes 0750.
  EXPECT_EQ(status.st_mode & 0777, 0750u);
}

}  // namespace
}  // namespace varnock
