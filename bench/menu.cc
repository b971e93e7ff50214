// Start-up and idle cost of the main menu: the time from start to the
// finished menu frame (next to starting `true` in the same kind of
// pseudo-terminal), the bytes that draw it, and the processor time the menu
// uses while it waits two seconds for a key.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "harness/bbs_directory.h"
#include "harness/pty_process.h"

namespace varnock::bench {
namespace {

using e2e::BbsDirectory;
using e2e::PtyProcess;
using e2e::SpawnOptions;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int kRuns = 15;
constexpr std::string_view kPrompt = "Please choose an option : ";

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Reads until the prompt has come; false on a 10 s deadline.
bool ReadUntilPrompt(PtyProcess& process) {
  std::string output;
  auto deadline = Clock::now() + std::chrono::seconds(10);
  while (output.find(kPrompt) == std::string::npos) {
    if (Clock::now() > deadline || process.exited()) return false;
    output += process.Read(milliseconds(100));
  }
  return true;
}

// Reads until the program has been quiet for a while.
void ReadUntilQuiet(PtyProcess& process) {
  while (!process.Read(milliseconds(200)).empty()) {
  }
}

void Quit(PtyProcess& process) {
  process.Write("3");
  if (!process.WaitExit(milliseconds(10000))) throw std::runtime_error("varnock did not quit");
}

struct FrameRun {
  double ms;
  long bytes;
};

FrameRun TimeMenuFrame(const BbsDirectory& bbs) {
  auto start = Clock::now();
  PtyProcess process(bbs.Options(VARNOCK_BINARY));
  if (!ReadUntilPrompt(process)) throw std::runtime_error("no menu from varnock");
  FrameRun run{MsSince(start), 0};
  ReadUntilQuiet(process);
  run.bytes = process.bytes_read();
  Quit(process);
  return run;
}

double TimeTrue(const BbsDirectory& bbs) {
  SpawnOptions options = bbs.Options("/bin/true");
  auto start = Clock::now();
  PtyProcess process(options);
  if (!process.WaitExit(milliseconds(10000))) throw std::runtime_error("true did not end");
  return MsSince(start);
}

struct Usage {
  double cpu_ms = 0;
  long switches = 0;  // voluntary and involuntary: each is a wake-up
};

// The processor time of process pid so far: the scheduler's nanoseconds
// where the kernel keeps them, else the clock ticks of /proc/PID/stat.
Usage UsageOf(pid_t pid) {
  Usage usage;
  std::string base = "/proc/" + std::to_string(pid);
  long long run_ns = 0;
  if (std::ifstream(base + "/schedstat") >> run_ns && run_ns > 0) {
    usage.cpu_ms = static_cast<double>(run_ns) / 1e6;
  } else {
    std::ifstream stat(base + "/stat");
    std::string line;
    std::getline(stat, line);
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    long ticks = 0;
    for (int index = 3; fields >> field && index <= 15; ++index) {
      if (index >= 14) ticks += std::stol(field);
    }
    usage.cpu_ms = 1000.0 * static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
  }
  std::ifstream status(base + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.find("ctxt_switches:") != std::string::npos) {
      usage.switches += std::stol(line.substr(line.find(':') + 1));
    }
  }
  return usage;
}

struct IdleRun {
  Usage used;
  long bytes;
};

IdleRun MeasureIdleMenu(const BbsDirectory& bbs) {
  PtyProcess process(bbs.Options(VARNOCK_BINARY));
  if (!ReadUntilPrompt(process)) throw std::runtime_error("no menu from varnock");
  ReadUntilQuiet(process);
  long bytes_before = process.bytes_read();
  Usage before = UsageOf(process.pid());
  auto end = Clock::now() + std::chrono::seconds(2);
  while (Clock::now() < end) {
    process.Read(std::chrono::duration_cast<milliseconds>(end - Clock::now()));
  }
  Usage after = UsageOf(process.pid());
  IdleRun run{{after.cpu_ms - before.cpu_ms, after.switches - before.switches},
              process.bytes_read() - bytes_before};
  Quit(process);
  return run;
}

int Run() {
  BbsDirectory bbs;
  std::vector<double> menu_ms, true_ms, bytes;
  for (int run = 0; run < kRuns; ++run) {
    FrameRun frame = TimeMenuFrame(bbs);
    menu_ms.push_back(frame.ms);
    bytes.push_back(static_cast<double>(frame.bytes));
    true_ms.push_back(TimeTrue(bbs));
  }
  IdleRun idle = MeasureIdleMenu(bbs);

  std::printf("Main menu (%s), median of %d runs\n", VARNOCK_BINARY, kRuns);
  std::printf("  %-44s %10s %10s\n", "", "varnock", "true");
  std::printf("  %-44s %8.2f ms %7.2f ms\n", "start to finished menu frame", Median(menu_ms),
              Median(true_ms));
  std::printf("  %-44s %10.0f\n", "bytes written to draw the menu", Median(bytes));
  std::printf("  %-44s %7.3f ms\n", "processor time while the menu waits 2 s", idle.used.cpu_ms);
  std::printf("  %-44s %10ld\n", "wake-ups while the menu waits 2 s", idle.used.switches);
  std::printf("  %-44s %10ld\n", "bytes written while the menu waits 2 s", idle.bytes);
  return 0;
}

}  // namespace
}  // namespace varnock::bench

int main() {
  try {
    return varnock::bench::Run();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "bench_menu: %s\n", error.what());
    return 1;
  }
}
