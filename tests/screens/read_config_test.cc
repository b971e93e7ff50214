/*
 * Tests how ReadConfig finds and reads the configuration file, and how ShowConfigNotice draws its
 * notice and waits. The fixture joins a Console to a ScriptedBackend, points VCFG or the current
 * directory at a fresh TempDir, then compares the returned Config, the directory's entries and the
 * screen text with what is expected. A case whose notice should return queues a key before the
 * call, since a wait on an empty script throws FatalError.
 */
#include "screens/read_config.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/fatal_error.h"
#include "console/console.h"
#include "support/config_values.h"
#include "support/scripted_backend.h"
#include "support/temp_dir.h"

namespace varnock {
namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kNotice = {
    "You have not yet installed the environment label for the configuration! ",
    "(This is, if your configuration file is not in the current directory!)",
    "",
    "If the configuration file is in the current DIR, you won't have to do   ",
    "this!",
    "",
    "If you are running the program you will need to do the following : ",
    "(Possibly in your AUTOEXEC.BAT file.)",
    "To do so, type SET VCFG=?:\\???\\???????.CFG , where the question marks   ",
    "are the drive and directory where the VARNOCK.CFG type file is.",
    "Afterwards, add 'SET VCFG=?:\\???\\???????.CFG' to your AUTOEXEC.BAT file!",
    "",
    "If the configuration file is not found, (now or again), Varnock will run",
    "by it's defaults until you either copy VARNOCK.CFG to Varnock's",
    "directory, or, if you run it through a path, set the VCFG environment",
    "label.",
    "-=- Hit Any Key to Continue -=-",
};

// The screen with the notice on rows 1 to 17 (as ScreenText gives it).
std::string NoticeScreen() {
  std::string text;
  for (int row = 1; row <= kRows; ++row) {
    if (row > 1) text += '\n';
    if (row <= static_cast<int>(kNotice.size())) {
      const std::string& line = kNotice[row - 1];
      // ScreenText drops trailing blanks, so the padding in kNotice must go too. For an empty line
      // find_last_not_of gives npos, and npos + 1 wraps to 0, which leaves the row empty.
      text += line.substr(0, line.find_last_not_of(' ') + 1);
    }
  }
  return text;
}

// Line breaks stand only between rows, so 25 empty rows make 24 of them.
std::string BlankScreen() { return std::string(kRows - 1, '\n'); }

// Keeps VCFG and the current directory as they were.
class ReadConfigTest : public testing::Test {
 protected:
  ReadConfigTest() : console_(backend_) {
    // Copied at once, because a later setenv may invalidate the pointer from getenv. An unset VCFG
    // stays nullopt, which the destructor tells apart from an empty value.
    if (const char* value = std::getenv("VCFG")) saved_vcfg_ = value;
    saved_cwd_ = fs::current_path();
  }
  ~ReadConfigTest() override {
    if (saved_vcfg_) {
      setenv("VCFG", saved_vcfg_->c_str(), 1);
    } else {
      unsetenv("VCFG");
    }
    // This body runs before dir_ is destroyed, so the process has left the temporary directory by
    // the time it is removed.
    fs::current_path(saved_cwd_);
  }

  Config Read() {
    Config config;
    ReadConfig(console_, config);
    return config;
  }

  // Reads bytes as the file VCFG names.
  Config ReadFile(const std::string& bytes) {
    dir_.Write("VARNOCK.CFG", bytes);
    setenv("VCFG", dir_.Path("VARNOCK.CFG").c_str(), 1);
    return Read();
  }

  // Upper case, so that the probe's upper-case form of a path in it names the
  // same entries.
  TempDir dir_{"VARNOCK-CONFIG-", TempDir::Letters::kUpper};
  ScriptedBackend backend_;
  // Declared after backend_, which its constructor takes, so that the back end is built first and
  // destroyed last.
  Console console_;

 private:
  std::optional<std::string> saved_vcfg_;
  fs::path saved_cwd_;
};

TEST_F(ReadConfigTest, EmptyFileIsDeletedAndTheNoticeShown) {
  backend_.Type("x");
  Config expected = NoFileConfig();
  EXPECT_EQ(ReadFile(""), expected);
  EXPECT_TRUE(dir_.Entries().empty());
  EXPECT_EQ(ScreenText(console_.screen()), NoticeScreen());
  // The notice took the one queued key.
  EXPECT_EQ(backend_.keys_left(), 0u);
}

TEST_F(ReadConfigTest, MissingFileShowsTheNotice) {
  backend_.Type("x");
  setenv("VCFG", dir_.Path("none.cfg").c_str(), 1);
  EXPECT_EQ(Read(), NoFileConfig());
  EXPECT_TRUE(dir_.Entries().empty());
  EXPECT_EQ(ScreenText(console_.screen()), NoticeScreen());
}

TEST_F(ReadConfigTest, VcfgIsTheOnlyPathTried) {
  fs::current_path(dir_.path());
  // A readable file waits in the current directory as bait: falling back to it would give MAXVER 3
  // where the defaults have 2.
  dir_.Write("VARNOCK.CFG", "MAXVER=3\r\n");
  // The second path is the existing file's name plus a blank, so trimming it would find the file.
  for (const std::string& vcfg : {dir_.Path("MISSING.CFG"), dir_.Path("VARNOCK.CFG ")}) {
    backend_.Type("x");
    setenv("VCFG", vcfg.c_str(), 1);  // taken as it is: the trailing blank too
    EXPECT_EQ(Read(), NoFileConfig()) << vcfg;
    EXPECT_EQ(dir_.Entries(), std::vector<std::string>{"VARNOCK.CFG"}) << vcfg;
    EXPECT_EQ(ScreenText(console_.screen()), NoticeScreen()) << vcfg;
  }
}

TEST_F(ReadConfigTest, WithoutVcfgTheFileInTheCurrentDirectoryIsRead) {
  fs::current_path(dir_.path());
  dir_.Write("varnock.cfg", "maxver=3\r\n");
  // An empty VCFG must act like an unset one.
  for (const bool set_empty : {false, true}) {
    if (set_empty) {
      setenv("VCFG", "", 1);
    } else {
      unsetenv("VCFG");
    }
    Config expected = NoFileConfig();
    expected.MAXVER = 3;
    // The file does not name MORE, yet reading one gives 1, where the settings without a file have
    // 0.
    expected.MORE = 1;
    EXPECT_EQ(Read(), expected) << set_empty;
  }
  // No key was queued, so a notice in either round would have thrown at its wait.
  EXPECT_EQ(ScreenText(console_.screen()), BlankScreen());
  EXPECT_EQ(dir_.Entries(), std::vector<std::string>{"varnock.cfg"});
}

TEST(ShowConfigNotice, ShowsTheSeventeenLinesAndTakesOneKey) {
  ScriptedBackend backend;
  Console console(backend);
  // Another colour and some old text go in first, to show that the notice resets the colour and
  // clears the screen.
  console.SetColour(4);
  console.PrintLine("old text");
  backend.Type("ab");
  ShowConfigNotice(console);

  EXPECT_EQ(ScreenText(console.screen()), NoticeScreen());
  EXPECT_EQ(console.screen().colour(), 7);
  EXPECT_EQ(console.screen().at(1, 1).colour, 7);
  EXPECT_EQ(console.screen().row(), 18);
  EXPECT_EQ(console.screen().column(), 1);
  // Of the two keys typed, the second is left for whoever reads next.
  EXPECT_EQ(backend.keys_left(), 1u);
}

TEST(ShowConfigNotice, WaitsForTheKey) {
  ScriptedBackend backend;
  Console console(backend);
  try {
    ShowConfigNotice(console);
    ADD_FAILURE() << "no key wait";
  } catch (const FatalError& error) {
    EXPECT_EQ(error.number(), error::kInputPastEnd);
  }
}

}  // namespace
}  // namespace varnock
