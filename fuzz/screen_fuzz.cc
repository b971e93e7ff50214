// The screen model printing any bytes through a sequence of operations read
// from the input. After every operation: the cursor is on the screen, row 25
// is blank, every cell's colour is a palette number, and a shadow grid kept
// only from the observer's calls equals the model cell for cell. Texts
// without acting control characters also keep the fit rule and put one cell
// per character.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "check.h"
#include "console/screen.h"

namespace {

using varnock::Cell;
using varnock::kColumns;
using varnock::kRows;
using varnock::kTextRows;
using varnock::Screen;
using varnock::fuzz::Check;
using varnock::fuzz::kBlankRow;
using varnock::fuzz::SameRow;

// Enough to reach every state; more would only slow each run down.
constexpr int kMaxOperations = 64;

bool Acts(uint8_t ch) { return ch == 7 || (ch >= 9 && ch <= 13) || (ch >= 28 && ch <= 31); }

bool ShownOnly(std::string_view text) {
  for (char ch : text) {
    if (Acts(static_cast<uint8_t>(ch))) return false;
  }
  return true;
}

// Mirrors the model from the observer's calls alone; also checks that each
// call comes with the model in the state the call describes. A class of its
// own, apart from the observer: UndefinedBehaviorSanitizer checks the
// dynamic type at every member access of a polymorphic object, which in the
// loop over a run's cells cost more than the mirroring.
class ShadowGrid {
 public:
  explicit ShadowGrid(const Screen& screen) : screen_(screen) {}

  void Clear() {
    cells_.fill(kBlankRow);
    Check(screen_.row() == 1 && screen_.column() == 1);
  }
  void BeforeScroll() {
    for (int row = 1; row < kTextRows; ++row) cells_[row - 1] = cells_[row];
    cells_[kTextRows - 1] = kBlankRow;
  }
  // A run lies within one row, the cursor still at its first cell.
  void PutRun(int row, int column, int count) {
    Check(row >= 1 && row <= kTextRows && column >= 1 && count >= 1 &&
          column + count - 1 <= kColumns);
    Check(screen_.row() == row && screen_.column() == column);
    // The cells of a row lie side by side in the model.
    const Cell* cells = &screen_.at(row, column);
    const int colour = screen_.colour();
    Check(colour <= 15);
    for (int at = 0; at < count; ++at) Check(cells[at].colour == colour);
    std::copy(cells, cells + count, cells_[row - 1].begin() + (column - 1));
    if (puts_ == 0) first_put_ = {row, column};
    puts_ += count;
  }
  void LineEnd() const { Check(screen_.column() == 1 && screen_.row() >= 2); }

  const Cell* row(int row) const { return cells_[row - 1].data(); }
  // Counts the puts of the next operation from zero.
  void StartOperation() { puts_ = 0; }
  int puts() const { return puts_; }
  std::array<int, 2> first_put() const { return first_put_; }

 private:
  const Screen& screen_;
  std::array<std::array<Cell, kColumns>, kRows> cells_{};
  int puts_ = 0;
  std::array<int, 2> first_put_{};
};

// The observer the screen calls: each call goes to the grid.
class Shadow : public varnock::ScreenObserver {
 public:
  explicit Shadow(ShadowGrid& grid) : grid_(grid) {}

  void OnClear() override { grid_.Clear(); }
  void BeforeScroll() override { grid_.BeforeScroll(); }
  void OnPut(int row, int column) override { grid_.PutRun(row, column, 1); }
  void OnPutRun(int row, int column, int count) override { grid_.PutRun(row, column, count); }
  void OnLineEnd() override { grid_.LineEnd(); }

 private:
  ShadowGrid& grid_;
};

// The shadow takes only palette colours (checked at each put) and never
// writes row 25, so its equality with the model carries both to every cell.
void CheckScreen(const Screen& screen, const ShadowGrid& shadow) {
  Check(screen.row() >= 1 && screen.row() <= kTextRows);
  Check(screen.column() >= 1 && screen.column() <= kColumns + 1);
  Check(screen.colour() >= 0 && screen.colour() <= 15);
  for (int row = 1; row <= kRows; ++row) Check(SameRow(&screen.at(row, 1), shadow.row(row)));
  varnock::fuzz::CheckBottomRowBlank(screen);
}

// Where the first character of a text of shown characters must land.
std::array<int, 2> FirstCell(int row, int column, size_t length) {
  const auto room = static_cast<size_t>(kColumns + 1 - column);
  if (column == 1 || length <= room) return {row, column};
  return {row < kTextRows ? row + 1 : kTextRows, 1};
}

void CheckShownText(const ShadowGrid& shadow, std::string_view text, std::array<int, 2> first) {
  Check(shadow.puts() == static_cast<int>(text.size()));
  if (!text.empty()) Check(shadow.first_put() == first);
}

// Reads operations off the input: an operation byte, then its argument.
class Operations {
 public:
  Operations(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  bool Done() const { return at_ >= size_; }
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  std::string_view Text() {
    const size_t length = std::min<size_t>(Byte(), size_ - at_);
    std::string_view text(reinterpret_cast<const char*>(data_ + at_), length);
    at_ += length;
    return text;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

void PrintOne(Screen& screen, ShadowGrid& shadow, std::string_view text, bool line) {
  const std::array<int, 2> first = FirstCell(screen.row(), screen.column(), text.size());
  if (line) {
    screen.PrintLine(text);
    Check(screen.column() == 1);
  } else {
    screen.PrintText(text);
  }
  if (ShownOnly(text)) CheckShownText(shadow, text, first);
}

void RunOne(Screen& screen, ShadowGrid& shadow, Operations& input) {
  shadow.StartOperation();
  switch (input.Byte() % 5) {
    case 0:
      PrintOne(screen, shadow, input.Text(), false);
      break;
    case 1:
      PrintOne(screen, shadow, input.Text(), true);
      break;
    case 2:
      screen.PutChar(input.Byte());
      break;
    case 3:
      screen.Clear();
      break;
    default: {
      // Any 16-bit value, not only the palette's: the model must keep 0 to 15.
      const auto high = static_cast<uint16_t>(input.Byte() << 8);
      screen.SetColour(static_cast<int16_t>(high | input.Byte()));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Screen screen;
  ShadowGrid shadow(screen);
  Shadow observer(shadow);
  screen.set_observer(&observer);
  Operations input(data, size);
  for (int done = 0; done < kMaxOperations && !input.Done(); ++done) {
    RunOne(screen, shadow, input);
    CheckScreen(screen, shadow);
  }
  return 0;
}
