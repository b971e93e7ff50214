// Peak memory of a whole listing of a 200 MB control file, next to that of
// a 2 KB one (and a 20 MB one in between). All are listed page by page with
// the same answers typed ahead, as many as the big file needs; pages whose
// prompt is already answered are not drawn, so this takes seconds. The
// peak (VmHWM) is read at the menu after the listing, before the quit.
#include <string>
#include <vector>

#include "common/bench_util.h"
#include "common/control_file.h"

namespace varnock::bench {
namespace {

constexpr int kRuns = 3;
constexpr long long kBigBytes = 200LL * 1000 * 1000;
constexpr long long kMiddleBytes = 20LL * 1000 * 1000;
constexpr long long kSmallBytes = 2 * 1000;

struct MemoryRun {
  double peak_kib = 0;
  double ms = 0;
  double read_bytes = 0;  // handed over by read() during the listing
};

MemoryRun ListWhole(const BbsDirectory& bbs, long answers) {
  PtyProcess process(bbs.Options(VARNOCK_BINARY));
  StartAtMenu(process);
  ReadUntilSettled(process);
  const long read_before = ProcValue(process.pid(), "io", "rchar:");
  const auto start = Clock::now();
  TypeAhead(process, "2" + std::string(static_cast<size_t>(answers), 'Y'));
  const auto end = ReadUntilSettled(process, milliseconds(200));
  MemoryRun run{static_cast<double>(PeakKib(process.pid())), MsBetween(start, end),
                static_cast<double>(ProcValue(process.pid(), "io", "rchar:") - read_before)};
  Quit(process);
  return run;
}

struct Listed {
  ControlFileSize file;
  MemoryRun medians;
  double cat_ms = 0;  // `cat` of the same file into the same kind of terminal
};

// Lists a file of about `bytes` kRuns times with `answers` keys typed ahead
// (0: as many as it needs); with_cat also times `cat` of it.
Listed MeasureFile(long long bytes, long answers, bool with_cat) {
  BbsDirectory bbs;
  const std::string path = bbs.PathOf("FILEAREA.CTL");
  Listed listed{WriteControlFile(path, {.bytes = bytes}), {}, 0};
  // A page holds at least one block: one answer a block is plenty.
  if (answers == 0) answers = listed.file.lines / kBlockLines + 2;
  std::vector<double> peaks, times, reads, cat_times;
  for (int run = 0; run < kRuns; ++run) {
    const MemoryRun measured = ListWhole(bbs, answers);
    peaks.push_back(measured.peak_kib);
    times.push_back(measured.ms);
    reads.push_back(measured.read_bytes);
    if (with_cat) cat_times.push_back(TimeToExit(bbs.Options("/bin/cat", {path})));
  }
  listed.medians = {Median(peaks), Median(times), Median(reads)};
  listed.cat_ms = Median(cat_times);
  return listed;
}

std::string Describe(const ControlFileSize& file) {
  return std::to_string(file.bytes) + " bytes in " + std::to_string(file.lines) + " lines";
}

void Run() {
  const Listed big = MeasureFile(kBigBytes, 0, true);
  const long answers = big.file.lines / kBlockLines + 2;
  const Listed middle = MeasureFile(kMiddleBytes, answers, false);
  const Listed small = MeasureFile(kSmallBytes, answers, false);
  PrintRow("Peak memory listing a 200 MB file (VmHWM)", Format("%.0f KiB", big.medians.peak_kib),
           Format("%.0f KiB (2 KB file)", small.medians.peak_kib));
  PrintRow("  bytes read during the 200 MB listing", Format("%.0f", big.medians.read_bytes),
           Format("%.0f (file)", static_cast<double>(big.file.bytes)));
  PrintRow("  wall time of the 200 MB listing, answers typed ahead",
           Format("%.0f ms", big.medians.ms), Format("%.0f ms (cat)", big.cat_ms));
  PrintRow("Peak memory listing a 20 MB file (VmHWM)", Format("%.0f KiB", middle.medians.peak_kib),
           Format("%.0f KiB (2 KB file)", small.medians.peak_kib));
  PrintNote("Memory files: " + Describe(big.file) + ", " + Describe(middle.file) + " and " +
            Describe(small.file) + ", all area blocks as the listing file.");
}

}  // namespace
}  // namespace varnock::bench

int main() { return varnock::bench::RunMain("bench_memory", varnock::bench::Run); }
