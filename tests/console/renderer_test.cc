/*
 * Checks the renderer by carrying out its bytes on FakeTerminal and comparing the resulting cells
 * with the Screen model. In a Rig a test changes the screen, the screen reports to the renderer as
 * its observer, Flush has the renderer bring the terminal up to date, and TakeOutput hands over
 * the bytes. ExpectShows compares the picture; other checks look at the bytes, since short output
 * is wanted as well as a right picture. The renderer must be attached and told the terminal's size
 * before drawing starts, and after Finish it sends nothing more.
 */
#include "console/renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "base/cp437.h"
#include "console/screen.h"

namespace varnock {
namespace {

// The ANSI foreground each PC colour must show as: PC 1 is blue (34), PC 4
// red (31), PC 6 brown (33), 8 to 15 the bright ones.
constexpr int kAnsiOfPc[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};

// 39 and 49 are the terminal's default colours. They differ from the values the palette uses, so a
// colour that was never set shows up in a comparison.
struct TermCell {
  std::string glyph = " ";
  int foreground = 39;
  int background = 49;
};

// A small ANSI terminal that understands just what a renderer may send.
// Anything else fails the test: a raw control character, an unknown or
// foreign sequence (a title, a mode, a query), a C1 control, bad UTF-8, or
// any byte above 127 on a terminal without UTF-8.
class FakeTerminal {
 public:
  // The cells start on the default background, not on black, so one that is neither cleared nor
  // drawn fails ExpectShows even when its glyph is right. The scroll region starts as the whole
  // screen.
  FakeTerminal(int rows, int columns, bool utf8, std::string fill = " ")
      : rows_(rows), columns_(columns), utf8_(utf8), bottom_(rows) {
    cells_.assign(rows, std::vector<TermCell>(columns, TermCell{fill, 37, 49}));
  }

  // Take returns the position after what it used, which is at least one byte on, so the loop ends
  // even on bad input. A sequence must not be split between two calls, as nothing unfinished is
  // kept.
  void Feed(std::string_view bytes) {
    size_t at = 0;
    while (at < bytes.size()) at = Take(bytes, at);
  }

  // Rows and columns count from 1, as in the escape sequences and in Screen.
  const TermCell& at(int row, int column) const { return cells_[row - 1][column - 1]; }
  int rows() const { return rows_; }
  int columns() const { return columns_; }

  int cursor_row = 1;
  int cursor_column = 1;
  int top = 1;
  int foreground = 39;
  int background = 49;
  bool visible = true;
  int shape = 0;        // DECSCUSR
  int linux_shape = 0;  // the Linux console's CSI ? n c
  int bells = 0;
  // Counts glyphs printed while a wrap was pending. The renderer should place the cursor itself,
  // so ExpectShows wants 0.
  int wraps = 0;
  int scrolls = 0;
  int clears = 0;
  std::vector<std::string> scrolled_off;  // the text of each row a scroll took away
  int bottom() const { return bottom_; }

 private:
  size_t Take(std::string_view bytes, size_t at) {
    const auto byte = static_cast<uint8_t>(bytes[at]);
    switch (byte) {
      case 0x1B:
        return Escape(bytes, at);
      case '\r':
        cursor_column = 1;
        pending_ = false;
        return at + 1;
      case '\n':
        LineFeed();
        return at + 1;
      case '\a':
        ++bells;
        return at + 1;
      default:
        break;
    }
    // Carriage return, line feed, bell and Esc were handled above; any other control byte should
    // have been turned into a glyph.
    if (byte < 0x20 || byte == 0x7F) {
      ADD_FAILURE() << "raw control character " << int{byte};
      return at + 1;
    }
    if (byte < 0x80) {
      Print(bytes.substr(at, 1));
      return at + 1;
    }
    return Utf8(bytes, at);
  }

  size_t Utf8(std::string_view bytes, size_t at) {
    const auto lead = static_cast<uint8_t>(bytes[at]);
    // 0 marks a byte that cannot begin a character: 0x80 to 0xBF only continue one, and 0xC0 and
    // 0xC1 could only begin overlong forms.
    const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (!utf8_ || length == 0 || lead > 0xF4 || at + length > bytes.size()) {
      ADD_FAILURE() << "byte " << int{lead} << " is not a UTF-8 character here";
      return at + 1;
    }
    // Keeps the payload bits of the first byte: the mask is 0x1F for two bytes, 0x0F for three and
    // 0x07 for four.
    char32_t code_point = lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
      const auto next = static_cast<uint8_t>(bytes[at + i]);
      if ((next & 0xC0) != 0x80) {
        ADD_FAILURE() << "broken UTF-8 sequence";
        return at + i;
      }
      code_point = (code_point << 6) | (next & 0x3F);
    }
    // Also catches overlong forms: 0xE0 0x80 0xAF would come out as 0x2F, which lies below the
    // limit.
    EXPECT_GE(code_point, char32_t{0xA0}) << "a C1 control character";
    Print(bytes.substr(at, length));
    return at + length;
  }

  size_t Escape(std::string_view bytes, size_t at) {
    if (at + 1 < bytes.size() && bytes[at + 1] == 'E') {  // next line
      cursor_column = 1;
      LineFeed();
      return at + 2;
    }
    if (at + 1 >= bytes.size() || bytes[at + 1] != '[') {
      ADD_FAILURE() << "escape sequence other than CSI";
      // Steps over the Esc alone, so the bytes after it are still looked at and printed as text.
      return at + 1;
    }
    size_t end = at + 2;
    std::string prefix;
    if (end < bytes.size() && bytes[end] == '?') prefix = bytes[end++];
    std::vector<int> numbers;
    std::string number;
    while (end < bytes.size() &&
           (std::isdigit(static_cast<uint8_t>(bytes[end])) || bytes[end] == ';')) {
      if (bytes[end] == ';') {
        // -1 stands for a number left out, so that each sequence can put in its own default later.
        // ";7H" gives -1 and 7, which is row 1, column 7.
        numbers.push_back(number.empty() ? -1 : std::stoi(number));
        number.clear();
      } else {
        number += bytes[end];
      }
      ++end;
    }
    // Adds the last number, which has no semicolon behind it. A sequence without numbers, such as
    // "\x1b[H", keeps the list empty, and the scroll region's reset is told by that.
    if (!number.empty() || !numbers.empty())
      numbers.push_back(number.empty() ? -1 : std::stoi(number));
    std::string intermediate;
    if (end < bytes.size() && bytes[end] == ' ') intermediate = bytes[end++];
    if (end >= bytes.size()) {
      ADD_FAILURE() << "unfinished sequence";
      return end;
    }
    // The kind is the sequence without its numbers: "\x1b[?25l" becomes "?l" and "\x1b[3 q"
    // becomes " q".
    Control(prefix + intermediate + bytes[end], numbers);
    return end + 1;
  }

  static int Number(const std::vector<int>& numbers, size_t index, int absent) {
    return index < numbers.size() && numbers[index] >= 0 ? numbers[index] : absent;
  }

  void Control(const std::string& kind, const std::vector<int>& numbers) {
    // Placing the cursor cancels a pending wrap, so a renderer can fill the last column and then
    // move away without a scroll.
    if (kind == "H") {
      cursor_row = std::clamp(Number(numbers, 0, 1), 1, rows_);
      cursor_column = std::clamp(Number(numbers, 1, 1), 1, columns_);
      pending_ = false;
    } else if (kind == "C") {
      cursor_column = std::min(cursor_column + Number(numbers, 0, 1), columns_);
      pending_ = false;
    } else if (kind == "J" && Number(numbers, 0, 0) == 2) {
      // A clear fills with the colours in force at that moment and leaves the cursor where it is.
      // The renderer therefore has to set the black background before it clears.
      for (auto& line : cells_) line.assign(columns_, TermCell{" ", foreground, background});
      ++clears;
    } else if (kind == "r") {
      const int first = Number(numbers, 0, 1);
      const int last = Number(numbers, 1, rows_);
      // Only the reset (no numbers) may leave a region of one row.
      if (last > rows_ || (first >= last && !numbers.empty())) {
        ADD_FAILURE() << "invalid scroll region " << first << ";" << last;
      }
      SetRegion(first, last);
    } else if (kind == "M") {
      DeleteLines(Number(numbers, 0, 1));
    } else if (kind == "m") {
      for (int value : numbers.empty() ? std::vector<int>{0} : numbers) Colour(value);
    } else if (kind == "?h" || kind == "?l") {
      EXPECT_EQ(Number(numbers, 0, 0), 25) << "a mode other than the cursor's";
      visible = kind == "?h";
    } else if (kind == " q") {
      shape = Number(numbers, 0, 0);
    } else if (kind == "?c") {
      linux_shape = Number(numbers, 0, 0);
    } else {
      ADD_FAILURE() << "unexpected sequence CSI " << kind;
    }
  }

  // Setting a region sends the cursor home, as on real terminals, so the renderer has to place it
  // again afterwards.
  void SetRegion(int first, int last) {
    top = first;
    bottom_ = last;
    cursor_row = 1;
    cursor_column = 1;
    pending_ = false;
  }

  // Rows below the cursor move up within the region, blank rows come in at
  // its bottom; from the region's top that is a scroll.
  void DeleteLines(int count) {
    if (cursor_row < top || cursor_row > bottom_) {
      ADD_FAILURE() << "delete lines outside the scroll region";
      return;
    }
    // Rows deleted further down are not logged as scrolled off, since they vanish from the middle
    // of the picture.
    const bool scroll = cursor_row == top;
    // No more rows can go than lie between the cursor and the region's end: from row 1 with the
    // region ending at row 24, a count of 60 removes 24.
    count = std::min(count, bottom_ - cursor_row + 1);
    for (int i = 0; i < count; ++i) {
      if (scroll) {
        std::string gone;
        for (const TermCell& cell : cells_[cursor_row - 1]) gone += cell.glyph;
        // On a blank row find_last_not_of gives npos, and npos + 1 is 0, so the text becomes
        // empty.
        scrolled_off.push_back(gone.substr(0, gone.find_last_not_of(' ') + 1));
        ++scrolls;
      }
      cells_.erase(cells_.begin() + (cursor_row - 1));
      // After the erase the rows below have moved up by one. Inserting at the region's last row
      // pushes them back, so with a region ending at 24, row 25 keeps its place.
      cells_.insert(cells_.begin() + (bottom_ - 1),
                    std::vector<TermCell>(columns_, TermCell{" ", foreground, background}));
    }
    cursor_column = 1;
    pending_ = false;
  }

  // A number left out counts as 0, the reset. Black is the one background accepted, since the
  // renderer draws on nothing else.
  void Colour(int value) {
    if (value == 0 || value == -1) {
      foreground = 39;
      background = 49;
    } else if ((value >= 30 && value <= 37) || (value >= 90 && value <= 97)) {
      foreground = value;
    } else if (value == 40) {
      background = value;
    } else {
      ADD_FAILURE() << "unexpected colour " << value;
    }
  }

  // A glyph in the last column leaves the cursor there with a wrap pending; the next glyph carries
  // the wrap out first. So a full row alone does not scroll, not even at the bottom.
  void Print(std::string_view glyph) {
    if (pending_) {
      ++wraps;
      cursor_column = 1;
      LineFeed();
    }
    cells_[cursor_row - 1][cursor_column - 1] =
        TermCell{std::string(glyph), foreground, background};
    if (cursor_column == columns_) {
      pending_ = true;
    } else {
      ++cursor_column;
    }
  }

  // Moves down without changing the column, and scrolls only from the region's last row. On the
  // terminal's last row below the region it does nothing, so row 25 cannot be scrolled by
  // accident.
  void LineFeed() {
    pending_ = false;
    if (cursor_row == bottom_) {
      std::string gone;
      for (const TermCell& cell : cells_[top - 1]) gone += cell.glyph;
      scrolled_off.push_back(gone.substr(0, gone.find_last_not_of(' ') + 1));
      cells_.erase(cells_.begin() + (top - 1));
      cells_.insert(cells_.begin() + (bottom_ - 1),
                    std::vector<TermCell>(columns_, TermCell{" ", foreground, background}));
      ++scrolls;
    } else if (cursor_row < rows_) {
      ++cursor_row;
    }
  }

  int rows_;
  int columns_;
  bool utf8_;
  int bottom_;
  // True after a glyph in the last column, until another glyph wraps or a cursor movement cancels
  // it.
  bool pending_ = false;
  std::vector<std::vector<TermCell>> cells_;
};

std::string GlyphOf(uint8_t byte, bool utf8) {
  return utf8 ? std::string(Cp437Glyph(byte)) : std::string(1, AsciiStandIn(byte));
}

// The terminal shows the model: each visible cell's glyph, its colour when
// it is not blank, black behind every cell, the cursor where the model's
// is; and the terminal never had to wrap.
void ExpectShows(const FakeTerminal& terminal, const Screen& screen, bool utf8) {
  // A small terminal shows the model's top left part, and a large one has cells outside the model,
  // so just the common part is compared.
  const int rows = std::min(terminal.rows(), kRows);
  const int columns = std::min(terminal.columns(), kColumns);
  int wrong = 0;
  std::string first;
  for (int row = 1; row <= rows; ++row) {
    for (int column = 1; column <= columns; ++column) {
      const Cell& wanted = screen.at(row, column);
      const TermCell& shown = terminal.at(row, column);
      const std::string glyph = GlyphOf(wanted.ch, utf8);
      // The foreground of a blank cannot be seen, so the renderer may leave it wrong and save a
      // colour change.
      const bool right = shown.glyph == glyph && shown.background == 40 &&
                         (glyph == " " || shown.foreground == kAnsiOfPc[wanted.colour]);
      // Counts each wrong cell but describes the first alone, since one misplaced row would
      // otherwise give dozens of messages.
      if (!right && wrong++ == 0) {
        first = "row " + std::to_string(row) + " column " + std::to_string(column) + ": shows '" +
                shown.glyph + "' in " + std::to_string(shown.foreground) + " on " +
                std::to_string(shown.background) + ", wanted '" + glyph + "' in " +
                std::to_string(kAnsiOfPc[wanted.colour]);
      }
    }
  }
  EXPECT_EQ(wrong, 0) << first;
  EXPECT_EQ(terminal.cursor_row, std::min(screen.row(), rows));
  // The model's column is 81 behind a full row, while a terminal's cursor stays in its last
  // column, so the expected value is cut to the width.
  EXPECT_EQ(terminal.cursor_column, std::min(screen.column(), columns));
  EXPECT_EQ(terminal.wraps, 0);
}

std::string LineOf(int number, size_t length) {
  std::string line = "Line " + std::to_string(number) + " ";
  while (line.size() < length) line += static_cast<char>('a' + (line.size() + number) % 26);
  return line.substr(0, length);
}

int CountColourChanges(const std::string& bytes) {
  static const std::regex sgr("\x1b\\[[0-9;]*m");
  return static_cast<int>(
      std::distance(std::sregex_iterator(bytes.begin(), bytes.end(), sgr), std::sregex_iterator()));
}

// A screen model drawn by a renderer onto a fake terminal.
struct Rig {
  explicit Rig(bool utf8 = true, int rows = kRows, int columns = kColumns)
      : renderer(utf8), terminal(rows, columns, utf8) {
    // The renderer has to know the screen before the screen reports changes to it, and the size
    // before anything is drawn. Whatever this already produces goes to the terminal and stays out
    // of the first Flush a test measures.
    renderer.Attach(screen);
    screen.set_observer(&renderer);
    renderer.Resize(rows, columns);
    Send();
  }

  std::string Flush() {
    renderer.Flush();
    return Send();
  }

  // The terminal and the caller get the same bytes, so a test can check both the picture and its
  // cost.
  std::string Send() {
    std::string bytes = renderer.TakeOutput();
    terminal.Feed(bytes);
    return bytes;
  }

  Screen screen;
  Renderer renderer;
  FakeTerminal terminal;
};

TEST(RendererColours, ShowsThePcPaletteAsAnsiColoursOnBlack) {
  Rig rig;
  rig.screen.Clear();
  for (int colour = 0; colour < 16; ++colour) {
    rig.screen.SetColour(colour);
    // Uses letters because a blank would not show its colour and might be sent without one.
    rig.screen.PrintText(std::string(1, static_cast<char>('A' + colour)));
  }
  rig.Flush();
  for (int colour = 0; colour < 16; ++colour) {
    SCOPED_TRACE("PC colour " + std::to_string(colour));
    EXPECT_EQ(rig.terminal.at(1, colour + 1).foreground, kAnsiOfPc[colour]);
    EXPECT_EQ(rig.terminal.at(1, colour + 1).background, 40);
  }
  // The clear itself erased in black, whatever the terminal's own background.
  EXPECT_EQ(rig.terminal.at(12, 40).background, 40);
  ExpectShows(rig.terminal, rig.screen, true);
}

TEST(RendererColours, ChangesColourOnlyWhereItChanges) {
  Rig rig;
  rig.screen.Clear();
  // Sends the clear with its own colour setting first, so that only the changes of the six lines
  // are counted.
  rig.Flush();
  for (int colour : {2, 2, 4, 4, 4, 2}) {
    rig.screen.SetColour(colour);
    rig.screen.PrintLine("Some text  with blanks");
  }
  const std::string bytes = rig.Flush();
  EXPECT_EQ(CountColourChanges(bytes), 3);  // 7 to 2, 2 to 4, 4 to 2
  ExpectShows(rig.terminal, rig.screen, true);
}

class RendererSafety : public ::testing::TestWithParam<bool> {};

TEST_P(RendererSafety, SendsHostileBytesOnlyAsGlyphs) {
  const bool utf8 = GetParam();
  Rig rig(utf8);
  rig.screen.Clear();
  std::string every_sign;
  for (int byte = 0; byte < 256; ++byte) {
    // These bytes are carried out by the screen as bell, tab, line end or cursor movement. They
    // are left out so that each of the other 246 fills a cell; Esc, 27, is among those and must
    // show as a sign.
    const bool acts = byte == 7 || (byte >= 9 && byte <= 13) || (byte >= 28 && byte <= 31);
    if (!acts) every_sign += static_cast<char>(byte);
  }
  // More than a screenful, so that it also scrolls.
  for (int pass = 0; pass < 9; ++pass) rig.screen.PrintText(every_sign);
  // A title, a clear, the alternate screen, a C1 CSI, a query, a DCS.
  rig.screen.PrintText(
      "\x1b]2;owned\x07\x1b[2J\x1b[?1049h\x9b"
      "6n\x1bP+q544e\x1b\\\x90q\x9c");
  const std::string bytes = rig.Flush();
  // Without UTF-8 a high byte could be taken as a control code or a foreign character set, so none
  // may be sent.
  if (!utf8) {
    EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(),
                            [](char ch) { return static_cast<uint8_t>(ch) < 0x80; }));
  }
  EXPECT_EQ(rig.terminal.bells, 1);   // the one BEL acts
  EXPECT_EQ(rig.terminal.clears, 1);  // only the screen's own clear
  ExpectShows(rig.terminal, rig.screen, utf8);
}

INSTANTIATE_TEST_SUITE_P(Utf8AndAscii, RendererSafety, ::testing::Bool());

// 23 line ends reach row 24 and the 24th scrolls, which gives the first scroll. The next line then
// adds one scroll and its 40 characters, with 16 bytes allowed for the scroll and the cursor.
TEST(RendererScroll, SendsAScrollAsAScroll) {
  Rig rig;
  rig.screen.Clear();
  for (int line = 1; line <= 24; ++line) rig.screen.PrintLine(LineOf(line, 40));
  rig.Flush();
  EXPECT_EQ(rig.terminal.scrolls, 1);
  ExpectShows(rig.terminal, rig.screen, true);

  rig.screen.PrintLine(LineOf(25, 40));
  const std::string bytes = rig.Flush();
  EXPECT_EQ(rig.terminal.scrolls, 2);
  EXPECT_NE(bytes.find('\n'), std::string::npos);
  EXPECT_LT(bytes.size(), 40u + 16u) << "a scrolled line costs about its own bytes";
  EXPECT_EQ(rig.terminal.top, 1);
  EXPECT_EQ(rig.terminal.bottom(), 24) << "row 25 stays out of the scroll";
  ExpectShows(rig.terminal, rig.screen, true);
}

TEST(RendererScroll, ShowsEachRowBeforeItScrollsAway) {
  Rig rig;
  rig.screen.Clear();
  for (int line = 1; line <= 30; ++line) rig.screen.PrintLine(LineOf(line, 40));
  rig.Flush();
  std::vector<std::string> expected;
  for (int line = 1; line <= 7; ++line) expected.push_back(LineOf(line, 40));
  EXPECT_EQ(rig.terminal.scrolled_off, expected);
  ExpectShows(rig.terminal, rig.screen, true);
}

// Remembers what the model's top row holds at each scroll, as far as a
// terminal of the given width shows it: the rows a terminal must have shown
// before they scrolled away.
class TopRowLog : public ScreenObserver {
 public:
  TopRowLog(const Screen& screen, int columns) : screen_(screen), columns_(columns) {}
  // Called while the old top row is still in place. The text is cut to the terminal's width, since
  // a narrow terminal never had the rest.
  void BeforeScroll() override {
    std::string text;
    for (int column = 1; column <= std::min(columns_, kColumns); ++column) {
      text += GlyphOf(screen_.at(1, column).ch, true);
    }
    rows.push_back(text.substr(0, text.find_last_not_of(' ') + 1));
  }
  std::vector<std::string> rows;

 private:
  const Screen& screen_;
  int columns_;
};

struct Size {
  int rows;
  int columns;
};

// What a case does to the screen; flush brings the terminal up to date.
using ScreenScript = std::function<void(Screen&, const std::function<void()>& flush)>;

TEST(RendererScroll, ShowsEveryRowOfARunOfScrollsBeforeItGoes) {
  // A flush_every of 0 means no flush until the line has ended.
  const auto long_line = [](int length, int flush_every) -> ScreenScript {
    return [=](Screen& s, const std::function<void()>& flush) {
      s.SetColour(11);
      for (int i = 0; i < length; ++i) {
        // Each row begins 7 * 80 + 1 = 561 letters on from the last, which is 15 places in the
        // alphabet, so 26 rows pass before one repeats and a lost or doubled row is noticed.
        s.PutChar(static_cast<uint8_t>('a' + (i * 7 + i / 80) % 26));
        if (flush_every > 0 && i % flush_every == flush_every - 1) flush();
      }
      s.LineEnd();
    };
  };
  const auto lines = [](int count) -> ScreenScript {
    return [=](Screen& s, const std::function<void()>&) {
      for (int line = 1; line <= count; ++line) {
        s.SetColour(line % 15 + 1);
        // The lengths run from 30 to 80 and the colours from 1 to 15, so black on black does not
        // occur.
        s.PrintLine(LineOf(line, 30 + line * 7 % 51));
      }
    };
  };
  // Lines, then text put into a row while scrolls wait, then more lines.
  const auto changed_between = [&](int row, int column, std::string text,
                                   int more) -> ScreenScript {
    return [=](Screen& s, const std::function<void()>& flush) {
      // Leaves seven scrolls that no flush has sent yet. The text put in next must not appear in
      // rows that scrolled away before it.
      lines(30)(s, flush);
      s.MoveTo(row, column);
      s.PrintText(text);
      s.MoveTo(24, 1);
      lines(more)(s, flush);
    };
  };
  struct Case {
    const char* name;
    Size size;
    ScreenScript act;
  };
  const std::vector<Case> cases = {
      {"a 3000-character line", {25, 80}, long_line(3000, 0)},
      {"a 3000-character line, shown every 500", {25, 80}, long_line(3000, 500)},
      {"a 3000-character line, shown every 79", {25, 80}, long_line(3000, 79)},
      {"lines in many colours", {25, 80}, lines(100)},
      {"a line on a short terminal", {10, 80}, long_line(2000, 0)},
      {"lines on a short terminal", {10, 80}, lines(60)},
      {"a line on a terminal of one row", {1, 40}, long_line(1000, 0)},
      {"a line on a narrow, tall terminal", {40, 30}, long_line(2500, 0)},
      {"blank lines after text",
       {25, 80},
       [&](Screen& s, const std::function<void()>& flush) {
         lines(30)(s, flush);
         for (int i = 0; i < 80; ++i) s.LineEnd();
       }},
      {"the top row changed while scrolls wait", {25, 80}, changed_between(1, 1, "#", 5)},
      {"a middle row changed while scrolls wait", {25, 80}, changed_between(12, 10, "changed", 20)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The first run has no terminal: the log alone notes what must scroll off, and the flush it is
    // given does nothing. The second run plays the same script through a renderer.
    Screen model;
    TopRowLog expected(model, c.size.columns);
    model.set_observer(&expected);
    model.Clear();
    c.act(model, [] {});

    Rig rig(true, c.size.rows, c.size.columns);
    rig.screen.Clear();
    c.act(rig.screen, [&] {
      rig.Flush();
      ExpectShows(rig.terminal, rig.screen, true);
    });
    rig.Flush();
    ExpectShows(rig.terminal, rig.screen, true);
    EXPECT_EQ(rig.terminal.scrolled_off, expected.rows);
  }
}

// The first page ends with one scroll and the 60 lines after it bring 60 more, which makes 61
// rows. The renderer should send them as deletions of several rows at once, so the output holds no
// line feed at all.
TEST(RendererScroll, SendsARunOfScrollsAsFewScrollsOfSeveralRows) {
  Rig rig;
  rig.screen.Clear();
  for (int line = 1; line <= 24; ++line) rig.screen.PrintLine(LineOf(line, 40));
  rig.Flush();
  for (int line = 25; line <= 84; ++line) rig.screen.PrintLine(LineOf(line, 40));
  const std::string bytes = rig.Flush();
  EXPECT_EQ(rig.terminal.scrolls, 61);
  EXPECT_EQ(bytes.find('\n'), std::string::npos) << "no line feed for each scroll";
  EXPECT_LT(bytes.size(), 60u * (40u + 4u)) << "the lines cost about their own bytes";
  ExpectShows(rig.terminal, rig.screen, true);
}

TEST(RendererScroll, AClearDropsTheScrollsThatWait) {
  Rig rig;
  rig.screen.Clear();
  for (int line = 1; line <= 40; ++line) rig.screen.PrintLine(LineOf(line, 40));
  rig.screen.Clear();
  rig.screen.PrintLine("next page");
  const std::string bytes = rig.Flush();
  ExpectShows(rig.terminal, rig.screen, true);
  // The screen is drawn at the first scroll; the 16 scrolls after it and
  // the lines they brought are cleared away unsent.
  EXPECT_EQ(rig.terminal.scrolls, 0);
  EXPECT_LT(bytes.size(), 24u * (40u + 4u) + 40u);
}

TEST(RendererOutput, APageCostsAboutItsOwnBytes) {
  Rig rig;
  rig.screen.Clear();
  rig.Flush();
  for (int line = 1; line <= 24; ++line) rig.screen.PrintLine(LineOf(line, 40));
  const std::string bytes = rig.Flush();
  // 24 lines of 40 characters with 8 bytes each for reaching the row and for the scroll make 1152.
  // Repainting all 24 rows of 80 would take at least 1920, so it could not pass.
  constexpr size_t kBound = 24 * 40 + 24 * 8;
  static_assert(kBound < kTextRows * kColumns, "a full repaint must exceed the bound");
  EXPECT_LT(bytes.size(), kBound);
  ExpectShows(rig.terminal, rig.screen, true);
}

TEST(RendererOutput, PagesNeverShownCostOneClear) {
  Rig rig;
  rig.screen.Clear();
  rig.Flush();
  // Pages cleared away before any flush, as when page prompts are answered ahead.
  for (int page = 1; page <= 3; ++page) {
    for (int line = 1; line <= 20; ++line) rig.screen.PrintLine(LineOf(line, 40));
    rig.screen.Clear();
  }
  rig.screen.PrintLine("last page");
  const std::string bytes = rig.Flush();
  size_t clears = 0;
  for (size_t at = bytes.find("\x1b[2J"); at != std::string::npos;
       at = bytes.find("\x1b[2J", at + 1)) {
    ++clears;
  }
  EXPECT_EQ(clears, 1u);
  EXPECT_LT(bytes.size(), 40u);
  ExpectShows(rig.terminal, rig.screen, true);
}

TEST(RendererOutput, SendsOnlyWhatChanged) {
  Rig rig;
  rig.screen.Clear();
  for (int line = 1; line <= 10; ++line) rig.screen.PrintLine(LineOf(line, 60));
  rig.Flush();

  EXPECT_EQ(rig.Flush(), "") << "nothing changed";

  rig.screen.MoveTo(5, 30);
  rig.screen.PutChar('Z');
  std::string bytes = rig.Flush();
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 'Z'), 1);
  // Leaves room for the Z and two cursor moves, one to the cell and one to the final position, but
  // not for the row's text.
  EXPECT_LT(bytes.size(), 16u);
  ExpectShows(rig.terminal, rig.screen, true);

  // Blanks over blanks look the same in any colour: only the cursor moves.
  rig.screen.SetColour(12);
  rig.screen.MoveTo(20, 1);
  rig.screen.PrintText(std::string(40, ' '));
  bytes = rig.Flush();
  EXPECT_EQ(bytes.find(' '), std::string::npos);
  EXPECT_EQ(CountColourChanges(bytes), 0);
  ExpectShows(rig.terminal, rig.screen, true);

  // The same character in another colour is sent again.
  rig.screen.MoveTo(1, 1);
  // Writes the same character in the colour set above, 12, over a cell drawn in the first colour,
  // so the colour is all that differs.
  rig.screen.PutChar(rig.screen.at(1, 1).ch);
  bytes = rig.Flush();
  EXPECT_EQ(CountColourChanges(bytes), 1);
  ExpectShows(rig.terminal, rig.screen, true);

  // Two changes with unchanged cells of another colour between them.
  rig.screen.SetColour(4);
  rig.screen.MoveTo(3, 1);
  rig.screen.PutChar('X');
  rig.screen.MoveTo(3, 4);
  rig.screen.PutChar('Y');
  rig.Flush();
  ExpectShows(rig.terminal, rig.screen, true);

  // A clear is sent as a clear, not as blanks over the old cells.
  rig.screen.Clear();
  rig.screen.PrintLine("Varnock - Maximus File Area Utility");
  bytes = rig.Flush();
  EXPECT_LT(bytes.size(), 60u);
  ExpectShows(rig.terminal, rig.screen, true);
}

// Unchanged cells between changed ones go out again when that is no longer
// than a cursor move over them (at most 4 bytes) and needs no colour
// change; otherwise the cursor moves over them.
TEST(RendererOutput, SendsShortGapsAgainAndMovesOverLongerOnes) {
  struct Case {
    const char* name;
    std::string shown;   // row 3 before, in colour 2
    // Where this differs from 2, sending the gap again would need two extra colour changes, so the
    // cursor move wins even for a gap of two cells.
    int colour;          // of the change
    std::string wanted;  // row 3 after: "#" puts an X, " " a blank, "." leaves the cell
    std::string sent;    // the bytes from the first change on, before the cursor's placing
  };
  // A move over five cells, "\x1b[5C", takes four bytes. A gap of four cells is therefore sent
  // again and a gap of five is jumped.
  const std::vector<Case> cases = {
      {"blanks, one", "", 2, "#.#", "X X"},
      {"blanks, four", "", 2, "#....#", "X    X"},
      {"blanks, five", "", 2, "#.....#", "X\x1b[5CX"},
      {"text, four", "abcdefgh", 2, "#....#", "XbcdeX"},
      {"text, five", "abcdefghij", 2, "#.....#", "X\x1b[5CX"},
      {"text in another colour", "abcdefgh", 5, "#..#", "X\x1b[2CX"},
      {"blanks among text", "ab  ef  ij", 2, "#........#", "X\x1b[8CX"},
      {"blanks over text", "abcdefgh", 2, "#    #", "X    X"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    rig.screen.Clear();
    rig.screen.SetColour(2);
    rig.screen.MoveTo(3, 1);
    rig.screen.PrintText(c.shown);
    rig.screen.MoveTo(1, 1);
    rig.Flush();
    rig.screen.SetColour(c.colour);
    for (size_t i = 0; i < c.wanted.size(); ++i) {
      if (c.wanted[i] == '.') continue;
      rig.screen.MoveTo(3, static_cast<int>(i) + 1);
      rig.screen.PutChar(c.wanted[i] == '#' ? 'X' : ' ');
    }
    // Takes the cursor home again, so that the flush ends with "\x1b[H", which the cut below looks
    // for.
    rig.screen.MoveTo(1, 1);
    std::string bytes = rig.Flush();
    ExpectShows(rig.terminal, rig.screen, true);
    // Leave out the move to the first change, any colour set, and the move home.
    const size_t first = bytes.find('X');
    ASSERT_NE(first, std::string::npos);
    bytes = bytes.substr(first, bytes.rfind("\x1b[H") - first);
    // Colour changes may come between the two signs and are not what this test is about.
    bytes = std::regex_replace(bytes, std::regex("\x1b\\[[0-9;]*m"), "");
    EXPECT_EQ(bytes, c.sent);
  }
}

// A row the terminal shows blank goes out as its text after one cursor
// move, when it holds plain characters in the colour already set; anything
// else in it goes the general way. Row 1 shows "first" in colour 3.
TEST(RendererOutput, SendsARowShownBlankAsItsText) {
  struct Case {
    const char* name;
    std::string text;  // row 5, in colour 3 but for the part from `other` on
    // The index of the first character in colour 4; npos keeps the whole text in colour 3.
    size_t other;
    std::string sent;
  };
  const std::string box(Cp437Glyph(0xC9));
  const std::string house(Cp437Glyph(0x7F));
  const std::vector<Case> cases = {
      {"words", "a b  c    d", std::string::npos, "\x1b[5Ha b  c    d"},
      {"a gap of five", "a     b", std::string::npos, "\x1b[5Ha\x1b[5Cb"},
      {"blanks first", "   abc", std::string::npos, "\x1b[5;4Habc"},
      {"a box sign",
       "ab\xc9"
       "cd",
       std::string::npos, "\x1b[5Hab" + box + "cd"},
      {"a DEL",
       "ab\x7f"
       "cd",
       std::string::npos, "\x1b[5Hab" + house + "cd"},
      {"another colour", "abcd", 2, "\x1b[5Hab\x1b[31mcd"},
      {"nothing", "", std::string::npos, "\x1b[5H"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    rig.screen.Clear();
    rig.screen.SetColour(3);
    rig.screen.PrintText("first");
    rig.Flush();
    rig.screen.MoveTo(5, 1);
    for (size_t i = 0; i < c.text.size(); ++i) {
      rig.screen.SetColour(i < c.other ? 3 : 4);
      rig.screen.PutChar(static_cast<uint8_t>(c.text[i]));
    }
    // The whole output is compared, so no colour change and no closing cursor move may be added:
    // after the text the terminal's cursor is already where the model's is.
    EXPECT_EQ(rig.Flush(), c.sent);
    ExpectShows(rig.terminal, rig.screen, true);
  }
}

// The next row is reached with a next line, then as on that row.
TEST(RendererOutput, GoesToTheNextRowWithANextLine) {
  struct Case {
    const char* name;
    int column;
    std::string sent;
  };
  // The strings are split after "\x1b" because E is a hex digit and would be read as part of the
  // escape. Three blanks to column 4 cost less than the four bytes of a move; 29 cells to column
  // 30 are jumped.
  const std::vector<Case> cases = {
      {"its start", 1,
       "\x1b"
       "EX"},
      {"over blanks", 4,
       "\x1b"
       "E   X"},
      {"further on", 30,
       "\x1b"
       "E\x1b[29CX"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    rig.screen.Clear();
    rig.screen.MoveTo(3, 1);
    // Fills row 3 to its end, so the terminal's cursor is left there with a wrap pending. The next
    // line must then lead to row 4 and not one row further.
    rig.screen.PrintText(std::string(kColumns, 'a'));
    rig.Flush();
    rig.screen.MoveTo(4, c.column);
    rig.screen.PutChar('X');
    EXPECT_EQ(rig.Flush(), c.sent);
    ExpectShows(rig.terminal, rig.screen, true);
  }
}

TEST(RendererFlow, OutputFlowsAtTheTerminalsCursorBeforeTheFirstClear) {
  Rig rig;
  // Stands for what a shell has left on the terminal. The program's first output must go on below
  // it on row 2 and not overwrite it.
  rig.terminal.Feed("$ varnock\r\n");
  rig.screen.PrintLine("File not found in module VARNOCK  at address 0001:0002");
  rig.screen.PrintText(std::string(100, 'x'));  // wraps in the model at column 80
  std::string bytes = rig.Flush();
  EXPECT_FALSE(std::regex_search(bytes, std::regex("\x1b\\[[0-9;]*[HJr]")))
      << "no cursor addressing, clear or scroll region before the first clear";
  EXPECT_EQ(rig.terminal.at(1, 1).glyph, "$");
  EXPECT_EQ(rig.terminal.at(2, 1).glyph, "F");
  // The 100 characters fill row 3 and 20 cells of row 4, so the output breaks where the model does
  // and the cursor ends in column 21.
  EXPECT_EQ(rig.terminal.at(3, 80).glyph, "x");
  EXPECT_EQ(rig.terminal.at(4, 20).glyph, "x");
  EXPECT_EQ(rig.terminal.cursor_row, 4);
  EXPECT_EQ(rig.terminal.cursor_column, 21);
  EXPECT_FALSE(rig.terminal.visible);

  rig.renderer.Finish();
  bytes = rig.Send();
  // No scroll region was set before the first clear, so there is none to reset; a reset would also
  // send the cursor home, into the shell's old text.
  EXPECT_EQ(bytes.find("\x1b[r"), std::string::npos);
  EXPECT_EQ(rig.terminal.cursor_row, 5) << "the shell goes on at the start of a fresh line";
  EXPECT_EQ(rig.terminal.cursor_column, 1);
  EXPECT_TRUE(rig.terminal.visible);
}

// The notice flows at the cursor first. The clear then switches to drawing by position, with rows
// 1 to 24 as the scroll region.
TEST(RendererFlow, TheFirstClearStartsFullScreenDrawing) {
  Rig rig;
  rig.screen.PrintLine("notice");
  rig.Flush();
  rig.screen.Clear();
  rig.screen.SetColour(2);
  rig.screen.PrintLine("Varnock - Maximus File Area Utility");
  rig.Flush();
  EXPECT_EQ(rig.terminal.clears, 1);
  EXPECT_EQ(rig.terminal.bottom(), 24);
  ExpectShows(rig.terminal, rig.screen, true);
}

class RendererClipping : public ::testing::TestWithParam<Size> {};

TEST_P(RendererClipping, ShowsTheTopLeftPartWithoutWrapping) {
  const Size size = GetParam();
  Rig rig(true, size.rows, size.columns);
  rig.screen.Clear();
  for (int line = 1; line <= 30; ++line) {
    rig.screen.SetColour(line % 15 + 1);
    // Every third line has 80 characters and the others have 51 to 79, so full and partly filled
    // rows both meet the terminal's edge.
    rig.screen.PrintLine(LineOf(line, line % 3 == 0 ? 80 : 50 + line));
    // Flushes at every seventh line, so that some scrolls are sent soon after they happen and
    // others have to wait in a run.
    if (line % 7 == 0) rig.Flush();
  }
  rig.screen.PrintText(std::string(79, '#'));
  rig.screen.PutChar('!');  // cursor in column 81
  rig.Flush();
  ExpectShows(rig.terminal, rig.screen, true);
  // The last column shown is written again: the terminal must not wrap.
  const int last_row = std::min(rig.screen.row(), size.rows);
  const int last_column = std::min(kColumns, size.columns);
  rig.screen.MoveTo(last_row, last_column);
  rig.screen.PutChar('?');
  // Writing moved the model's cursor on. Moving it back asks for a cursor in the last shown
  // column, where a terminal may still have a wrap pending.
  rig.screen.MoveTo(last_row, last_column);
  rig.Flush();
  ExpectShows(rig.terminal, rig.screen, true);
  for (int row = 1; row <= size.rows; ++row) {
    for (int column = 1; column <= size.columns; ++column) {
      // On a terminal larger than the screen model, the cells outside its 25 rows and 80 columns
      // must stay blank.
      if (row > kRows || column > kColumns) {
        ASSERT_EQ(rig.terminal.at(row, column).glyph, " ") << row << "," << column;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, RendererClipping,
                         ::testing::Values(Size{25, 80}, Size{24, 80}, Size{10, 30}, Size{25, 40},
                                           Size{5, 100}, Size{40, 120}, Size{2, 2}, Size{1, 1}));

TEST(RendererRepaint, RedrawsEverythingWhenTheTerminalMayShowAnything) {
  struct Case {
    const char* name;
    Size size;
    std::function<void(Renderer&)> act;
  };
  const std::vector<Case> cases = {
      {"grown", {30, 100}, [](Renderer& r) { r.Resize(30, 100); }},
      {"shrunk", {10, 40}, [](Renderer& r) { r.Resize(10, 40); }},
      {"continued", {25, 80}, [](Renderer& r) { r.Repaint(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    rig.screen.Clear();
    for (int line = 1; line <= 20; ++line) rig.screen.PrintLine(LineOf(line, 70));
    rig.Flush();
    c.act(rig.renderer);
    // Whatever the terminal shows now, and wherever its cursor and region are.
    FakeTerminal terminal(c.size.rows, c.size.columns, true, "#");
    // Sets a foreign cursor position, a scroll region of rows 2 and 3, and red text. The renderer
    // gets no word of these and has to set all three anew, along with every cell that now shows
    // "#".
    terminal.Feed("\x1b[5;7H\x1b[2;3r\x1b[31m");
    rig.renderer.Flush();
    terminal.Feed(rig.renderer.TakeOutput());
    ExpectShows(terminal, rig.screen, true);
    // A scroll afterwards still moves the right rows.
    for (int line = 21; line <= 26; ++line) rig.screen.PrintLine(LineOf(line, 70));
    rig.renderer.Flush();
    terminal.Feed(rig.renderer.TakeOutput());
    ExpectShows(terminal, rig.screen, true);
  }
}

TEST(RendererCursor, IsHiddenExceptWhileEditingAndShowsTheMode) {
  struct Step {
    bool visible;
    bool insert;
    int shape;        // DECSCUSR: 3 underline for overwrite, 1 block for insert
    int linux_shape;  // Linux console: 2 underline, 6 block
  };
  // The -1 values belong to the hidden step, where no shape is compared. Overwrite mode comes
  // again at the end, to show that the shape is sent anew after hiding and after insert mode.
  const std::vector<Step> steps = {
      {true, false, 3, 2}, {true, true, 1, 6}, {false, false, -1, -1}, {true, false, 3, 2}};
  for (auto shapes : {Renderer::CursorShapes::kDecscusr, Renderer::CursorShapes::kLinuxConsole}) {
    const bool linux_console = shapes == Renderer::CursorShapes::kLinuxConsole;
    SCOPED_TRACE(linux_console ? "Linux console" : "DECSCUSR");
    Screen screen;
    Renderer renderer(true, shapes);
    FakeTerminal terminal(kRows, kColumns, true);
    renderer.Attach(screen);
    screen.set_observer(&renderer);
    screen.Clear();
    screen.PrintText("Area name ? ab");
    renderer.Flush();
    terminal.Feed(renderer.TakeOutput());
    EXPECT_FALSE(terminal.visible);
    for (const Step& step : steps) {
      renderer.ShowCursor(step.visible, step.insert);
      renderer.Flush();
      terminal.Feed(renderer.TakeOutput());
      EXPECT_EQ(terminal.visible, step.visible);
      if (step.visible) {
        EXPECT_EQ(linux_console ? terminal.linux_shape : terminal.shape,
                  linux_console ? step.linux_shape : step.shape);
        // A terminal of one kind must not be sent the other kind's sequence, so that value stays
        // at its start, 0.
        EXPECT_EQ(linux_console ? terminal.shape : terminal.linux_shape, 0) << "the other kind";
      }
      ExpectShows(terminal, screen, true);
    }
    // The shell must get back a visible cursor in its default shape, although the renderer had
    // changed both.
    renderer.Finish();
    terminal.Feed(renderer.TakeOutput());
    EXPECT_TRUE(terminal.visible);
    EXPECT_EQ(terminal.shape, 0) << "the terminal's default shape";
    EXPECT_EQ(terminal.linux_shape, 0);
  }
}

TEST(RendererExit, LeavesTheShellAtTheProgramsCursor) {
  struct Case {
    const char* name;
    int terminal_rows;
    std::function<void(Screen&)> draw;
    int shell_row;
    int shell_column;
  };
  // The shell goes on where the program's cursor was: the 19 characters of the menu prompt lead to
  // column 20, and the 33 of the page prompt to column 34. A row filled to its end leaves the
  // cursor in column 81, which no terminal has, so the shell starts on the next row.
  const std::vector<Case> cases = {
      {"menu waiting for a key", 25,
       [](Screen& s) {
         for (int i = 1; i <= 6; ++i) s.PrintLine(LineOf(i, 30));
         s.PrintText("Enter your choice: ");
       },
       7, 20},
      {"cursor at the start of an empty row", 25,
       [](Screen& s) {
         for (int i = 1; i <= 5; ++i) s.PrintLine(LineOf(i, 30));
       },
       6, 1},
      {"text below the cursor", 25,
       [](Screen& s) {
         for (int i = 1; i <= 10; ++i) s.PrintLine(LineOf(i, 30));
         s.MoveTo(2, 5);
       },
       2, 5},
      {"a row filled to its end", 25, [](Screen& s) { s.PrintText(std::string(kColumns, 'x')); }, 2,
       1},
      {"a full text area", 25,
       [](Screen& s) {
         for (int i = 1; i <= 30; ++i) s.PrintLine(LineOf(i, 30));
         s.PrintText("--- Press Any Key To Continue ---");
       },
       24, 34},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig(true, c.terminal_rows, kColumns);
    rig.screen.Clear();
    rig.screen.SetColour(3);
    c.draw(rig.screen);
    rig.Flush();
    rig.renderer.Finish();
    rig.Send();
    EXPECT_EQ(rig.terminal.cursor_row, c.shell_row);
    EXPECT_EQ(rig.terminal.cursor_column, c.shell_column);
    EXPECT_EQ(rig.terminal.top, 1);
    // A region left at 24 rows would keep the shell's own output from scrolling the whole
    // terminal.
    EXPECT_EQ(rig.terminal.bottom(), c.terminal_rows) << "scroll region reset";
    EXPECT_EQ(rig.terminal.foreground, 39) << "colours reset";
    EXPECT_EQ(rig.terminal.background, 49);
    EXPECT_TRUE(rig.terminal.visible);
    for (int row = 1; row <= std::min(kTextRows, c.terminal_rows); ++row) {
      // The first column is enough to show that leaving neither cleared nor shifted the text area.
      EXPECT_EQ(rig.terminal.at(row, 1).glyph, GlyphOf(rig.screen.at(row, 1).ch, true)) << row;
    }
    // The screen still reports to the renderer, as when output comes late in the program's end,
    // and the renderer has to ignore it.
    rig.screen.PrintLine("after the end");
    rig.renderer.Flush();
    EXPECT_EQ(rig.renderer.TakeOutput(), "") << "nothing is sent after Finish";
  }
}

// After 20 lines the model's cursor is on row 21, which a terminal of 10 rows does not show.
// Finish therefore scrolls by one row, so the shell does not write over the last line shown.
TEST(RendererExit, ScrollsASmallTerminalToGiveTheShellAFreshRow) {
  Rig rig(true, 10, kColumns);
  rig.screen.Clear();
  for (int i = 1; i <= 20; ++i) rig.screen.PrintLine(LineOf(i, 30));
  rig.Flush();
  // Read before Finish, so that the check below counts its scroll alone.
  const int scrolls = rig.terminal.scrolls;
  rig.renderer.Finish();
  rig.Send();
  EXPECT_EQ(rig.terminal.cursor_row, 10);
  EXPECT_EQ(rig.terminal.cursor_column, 1);
  EXPECT_EQ(rig.terminal.scrolls, scrolls + 1);
  EXPECT_EQ(rig.terminal.at(9, 1).glyph, "L") << "row 10 moved up";
  EXPECT_EQ(rig.terminal.at(10, 1).glyph, " ");
}

}  // namespace
}  // namespace varnock
