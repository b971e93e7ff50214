// Properties of the control-file check on any input, in either dialect:
// every finding has a message and a line of the file (lines counted by LF;
// for Maximus 2 up to the line of the first Ctrl-Z, where it stops
// reading); a finding before the latest line reported is at a line that
// begins an area or a division (found when it ends), or is the Maximus 2
// finding of a file without an area; a name used again is reported at a
// line after the one it names, which begins an area; the counts tally
// with the findings; lines cross the ends of the reads.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstdint>
#include <string>
#include <vector>

#include "areas/control_check.h"
#include "check.h"
#include "areas/grammar.h"
#include "config/config.h"
#include "areas/area_rules.h"
#include "areas/scanner.h"

namespace {

using varnock::CheckFinding;
using varnock::fuzz::Check;
using varnock::Dialect;
using varnock::Keyword;
using Findings = std::vector<CheckFinding>;

// An empty directory as MAXDIR: the lookups of ACCESS.CTL and of relative
// directories find nothing there, and find it fast.
std::string EmptyDirectory() {
  static const std::string path = [] {
    static char name[] = "/tmp/varnock-fuzz-XXXXXX";
    if (mkdtemp(name) == nullptr) return std::string("/varnock-fuzz-none/");
    std::atexit([] { rmdir(name); });
    return std::string(name) + "/";
  }();
  return path;
}

varnock::Config ConfigFor(int maxver) {
  varnock::Config config;
  config.MAXDIR = EmptyDirectory();
  config.FILECTL = "FILEAREA.CTL";
  config.MAXVER = static_cast<int16_t>(maxver);
  return config;
}

Findings CheckAll(const std::string& input, int maxver, size_t buffer_size) {
  Findings findings;
  const varnock::CheckCounts counts =
      varnock::CheckControlFile(varnock::ReadFromString(input, buffer_size), ConfigFor(maxver),
                                [&](const CheckFinding& f) { findings.push_back(f); });
  long problems = 0;
  long warnings = 0;
  for (const CheckFinding& finding : findings) ++(finding.warning ? warnings : problems);
  Check(counts.problems == problems && counts.warnings == warnings);
  return findings;
}

constexpr char kNoArea[] = "file holds no Area block: Maximus 2 finds no file area in it";

// The text of a line as the check reads it: its head without NULs, and on
// line 1 without a byte-order mark.
std::string TextOf(const varnock::ScannedLine& line) {
  std::string_view head = line.head;
  if (line.number == 1 && head.starts_with("\xEF\xBB\xBF")) head.remove_prefix(3);
  std::string text;
  for (const char c : head) {
    if (c != '\0') text += c;
  }
  return text;
}

bool BeginsAreaOrDivision(const std::string& line) {
  if (varnock::IsCommentLine(line)) return false;
  const varnock::KeywordLine words = varnock::SplitKeywordLine(line);
  const Keyword maximus3 = varnock::KeywordOf(words, Dialect::kMaximus3);
  return varnock::KeywordOf(words, Dialect::kMaximus2) == Keyword::kArea ||
         maximus3 == Keyword::kArea || maximus3 == Keyword::kDivisionBegin;
}

// The line a finding "already used on line N" names; 0 for another
// finding.
long NamedLine(const CheckFinding& finding) {
  const std::string already = varnock::NameUsedBeforeProblem(0);
  const std::string before = already.substr(0, already.find('0'));
  if (!finding.message.starts_with(before)) return 0;
  return std::atol(finding.message.c_str() + before.size());
}

// The lines the findings must look at, each with whether it must begin an
// area or a division.
std::vector<long> LinesToBegin(const Findings& findings) {
  std::vector<long> lines;
  long latest = 0;
  for (const CheckFinding& finding : findings) {
    Check(!finding.message.empty() && finding.line >= 1);
    if (finding.line < latest && finding.message != kNoArea) lines.push_back(finding.line);
    latest = std::max(latest, finding.line);
    if (const long named = NamedLine(finding)) {
      Check(named >= 1 && named < finding.line);
      lines.push_back(named);
      lines.push_back(finding.line);
    }
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

void CheckLines(const Findings& findings, const std::string& input, int maxver) {
  const std::vector<long> to_begin = LinesToBegin(findings);
  long latest = 0;
  for (const CheckFinding& finding : findings) latest = std::max(latest, finding.line);
  // One pass over the lines as the check sees them, looking only at those
  // it needs: for Maximus 2 up to the first Ctrl-Z, whose line counts even
  // when the Ctrl-Z begins it.
  const size_t ctrl_z = maxver == 2 ? input.find('\x1a') : std::string::npos;
  const std::string read = input.substr(0, ctrl_z);
  varnock::Scanner scanner = varnock::Scanner::FromString(read);
  varnock::ScannedLine line;
  long count = 0;
  auto next = to_begin.begin();
  while (scanner.Next(line)) {
    ++count;
    for (; next != to_begin.end() && *next == count; ++next) {
      Check(BeginsAreaOrDivision(TextOf(line)));
    }
  }
  if (ctrl_z != std::string::npos && (read.empty() || read.back() == '\n')) ++count;
  Check(latest <= count);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  // The dialect and the size of the reads from the first byte, which the
  // file keeps: the whole input, or in a quarter of the runs 1 to 32 bytes,
  // so that lines cross the ends of the reads.
  const uint8_t first = size > 0 ? data[0] : 0;
  const size_t buffer = (first & 6) == 6 ? 1 + (first >> 3) : std::max<size_t>(size, 1);
  const int maxver = (first & 1) != 0 ? 3 : 2;
  const Findings findings = CheckAll(input, maxver, buffer);
  if (!findings.empty()) CheckLines(findings, input, maxver);
  return 0;
}
