/*
 * Checks how a console reports a fatal error, using a scripted back end that records calls in one
 * log string, so a single comparison proves both which calls ran and their order. Each test sets
 * the input and screen up first, calls ReportFatal, then reads the screen rows. With interactive
 * set, the report pauses, drops pending keys, waits for one and flushes; otherwise it only
 * flushes.
 */
#include "console/console.h"

#include <gtest/gtest.h>

#include <string>

#include "base/fatal_error.h"
#include "support/scripted_backend.h"

namespace varnock {
namespace {

// Logs the back end calls the report makes, in order.
class ReportBackend : public ScriptedBackend {
 public:
  void Flush() override { log += "flush;"; }
  KeyValue WaitKey() override {
    // Logged before the base call, so the wait is recorded even if that call throws.
    log += "wait;";
    return ScriptedBackend::WaitKey();
  }
  void DiscardKeys() override {
    log += "discard;";
    ScriptedBackend::DiscardKeys();
    // Must follow the base discard, or these keys would be dropped with the earlier ones.
    Type(late_keys);  // typed during the wait
  }
  void ReportPause() override { log += "pause;"; }

  std::string log;
  std::string late_keys;
};

class ReportFatalTest : public ::testing::Test {
 protected:
  ReportBackend backend_;
  // Declared after backend_, because members are built in order and this one is initialised from
  // it.
  Console console_{backend_};

  std::string Row(int row) const { return console_.screen().RowText(row); }
};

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
  // "typed before" is 12 characters; the two late keys are not counted.
  EXPECT_EQ(backend_.discarded, 12);
  EXPECT_EQ(backend_.keys_left(), 1u);  // exactly one key taken
}

TEST_F(ReportFatalTest, InteractiveSurvivesInputEndingInItsWait) {
  backend_.interactive = true;
  EXPECT_EQ(console_.ReportFatal(FatalError(error::kInputPastEnd)), error::kInputPastEnd);
  EXPECT_EQ(Row(4), "Hit any key to return to system");
  EXPECT_EQ(console_.screen().row(), 5);
  EXPECT_EQ(backend_.log, "pause;discard;wait;flush;");
}

TEST_F(ReportFatalTest, NotInteractiveLeavesOutTheKeyWait) {
  backend_.Type("x");
  const FatalError error(error::kOverflow, Module::kSubIo);
  EXPECT_EQ(console_.ReportFatal(error), error::kOverflow);
  // Nothing was printed beforehand, yet the report still starts on row 2.
  EXPECT_EQ(Row(1), "");
  EXPECT_EQ(Row(2), ReportLine(error));
  EXPECT_EQ(Row(3), "");
  EXPECT_EQ(console_.screen().row(), 3);
  EXPECT_EQ(backend_.log, "flush;");
  EXPECT_EQ(backend_.keys_left(), 1u);
}

// The detail a command prints after the message ("locked by another
// process") is shown on the line below the report line.
TEST_F(ReportFatalTest, TheErrorsDetailStandsBelowTheReportLine) {
  backend_.interactive = true;
  FatalError error(error::kPermissionDenied);
  error.set_detail("locked by another process for more than 5 seconds");
  EXPECT_EQ(console_.ReportFatal(error), error::kPermissionDenied);
  EXPECT_EQ(Row(2), ReportLine(error));
  // The detail takes row 3, moving the blank row and the prompt down one.
  EXPECT_EQ(Row(3), "locked by another process for more than 5 seconds");
  EXPECT_EQ(Row(4), "");
  EXPECT_EQ(Row(5), "Hit any key to return to system");
}

TEST_F(ReportFatalTest, ReportAtBottomScrollsTextAreaOnly) {
  // Fills rows 1 to 24 without a final newline; the report then scrolls twice, taking the last
  // "bottom" from row 24 to 22.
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
