/*
 * Checks the numbered fatal errors from their message text up to the report on the screen. A
 * FatalError carries a number, a module and a code location; ReportLine turns these into one line,
 * and Console::ReportFatal prints that line and returns the number. The location's segment depends
 * on the file's base name and its offset is the line number. The report tests use a back end that
 * logs its calls, because the order of pausing, discarding, waiting and flushing matters as much
 * as the text.
 */
#include "console/fatal_error.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "console/console.h"
#include "support/scripted_backend.h"

namespace varnock {
namespace {

// Numbers without a text of their own give "Unprintable error", whether they lie between known
// ones, as 54 does, or outside the range, as -1 does.
TEST(ErrorMessageTest, EveryNumberHasItsMessage) {
  struct MessageCase {
    int number;
    std::string message;
  };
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

// Module names are padded to eight characters and followed by a blank: VARNOCK gets two blanks
// before "at" and SUB-IO three. The offset has at least four hex digits, so 7 is shown as 0007.
TEST(ReportLineTest, PadsModuleNameAndShowsAddressInUpperCaseHex) {
  const FatalError varnock(error::kFileNotFound, Module::kVarnock,
                           SourceLocation::current("src/x/reader.cc", 0x1a2b));
  const FatalError sub_io(error::kPathNotFound, Module::kSubIo,
                          SourceLocation::current("src/x/reader.cc", 7));
  // The line ends in nine characters such as "SSSS:1A2B", and the first four of them are the
  // segment. It is cut out and checked for its form here, then reused below, as both errors name
  // the same source file.
  const std::string segment = ReportLine(varnock).substr(ReportLine(varnock).size() - 9, 4);
  EXPECT_TRUE(std::regex_match(segment, std::regex("[0-9A-F]{4}"))) << segment;
  EXPECT_EQ(ReportLine(varnock), "File not found in module VARNOCK  at address " + segment + ":1A2B");
  EXPECT_EQ(ReportLine(sub_io), "Path not found in module SUB-IO   at address " + segment + ":0007");
}

TEST(CodeLocationTest, IdentifiesTheCallSite) {
  // The offsets are compared with the lines of the next two statements, so these three must stay
  // on consecutive lines.
  const unsigned line = __LINE__ + 1;
  const FatalError here(error::kDeviceIo);
  const FatalError next(error::kDeviceIo);
  EXPECT_EQ(here.location().offset, line);
  EXPECT_EQ(next.location().offset, line + 1);
  EXPECT_EQ(here.location().segment, next.location().segment);
}

// Directories do not count, with either an absolute or a relative path, so a report shows the same
// address wherever the sources were built.
TEST(CodeLocationTest, SegmentComesFromTheFileBaseName) {
  const auto segment = [](const char* file) {
    return FatalError(error::kDeviceIo, Module::kVarnock, SourceLocation::current(file, 1))
        .location()
        .segment;
  };
  EXPECT_EQ(segment("/build/a/src/config/probe.cc"), segment("other/tree/probe.cc"));
  EXPECT_EQ(segment("probe.cc"), segment("/x/probe.cc"));
  EXPECT_NE(segment("probe.cc"), segment("config.cc"));
}

// Logs the back end calls the report makes, in order.
class ReportBackend : public ScriptedBackend {
 public:
  void Flush() override { log += "flush;"; }
  KeyValue WaitKey() override {
    // Logged before the call goes on, so that a wait which ends in an exception still appears in
    // the log.
    log += "wait;";
    return ScriptedBackend::WaitKey();
  }
  void DiscardKeys() override {
    log += "discard;";
    ScriptedBackend::DiscardKeys();
    // Queued after the discard, or these keys would be thrown away with those typed earlier.
    Type(late_keys);  // typed during the wait
  }
  void ReportPause() override { log += "pause;"; }

  std::string log;
  std::string late_keys;
};

class ReportFatalTest : public ::testing::Test {
 protected:
  ReportBackend backend_;
  Console console_{backend_};

  std::string Row(int row) const { return console_.screen().RowText(row); }
};

// The cursor stands behind "Please wait ", so a line end must come before the report. The 12
// characters of "typed before" are discarded and must not answer the prompt; of "kl" the k answers
// it and the l stays queued.
TEST_F(ReportFatalTest, InteractiveWaitsForAKeyAfterDiscarding) {
  backend_.interactive = true;
  backend_.Type("typed before");
  backend_.late_keys = "kl";
  console_.PrintText("Please wait ");
  const FatalError error(error::kPathNotFound);
  EXPECT_EQ(console_.ReportFatal(error), error::kPathNotFound);
  EXPECT_EQ(Row(1), "Please wait");
  EXPECT_EQ(Row(2), ReportLine(error));
  EXPECT_EQ(Row(3), "");
  EXPECT_EQ(Row(4), "Hit any key to return to system");
  EXPECT_EQ(Row(5), "");
  EXPECT_EQ(console_.screen().row(), 5);
  EXPECT_EQ(console_.screen().column(), 1);
  EXPECT_EQ(backend_.log, "pause;discard;wait;flush;");
  EXPECT_EQ(backend_.discarded, 12);
  EXPECT_EQ(backend_.keys_left(), 1u);  // exactly one key taken
}

// No late keys are set, so the wait finds the input at its end. ReportFatal must still return the
// first error's number and finish the row, not let a second error escape.
TEST_F(ReportFatalTest, InteractiveSurvivesInputEndingInItsWait) {
  backend_.interactive = true;
  EXPECT_EQ(console_.ReportFatal(FatalError(error::kInputPastEnd)), error::kInputPastEnd);
  EXPECT_EQ(Row(4), "Hit any key to return to system");
  EXPECT_EQ(console_.screen().row(), 5);
  EXPECT_EQ(backend_.log, "pause;discard;wait;flush;");
}

// Without a user there is no pause, no discard and no prompt, so the queued x is still there. The
// blank row 1 shows that the line end before the report comes even when the cursor is already at
// the start of a row.
TEST_F(ReportFatalTest, NotInteractiveLeavesOutTheKeyWait) {
  backend_.Type("x");
  const FatalError error(error::kOverflow, Module::kSubIo);
  EXPECT_EQ(console_.ReportFatal(error), error::kOverflow);
  EXPECT_EQ(Row(1), "");
  EXPECT_EQ(Row(2), ReportLine(error));
  EXPECT_EQ(Row(3), "");
  EXPECT_EQ(console_.screen().row(), 3);
  EXPECT_EQ(backend_.log, "flush;");
  EXPECT_EQ(backend_.keys_left(), 1u);
}

TEST_F(ReportFatalTest, ReportAtBottomScrollsTextAreaOnly) {
  // Puts "top" on row 1 and "bottom" on rows 2 to 24 with the cursor still on row 24. The line
  // ends before and after the report then scroll twice, which leaves the report on row 23.
  for (int i = 1; i <= 24; ++i) console_.PrintText(i == 1 ? "top" : "\nbottom");
  const FatalError error(error::kDiskFull);
  console_.ReportFatal(error);
  EXPECT_EQ(Row(22), "bottom");
  EXPECT_EQ(Row(23), ReportLine(error));
  EXPECT_EQ(Row(24), "");
  EXPECT_EQ(Row(25), "");
}

}  // namespace
}  // namespace varnock
