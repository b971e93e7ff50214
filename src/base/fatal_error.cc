/*
 * Turns failures into numbered errors, and those into a one-line report. A FatalError stores its
 * number, its module and a location hashed from the call site; its text is looked up in one table
 * when asked for. ToFatalError converts an escaped exception into such an error, which ReportLine
 * can then format.
 */
#include "base/fatal_error.h"

#include <cstdio>
#include <new>
#include <stdexcept>

namespace varnock {

namespace {

struct Message {
  int number;
  const char* text;
};

constexpr Message kMessages[] = {
    {error::kOverflow, "Overflow"},
    {error::kOutOfMemory, "Out of memory"},
    {error::kOutOfStringSpace, "Out of string space"},
    {error::kFileNotFound, "File not found"},
    {error::kDeviceIo, "Device I/O error"},
    {error::kDiskFull, "Disk full"},
    {error::kInputPastEnd, "Input past end of file"},
    {error::kBadFileName, "Bad file name"},
    {error::kTooManyFiles, "Too many files"},
    {error::kDeviceUnavailable, "Device unavailable"},
    {error::kPermissionDenied, "Permission denied"},
    {error::kDiskNotReady, "Disk not ready"},
    {error::kDiskMedia, "Disk-media error"},
    {error::kPathFileAccess, "Path/File access error"},
    {error::kPathNotFound, "Path not found"},
};

constexpr const char* kUnprintable = "Unprintable error";

// A number without an entry, such as kInternalError (51), gets kUnprintable, so the result is
// never null.
const char* MessageText(int number) {
  for (const Message& message : kMessages) {
    if (message.number == number) return message.text;
  }
  return kUnprintable;
}

// Cuts after the last slash of either kind, so the directory does not affect the hash:
// "src/base/a.cc" gives "a.cc".
std::string_view BaseName(std::string_view path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// FNV-1a folded to 16 bits: the same file name gives the same segment in
// every build.
uint16_t NameHash(std::string_view name) {
  uint32_t hash = 2166136261u;
  for (char ch : name) {
    // Without the cast, a byte above 127 would be sign-extended where char is signed and change
    // the hash.
    hash ^= static_cast<uint8_t>(ch);
    hash *= 16777619u;
  }
  return static_cast<uint16_t>((hash >> 16) ^ (hash & 0xFFFFu));
}

}  // namespace

// A line number above 65535 wraps: 65537 is stored as 1.
FatalError::FatalError(int number, Module module, SourceLocation where)
    : number_(number),
      module_(module),
      location_{NameHash(BaseName(where.file_name())),
                static_cast<uint16_t>(where.line() & 0xFFFFu)} {}

const char* FatalError::what() const noexcept { return MessageText(number_); }

std::string_view ErrorMessage(int number) { return MessageText(number); }

// Rethrowing recovers the exception's type; escaped must not be null.
FatalError ToFatalError(std::exception_ptr escaped) {
  try {
    std::rethrow_exception(escaped);
  } catch (const FatalError& error) {
    return error;
  } catch (const std::bad_alloc&) {
    // The default location is taken here, so the report's address points into this function, not
    // to the failed allocation.
    return FatalError(error::kOutOfMemory);
  } catch (const std::length_error&) {
    return FatalError(error::kOutOfStringSpace);
  } catch (...) {
    return FatalError(error::kInternalError);
  }
}

std::string ReportLine(const FatalError& error) {
  const char* module_name = error.module() == Module::kSubIo ? "SUB-IO" : "VARNOCK";
  char address[16];
  std::snprintf(address, sizeof address, "%04X:%04X",
                static_cast<unsigned>(error.location().segment),
                static_cast<unsigned>(error.location().offset));
  std::string module_field(module_name);
  // Pads to eight columns, so the address starts at the same distance after either module name.
  module_field.resize(8, ' ');
  return std::string(error.what()) + " in module " + module_field + " at address " + address;
}

}  // namespace varnock
