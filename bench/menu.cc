// Start-up and idle cost of the main menu: the time from start to the
// finished menu frame (next to starting `true` in the same kind of
// pseudo-terminal), the bytes that draw it, and the processor time and
// wake-ups of the menu while it waits five seconds for a key.
#include <memory>
#include <vector>

#include "common/bench_util.h"

namespace varnock::bench {
namespace {

constexpr int kRuns = 15;
constexpr int kIdleRuns = 5;  // side by side: idle processes do not disturb each other
constexpr auto kIdleTime = std::chrono::seconds(5);

struct FrameRun {
  double ms;
  long bytes;
};

FrameRun TimeMenuFrame(const BbsDirectory& bbs) {
  const auto start = Clock::now();
  PtyProcess process(bbs.Options(VARNOCK_BINARY));
  StartAtMenu(process);
  FrameRun run{MsSince(start), 0};
  ReadUntilSettled(process, milliseconds(200));
  run.bytes = process.bytes_read();
  Quit(process);
  return run;
}

struct IdleRun {
  double cpu_ms = 0;
  long switches = 0;
  long bytes = 0;
};

// Starts kIdleRuns menus, lets them wait kIdleTime together and measures
// what each used meanwhile.
std::vector<IdleRun> MeasureIdleMenus(const BbsDirectory& bbs) {
  std::vector<std::unique_ptr<PtyProcess>> processes;
  for (int run = 0; run < kIdleRuns; ++run) {
    processes.push_back(std::make_unique<PtyProcess>(bbs.Options(VARNOCK_BINARY)));
    StartAtMenu(*processes.back());
    ReadUntilSettled(*processes.back(), milliseconds(200));
  }
  std::vector<IdleRun> before;
  for (auto& process : processes) {
    before.push_back({CpuMs(process->pid()), Switches(process->pid()), process->bytes_read()});
  }
  const auto end = Clock::now() + kIdleTime;
  while (Clock::now() < end) {
    for (auto& process : processes) process->Read(milliseconds(10));
  }
  std::vector<IdleRun> used;
  for (size_t i = 0; i < processes.size(); ++i) {
    PtyProcess& process = *processes[i];
    used.push_back({CpuMs(process.pid()) - before[i].cpu_ms,
                    Switches(process.pid()) - before[i].switches,
                    process.bytes_read() - before[i].bytes});
    Quit(process);
  }
  return used;
}

void Run() {
  BbsDirectory bbs;
  std::vector<double> menu_ms, true_ms, bytes;
  for (int run = 0; run < kRuns; ++run) {
    const FrameRun frame = TimeMenuFrame(bbs);
    menu_ms.push_back(frame.ms);
    bytes.push_back(static_cast<double>(frame.bytes));
    true_ms.push_back(TimeToExit(bbs.Options("/bin/true")));
  }
  std::vector<double> cpu_ms, switches, idle_bytes;
  for (const IdleRun& idle : MeasureIdleMenus(bbs)) {
    cpu_ms.push_back(idle.cpu_ms);
    switches.push_back(static_cast<double>(idle.switches));
    idle_bytes.push_back(static_cast<double>(idle.bytes));
  }
  PrintRow("Start to finished menu frame", Format("%.2f ms", Median(menu_ms)),
           Format("%.2f ms (true)", Median(true_ms)));
  PrintRow("  bytes written to draw the menu", Format("%.0f", Median(bytes)), "-");
  PrintRow("Processor time while the menu waits 5 s", Format("%.3f ms", Median(cpu_ms)),
           "0 ms ideal");
  PrintRow("  wake-ups while the menu waits 5 s", Format("%.0f", Median(switches)), "0 ideal");
  PrintRow("  bytes written while the menu waits 5 s", Format("%.0f", Median(idle_bytes)),
           "0 ideal");
}

}  // namespace
}  // namespace varnock::bench

int main() { return varnock::bench::RunMain("bench_menu", varnock::bench::Run); }
