// Runs that go wrong from outside: a signal or a hang-up at each stage of
// the program, a file system that fills up, a control file that vanishes
// and a configuration file replaced behind the program's back.
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <vector>

#include "bbs_fixture.h"
#include "harness/session.h"
#include "harness/virtual_terminal.h"
#include "pty/bbs_directory.h"
#include "pty/pty_process.h"

namespace varnock::e2e {
namespace {

constexpr std::string_view kControlFile = "FILEAREA.CTL";
constexpr std::string_view kFirstPrompt = "Enter An Area Number (Name)       : ?";
constexpr std::string_view kQuestion = "Is this correct ? (Y or N)";
constexpr std::string_view kPleaseWait = "Please wait ........";
constexpr std::string_view kAllDone = "All Done!!!!";
constexpr std::string_view kHitAnyKey = "Hit any key to return to system";
constexpr std::string_view kPressAnyKey = "--- Press Any Key To Continue ---";

// The five answers A to E, as dialect 2 appends them to a CR LF file.
constexpr std::string_view kAnswers = "A\rB\rC\rD\rE\r";
constexpr std::string_view kBlockOfAnswers =
    "\r\n\r\nArea A\r\n        FileAccess      B\r\n\r\n        FileInfo        C\r\n"
    "        Download        D\r\n        Upload          E\r\nEnd Area\r\n";
// The same answers in dialect 3.
constexpr std::string_view kBlockOfAnswersV3 =
    "\r\n\r\nFileArea A\r\n        ACS             B\r\n\r\n        Desc            C\r\n"
    "        Download        D\r\n        Upload          E\r\nEnd FileArea\r\n";

std::regex ReportLine(std::string_view message) {
  return std::regex(std::string(message) +
                    " in module VARNOCK  at address [0-9A-F]{4}:[0-9A-F]{4}");
}

// The first row, counted from 1, that holds text; 0 when none does.
int RowShowing(const VirtualTerminal& terminal, std::string_view text) {
  for (int row = 1; row <= terminal.rows(); ++row) {
    if (terminal.RowText(row).find(text) != std::string::npos) return row;
  }
  return 0;
}

bool WaitForShown(TerminalSession& session, std::string_view text) {
  return session.WaitUntil([&] { return RowShowing(session.terminal(), text) > 0; });
}

// A control file of count areas with CR LF line ends.
std::string AreasFile(int count) {
  std::vector<std::string> lines = {"% File areas of the test BBS"};
  for (int area = 1; area <= count; ++area) {
    const std::string name = std::to_string(area);
    lines.insert(lines.end(),
                 {"", "Area " + name, "    FileAccess Normal", "    FileInfo Files of area " + name,
                  "    Download D:\\FILES\\A" + name + "\\",
                  "    Upload D:\\FILES\\A" + name + "\\", "End Area"});
  }
  return DosLines(lines);
}

// From the menu to the confirmation question with the answers A to E.
void AnswerTheDialogue(TerminalSession& session) {
  session.Type("1");
  ASSERT_TRUE(WaitForShown(session, kFirstPrompt)) << session.Dump();
  session.Type(kAnswers);
  ASSERT_TRUE(WaitForShown(session, kQuestion)) << session.Dump();
}

// --- A signal or a hang-up at each stage. ---

enum class Ending { kSigterm, kSighup, kHangUp };
// kWrite: the moment "Y" is typed; kWriteUnderWay: the moment the control
// file has grown.
enum class Moment { kMenu, kLineInput, kScroll, kWrite, kWriteUnderWay };

bool IsWrite(Moment moment) { return moment == Moment::kWrite || moment == Moment::kWriteUnderWay; }

std::string NameOf(Ending ending) {
  switch (ending) {
    case Ending::kSigterm:
      return "Sigterm";
    case Ending::kSighup:
      return "Sighup";
    case Ending::kHangUp:
      break;
  }
  return "HangUp";
}

std::string NameOf(Moment moment) {
  switch (moment) {
    case Moment::kMenu:
      return "AtTheMenu";
    case Moment::kLineInput:
      return "InALineInput";
    case Moment::kScroll:
      return "DuringTheScroll";
    case Moment::kWrite:
      return "AsTheWriteIsConfirmed";
    case Moment::kWriteUnderWay:
      break;
  }
  return "WhileTheWriteIsUnderWay";
}

class FaultRun : public BbsTest, public ::testing::WithParamInterface<std::tuple<Ending, Moment>> {
 protected:
  void SetUp() override {
    // Slowest continuous scroll, so the listing is still going when it ends.
    bbs_.WriteConfig({"CONTSPEED=50000", "MORE=N"});
    before_ = AreasFile(100);
    bbs_.WriteFile(kControlFile, before_);
  }

  void Reach(TerminalSession& session, Moment moment) const {
    switch (moment) {
      case Moment::kMenu:
        return;
      case Moment::kLineInput:
        session.Type("1");
        ASSERT_TRUE(WaitForShown(session, kFirstPrompt)) << session.Dump();
        session.Type("Uplo");
        ASSERT_TRUE(WaitForShown(session, std::string(kFirstPrompt) + " Uplo")) << session.Dump();
        return;
      case Moment::kScroll:
        session.Type("2");
        ASSERT_TRUE(WaitForShown(session, "FileInfo Files of area 2")) << session.Dump();
        return;
      case Moment::kWrite:
        ASSERT_NO_FATAL_FAILURE(AnswerTheDialogue(session));
        session.Type("Y");  // the signal follows at once, before or during the write
        return;
      case Moment::kWriteUnderWay:
        ASSERT_NO_FATAL_FAILURE(AnswerTheDialogue(session));
        session.Type("Y");
        ASSERT_TRUE(WaitForGrowth(session)) << "no block written\n" << session.Dump();
        return;
    }
  }

  // Looks at the control file's size without pause, so that the signal
  // lands while the block is being flushed and closed.
  bool WaitForGrowth(TerminalSession& session) const {
    const auto end = std::chrono::steady_clock::now() + kDeadline;
    const std::string path = bbs_.PathOf(kControlFile);
    while (std::chrono::steady_clock::now() < end) {
      std::error_code error;
      if (std::filesystem::file_size(path, error) != before_.size() && !error) return true;
      if (session.process().WaitExit(milliseconds(0))) return false;
      std::this_thread::yield();
    }
    return false;
  }

  static void End(TerminalSession& session, Ending ending) {
    switch (ending) {
      case Ending::kSigterm:
        session.process().Kill(SIGTERM);
        return;
      case Ending::kSighup:
        session.process().Kill(SIGHUP);
        return;
      case Ending::kHangUp:
        session.process().CloseMaster();
        return;
    }
  }

  static void ExpectEndedBy(const ExitStatus& status, Ending ending) {
    if (ending == Ending::kHangUp) {
      // The kernel's SIGHUP, or the end of input noticed first.
      const bool by_signal = !status.exited && status.signal == SIGHUP;
      const bool by_report = status.exited && status.code == 62;
      EXPECT_TRUE(by_signal || by_report) << "exit " << status.code << " signal " << status.signal;
      return;
    }
    const int expected = ending == Ending::kSigterm ? SIGTERM : SIGHUP;
    EXPECT_FALSE(status.exited) << "exit " << status.code;
    EXPECT_EQ(status.signal, expected);
  }

  static void ExpectTerminalRestored(TerminalSession& session) {
    std::optional<termios> after = session.process().CurrentTermios();
    ASSERT_TRUE(after);
    EXPECT_TRUE(SameSettings(session.process().initial_termios(), *after))
        << "the terminal is left in the program's mode";
    EXPECT_TRUE(session.terminal().cursor_visible()) << "the cursor is left hidden";
  }

  // Untouched, or (only where a write was under way) with the whole block.
  void ExpectControlFileWhole(Moment moment) const {
    const std::string after = bbs_.ReadFile(kControlFile);
    if (IsWrite(moment) && after == before_ + std::string(kBlockOfAnswers)) return;
    EXPECT_TRUE(after == before_) << "control file of " << after.size() << " bytes, was "
                                  << before_.size();
  }

  std::string before_;
};

TEST_P(FaultRun, EndsPromptlyLeavingTerminalAndControlFileWhole) {
  const auto [ending, moment] = GetParam();
  TerminalSession session(Options());
  ASSERT_TRUE(session.WaitForMainMenu()) << session.Dump();
  ASSERT_NO_FATAL_FAILURE(Reach(session, moment));
  End(session, ending);
  std::optional<ExitStatus> status = session.WaitExit();
  ASSERT_TRUE(status) << "still running after the deadline\n" << session.Dump();
  ExpectEndedBy(*status, ending);
  if (ending != Ending::kHangUp) ExpectTerminalRestored(session);
  ExpectControlFileWhole(moment);
}

INSTANTIATE_TEST_SUITE_P(
    FaultAtEveryStage, FaultRun,
    ::testing::Combine(::testing::Values(Ending::kSigterm, Ending::kSighup, Ending::kHangUp),
                       ::testing::Values(Moment::kMenu, Moment::kLineInput, Moment::kScroll,
                                         Moment::kWrite, Moment::kWriteUnderWay)),
    [](const ::testing::TestParamInfo<FaultRun::ParamType>& stage) {
      return NameOf(std::get<0>(stage.param)) + NameOf(std::get<1>(stage.param));
    });

// --- Files that change under the program. ---

// A control file of exactly size bytes, CR LF lines.
std::string ControlFileOfSize(size_t size) {
  std::string text = DosLines({"Area 1", "    FileAccess Normal", "End Area"});
  while (text.size() + 43 <= size) text += "% " + std::string(36, '-') + "\r\n";
  text += "%" + std::string(size - text.size() - 3, '=') + "\r\n";
  return text;
}

TEST(FaultFiles, FullFileSystemLeavesTheControlFileAsItWas) {
  constexpr size_t kLimitBlocks = 2;  // ulimit -f counts 512-byte blocks
  BbsDirectory bbs;
  const std::string before = ControlFileOfSize(kLimitBlocks * 512 - 24);  // room for 24 bytes
  bbs.WriteFile(kControlFile, before);
  const std::string start =
      "ulimit -f " + std::to_string(kLimitBlocks) + " && exec '" VARNOCK_BINARY "'";
  TerminalSession session(bbs.Options("/bin/sh", {"-c", start}));
  ASSERT_TRUE(session.WaitForMainMenu()) << session.Dump();
  ASSERT_NO_FATAL_FAILURE(AnswerTheDialogue(session));
  session.Type("Y");
  ASSERT_TRUE(WaitForShown(session, kHitAnyKey)) << session.Dump();

  const VirtualTerminal& terminal = session.terminal();
  const int wait_row = RowShowing(terminal, kPleaseWait);
  ASSERT_GT(wait_row, 0) << session.Dump();
  EXPECT_EQ(terminal.RowText(wait_row + 1), "") << session.Dump();
  EXPECT_TRUE(std::regex_match(terminal.RowText(wait_row + 2), ReportLine("Disk full")))
      << session.Dump();
  EXPECT_EQ(RowShowing(terminal, kAllDone), 0);
  std::optional<ExitStatus> status = AnswerReport(session);
  ASSERT_TRUE(status) << session.Dump();
  EXPECT_TRUE(status->exited) << "signal " << status->signal;
  EXPECT_EQ(status->code, 61);
  EXPECT_TRUE(bbs.ReadFile(kControlFile) == before) << "the control file was changed";
}

TEST(FaultFiles, ControlFileGoneBeforeTheListingIsNotFound) {
  BbsDirectory bbs;
  bbs.WriteFile(kControlFile, AreasFile(2));
  TerminalSession session(bbs.Options(VARNOCK_BINARY));
  ASSERT_TRUE(session.WaitForMainMenu()) << session.Dump();
  bbs.Remove(kControlFile);
  session.Type("2");
  ASSERT_TRUE(session.WaitForText(10, kHitAnyKey)) << session.Dump();
  EXPECT_TRUE(std::regex_match(session.terminal().RowText(8), ReportLine("File not found")))
      << session.Dump();
  EXPECT_EQ(session.terminal().RowText(9), "");
  std::optional<ExitStatus> status = AnswerReport(session);
  ASSERT_TRUE(status) << session.Dump();
  EXPECT_TRUE(status->exited) << "signal " << status->signal;
  EXPECT_EQ(status->code, 53);
  EXPECT_FALSE(bbs.Exists(kControlFile));
}

// --- A configuration file replaced while the program runs. ---

constexpr std::string_view kMainFirstLine = "% main control file";
constexpr std::string_view kOtherFirstLine = "% other control file";

// Replaces VARNOCK.CFG by a new file (a new inode, as an editor saves it).
void ReplaceConfig(const BbsDirectory& bbs, const std::vector<std::string>& lines) {
  bbs.WriteFile("VARNOCK.NEW", DosLines(lines));
  std::filesystem::rename(bbs.PathOf("VARNOCK.NEW"), bbs.PathOf("VARNOCK.CFG"));
}

// Lists the control file and tells whether its screen showed text.
bool ListingShows(TerminalSession& session, std::string_view text) {
  session.Type("2");
  EXPECT_TRUE(WaitForShown(session, kPressAnyKey)) << session.Dump();
  const bool shown = RowShowing(session.terminal(), text) > 0;
  session.Type("x");
  EXPECT_TRUE(session.WaitForMainMenu()) << session.Dump();
  return shown;
}

void AddTheArea(TerminalSession& session) {
  ASSERT_NO_FATAL_FAILURE(AnswerTheDialogue(session));
  // "All Done" stands only a moment before the menu: looked for in what was
  // sent, since a slow test may read it and the menu at once.
  const int done_before = CountOf(session.output(), kAllDone);
  session.Type("Y");
  ASSERT_TRUE(session.WaitUntil([&] { return CountOf(session.output(), kAllDone) > done_before; }))
      << session.Dump();
  ASSERT_TRUE(session.WaitForMainMenu()) << session.Dump();
}

TEST(FaultFiles, ReplacedConfigurationHoldsFromTheNextAddedArea) {
  BbsDirectory bbs;  // MAXVER=2, FILECTL=FILEAREA.CTL, paging
  const std::string main_before = DosLines({std::string(kMainFirstLine), "Area 1", "End Area"});
  const std::string other_before =
      DosLines({std::string(kOtherFirstLine), "FileArea 9", "End FileArea"});
  bbs.WriteFile(kControlFile, main_before);
  bbs.WriteFile("OTHER.CTL", other_before);
  TerminalSession session(bbs.Options(VARNOCK_BINARY));
  ASSERT_TRUE(session.WaitForMainMenu()) << session.Dump();
  ReplaceConfig(bbs, {"MAXDIR=" + bbs.MaxDir(), "MAXVER=3", "FILECTL=OTHER.CTL", "MORE=Y"});

  // A listing reads no settings: the old control file still.
  EXPECT_TRUE(ListingShows(session, kMainFirstLine));
  // The add writes with the settings of its cycle, then the cycle starts over.
  ASSERT_NO_FATAL_FAILURE(AddTheArea(session));
  EXPECT_TRUE(bbs.ReadFile(kControlFile) == main_before + std::string(kBlockOfAnswers))
      << bbs.ReadFile(kControlFile);
  EXPECT_EQ(bbs.ReadFile("OTHER.CTL"), other_before);

  // From here on the new file, with its control file and dialect.
  EXPECT_TRUE(ListingShows(session, kOtherFirstLine));
  ASSERT_NO_FATAL_FAILURE(AddTheArea(session));
  EXPECT_TRUE(bbs.ReadFile("OTHER.CTL") == other_before + std::string(kBlockOfAnswersV3))
      << bbs.ReadFile("OTHER.CTL");
  EXPECT_EQ(bbs.ReadFile(kControlFile), main_before + std::string(kBlockOfAnswers));

  session.Type("3");
  std::optional<ExitStatus> status = session.WaitExit();
  ASSERT_TRUE(status) << session.Dump();
  EXPECT_EQ(status->code, 0);
}

}  // namespace
}  // namespace varnock::e2e
