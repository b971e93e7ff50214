/*
 * Keeps the screen as cells reached through order_, so a scroll renumbers rows instead of moving
 * them. PrintText ends in PutText, which splits text into runs for PutRun and acting characters
 * for PutChar. Line ends and wraps alike go through LineEnd, which steps down a row or scrolls.
 * The observer hears of clears, bells, scrolls, runs and line ends, but not of moves made by
 * MoveTo.
 */
#include "console/screen.h"

#include <algorithm>

#include "base/text.h"
#include "console/keys.h"

namespace varnock {

namespace {

constexpr uint8_t kLineFeed = 10;
constexpr uint8_t kHomeChar = 11;
constexpr uint8_t kFormFeed = 12;
constexpr uint8_t kReturn = 13;
constexpr uint8_t kRightChar = 28;
constexpr uint8_t kLeftChar = 29;
constexpr uint8_t kUpChar = 30;
constexpr uint8_t kDownChar = 31;
constexpr int kTabWidth = 8;
// Rows are blanked by copying this one: a block move, not a store a cell.
constexpr std::array<Cell, kColumns> kBlankRow{};

// The characters PutChar acts on rather than stores.
constexpr bool Acts(uint8_t ch) {
  // Has to match the cases of PutChar: a character missing here would be stored as a cell by
  // PutRun instead of acting.
  return ch == key::kBell || (ch >= key::kTab && ch <= kReturn) ||
         (ch >= kRightChar && ch <= kDownChar);
}

}  // namespace

Screen::Screen() {
  cells_.fill(kBlankRow);
  for (int row = 0; row < kRows; ++row) order_[row] = static_cast<uint8_t>(row);
}

void Screen::Clear() {
  cells_.fill(kBlankRow);
  row_ = 1;
  column_ = 1;
  if (observer_ != nullptr) observer_->OnClear();
}

void Screen::PrintText(std::string_view text) {
  // From column 71 room is 10, so 10 characters stay and 11 start a new row. In column 1 a new row
  // would gain nothing.
  const auto room = static_cast<size_t>(kColumns + 1 - column_);
  if (column_ != 1 && text.size() > room) LineEnd();
  PutText(text);
}

void Screen::PutText(std::string_view text) {
  // Stretches of characters that only show are stored a row's part at a time.
  while (!text.empty()) {
    const size_t shown = FindControl(text, Acts);
    PutRun(text.substr(0, shown));
    if (shown == text.size()) break;
    PutChar(static_cast<uint8_t>(text[shown]));
    text.remove_prefix(shown + 1);
  }
}

void Screen::PrintLine(std::string_view text) {
  PrintText(text);
  LineEnd();
}

void Screen::PutChar(uint8_t ch) {
  switch (ch) {
    case key::kBell:
      if (observer_ != nullptr) observer_->OnBell();
      break;
    case key::kTab:
      Tab();
      break;
    case kLineFeed:
    case kReturn:
      LineEnd();
      break;
    case kHomeChar:
      MoveTo(1, 1);
      break;
    case kFormFeed:
      Clear();
      break;
    case kRightChar:
      if (column_ <= kColumns - 1) {
        ++column_;
      } else if (row_ < kTextRows) {
        MoveTo(row_ + 1, 1);
      }
      break;
    case kLeftChar:
      if (column_ > 1) {
        --column_;
      } else if (row_ > 1) {
        MoveTo(row_ - 1, kColumns);
      }
      break;
    case kUpChar:
      MoveTo(row_ - 1, std::min(column_, kColumns));
      break;
    case kDownChar:
      MoveTo(row_ + 1, std::min(column_, kColumns));
      break;
    default:
      Put(ch);
  }
}

void Screen::LineEnd() {
  if (row_ >= kTextRows) {
    Scroll();
    return;
  }
  ++row_;
  column_ = 1;
  if (observer_ != nullptr) observer_->OnLineEnd();
}

void Screen::MoveTo(int row, int column) {
  row_ = std::clamp(row, 1, kTextRows);
  column_ = std::clamp(column, 1, kColumns + 1);
}

std::string Screen::RowText(int row) const {
  const auto& cells = cells_[order_[row - 1]];
  std::string text;
  for (const Cell& cell : cells) text += static_cast<char>(cell.ch);
  // A blank row gives npos, and npos + 1 is 0, so all of it goes.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

void Screen::Put(uint8_t ch) { PutRun(std::string_view(reinterpret_cast<const char*>(&ch), 1)); }

void Screen::PutRun(std::string_view text) {
  while (!text.empty()) {
    // The wrap waits for the next character, so filling row 24 does not scroll yet. 100 characters
    // from row 5, column 71 go in as 10, 80 and 10, ending at row 7, column 11.
    if (column_ > kColumns) LineEnd();
    const size_t count = std::min(text.size(), static_cast<size_t>(kColumns + 1 - column_));
    Cell* cells = RowAt(row_).data() + (column_ - 1);
    for (size_t i = 0; i < count; ++i) cells[i] = Cell{static_cast<uint8_t>(text[i]), colour_};
    if (observer_ != nullptr) observer_->OnPutRun(row_, column_, static_cast<int>(count));
    column_ += static_cast<int>(count);
    text.remove_prefix(count);
  }
}

void Screen::Scroll() {
  // Told first, while the rows are still in their old places.
  if (observer_ != nullptr) observer_->BeforeScroll();
  // Row 25 keeps its place; the old top row's cells come round as row 24.
  std::rotate(order_.begin(), order_.begin() + 1, order_.begin() + kTextRows);
  RowAt(kTextRows) = kBlankRow;
  row_ = kTextRows;
  column_ = 1;
}

// Blanks up to the next tab stop, at least one; a tab in column 81 wraps first.
void Screen::Tab() {
  if (column_ > kColumns) LineEnd();
  constexpr std::string_view kBlanks = "        ";
  // Column 10 gives 8 - 9 % 8 = 7 blanks, up to column 17; column 80 gives 1, so a tab never runs
  // past the row's end.
  PutRun(kBlanks.substr(0, static_cast<size_t>(kTabWidth - (column_ - 1) % kTabWidth)));
}

}  // namespace varnock
