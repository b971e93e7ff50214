// Pieces shared by the benchmark programs: clocks and medians, driving
// varnock in a pseudo-terminal, reading a child's figures from /proc, and
// the rows that bench/run gathers into one table.
#ifndef VARNOCK_BENCH_COMMON_BENCH_UTIL_H_
#define VARNOCK_BENCH_COMMON_BENCH_UTIL_H_

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "pty/bbs_directory.h"
#include "pty/pty_process.h"

namespace varnock::bench {

using e2e::BbsDirectory;
using e2e::PtyProcess;
using e2e::SpawnOptions;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The menu's question; its closing ": " may go out as a cursor move.
inline constexpr std::string_view kMenuPrompt = "Please choose an option";

inline double MsBetween(Clock::time_point start, Clock::time_point end) {
  return std::chrono::duration<double, std::milli>(end - start).count();
}

inline double MsSince(Clock::time_point start) { return MsBetween(start, Clock::now()); }

inline double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Reads until text has come; false on a 10 s deadline or an exit.
inline bool ReadUntilText(PtyProcess& process, std::string_view text) {
  std::string output;
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (output.find(text) == std::string::npos) {
    if (Clock::now() > deadline || process.exited()) return false;
    output += process.Read(milliseconds(100));
  }
  return true;
}

// Starts varnock in bbs and reads its first menu frame.
inline void StartAtMenu(PtyProcess& process) {
  if (!ReadUntilText(process, kMenuPrompt)) throw std::runtime_error("no menu from varnock");
}

// Reads until the program has written nothing for `quiet` and sleeps at a
// key wait; returns when its last byte came. Keys must already be typed
// ahead far enough that the program ends at the wait meant.
inline Clock::time_point ReadUntilSettled(PtyProcess& process,
                                          milliseconds quiet = milliseconds(50)) {
  Clock::time_point last = Clock::now();
  const auto deadline = last + std::chrono::seconds(120);
  for (;;) {
    if (!process.Read(quiet).empty()) {
      last = Clock::now();
    } else if (process.Blocked() || process.exited()) {
      return last;
    }
    if (Clock::now() > deadline) throw std::runtime_error("varnock did not settle");
  }
}

// Sends keys in slices, reading the output meanwhile so that neither side
// of the terminal can fill up and stop the other.
inline void TypeAhead(PtyProcess& process, std::string_view keys) {
  constexpr size_t kSlice = 1024;
  while (!keys.empty()) {
    const size_t count = std::min(kSlice, keys.size());
    process.Write(keys.substr(0, count));
    keys.remove_prefix(count);
  }
}

inline void Quit(PtyProcess& process) {
  process.Write("3");
  if (!process.WaitExit(milliseconds(10000))) throw std::runtime_error("varnock did not quit");
}

// Starts program in a pseudo-terminal and waits for its end; wall time in ms.
inline double TimeToExit(const SpawnOptions& options, long* bytes = nullptr) {
  const auto start = Clock::now();
  PtyProcess process(options);
  if (!process.WaitExit(milliseconds(60000)))
    throw std::runtime_error(options.argv[0] + " did not end");
  const double ms = MsSince(start);
  if (bytes != nullptr) *bytes = process.bytes_read();
  return ms;
}

// The number behind key (such as "VmHWM:") at the start of a line of the
// /proc file of process pid; -1 when it is not there.
inline long ProcValue(pid_t pid, std::string_view file, std::string_view key) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/" + std::string(file));
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with(key)) return std::stol(line.substr(key.size()));
  }
  return -1;
}

// Processor time of process pid so far, in ms: the scheduler's nanoseconds
// where the kernel keeps them, else the clock ticks of /proc/PID/stat.
inline double CpuMs(pid_t pid) {
  const std::string base = "/proc/" + std::to_string(pid);
  long long run_ns = 0;
  if (std::ifstream(base + "/schedstat") >> run_ns && run_ns > 0) {
    return static_cast<double>(run_ns) / 1e6;
  }
  std::ifstream stat(base + "/stat");
  std::string line;
  std::getline(stat, line);
  std::istringstream fields(line.substr(line.rfind(')') + 2));
  std::string field;
  long ticks = 0;
  for (int index = 3; fields >> field && index <= 15; ++index) {
    if (index >= 14) ticks += std::stol(field);
  }
  return 1000.0 * static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Voluntary and involuntary context switches: each is a wake-up.
inline long Switches(pid_t pid) {
  return ProcValue(pid, "status", "voluntary_ctxt_switches:") +
         ProcValue(pid, "status", "nonvoluntary_ctxt_switches:");
}

// Peak resident memory so far, in KiB.
inline long PeakKib(pid_t pid) { return ProcValue(pid, "status", "VmHWM:"); }

// Bytes handed to write() so far.
inline long BytesWritten(pid_t pid) { return ProcValue(pid, "io", "wchar:"); }

// One row of the table that bench/run prints: the figure, varnock's value
// and the reference it stands against. Tabs part the fields.
inline void PrintRow(std::string_view figure, std::string_view value, std::string_view reference) {
  std::printf("row\t%.*s\t%.*s\t%.*s\n", static_cast<int>(figure.size()), figure.data(),
              static_cast<int>(value.size()), value.data(), static_cast<int>(reference.size()),
              reference.data());
  std::fflush(stdout);
}

// A line printed under the table.
inline void PrintNote(std::string_view note) {
  std::printf("note\t%.*s\n", static_cast<int>(note.size()), note.data());
  std::fflush(stdout);
}

inline std::string Format(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// Runs body, printing a failure on stderr as name: message; the exit status.
template <typename Body>
int RunMain(const char* name, Body body) {
  try {
    body();
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s: %s\n", name, error.what());
    return 1;
  }
}

}  // namespace varnock::bench

#endif  // VARNOCK_BENCH_COMMON_BENCH_UTIL_H_
