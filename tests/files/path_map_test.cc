#include "files/path_map.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"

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
    fs::create_directories(dir_.Path("max/sub"));
    dir_.Write("max/filearea.ctl", "Area x\r\n");
    for (const char* name : {"MAx", "Max", "mAX"}) {
      fs::create_directories(dir_.Path("multi/" + std::string(name)));
    }
    dir_.Write("caf\xe9", "");
  }

  TempDir dir_{"varnock-path-"};
};

struct MapCase {
  std::string name;
  std::string path;      // the directory is put in front
  std::string expected;  // the directory is put in front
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
      {"exact spelling, mixed and repeated separators", "\\\\max//\\filearea.ctl",
       "/max/filearea.ctl"},
      {"exact spelling with dot components", "/max/./sub/../filearea.ctl",
       "/max/./sub/../filearea.ctl"},
      {"exact spelling, trailing separators", "/max/sub\\/", "/max/sub/"},
      {"exact spelling of a file, trailing separator", "/max/filearea.ctl/", "/max/filearea.ctl/"},
      {"missing file keeps its spelling", "/MAX/NEW.CTL", "/max/NEW.CTL"},
      {"missing file in a directory spelled as it is", "/max/NEW.CTL", "/max/NEW.CTL"},
      {"other letter case of a file only", "/max/FILEAREA.CTL", "/max/filearea.ctl"},
      {"other letter case after dot components", "/max/sub/../FILEAREA.CTL",
       "/max/sub/../filearea.ctl"},
      {"missing directory in one spelled as it is", "/max/NEW/X.CTL", "/max/NEW/X.CTL"},
      {"dot-dot below a file", "/max/filearea.ctl/..", "/max/filearea.ctl/.."},
      {"dot below a file", "/MAX/filearea.ctl/.", "/max/filearea.ctl/."},
      {"rest after a missing directory keeps its spelling", "/NOPE/../MAX/FILEAREA.CTL",
       "/NOPE/../MAX/FILEAREA.CTL"},
      {"dot components kept", "/MAX/./SUB/../FILEAREA.CTL", "/max/./sub/../filearea.ctl"},
      {"trailing separator of a directory", "/MAX/", "/max/", true},
      {"trailing separator of a missing directory", "/MAX/NEWDIR/", "/max/NEWDIR/", true},
      {"name below a file", "/MAX/FILEAREA.CTL/X", "/max/filearea.ctl/X"},
      {"only ASCII letters fold", "/CAF\xc9", "/CAF\xc9"},
      {"ASCII letters fold beside other bytes", "/CAF\xe9", "/caf\xe9"},
  };
  // With one cache for all of them, twice over, the paths map the same.
  PathCache cache;
  for (int round = 0; round < 2; ++round) {
    for (const MapCase& c : cases) {
      SCOPED_TRACE(c.name);
      const std::string path = c.dos ? Dos(dir_.path() + c.path) : dir_.path() + c.path;
      EXPECT_EQ(MapPath(path), dir_.path() + c.expected) << "path: " << path;
      EXPECT_EQ(MapPath(path, &cache), dir_.path() + c.expected) << "cached, path: " << path;
    }
  }
}

TEST_F(PathMapTest, ACacheLooksEachEntryUpOnce) {
  PathCache cache;
  EXPECT_EQ(MapPath(dir_.Path("MAX/FILEAREA.CTL"), &cache), dir_.Path("max/filearea.ctl"));
  // Gone from the disk, still found in the cache; a fresh mapping sees it gone.
  fs::rename(dir_.Path("max"), dir_.Path("gone"));
  EXPECT_EQ(MapPath(dir_.Path("MAX/FILEAREA.CTL"), &cache), dir_.Path("max/filearea.ctl"));
  EXPECT_EQ(MapPath(dir_.Path("MAX/FILEAREA.CTL")), dir_.Path("MAX/FILEAREA.CTL"));
}

// A path there as written is remembered entry by entry, as a walk of it
// would be: another letter case put on the disk since goes unseen.
TEST_F(PathMapTest, ACacheRemembersAPathThereAsWritten) {
  PathCache cache;
  EXPECT_EQ(MapPath(dir_.Path("max/filearea.ctl"), &cache), dir_.Path("max/filearea.ctl"));
  fs::rename(dir_.Path("max"), dir_.Path("MAX"));
  EXPECT_EQ(MapPath(dir_.Path("max/filearea.ctl"), &cache), dir_.Path("max/filearea.ctl"));
  EXPECT_EQ(MapPath(dir_.Path("max/sub"), &cache), dir_.Path("max/sub"));
  EXPECT_EQ(MapPath(dir_.Path("max/filearea.ctl")), dir_.Path("MAX/filearea.ctl"));
}

TEST_F(PathMapTest, RelativePathStartsAtTheCurrentDirectory) {
  const fs::path before = fs::current_path();
  fs::current_path(dir_.path());
  const std::string mapped = MapPath("MAX\\FILEAREA.CTL");
  const std::string missing = MapPath("NEW.CTL");
  fs::current_path(before);
  EXPECT_EQ(mapped, "max/filearea.ctl");
  EXPECT_EQ(missing, "NEW.CTL");
}

// More entries than one read of a directory returns: the match is looked
// for among all of them, and the first in byte order wins wherever it is.
TEST_F(PathMapTest, FindsTheMatchAmongManyEntries) {
  fs::create_directories(dir_.Path("many"));
  const std::string filler(60, 'f');
  for (int i = 0; i < 400; ++i) dir_.Write("many/" + filler + std::to_string(i), "");
  for (const char* name : {"tARGET", "Target", "taRGET"})
    dir_.Write("many/" + std::string(name), "");
  EXPECT_EQ(MapPath(dir_.Path("many/TARGET")), dir_.Path("many/Target"));
  EXPECT_EQ(MapPath(dir_.Path("MANY/") + filler + "399"), dir_.Path("many/") + filler + "399");
  EXPECT_EQ(MapPath(dir_.Path("many/TARGETS")), dir_.Path("many/TARGETS"));
}

TEST_F(PathMapTest, UnreadableDirectoryGivesNoMatch) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every directory";
  ASSERT_EQ(chmod(dir_.Path("max").c_str(), 0311), 0);
  const std::string mapped = MapPath(dir_.Path("max/FILEAREA.CTL"));
  const std::string exact = MapPath(dir_.Path("max/filearea.ctl"));
  chmod(dir_.Path("max").c_str(), 0755);
  EXPECT_EQ(mapped, dir_.Path("max/FILEAREA.CTL"));
  EXPECT_EQ(exact, dir_.Path("max/filearea.ctl"));
}

TEST(PathMapRootTest, MapsRootsAndEmptyPaths) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"/", "/"},
      {"C:", "/"},
      {"c:\\", "/"},
      {"\\\\", "/"},
      {"Z:/", "/"},
      {"1:\\NO-SUCH", "1:/NO-SUCH"},  // not a drive letter
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(MapPath(path), expected) << path;
}

}  // namespace
}  // namespace varnock
