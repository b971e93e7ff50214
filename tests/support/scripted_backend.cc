/*
 * Hands out queued keys in the order they were added, and records polls, discards, sleeps and
 * cursor changes for a test to read afterwards.
 */
#include "support/scripted_backend.h"

#include "base/fatal_error.h"

namespace varnock {

void ScriptedBackend::Type(std::string_view chars) {
  for (char c : chars) keys_.push_back(KeyValue(1, c));
}

void ScriptedBackend::Press(const KeyValue& key) { keys_.push_back(key); }

KeyValue ScriptedBackend::PollKey() {
  ++polls;
  // A poll without a key returns a default KeyValue and still counts, whereas WaitKey throws.
  if (keys_.empty()) return {};
  KeyValue key = keys_.front();
  keys_.pop_front();
  return key;
}

KeyValue ScriptedBackend::WaitKey() {
  if (keys_.empty()) throw FatalError(error::kInputPastEnd);
  KeyValue key = keys_.front();
  keys_.pop_front();
  return key;
}

void ScriptedBackend::DiscardKeys() {
  // Counted before the clear, which would leave nothing to count.
  discarded += static_cast<int>(keys_.size());
  keys_.clear();
}

void ScriptedBackend::Sleep(long steps) {
  slept += steps;
  sleeps.push_back(steps);
}

void ScriptedBackend::ShowCursor(bool visible, bool insert_mode) {
  cursor_visible = visible;
  cursor_insert = insert_mode;
}

std::string ScreenText(const Screen& screen) {
  std::string text;
  for (int row = 1; row <= kRows; ++row) {
    if (row > 1) text += '\n';
    text += screen.RowText(row);
  }
  return text;
}

}  // namespace varnock
