/*
 * Checks how a configuration becomes a Config, once from whole files through LoadConfig and once
 * from single lines through ApplyConfigLine followed by ApplyBounds. Each table row carries a
 * function that turns the settings of NoFileConfig into the expected ones, and whole Config values
 * are compared, so a setting changed by mistake fails the row too. Numbers that do not fit their
 * type must throw, while those that fit but lie outside a setting's bounds must give way to the
 * default.
 */
#include "config/config.h"

#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/fatal_error.h"
#include "support/config_values.h"
#include "support/temp_dir.h"

namespace varnock {
namespace {

// Each test gets its own fixture and so its own directory, but the rows within one test share it,
// and every Load writes the same file name again.
class LoadConfigTest : public testing::Test {
 protected:
  // Loads bytes as the configuration file; whether it was usable, and the
  // settings.
  std::pair<bool, Config> Load(const std::string& bytes) {
    dir_.Write("VARNOCK.CFG", bytes);
    Config config;
    const bool usable = LoadConfig(dir_.Path("VARNOCK.CFG"), config);
    return {usable, config};
  }

  // Upper case, so that the probe's upper-case form of a path in it names the
  // same entries.
  TempDir dir_{"VARNOCK-CONFIG-", TempDir::Letters::kUpper};
};

struct FileCase {
  std::string name;
  std::string bytes;
  std::function<void(Config&)> change;  // from NoFileConfig
};

TEST_F(LoadConfigTest, WholeFiles) {
  // The inner lambda holds value by copy because it is called long after more has returned.
  auto more = [](float value) { return [value](Config& c) { c.MORE = value; }; };
  // MORE follows two rules in these rows. The last MORE= line decides, giving 0 only if N comes
  // directly after the equals sign, so NEVER gives 0 and " N" gives 1. Without such a line, a file
  // of nothing but comments keeps the value of NoFileConfig, and one other line, even an empty
  // one, makes it 1.
  const std::vector<FileCase> cases = {
      {"only comments", "' Varnock settings\r\n'MAXVER=3\r\n'MORE=Y", [](Config&) {}},
      {"only Ctrl-Z", "\x1a", [](Config&) {}},
      {"every key",
       "MAXDIR=D:\\BBS\\\r\nMAXVER=3\r\nFILECTL=areas.ctl\r\nCONTSPEED=3E4\r\nMORE=N\r\n"
       "COLOUR1=1\r\nCOLOUR2=2\r\nCOLOUR3=3\r\nCOLOUR4=4\r\nCOLOUR5=5\r\nCOLOUR6=6\r\n"
       "COLOUR7=15\r\nMSGCTL=echo.ctl\r\n",
       [](Config& c) {
         // The braces fill Config in the order of its fields, so adding or moving a field there
         // means changing this list.
         c = {"D:\\BBS\\", 3, "AREAS.CTL", 30000, 0, 1, 2, 3, 4, 5, 6, 15, "ECHO.CTL"};
       }},
      {"lower case", "maxdir=d:\\bbs\r\nfilectl=Areas.Ctl",
       [](Config& c) {
         // The value is put in upper case and gets a closing backslash; a value that already ends
         // in one, as in the row before, gets no second.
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
         // Blanks before a key are skipped but a tab is not, so the COLOUR1 line is expected to
         // set nothing.
         c.MAXVER = 3;
         c.MORE = 1;
       }},
      {"semicolon and percent are no comments", ";MAXVER=3\r\n%COLOUR1=5\r\n", more(1)},
      {"the last of duplicate keys holds",
       "COLOUR1=3\r\nFILECTL=A.CTL\r\nCOLOUR1=4\r\nFILECTL=B.CTL",
       [](Config& c) {
         // An empty last value counts as well: in the "MAXDIR= alone" row it undoes the directory
         // set before it.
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
      {"nothing after Ctrl-Z is read",
       "MAXVER=3\r\nFILECTL=AB\x1a"
       "CD\r\nCOLOUR1=5\r\n",
       [](Config& c) {
         // Ctrl-Z ends the text in the middle of a line, and the part before it still applies. The
         // literal is split there because C and D are hexadecimal digits and would be read as part
         // of the escape.
         c.MAXVER = 3;
         c.FILECTL = "AB";
         c.MORE = 1;
       }},
      {"NUL characters are dropped", std::string("MAX\0VER=3\r\n", 11),
       [](Config& c) {
         // The explicit length of 11 keeps the bytes after the NUL, where a plain literal would
         // end at "MAX".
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
    const auto [usable, config] = Load(c.bytes);
    EXPECT_TRUE(usable) << c.name;
    EXPECT_EQ(config, expected) << c.name;
  }
}

TEST_F(LoadConfigTest, NumberTooLargeIsOverflow) {
  // The limits come from the types: 16 bits for MAXVER and the colours, single precision for
  // CONTSPEED, and 32 bits for a hexadecimal number, which &H100000000 passes by one.
  for (const std::string bytes :
       {"MAXVER=99999", "COLOUR3=&HFFFFF", "COLOUR1=-32769", "MAXVER=3\r\nCOLOUR7=32768\r\n",
        "CONTSPEED=1E39", "CONTSPEED=1D999", "CONTSPEED=&H100000000"}) {
    try {
      Load(bytes);
      ADD_FAILURE() << bytes;
    } catch (const FatalError& error) {
      EXPECT_EQ(error.number(), error::kOverflow) << bytes;
      EXPECT_EQ(error.module(), Module::kVarnock) << bytes;
    }
  }
}

TEST_F(LoadConfigTest, AnEmptyOrMissingFileIsNotUsableAndLeavesNoFile) {
  const auto [usable, config] = Load("");
  EXPECT_FALSE(usable);
  EXPECT_EQ(config, NoFileConfig());
  // Load did write a file, so an empty directory means that LoadConfig has removed it.
  EXPECT_TRUE(dir_.Entries().empty());

  Config missing;
  EXPECT_FALSE(LoadConfig(dir_.Path("NONE.CFG"), missing));
  EXPECT_EQ(missing, NoFileConfig());
  EXPECT_TRUE(dir_.Entries().empty());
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
  // Whole-number settings are rounded half to even before the bounds apply: COLOUR1=14.5 becomes
  // 14 and is kept, 15.5 becomes 16 and is refused. Reading stops at a comma, so 30,000 is 30 and
  // too slow, but skips blanks, so 25 000 is 25000. &17 is octal for 15.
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
      {"MSGCTL=", unchanged},
      {"msgctl=Echo.Ctl", [](Config& c) { c.MSGCTL = "ECHO.CTL"; }},
      {"  MSGCTL=\tMSG\\AREAS.CTL ", [](Config& c) { c.MSGCTL = "\tMSG\\AREAS.CTL"; }},
      {"MSGCTL =ECHO.CTL", unchanged},
      {"MAXDIR=/var/max", [](Config& c) { c.MAXDIR = "/VAR/MAX\\"; }},
      {"MAXDIR=\\", [](Config& c) { c.MAXDIR = "\\"; }},
  };
  for (const LineCase& c : cases) {
    Config config;
    // A new state for each row, so that no line is influenced by the one before.
    ConfigLineState state;
    ApplyConfigLine(c.line, config, state);
    // Has to come after the line is applied, since it is this step that replaces a value out of
    // range.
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
  // Comparisons with NaN are false, so a test for "too small or too large" alone would let it
  // through.
  config.CONTSPEED = std::numeric_limits<float>::quiet_NaN();
  // Neither 0 nor 1; the expected result is 1.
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
