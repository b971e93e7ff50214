/*
 * Maps an errno value and the operation that met it to an error number, and throws that with the
 * path attached. Some values mean the same for every operation, while others depend on whether it
 * opens, writes or does something else. ENOENT also consults the file system.
 */
#include "base/os_error.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>

namespace varnock {

namespace {

bool OpensForWriting(FileOp op) { return op == FileOp::kOpenWrite || op == FileOp::kCreate; }

// Closing counts as writing because a delayed write failure may only be reported then.
bool Writes(FileOp op) { return op == FileOp::kWrite || op == FileOp::kClose; }

// True when the directory that should hold host_path is missing (or is not
// a directory), so that ENOENT means "Path not found".
bool DirectoryMissing(std::string_view host_path) {
  // Trailing slashes go first, so "a/b/" has the parent "a"; a bare "b" has ".", and "/b" has "/".
  std::string path(host_path);
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const size_t slash = path.rfind('/');
  std::string parent;
  if (slash == std::string::npos) {
    parent = ".";
  } else if (slash == 0) {
    parent = "/";
  } else {
    parent = path.substr(0, slash);
  }
  struct stat info {};
  // Any stat failure counts as missing, even a denied search. stat may overwrite errno, but the
  // caller's value was passed in as an argument.
  return stat(parent.c_str(), &info) != 0 || !S_ISDIR(info.st_mode);
}

int OtherError(FileOp op) {
  if (OpensForWriting(op)) return error::kPathFileAccess;
  if (op == FileOp::kOpenRead) return error::kFileNotFound;
  return error::kDeviceIo;
}

// For ENOSPC, kClose gives 61, kCreate 67 and kRead falls through to 57.
int NoRoom(FileOp op) {
  if (Writes(op)) return error::kDiskFull;
  if (OpensForWriting(op)) return error::kTooManyFiles;
  return OtherError(op);
}

}  // namespace

int ErrorNumberFor(int errno_value, FileOp op, std::string_view host_path) {
  switch (errno_value) {
    case ENOENT:
      if (DirectoryMissing(host_path)) return error::kPathNotFound;
      return OpensForWriting(op) ? error::kPathFileAccess : error::kFileNotFound;
    case ENOTDIR:
      return error::kPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EMFILE:
    case ENFILE:
      return error::kPathFileAccess;
    case EROFS:
    case ETXTBSY:
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    // Compiled only where the values differ, since duplicate case labels are an error.
    case EWOULDBLOCK:
#endif
      return error::kPermissionDenied;
    case ENOSPC:
    case EDQUOT:
      return NoRoom(op);
    case EFBIG:
      return Writes(op) ? error::kDiskFull : OtherError(op);
    case ENAMETOOLONG:
    case EILSEQ:
      return error::kBadFileName;
    case ENXIO:
    case ENODEV:
      return error::kDeviceUnavailable;
    case EIO:
      return error::kDeviceIo;
    case ENOMEM:
      return error::kOutOfMemory;
    default:
      return OtherError(op);
  }
}

void ThrowFileError(int errno_value, FileOp op, std::string_view host_path, Module module,
                    SourceLocation where) {
  throw FatalError(ErrorNumberFor(errno_value, op, host_path), module, where)
      .set_path(std::string(host_path));
}

}  // namespace varnock
