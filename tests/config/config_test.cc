#include "config/config.h"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/console.h"
#include "console/fatal_error.h"
#include "support/scripted_backend.h"
#include "support/temp_dir.h"

namespace varnock {

void PrintTo(const Config& c, std::ostream* os) {
  *os << "{MAXDIR \"" << c.MAXDIR << "\", MAXVER " << c.MAXVER << ", FILECTL \"" << c.FILECTL
      << "\", CONTSPEED " << c.CONTSPEED << ", MORE " << c.MORE << ", COLOUR " << c.COLOUR1
      << ' ' << c.COLOUR2 << ' ' << c.COLOUR3 << ' ' << c.COLOUR4 << ' ' << c.COLOUR5 << ' '
      << c.COLOUR6 << ' ' << c.COLOUR7 << '}';
}

namespace {

namespace fs = std::filesystem;

// The settings without a configuration file.
Config NoFileConfig() {
  Config config;
  config.MAXDIR = "C:\\MAX\\";
  config.MAXVER = 2;
  config.FILECTL = "FILEAREA.CTL";
  config.CONTSPEED = 20000;
  config.MORE = 0;
  config.COLOUR1 = 9;
  config.COLOUR2 = 10;
  config.COLOUR3 = 11;
  config.COLOUR4 = 12;
  config.COLOUR5 = 13;
  config.COLOUR6 = 14;
  config.COLOUR7 = 7;
  return config;
}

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
      text += line.substr(0, line.find_last_not_of(' ') + 1);
    }
  }
  return text;
}

std::string BlankScreen() { return std::string(kRows - 1, '\n'); }

// Keeps VCFG and the current directory as they were.
class ReadConfigTest : public testing::Test {
 protected:
  ReadConfigTest() : console_(backend_) {
    if (const char* value = std::getenv("VCFG")) saved_vcfg_ = value;
    saved_cwd_ = fs::current_path();
  }
  ~ReadConfigTest() override {
    if (saved_vcfg_) {
      setenv("VCFG", saved_vcfg_->c_str(), 1);
    } else {
      unsetenv("VCFG");
    }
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
  Console console_;

 private:
  std::optional<std::string> saved_vcfg_;
  fs::path saved_cwd_;
};

struct FileCase {
  std::string name;
  std::string bytes;
  std::function<void(Config&)> change;  // from NoFileConfig
};

TEST_F(ReadConfigTest, WholeFiles) {
  auto more = [](float value) { return [value](Config& c) { c.MORE = value; }; };
  const std::vector<FileCase> cases = {
      {"only comments", "' Varnock settings\r\n'MAXVER=3\r\n'MORE=Y", [](Config&) {}},
      {"only Ctrl-Z", "\x1a", [](Config&) {}},
      {"every key",
       "MAXDIR=D:\\BBS\\\r\nMAXVER=3\r\nFILECTL=areas.ctl\r\nCONTSPEED=3E4\r\nMORE=N\r\n"
       "COLOUR1=1\r\nCOLOUR2=2\r\nCOLOUR3=3\r\nCOLOUR4=4\r\nCOLOUR5=5\r\nCOLOUR6=6\r\n"
       "COLOUR7=15\r\n",
       [](Config& c) {
         c = {"D:\\BBS\\", 3, "AREAS.CTL", 30000, 0, 1, 2, 3, 4, 5, 6, 15};
       }},
      {"lower case", "maxdir=d:\\bbs\r\nfilectl=Areas.Ctl",
       [](Config& c) {
         c.MAXDIR = "D:\\BBS\\";
         c.FILECTL = "AREAS.CTL";
         c.MORE = 1;
       }},
      {"blank after the equals sign", "MAXDIR= D:\\BBS",
       [](Config& c) {
         c.MAXDIR = " D:\\BBS\\";
         c.MORE = 1;
       }},
      {"MAXDIR= alone", "MAXDIR=D:\\BBS\r\nMAXDIR=\r\n", more(1)},
      {"blank before the equals sign", "MAXDIR =D:\\BBS\r\nMAXVER =3\r\n", more(1)},
      {"indented with blanks and a tab", "   MAXVER=3   \r\n\tCOLOUR1=5\r\n",
       [](Config& c) {
         c.MAXVER = 3;
         c.MORE = 1;
       }},
      {"semicolon and percent are no comments", ";MAXVER=3\r\n%COLOUR1=5\r\n", more(1)},
      {"the last of duplicate keys holds", "COLOUR1=3\r\nFILECTL=A.CTL\r\nCOLOUR1=4\r\nFILECTL=B.CTL",
       [](Config& c) {
         c.COLOUR1 = 4;
         c.FILECTL = "B.CTL";
         c.MORE = 1;
       }},
      {"line feeds alone end lines", "MAXVER=3\nFILECTL=x.ctl\nCOLOUR2=5\n",
       [](Config& c) {
         c.MAXVER = 3;
         c.FILECTL = "X.CTL";
         c.COLOUR2 = 5;
         c.MORE = 1;
       }},
      {"carriage returns alone end lines", "MAXVER=3\rFILECTL=x.ctl\rCOLOUR2=5",
       [](Config& c) {
         c.MAXVER = 3;
         c.FILECTL = "X.CTL";
         c.COLOUR2 = 5;
         c.MORE = 1;
       }},
      {"nothing after Ctrl-Z is read", "MAXVER=3\r\nFILECTL=AB\x1a" "CD\r\nCOLOUR1=5\r\n",
       [](Config& c) {
         c.MAXVER = 3;
         c.FILECTL = "AB";
         c.MORE = 1;
       }},
      {"NUL characters are dropped", std::string("MAX\0VER=3\r\n", 11),
       [](Config& c) {
         c.MAXVER = 3;
         c.MORE = 1;
       }},
      {"MORE=NO", "MORE=NO\r\n", more(0)},
      {"more=n", "more=n", more(0)},
      {"MORE=N before other lines", "MORE=N\r\nMAXVER=3\r\n\r\nnonsense\r\n",
       [](Config& c) { c.MAXVER = 3; }},
      {"MORE=N between comments", "'a\r\nMORE=N\r\n'b\r\n", more(0)},
      {"MORE=YES", "MORE=YES\r\n", more(1)},
      {"MORE= empty", "MORE=\r\n", more(1)},
      {"MORE= with a blank before N", "MORE= N\r\n", more(1)},
      {"the last MORE= decides, Y", "MORE=N\r\nMORE=Y\r\n", more(1)},
      {"the last MORE= decides, N", "MORE=Y\r\nMAXVER=0\r\nMORE=NEVER\r\n'x", more(0)},
      {"no MORE= line but an empty one", "'a\r\n\r\n'b\r\n", more(1)},
  };
  for (const FileCase& c : cases) {
    Config expected = NoFileConfig();
    c.change(expected);
    EXPECT_EQ(ReadFile(c.bytes), expected) << c.name;
  }
  // No case showed the notice.
  EXPECT_EQ(ScreenText(console_.screen()), BlankScreen());
}

TEST_F(ReadConfigTest, NumberTooLargeIsOverflow) {
  for (const std::string bytes :
       {"MAXVER=99999", "COLOUR3=&HFFFFF", "COLOUR1=-32769", "MAXVER=3\r\nCOLOUR7=32768\r\n",
        "CONTSPEED=1E39", "CONTSPEED=1D999", "CONTSPEED=&H100000000"}) {
    try {
      ReadFile(bytes);
      ADD_FAILURE() << bytes;
    } catch (const FatalError& error) {
      EXPECT_EQ(error.number(), error::kOverflow) << bytes;
      EXPECT_EQ(error.module(), Module::kVarnock) << bytes;
    }
  }
}

TEST_F(ReadConfigTest, EmptyFileIsDeletedAndTheNoticeShown) {
  backend_.Type("x");
  Config expected = NoFileConfig();
  EXPECT_EQ(ReadFile(""), expected);
  EXPECT_TRUE(dir_.Entries().empty());
  EXPECT_EQ(ScreenText(console_.screen()), NoticeScreen());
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
  dir_.Write("VARNOCK.CFG", "MAXVER=3\r\n");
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
  for (const bool set_empty : {false, true}) {
    if (set_empty) {
      setenv("VCFG", "", 1);
    } else {
      unsetenv("VCFG");
    }
    Config expected = NoFileConfig();
    expected.MAXVER = 3;
    expected.MORE = 1;
    EXPECT_EQ(Read(), expected) << set_empty;
  }
  EXPECT_EQ(ScreenText(console_.screen()), BlankScreen());
  EXPECT_EQ(dir_.Entries(), std::vector<std::string>{"varnock.cfg"});
}

TEST(ShowConfigNotice, ShowsTheSeventeenLinesAndTakesOneKey) {
  ScriptedBackend backend;
  Console console(backend);
  console.SetColour(4);
  console.PrintLine("old text");
  backend.Type("ab");
  ShowConfigNotice(console);

  EXPECT_EQ(ScreenText(console.screen()), NoticeScreen());
  EXPECT_EQ(console.screen().colour(), 7);
  EXPECT_EQ(console.screen().at(1, 1).colour, 7);
  EXPECT_EQ(console.screen().row(), 18);
  EXPECT_EQ(console.screen().column(), 1);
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

struct LineCase {
  std::string line;
  std::function<void(Config&)> change;  // from NoFileConfig with MORE 1
};

// One line, then the bounds step.
TEST(ApplyConfigLine, ValuesAndTheirBounds) {
  auto maxver = [](int16_t v) { return [v](Config& c) { c.MAXVER = v; }; };
  auto speed = [](float v) { return [v](Config& c) { c.CONTSPEED = v; }; };
  auto colour1 = [](int16_t v) { return [v](Config& c) { c.COLOUR1 = v; }; };
  auto unchanged = [](Config&) {};
  const std::vector<LineCase> cases = {
      {"MAXVER=3", maxver(3)},
      {"MAXVER=3.4", maxver(3)},
      {"MAXVER=2.5", maxver(2)},
      {"MAXVER=3.5", unchanged},
      {"MAXVER=4", unchanged},
      {"MAXVER=1", unchanged},
      {"MAXVER=0", unchanged},
      {"MAXVER=", unchanged},
      {"MAXVER=three", unchanged},
      {"MAXVER=&H3", maxver(3)},
      {"CONTSPEED=999", unchanged},
      {"CONTSPEED=50001", unchanged},
      {"CONTSPEED=1000", speed(1000)},
      {"CONTSPEED=50000", speed(50000)},
      {"CONTSPEED=3E4", speed(30000)},
      {"CONTSPEED=1500.5", speed(1500.5f)},
      {"CONTSPEED=30,000", unchanged},
      {"CONTSPEED=25 000", speed(25000)},
      {"CONTSPEED=-5000", unchanged},
      {"COLOUR1=0", unchanged},
      {"COLOUR1=16", unchanged},
      {"COLOUR1=15", colour1(15)},
      {"COLOUR1=14.5", colour1(14)},
      {"COLOUR1=15.5", unchanged},
      {"COLOUR1=&HF", colour1(15)},
      {"COLOUR1=&17", colour1(15)},
      {"COLOUR1=1 5", colour1(15)},
      {"COLOUR1=&HFFFF", unchanged},
      {"COLOUR1=32767", unchanged},
      {"colour1=-1", unchanged},
      {"COLOUR4=0", unchanged},
      {"COLOUR7=1", [](Config& c) { c.COLOUR7 = 1; }},
      {"COLOUR5=3", [](Config& c) { c.COLOUR5 = 3; }},
      {"FILECTL=", unchanged},
      {"FILECTL=\tAREAS.CTL\t", [](Config& c) { c.FILECTL = "\tAREAS.CTL\t"; }},
      {"MAXDIR=/var/max", [](Config& c) { c.MAXDIR = "/VAR/MAX\\"; }},
      {"MAXDIR=\\", [](Config& c) { c.MAXDIR = "\\"; }},
  };
  for (const LineCase& c : cases) {
    Config config;
    ConfigLineState state;
    ApplyConfigLine(c.line, config, state);
    ApplyBounds(config);
    Config expected = NoFileConfig();
    expected.MORE = 1;
    c.change(expected);
    EXPECT_EQ(config, expected) << c.line;
  }
}

TEST(ApplyBounds, ReplacesWhatIsOutOfRange) {
  Config config;
  config.MAXDIR = "D:\\BBS";
  config.MAXVER = -3;
  config.CONTSPEED = std::numeric_limits<float>::quiet_NaN();
  config.MORE = 0.5;
  config.COLOUR2 = -32768;
  config.COLOUR6 = 32767;
  ApplyBounds(config);
  Config expected = NoFileConfig();
  expected.MAXDIR = "D:\\BBS\\";
  expected.MORE = 1;
  EXPECT_EQ(config, expected);
}

}  // namespace
}  // namespace varnock
