// Listing a generated 50,000-line control file page by page: once with
// every page prompt answered by keys typed ahead, once answering each
// prompt as it shows (so that every page is drawn). Wall time and bytes
// sent to the terminal, next to `cat` of the same file into the same kind
// of pseudo-terminal.
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/bench_util.h"
#include "common/control_file.h"

namespace varnock::bench {
namespace {

constexpr int kRuns = 5;
constexpr long kLines = 50000;
// A file of long lines: every scroll of the screen is sent, typed ahead or not.
constexpr long long kLongLineBytes = 20LL * 1000 * 1000;
constexpr size_t kLongDescription = 10 * 1000;
constexpr std::string_view kPagePrompt = "More (Y/n/=)";
constexpr std::string_view kEndPrompt = "--- Press Any Key To Continue ---";

struct ListingRun {
  double ms = 0;
  double cpu_ms = 0;
  double terminal_bytes = 0;  // what came out of the pseudo-terminal
  double written_bytes = 0;   // what the program handed to write()
};

// Menu key "2" and a "Y" for every page prompt a file of `lines` lines can
// bring: a page holds at least one area block, so one a block is plenty;
// the rest fall to the key wait at the end and to the menu, which ignores
// them.
auto AllAnswers(long lines) {
  return [lines](PtyProcess& process) {
    TypeAhead(process, "2" + std::string(static_cast<size_t>(lines / kBlockLines + 2), 'Y'));
  };
}

// Takes every whole kPagePrompt out of seen; returns how many there were.
// A part of a prompt at the end stays for the next read.
int TakePrompts(std::string& seen) {
  int prompts = 0;
  for (size_t at; (at = seen.find(kPagePrompt)) != std::string::npos; ++prompts) {
    seen.erase(0, at + kPagePrompt.size());
  }
  if (seen.size() > kEndPrompt.size()) seen.erase(0, seen.size() - kEndPrompt.size());
  return prompts;
}

// Answers each page prompt once it is on the screen, and the closing key
// wait once that is.
void AnswerEachPage(PtyProcess& process) {
  std::string seen;
  process.Write("2");
  for (;;) {
    const std::string output = process.Read(milliseconds(10000));
    if (output.empty()) throw std::runtime_error("the listing stopped");
    seen += output;
    if (seen.find(kEndPrompt) != std::string::npos) break;
    for (int prompts = TakePrompts(seen); prompts > 0; --prompts) process.Write("Y");
  }
  process.Write(" ");
}

// Lists the control file of bbs from the menu back to the menu, the keys
// given by answer.
template <typename AnswerFn>
ListingRun ListOnce(const BbsDirectory& bbs, AnswerFn answer) {
  PtyProcess process(bbs.Options(VARNOCK_BINARY));
  StartAtMenu(process);
  ReadUntilSettled(process);
  const pid_t pid = process.pid();
  const ListingRun before{0, CpuMs(pid), static_cast<double>(process.bytes_read()),
                          static_cast<double>(BytesWritten(pid))};
  const auto start = Clock::now();
  answer(process);
  const auto end = ReadUntilSettled(process);
  ListingRun run{MsBetween(start, end), CpuMs(pid) - before.cpu_ms,
                 static_cast<double>(process.bytes_read()) - before.terminal_bytes,
                 static_cast<double>(BytesWritten(pid)) - before.written_bytes};
  Quit(process);
  return run;
}

template <typename ListFn>
ListingRun MedianOf(ListFn list) {
  std::vector<double> ms, cpu_ms, terminal_bytes, written_bytes;
  for (int run = 0; run < kRuns; ++run) {
    const ListingRun listing = list();
    ms.push_back(listing.ms);
    cpu_ms.push_back(listing.cpu_ms);
    terminal_bytes.push_back(listing.terminal_bytes);
    written_bytes.push_back(listing.written_bytes);
  }
  return {Median(ms), Median(cpu_ms), Median(terminal_bytes), Median(written_bytes)};
}

ListingRun MedianOfCat(const BbsDirectory& bbs) {
  return MedianOf([&] {
    long bytes = 0;
    const double ms = TimeToExit(bbs.Options("/bin/cat", {bbs.PathOf("FILEAREA.CTL")}), &bytes);
    return ListingRun{ms, 0, static_cast<double>(bytes), 0};
  });
}

void RunLongLines() {
  BbsDirectory bbs;
  const ControlFileSize file =
      WriteControlFile(bbs.PathOf("FILEAREA.CTL"),
                       {.bytes = kLongLineBytes, .description_length = kLongDescription});
  const ListingRun ahead = MedianOf([&] { return ListOnce(bbs, AllAnswers(file.lines)); });
  const ListingRun cat = MedianOfCat(bbs);
  PrintRow("List 20 MB of 10 KB lines, answers typed ahead: wall time", Format("%.0f ms", ahead.ms),
           Format("%.0f ms (cat)", cat.ms));
  PrintRow("  processor time of varnock", Format("%.0f ms", ahead.cpu_ms), "-");
  PrintRow("  bytes out of the terminal", Format("%.0f", ahead.terminal_bytes),
           Format("%.0f (cat)", cat.terminal_bytes));
  PrintNote("Long-line file: " + std::to_string(file.lines) + " lines, " +
            std::to_string(file.bytes) + " bytes: area blocks with descriptions of 10 KB.");
}

void Run() {
  BbsDirectory bbs;
  const std::string path = bbs.PathOf("FILEAREA.CTL");
  const ControlFileSize file = WriteControlFile(path, {.lines = kLines});
  const ListingRun ahead = MedianOf([&] { return ListOnce(bbs, AllAnswers(kLines)); });
  const ListingRun shown = MedianOf([&] { return ListOnce(bbs, AnswerEachPage); });
  const ListingRun cat = MedianOfCat(bbs);
  const std::string cat_ms = Format("%.0f ms (cat)", cat.ms);
  const std::string cat_bytes = Format("%.0f (cat)", cat.terminal_bytes);
  PrintRow("List 50,000 lines, answers typed ahead: wall time", Format("%.0f ms", ahead.ms),
           cat_ms);
  PrintRow("  bytes out of the terminal", Format("%.0f", ahead.terminal_bytes), cat_bytes);
  PrintRow("List 50,000 lines, each page answered when shown: wall time",
           Format("%.0f ms", shown.ms), cat_ms);
  PrintRow("  processor time of varnock", Format("%.0f ms", shown.cpu_ms), "-");
  PrintRow("  bytes out of the terminal", Format("%.0f", shown.terminal_bytes), cat_bytes);
  const double per_byte = shown.written_bytes / static_cast<double>(file.bytes);
  PrintRow("  bytes written per byte of the file", Format("%.3f", per_byte), "1.5 at most");
  PrintNote("Listing file: " + std::to_string(file.lines) + " lines, " +
            std::to_string(file.bytes) +
            " bytes: area blocks as the add dialogue writes them, CR LF line ends.");
  RunLongLines();
}

}  // namespace
}  // namespace varnock::bench

int main() { return varnock::bench::RunMain("bench_listing", varnock::bench::Run); }
