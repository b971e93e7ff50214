#include "files/path_map.h"

#include <dirent.h>
#include <sys/stat.h>

#include <optional>
#include <utility>
#include <vector>

#include "base/text.h"

namespace varnock {
namespace {

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

std::vector<std::string_view> SplitComponents(std::string_view path) {
  std::vector<std::string_view> components;
  size_t start = 0;
  while (start < path.size()) {
    size_t end = start;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    if (end > start) components.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return components;
}

bool EntryExists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

// The first entry of dir, in byte order, whose name equals name without
// regard to letter case; none when the directory cannot be read.
std::optional<std::string> FindIgnoringCase(const std::string& dir, std::string_view name) {
  DIR* stream = opendir(dir.c_str());
  if (stream == nullptr) return std::nullopt;
  std::optional<std::string> best;
  while (const dirent* entry = readdir(stream)) {
    std::string_view candidate(entry->d_name);
    if (EqualsIgnoringCase(candidate, name) && (!best || candidate < *best)) {
      best = std::string(candidate);
    }
  }
  closedir(stream);
  return best;
}

// The path of component in the directory mapped, spelled as the directory
// holds it; none when no entry of that name exists.
std::optional<std::string> LookUp(const std::string& mapped, std::string_view component) {
  // A name with a NUL in it cannot name an entry.
  if (component.find('\0') != std::string_view::npos) return std::nullopt;
  const std::string prefix = mapped.empty() || mapped.back() == '/' ? mapped : mapped + '/';
  std::string as_written = prefix + std::string(component);
  if (component == "." || component == ".." || EntryExists(as_written)) return as_written;
  std::optional<std::string> found = FindIgnoringCase(mapped.empty() ? "." : mapped, component);
  if (!found) return std::nullopt;
  return prefix + *found;
}

// Appends component to mapped as LookUp finds it; false when it is not there.
bool AppendExisting(std::string& mapped, std::string_view component, PathCache* cache) {
  std::string key;
  if (cache != nullptr) {
    key = mapped + '\0' + std::string(component);
    if (const std::optional<std::string>* known = cache->Find(key)) {
      if (!*known) return false;
      mapped = **known;
      return true;
    }
  }
  std::optional<std::string> found = LookUp(mapped, component);
  if (cache != nullptr) cache->Remember(std::move(key), found);
  if (!found) return false;
  mapped = std::move(*found);
  return true;
}

}  // namespace

const std::optional<std::string>* PathCache::Find(const std::string& as_written) const {
  const auto entry = resolved_.find(as_written);
  return entry == resolved_.end() ? nullptr : &entry->second;
}

void PathCache::Remember(const std::string& as_written, std::optional<std::string> resolved) {
  if (resolved_.size() >= kMaxEntries) resolved_.clear();
  resolved_.emplace(as_written, std::move(resolved));
}

std::string MapPath(std::string_view path, PathCache* cache) {
  std::string mapped;
  if (path.size() >= 2 && IsAsciiLetter(path[0]) && path[1] == ':') {
    path.remove_prefix(2);
    mapped.assign(1, '/');
  } else if (!path.empty() && IsSeparator(path[0])) {
    mapped.assign(1, '/');
  }
  const std::vector<std::string_view> components = SplitComponents(path);
  const bool trailing = !path.empty() && IsSeparator(path.back());
  // A path whose every component is there as written maps to itself, its
  // separators made single '/': one lstat tells, where the walk below makes
  // one a component. A cache answers from what it remembers instead.
  if (cache == nullptr && !components.empty() && path.find('\0') == std::string_view::npos) {
    std::string written = mapped;
    for (const std::string_view component : components) {
      if (!written.empty() && written.back() != '/') written += '/';
      written += component;
    }
    if (EntryExists(written)) {
      if (trailing && written.back() != '/') written += '/';
      return written;
    }
  }
  bool exists = true;
  for (std::string_view component : components) {
    if (exists) exists = AppendExisting(mapped, component, cache);
    if (!exists) {
      if (!mapped.empty() && mapped.back() != '/') mapped += '/';
      mapped += component;
    }
  }
  if (trailing && !mapped.empty() && mapped.back() != '/') {
    mapped += '/';
  }
  return mapped;
}

}  // namespace varnock
