// The SUB-IO module: the file probe.
#include "config/probe.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

#include "base/fatal_error.h"
#include "base/os_error.h"
#include "base/text.h"
#include "files/path_map.h"

namespace varnock {
namespace {

// The characters no name may hold. "/" is a separator here, as "\" is.
constexpr std::string_view kForbidden("?*,;<>|\"\0\r\n", 11);

// The rules that need only the text: no directory or drive, no leading
// point, no ":.", no forbidden character.
bool BreaksNameRule(const std::string& name) {
  const char last = name.back();
  if (last == '\\' || last == ':' || last == '/') return true;
  if (name.front() == '.') return true;
  if (name.find(":.") != std::string::npos) return true;
  return name.find_first_of(kForbidden) != std::string::npos;
}

[[noreturn]] void ThrowAccessError(const std::string& host_path,
                                   SourceLocation where = SourceLocation::current()) {
  throw FatalError(error::kPathFileAccess, Module::kSubIo, where).set_path(host_path);
}

bool IsDenied(int errno_value) {
  return errno_value == EACCES || errno_value == EPERM || errno_value == EROFS;
}

// Whether something is at host_path. Anything there but a regular file (or
// a link to one) throws "Path/File access error": a directory, a FIFO, a
// device, a socket, a dangling link (opening that would create its target).
// info is then what the file is.
bool ExistsAsFile(const std::string& host_path, struct stat& info) {
  if (lstat(host_path.c_str(), &info) != 0) return false;
  if (stat(host_path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) ThrowAccessError(host_path);
  return true;
}

// Opens read-write, else write-only, else read-only, each try only when the
// one before was denied; a missing file is created. Never blocks.
int OpenShared(const std::string& host_path, bool existed) {
  constexpr int kFlags = O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  constexpr int kAccessModes[] = {O_RDWR, O_WRONLY, O_RDONLY};
  int fd = -1;
  int access = O_RDWR;
  for (int mode : kAccessModes) {
    access = mode;
    fd = open(host_path.c_str(), access | kFlags, 0666);
    if (fd >= 0 || !IsDenied(errno)) break;
  }
  if (fd >= 0) return fd;
  // A FIFO that appeared since the check, with no reader.
  if (errno == ENXIO) ThrowAccessError(host_path);
  FileOp op = FileOp::kCreate;
  if (existed) op = access == O_RDONLY ? FileOp::kOpenRead : FileOp::kOpenWrite;
  ThrowFileError(errno, op, host_path, Module::kSubIo);
}

// The answer the name rules give: 0 when the name may be probed.
int16_t NameAnswer(std::string& name) {
  name = AsciiUpper(name);
  if (name.empty()) return probe::kEmptyName;
  if (BreaksNameRule(name)) return probe::kBadName;
  return 0;
}

}  // namespace

int16_t ProbeFile(std::string& name) {
  if (const int16_t answer = NameAnswer(name)) return answer;
  const std::string host_path = MapPath(name);
  struct stat named;
  const bool existed = ExistsAsFile(host_path, named);
  const int fd = OpenShared(host_path, existed);
  struct stat info;
  const int stat_result = fstat(fd, &info);
  const int stat_errno = errno;
  close(fd);
  if (stat_result != 0) ThrowFileError(stat_errno, FileOp::kRead, host_path, Module::kSubIo);
  if (!S_ISREG(info.st_mode)) ThrowAccessError(host_path);
  if (info.st_size > 0) return probe::kHasContent;

  // An empty file without any write permission is read-only: it may not be
  // deleted, not even by root.
  if (existed && (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) ThrowAccessError(host_path);
  if (unlink(host_path.c_str()) != 0) {
    ThrowFileError(errno, FileOp::kDelete, host_path, Module::kSubIo);
  }
  return probe::kNoFile;
}

int16_t LookAtFile(std::string& name) {
  if (const int16_t answer = NameAnswer(name)) return answer;
  const std::string host_path = MapPath(name);
  struct stat info;
  if (!ExistsAsFile(host_path, info)) return probe::kNoFile;
  return info.st_size > 0 ? probe::kHasContent : probe::kNoFile;
}

}  // namespace varnock
