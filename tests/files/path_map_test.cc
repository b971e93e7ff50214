#include "files/path_map.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace varnock {
namespace {

namespace fs = std::filesystem;

// "C:" and the path with backslashes: how the settings write it.
std::string Dos(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return "C:" + path;
}

// A directory tree in a fresh temporary directory:
//   max/filearea.ctl  max/sub/  multi/{MAx,Max,mAX}/  caf\xe9
class PathMapTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "varnock-path-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    fs::create_directories(root_ + "/max/sub");
    std::ofstream(root_ + "/max/filearea.ctl") << "Area x\r\n";
    for (const char* name : {"MAx", "Max", "mAX"}) fs::create_directories(root_ + "/multi/" + name);
    std::ofstream(root_ + "/caf\xe9");
  }
  void TearDown() override { fs::remove_all(root_); }

  std::string root_;
};

struct MapCase {
  std::string name;
  std::string path;      // root_ is put in front
  std::string expected;  // root_ is put in front
  bool dos = false;      // the whole path written DOS style
};

TEST_F(PathMapTest, MapsPathsInATree) {
  const std::vector<MapCase> cases = {
      {"exact spelling", "/max/filearea.ctl", "/max/filearea.ctl"},
      {"other letter case", "/MAX/FILEAREA.CTL", "/max/filearea.ctl"},
      {"several candidates: first in byte order", "/multi/max", "/multi/MAx"},
      {"exact spelling beats byte order", "/multi/Max", "/multi/Max"},
      {"drive and backslashes", "/MAX/FILEAREA.CTL", "/max/filearea.ctl", true},
      {"mixed and repeated separators", "\\\\MAX//\\FILEAREA.CTL", "/max/filearea.ctl"},
      {"missing file keeps its spelling", "/MAX/NEW.CTL", "/max/NEW.CTL"},
      {"rest after a missing directory keeps its spelling", "/NOPE/../MAX/FILEAREA.CTL",
       "/NOPE/../MAX/FILEAREA.CTL"},
      {"dot components kept", "/MAX/./SUB/../FILEAREA.CTL", "/max/./sub/../filearea.ctl"},
      {"trailing separator of a directory", "/MAX/", "/max/", true},
      {"trailing separator of a missing directory", "/MAX/NEWDIR/", "/max/NEWDIR/", true},
      {"name below a file", "/MAX/FILEAREA.CTL/X", "/max/filearea.ctl/X"},
      {"only ASCII letters fold", "/CAF\xc9", "/CAF\xc9"},
      {"ASCII letters fold beside other bytes", "/CAF\xe9", "/caf\xe9"},
  };
  for (const MapCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = c.dos ? Dos(root_ + c.path) : root_ + c.path;
    EXPECT_EQ(MapPath(path), root_ + c.expected) << "path: " << path;
  }
}

TEST_F(PathMapTest, RelativePathStartsAtTheCurrentDirectory) {
  const fs::path before = fs::current_path();
  fs::current_path(root_);
  const std::string mapped = MapPath("MAX\\FILEAREA.CTL");
  const std::string missing = MapPath("NEW.CTL");
  fs::current_path(before);
  EXPECT_EQ(mapped, "max/filearea.ctl");
  EXPECT_EQ(missing, "NEW.CTL");
}

TEST_F(PathMapTest, UnreadableDirectoryGivesNoMatch) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every directory";
  ASSERT_EQ(chmod((root_ + "/max").c_str(), 0311), 0);
  const std::string mapped = MapPath(root_ + "/max/FILEAREA.CTL");
  const std::string exact = MapPath(root_ + "/max/filearea.ctl");
  chmod((root_ + "/max").c_str(), 0755);
  EXPECT_EQ(mapped, root_ + "/max/FILEAREA.CTL");
  EXPECT_EQ(exact, root_ + "/max/filearea.ctl");
}

TEST(PathMapRootTest, MapsRootsAndEmptyPaths) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""}, {"/", "/"}, {"C:", "/"}, {"c:\\", "/"}, {"\\\\", "/"}, {"Z:/", "/"},
      {"1:\\NO-SUCH", "1:/NO-SUCH"},  // not a drive letter
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(MapPath(path), expected) << path;
}

}  // namespace
}  // namespace varnock
