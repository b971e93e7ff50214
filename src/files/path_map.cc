#include "files/path_map.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <utility>

#include "base/text.h"

namespace varnock {
namespace {

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// The next component of path from at on, a run of bytes between
// separators, moving at past it; empty when none is left.
std::string_view NextComponent(std::string_view path, size_t& at) {
  while (at < path.size() && IsSeparator(path[at])) ++at;
  const size_t start = at;
  while (at < path.size() && !IsSeparator(path[at])) ++at;
  return path.substr(start, at - start);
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
    const std::string_view candidate(entry->d_name);
    if (EqualsIgnoringCase(candidate, name) && (!best || candidate < *best)) {
      best = std::string(candidate);
    }
  }
  closedir(stream);
  return best;
}

// Appends component to mapped, spelled as the directory mapped holds it
// (the entry of that name, else the first that matches without regard to
// letter case); false, with mapped as it was, when no entry of that name
// exists. The path is built in mapped itself rather than in new strings.
bool LookUp(std::string& mapped, std::string_view component) {
  // A name with a NUL in it cannot name an entry.
  if (component.find('\0') != std::string_view::npos) return false;
  const size_t directory_size = mapped.size();
  if (!mapped.empty() && mapped.back() != '/') mapped += '/';
  const size_t prefix_size = mapped.size();
  mapped += component;
  if (component == "." || component == ".." || EntryExists(mapped)) return true;
  mapped.resize(directory_size);
  std::optional<std::string> found =
      FindIgnoringCase(directory_size == 0 ? std::string(".") : mapped, component);
  if (!found) return false;
  mapped.resize(prefix_size, '/');
  mapped += *found;
  return true;
}

// Appends component to mapped as LookUp finds it; false when it is not there.
bool AppendExisting(std::string& mapped, std::string_view component, PathCache* cache) {
  if (cache == nullptr) return LookUp(mapped, component);
  std::string key = mapped;
  key += '\0';
  key += component;
  if (const std::optional<std::string>* known = cache->Find(key)) {
    if (!*known) return false;
    mapped = **known;
    return true;
  }
  const bool found = LookUp(mapped, component);
  cache->Remember(std::move(key), found ? std::optional<std::string>(mapped) : std::nullopt);
  return found;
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

namespace {

// root (the "/" of a drive or a leading separator, or nothing) and path
// after it with its separators made single '/': what MapPath gives when
// every component is there as written.
std::string Written(std::string_view root, std::string_view path) {
  std::string written(root);
  written.reserve(root.size() + path.size());
  if (path.find('\\') == std::string_view::npos && path.find("//") == std::string_view::npos) {
    // The usual path: a '/' at either end is all there is to leave out.
    if (path.starts_with('/')) path.remove_prefix(1);
    if (path.ends_with('/')) path.remove_suffix(1);
    written += path;
    return written;
  }
  size_t at = 0;
  for (std::string_view component; !(component = NextComponent(path, at)).empty();) {
    if (!written.empty() && written.back() != '/') written += '/';
    written += component;
  }
  return written;
}

// Remembers each component of written after root as there as written.
void RememberWritten(PathCache& cache, const std::string& written, size_t root_size) {
  std::string key;
  for (size_t end = root_size; end < written.size();) {
    const size_t begin = end;
    end = std::min(written.find('/', begin + 1), written.size());
    const size_t name_begin = written[begin] == '/' ? begin + 1 : begin;
    key.assign(written, 0, begin);
    key += '\0';
    key.append(written, name_begin, end - name_begin);
    if (cache.Find(key) == nullptr) cache.Remember(key, written.substr(0, end));
  }
}

}  // namespace

std::string MapPath(std::string_view path, PathCache* cache) {
  std::string mapped;
  if (path.size() >= 2 && IsAsciiLetter(path[0]) && path[1] == ':') {
    path.remove_prefix(2);
    mapped.assign(1, '/');
  } else if (!path.empty() && IsSeparator(path[0])) {
    mapped.assign(1, '/');
  }
  const bool trailing = !path.empty() && IsSeparator(path.back());
  const auto finish = [trailing](std::string result) {
    if (trailing && !result.empty() && result.back() != '/') result += '/';
    return result;
  };
  // A path whose every component is there as written maps to itself, its
  // separators made single '/': one lstat tells, where the walk below makes
  // one a component. A cache that knows the path's first component answers
  // from what it remembers instead; one that does not learns each
  // component from that one lstat.
  if (path.find('\0') == std::string_view::npos) {
    std::string written = Written(mapped, path);
    if (written.size() > mapped.size()) {
      size_t first_at = 0;
      const bool known =
          cache != nullptr &&
          cache->Find(mapped + '\0' + std::string(NextComponent(path, first_at))) != nullptr;
      if (!known && EntryExists(written)) {
        if (cache != nullptr) RememberWritten(*cache, written, mapped.size());
        return finish(std::move(written));
      }
      // Without a cache, most often only the last component is not there
      // as written (a file to be made, another letter case): with its
      // directory there, that one is looked up alone.
      const size_t last_slash = written.rfind('/');
      if (cache == nullptr && last_slash != std::string::npos && last_slash > mapped.size()) {
        std::string directory = written.substr(0, last_slash);
        if (EntryExists(directory)) {
          // The lstat of the whole path said the last component is not
          // there as written: what is left of LookUp is another letter
          // case, except for "." and "..", which stay as written.
          const std::string_view last = std::string_view(written).substr(last_slash + 1);
          std::optional<std::string> found;
          if (last != "." && last != "..") found = FindIgnoringCase(directory, last);
          directory += '/';
          directory += found ? std::string_view(*found) : last;
          return finish(std::move(directory));
        }
      }
    }
  }
  bool exists = true;
  size_t at = 0;
  for (std::string_view component; !(component = NextComponent(path, at)).empty();) {
    if (exists) exists = AppendExisting(mapped, component, cache);
    if (!exists) {
      if (!mapped.empty() && mapped.back() != '/') mapped += '/';
      mapped += component;
    }
  }
  return finish(std::move(mapped));
}

}  // namespace varnock
