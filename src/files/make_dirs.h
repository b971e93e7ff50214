#ifndef VARNOCK_FILES_MAKE_DIRS_H_
#define VARNOCK_FILES_MAKE_DIRS_H_

#include <string>
#include <string_view>
#include <vector>

namespace varnock {

// Directories made for a command, removed again unless the command keeps
// them: a command that fails leaves none of its new directories behind.
class MadeDirectories {
 public:
  MadeDirectories() = default;
  // Removes the directories made, newest first, unless Keep was called; a
  // directory that is no longer empty stays.
  ~MadeDirectories();
  MadeDirectories(const MadeDirectories&) = delete;
  MadeDirectories& operator=(const MadeDirectories&) = delete;

  // Makes host_path (a path as the system names it) with its missing
  // parents, mode 0777 less the umask. Returns the directories it made, in
  // the order made. A failure throws FatalError ("Path not found", "Path/File
  // access error", "Disk full", ...); what was made before it stays listed
  // for removal.
  std::vector<std::string> Make(std::string_view host_path);

  // The command succeeded: the directories stay.
  void Keep() { made_.clear(); }

 private:
  std::vector<std::string> made_;
};

}  // namespace varnock

#endif  // VARNOCK_FILES_MAKE_DIRS_H_
