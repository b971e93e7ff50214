#ifndef VARNOCK_FILES_PATH_MAP_H_
#define VARNOCK_FILES_PATH_MAP_H_

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace varnock {

// Turns a path as the settings hold it (DOS style "C:\MAX\FILEAREA.CTL", or
// a POSIX path) into the path of the file on this system. A backslash is a
// separator, a leading drive ("C:") is the root directory. Each component is
// looked up as written; when no entry has that name, the first entry in byte
// order whose name matches without regard to letter case is taken. A
// component that does not exist keeps its spelling.
// Every file operation of the program goes through this function.
//
// With a cache, each directory entry's lookup is made once for all the
// paths mapped with that cache.
class PathCache;
std::string MapPath(std::string_view path, PathCache* cache = nullptr);

// Remembers MapPath's lookups, for a caller that maps many paths below the
// same directories (the check of a big control file). It keeps at most
// kMaxEntries and then starts afresh; what changes on the disk while it is
// used may go unseen.
class PathCache {
 public:
  static constexpr size_t kMaxEntries = 4096;

  // The entry as_written resolves to, if looked up before.
  const std::optional<std::string>* Find(const std::string& as_written) const;
  void Remember(const std::string& as_written, std::optional<std::string> resolved);

 private:
  std::unordered_map<std::string, std::optional<std::string>> resolved_;
};

}  // namespace varnock

#endif  // VARNOCK_FILES_PATH_MAP_H_
