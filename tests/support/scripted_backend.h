#ifndef VARNOCK_TESTS_SUPPORT_SCRIPTED_BACKEND_H_
#define VARNOCK_TESTS_SUPPORT_SCRIPTED_BACKEND_H_

#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "console/backend.h"

namespace varnock {

// A back end for tests: keys come from a script, the display is the screen
// model itself. When the script runs out, a key wait ends as keyboard input
// ends ("Input past end of file"), so a test never hangs.
class ScriptedBackend : public Backend {
 public:
  ScriptedBackend() = default;

  // Queues each character of chars as one ordinary key.
  void Type(std::string_view chars);
  // Queues one key value (ordinary or extended).
  void Press(const KeyValue& key);

  void Attach(const Screen&) override {}
  void Flush() override {}
  KeyValue PollKey() override;
  KeyValue WaitKey() override;
  void DiscardKeys() override;
  void Sleep(long steps) override;
  void ShowCursor(bool visible, bool insert_mode) override;
  bool Interactive() const override { return interactive; }
  void ReportPause() override {}
  void OnBell() override { ++bells; }

  size_t keys_left() const { return keys_.size(); }

  bool interactive = false;
  int bells = 0;
  int polls = 0;             // PollKey calls, with or without a key
  int discarded = 0;         // keys dropped by DiscardKeys
  long slept = 0;            // busy-wait steps in all
  std::vector<long> sleeps;  // each Sleep's step count
  bool cursor_visible = false;
  bool cursor_insert = false;

 private:
  std::deque<KeyValue> keys_;
};

// The 25 rows of the screen, trailing blanks removed, joined by '\n'.
std::string ScreenText(const Screen& screen);

}  // namespace varnock

#endif  // VARNOCK_TESTS_SUPPORT_SCRIPTED_BACKEND_H_
