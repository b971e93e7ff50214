#ifndef VARNOCK_TESTS_E2E_HARNESS_VIRTUAL_TERMINAL_H_
#define VARNOCK_TESTS_E2E_HARNESS_VIRTUAL_TERMINAL_H_

#include <cstdint>
#include <string>
#include <string_view>

struct VTerm;
struct VTermScreen;

namespace varnock::e2e {

struct TermColour {
  enum class Kind { kDefault, kIndexed, kRgb };
  Kind kind = Kind::kDefault;
  int index = -1;                        // palette index when kIndexed
  uint8_t red = 0, green = 0, blue = 0;  // when kRgb
};

struct TermCell {
  char32_t ch = U' ';  // the code point shown; a blank for an empty cell
  TermColour fg;
  TermColour bg;
  bool bold = false;
  bool reverse = false;
};

// A terminal emulator (libvterm, UTF-8) fed with a program's output: its
// screen cells, cursor and modes as an xterm would show them. Rows and
// columns are 1-based.
class VirtualTerminal {
 public:
  VirtualTerminal(int rows, int columns);
  ~VirtualTerminal();
  VirtualTerminal(const VirtualTerminal&) = delete;
  VirtualTerminal& operator=(const VirtualTerminal&) = delete;

  void Feed(std::string_view bytes);

  int rows() const { return rows_; }
  int columns() const { return columns_; }
  TermCell Cell(int row, int column) const;
  // The row as UTF-8, trailing blanks removed.
  std::string RowText(int row) const;
  // Every row, joined by '\n' (for failure messages).
  std::string Text() const;

  // The ANSI palette index (0 to 15) the cell's foreground shows, bold
  // counted as bright; -1 for the default colour or a colour off the
  // 16-colour palette.
  int ForegroundIndex(int row, int column) const;
  // The same for the background.
  int BackgroundIndex(int row, int column) const;

  int cursor_row() const;
  int cursor_column() const;
  bool cursor_visible() const { return cursor_visible_; }
  int cursor_shape() const { return cursor_shape_; }  // VTERM_PROP_CURSORSHAPE_*
  bool alt_screen() const { return alt_screen_; }
  const std::string& title() const { return title_; }
  int bells() const { return bells_; }
  // Whatever the terminal would have answered (replies to queries).
  const std::string& replies() const { return replies_; }

 private:
  friend struct VtermCallbacks;
  int IndexOf(TermColour colour, bool bold) const;

  int rows_;
  int columns_;
  VTerm* vterm_;
  VTermScreen* screen_;
  bool cursor_visible_ = true;
  int cursor_shape_ = 1;
  bool alt_screen_ = false;
  std::string title_;
  int bells_ = 0;
  std::string replies_;
};

// The ANSI palette index that shows the PC colour pc (0 to 15): PC 1 blue is
// ANSI 4, PC 4 red is ANSI 1, PC 6 brown is ANSI 3, and so on.
int AnsiIndexOfPc(int pc);

// UTF-8 of one code point.
std::string Utf8(char32_t code_point);

}  // namespace varnock::e2e

#endif  // VARNOCK_TESTS_E2E_HARNESS_VIRTUAL_TERMINAL_H_
