// Adding an area to a 1 GiB sparse control file, next to adding it to a
// 1 KiB one: the wall time of the whole add dialogue, from menu key "1"
// with every answer typed ahead to the menu shown again, and a check that
// the file grew by exactly the block.
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/bench_util.h"

namespace varnock::bench {
namespace {

constexpr int kRuns = 5;
constexpr off_t kBigBytes = off_t{1} << 30;
constexpr off_t kSmallBytes = 1024;

// The five answers, in the order asked.
const std::vector<std::string> kAnswers = {"F09999", "Normal", "Benchmark uploads",
                                           "C:\\MAX\\FILE\\BENCH\\", "C:\\MAX\\FILE\\UPLOAD\\"};
// What a MAXVER 2 block adds besides its five values: the keyword texts and
// nine CR LF line ends.
constexpr long kBlockFrame = 127;

long BlockBytes() {
  long bytes = kBlockFrame;
  for (const std::string& answer : kAnswers) bytes += static_cast<long>(answer.size());
  return bytes;
}

std::string DialogueKeys() {
  std::string keys = "1";
  for (const std::string& answer : kAnswers) keys += answer + "\r";
  return keys + "Y";
}

// A control file of `size` bytes: a CR LF first, so that the line ends are
// known, and a hole for the rest.
void MakeSparseFile(const std::string& path, off_t size) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) throw std::runtime_error("cannot create " + path);
  const bool made = write(fd, "\r\n", 2) == 2 && ftruncate(fd, size) == 0;
  close(fd);
  if (!made) throw std::runtime_error("cannot size " + path);
}

struct AppendRun {
  double ms = 0;
  long growth = 0;
};

AppendRun AppendOnce(const BbsDirectory& bbs, off_t size) {
  const std::string path = bbs.PathOf("FILEAREA.CTL");
  MakeSparseFile(path, size);
  PtyProcess process(bbs.Options(VARNOCK_BINARY));
  StartAtMenu(process);
  ReadUntilSettled(process);
  const auto start = Clock::now();
  TypeAhead(process, DialogueKeys());
  if (!ReadUntilText(process, kMenuPrompt)) throw std::runtime_error("no menu after the add");
  const auto end = ReadUntilSettled(process);
  AppendRun run{MsBetween(start, end),
                static_cast<long>(std::filesystem::file_size(path)) - static_cast<long>(size)};
  Quit(process);
  return run;
}

struct Appended {
  double ms;
  bool exact;  // every run grew the file by the block exactly
  long growth;
};

Appended MeasureAppend(off_t size) {
  BbsDirectory bbs;
  std::vector<double> times;
  Appended appended{0, true, 0};
  for (int run = 0; run < kRuns; ++run) {
    const AppendRun measured = AppendOnce(bbs, size);
    times.push_back(measured.ms);
    appended.growth = measured.growth;
    appended.exact = appended.exact && measured.growth == BlockBytes();
  }
  appended.ms = Median(times);
  return appended;
}

std::string Growth(const Appended& appended) {
  return std::to_string(appended.growth) +
         (appended.exact ? " bytes, = block" : " bytes, NOT the block");
}

void Run() {
  const Appended small = MeasureAppend(kSmallBytes);
  const Appended big = MeasureAppend(kBigBytes);
  PrintRow("Add an area to a 1 GiB sparse file: \"1\" to menu again", Format("%.1f ms", big.ms),
           Format("%.1f ms (1 KiB file)", small.ms));
  PrintRow("  size increase of the file", Growth(big), Growth(small));
}

}  // namespace
}  // namespace varnock::bench

int main() { return varnock::bench::RunMain("bench_append", varnock::bench::Run); }
