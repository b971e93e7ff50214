#ifndef VARNOCK_CONSOLE_RENDERER_H_
#define VARNOCK_CONSOLE_RENDERER_H_

#include <array>
#include <string>
#include <utility>

#include "console/screen.h"

namespace varnock {

// Turns the screen model's changes into the bytes of an ANSI terminal. Pure:
// it only appends to its output, which the caller takes and writes.
//
// Before the first clear, output flows at the terminal's own cursor: each
// character as it is put, CR LF for a line end, no cursor addressing.
// From the first clear on it draws full-screen: it keeps a copy of what the
// terminal shows and sends a clear as a clear, a scroll of rows 1 to 24 as a
// scroll (scroll region 1 to 24 and a line feed), and otherwise only the
// cells that changed, with cursor moves and colour changes only where needed.
// Scrolls that come in a row go out together, as one delete of that many
// lines at the region's top, once the rows they take away have been shown.
//
// Colours are the PC palette on the ANSI foregrounds (30-37, 90-97) with a
// black background (40) on every cell. Every cell's byte is sent as a
// printable glyph: its code page 437 sign on a UTF-8 terminal, a printable
// ASCII stand-in otherwise; no byte of a cell ever reaches the terminal as a
// control character.
//
// A terminal smaller than 80x25 shows the top-left part of the screen:
// nothing is written past its last row or column, so nothing wraps. A
// resize clears the terminal and redraws everything from the model.
//
// Finish gives the terminal back: colours reset, scroll region reset, the
// cursor in its default shape and shown where the program's cursor stands
// (the next row's start after a row filled to its end): the last screen
// stays, and the shell goes on at the cursor.
class Renderer : public ScreenObserver {
 public:
  // How the cursor's shape is set: DECSCUSR (xterm and most others), or the
  // Linux console's own sequence, as it does not know DECSCUSR.
  enum class CursorShapes { kDecscusr, kLinuxConsole };

  explicit Renderer(bool utf8, CursorShapes shapes = CursorShapes::kDecscusr);

  void Attach(const Screen& screen) { screen_ = &screen; }

  // The terminal's size; repaints everything once full-screen drawing began.
  void Resize(int rows, int columns);
  // The terminal's content is unknown (after a stop): clear and redraw it.
  void Repaint();
  // Hidden, or shown as an underline (overwrite) or a block (insert).
  void ShowCursor(bool visible, bool insert_mode);

  // Appends the differences between model and terminal, then the cursor.
  void Flush();
  // Flushes, then appends ExitSequence. Nothing is sent after Finish.
  void Finish();
  // What gives the terminal back to the shell, as things stand after the
  // last Flush.
  std::string ExitSequence() const;
  // The bytes made so far; the output is empty afterwards.
  std::string TakeOutput();
  size_t output_size() const { return out_.size(); }

  void OnClear() override;
  void BeforeScroll() override;
  void OnBell() override;
  void OnPut(int row, int column) override;
  void OnPutRun(int row, int column, int count) override;
  void OnLineEnd() override;

 private:
  using Row = std::array<Cell, kColumns>;

  int VisibleRows() const;
  int VisibleColumns() const;
  int ScrollBottom() const;
  Row& ShadowRow(int row) { return shadow_[shadow_order_[row - 1]]; }
  bool Same(const Cell& wanted, const Cell& shown) const;

  void ClearTerminal();
  void BlankShadow();
  void SendHeldScrolls();
  void EmitRows(int first, int last);
  void EmitRow(int row);
  bool EmitOnBlankRow(int row, const Cell* wanted, Cell* shown, int end);
  int EmitStretch(const Cell* wanted, Cell* shown, int at, int end);
  bool NeedsColour(const Cell& cell) const;
  void EmitGlyph(const Cell& cell);
  int PlainRunEnd(const Cell* wanted, const Cell* shown, int at, int end) const;
  int ResendableGapEnd(const Cell* wanted, const Cell* shown, int at, int end) const;
  char* PutGlyph(char* to, uint8_t ch) const;
  bool Resendable(const Cell& shown, size_t& bytes) const;
  void MoveTo(int row, int column);
  bool RewriteUpTo(int column);
  void PlaceCursor();
  void UpdateCursorLook();
  void SetColour(int colour);
  std::pair<int, int> ExitPosition() const;

  const Screen* screen_ = nullptr;
  CursorShapes shapes_;
  // Each byte's glyph, at most four bytes of UTF-8.
  struct Glyph {
    std::array<char, 4> bytes;
    uint8_t size;
  };
  std::array<Glyph, 256> glyphs_{};
  std::array<bool, 256> blank_{};
  std::array<bool, 256> plain_{};  // not blank, and its glyph is the byte itself
  bool ascii_plain_ = true;        // so is every character from ! to ~
  // What the terminal shows; a scroll turns the text rows' order round,
  // as the model's does.
  std::array<Row, kRows> shadow_;
  std::array<uint8_t, kRows> shadow_order_;
  // Rows of the shadow, in their own order, that hold nothing but ' '.
  std::array<bool, kRows> blank_rows_{};
  // Rows whose cells may differ from the shadow: only these are compared.
  std::array<bool, kRows> dirty_{};
  std::string out_;

  int rows_ = kRows;
  int columns_ = kColumns;
  bool full_ = false;
  bool finished_ = false;
  bool line_open_ = false;  // flow mode: something printed since the last CR LF
  int region_bottom_ = 0;   // scroll region sent to the terminal; 0 none
  // Scrolls of the model not yet sent: the terminal's rows lag the model's
  // by this many, and dirty_ compares the model with the terminal's rows as
  // they will be once sent.
  int held_scrolls_ = 0;

  // The terminal's cursor and colour as far as they are known.
  bool cursor_known_ = false;
  int row_ = 1;
  int column_ = 1;   // past the last column after a glyph went there
  int colour_ = -1;  // -1 unknown
  bool colour_sent_ = false;

  bool want_visible_ = false;
  bool want_insert_ = false;
  int shown_visible_ = -1;  // -1 unknown, else 0 or 1
  int shown_shape_ = -1;    // -1 the terminal's default, 0 underline, 1 block
  bool cursor_hidden_ = false;
  bool shape_changed_ = false;
};

}  // namespace varnock

#endif  // VARNOCK_CONSOLE_RENDERER_H_
