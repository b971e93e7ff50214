#include "console/renderer.h"

#include <algorithm>
#include <string_view>

#include "console/cp437.h"

namespace varnock {

namespace {

// PC palette number to ANSI foreground: PC 1 is blue, ANSI 1 is red.
constexpr int kAnsiForeground[16] = {30, 34, 32, 36, 31, 35, 33, 37,
                                     90, 94, 92, 96, 91, 95, 93, 97};

// Re-sending unchanged cells is cheaper than a cursor move up to this size.
constexpr size_t kMaxRewriteBytes = 4;

constexpr std::string_view kClear = "\x1b[H\x1b[2J";
constexpr std::string_view kCursorShown = "\x1b[?25h";
constexpr std::string_view kCursorHidden = "\x1b[?25l";

// Underline (overwrite), block (insert) and the terminal's default shape.
struct ShapeSequences {
  std::string_view underline;
  std::string_view block;
  std::string_view standard;
};
constexpr ShapeSequences kDecscusrShapes = {"\x1b[3 q", "\x1b[1 q", "\x1b[0 q"};
constexpr ShapeSequences kLinuxShapes = {"\x1b[?2c", "\x1b[?6c", "\x1b[?0c"};

const ShapeSequences& SequencesFor(Renderer::CursorShapes shapes) {
  return shapes == Renderer::CursorShapes::kLinuxConsole ? kLinuxShapes : kDecscusrShapes;
}

// True when glyph is one printable character: no C0 or C1 control, no DEL,
// and on a terminal without UTF-8 nothing but 7-bit ASCII.
bool IsPrintableGlyph(std::string_view glyph, bool utf8) {
  if (glyph.empty()) return false;
  const auto lead = static_cast<uint8_t>(glyph[0]);
  if (lead < 0x80) return glyph.size() == 1 && lead >= 0x20 && lead != 0x7F;
  if (!utf8 || lead < 0xC2 || lead > 0xF4) return false;
  const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  if (glyph.size() != length) return false;
  char32_t code_point = lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<uint8_t>(glyph[i]);
    if ((byte & 0xC0) != 0x80) return false;
    code_point = (code_point << 6) | (byte & 0x3F);
  }
  constexpr char32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code_point < kShortest[length] || code_point > 0x10FFFF) return false;
  if (code_point >= 0xD800 && code_point <= 0xDFFF) return false;
  return code_point >= 0xA0;
}

void AppendNumber(std::string& out, int number) { out += std::to_string(number); }

std::string CursorAddress(int row, int column) {
  std::string text = "\x1b[";
  if (row != 1 || column != 1) AppendNumber(text, row);
  if (column != 1) {
    text += ';';
    AppendNumber(text, column);
  }
  text += 'H';
  return text;
}

}  // namespace

Renderer::Renderer(bool utf8, CursorShapes shapes) : shapes_(shapes) {
  for (int byte = 0; byte < 256; ++byte) {
    const auto ch = static_cast<uint8_t>(byte);
    std::string glyph = utf8 ? std::string(Cp437Glyph(ch)) : std::string(1, AsciiStandIn(ch));
    if (!IsPrintableGlyph(glyph, utf8)) glyph.assign(1, '?');
    blank_[byte] = glyph == " ";
    glyphs_[byte] = std::move(glyph);
  }
  BlankShadow();
}

void Renderer::Resize(int rows, int columns) {
  rows_ = std::max(rows, 1);
  columns_ = std::max(columns, 1);
  Repaint();
}

void Renderer::Repaint() {
  if (finished_) return;
  shown_visible_ = -1;
  shown_shape_ = -1;
  colour_ = -1;
  cursor_known_ = false;
  region_bottom_ = 0;  // a resize resets the terminal's scroll region
  if (full_) ClearTerminal();
}

void Renderer::ShowCursor(bool visible, bool insert_mode) {
  want_visible_ = visible;
  want_insert_ = insert_mode;
}

void Renderer::Flush() {
  if (finished_ || screen_ == nullptr) return;
  if (full_) {
    EmitRows(1, kRows);
    PlaceCursor();
  }
  UpdateCursorLook();
}

void Renderer::Finish() {
  if (finished_) return;
  Flush();
  out_ += ExitSequence();
  finished_ = true;
}

std::string Renderer::ExitSequence() const {
  std::string text;
  if (colour_sent_) text += "\x1b[0m";
  if (full_) {
    text += "\x1b[r";  // also homes the cursor: it is placed again below
    const auto [row, column] = ExitPosition();
    if (row <= rows_ && column <= VisibleColumns()) {
      text += CursorAddress(row, column);
    } else {
      text += CursorAddress(rows_, 1);
      text += "\r\n";
    }
  } else if (line_open_) {
    text += "\r\n";
  }
  if (shape_changed_) text += SequencesFor(shapes_).standard;
  if (cursor_hidden_ && shown_visible_ != 1) text += kCursorShown;
  return text;
}

std::string Renderer::TakeOutput() {
  std::string taken;
  taken.swap(out_);
  return taken;
}

void Renderer::OnClear() {
  if (finished_) return;
  full_ = true;
  line_open_ = false;
  ClearTerminal();
}

void Renderer::BeforeScroll() {
  if (finished_ || screen_ == nullptr) return;
  if (!full_) {
    OnLineEnd();
    return;
  }
  // What the rows show now goes out first, so that it scrolls with them.
  EmitRows(1, kTextRows);
  const int bottom = ScrollBottom();
  MoveTo(bottom, 1);
  out_ += '\n';
  std::move(shadow_.begin() + 1, shadow_.begin() + bottom, shadow_.begin());
  shadow_[bottom - 1].fill(Cell{' ', kDefaultColour});
  // On a short terminal a row the terminal never showed moves up into view.
  if (bottom < kTextRows) dirty_[bottom - 1] = true;
}

void Renderer::OnBell() {
  if (!finished_) out_ += '\a';
}

void Renderer::OnPut(int row, int column) {
  if (finished_ || screen_ == nullptr) return;
  if (full_) {
    dirty_[row - 1] = true;
    return;
  }
  EmitGlyph(screen_->at(row, column));
  line_open_ = true;
}

void Renderer::OnLineEnd() {
  if (finished_ || full_) return;
  out_ += "\r\n";
  line_open_ = false;
}

int Renderer::VisibleRows() const { return std::min(rows_, kRows); }

int Renderer::VisibleColumns() const { return std::min(columns_, kColumns); }

int Renderer::ScrollBottom() const { return std::min(rows_, kTextRows); }

// Blank cells look alike whatever their colour: the background is always black.
bool Renderer::Same(int row, int column) const {
  const Cell& shown = shadow_[row - 1][column - 1];
  const Cell& wanted = screen_->at(row, column);
  if (blank_[wanted.ch] && blank_[shown.ch]) return true;
  return wanted == shown;
}

void Renderer::ClearTerminal() {
  // The erase takes the current background, so it must be black first.
  if (colour_ < 0) SetColour(screen_ != nullptr ? screen_->colour() : kDefaultColour);
  const int bottom = ScrollBottom();
  if (region_bottom_ != bottom) {
    // A region of one row is not valid; a terminal of one row scrolls whole.
    out_ += bottom >= 2 ? "\x1b[1;" + std::to_string(bottom) + "r" : std::string("\x1b[r");
    region_bottom_ = bottom;
  }
  // Pages whose prompt was answered ahead are never drawn: their clears
  // would follow one another.
  if (!out_.ends_with(kClear)) out_ += kClear;
  cursor_known_ = true;
  row_ = 1;
  column_ = 1;
  BlankShadow();
}

void Renderer::BlankShadow() {
  for (auto& row : shadow_) row.fill(Cell{' ', kDefaultColour});
  dirty_.fill(true);
}

void Renderer::EmitRows(int first, int last) {
  const int last_row = std::min(last, VisibleRows());
  const int last_column = VisibleColumns();
  for (int row = first; row <= last_row; ++row) {
    if (!dirty_[row - 1]) continue;
    for (int column = 1; column <= last_column; ++column) {
      if (!Same(row, column)) EmitCell(row, column);
    }
    dirty_[row - 1] = false;
  }
}

void Renderer::EmitCell(int row, int column) {
  MoveTo(row, column);
  const Cell& cell = screen_->at(row, column);
  EmitGlyph(cell);
  shadow_[row - 1][column - 1] = cell;
  // Past the terminal's last column the next glyph would wrap: the cursor
  // must be moved before it, which MoveTo does for any column beyond.
  ++column_;
}

void Renderer::EmitGlyph(const Cell& cell) {
  if (colour_ < 0 || !blank_[cell.ch]) SetColour(cell.colour);
  out_ += glyphs_[cell.ch];
}

void Renderer::MoveTo(int row, int column) {
  const bool at_row = cursor_known_ && row_ == row;
  if (at_row && column_ == column) return;
  if (at_row && column == 1) {
    out_ += '\r';
  } else if (cursor_known_ && column == 1 && row == row_ + 1 && row_ != region_bottom_ &&
             row <= rows_) {
    out_ += "\r\n";  // a line feed off the region's bottom row does not scroll
  } else if (at_row && column > column_) {
    if (!RewriteUpTo(column)) out_ += "\x1b[" + std::to_string(column - column_) + "C";
  } else {
    out_ += CursorAddress(row, column);
  }
  cursor_known_ = true;
  row_ = row;
  column_ = column;
}

// Moves right over a few unchanged cells by sending them again, when that
// is shorter than a cursor move and needs no colour change.
bool Renderer::RewriteUpTo(int column) {
  if (colour_ < 0) return false;
  std::string text;
  for (int at = column_; at < column; ++at) {
    const Cell& shown = shadow_[row_ - 1][at - 1];
      if (!blank_[shown.ch] && shown.colour != colour_) return false;
    text += glyphs_[shown.ch];
    if (text.size() > kMaxRewriteBytes) return false;
  }
  out_ += text;
  return true;
}

void Renderer::PlaceCursor() {
  const int row = std::min(screen_->row(), VisibleRows());
  const int column = std::min(screen_->column(), VisibleColumns());
  MoveTo(row, column);
}

void Renderer::UpdateCursorLook() {
  const int shape = want_insert_ ? 1 : 0;
  if (want_visible_ && shown_shape_ != shape) {
    out_ += shape == 1 ? SequencesFor(shapes_).block : SequencesFor(shapes_).underline;
    shown_shape_ = shape;
    shape_changed_ = true;
  }
  const int visible = want_visible_ ? 1 : 0;
  if (shown_visible_ != visible) {
    out_ += want_visible_ ? kCursorShown : kCursorHidden;
    shown_visible_ = visible;
    if (!want_visible_) cursor_hidden_ = true;
  }
}

void Renderer::SetColour(int colour) {
  colour &= 15;
  if (colour_ == colour) return;
  out_ += "\x1b[";
  if (colour_ < 0) out_ += "0;";  // also drops any attribute the terminal had
  AppendNumber(out_, kAnsiForeground[colour]);
  out_ += colour_ < 0 ? ";40m" : "m";
  colour_ = colour;
  colour_sent_ = true;
}

// Where the shell goes on: where the program's cursor stands, since the
// last screen stays as it is; past a row's end, the next row.
std::pair<int, int> Renderer::ExitPosition() const {
  if (screen_ == nullptr) return {1, 1};
  if (screen_->column() > kColumns) return {screen_->row() + 1, 1};
  return {screen_->row(), screen_->column()};
}

}  // namespace varnock
