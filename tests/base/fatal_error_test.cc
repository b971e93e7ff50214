/*
 * Checks how a fatal error gets its message, its report line and its code address, and how other
 * exceptions are turned into one. The address is a segment taken from the source file's base name
 * and an offset that is the line number, so it tells where a FatalError was constructed.
 * ReportLine joins message, module and address, and ToFatalError gives any of the sampled
 * exceptions an error number.
 */
#include "base/fatal_error.h"

#include <gtest/gtest.h>

#include <exception>
#include <new>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

namespace varnock {
namespace {

TEST(ErrorMessageTest, EveryNumberHasItsMessage) {
  struct MessageCase {
    int number;
    std::string message;
  };
  // The last five rows are numbers without a text of their own; zero, negative and large values
  // all share one fallback message.
  const std::vector<MessageCase> cases = {
      {6, "Overflow"},
      {7, "Out of memory"},
      {14, "Out of string space"},
      {53, "File not found"},
      {57, "Device I/O error"},
      {61, "Disk full"},
      {62, "Input past end of file"},
      {64, "Bad file name"},
      {67, "Too many files"},
      {68, "Device unavailable"},
      {70, "Permission denied"},
      {71, "Disk not ready"},
      {72, "Disk-media error"},
      {75, "Path/File access error"},
      {76, "Path not found"},
      {0, "Unprintable error"},
      {5, "Unprintable error"},
      {54, "Unprintable error"},
      {-1, "Unprintable error"},
      {255, "Unprintable error"},
  };
  for (const MessageCase& c : cases) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(ErrorMessage(c.number), c.message);
    EXPECT_EQ(std::string(FatalError(c.number).what()), c.message);
  }
}

TEST(ReportLineTest, PadsModuleNameAndShowsAddressInUpperCaseHex) {
  const FatalError varnock(error::kFileNotFound, Module::kVarnock,
                           SourceLocation::current("src/x/reader.cc", 0x1a2b));
  const FatalError sub_io(error::kPathNotFound, Module::kSubIo,
                          SourceLocation::current("src/x/reader.cc", 7));
  // The line ends in segment, colon and offset, nine characters such as "SSSS:1A2B", so the
  // segment is the first four of them. It is read from the output because the test does not fix
  // its value.
  const std::string segment = ReportLine(varnock).substr(ReportLine(varnock).size() - 9, 4);
  EXPECT_TRUE(std::regex_match(segment, std::regex("[0-9A-F]{4}"))) << segment;
  EXPECT_EQ(ReportLine(varnock),
            "File not found in module VARNOCK  at address " + segment + ":1A2B");
  // Both errors name the same file, so the segment read from the first line must fit here too.
  // Module names are padded to eight characters, and offset 7 to four digits.
  EXPECT_EQ(ReportLine(sub_io),
            "Path not found in module SUB-IO   at address " + segment + ":0007");
}

TEST(CodeLocationTest, IdentifiesTheCallSite) {
  // The offset is the line of the construction, so the two declarations must stay directly below
  // this one, in this order.
  const unsigned line = __LINE__ + 1;
  const FatalError here(error::kDeviceIo);
  const FatalError next(error::kDeviceIo);
  EXPECT_EQ(here.location().offset, line);
  EXPECT_EQ(next.location().offset, line + 1);
  EXPECT_EQ(here.location().segment, next.location().segment);
}

TEST(CodeLocationTest, SegmentComesFromTheFileBaseName) {
  const auto segment = [](const char* file) {
    return FatalError(error::kDeviceIo, Module::kVarnock, SourceLocation::current(file, 1))
        .location()
        .segment;
  };
  // The directories differ but the base name is the same: the address must not depend on where the
  // source tree is built.
  EXPECT_EQ(segment("/build/a/src/config/probe.cc"), segment("other/tree/probe.cc"));
  EXPECT_EQ(segment("probe.cc"), segment("/x/probe.cc"));
  EXPECT_NE(segment("probe.cc"), segment("config.cc"));
}

TEST(ToFatalErrorTest, EveryEscapingExceptionBecomesAnErrorNumber) {
  struct Case {
    std::exception_ptr escaped;
    int number;
  };
  // An exception_ptr can hold any thrown type, so the table can include 42, which does not derive
  // from std::exception.
  const std::vector<Case> cases = {
      {std::make_exception_ptr(FatalError(error::kDiskFull).set_path("/max/x")), error::kDiskFull},
      {std::make_exception_ptr(std::bad_alloc()), error::kOutOfMemory},
      {std::make_exception_ptr(std::length_error("too long")), error::kOutOfStringSpace},
      {std::make_exception_ptr(std::runtime_error("a fault")), error::kInternalError},
      {std::make_exception_ptr(42), error::kInternalError},
  };
  for (const Case& c : cases) EXPECT_EQ(ToFatalError(c.escaped).number(), c.number);
  // A FatalError keeps its path as well as its number on the way through.
  EXPECT_EQ(ToFatalError(cases[0].escaped).path(), "/max/x");
}

}  // namespace
}  // namespace varnock
