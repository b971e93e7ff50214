#ifndef VARNOCK_BASE_OS_ERROR_H_
#define VARNOCK_BASE_OS_ERROR_H_

#include <string_view>

#include "base/fatal_error.h"

namespace varnock {

// The file operation that failed; the same errno means different errors for
// different operations (ENOSPC is "Disk full" when writing, "Too many files"
// when creating).
enum class FileOp { kOpenRead, kOpenWrite, kCreate, kRead, kWrite, kClose, kDelete };

// The one place where operating-system errors become error numbers.
// host_path is the path as given to the system call; for ENOENT it tells a
// missing file (53) from a missing directory on the path (76).
int ErrorNumberFor(int errno_value, FileOp op, std::string_view host_path);

[[noreturn]] void ThrowFileError(int errno_value, FileOp op, std::string_view host_path,
                                 Module module = Module::kVarnock,
                                 SourceLocation where = SourceLocation::current());

}  // namespace varnock

#endif  // VARNOCK_BASE_OS_ERROR_H_
