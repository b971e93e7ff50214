#include "files/extended_attributes.h"

#include <sys/types.h>
#include <sys/xattr.h>

#include <cerrno>
#include <utility>

namespace varnock {
namespace {

// Reads into bytes what read gives: read(nullptr, 0) tells the size,
// read(buffer, size) fills it. Asks again when the data grew in between.
// Returns 0 or the errno.
template <typename Read>
int ReadSized(Read read, std::string& bytes) {
  for (;;) {
    const ssize_t size = read(nullptr, 0);
    if (size < 0) return errno;
    bytes.resize(static_cast<size_t>(size));
    if (size == 0) return 0;
    const ssize_t got = read(bytes.data(), bytes.size());
    if (got >= 0) {
      bytes.resize(static_cast<size_t>(got));
      return 0;
    }
    if (errno != ERANGE) return errno;
  }
}

int ReadValue(int fd, const std::string& name, std::string& value) {
  return ReadSized(
      [&](char* buffer, size_t size) { return fgetxattr(fd, name.c_str(), buffer, size); }, value);
}

}  // namespace

bool NeedsPrivilege(std::string_view name) {
  return name.starts_with("security.") || name.starts_with("trusted.");
}

bool KeptByReplace(std::string_view name) {
  return name.starts_with("user.") || name == kAccessAcl || NeedsPrivilege(name);
}

int ReadKeptAttributes(int fd, std::vector<ExtendedAttribute>& attributes) {
  attributes.clear();
  std::string names;
  if (const int failure = ReadSized(
          [&](char* buffer, size_t size) { return flistxattr(fd, buffer, size); }, names)) {
    return failure == ENOTSUP ? 0 : failure;
  }
  // The names, each ended by a NUL.
  for (size_t at = 0; at < names.size();) {
    size_t end = names.find('\0', at);
    if (end == std::string::npos) end = names.size();
    std::string name = names.substr(at, end - at);
    at = end + 1;
    if (!KeptByReplace(name)) continue;
    std::string value;
    const int failure = ReadValue(fd, name, value);
    // Removed since the listing, or not kept by this file system after all.
    if (failure == ENODATA || failure == ENOTSUP) continue;
    if (failure != 0) return failure;
    attributes.push_back({std::move(name), std::move(value)});
  }
  return 0;
}

int GiveAttribute(int fd, const ExtendedAttribute& attribute) {
  std::string held;
  if (ReadValue(fd, attribute.name, held) == 0 && held == attribute.value) return 0;
  if (fsetxattr(fd, attribute.name.c_str(), attribute.value.data(), attribute.value.size(), 0) !=
      0) {
    return errno;
  }
  return 0;
}

int DropAttribute(int fd, std::string_view name) {
  if (fremovexattr(fd, std::string(name).c_str()) == 0 || errno == ENODATA || errno == ENOTSUP) {
    return 0;
  }
  return errno;
}

}  // namespace varnock
