/*
 * Checks how an errno value, the file operation that failed and the path together choose an error
 * number. The first table varies errno and operation over a path whose directory exists; the
 * second keeps ENOENT and varies the path, since a missing directory is reported differently from
 * a missing file. The last test checks that ThrowFileError uses the same mapping and reports the
 * place of its caller.
 */
#include "base/os_error.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace varnock {
namespace {

// One row of the mapping table: the number expected when op fails with errno_value.
struct ErrnoCase {
  int errno_value;
  FileOp op;
  int number;
};

TEST(ErrorNumberForTest, MapsErrnoByOperation) {
  // The operation matters as much as errno. ENOSPC while writing or closing means the disk is
  // full, but while creating or opening for writing it counts as too many files; ENOENT is a
  // missing file for reading and deleting, but an access error for opening to write.
  const std::vector<ErrnoCase> cases = {
      {ENOENT, FileOp::kOpenRead, error::kFileNotFound},
      {ENOENT, FileOp::kDelete, error::kFileNotFound},
      {ENOENT, FileOp::kOpenWrite, error::kPathFileAccess},
      {ENOENT, FileOp::kCreate, error::kPathFileAccess},
      {ENOTDIR, FileOp::kOpenRead, error::kPathNotFound},
      {ENOTDIR, FileOp::kOpenWrite, error::kPathNotFound},
      {EACCES, FileOp::kOpenRead, error::kPathFileAccess},
      {EACCES, FileOp::kOpenWrite, error::kPathFileAccess},
      {EPERM, FileOp::kDelete, error::kPathFileAccess},
      {EISDIR, FileOp::kOpenRead, error::kPathFileAccess},
      {EISDIR, FileOp::kOpenWrite, error::kPathFileAccess},
      {EROFS, FileOp::kOpenWrite, error::kPermissionDenied},
      {EROFS, FileOp::kDelete, error::kPermissionDenied},
      {ETXTBSY, FileOp::kOpenWrite, error::kPermissionDenied},
      {EAGAIN, FileOp::kOpenRead, error::kPermissionDenied},
      {EWOULDBLOCK, FileOp::kWrite, error::kPermissionDenied},
      {ENOSPC, FileOp::kWrite, error::kDiskFull},
      {ENOSPC, FileOp::kClose, error::kDiskFull},
      {EDQUOT, FileOp::kWrite, error::kDiskFull},
      {EFBIG, FileOp::kWrite, error::kDiskFull},
      {EDQUOT, FileOp::kClose, error::kDiskFull},
      {ENOSPC, FileOp::kCreate, error::kTooManyFiles},
      {ENOSPC, FileOp::kOpenWrite, error::kTooManyFiles},
      {ENAMETOOLONG, FileOp::kOpenRead, error::kBadFileName},
      {EILSEQ, FileOp::kCreate, error::kBadFileName},
      {ENXIO, FileOp::kOpenRead, error::kDeviceUnavailable},
      {ENODEV, FileOp::kOpenWrite, error::kDeviceUnavailable},
      {EIO, FileOp::kRead, error::kDeviceIo},
      {EIO, FileOp::kOpenWrite, error::kDeviceIo},
      {EMFILE, FileOp::kOpenRead, error::kPathFileAccess},
      {ENFILE, FileOp::kCreate, error::kPathFileAccess},
      {ENOMEM, FileOp::kOpenRead, error::kOutOfMemory},
      {ELOOP, FileOp::kOpenRead, error::kFileNotFound},
      {ELOOP, FileOp::kOpenWrite, error::kPathFileAccess},
      {ELOOP, FileOp::kCreate, error::kPathFileAccess},
      {EINVAL, FileOp::kRead, error::kDeviceIo},
      {EBADF, FileOp::kClose, error::kDeviceIo},
      {EBADF, FileOp::kWrite, error::kDeviceIo},  // a closed standard stream
      {EBADF, FileOp::kRead, error::kDeviceIo},
      {EPIPE, FileOp::kWrite, error::kDeviceIo},
      {EFBIG, FileOp::kOpenRead, error::kFileNotFound},
  };
  TempDir dir("varnock-os-");
  ASSERT_FALSE(dir.path().empty());
  // The file itself is never created, but its directory exists. Otherwise the ENOENT rows would
  // give kPathNotFound in place of the numbers listed.
  const std::string file = dir.path() + "/FILEAREA.CTL";
  for (const ErrnoCase& c : cases) {
    SCOPED_TRACE("errno " + std::to_string(c.errno_value) + " op " +
                 std::to_string(static_cast<int>(c.op)));
    EXPECT_EQ(ErrorNumberFor(c.errno_value, c.op, file), c.number);
  }
}

TEST(ErrorNumberForTest, MissingDirectoryIsPathNotFound) {
  TempDir dir("varnock-os-");
  ASSERT_FALSE(dir.path().empty());
  ASSERT_EQ(mkdir((dir.path() + "/sub").c_str(), 0700), 0);
  // If creat fails it returns -1, and close(-1) fails too, so this one assertion covers both
  // calls.
  ASSERT_EQ(close(creat((dir.path() + "/plain").c_str(), 0600)), 0);
  struct PathCase {
    std::string path;
    FileOp op;
    int number;
  };
  // A parent that is missing, or is a plain file, gives kPathNotFound whatever the operation. With
  // an existing parent the operation decides again, so "/sub/FILE.CTL" is kFileNotFound for
  // reading and kPathFileAccess for writing. A path that ends in a slash and a bare name without a
  // directory both count as having their directory.
  const std::vector<PathCase> cases = {
      {dir.path() + "/missing/FILE.CTL", FileOp::kOpenRead, error::kPathNotFound},
      {dir.path() + "/missing/FILE.CTL", FileOp::kOpenWrite, error::kPathNotFound},
      {dir.path() + "/missing/deeper/FILE.CTL", FileOp::kCreate, error::kPathNotFound},
      {dir.path() + "/plain/FILE.CTL", FileOp::kOpenRead, error::kPathNotFound},
      {dir.path() + "/sub/FILE.CTL", FileOp::kOpenRead, error::kFileNotFound},
      {dir.path() + "/sub/FILE.CTL", FileOp::kOpenWrite, error::kPathFileAccess},
      {dir.path() + "/sub/FILE.CTL", FileOp::kDelete, error::kFileNotFound},
      {dir.path() + "/sub/", FileOp::kOpenRead, error::kFileNotFound},
      {"NO-SUCH-FILE.CFG", FileOp::kOpenRead, error::kFileNotFound},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.path);
    // ENOENT is passed for each row, also below the plain file, where a real open would fail with
    // ENOTDIR: the result must come from looking at the path.
    EXPECT_EQ(ErrorNumberFor(ENOENT, c.op, c.path), c.number);
  }
}

TEST(ThrowFileErrorTest, CarriesNumberModuleAndCallSite) {
  // These starting values differ from the expected ones, so the checks at the end also fail when
  // nothing is thrown.
  int number = 0;
  Module module = Module::kVarnock;
  unsigned line = 0;
  // The call stands two lines below this one; a line added between them breaks the comparison with
  // the reported offset.
  const unsigned throw_line = __LINE__ + 2;
  try {
    // The module differs from the starting value, and EROFS on opening to write maps to
    // kPermissionDenied.
    ThrowFileError(EROFS, FileOp::kOpenWrite, "/x", Module::kSubIo);
  } catch (const FatalError& error) {
    number = error.number();
    module = error.module();
    line = error.location().offset;
  }
  EXPECT_EQ(number, error::kPermissionDenied);
  EXPECT_EQ(module, Module::kSubIo);
  EXPECT_EQ(line, throw_line);
}

}  // namespace
}  // namespace varnock
