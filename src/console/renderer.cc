#include "console/renderer.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string_view>

#include "base/cp437.h"
#include "base/palette.h"

namespace varnock {

namespace {

// Re-sending unchanged cells is cheaper than a cursor move up to this size.
constexpr size_t kMaxRewriteBytes = 4;

constexpr std::string_view kClear = "\x1b[H\x1b[2J";
constexpr std::string_view kNextLine =
    "\x1b"
    "E";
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

void AppendNumber(std::string& out, int number) {
  std::array<char, 12> digits;
  char* end = std::to_chars(digits.data(), digits.data() + digits.size(), number).ptr;
  out.append(digits.data(), end);
}

void AppendCursorAddress(std::string& out, int row, int column) {
  out += "\x1b[";
  if (row != 1 || column != 1) AppendNumber(out, row);
  if (column != 1) {
    out += ';';
    AppendNumber(out, column);
  }
  out += 'H';
}

}  // namespace

Renderer::Renderer(bool utf8, CursorShapes shapes) : shapes_(shapes) {
  for (int row = 0; row < kRows; ++row) shadow_order_[row] = static_cast<uint8_t>(row);
  for (int byte = 0; byte < 256; ++byte) {
    const auto ch = static_cast<uint8_t>(byte);
    std::string glyph = utf8 ? std::string(Cp437Glyph(ch)) : std::string(1, AsciiStandIn(ch));
    if (!IsPrintableGlyph(glyph, utf8)) glyph.assign(1, '?');
    blank_[byte] = glyph == " ";
    plain_[byte] = glyph.size() == 1 && glyph[0] == static_cast<char>(ch) && !blank_[byte];
    if (ch >= '!' && ch <= '~' && !plain_[byte]) ascii_plain_ = false;
    glyphs_[byte].size = static_cast<uint8_t>(glyph.copy(glyphs_[byte].bytes.data(), 4));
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
      AppendCursorAddress(text, row, column);
    } else {
      AppendCursorAddress(text, rows_, 1);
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
  // Scrolls are held back and sent together, but every row that leaves the
  // model's top must have been shown. So the rows are drawn (and the held
  // scrolls sent) before the first of a series, and again when the row
  // leaving is not on the terminal as it is: changed since, or not yet in
  // view.
  if (held_scrolls_ == 0 || held_scrolls_ >= ScrollBottom() || dirty_[0]) {
    EmitRows(1, kTextRows);
  }
  ++held_scrolls_;
  // The flags move with the model's rows. The top row's flag, clear by now,
  // comes round to the new blank bottom row, blank on the terminal as well.
  std::rotate(dirty_.begin(), dirty_.begin() + 1, dirty_.begin() + kTextRows);
}

void Renderer::OnBell() {
  if (!finished_) out_ += '\a';
}

void Renderer::OnPut(int row, int column) { OnPutRun(row, column, 1); }

void Renderer::OnPutRun(int row, int column, int count) {
  if (finished_ || screen_ == nullptr || count <= 0) return;
  if (full_) {
    dirty_[row - 1] = true;
    return;
  }
  const Cell* cells = &screen_->at(row, column);
  for (int i = 0; i < count; ++i) EmitGlyph(cells[i]);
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
bool Renderer::Same(const Cell& wanted, const Cell& shown) const {
  return wanted == shown || (blank_[wanted.ch] && blank_[shown.ch]);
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
  blank_rows_.fill(true);
  dirty_.fill(true);
  held_scrolls_ = 0;
}

// One row goes as a line feed at the region's bottom; several as one delete
// of that many lines at its top, which moves the rows below up the same way.
// Unlike a line feed each, it leaves the terminal driver no per-line work.
void Renderer::SendHeldScrolls() {
  if (held_scrolls_ == 0) return;
  const int bottom = ScrollBottom();
  if (held_scrolls_ == 1) {
    MoveTo(bottom, 1);
    out_ += '\n';
  } else {
    MoveTo(1, 1);
    out_ += "\x1b[";
    AppendNumber(out_, held_scrolls_);
    out_ += 'M';
  }
  std::rotate(shadow_order_.begin(), shadow_order_.begin() + held_scrolls_,
              shadow_order_.begin() + bottom);
  for (int row = bottom - held_scrolls_ + 1; row <= bottom; ++row) {
    ShadowRow(row).fill(Cell{' ', kDefaultColour});
    blank_rows_[shadow_order_[row - 1]] = true;
  }
  held_scrolls_ = 0;
}

void Renderer::EmitRows(int first, int last) {
  SendHeldScrolls();
  const int last_row = std::min(last, VisibleRows());
  for (int row = first; row <= last_row; ++row) {
    if (!dirty_[row - 1]) continue;
    EmitRow(row);
    dirty_[row - 1] = false;
  }
}

// Sends the row's changed cells, a stretch of them after each cursor move.
void Renderer::EmitRow(int row) {
  const Cell* wanted = &screen_->at(row, 1);
  Cell* shown = ShadowRow(row).data();
  const int end = VisibleColumns();
  bool& blank = blank_rows_[shadow_order_[row - 1]];
  if (blank && EmitOnBlankRow(row, wanted, shown, end)) return;
  blank = false;
  int at = 0;  // the cells' index, one less than the column
  while (at < end) {
    if (Same(wanted[at], shown[at])) {
      ++at;
      continue;
    }
    MoveTo(row, at + 1);
    at = EmitStretch(wanted, shown, at, end);
    // Past the terminal's last column the next glyph would wrap: the cursor
    // must be moved before it, which MoveTo does for any column beyond.
    column_ = at + 1;
  }
}

// The common case of a row shown blank (cleared or scrolled in) that is to
// show plain characters in the colour set, with no gap of more than a few
// blanks: its text from the first character to the last goes out as it is
// after one cursor move, as the general way would send it. Returns false,
// having sent nothing, for any other row.
bool Renderer::EmitOnBlankRow(int row, const Cell* wanted, Cell* shown, int end) {
  int first = 0;
  while (first < end && wanted[first].ch == ' ') ++first;
  if (first == end) return true;
  int last = end - 1;
  while (wanted[last].ch == ' ') --last;
  // Looked at whole, in loops that a compiler runs on many cells at once:
  // the characters from ! to ~ are the plain ones (ascii_plain_), and a gap
  // of five blanks would go out as a cursor move.
  static_assert(kMaxRewriteBytes == 4);
  if (!ascii_plain_ || colour_ < 0) return false;
  const auto colour = static_cast<uint8_t>(colour_);
  std::array<uint8_t, kColumns> blank;
  uint8_t fits = 1;
  for (int at = first; at <= last; ++at) {
    const Cell cell = wanted[at];
    const bool plain = static_cast<uint8_t>(cell.ch - '!') <= '~' - '!';
    blank[at] = cell.ch == ' ';
    fits &= blank[at] | (plain && cell.colour == colour);
  }
  for (int at = first; at + 4 <= last; ++at) {
    fits &= !(blank[at] & blank[at + 1] & blank[at + 2] & blank[at + 3] & blank[at + 4]);
  }
  if (!fits) return false;
  MoveTo(row, first + 1);
  std::array<char, kColumns> bytes;
  for (int at = first; at <= last; ++at) bytes[at - first] = static_cast<char>(wanted[at].ch);
  out_.append(bytes.data(), static_cast<size_t>(last - first + 1));
  std::copy(wanted + first, wanted + last + 1, shown + first);
  column_ = last + 2;
  blank_rows_[shadow_order_[row - 1]] = false;
  return true;
}

// Sends the cells from index at on, where the cursor stands: the changed
// ones, and unchanged ones between them where sending them again is shorter
// than a cursor move. Returns the index after the last cell sent. The bytes
// gather in a buffer of the row's size, which takes any glyph whole; the
// shadow takes the cells at the end, so that nothing in the loop writes
// where the renderer's own state could be.
int Renderer::EmitStretch(const Cell* wanted, Cell* shown, int at, int end) {
  std::array<char, kColumns * 4> bytes;
  char* put = bytes.data();
  const int start = at;
  while (at < end) {
    // The common case in a loop of its own: changed characters that are
    // their own glyphs, in the colour already set.
    const int plain_end = PlainRunEnd(wanted, shown, at, end);
    for (; at < plain_end; ++at) *put++ = static_cast<char>(wanted[at].ch);
    if (at == end) break;
    const Cell cell = wanted[at];
    if (Same(cell, shown[at])) {
      const int next = ResendableGapEnd(wanted, shown, at, end);
      if (next == at) break;
      for (; at < next; ++at) put = PutGlyph(put, shown[at].ch);
      continue;
    }
    if (NeedsColour(cell)) {
      out_.append(bytes.data(), static_cast<size_t>(put - bytes.data()));
      put = bytes.data();
      SetColour(cell.colour);
    }
    put = PutGlyph(put, cell.ch);
    ++at;
  }
  out_.append(bytes.data(), static_cast<size_t>(put - bytes.data()));
  std::copy(wanted + start, wanted + at, shown + start);
  return at;
}

// Where the run of cells from index at ends that can go out as their own
// bytes: changed characters that are their own glyphs, in the colour set,
// and between them gaps of unchanged blanks short enough to send again.
int Renderer::PlainRunEnd(const Cell* wanted, const Cell* shown, int at, int end) const {
  const int colour = colour_;
  int run_end = at;
  size_t gap = 0;
  for (; at < end; ++at) {
    const Cell cell = wanted[at];
    if (plain_[cell.ch] && cell.colour == colour && !(cell == shown[at])) {
      run_end = at + 1;
      gap = 0;
    } else if (cell.ch != ' ' || shown[at].ch != ' ' || ++gap > kMaxRewriteBytes) {
      break;
    }
  }
  return run_end;
}

// Where the gap of unchanged cells from index at ends, when the cells can be
// sent again on the way to the changed one after it; at itself otherwise.
int Renderer::ResendableGapEnd(const Cell* wanted, const Cell* shown, int at, int end) const {
  size_t bytes = 0;
  for (int next = at; next < end; ++next) {
    if (!Same(wanted[next], shown[next])) return next;
    if (!Resendable(shown[next], bytes)) break;
  }
  return at;
}

// A blank needs a colour only while none is known: the background is black.
bool Renderer::NeedsColour(const Cell& cell) const {
  return cell.colour != colour_ && (colour_ < 0 || !blank_[cell.ch]);
}

void Renderer::EmitGlyph(const Cell& cell) {
  if (NeedsColour(cell)) SetColour(cell.colour);
  std::array<char, 4> bytes;
  out_.append(bytes.data(), static_cast<size_t>(PutGlyph(bytes.data(), cell.ch) - bytes.data()));
}

// Writes the glyph at to, which has room for four bytes; returns its end.
char* Renderer::PutGlyph(char* to, uint8_t ch) const {
  const Glyph& glyph = glyphs_[ch];
  std::memcpy(to, glyph.bytes.data(), glyph.bytes.size());
  return to + glyph.size;
}

// Whether an unchanged cell may be sent again on the way to a changed one:
// it needs no colour change, and bytes (what the cells before it in the
// same gap take) stays short of a cursor move with it.
bool Renderer::Resendable(const Cell& shown, size_t& bytes) const {
  if (!blank_[shown.ch] && shown.colour != colour_) return false;
  bytes += glyphs_[shown.ch].size;
  return bytes <= kMaxRewriteBytes;
}

void Renderer::MoveTo(int row, int column) {
  if (cursor_known_ && row == row_ + 1 && row_ != region_bottom_ && row <= rows_) {
    // A next line (CR and line feed in one) is as long as a CR LF, but the
    // terminal driver passes it on without the work a line feed costs it;
    // from the row's start the cursor goes on as on its own row. On the
    // region's bottom row it would scroll.
    out_ += kNextLine;
    row_ = row;
    column_ = 1;
  }
  const bool at_row = cursor_known_ && row_ == row;
  if (at_row && column_ == column) return;
  if (at_row && column == 1) {
    out_ += '\r';
  } else if (at_row && column > column_) {
    if (!RewriteUpTo(column)) {
      out_ += "\x1b[";
      AppendNumber(out_, column - column_);
      out_ += 'C';
    }
  } else {
    AppendCursorAddress(out_, row, column);
  }
  cursor_known_ = true;
  row_ = row;
  column_ = column;
}

// Moves right over a few unchanged cells by sending them again, when that
// is shorter than a cursor move and needs no colour change.
bool Renderer::RewriteUpTo(int column) {
  if (colour_ < 0) return false;
  const Cell* shown = ShadowRow(row_).data();
  size_t bytes = 0;
  for (int at = column_; at < column; ++at) {
    if (!Resendable(shown[at - 1], bytes)) return false;
  }
  for (int at = column_; at < column; ++at) EmitGlyph(shown[at - 1]);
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
  AppendNumber(out_, AnsiForeground(colour));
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
