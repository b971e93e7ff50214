#ifndef VARNOCK_CONSOLE_SCREEN_H_
#define VARNOCK_CONSOLE_SCREEN_H_

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace varnock {

constexpr int kColumns = 80;
constexpr int kRows = 25;
constexpr int kTextRows = 24;  // rows 1 to 24 take output; row 25 only blanks
constexpr int kDefaultColour = 7;

struct Cell {
  uint8_t ch = ' ';
  uint8_t colour = kDefaultColour;
  bool operator==(const Cell&) const = default;
};

// Told of the screen's changes in the order they happen, so that a terminal
// back end can send a clear as a clear and a scroll as a scroll.
class ScreenObserver {
 public:
  virtual ~ScreenObserver() = default;
  virtual void OnClear() {}
  // Called before rows 1 to 24 move up by one row.
  virtual void BeforeScroll() {}
  virtual void OnBell() {}
  // A character was put into the cell at row, column (1-based).
  virtual void OnPut(int /*row*/, int /*column*/) {}
  // Characters were put into count cells of one row, from column on. An
  // observer that does not take runs is told of each cell by OnPut.
  virtual void OnPutRun(int row, int column, int count) {
    for (int i = 0; i < count; ++i) OnPut(row, column + i);
  }
  // A line end moved the cursor to the start of the next row (no scroll).
  virtual void OnLineEnd() {}
};

// The 80x25 text screen as a pure model: cells, cursor and current colour,
// with every printing rule of the console. It does no I/O.
class Screen {
 public:
  Screen();

  void set_observer(ScreenObserver* observer) { observer_ = observer; }

  // Blanks all 25 rows and puts the cursor at row 1, column 1.
  void Clear();
  void SetColour(int colour) { colour_ = static_cast<uint8_t>(colour & 15); }
  int colour() const { return colour_; }

  // Prints text with the fit rule, wrapping and the control characters.
  void PrintText(std::string_view text);
  // PrintText followed by a line end.
  void PrintLine(std::string_view text);
  // Puts one character at the cursor: no fit rule, control characters act
  // (7 bell, 9 tab, 10 and 13 line end, 11 home, 12 clear, 28 to 31 right,
  // left, up, down within rows 1 to 24); every other byte is stored as is.
  // From column 81, 28 goes on to column 1 of the next row, 29 back to
  // column 80, and 30 and 31 to column 80 of the row above or below.
  void PutChar(uint8_t ch);
  // PutChar for each character of text, in fewer steps.
  void PutText(std::string_view text);
  void LineEnd();

  // Cursor, 1-based. The column is 81 after a character was put in column 80.
  int row() const { return row_; }
  int column() const { return column_; }
  // Moves the cursor, kept within rows 1 to 24 and columns 1 to 81; used by
  // the line input to redraw its line.
  void MoveTo(int row, int column);

  const Cell& at(int row, int column) const { return cells_[order_[row - 1]][column - 1]; }
  // The characters of one row, trailing blanks removed (for tests and tools).
  std::string RowText(int row) const;

 private:
  using Row = std::array<Cell, kColumns>;

  Row& RowAt(int row) { return cells_[order_[row - 1]]; }
  void Put(uint8_t ch);
  // Puts characters that do not act, wrapping at the row's end.
  void PutRun(std::string_view text);
  void Scroll();
  void Tab();

  std::array<Row, kRows> cells_;
  // Where each row's cells are kept: a scroll turns the text rows' order
  // round instead of copying them.
  std::array<uint8_t, kRows> order_;
  int row_ = 1;
  int column_ = 1;
  uint8_t colour_ = kDefaultColour;
  ScreenObserver* observer_ = nullptr;
};

}  // namespace varnock

#endif  // VARNOCK_CONSOLE_SCREEN_H_
