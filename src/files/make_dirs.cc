/*
 * Makes a directory path one prefix at a time, parents first, and records in the object only what
 * mkdir itself made, so that the destructor can undo it.
 */
#include "files/make_dirs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/fatal_error.h"
#include "base/os_error.h"

namespace varnock {
namespace {

constexpr mode_t kDirectoryMode = 0777;

bool IsDirectory(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

}  // namespace

MadeDirectories::~MadeDirectories() {
  // Children come after their parents in made_, so going backwards empties a parent before its own
  // rmdir.
  for (auto it = made_.rbegin(); it != made_.rend(); ++it) rmdir(it->c_str());
}

std::vector<std::string> MadeDirectories::Make(std::string_view host_path) {
  std::vector<std::string> made;
  std::string path(host_path);
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  // Each prefix that ends before a "/", then the whole path.
  for (size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
    // For "/a/b" the parts are "/a" and "/a/b"; the last end is npos, which takes the whole path.
    const std::string part = path.substr(0, end);
    if (!part.empty() && !IsDirectory(part)) {
      // A directory that someone else makes after the check gives EEXIST; it is accepted but not
      // listed, so it is never removed here.
      if (mkdir(part.c_str(), kDirectoryMode) == 0) {
        made_.push_back(part);
        made.push_back(part);
      } else if (errno != EEXIST || !IsDirectory(part)) {
        ThrowFileError(errno, FileOp::kCreate, part);
      }
    }
    if (end == std::string::npos) break;
  }
  return made;
}

}  // namespace varnock
