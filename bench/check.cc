// varnock check of a Maximus 3 control file of 20,000 areas whose
// directories are 500, each named by 40 areas, run as a script runs it,
// against `cat` of the same file; and how many times the check asks the
// system about a directory, counted in the process by the check's own
// lookup table.
#include <sys/stat.h>

#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "areas/control_check.h"
#include "areas/control_file.h"
#include "common/bench_util.h"
#include "config/config.h"
#include "files/input_file.h"
#include "pty/pipe_process.h"

namespace varnock::bench {
namespace {

using e2e::PipeResult;
using e2e::RunPiped;

constexpr int kRuns = 7;
constexpr long kAreas = 20000;
constexpr long kDirectories = 500;

// The blocks, each with its Download and Upload in one of the directories,
// all of which exist, so that the check finds nothing to print.
void WriteFiles(const BbsDirectory& bbs) {
  std::ofstream out(bbs.PathOf("FILEAREA.CTL"), std::ios::binary | std::ios::trunc);
  for (long dir = 0; dir < kDirectories; ++dir) {
    const std::string path = bbs.PathOf("d" + std::to_string(dir));
    if (mkdir(path.c_str(), 0755) != 0) throw std::runtime_error("cannot make " + path);
  }
  for (long area = 0; area < kAreas; ++area) {
    const std::string dir = bbs.path() + "/d" + std::to_string(area % kDirectories) + "/";
    out << "\n\nFileArea A" << area << "\n        ACS             Normal\n\n"
        << "        Desc            Area " << area << "\n        Download        " << dir
        << "\n        Upload          " << dir << "\nEnd FileArea\n";
  }
  if (!out.flush()) throw std::runtime_error("cannot write the control file");
}

double TimeOf(const BbsDirectory& bbs, const std::string& program,
              const std::vector<std::string>& args) {
  const auto start = Clock::now();
  const PipeResult result = RunPiped(bbs.Options(program, args));
  const double ms = MsSince(start);
  const bool findings = program == VARNOCK_BINARY && !result.out.empty();
  if (!result.status.exited || result.status.code != 0 || findings) {
    throw std::runtime_error(program + " failed: " + result.err + result.out.substr(0, 200));
  }
  return ms;
}

// The directory lookups of one check of the file, in this process.
long Lookups(const BbsDirectory& bbs) {
  Config config;
  config.MAXDIR = bbs.path() + "/";
  config.MAXVER = 3;
  config.FILECTL = "FILEAREA.CTL";
  WarningContext context(ControlFileOf(config));
  InputFile file(config.ControlFilePath());
  CheckControlFile([&file](char* buf, size_t size) { return file.Read(buf, size); }, context,
                   [](const Finding&) {});
  return context.lookups;
}

void Run() {
  BbsDirectory bbs;
  bbs.WriteConfig({"MAXVER=3"});
  WriteFiles(bbs);
  std::vector<double> check, cat;
  for (int run = 0; run < kRuns; ++run) {
    check.push_back(TimeOf(bbs, VARNOCK_BINARY, {"check"}));
    cat.push_back(TimeOf(bbs, "/bin/cat", {bbs.PathOf("FILEAREA.CTL")}));
  }
  PrintRow("check of 20,000 areas in 500 directories: wall time", Format("%.1f ms", Median(check)),
           Format("%.1f ms (cat)", Median(cat)));
  PrintRow("  directory lookups", Format("%.0f", static_cast<double>(Lookups(bbs))),
           "500 directories");
}

}  // namespace
}  // namespace varnock::bench

int main() { return varnock::bench::RunMain("bench_check", varnock::bench::Run); }
