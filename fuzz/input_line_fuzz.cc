// The line input driven by any keys. The first two bytes place the cursor
// before the cue; the rest are keys: a byte 0 and the byte after it make an
// extended key, every other byte is an ordinary key. A model of the editing
// keys runs in step with the line input, so at every key wait the typed line
// is on the screen behind the cue, the cursor's shape tells the insert flag
// and the bells agree. The line input returns the answer of the first
// acceptable line (never more than 255 characters; an unquoted one without
// blanks at its ends and without a comma), ends with "*Break*" on Ctrl+C, or
// reports "Input past end of file" when the keys run out. Throughout, the
// cursor stays on the screen and row 25 stays blank.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "base/fatal_error.h"
#include "check.h"
#include "console/backend.h"
#include "console/console.h"
#include "console/keys.h"
#include "console/screen.h"

namespace {

using varnock::kColumns;
using varnock::KeyValue;
using varnock::kRows;
using varnock::kTextRows;
using varnock::Screen;
using varnock::fuzz::Check;
namespace key = varnock::key;
namespace scan = varnock::scan;

constexpr size_t kMaxLine = 255;

bool IsBlank(char ch) { return ch == ' ' || ch == '\t' || ch == '\n'; }

// The answer a line gives by the rules, or nothing when it is refused.
struct Answer {
  std::string text;
  bool quoted = false;
};

std::optional<Answer> AnswerOf(const std::string& line) {
  size_t start = 0;
  while (start < line.size() && IsBlank(line[start])) ++start;
  if (start < line.size() && line[start] == '"') {
    const size_t close = line.find('"', start + 1);
    if (close == std::string::npos) return Answer{line.substr(start + 1), true};
    for (size_t i = close + 1; i < line.size(); ++i) {
      if (!IsBlank(line[i])) return std::nullopt;
    }
    return Answer{line.substr(start + 1, close - start - 1), true};
  }
  if (line.find(',', start) != std::string::npos) return std::nullopt;
  size_t end = line.size();
  while (end > start && line[end - 1] == ' ') --end;
  return Answer{line.substr(start, end - start), false};
}

enum class Event { kEdit, kEnter, kBreak };

// The line being typed as the editing keys change it.
class LineModel {
 public:
  Event Apply(const KeyValue& key);
  // A refused line: the next one starts empty, in overwrite mode.
  void Reset() {
    line_.clear();
    position_ = 0;
    insert_ = false;
  }

  const std::string& line() const { return line_; }
  size_t position() const { return position_; }
  bool insert() const { return insert_; }
  int bells() const { return bells_; }

 private:
  void ApplyExtended(uint8_t code);
  void Type(char ch);

  std::string line_;
  size_t position_ = 0;
  bool insert_ = false;
  int bells_ = 0;
};

Event LineModel::Apply(const KeyValue& key) {
  if (key.size() == 2) {
    ApplyExtended(static_cast<uint8_t>(key[1]));
    return Event::kEdit;
  }
  const auto code = static_cast<uint8_t>(key[0]);
  if (code == key::kEnter) return Event::kEnter;
  if (code == key::kCtrlC) return Event::kBreak;
  if (code == key::kBackspace) {
    if (position_ > 0) line_.erase(--position_, 1);
  } else if (code == key::kEsc) {
    line_.clear();
    position_ = 0;
    insert_ = false;
  } else if (code >= ' ') {
    Type(static_cast<char>(code));
  } else {
    ++bells_;
  }
  return Event::kEdit;
}

void LineModel::ApplyExtended(uint8_t code) {
  if (code == scan::kDel) {
    if (position_ < line_.size()) line_.erase(position_, 1);
    return;
  }
  if (code == scan::kIns) {
    insert_ = !insert_;
    return;
  }
  if (code == scan::kLeft) {
    if (position_ > 0) --position_;
  } else if (code == scan::kRight) {
    if (position_ < line_.size()) {
      ++position_;
    } else {
      Type(' ');
    }
  } else if (code == scan::kHome) {
    position_ = 0;
  } else if (code == scan::kEnd) {
    position_ = line_.size();
  } else {
    ++bells_;
    return;
  }
  insert_ = false;
}

void LineModel::Type(char ch) {
  if (!insert_ && position_ < line_.size()) {
    line_[position_++] = ch;
  } else if (line_.size() >= kMaxLine) {
    ++bells_;
  } else if (position_ == line_.size()) {
    line_.push_back(ch);
    ++position_;
  } else {
    line_.insert(position_++, 1, ch);
  }
}

// A cell by its place in reading order: (row - 1) * 80 + column - 1, so that
// column 81 of a row is column 1 of the next.
int Linear(int row, int column) { return (row - 1) * kColumns + column - 1; }

// The cells right before the place `end` hold text. It reads a row at a
// time and checks once: Screen::at and Check are not inlined into untraced
// code, and their traced calls at every cell would cost what the untracing
// saves. Four cells are compared a load, their colours masked off.
static_assert(sizeof(varnock::Cell) == 2 && offsetof(varnock::Cell, ch) == 0);
static_assert(std::endian::native == std::endian::little);
VARNOCK_UNTRACED void CheckCellsBefore(const Screen& screen, int end, std::string_view text) {
  const int start = end - static_cast<int>(text.size());
  Check(start >= 0 && end <= kTextRows * kColumns);
  constexpr uint64_t kChars = 0x00FF00FF00FF00FF;
  uint64_t differ = 0;
  for (size_t i = 0; i < text.size();) {
    const int place = start + static_cast<int>(i);
    const auto* cells = reinterpret_cast<const unsigned char*>(&screen.at(place / kColumns + 1, 1) +
                                                               place % kColumns);
    const size_t run = std::min(text.size() - i, static_cast<size_t>(kColumns - place % kColumns));
    const auto* chars = reinterpret_cast<const unsigned char*>(text.data() + i);
    size_t at = 0;
    for (; at + 4 <= run; at += 4) {
      uint64_t shown;
      std::memcpy(&shown, cells + 2 * at, sizeof shown);
      uint32_t four;
      std::memcpy(&four, chars + at, sizeof four);
      // The four characters spread to every other byte, as the cells hold them.
      uint64_t wanted = four;
      wanted = (wanted | wanted << 16) & 0x0000FFFF0000FFFF;
      wanted = (wanted | wanted << 8) & kChars;
      differ |= (shown & kChars) ^ wanted;
    }
    for (; at < run; ++at) differ |= cells[2 * at] ^ chars[at];
    i += run;
  }
  Check(differ == 0);
}

void CheckCursor(const Screen& screen) {
  Check(screen.row() >= 1 && screen.row() <= kTextRows);
  Check(screen.column() >= 1 && screen.column() <= kColumns + 1);
}

// At the end: the cursor, and row 25 blank. Nothing the line input puts on
// the screen clears a row outside the text area (no form feed, and a
// scroll moves rows 1 to 24 only), so whatever reached row 25 at any key
// is still there at the end, where one look costs less than one at every
// key wait.
void CheckEndScreen(const Screen& screen) {
  CheckCursor(screen);
  varnock::fuzz::CheckBottomRowBlank(screen);
}

// The keys of the input, taken one by one as they are asked for rather than
// all made at the start of a run (a lone byte 0 at the end is no key).
class Keys {
 public:
  Keys(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  bool empty() const { return at_ >= size_ || (at_ + 1 == size_ && data_[at_] == 0); }
  void clear() { at_ = size_; }
  KeyValue Next() {
    if (empty()) return {};
    if (data_[at_] != 0) return varnock::OrdinaryKey(data_[at_++]);
    at_ += 2;
    return varnock::ExtendedKey(data_[at_ - 1]);
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// Keys from the input; checks the screen against the line model at every
// key wait. A class of its own, not the backend: UndefinedBehaviorSanitizer
// checks the dynamic type at every member access of a polymorphic object,
// which at every key cost more than the checks themselves.
class LineCheck {
 public:
  explicit LineCheck(Keys keys) : keys_(keys) {}

  void Attach(const Screen& screen) { screen_ = &screen; }
  KeyValue PollKey() { return keys_.Next(); }
  KeyValue WaitKey();
  void DiscardKeys() { keys_.clear(); }
  void ShowCursor(bool visible, bool insert_mode) {
    cursor_visible_ = visible;
    cursor_insert_ = insert_mode;
  }
  void OnBell() { ++bells_; }

  // After the line input ended one way or the other.
  void CheckReturned(const std::string& answer) const;
  void CheckBreak() const;
  void CheckPastEnd() const;

 private:
  void CheckWait() const;
  void Take(const KeyValue& key);

  Keys keys_;
  const Screen* screen_ = nullptr;
  LineModel model_;
  std::optional<Answer> answer_;  // once an acceptable line was entered
  int enter_row_ = 0;
  bool fresh_ = true;     // no key yet for the line being typed
  bool refused_ = false;  // the line before this one was refused
  bool broke_ = false;
  bool ended_ = false;
  bool cursor_visible_ = false;
  bool cursor_insert_ = false;
  int bells_ = 0;
};

KeyValue LineCheck::WaitKey() {
  CheckWait();
  if (keys_.empty()) {
    ended_ = true;
    throw varnock::FatalError(varnock::error::kInputPastEnd);
  }
  KeyValue key = keys_.Next();
  Take(key);
  return key;
}

void LineCheck::CheckWait() const {
  Check(!answer_ && !broke_ && !ended_);
  const Screen& screen = *screen_;
  CheckCursor(screen);
  Check(cursor_visible_ && cursor_insert_ == model_.insert());
  Check(bells_ == model_.bells());
  const int cursor = Linear(screen.row(), screen.column());
  const std::string& line = model_.line();
  const int start = cursor - static_cast<int>(model_.position());
  CheckCellsBefore(screen, start + static_cast<int>(line.size()), line);
  if (!fresh_) return;
  CheckCellsBefore(screen, start, "? ");
  // Enter in the middle of a long line leaves its end on the rows below.
  if (refused_) {
    constexpr std::string_view kRedo = "Redo from start";
    CheckCellsBefore(screen, Linear(screen.row() - 1, 1) + static_cast<int>(kRedo.size()), kRedo);
  }
}

void LineCheck::Take(const KeyValue& key) {
  fresh_ = false;
  switch (model_.Apply(key)) {
    case Event::kEdit:
      return;
    case Event::kBreak:
      broke_ = true;
      return;
    case Event::kEnter:
      enter_row_ = screen_->row();
      answer_ = AnswerOf(model_.line());
      refused_ = !answer_;
      if (refused_) {
        model_.Reset();
        fresh_ = true;
      }
  }
}

void LineCheck::CheckReturned(const std::string& answer) const {
  CheckEndScreen(*screen_);
  Check(answer_.has_value() && !cursor_visible_);
  Check(answer == answer_->text && answer.size() <= kMaxLine);
  for (char ch : answer) Check(static_cast<uint8_t>(ch) >= ' ');
  if (answer_->quoted) {
    Check(answer.find('"') == std::string::npos);
  } else if (!answer.empty()) {
    Check(answer.front() != ' ' && answer.back() != ' ');
    Check(answer.find(',') == std::string::npos);
  }
  Check(screen_->column() == 1);
  Check(screen_->row() == (enter_row_ < kTextRows ? enter_row_ + 1 : kTextRows));
  Check(bells_ == model_.bells());
}

void LineCheck::CheckBreak() const {
  const Screen& screen = *screen_;
  CheckEndScreen(screen);
  Check(broke_ && keys_.empty() && !cursor_visible_);
  const int end = Linear(screen.row(), screen.column());
  CheckCellsBefore(screen, end, model_.line() + "*Break*");
}

void LineCheck::CheckPastEnd() const {
  CheckEndScreen(*screen_);
  Check(ended_ && keys_.empty() && !cursor_visible_);
}

// The backend the console drives: each call goes to the check.
class FuzzBackend : public varnock::Backend {
 public:
  explicit FuzzBackend(LineCheck& check) : check_(check) {}

  void Attach(const Screen& screen) override { check_.Attach(screen); }
  void Flush() override {}
  KeyValue PollKey() override { return check_.PollKey(); }
  KeyValue WaitKey() override { return check_.WaitKey(); }
  void DiscardKeys() override { check_.DiscardKeys(); }
  void Sleep(long) override {}
  void ShowCursor(bool visible, bool insert_mode) override {
    check_.ShowCursor(visible, insert_mode);
  }
  bool Interactive() const override { return false; }
  void ReportPause() override {}
  void OnBell() override { check_.OnBell(); }
  // The cells put are read off the screen at each key wait: a run is
  // taken whole, not told cell by cell through OnPut.
  void OnPutRun(int, int, int) override {}

 private:
  LineCheck& check_;
};

// Puts the cursor anywhere on rows 1 to 24 and columns 1 to 81 by printing.
void PlaceCursor(varnock::Console& console, uint8_t rows, uint8_t columns) {
  for (int row = 0; row < rows % kTextRows; ++row) console.PrintLine("");
  console.PrintText(std::string(columns % (kColumns + 1), '.'));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  LineCheck check(Keys(data + 2, size - 2));
  FuzzBackend backend(check);
  varnock::Console console(backend);
  PlaceCursor(console, data[0], data[1]);
  try {
    const std::string answer = console.InputLine();
    check.CheckReturned(answer);
  } catch (const varnock::ProgramExit& exit) {
    Check(exit.status == 0);
    check.CheckBreak();
  } catch (const varnock::FatalError& error) {
    Check(error.number() == varnock::error::kInputPastEnd);
    check.CheckPastEnd();
  }
  return 0;
}
