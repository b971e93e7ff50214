// The scripted commands on big control files, run as a script runs them
// (output to a pipe): `varnock list`, `varnock areas` and `varnock areas
// --json` against `cat` of the same file (in turn, run after run), `varnock
// list` also of a file of Maximus 3 blocks with LF line ends, and the peak
// memory of `varnock list` and `varnock check` on a 200 MB file next to a
// 2 KB one, and on 200 MB of long lines.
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
// Runs of each command against cat, in turn.
constexpr int kPairedRuns = 7;
// The goal for the commands that read the whole file and print it.
constexpr double kGoal = 1.5;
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
Piped Measure(const BbsDirectory& bbs, const std::string& program, std::vector<std::string> args) {
  std::vector<double> times, peaks, bytes;
  for (int run = 0; run < kRuns; ++run) {
    const Piped piped = RunOnce(bbs.Options(program, args));
    times.push_back(piped.ms);
    peaks.push_back(piped.peak_kib);
    bytes.push_back(piped.out_bytes);
  }
  return {Median(times), Median(peaks), Median(bytes)};
}

// A command and cat of the file, in turn: the medians of the command's wall
// time and of cat's.
struct Paired {
  double ms = 0;
  double cat_ms = 0;
  double peak_kib = 0;  // the command's
  double times() const { return ms / cat_ms; }
};

Paired MeasurePaired(const BbsDirectory& bbs, const std::string& path,
                     const std::vector<std::string>& args) {
  std::vector<double> times, cat_times, peaks;
  for (int run = 0; run < kPairedRuns; ++run) {
    const Piped piped = RunOnce(bbs.Options(VARNOCK_BINARY, args));
    times.push_back(piped.ms);
    peaks.push_back(piped.peak_kib);
    cat_times.push_back(RunOnce(bbs.Options("/bin/cat", {path})).ms);
  }
  return {Median(times), Median(cat_times), Median(peaks)};
}

struct Files {
  ControlFileSize size;
  Piped list, check, cat;
  Paired listed, areas, json;
  Piped areas_peak;  // varnock areas --json, for its peak memory
};

// With paired, the listing, and with areas the two areas commands, against
// cat in turn.
Files MeasureFile(const ControlFileShape& shape, bool with_cat, bool paired = false,
                  bool areas = false) {
  BbsDirectory bbs;
  const std::string path = bbs.PathOf("FILEAREA.CTL");
  Files files;
  files.size = WriteControlFile(path, shape);
  files.list = Measure(bbs, VARNOCK_BINARY, {"list", "--colour=always"});
  files.check = Measure(bbs, VARNOCK_BINARY, {"check"});
  if (with_cat) files.cat = Measure(bbs, "/bin/cat", {path});
  if (paired) files.listed = MeasurePaired(bbs, path, {"list", "--colour=always"});
  if (areas) {
    files.areas = MeasurePaired(bbs, path, {"areas"});
    files.json = MeasurePaired(bbs, path, {"areas", "--json"});
  }
  files.areas_peak = Measure(bbs, VARNOCK_BINARY, {"areas", "--json"});
  return files;
}

// A paired figure's two rows: its wall times, and how many times cat's.
void PrintPaired(std::string_view figure, const Paired& paired) {
  PrintRow(figure, Format("%.0f ms", paired.ms), Format("%.0f ms (cat)", paired.cat_ms));
  PrintRow(Format("  times cat (goal: %.1f at most)", kGoal), Format("%.2f", paired.times()), "-");
}

std::string Describe(const ControlFileSize& file) {
  return std::to_string(file.bytes) + " bytes in " + std::to_string(file.lines) + " lines";
}

void Run() {
  const Files big = MeasureFile({.bytes = kBigBytes}, true, true, true);
  const Files three = MeasureFile({.bytes = kBigBytes, .maximus3 = true}, false, true);
  const Files long_lines =
      MeasureFile({.bytes = kBigBytes, .description_length = kLongDescription}, false);
  const Files small = MeasureFile({.bytes = kSmallBytes}, false);
  PrintPaired("varnock list of 200 MB into a pipe, colours on: wall time", big.listed);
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
  PrintPaired("varnock list of 200 MB of Maximus 3 blocks, LF: wall time", three.listed);
  PrintPaired("varnock areas of 200 MB: wall time", big.areas);
  PrintPaired("varnock areas --json of 200 MB: wall time", big.json);
  PrintRow("  peak memory (max RSS)", Format("%.0f KiB", big.json.peak_kib),
           Format("%.0f KiB (2 KB file)", small.areas_peak.peak_kib));
  PrintNote("Command files: " + Describe(big.size) + " (area blocks as the listing file), " +
            Describe(three.size) + " (Maximus 3 blocks, LF), " + Describe(long_lines.size) +
            " (descriptions of 10 KB) and " + Describe(small.size) + ".");
}

}  // namespace
}  // namespace varnock::bench

int main() { return varnock::bench::RunMain("bench_commands", varnock::bench::Run); }
