/*
 * Checks where a Screen puts what is printed on it and which events it reports. The larger checks
 * are tables: a case acts on a fresh Screen through a lambda, then the cursor and chosen rows are
 * compared with values written out by hand. These values rest on a text area of rows 1 to 24 and
 * columns 1 to 80, with column 81 standing for a full row whose wrap is still to come. The
 * observer classes read the screen from inside their callbacks, so their logs also show whether an
 * event comes before or after the change it reports.
 */
#include "console/screen.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace varnock {
namespace {

// The count must not be negative: the cast would turn -1 into a huge length. Zero gives an empty
// string, which PrintUpTo needs for column 1.
std::string Repeat(char ch, int count) { return std::string(static_cast<size_t>(count), ch); }

// A screen whose cursor stands at row, column, reached by printing.
void PrintUpTo(Screen& screen, int row, int column) {
  for (int r = 1; r < row; ++r) screen.PrintLine("");
  screen.PrintText(Repeat('.', column - 1));
}

struct PrintCase {
  std::string name;
  std::function<void(Screen&)> act;
  int row;  // cursor afterwards
  int column;
  // Rows not listed go unchecked. The texts are written without trailing blanks, since RowText
  // leaves these off: eight blanks put by a tab read back as an empty row.
  std::vector<std::pair<int, std::string>> rows;  // rows to check
};

std::vector<PrintCase> PrintCases() {
  return {
      {"FitRuleMovesTextThatDoesNotFit",
       [](Screen& s) {
         // The 69 dots leave 11 free cells, columns 70 to 80. Twenty characters do not fit there,
         // so the text starts whole on row 2 and ends with the cursor in column 21.
         PrintUpTo(s, 1, 70);
         s.PrintText(Repeat('b', 20));
       },
       2,
       21,
       {{1, Repeat('.', 69)}, {2, Repeat('b', 20)}}},
      {"FitRuleKeepsTextThatFitsExactly",
       [](Screen& s) {
         PrintUpTo(s, 1, 70);
         s.PrintText(Repeat('b', 11));
       },
       1,
       81,
       {{1, Repeat('.', 69) + Repeat('b', 11)}, {2, ""}}},
      {"FitRuleLooksAtEachTextByItself",
       [](Screen& s) {
         s.PrintText(Repeat('l', 60));
         // Column 61 leaves exactly 20 cells, so this text stays on row 1. The single x that
         // follows finds no cell left and goes to row 2, without pulling the earlier text along.
         s.PrintText(Repeat('v', 20));
         s.PrintText("x");
       },
       2,
       2,
       {{1, Repeat('l', 60) + Repeat('v', 20)}, {2, "x"}}},
      {"LongTextFromColumnOneRunsOn",
       [](Screen& s) { s.PrintText(Repeat('a', 100)); },
       2,
       21,
       {{1, Repeat('a', 80)}, {2, Repeat('a', 20)}}},
      {"ExactRowThenLineEndGivesNoEmptyRow",
       [](Screen& s) {
         // The 80th character leaves the cursor in column 81 with no wrap done yet, so the line
         // end moves down one row, not two, and the next text lands on row 2.
         s.PrintLine(Repeat('a', 80));
         s.PrintLine("next");
       },
       3,
       1,
       {{1, Repeat('a', 80)}, {2, "next"}}},
      {"ColumnEightyOneWrapsOnNextCharacter",
       [](Screen& s) {
         s.PrintText(Repeat('a', 80));
         s.PutChar('x');
       },
       2,
       2,
       {{2, "x"}}},
      {"EmptyTextInColumnEightyOneStays",
       [](Screen& s) {
         s.PrintText(Repeat('a', 80));
         s.PrintText("");
       },
       1,
       81,
       {}},
      {"EmptyPrintLineInColumnOneGivesEmptyRow",
       [](Screen& s) {
         s.PrintLine("");
         s.PrintLine("b");
       },
       3,
       1,
       {{1, ""}, {2, "b"}}},
      {"LineEndOnRow24ScrollsTextAreaOnly",
       [](Screen& s) {
         // The line ends after L24 and L25 both happen on row 24 and scroll once each. Two scrolls
         // push out L1 and L2, which leaves L3 on row 1 and L25 on row 23.
         for (int i = 1; i <= 25; ++i) s.PrintLine("L" + std::to_string(i));
       },
       24,
       1,
       {{1, "L3"}, {22, "L24"}, {23, "L25"}, {24, ""}, {25, ""}}},
      {"WrapOnRow24Scrolls",
       [](Screen& s) {
         PrintUpTo(s, 24, 1);
         s.PrintText(Repeat('a', 81));
       },
       24,
       2,
       {{23, Repeat('a', 80)}, {24, "a"}, {25, ""}}},
      {"TabFromColumnOne", [](Screen& s) { s.PrintText("\tx"); }, 1, 10, {{1, "        x"}}},
      {"TabFromColumnNine",
       [](Screen& s) { s.PrintText("12345678\tx"); },
       1,
       18,
       {{1, "12345678        x"}}},
      {"TabOneBeforeStopPutsOneBlank",
       [](Screen& s) { s.PrintText("1234567\tx"); },
       1,
       10,
       {{1, "1234567 x"}}},
      {"TabFromColumnEightyOneGoesToNextRow",
       [](Screen& s) {
         s.PrintText(Repeat('a', 80));
         s.PutChar('\t');
       },
       2,
       9,
       {{2, ""}}},
      {"CarriageReturnAndLineFeedEachEndALine",
       [](Screen& s) { s.PrintText("a\rb\nc\r\nd"); },
       5,
       2,
       {{1, "a"}, {2, "b"}, {3, "c"}, {4, ""}, {5, "d"}}},
      {"HomeGoesToRowOneColumnOne",
       [](Screen& s) {
         s.PrintLine("first");
         s.PrintText("second\x0bX");
       },
       1,
       2,
       {{1, "Xirst"}, {2, "second"}}},
      {"FormFeedClears",
       [](Screen& s) { s.PrintText("abc\ndef\x0cg"); },
       1,
       2,
       {{1, "g"}, {2, ""}}},
      {"BellPrintsNothing", [](Screen& s) { s.PrintText("a\ab"); }, 1, 3, {{1, "ab"}}},
      {"RightAndLeftMoveWithinRow",
       [](Screen& s) { s.PrintText("abc\x1d\x1dX\x1cY"); },
       1,
       5,
       {{1, "aXcY"}}},
      {"RightAtRowEndPassesToNextRow",
       [](Screen& s) {
         PrintUpTo(s, 1, 80);
         s.PutChar(28);
         s.PutChar('x');
       },
       2,
       2,
       {{2, "x"}}},
      {"RightOnLastCellOfTextAreaStays",
       [](Screen& s) {
         PrintUpTo(s, 24, 80);
         s.PutChar(28);
         s.PutChar(28);
       },
       24,
       80,
       {{24, Repeat('.', 79)}, {25, ""}}},
      {"LeftAtRowStartPassesToPreviousRow",
       [](Screen& s) {
         s.PrintLine("");
         s.PutChar(29);
         s.PutChar('x');
       },
       1,
       81,
       {{1, Repeat(' ', 79) + "x"}}},
      {"LeftAtHomeStays", [](Screen& s) { s.PrintText("\x1d\x1dx"); }, 1, 2, {{1, "x"}}},
      {"UpAndDownStayInTextArea",
       [](Screen& s) {
         // The literal is in two pieces because a hex escape takes in the hex digits that follow
         // it: written together, the a would become part of the escape.
         s.PrintText(
             "\x1e\x1e"
             "a");
         for (int i = 0; i < 30; ++i) s.PutChar(31);
         s.PutChar('b');
       },
       24,
       3,
       {{1, "a"}, {24, " b"}, {25, ""}}},
      {"UpAndDownNeverScroll",
       [](Screen& s) {
         PrintUpTo(s, 24, 1);
         s.PrintText("z\x1f\x1f");
       },
       24,
       2,
       {{1, ""}, {24, "z"}}},
      {"LeftFromColumnEightyOneGoesToColumnEighty",
       [](Screen& s) { s.PrintText(Repeat('a', 80) + "\x1dX"); },
       1,
       81,
       {{1, Repeat('a', 79) + "X"}, {2, ""}}},
      {"RightFromColumnEightyOneGoesToNextRow",
       [](Screen& s) { s.PrintText(Repeat('a', 80) + "\x1cX"); },
       2,
       2,
       {{2, "X"}}},
      {"UpFromColumnEightyOneGoesToColumnEighty",
       [](Screen& s) {
         s.PrintLine("");
         // The row is full and the cursor in column 81, which has no cell of its own; moving up
         // therefore lands on column 80, where the X is stored.
         s.PrintText(Repeat('a', 80) + "\x1eX");
       },
       1,
       81,
       {{1, Repeat(' ', 79) + "X"}}},
      {"OtherBytesAreStoredAsThemselves",
       [](Screen& s) { s.PrintText(std::string("\x01\x1b\x7f\xc9\x00\x08", 6)); },
       1,
       7,
       {{1, std::string("\x01\x1b\x7f\xc9\x00\x08", 6)}}},
  };
}

TEST(ScreenPrintTest, FollowsThePrintingRules) {
  for (const PrintCase& c : PrintCases()) {
    SCOPED_TRACE(c.name);
    Screen screen;
    c.act(screen);
    EXPECT_EQ(screen.row(), c.row);
    EXPECT_EQ(screen.column(), c.column);
    for (const auto& [row, text] : c.rows) EXPECT_EQ(screen.RowText(row), text) << "row " << row;
  }
}

// Bytes are looked at several at a time for ones that act: each must act,
// or be stored, wherever it stands in a text.
TEST(ScreenPrintTest, EachByteActsOrIsStoredWhereverItStands) {
  struct ByteCase {
    uint8_t byte;
    bool ends_line;  // false: stored as itself
  };
  // 0x80, 0x9f and 0xff are negative where char is signed, so a test for values below 32 on a
  // plain char would take them for control characters.
  const std::vector<ByteCase> cases = {
      {'\n', true}, {'\r', true},  {0x00, false}, {0x01, false}, {0x08, false}, {0x1b, false},
      {' ', false}, {0x7f, false}, {0x80, false}, {0x9f, false}, {0xff, false},
  };
  // Twenty characters stay within one row, so a line end seen below comes from the byte alone.
  // They also put the byte at 20 offsets, enough to cross 8-byte and 16-byte boundaries.
  constexpr int kLength = 20;
  for (const ByteCase& c : cases) {
    for (int at = 0; at < kLength; ++at) {
      SCOPED_TRACE("byte " + std::to_string(c.byte) + " at " + std::to_string(at));
      std::string text = Repeat('x', kLength);
      text[static_cast<size_t>(at)] = static_cast<char>(c.byte);
      Screen screen;
      screen.PrintText(text);
      if (c.ends_line) {
        EXPECT_EQ(screen.RowText(1), Repeat('x', at));
        EXPECT_EQ(screen.RowText(2), Repeat('x', kLength - 1 - at));
      } else {
        std::string stored = text;
        // Matters when the byte is a blank in the last place, which RowText drops. The text holds
        // other characters, so the search finds one.
        stored.erase(stored.find_last_not_of(' ') + 1);
        EXPECT_EQ(screen.RowText(1), stored);
        EXPECT_EQ(screen.column(), kLength + 1);
      }
    }
  }
}

// PutText is PutChar a character at a time, wherever it starts: wrapping
// from column 81, scrolling below row 24 and every control character.
TEST(ScreenPrintTest, PutTextActsAsPutCharForEachCharacter) {
  const std::vector<std::string> texts = {
      Repeat('a', 200),
      "ab\tcd\x07"
      "e\rf\ng",
      std::string("x\x1cy\x1dz\x1ew\x1fv") + Repeat('q', 90),
      std::string("12\x0b"
                  "34\x0c"
                  "56"),
      std::string("\0\x1b\x7f\xff", 4),
  };
  // The starts lie in the first cell, next to the row end and on row 24, where wrapping also
  // scrolls: from row 24, column 75, six characters fit before the first wrap.
  const std::vector<std::pair<int, int>> starts = {{1, 1}, {3, 79}, {3, 80}, {24, 75}, {24, 1}};
  for (const std::string& text : texts) {
    for (const auto& [row, column] : starts) {
      SCOPED_TRACE(testing::PrintToString(text) + " at " + std::to_string(row) + "," +
                   std::to_string(column));
      Screen by_text;
      Screen by_char;
      for (Screen* screen : {&by_text, &by_char}) {
        screen->PrintText(Repeat('.', 70));
        screen->MoveTo(row, column);
      }
      by_text.PutText(text);
      for (const char ch : text) by_char.PutChar(static_cast<uint8_t>(ch));
      for (int r = 1; r <= 25; ++r) EXPECT_EQ(by_text.RowText(r), by_char.RowText(r)) << r;
      EXPECT_EQ(by_text.row(), by_char.row());
      EXPECT_EQ(by_text.column(), by_char.column());
    }
  }
}

// The tab after b runs from column 3 to column 8, so column 5 holds one of its blanks and c stands
// in column 9. The a printed before SetColour keeps colour 7.
TEST(ScreenTest, CellsTakeTheColourInForce) {
  Screen screen;
  screen.PrintText("a");
  screen.SetColour(12);
  screen.PrintText("b\tc");
  EXPECT_EQ(screen.at(1, 1), (Cell{'a', 7}));
  EXPECT_EQ(screen.at(1, 2), (Cell{'b', 12}));
  EXPECT_EQ(screen.at(1, 5), (Cell{' ', 12}));  // a tab's blank
  EXPECT_EQ(screen.at(1, 9), (Cell{'c', 12}));
}

// The cleared cell equals a default Cell although colour 4 is in force, so clearing does not fill
// with the current colour, which itself stays set.
TEST(ScreenTest, ClearBlanksEveryRowAndKeepsColour) {
  Screen screen;
  screen.SetColour(4);
  screen.PrintText("abc");
  screen.Clear();
  EXPECT_EQ(screen.colour(), 4);
  EXPECT_EQ(screen.row(), 1);
  EXPECT_EQ(screen.column(), 1);
  EXPECT_EQ(screen.at(1, 1), Cell{});
}

TEST(ScreenTest, ScrollMovesColoursAndBlanksRow24) {
  Screen screen;
  PrintUpTo(screen, 24, 1);
  screen.SetColour(3);
  screen.PrintText("x");
  screen.LineEnd();
  EXPECT_EQ(screen.at(23, 1), (Cell{'x', 3}));
  EXPECT_EQ(screen.at(24, 1), Cell{});
}

// Too large a column is cut to 81, not 80, because the place of a waiting wrap is a legal cursor
// position; the row is cut to 24, which keeps row 25 out of reach.
TEST(ScreenTest, MoveToStaysInTextArea) {
  Screen screen;
  screen.MoveTo(25, 90);
  EXPECT_EQ(screen.row(), 24);
  EXPECT_EQ(screen.column(), 81);
  screen.MoveTo(0, 0);
  EXPECT_EQ(screen.row(), 1);
  EXPECT_EQ(screen.column(), 1);
}

// Logs the screen's events with what the screen shows at that moment.
class EventLog : public ScreenObserver {
 public:
  explicit EventLog(const Screen& screen) : screen_(screen) {}
  void OnClear() override { log += "clear;"; }
  // Row 1 is read during the call, so the logged text shows that the row about to be lost can
  // still be read.
  void BeforeScroll() override { log += "scroll(row1=" + screen_.RowText(1) + ");"; }
  void OnBell() override { log += "bell;"; }
  // Reads the cell back from the screen, so the character must be stored before the call is made.
  void OnPut(int row, int column) override {
    log += "put" + std::to_string(row) + "," + std::to_string(column) + "=" +
           static_cast<char>(screen_.at(row, column).ch) + ";";
  }
  void OnLineEnd() override { log += "end(row" + std::to_string(screen_.row()) + ");"; }

  std::string log;

 private:
  const Screen& screen_;
};

struct EventCase {
  std::string name;
  std::function<void(Screen&)> setup;  // not logged
  std::function<void(Screen&)> act;
  std::string log;
};

// Runs each case on a fresh screen watched by a Log, which must log c.log.
template <typename Log>
void ExpectLogs(const std::vector<EventCase>& cases) {
  for (const EventCase& c : cases) {
    SCOPED_TRACE(c.name);
    Screen screen;
    c.setup(screen);
    Log events(screen);
    screen.set_observer(&events);
    c.act(screen);
    EXPECT_EQ(events.log, c.log);
  }
}

// A line end on row 24 is reported as a scroll with no OnLineEnd besides, as the
// ScrollIsToldBeforeRowsMove case shows.
TEST(ScreenObserverTest, ToldOfEachEventInOrder) {
  const std::vector<EventCase> cases = {
      {"PutsAndLineEnds", [](Screen&) {}, [](Screen& s) { s.PrintLine("ab"); },
       "put1,1=a;put1,2=b;end(row2);"},
      {"FitRuleLineEndComesFirst", [](Screen& s) { s.PrintText(Repeat('.', 78)); },
       [](Screen& s) { s.PrintText("xyz"); }, "end(row2);put2,1=x;put2,2=y;put2,3=z;"},
      {"WrapIsALineEnd", [](Screen& s) { s.PrintText(Repeat('.', 79)); },
       [](Screen& s) {
         s.PutChar('x');
         s.PutChar('y');
       },
       "put1,80=x;end(row2);put2,1=y;"},
      {"ScrollIsToldBeforeRowsMove", [](Screen& s) { PrintUpTo(s, 24, 1); },
       [](Screen& s) { s.PrintText("a\nb"); }, "put24,1=a;scroll(row1=);put24,1=b;"},
      {"BellClearAndTab", [](Screen&) {},
       [](Screen& s) {
         s.PrintText(
             "\a\x0c"
             "1234567\t");
       },
       "bell;clear;put1,1=1;put1,2=2;put1,3=3;put1,4=4;put1,5=5;put1,6=6;put1,7=7;put1,8= ;"},
      {"CursorMovesAreSilent", [](Screen& s) { s.PrintLine("a"); },
       [](Screen& s) { s.PrintText("\x0b\x1c\x1d\x1e\x1f"); }, ""},
  };
  ExpectLogs<EventLog>(cases);
}

// Logs runs of put characters, as an observer that takes them whole sees them.
class RunLog : public ScreenObserver {
 public:
  explicit RunLog(const Screen& screen) : screen_(screen) {}
  void BeforeScroll() override { log += "scroll;"; }
  // A run lies within one row, so column + count - 1 is at most 80. EventLog overrides OnPut
  // instead and gets the same kind of output one character at a time.
  void OnPutRun(int row, int column, int count) override {
    log += "run" + std::to_string(row) + "," + std::to_string(column) + "=";
    for (int at = column; at < column + count; ++at) {
      log += static_cast<char>(screen_.at(row, at).ch);
    }
    log += ";";
  }
  void OnLineEnd() override { log += "end;"; }

  std::string log;

 private:
  const Screen& screen_;
};

TEST(ScreenObserverTest, ToldOfShownCharactersARowsPartAtATime) {
  // Of the 165 characters in SplitAtTheRowsEnd, 80 make the first run, 80 the second and 5 the
  // third, with a line end between runs. In SplitWhereACharacterActs the cursor moves left from
  // column 3 to 2, so the ! is a run of its own over the d.
  const std::vector<EventCase> cases = {
      {"OneRun", [](Screen&) {}, [](Screen& s) { s.PrintText("abc\x01\x1b"); },
       "run1,1=abc\x01\x1b;"},
      {"SplitAtTheRowsEnd", [](Screen&) {},
       [](Screen& s) { s.PrintText(Repeat('a', 80) + Repeat('b', 85)); },
       "run1,1=" + Repeat('a', 80) + ";end;run2,1=" + Repeat('b', 80) + ";end;run3,1=bbbbb;"},
      {"SplitWhereACharacterActs", [](Screen&) {}, [](Screen& s) { s.PrintText("ab\ncd\x1d!"); },
       "run1,1=ab;end;run2,1=cd;run2,2=!;"},
      {"ATabIsOneRunOfBlanks", [](Screen&) {}, [](Screen& s) { s.PrintText("ab\tc"); },
       "run1,1=ab;run1,3=      ;run1,9=c;"},
      {"ATabInColumn81WrapsFirst", [](Screen& s) { s.PrintText(Repeat('.', 80)); },
       [](Screen& s) { s.PutChar('\t'); }, "end;run2,1=        ;"},
      {"ScrollBetweenRuns", [](Screen& s) { PrintUpTo(s, 24, 80); },
       [](Screen& s) {
         s.PrintText("x");
         s.PutChar('y');
       },
       "run24,80=x;scroll;run24,1=y;"},
  };
  ExpectLogs<RunLog>(cases);
}

TEST(ScreenObserverTest, ScrollSeesRowsBeforeTheyMove) {
  Screen screen;
  // The line feed goes in front of each later row so that the 24th text leaves the cursor on row
  // 24 unscrolled; a line end after it would already have pushed out top.
  for (int i = 1; i <= 24; ++i) screen.PrintText(i == 1 ? "top" : "\nrow");
  EventLog events(screen);
  screen.set_observer(&events);
  screen.LineEnd();
  EXPECT_EQ(events.log, "scroll(row1=top);");
  EXPECT_EQ(screen.RowText(1), "row");
}

}  // namespace
}  // namespace varnock
