#ifndef VARNOCK_BASE_FATAL_ERROR_H_
#define VARNOCK_BASE_FATAL_ERROR_H_

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <utility>
#if __has_include(<source_location>)
#include <source_location>
#endif

namespace varnock {

// Where a call was made, taken as a default argument like
// std::source_location, which clang 14 with libstdc++ lacks.
class SourceLocation {
 public:
  static constexpr SourceLocation current(const char* file = __builtin_FILE(),
                                          unsigned line = __builtin_LINE()) noexcept {
    return SourceLocation(file, line);
  }
#if defined(__cpp_lib_source_location)
  // Implicit, so that a std::source_location can be passed on.
  constexpr SourceLocation(const std::source_location& where) noexcept
      : file_(where.file_name()), line_(where.line()) {}
#endif

  constexpr const char* file_name() const noexcept { return file_; }
  constexpr unsigned line() const noexcept { return line_; }

 private:
  constexpr SourceLocation(const char* file, unsigned line) noexcept : file_(file), line_(line) {}

  const char* file_;
  unsigned line_;
};

// Error numbers of the fatal error report.
namespace error {
constexpr int kOverflow = 6;
constexpr int kOutOfMemory = 7;
constexpr int kOutOfStringSpace = 14;
constexpr int kFileNotFound = 53;
constexpr int kDeviceIo = 57;
constexpr int kDiskFull = 61;
constexpr int kInputPastEnd = 62;
constexpr int kBadFileName = 64;
constexpr int kTooManyFiles = 67;
constexpr int kDeviceUnavailable = 68;
constexpr int kPermissionDenied = 70;
constexpr int kDiskNotReady = 71;
constexpr int kDiskMedia = 72;
constexpr int kPathFileAccess = 75;
constexpr int kPathNotFound = 76;
}  // namespace error

enum class Module { kVarnock, kSubIo };

// Identifies the failing call site: stable for a given build.
struct CodeLocation {
  uint16_t segment = 0;  // from the source file's name
  uint16_t offset = 0;   // the source line
};

// The failure every failing operation raises; the program cycle turns it
// into the fatal error report and the exit status.
class FatalError : public std::exception {
 public:
  explicit FatalError(int number, Module module = Module::kVarnock,
                      SourceLocation where = SourceLocation::current());

  int number() const { return number_; }
  Module module() const { return module_; }
  CodeLocation location() const { return location_; }
  // The file the failing operation was about, as the system names it; empty
  // when none. The fatal error report leaves it out; scripts show it.
  const std::string& path() const { return path_; }
  FatalError& set_path(std::string path) {
    path_ = std::move(path);
    return *this;
  }
  // Why, in words of its own, when the message alone does not tell
  // ("the file has 2 hard links: ..."); empty when it does. Scripts show it
  // after the message; the fatal error report leaves it out.
  const std::string& detail() const { return detail_; }
  FatalError& set_detail(std::string detail) {
    detail_ = std::move(detail);
    return *this;
  }
  // The error's message ("File not found"; "Unprintable error" for others).
  const char* what() const noexcept override;

 private:
  int number_;
  Module module_;
  CodeLocation location_;
  std::string path_;
  std::string detail_;
};

std::string_view ErrorMessage(int number);

// An exception that escaped an operation, as the error it ends the program
// with: a FatalError as it is, "Out of memory" for std::bad_alloc, "Out of
// string space" for std::length_error, and any other (a fault of the
// program) under kInternalError, a number without a message of its own.
namespace error {
constexpr int kInternalError = 51;
}  // namespace error
FatalError ToFatalError(std::exception_ptr escaped);

// "File not found in module VARNOCK  at address 1A2B:0042"
std::string ReportLine(const FatalError& error);

// Thrown to end the program in order (quit, break, after a report): the
// program's entry catches it, gives the terminal back and exits with status.
struct ProgramExit {
  int status = 0;
};

}  // namespace varnock

#endif  // VARNOCK_BASE_FATAL_ERROR_H_
