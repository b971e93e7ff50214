#include "files/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/os_error.h"
#include "files/path_map.h"

namespace varnock {
namespace {

// True when path names something that exists but is no regular file.
bool IsOtherThanFile(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode);
}

[[noreturn]] void CloseAndThrow(int fd, int errno_value, const std::string& path, Module module) {
  close(fd);
  ThrowFileError(errno_value, FileOp::kOpenRead, path, module);
}

// Opens a regular file for reading; O_NONBLOCK keeps a FIFO or device from
// holding the open up, and is cleared again once the file is known to be
// regular. sparse tells whether the file takes fewer blocks than its size
// and so may have holes; buffer_size what a line reader of it needs: no
// more than the file (most control files and every settings file), the
// reader's usual buffer for a big one.
int OpenRegularFile(const std::string& path, Module module, bool* sparse, size_t* buffer_size) {
  // The system would stop reading the name at a NUL.
  if (path.find('\0') != std::string::npos)
    throw FatalError(error::kBadFileName, module).set_path(path);
  int fd;
  do {
    fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    const int open_errno = errno;
    // A socket refuses the open itself.
    if (open_errno != ENOENT && IsOtherThanFile(path))
      throw FatalError(error::kPathFileAccess, module).set_path(path);
    ThrowFileError(open_errno, FileOp::kOpenRead, path, module);
  }
  struct stat info;
  if (fstat(fd, &info) != 0) CloseAndThrow(fd, errno, path, module);
  if (!S_ISREG(info.st_mode)) {
    close(fd);
    throw FatalError(error::kPathFileAccess, module).set_path(path);
  }
  *sparse = info.st_blocks * 512 < info.st_size;
  *buffer_size = info.st_size < 0 ? LineReader::kDefaultBufferSize
                                  : std::min(static_cast<size_t>(info.st_size) + 1,
                                             LineReader::kDefaultBufferSize);
  // Of the flags F_SETFL sets, the open gave only O_NONBLOCK: none is left.
  if (fcntl(fd, F_SETFL, 0) < 0) CloseAndThrow(fd, errno, path, module);
  return fd;
}

}  // namespace

InputFile::InputFile(std::string_view path, Module module)
    : host_path_(MapPath(path)),
      module_(module),
      fd_(OpenRegularFile(host_path_, module, &sparse_, &buffer_size_)) {}

InputFile::~InputFile() = default;

InputFile::Descriptor::~Descriptor() { close(fd_); }

LineReader& InputFile::lines() {
  if (!reader_)
    reader_.emplace([this](char* buf, size_t size) { return Read(buf, size); }, buffer_size_);
  return *reader_;
}

// A hole of a sparse file reads as NULs, and to the line reader a run of
// NULs is the same as one: a hole is passed over with one seek and read as
// a single NUL, so that a big sparse file does not cost its size. A file
// with all its blocks has no hole to look for.
bool InputFile::SkipHole(char* buf) {
  if (!sparse_) return false;
  const off_t at = lseek(fd_.get(), 0, SEEK_CUR);
  if (at < 0) return false;
  off_t data = lseek(fd_.get(), at, SEEK_DATA);
  if (data < 0 && errno == ENXIO) data = lseek(fd_.get(), 0, SEEK_END);  // a hole up to the end
  if (data <= at + 1) {
    if (data >= 0 && data != at) lseek(fd_.get(), at, SEEK_SET);
    return false;
  }
  buf[0] = '\0';
  return true;
}

size_t InputFile::Read(char* buf, size_t size) {
  if (size > 0 && SkipHole(buf)) return 1;
  return ReadDescriptor(fd_.get(), buf, size, host_path_, module_);
}

size_t ReadDescriptor(int fd, char* buf, size_t size, const std::string& name, Module module) {
  while (true) {
    const ssize_t count = read(fd, buf, size);
    if (count >= 0) return static_cast<size_t>(count);
    if (errno != EINTR) ThrowFileError(errno, FileOp::kRead, name, module);
  }
}

}  // namespace varnock
