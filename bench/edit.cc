// The editing commands on a control file of 20,000 areas, run as a script
// runs them: `varnock set` of one value against copying the file with a
// sync to the disk (`dd conv=fsync`, what any safe rewrite of it costs),
// and `varnock areas --json` against `cat` of the same file. Each pair is
// measured side by side, run after run.
#include <stdexcept>
#include <string>
#include <vector>

#include "common/bench_util.h"
#include "common/control_file.h"
#include "pty/pipe_process.h"

namespace varnock::bench {
namespace {

using e2e::PipeResult;
using e2e::RunPiped;

constexpr int kRuns = 9;
constexpr long kAreas = 20000;

double TimeOf(const BbsDirectory& bbs, const std::string& program,
              const std::vector<std::string>& args) {
  const auto start = Clock::now();
  const PipeResult result = RunPiped(bbs.Options(program, args));
  const double ms = MsSince(start);
  if (!result.status.exited || result.status.code != 0) {
    throw std::runtime_error(program + " failed: " + result.err);
  }
  return ms;
}

void Run() {
  BbsDirectory bbs;
  const std::string path = bbs.PathOf("FILEAREA.CTL");
  const ControlFileSize size =
      WriteControlFile(path, {.lines = kAreas * kBlockLines + kHeaderLines.size()});
  std::vector<double> set, copy, areas, cat;
  for (int run = 0; run < kRuns; ++run) {
    // A value other than the one it has, so that every run writes.
    const std::string level = run % 2 == 0 ? "Extra" : "Worthy";
    set.push_back(TimeOf(bbs, VARNOCK_BINARY, {"set", "F10000", "--access", level}));
    copy.push_back(TimeOf(bbs, "/bin/dd", {"if=" + path, "of=" + path + ".copy", "conv=fsync",
                                           "status=none"}));
    areas.push_back(TimeOf(bbs, VARNOCK_BINARY, {"areas", "--json"}));
    cat.push_back(TimeOf(bbs, "/bin/cat", {path}));
  }
  PrintRow("set one value of 20,000 areas: wall time", Format("%.1f ms", Median(set)),
           Format("%.1f ms (dd conv=fsync)", Median(copy)));
  PrintRow("  times the copy (goal: 2 at most)", Format("%.2f", Median(set) / Median(copy)), "-");
  PrintRow("areas --json of 20,000 areas: wall time", Format("%.1f ms", Median(areas)),
           Format("%.1f ms (cat)", Median(cat)));
  PrintRow("  times cat (goal: 3 at most)", Format("%.2f", Median(areas) / Median(cat)), "-");
  PrintNote("Edit file: " + std::to_string(size.bytes) + " bytes in " +
            std::to_string(size.lines) + " lines, " + std::to_string(kAreas) +
            " area blocks as the listing file.");
}

}  // namespace
}  // namespace varnock::bench

int main() { return varnock::bench::RunMain("bench_edit", varnock::bench::Run); }
