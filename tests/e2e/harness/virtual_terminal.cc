/*
 * Emulates a terminal on top of libvterm, so that tests can ask what a user would see. Feed hands
 * program output to the library, which updates its own screen and reports property changes, bells
 * and replies through VtermCallbacks into the object's fields. Text, colours and cursor position
 * are not copied but looked up in the library on each query. Rows and columns count from 1 here
 * and from 0 in libvterm.
 */
#include "harness/virtual_terminal.h"

#include <vterm.h>

#include <stdexcept>

namespace varnock::e2e {

struct VtermCallbacks {
  static VirtualTerminal& Of(void* user) { return *static_cast<VirtualTerminal*>(user); }

  // Returns 1 to tell libvterm that the property was handled, including those ignored here.
  static int TermProp(VTermProp prop, VTermValue* value, void* user) {
    VirtualTerminal& terminal = Of(user);
    switch (prop) {
      case VTERM_PROP_CURSORVISIBLE:
        terminal.cursor_visible_ = value->boolean != 0;
        break;
      case VTERM_PROP_CURSORSHAPE:
        terminal.cursor_shape_ = value->number;
        break;
      case VTERM_PROP_ALTSCREEN:
        terminal.alt_screen_ = value->boolean != 0;
        break;
      case VTERM_PROP_TITLE:
        terminal.title_ = value->string != nullptr ? value->string : "";
        break;
      default:
        break;
    }
    return 1;
  }

  static int Bell(void* user) {
    ++Of(user).bells_;
    return 1;
  }

  // Collects what the emulator would send back to the program, such as answers to status queries;
  // nothing is written to the program here.
  static void Output(const char* bytes, size_t length, void* user) {
    Of(user).replies_.append(bytes, length);
  }
};

namespace {

const VTermScreenCallbacks kScreenCallbacks = {
    .damage = nullptr,
    .moverect = nullptr,
    .movecursor = nullptr,
    .settermprop = VtermCallbacks::TermProp,
    .bell = VtermCallbacks::Bell,
    .resize = nullptr,
    .sb_pushline = nullptr,
    .sb_popline = nullptr,
};

// The default flag is tested first because a default colour in libvterm also carries an ordinary
// colour value, which would otherwise be reported as if the program had chosen it.
TermColour FromVterm(const VTermColor& colour, bool is_default) {
  TermColour result;
  if (is_default) return result;
  if (VTERM_COLOR_IS_INDEXED(&colour)) {
    result.kind = TermColour::Kind::kIndexed;
    result.index = colour.indexed.idx;
  } else {
    result.kind = TermColour::Kind::kRgb;
    result.red = colour.rgb.red;
    result.green = colour.rgb.green;
    result.blue = colour.rgb.blue;
  }
  return result;
}

}  // namespace

VirtualTerminal::VirtualTerminal(int rows, int columns)
    : rows_(rows), columns_(columns), vterm_(vterm_new(rows, columns)) {
  if (vterm_ == nullptr) throw std::runtime_error("vterm_new failed");
  vterm_set_utf8(vterm_, 1);
  // libvterm keeps this pointer for its callbacks, so the object must stay at the same address for
  // as long as vterm_ lives.
  vterm_output_set_callback(vterm_, VtermCallbacks::Output, this);
  screen_ = vterm_obtain_screen(vterm_);
  vterm_screen_set_callbacks(screen_, &kScreenCallbacks, this);
  // The reset comes after the callbacks are set, so the properties it initialises reach TermProp.
  vterm_screen_reset(screen_, 1);
}

// The screen belongs to vterm_ and is freed with it.
VirtualTerminal::~VirtualTerminal() { vterm_free(vterm_); }

void VirtualTerminal::Feed(std::string_view bytes) {
  if (!bytes.empty()) vterm_input_write(vterm_, bytes.data(), bytes.size());
}

TermCell VirtualTerminal::Cell(int row, int column) const {
  VTermScreenCell raw{};
  TermCell cell;
  // Row 1, column 1 is libvterm's 0, 0. A position off the screen yields a default TermCell.
  if (!vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &raw)) return cell;
  // A cell never written holds 0 and keeps TermCell's own character. Only the first code point is
  // taken, so combining marks are left out.
  if (raw.chars[0] != 0) cell.ch = raw.chars[0];
  cell.fg = FromVterm(raw.fg, VTERM_COLOR_IS_DEFAULT_FG(&raw.fg));
  cell.bg = FromVterm(raw.bg, VTERM_COLOR_IS_DEFAULT_BG(&raw.bg));
  cell.bold = raw.attrs.bold != 0;
  cell.reverse = raw.attrs.reverse != 0;
  return cell;
}

std::string VirtualTerminal::RowText(int row) const {
  std::string text;
  // Length in bytes, not columns, up to the last character that is not a space; cutting there
  // drops trailing blanks but keeps inner ones.
  size_t kept = 0;
  for (int column = 1; column <= columns_; ++column) {
    char32_t ch = Cell(row, column).ch;
    text += Utf8(ch);
    if (ch != U' ') kept = text.size();
  }
  text.resize(kept);
  return text;
}

std::string VirtualTerminal::Text() const {
  std::string text;
  for (int row = 1; row <= rows_; ++row) {
    if (row > 1) text += '\n';
    text += RowText(row);
  }
  return text;
}

// Maps a colour to one of the 16 basic palette entries, or -1 for the default colour and for one
// that equals none of them.
int VirtualTerminal::IndexOf(TermColour colour, bool bold) const {
  if (colour.kind == TermColour::Kind::kDefault) return -1;
  if (colour.kind == TermColour::Kind::kIndexed && colour.index < 16) {
    // Bold text in a dark colour counts as its bright partner: 1 becomes 9, while 9 stays 9.
    return bold && colour.index < 8 ? colour.index + 8 : colour.index;
  }
  VTermColor rgb;
  if (colour.kind == TermColour::Kind::kIndexed) {
    vterm_color_indexed(&rgb, static_cast<uint8_t>(colour.index));
    // Indexes from 16 up are turned into RGB, so that they can be compared with the palette like
    // direct colours. The match must be exact, and the lowest equal entry wins.
    vterm_screen_convert_color_to_rgb(screen_, &rgb);
  } else {
    vterm_color_rgb(&rgb, colour.red, colour.green, colour.blue);
  }
  const VTermState* state = vterm_obtain_state(vterm_);
  for (int index = 0; index < 16; ++index) {
    VTermColor entry;
    vterm_state_get_palette_color(state, index, &entry);
    if (entry.rgb.red == rgb.rgb.red && entry.rgb.green == rgb.rgb.green &&
        entry.rgb.blue == rgb.rgb.blue) {
      return index;
    }
  }
  return -1;
}

int VirtualTerminal::ForegroundIndex(int row, int column) const {
  TermCell cell = Cell(row, column);
  return IndexOf(cell.fg, cell.bold);
}

int VirtualTerminal::BackgroundIndex(int row, int column) const {
  // Bold brightens only the text, so it is not applied to the background.
  return IndexOf(Cell(row, column).bg, false);
}

int VirtualTerminal::cursor_row() const {
  VTermPos position;
  vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &position);
  return position.row + 1;
}

int VirtualTerminal::cursor_column() const {
  VTermPos position;
  vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &position);
  return position.col + 1;
}

int AnsiIndexOfPc(int pc) {
  // PC attributes and ANSI swap the red and blue bits, while bit 8 means bright in both: PC 12
  // gives 1 + 8 = 9.
  static constexpr int kAnsiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return kAnsiOfPc[pc & 7] + (pc & 8);
}

// Encodes one code point in one to four bytes, the lead byte giving the length and each later byte
// carrying six bits: U+2500 becomes E2 94 80.
std::string Utf8(char32_t code_point) {
  std::string out;
  auto byte = [&out](uint32_t value) { out += static_cast<char>(value); };
  uint32_t c = code_point;
  if (c < 0x80) {
    byte(c);
  } else if (c < 0x800) {
    byte(0xC0 | (c >> 6));
    byte(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    byte(0xE0 | (c >> 12));
    byte(0x80 | ((c >> 6) & 0x3F));
    byte(0x80 | (c & 0x3F));
  } else {
    byte(0xF0 | (c >> 18));
    byte(0x80 | ((c >> 12) & 0x3F));
    byte(0x80 | ((c >> 6) & 0x3F));
    byte(0x80 | (c & 0x3F));
  }
  return out;
}

}  // namespace varnock::e2e
