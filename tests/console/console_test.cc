/*
 * Drives Console with scripted key presses and checks what comes back. A test queues its keys on a
 * ScriptedBackend first and then calls the console, because line input takes keys until Enter,
 * Ctrl+C or the end of the script. The result shows in three places: the returned answer, the
 * console's screen model, and the back end's counters for bells, sleep steps, discarded keys and
 * keys left. Ctrl+C and the program's end arrive as a thrown ProgramExit, and input that runs out
 * as a thrown FatalError, so those tests catch them. The table tests build a new back end and
 * console for each case.
 */
#include "console/console.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "support/scripted_backend.h"

namespace varnock {
namespace {

const KeyValue kLeft = ExtendedKey(scan::kLeft);
const KeyValue kRight = ExtendedKey(scan::kRight);
const KeyValue kHome = ExtendedKey(scan::kHome);
const KeyValue kEnd = ExtendedKey(scan::kEnd);
const KeyValue kUp = ExtendedKey(scan::kUp);
const KeyValue kDown = ExtendedKey(scan::kDown);
const KeyValue kIns = ExtendedKey(scan::kIns);
const KeyValue kDel = ExtendedKey(scan::kDel);
const KeyValue kF1 = ExtendedKey(scan::kF1);
const KeyValue kBackspace = OrdinaryKey(key::kBackspace);
const KeyValue kEsc = OrdinaryKey(key::kEsc);
const KeyValue kCtrlC = OrdinaryKey(key::kCtrlC);

// Queues parts: an extended key as one key, any other text key by key.
void Queue(ScriptedBackend& backend, const std::vector<KeyValue>& parts) {
  for (const KeyValue& part : parts) {
    // The test for a leading zero character keeps a two-character text such as "XY" from being
    // pressed as a single key; it is typed as X and then Y.
    if (IsExtended(part) && part[0] == '\0') {
      backend.Press(part);
    } else {
      backend.Type(part);
    }
  }
}

// The count must not be negative: the cast to size_t would turn -1 into a huge length.
std::string Repeat(char ch, int count) { return std::string(static_cast<size_t>(count), ch); }

class ConsoleTest : public ::testing::Test {
 protected:
  // Declared before console_, which is built from it. Members are constructed in the order of
  // their declaration.
  ScriptedBackend backend_;
  Console console_{backend_};

  // Queues the whole script before the line input starts. The keys must end the line with "\r", or
  // the script runs out and InputLine throws instead of returning.
  std::string Input(const std::vector<KeyValue>& keys) {
    Queue(backend_, keys);
    return console_.InputLine();
  }
  std::string Row(int row) const { return console_.screen().RowText(row); }
};

struct InputCase {
  std::string name;
  std::vector<KeyValue> keys;
  std::string answer;
  int bells = 0;
  bool redo = false;  // "Redo from start" shown before the answer
};

// The editing cases can be followed by position. After "abc" and two Lefts the position is on b,
// so X gives "aXc" in overwrite mode, while Ins and XY give "aXYbc". A refused line needs a second
// line in its keys, since the input asks again. The limit is 255 characters: of 256 typed, the
// last is dropped with one bell, yet overwriting in a full line is still taken.
TEST(ConsoleInputTest, TakesTheAnswerOrRefusesTheLine) {
  const std::vector<InputCase> cases = {
      {"Plain", {"hello\r"}, "hello"},
      {"EmptyLine", {"\r"}, ""},
      {"BlanksOnly", {"    \r"}, ""},
      {"LeadingAndTrailingBlanksDropped", {"  a b  \r"}, "a b"},
      {"QuotedKeepsBlanksAndComma", {"\" a,b \"\r"}, " a,b "},
      {"QuoteWithoutCloseRunsToEnd", {"  \"ab, \r"}, "ab, "},
      {"BlanksAfterClosingQuote", {"\"ab\"   \r"}, "ab"},
      {"QuoteInsideUnquotedIsOrdinary", {"a\"b\r"}, "a\"b"},
      {"UnquotedCommaIsRefused", {"a,b\r", "ok\r"}, "ok", 0, true},
      {"TextAfterClosingQuoteIsRefused", {"\"a\" b\r", "ok\r"}, "ok", 0, true},
      {"CommaAfterClosingQuoteIsRefused", {"\"a\",\r", "\r"}, "", 0, true},
      {"OverwriteModeReplaces", {"abc", kLeft, kLeft, "X\r"}, "aXc"},
      {"InsMakesInsert", {"abc", kLeft, kLeft, kIns, "XY\r"}, "aXYbc"},
      {"InsTwiceIsOverwrite", {"abc", kHome, kIns, kIns, "X\r"}, "Xbc"},
      {"HomeEndsInsertMode", {kIns, "abc", kHome, "X\r"}, "Xbc"},
      {"LeftEndsInsertMode", {kIns, "abc", kLeft, "X\r"}, "abX"},
      {"InsAfterHomeInserts", {"abc", kHome, kIns, "X\r"}, "Xabc"},
      {"BackspaceDeletesBefore", {"abc", kLeft, kBackspace, "\r"}, "ac"},
      {"BackspaceAtStartDoesNothing", {"ab", kHome, kBackspace, "\r"}, "ab"},
      {"DelDeletesAtPosition", {"abc", kHome, kDel, "\r"}, "bc"},
      {"DelAtEndDoesNothing", {"abc", kDel, "\r"}, "abc"},
      {"RightAtEndAddsBlank", {"ab", kRight, "c\r"}, "ab c"},
      {"RightAtEndBlanksDroppedUnquoted", {"ab", kRight, kRight, "\r"}, "ab"},
      {"RightAtEndBlanksKeptQuoted", {"\"ab", kRight, kRight, "\r"}, "ab  "},
      {"RightInsideMoves", {"abc", kHome, kRight, "X\r"}, "aXc"},
      {"EndGoesToEnd", {"abc", kHome, kEnd, "d\r"}, "abcd"},
      {"EscEmptiesTheLine", {"abc", kEsc, "d\r"}, "d"},
      {"EnterInMidLineTakesWholeLine", {"abc", kHome, "\r"}, "abc"},
      {"KeysWithoutUseSoundBell", {"a", kUp, kDown, kF1, "\t\x01", "b\r"}, "ab", 5},
      {"HighBytesArePrintable", {"\xc9\xff\r"}, "\xc9\xff"},
      {"TwoHundredFiftyFiveAccepted", {Repeat('x', 255) + "\r"}, Repeat('x', 255)},
      {"TwoHundredFiftySixthRefused", {Repeat('x', 256) + "\r"}, Repeat('x', 255), 1},
      {"RightAtFullLineRefused", {Repeat('x', 255), kRight, "\r"}, Repeat('x', 255), 1},
      {"InsertIntoFullLineRefused", {Repeat('x', 255), kHome, kIns, "y\r"}, Repeat('x', 255), 1},
      {"OverwriteInFullLineTaken", {Repeat('x', 255), kHome, "y\r"}, "y" + Repeat('x', 254)},
  };
  for (const InputCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedBackend backend;
    Console console(backend);
    Queue(backend, c.keys);
    EXPECT_EQ(console.InputLine(), c.answer);
    EXPECT_EQ(backend.bells, c.bells);
    // Nothing may be left over: a line wrongly accepted at "a,b" would leave "ok" and its Enter in
    // the queue.
    EXPECT_EQ(backend.keys_left(), 0u);
    EXPECT_EQ(ScreenText(console.screen()).find("Redo from start") != std::string::npos, c.redo);
    EXPECT_FALSE(backend.cursor_visible);
  }
}

// Each key puts back only the line from its first change: what stays must
// still be right, and nothing of the longer line before may be left.
TEST(ConsoleInputTest, EditedLineShownAsItNowIs) {
  struct ShownCase {
    std::string name;
    std::vector<KeyValue> keys;
    std::vector<std::string> rows;  // from row 1
  };
  // The cue "? " takes two columns, so 78 characters fill row 1. With 77 a's and "bc", b stands in
  // column 80 and c on row 2; deleting b must bring c back to column 80 and blank its old cell.
  // Inserting Z before 78 a's pushes the last a onto row 2.
  const std::vector<ShownCase> cases = {
      {"DelInTheMiddle", {"abcdef", kHome, kRight, kDel, kDel, "\r"}, {"? adef"}},
      {"BackspaceInTheMiddle", {"abcdef", kLeft, kLeft, kBackspace, "\r"}, {"? abcef"}},
      {"InsertInTheMiddle", {"abcdef", kLeft, kLeft, kIns, "XY\r"}, {"? abcdXYef"}},
      {"OverwriteInTheMiddle", {"abcdef", kHome, kRight, "X\r"}, {"? aXcdef"}},
      {"AllDeletedFromTheStart", {"abc", kHome, kDel, kDel, kDel, "\r"}, {"?"}},
      {"MovesChangeNothing", {"abc", kHome, kEnd, kLeft, kRight, kIns, kIns, "\r"}, {"? abc"}},
      {"DelPullsBackAcrossTheRowEnd",
       {Repeat('a', 77) + "bc", kLeft, kLeft, kDel, "\r"},
       {"? " + Repeat('a', 77) + "c", ""}},
      {"InsertPushesOnToTheNextRow",
       {Repeat('a', 78), kHome, kIns, "Z\r"},
       {"? Z" + Repeat('a', 77), "a"}},
  };
  for (const ShownCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedBackend backend;
    Console console(backend);
    Queue(backend, c.keys);
    console.InputLine();
    for (size_t i = 0; i < c.rows.size(); ++i) {
      EXPECT_EQ(console.screen().RowText(static_cast<int>(i) + 1), c.rows[i]) << "row " << i + 1;
    }
  }
}

// Left puts the position on c and Backspace removes the b before it, which leaves "ac". The cue
// follows the text already on the row, and Enter moves on to the start of row 2.
TEST_F(ConsoleTest, LineShownBehindQuestion) {
  console_.PrintText("Name");
  EXPECT_EQ(Input({"abc", kLeft, kBackspace, "\r"}), "ac");
  EXPECT_EQ(Row(1), "Name? ac");
  EXPECT_EQ(console_.screen().row(), 2);
  EXPECT_EQ(console_.screen().column(), 1);
}

// "xy" covers two of the six cells that "abcdef" used; the other four must be blanked when Esc
// empties the line.
TEST_F(ConsoleTest, EditedLineLeavesNoStaleCharacters) {
  EXPECT_EQ(Input({"abcdef", kEsc, "xy\r"}), "xy");
  EXPECT_EQ(Row(1), "? xy");
}

// Enter ends row 1, an empty row follows, and the message stands on row 3. The second cue is the
// bare "? ", as "Area" was printed by the caller and not by the line input.
TEST_F(ConsoleTest, RefusedLineAsksAgainWithoutQuestion) {
  console_.PrintText("Area");
  EXPECT_EQ(Input({"a,b\r", "c\r"}), "c");
  EXPECT_EQ(Row(1), "Area? a,b");
  EXPECT_EQ(Row(2), "");
  EXPECT_EQ(Row(3), "Redo from start");
  EXPECT_EQ(Row(4), "? c");
  EXPECT_EQ(console_.screen().row(), 5);
  EXPECT_EQ(console_.screen().column(), 1);
}

TEST_F(ConsoleTest, LineShownInCurrentColour) {
  console_.SetColour(5);
  Input({"ab\r"});
  // In "? ab" the cue fills columns 1 and 2, so b is in column 4.
  EXPECT_EQ(console_.screen().at(1, 1), (Cell{'?', 5}));
  EXPECT_EQ(console_.screen().at(1, 4), (Cell{'b', 5}));
}

// After 79 characters one column is left. The question mark takes column 80 and the cue's blank
// wraps to row 2, so the typed a lands in column 2 there; the cue is not moved down as a whole.
TEST_F(ConsoleTest, CueWrapsWithoutFitRule) {
  console_.PrintText(Repeat('q', 79));
  Input({"a\r"});
  EXPECT_EQ(Row(1), Repeat('q', 79) + "?");
  EXPECT_EQ(Row(2), " a");
}

TEST_F(ConsoleTest, LongLineRunsOverRowsAndScrolls) {
  for (int i = 0; i < 23; ++i) console_.PrintLine("");
  console_.PrintText("Q");
  // 100 characters from column 4 of row 24 scroll once; Home must then go
  // to the line's new place on row 23.
  EXPECT_EQ(Input({Repeat('a', 100), kHome, "Z", kEnd, "\r"}), "Z" + Repeat('a', 99));
  // "Q? " leaves 77 columns for the line, so 23 of its 100 characters go onto the next row. Enter
  // pressed on row 24 scrolls once more, which moves the line from rows 23 and 24 to rows 22 and
  // 23.
  EXPECT_EQ(Row(22), "Q? Z" + Repeat('a', 76));
  EXPECT_EQ(Row(23), Repeat('a', 23));
  EXPECT_EQ(Row(24), "");
  EXPECT_EQ(Row(25), "");
}

TEST_F(ConsoleTest, CharacterAfterFullLastRowScrollsOntoNextRow) {
  for (int i = 0; i < 23; ++i) console_.PrintLine("");
  // "? " and 78 characters fill row 24; the next one scrolls and starts the
  // new row 24, and the line's start moves up to row 23 with it.
  EXPECT_EQ(Input({Repeat('a', 78), "b", kHome, "Z\r"}), "Z" + Repeat('a', 77) + "b");
  EXPECT_EQ(Row(22), "");
  // After Home and Z the edit position is on row 23, so Enter steps down to row 24 without another
  // scroll and the b stays there.
  EXPECT_EQ(Row(23), "? Z" + Repeat('a', 77));
  EXPECT_EQ(Row(24), "b");
}

// The line covers rows 1 and 2, but Home puts the position back on row 1. Enter goes on from
// there, so the cursor ends at the start of row 2, on top of the line's own tail.
TEST_F(ConsoleTest, EnterMakesLineEndFromEditPositionRow) {
  EXPECT_EQ(Input({Repeat('a', 100), kHome, "\r"}), Repeat('a', 100));
  EXPECT_EQ(console_.screen().row(), 2);
  EXPECT_EQ(console_.screen().column(), 1);
}

// The cue and 78 characters make exactly 80. The wrap is put off until another character comes, so
// Enter leads to row 2 and not to row 3.
TEST_F(ConsoleTest, LineFilledToColumnEightyEndsWithoutEmptyRow) {
  EXPECT_EQ(Input({Repeat('a', 78), "\r"}), Repeat('a', 78));
  EXPECT_EQ(console_.screen().row(), 2);
  console_.PrintText("next");
  EXPECT_EQ(Row(2), "next");
}

// Records the cursor shapes the line input asks for.
class CursorBackend : public ScriptedBackend {
 public:
  void ShowCursor(bool visible, bool insert_mode) override {
    ScriptedBackend::ShowCursor(visible, insert_mode);
    // One letter for each call: h for hidden, i for insert mode, o for overwrite mode.
    shapes += !visible ? 'h' : insert_mode ? 'i' : 'o';
  }
  std::string shapes;
};

TEST(ConsoleCursorTest, ShapeTellsInsertModeAndEscEndsIt) {
  CursorBackend backend;
  Console console(backend);
  // Typing a leaves insert mode on, while Esc and Right each end it. Enter then hides the cursor.
  Queue(backend, {kIns, "a", kEsc, kIns, kRight, "\r"});
  console.InputLine();
  // Waits: start, after Ins, after a, after Esc, after Ins, after Right; then hidden.
  EXPECT_EQ(backend.shapes, "oiioioh");
}

TEST_F(ConsoleTest, CtrlCPrintsBreakBehindTypedTextAndExits) {
  console_.PrintText("Q");
  Queue(backend_, {"abc", kHome, kCtrlC, "zz"});
  // A status no exit in this test gives, so the check fails if nothing is thrown.
  int status = -1;
  try {
    console_.InputLine();
  } catch (const ProgramExit& exit) {
    status = exit.status;
  }
  EXPECT_EQ(status, 0);
  // Home had moved the position to the a, yet the break text goes behind the c and overwrites
  // nothing.
  EXPECT_EQ(Row(1), "Q? abc*Break*");
  EXPECT_EQ(Row(2), "");
  // The two z's queued after Ctrl+C are thrown away and not left for whatever reads next.
  EXPECT_EQ(backend_.discarded, 2);
  EXPECT_FALSE(backend_.cursor_visible);
}

// 74 characters, the cue and "ab" reach column 78. The seven characters of "*Break*" are split
// after two instead of moving to row 2 together.
TEST_F(ConsoleTest, BreakNearRowEndIsNotMovedByFitRule) {
  console_.PrintText(Repeat('q', 74));
  Queue(backend_, {"ab", kCtrlC});
  EXPECT_THROW(console_.InputLine(), ProgramExit);
  EXPECT_EQ(Row(1), Repeat('q', 74) + "? ab*B");
  EXPECT_EQ(Row(2), "reak*");
}

// The script has no Enter, so the wait after c finds no more keys. The cursor must be hidden again
// although the call is left by an exception.
TEST_F(ConsoleTest, InputEndingDuringLineRaisesInputPastEnd) {
  Queue(backend_, {"abc"});
  int number = 0;
  try {
    console_.InputLine();
  } catch (const FatalError& error) {
    number = error.number();
  }
  EXPECT_EQ(number, error::kInputPastEnd);
  EXPECT_FALSE(backend_.cursor_visible);
}

// Fractions are cut off, not rounded, and negative counts wait for nothing. NaN, infinity and 1e30
// need their own handling before the conversion, since turning a double outside the integer's
// range into an integer is undefined in C++.
TEST_F(ConsoleTest, BusyWaitTakesWholePartOfCount) {
  struct WaitCase {
    double count;
    long steps;
  };
  const std::vector<WaitCase> cases = {
      {0.5, 0},
      {1000.7, 1000},
      {1.0, 1},
      {0.0, 0},
      {-5.0, 0},
      {50000.0, 50000},
      {std::nan(""), 0},
      {1e30, Console::kMaxBusyWaitSteps},
      {std::numeric_limits<double>::infinity(), Console::kMaxBusyWaitSteps},
  };
  for (const WaitCase& c : cases) {
    SCOPED_TRACE(c.count);
    ScriptedBackend backend;
    Console console(backend);
    console.BusyWait(c.count);
    EXPECT_EQ(backend.slept, c.steps);
  }
}

TEST_F(ConsoleTest, BeepSoundsBellAndPrintsNothing) {
  console_.PrintText("ab");
  console_.Beep();
  EXPECT_EQ(backend_.bells, 1);
  // ScreenText joins the 25 rows with line feeds, so an otherwise empty screen gives 24 of them.
  EXPECT_EQ(ScreenText(console_.screen()), "ab" + Repeat('\n', 24));
  EXPECT_EQ(console_.screen().column(), 3);
}

TEST_F(ConsoleTest, PollKeyReturnsAtOnceAndNeverEchoes) {
  EXPECT_EQ(console_.PollKey(), "");
  backend_.Press(kUp);
  // The length is passed because a plain C string would end at its zero character and compare as
  // empty.
  EXPECT_EQ(console_.PollKey(), std::string("\0H", 2));
  EXPECT_EQ(ScreenText(console_.screen()), Repeat('\n', 24));
  EXPECT_EQ(console_.screen().column(), 1);
}

// "last screen" has 11 characters, so column 12 shows that ending the program neither moves the
// cursor nor adds a line end.
TEST_F(ConsoleTest, EndProgramExitsWithZeroAndLeavesScreen) {
  console_.PrintText("last screen");
  int status = -1;
  try {
    console_.EndProgram();
  } catch (const ProgramExit& exit) {
    status = exit.status;
  }
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Row(1), "last screen");
  EXPECT_EQ(console_.screen().column(), 12);
}

TEST_F(ConsoleTest, ClearScreenKeepsColour) {
  console_.SetColour(9);
  console_.PrintLine("x");
  console_.ClearScreen();
  console_.PrintText("y");
  EXPECT_EQ(console_.screen().at(1, 1), (Cell{'y', 9}));
  EXPECT_EQ(Row(2), "");
}

}  // namespace
}  // namespace varnock
