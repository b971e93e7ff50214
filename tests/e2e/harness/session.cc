/*
 * Runs a program in a pseudo-terminal and lets a test wait on its screen. Output travels one way:
 * Pump reads bytes from the process, feeds the emulator and appends them to output_, so the screen
 * changes only while one of the waiting methods runs. The free functions below build on these
 * waits or edit environment lists.
 */
#include "harness/session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

namespace varnock::e2e {
namespace {

using Clock = std::chrono::steady_clock;
constexpr milliseconds kSlice{50};

// Clamped at zero, so a passed deadline never becomes a negative timeout; less than a whole
// millisecond also counts as zero.
milliseconds Left(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
  return std::max(left, milliseconds(0));
}

// The "=" check keeps "VCFG" from matching "VCFGX=1"; the size test comes first so that the index
// is within the entry.
bool StartsWithName(std::string_view entry, std::string_view name) {
  return entry.size() > name.size() && entry.substr(0, name.size()) == name &&
         entry[name.size()] == '=';
}

}  // namespace

TerminalSession::TerminalSession(const SpawnOptions& options)
    : process_(options), terminal_(options.rows, options.columns) {}

void TerminalSession::Pump(milliseconds timeout) {
  std::string bytes = process_.Read(timeout);
  if (bytes.empty() && !process_.exited()) {
    // Hung up: nothing more can come, so wait for the exit instead.
    if (process_.hung_up()) process_.WaitExit(timeout);
    return;
  }
  terminal_.Feed(bytes);
  output_ += bytes;
}

void TerminalSession::Pause(milliseconds pause) {
  auto deadline = Clock::now() + pause;
  while (Left(deadline) > milliseconds(0) && !process_.exited()) Pump(Left(deadline));
}

// Output already waiting is read before the first check, so even a zero deadline tests the
// condition once.
bool TerminalSession::WaitUntil(const std::function<bool()>& condition, milliseconds deadline) {
  auto end = Clock::now() + deadline;
  for (;;) {
    Pump(milliseconds(0));
    if (condition()) return true;
    if (process_.exited() || process_.WaitExit(milliseconds(0))) {
      // The last output may arrive together with the exit, so it is read before the final verdict.
      Pump(milliseconds(0));
      return condition();
    }
    milliseconds left = Left(end);
    if (left == milliseconds(0)) return false;
    // Waiting in slices of at most 50 ms lets the loop notice an exit long before the deadline.
    Pump(std::min(left, kSlice));
  }
}

bool TerminalSession::WaitForText(int row, std::string_view text, milliseconds deadline) {
  return WaitUntil([&] { return terminal_.RowText(row) == text; }, deadline);
}

bool TerminalSession::WaitForMainMenu(milliseconds deadline) {
  return WaitUntil(
      [&] {
        const std::vector<std::string>& rows = MainMenuRows();
        for (size_t i = 0; i < rows.size(); ++i) {
          if (terminal_.RowText(static_cast<int>(i) + 1) != rows[i]) return false;
        }
        // The prompt fills columns 1 to 25 and RowText drops trailing blanks, so only the cursor
        // at column 27 shows that the blank after it was written.
        return terminal_.cursor_row() == 7 && terminal_.cursor_column() == 27;
      },
      deadline);
}

std::optional<ExitStatus> TerminalSession::WaitExit(milliseconds deadline) {
  auto end = Clock::now() + deadline;
  while (!process_.exited() && Left(end) > milliseconds(0)) {
    // Reading between short waits keeps the pseudo-terminal's buffer from filling, which would
    // block the program in a write and keep it from exiting.
    process_.WaitExit(std::min(Left(end), kSlice));
    Pump(milliseconds(0));
  }
  Pump(milliseconds(0));
  if (!process_.exited()) return std::nullopt;
  return process_.WaitExit(milliseconds(0));
}

std::string TerminalSession::Dump() const {
  std::string dump;
  for (int row = 1; row <= terminal_.rows(); ++row) {
    std::string number = std::to_string(row);
    dump += std::string(3 - number.size(), ' ') + number + "|" + terminal_.RowText(row) + "\n";
  }
  dump += "cursor " + std::to_string(terminal_.cursor_row()) + "/" +
          std::to_string(terminal_.cursor_column()) +
          (terminal_.cursor_visible() ? " shown" : " hidden") + "\n";
  return dump;
}

const std::vector<std::string>& MainMenuRows() {
  static const std::vector<std::string> rows = {
      "Varnock - Maximus File Area Utility", "", "1) Add Area", "2) List Areas", "3) Quit", "",
      "Please choose an option :",
  };
  return rows;
}

int CountOf(std::string_view haystack, std::string_view needle) {
  int count = 0;
  // Matches do not overlap: "aa" occurs once in "aaa". The needle must not be empty, since the
  // search advances by its length.
  for (size_t at = haystack.find(needle); at != std::string_view::npos;
       at = haystack.find(needle, at + needle.size())) {
    ++count;
  }
  return count;
}

void SetVariable(std::vector<std::string>& env, std::string_view name, std::string_view value) {
  RemoveVariable(env, name);
  env.push_back(std::string(name) + "=" + std::string(value));
}

void RemoveVariable(std::vector<std::string>& env, std::string_view name) {
  std::erase_if(env, [&](const std::string& entry) { return StartsWithName(entry, name); });
}

std::optional<ExitStatus> AnswerReport(TerminalSession& session) {
  // 60 tries of 250 ms add up to 15 seconds, the same as kDeadline.
  for (int attempt = 0; attempt < 60; ++attempt) {
    session.Type(" ");
    if (std::optional<ExitStatus> status = session.WaitExit(milliseconds(250))) return status;
  }
  return std::nullopt;
}

void QuitFromMenu(TerminalSession& session) {
  session.Type("q");
  std::optional<ExitStatus> status = session.WaitExit();
  ASSERT_TRUE(status) << session.Dump();
  EXPECT_TRUE(status->exited);
  EXPECT_EQ(status->code, 0);
}

}  // namespace varnock::e2e
