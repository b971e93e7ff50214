#include "console/console.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>

#include "base/text.h"

namespace varnock {

namespace {

bool IsBlank(char ch) { return ch == ' ' || ch == '\t' || ch == '\n'; }

// The answer taken from a typed line, or nothing when the line is refused
// because more than the end of the line follows the answer.
std::optional<std::string> TakeAnswer(std::string_view line) {
  size_t start = 0;
  while (start < line.size() && IsBlank(line[start])) ++start;
  std::string_view rest = line.substr(start);
  if (!rest.empty() && rest.front() == '"') {
    rest.remove_prefix(1);
    const size_t close = rest.find('"');
    if (close == std::string_view::npos) return std::string(rest);
    std::string_view after = rest.substr(close + 1);
    if (!std::all_of(after.begin(), after.end(), IsBlank)) return std::nullopt;
    return std::string(rest.substr(0, close));
  }
  if (rest.find(',') != std::string_view::npos) return std::nullopt;
  const size_t end = rest.find_last_not_of(' ');
  return std::string(rest.substr(0, end == std::string_view::npos ? 0 : end + 1));
}

// Hides the cursor again on every way out of a line input.
class CursorGuard {
 public:
  explicit CursorGuard(Backend& backend) : backend_(backend) {}
  ~CursorGuard() {
    try {
      backend_.ShowCursor(false, false);
    } catch (...) {
      // The way out already under way matters more than the cursor's shape.
    }
  }
  CursorGuard(const CursorGuard&) = delete;
  CursorGuard& operator=(const CursorGuard&) = delete;

 private:
  Backend& backend_;
};

// One line being typed: the text, the edit position, the insert flag and
// where on the screen the line begins.
class LineEditor {
 public:
  LineEditor(Screen& screen, Backend& backend)
      : screen_(screen), backend_(backend), row_(screen.row()), column_(screen.column()) {}

  // Edits until Enter (returns the line) or Ctrl+C (ends the program).
  std::string Edit();

 private:
  // True when the key was Enter.
  bool Act(const KeyValue& key);
  void ActExtended(uint8_t scan);
  void Type(char ch);
  void Break();
  void Bell() { screen_.PutChar(key::kBell); }
  // Notes that the line changed from index on.
  void Changed(size_t index) { changed_ = std::min(changed_, index); }
  // Puts the line back on the screen from its first change (every key would
  // otherwise cost the whole line) and the cursor at the edit position.
  void Show();
  // The cell of the line's character at index, 1-based.
  std::pair<int, int> CellOf(size_t index) const;
  // Where the cursor stands for the edit position.
  std::pair<int, int> CursorAt(size_t position) const;

  Screen& screen_;
  Backend& backend_;
  int row_;     // where the line's first character goes
  int column_;  // may be 81: the first character then wraps
  std::string line_;
  size_t position_ = 0;
  size_t shown_ = 0;    // characters of the screen that belong to the line
  size_t changed_ = 0;  // the line's first change since it was last shown
  bool insert_ = false;
};

std::string LineEditor::Edit() {
  for (;;) {
    backend_.ShowCursor(true, insert_);
    if (Act(backend_.WaitKey())) return line_;
    Show();
  }
}

bool LineEditor::Act(const KeyValue& key) {
  if (IsExtended(key)) {
    ActExtended(static_cast<uint8_t>(key[1]));
    return false;
  }
  if (key.size() != 1) return false;
  const auto code = static_cast<uint8_t>(key[0]);
  switch (code) {
    case key::kEnter:
      insert_ = false;
      return true;
    case key::kBackspace:
      if (position_ > 0) {
        line_.erase(--position_, 1);
        Changed(position_);
      }
      break;
    case key::kEsc:
      line_.clear();
      Changed(0);
      position_ = 0;
      insert_ = false;
      break;
    case key::kCtrlC:
      Break();
      break;
    default:
      if (code >= ' ') {
        Type(static_cast<char>(code));
      } else {
        Bell();
      }
  }
  return false;
}

void LineEditor::ActExtended(uint8_t scan) {
  switch (scan) {
    case scan::kLeft:
      if (position_ > 0) --position_;
      break;
    case scan::kRight:
      if (position_ < line_.size()) {
        ++position_;
      } else {
        Type(' ');
      }
      break;
    case scan::kHome:
      position_ = 0;
      break;
    case scan::kEnd:
      position_ = line_.size();
      break;
    case scan::kDel:
      if (position_ < line_.size()) {
        line_.erase(position_, 1);
        Changed(position_);
      }
      return;
    case scan::kIns:
      insert_ = !insert_;
      return;
    default:
      Bell();
      return;
  }
  insert_ = false;  // a cursor-moving key
}

void LineEditor::Type(char ch) {
  const bool replaces = !insert_ && position_ < line_.size();
  if (replaces) {
    Changed(position_);
    line_[position_++] = ch;
  } else if (line_.size() >= kMaxInputLength) {
    Bell();
  } else {
    Changed(position_);
    // Most keys type at the end of the line.
    if (position_ == line_.size()) {
      line_.push_back(ch);
    } else {
      line_.insert(position_, 1, ch);
    }
    ++position_;
  }
}

void LineEditor::Break() {
  backend_.DiscardKeys();
  const auto [row, column] = CursorAt(line_.size());
  screen_.MoveTo(row, column);
  for (char ch : std::string_view("*Break*")) screen_.PutChar(static_cast<uint8_t>(ch));
  backend_.ShowCursor(false, false);
  backend_.Flush();
  throw ProgramExit{0};
}

void LineEditor::Show() {
  const size_t count = std::max(shown_, line_.size());
  // Characters past the shown ones are new on the screen, changed or not.
  const size_t first = std::min(changed_, shown_);
  if (first < count) {
    if (first == 0) {
      screen_.MoveTo(row_, column_);
    } else {
      // Right after the character before: from column 80 the next one wraps
      // (and on row 24 scrolls) just as in printing the whole line.
      const auto [row, column] = CellOf(first - 1);
      screen_.MoveTo(row, column + 1);
    }
    if (first < line_.size()) screen_.PutText(std::string_view(line_).substr(first));
    // Blanks over what a shorter line left of the old one.
    if (const size_t left = count - std::max(first, line_.size()); left > 0) {
      screen_.PutText(std::string(left, ' '));
    }
    // Running past row 24 scrolled the text area: the line moved up with it.
    row_ -= CellOf(count - 1).first - screen_.row();
  }
  shown_ = line_.size();
  changed_ = std::numeric_limits<size_t>::max();
  const auto [row, column] = CursorAt(position_);
  screen_.MoveTo(row, column);
}

std::pair<int, int> LineEditor::CellOf(size_t index) const {
  const auto offset = static_cast<int>(index) + column_ - 1;
  return {row_ + offset / kColumns, offset % kColumns + 1};
}

std::pair<int, int> LineEditor::CursorAt(size_t position) const {
  if (position < line_.size()) return CellOf(position);
  if (position == 0) return {row_, column_};
  const auto [row, column] = CellOf(position - 1);
  return {row, column + 1};
}

}  // namespace

Console::Console(Backend& backend) : backend_(backend) {
  screen_.set_observer(&backend_);
  backend_.Attach(screen_);
}

void Console::ClearScreen() { screen_.Clear(); }

void Console::SetColour(int colour) { screen_.SetColour(colour); }

void Console::PrintText(std::string_view text) { screen_.PrintText(text); }

void Console::PrintLine(std::string_view text) { screen_.PrintLine(text); }

KeyValue Console::PollKey() { return backend_.PollKey(); }

KeyValue Console::WaitKey() { return backend_.WaitKey(); }

std::string Console::InputLine() {
  CursorGuard cursor(backend_);
  for (;;) {
    screen_.PutChar('?');
    screen_.PutChar(' ');
    const std::string line = LineEditor(screen_, backend_).Edit();
    screen_.LineEnd();
    if (std::optional<std::string> answer = TakeAnswer(line)) return *answer;
    screen_.LineEnd();
    screen_.PrintText("Redo from start");
    screen_.LineEnd();
  }
}

void Console::Beep() { screen_.PutChar(key::kBell); }

void Console::BusyWait(double count) {
  long steps = 0;
  if (count >= static_cast<double>(kMaxBusyWaitSteps)) {
    steps = kMaxBusyWaitSteps;
  } else if (count >= 1) {  // false for NaN too
    steps = static_cast<long>(std::floor(count));
  }
  backend_.Sleep(steps);
}

void Console::EndProgram() {
  backend_.Flush();
  throw ProgramExit{0};
}

int Console::ReportFatal(const FatalError& error) {
  screen_.LineEnd();
  screen_.PrintText(ReportLine(error));
  screen_.LineEnd();
  // What the scripted commands add to the message ("locked by another
  // process ...") stands on the line below it.
  if (!error.detail().empty()) {
    screen_.PrintText(error.detail());
    screen_.LineEnd();
  }
  if (backend_.Interactive()) {
    screen_.LineEnd();
    screen_.PrintText("Hit any key to return to system");
    backend_.ReportPause();
    backend_.DiscardKeys();
    try {
      backend_.WaitKey();
    } catch (const FatalError&) {
      // Input has ended: the report stands as it is.
    }
    screen_.LineEnd();
  }
  backend_.Flush();
  return error.number();
}

}  // namespace varnock
