#include "console/screen.h"

#include <algorithm>

namespace varnock {

namespace {

constexpr uint8_t kBellChar = 7;
constexpr uint8_t kTabChar = 9;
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

}  // namespace

Screen::Screen() { cells_.fill(kBlankRow); }

void Screen::Clear() {
  cells_.fill(kBlankRow);
  row_ = 1;
  column_ = 1;
  if (observer_ != nullptr) observer_->OnClear();
}

void Screen::PrintText(std::string_view text) {
  const auto room = static_cast<size_t>(kColumns + 1 - column_);
  if (column_ != 1 && text.size() > room) LineEnd();
  for (char ch : text) PutChar(static_cast<uint8_t>(ch));
}

void Screen::PrintLine(std::string_view text) {
  PrintText(text);
  LineEnd();
}

void Screen::PutChar(uint8_t ch) {
  switch (ch) {
    case kBellChar:
      if (observer_ != nullptr) observer_->OnBell();
      break;
    case kTabChar:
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
  const auto& cells = cells_[row - 1];
  std::string text;
  for (const Cell& cell : cells) text += static_cast<char>(cell.ch);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

void Screen::Put(uint8_t ch) {
  if (column_ > kColumns) LineEnd();
  cells_[row_ - 1][column_ - 1] = Cell{ch, colour_};
  if (observer_ != nullptr) observer_->OnPut(row_, column_);
  ++column_;
}

void Screen::Scroll() {
  if (observer_ != nullptr) observer_->BeforeScroll();
  // Row by row, as copies that cannot overlap: under the sanitizers one
  // overlapping move of the whole block is a byte loop, most of a scroll.
  for (int row = 1; row < kTextRows; ++row) cells_[row - 1] = cells_[row];
  cells_[kTextRows - 1] = kBlankRow;
  row_ = kTextRows;
  column_ = 1;
}

void Screen::Tab() {
  do {
    Put(' ');
  } while ((column_ - 1) % kTabWidth != 0);
}

}  // namespace varnock
