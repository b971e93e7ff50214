#ifndef VARNOCK_TESTS_E2E_HARNESS_SESSION_H_
#define VARNOCK_TESTS_E2E_HARNESS_SESSION_H_

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "harness/virtual_terminal.h"
#include "pty/pty_process.h"

namespace varnock::e2e {

// Long enough for a loaded machine or a sanitizer build; only a failing
// test ever waits this long.
constexpr milliseconds kDeadline{15000};

// A program running in a pseudo-terminal with a terminal emulator on the
// other side: type keys, wait for what the screen shows, collect the exit.
class TerminalSession {
 public:
  explicit TerminalSession(const SpawnOptions& options);

  PtyProcess& process() { return process_; }
  const VirtualTerminal& terminal() const { return terminal_; }
  // Every byte the program wrote so far.
  const std::string& output() const { return output_; }

  void Type(std::string_view bytes) { process_.Write(bytes); }
  // Keeps reading the program's output for a while: separates a lone Esc
  // from the next key, as a typist would. Never used as a check.
  void Pause(milliseconds pause);

  // Feeds the emulator until condition holds; false when the deadline
  // passes or the program ends without it holding.
  bool WaitUntil(const std::function<bool()>& condition, milliseconds deadline = kDeadline);
  bool WaitForText(int row, std::string_view text, milliseconds deadline = kDeadline);
  // The main menu is drawn whole, the cursor behind its prompt.
  bool WaitForMainMenu(milliseconds deadline = kDeadline);
  // The exit status, the rest of the output shown; nullopt on timeout.
  std::optional<ExitStatus> WaitExit(milliseconds deadline = kDeadline);

  // The screen with row numbers and the cursor, for failure messages.
  std::string Dump() const;

 private:
  void Pump(milliseconds timeout);

  PtyProcess process_;
  VirtualTerminal terminal_;
  std::string output_;
};

// The fatal report drops keys typed during its short pause, so a key is
// typed again until the program has ended; nullopt when it never does.
std::optional<ExitStatus> AnswerReport(TerminalSession& session);

// Quits at the main menu and expects exit status 0.
void QuitFromMenu(TerminalSession& session);

// The rows of the main menu, 1 to 7.
const std::vector<std::string>& MainMenuRows();

// How many times needle occurs in haystack.
int CountOf(std::string_view haystack, std::string_view needle);

// Sets or removes one variable of an environment list.
void SetVariable(std::vector<std::string>& env, std::string_view name, std::string_view value);
void RemoveVariable(std::vector<std::string>& env, std::string_view name);

}  // namespace varnock::e2e

#endif  // VARNOCK_TESTS_E2E_HARNESS_SESSION_H_
