// The scripted commands on big control files, run as a script runs them
// (output to a pipe): `varnock list` against `cat` of the same file, and the
// peak memory of `varnock list` and `varnock check` on a 200 MB file next
// to a 2 KB one, and on 200 MB of long lines.
#include <stdexcept>
#include <string>
#include <vector>

#include "common/bench_util.h"
#include "common/control_file.h"
#include "pty/pipe_process.h"

namespace varnock::bench {
namespace {

using e2e::PipeProcess;
using e2e::PipeResult;

constexpr int kRuns = 3;
constexpr long long kBigBytes = 200LL * 1000 * 1000;
constexpr long long kSmallBytes = 2 * 1000;
constexpr size_t kLongDescription = 10 * 1000;
constexpr auto kDeadline = std::chrono::seconds(300);

struct Piped {
  double ms = 0;
  double peak_kib = 0;
  double out_bytes = 0;
};

Piped RunOnce(const SpawnOptions& options) {
  const auto start = Clock::now();
  PipeProcess process(options);
  const PipeResult result = process.Finish(false, kDeadline);
  const double ms = MsSince(start);
  if (!result.status.exited || (result.status.code != 0 && result.status.code != 1)) {
    throw std::runtime_error(options.argv[0] + " failed: " + result.err);
  }
  return {ms, static_cast<double>(result.max_rss_kib), static_cast<double>(result.out_bytes)};
}

// Medians of kRuns runs of program with args in bbs.
Piped Measure(const BbsDirectory& bbs, const std::string& program,
              std::vector<std::string> args) {
  std::vector<double> times, peaks, bytes;
  for (int run = 0; run < kRuns; ++run) {
    const Piped piped = RunOnce(bbs.Options(program, args));
    times.push_back(piped.ms);
    peaks.push_back(piped.peak_kib);
    bytes.push_back(piped.out_bytes);
  }
  return {Median(times), Median(peaks), Median(bytes)};
}

struct Files {
  ControlFileSize size;
  Piped list, check, cat;
};

Files MeasureFile(const ControlFileShape& shape, bool with_cat) {
  BbsDirectory bbs;
  const std::string path = bbs.PathOf("FILEAREA.CTL");
  Files files;
  files.size = WriteControlFile(path, shape);
  files.list = Measure(bbs, VARNOCK_BINARY, {"list", "--colour=always"});
  files.check = Measure(bbs, VARNOCK_BINARY, {"check"});
  if (with_cat) files.cat = Measure(bbs, "/bin/cat", {path});
  return files;
}

std::string Describe(const ControlFileSize& file) {
  return std::to_string(file.bytes) + " bytes in " + std::to_string(file.lines) + " lines";
}

void Run() {
  const Files big = MeasureFile({.bytes = kBigBytes}, true);
  const Files long_lines =
      MeasureFile({.bytes = kBigBytes, .description_length = kLongDescription}, false);
  const Files small = MeasureFile({.bytes = kSmallBytes}, false);
  PrintRow("varnock list of 200 MB into a pipe, colours on: wall time",
           Format("%.0f ms", big.list.ms), Format("%.0f ms (cat)", big.cat.ms));
  PrintRow("  bytes out", Format("%.0f", big.list.out_bytes),
           Format("%.0f (cat)", big.cat.out_bytes));
  PrintRow("  peak memory (max RSS)", Format("%.0f KiB", big.list.peak_kib),
           Format("%.0f KiB (2 KB file)", small.list.peak_kib));
  PrintRow("varnock check of 200 MB: peak memory (max RSS)", Format("%.0f KiB", big.check.peak_kib),
           Format("%.0f KiB (2 KB file)", small.check.peak_kib));
  PrintRow("  wall time", Format("%.0f ms", big.check.ms), Format("%.0f ms (cat)", big.cat.ms));
  PrintRow("varnock check of 200 MB of 10 KB lines: peak memory",
           Format("%.0f KiB", long_lines.check.peak_kib),
           Format("%.0f KiB (2 KB file)", small.check.peak_kib));
  PrintRow("varnock list of 200 MB of 10 KB lines: peak memory",
           Format("%.0f KiB", long_lines.list.peak_kib),
           Format("%.0f KiB (2 KB file)", small.list.peak_kib));
  PrintNote("Command files: " + Describe(big.size) + " (area blocks as the listing file), " +
            Describe(long_lines.size) + " (descriptions of 10 KB) and " + Describe(small.size) +
            ".");
}

}  // namespace
}  // namespace varnock::bench

int main() { return varnock::bench::RunMain("bench_commands", varnock::bench::Run); }
