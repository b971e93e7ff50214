// The editing commands on control files of 20,000 areas, run as a script
// runs them: `varnock set` (and `varnock msg set` of a message area) of one
// value against copying the file with a sync to the disk (`dd conv=fsync`,
// what any safe rewrite of it costs), and `varnock areas --json` (and
// `varnock msg areas --json`) against `cat` of the same file. Each pair is
// measured side by side, run after run.
#include <cstdio>
#include <fstream>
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

// A MSGAREA.CTL of areas as `varnock msg add` writes them (LF line ends,
// Maximus 3): echomail areas in Squish bases.
ControlFileSize WriteMessageAreas(const std::string& path, long areas) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  ControlFileSize size;
  std::string text = "% MSGAREA.CTL - message areas of the Varnock test BBS\n";
  size.lines = 1;
  for (long number = 1; number <= areas; ++number) {
    char name[24];
    std::snprintf(name, sizeof name, "M%05ld", number);
    text += "\n\nMsgArea " + std::string(name) + "\n";
    text += "        ACS             " +
            std::string(kAccessLevels[static_cast<size_t>(number) % kAccessLevels.size()]) + "\n";
    text += "        Desc            " + Description(number, 40) + "\n";
    text += "        Style           Squish Echo Pub\n";
    text += "        Path            /max/msg/" + std::string(name) + "\n";
    text += "        Tag             " + std::string(name) + "\n";
    text += "End MsgArea\n";
    size.lines += 9;
  }
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  if (!out.flush()) throw std::runtime_error("cannot write " + path);
  size.bytes = static_cast<long long>(text.size());
  return size;
}

struct Timings {
  std::vector<double> set, copy, areas, cat;
};

// One run of each of the four against the file at path: before goes in
// front of each varnock command ("msg"), after behind it (its settings).
void Measure(const BbsDirectory& bbs, const std::string& path,
             const std::vector<std::string>& before, const std::vector<std::string>& after,
             const std::string& area, int run, Timings& timings) {
  // A value other than the one it has, so that every run writes.
  const std::string level = run % 2 == 0 ? "Extra" : "Worthy";
  std::vector<std::string> set = before;
  set.insert(set.end(), {"set", area, "--access", level});
  set.insert(set.end(), after.begin(), after.end());
  std::vector<std::string> areas = before;
  areas.insert(areas.end(), {"areas", "--json"});
  areas.insert(areas.end(), after.begin(), after.end());
  timings.set.push_back(TimeOf(bbs, VARNOCK_BINARY, set));
  timings.copy.push_back(
      TimeOf(bbs, "/bin/dd", {"if=" + path, "of=" + path + ".copy", "conv=fsync", "status=none"}));
  timings.areas.push_back(TimeOf(bbs, VARNOCK_BINARY, areas));
  timings.cat.push_back(TimeOf(bbs, "/bin/cat", {path}));
}

void PrintRows(const std::string& what, const Timings& t) {
  PrintRow(what + "set one value of 20,000 areas: wall time", Format("%.1f ms", Median(t.set)),
           Format("%.1f ms (dd conv=fsync)", Median(t.copy)));
  PrintRow("  times the copy (goal: 2 at most)", Format("%.2f", Median(t.set) / Median(t.copy)),
           "-");
  PrintRow(what + "areas --json of 20,000 areas: wall time", Format("%.1f ms", Median(t.areas)),
           Format("%.1f ms (cat)", Median(t.cat)));
  PrintRow("  times cat (goal: 1.5 at most)", Format("%.2f", Median(t.areas) / Median(t.cat)), "-");
}

void Run() {
  BbsDirectory bbs;
  const std::string path = bbs.PathOf("FILEAREA.CTL");
  const ControlFileSize size =
      WriteControlFile(path, {.lines = kAreas * kBlockLines + kHeaderLines.size()});
  // The message areas are Maximus 3's: settings of their own.
  const std::string messages = bbs.PathOf("MSGAREA.CTL");
  const ControlFileSize message_size = WriteMessageAreas(messages, kAreas);
  bbs.WriteFile("MSG.CFG", "MAXDIR=" + bbs.MaxDir() + "\r\nMAXVER=3\r\n");
  const std::vector<std::string> message_settings = {"--config", bbs.PathOf("MSG.CFG")};
  Timings files, areas;
  for (int run = 0; run < kRuns; ++run) {
    Measure(bbs, path, {}, {}, "F10000", run, files);
    Measure(bbs, messages, {"msg"}, message_settings, "M10000", run, areas);
  }
  PrintRows("", files);
  PrintRows("msg ", areas);
  PrintNote("Edit file: " + std::to_string(size.bytes) + " bytes in " + std::to_string(size.lines) +
            " lines, " + std::to_string(kAreas) +
            " area blocks as the listing file; message areas: " +
            std::to_string(message_size.bytes) + " bytes in " + std::to_string(message_size.lines) +
            " lines, " + std::to_string(kAreas) + " MsgArea blocks as msg add writes them.");
}

}  // namespace
}  // namespace varnock::bench

int main() { return varnock::bench::RunMain("bench_edit", varnock::bench::Run); }
