// Properties of the control-file check on any input, in either dialect:
// every finding has a message and a line of the file; a finding before the
// latest line reported is at a line that begins an area or a division
// (found when it ends, or naming a later area); the counts tally with the
// findings; lines cross the ends of the reader's buffer.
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
#include "files/line_reader.h"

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
  varnock::LineReader names = varnock::LineReader::FromString(input, buffer_size);
  const varnock::RepeatedNames repeated = varnock::FindRepeatedNames(names);
  varnock::LineReader lines = varnock::LineReader::FromString(input, buffer_size);
  Findings findings;
  const varnock::CheckCounts counts =
      varnock::CheckControlFile(lines, ConfigFor(maxver), repeated,
                                [&](const CheckFinding& f) { findings.push_back(f); });
  long problems = 0;
  long warnings = 0;
  for (const CheckFinding& finding : findings) ++(finding.warning ? warnings : problems);
  Check(counts.problems == problems && counts.warnings == warnings);
  return findings;
}

bool BeginsAreaOrDivision(const std::string& line) {
  if (varnock::IsCommentLine(line)) return false;
  const varnock::KeywordLine words = varnock::SplitKeywordLine(line);
  const Keyword maximus3 = varnock::KeywordOf(words, Dialect::kMaximus3);
  return varnock::KeywordOf(words, Dialect::kMaximus2) == Keyword::kArea ||
         maximus3 == Keyword::kArea || maximus3 == Keyword::kDivisionBegin;
}

void CheckLines(const Findings& findings, const std::string& input) {
  std::vector<long> out_of_order;
  long latest = 0;
  for (const CheckFinding& finding : findings) {
    Check(!finding.message.empty() && finding.line >= 1);
    if (finding.line < latest) out_of_order.push_back(finding.line);
    latest = std::max(latest, finding.line);
  }
  std::sort(out_of_order.begin(), out_of_order.end());
  // One pass over the lines as the check sees them (the first
  // kCheckPieceSize bytes of each), looking only at those it needs.
  varnock::LineReader reader =
      varnock::LineReader::FromString(input, std::max<size_t>(input.size(), 1));
  std::string line;
  long count = 0;
  auto next = out_of_order.begin();
  while (!reader.AtEnd() && reader.ReadLine(line)) {
    ++count;
    for (; next != out_of_order.end() && *next == count; ++next) {
      Check(BeginsAreaOrDivision(line.substr(0, varnock::kCheckPieceSize)));
    }
  }
  Check(latest <= count);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  // The dialect and the reader's buffer from the first byte, which the file
  // keeps: the whole input, or in a quarter of the runs 1 to 32 bytes, so
  // that lines cross the buffer's ends.
  const uint8_t first = size > 0 ? data[0] : 0;
  const size_t buffer = (first & 6) == 6 ? 1 + (first >> 3) : std::max<size_t>(size, 1);
  const Findings findings = CheckAll(input, (first & 1) != 0 ? 3 : 2, buffer);
  if (!findings.empty()) CheckLines(findings, input);
  return 0;
}
