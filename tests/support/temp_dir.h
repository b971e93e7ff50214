#ifndef VARNOCK_TESTS_SUPPORT_TEMP_DIR_H_
#define VARNOCK_TESTS_SUPPORT_TEMP_DIR_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnock {

// A fresh directory under /tmp, named by a prefix so that a leftover or a
// failure shows which test made it. It is removed with everything in it
// when the object goes, even where a test took permissions away. Making
// it throws when no directory can be made, which fails the test.
class TempDir {
 public:
  enum class Letters {
    kAny,    // the name as mkdtemp makes it
    kUpper,  // no lower-case letter: a path in it stays the same in upper case
  };

  explicit TempDir(std::string_view prefix, Letters letters = Letters::kAny);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // The path of name in the directory; name may hold further components.
  std::string Path(std::string_view name) const;

  // Writes bytes as the file name, replacing it; returns its path.
  std::string Write(std::string_view name, std::string_view bytes) const;
  // The bytes of the file name; nullopt when it cannot be opened.
  std::optional<std::string> Read(std::string_view name) const;
  // Whether name exists, as std::filesystem::exists sees it (through links).
  bool Exists(std::string_view name) const;
  // The names in the directory itself, sorted.
  std::vector<std::string> Entries() const;

 private:
  std::string path_;
};

// The bytes of the file at path; nullopt when it cannot be opened.
std::optional<std::string> ReadBytes(const std::string& path);
// Writes bytes as the file at path, replacing it; a test fails when it
// cannot.
void WriteBytes(const std::string& path, std::string_view bytes);

}  // namespace varnock

#endif  // VARNOCK_TESTS_SUPPORT_TEMP_DIR_H_
