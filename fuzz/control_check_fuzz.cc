// Properties of the control-file check on any input, in either dialect, as
// file areas, as message areas or as the kind of its first header or
// division line: every finding is at a line from 1 on, and the counts tally
// with the findings; in a quarter of the runs, chosen by the input's hash,
// also: every finding has a message and a line of the file that Maximus
// reads (for Maximus 2 none past its first Ctrl-Z); a finding before the
// latest line reported is at a line that begins an area or a division
// (found when it ends), an End line whose Ctrl-Z is found to have text
// behind it later, or a message area's Style or Path line (what depends on
// the area's format, found when it ends), or is the Maximus 2 finding of a
// file without an area or of where it stops reading (a Maximus 2 header
// makes the scanner stop at a Ctrl-Z it has read past already); what a
// message area's lines mean together is at its header; a name used again
// is reported at a header after the one it names; a long line is one of
// more than Maximus reads at once where it stands, an unknown keyword is
// inside or outside a block as its finding says; each finding is of the
// kind asked for, or without one of file areas unless the file has a
// message header or division line or the finding is of a message header
// it hides. Lines cross the ends of the reads.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "areas/area_rules.h"
#include "areas/control_check.h"
#include "areas/findings.h"
#include "areas/scanner.h"
#include "check.h"
#include "config/config.h"

namespace {

using varnock::AreaKind;
using varnock::Finding;
using varnock::FindingCode;
using varnock::ScanClass;
using varnock::Takes;
using varnock::fuzz::Check;

// An empty directory as MAXDIR: the lookups of ACCESS.CTL and of relative
// directories find nothing there, and find it fast.
std::string EmptyDirectory() {
  static const std::string path = [] {
    static const std::string name = varnock::fuzz::NewScratchDirectory();
    if (name.empty()) return std::string("/varnock-fuzz-none/");
    std::atexit([] { rmdir(name.c_str()); });
    return name + "/";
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

// What the check looks values up in, for the control file of each MAXVER,
// made once: MAXDIR never changes, so the access levels (its missing
// ACCESS.CTL gives the standard ones) and the directories and paths looked
// up in it are the same for every input, and each is looked up once for
// all of them. The context forgets what it holds once it holds its most,
// and then looks everything up anew, as a long check does.
varnock::WarningContext& ContextFor(int maxver) {
  static varnock::WarningContext two(varnock::ControlFileOf(ConfigFor(2)));
  static varnock::WarningContext three(varnock::ControlFileOf(ConfigFor(3)));
  return maxver == 2 ? two : three;
}

// The line a name used again names; 0 for another finding.
long NamedLine(const Finding& finding) {
  if (finding.code != FindingCode::kNameUsedBefore || finding.values.empty()) return 0;
  return std::atol(finding.values[0].c_str());
}

// What the look at the lines needs of a finding: the finding itself is
// judged as it is reported, and not copied.
struct Reported {
  long line;
  FindingCode code;
  AreaKind area_kind;
  long named;  // NamedLine
};
using Findings = std::vector<Reported>;

// The findings of the check, counted; with look_again each with its
// message as it is reported, and kept for the look at their lines, in a
// vector kept from one input to the next so that its room is not made anew
// each run.
const Findings& CheckAll(std::string_view input, int maxver, std::optional<AreaKind> kind,
                         size_t buffer_size, bool look_again) {
  static Findings findings;
  findings.clear();
  long problems = 0;
  long warnings = 0;
  const varnock::CheckCounts counts = varnock::CheckControlFile(
      varnock::ReadFromString(input, buffer_size), ContextFor(maxver), kind, [&](const Finding& f) {
        Check(f.line >= 1);
        ++(f.warning() ? warnings : problems);
        if (!look_again) return;
        Check(!varnock::MessageOf(f).empty());
        findings.push_back({f.line, f.code, f.area_kind, NamedLine(f)});
      });
  Check(counts.problems == problems && counts.warnings == warnings);
  return findings;
}

// What a finding needs of the line it is at, as the scanner reads it.
enum class Needs {
  kBegin,
  kEnd,
  kHeader,
  kBlockLine,
  kTopLine,
  kLongBlockLine,
  kLongTopLine,
  kStyleOrPath,
};

// A message area's finding that depends on its format, found when the area
// ends at its Style or Path line.
bool AtStyleOrPath(const Reported& finding) {
  if (finding.area_kind != AreaKind::kMessage) return false;
  switch (finding.code) {
    case FindingCode::kStyleNotForMsg:
    case FindingCode::kSquishDoubleSlash:
    case FindingCode::kMsgPathBackslash:
    case FindingCode::kDirectoryMissing:
      return true;
    default:
      return false;
  }
}

// What a message area's lines mean together, found at its header.
bool AtHeader(FindingCode code) {
  return code == FindingCode::kFormatTwice || code == FindingCode::kNetEchoConf ||
         code == FindingCode::kEchoWithoutTag;
}

struct Need {
  long line;
  Needs needs;
  bool operator<(const Need& other) const { return line < other.line; }
};

// The needs of the findings, in line order, in a vector kept from one input
// to the next.
const std::vector<Need>& NeedsOf(const Findings& findings) {
  static std::vector<Need> needs;
  needs.clear();
  long latest = 0;
  for (const Reported& finding : findings) {
    if (AtStyleOrPath(finding)) {
      needs.push_back({finding.line, Needs::kStyleOrPath});
    } else if (AtHeader(finding.code)) {
      needs.push_back({finding.line, Needs::kHeader});
    } else if (finding.line < latest && finding.code == FindingCode::kCtrlZRead) {
      needs.push_back({finding.line, Needs::kEnd});
    } else if (finding.line < latest && finding.code != FindingCode::kNoAreaBlock &&
               finding.code != FindingCode::kMaximus2Stops) {
      needs.push_back({finding.line, Needs::kBegin});
    }
    latest = std::max(latest, finding.line);
    if (const long named = finding.named) {
      Check(named >= 1 && named < finding.line);
      needs.push_back({named, Needs::kHeader});
      needs.push_back({finding.line, Needs::kHeader});
    }
    switch (finding.code) {
      case FindingCode::kUnknownInArea:
      case FindingCode::kUnknownInMessageArea:
        needs.push_back({finding.line, Needs::kBlockLine});
        break;
      case FindingCode::kUnknownOutsideArea:
      case FindingCode::kUnknownOutsideMessageArea:
        needs.push_back({finding.line, Needs::kTopLine});
        break;
      case FindingCode::kLongLine:
        needs.push_back({finding.line, Needs::kLongBlockLine});
        break;
      case FindingCode::kLongTopLine:
        needs.push_back({finding.line, Needs::kLongTopLine});
        break;
      default:
        break;
    }
  }
  std::stable_sort(needs.begin(), needs.end());
  return needs;
}

bool Meets(const varnock::ScannedLine& line, Needs needs) {
  switch (needs) {
    case Needs::kBegin:
      return line.line_class == ScanClass::kHeader || line.line_class == ScanClass::kDivisionBegin;
    case Needs::kEnd:
      return line.line_class == ScanClass::kEnd;
    case Needs::kHeader:
      return line.line_class == ScanClass::kHeader;
    case Needs::kBlockLine:
      return line.in_block;
    case Needs::kTopLine:
      return !line.in_block;
    case Needs::kLongBlockLine:
      return line.in_block && line.length() > varnock::kBlockPiece;
    case Needs::kLongTopLine:
      return !line.in_block && line.length() > varnock::kTopPiece;
    case Needs::kStyleOrPath: {
      if (line.line_class != ScanClass::kKeyword || line.area_kind != AreaKind::kMessage) {
        return false;
      }
      const Takes takes = varnock::MessageAreas()[line.keyword].takes;
      return takes == Takes::kStyle || takes == Takes::kMessagePath;
    }
  }
  return false;
}

// One pass over the lines as the check reads them, looking only at those
// the findings need.
// Message areas are read in Maximus 3 whatever MAXVER says.
varnock::ScanOptions OptionsOf(int maxver, std::optional<AreaKind> kind) {
  const varnock::Dialect dialect =
      kind == AreaKind::kMessage ? varnock::Dialect::kMaximus3 : varnock::DialectOf(maxver);
  return {dialect, kind};
}

void CheckLines(const Findings& findings, std::string_view input, int maxver,
                std::optional<AreaKind> kind) {
  const std::vector<Need>& needs = NeedsOf(findings);
  long latest = 0;
  for (const Reported& finding : findings) latest = std::max(latest, finding.line);
  varnock::Scanner scanner = varnock::Scanner::FromString(input, nullptr, OptionsOf(maxver, kind));
  varnock::ScannedLine line;
  long read = 0;              // the last line Maximus reads
  bool message_line = false;  // a message header or division line read
  auto next = needs.begin();
  while (scanner.Next(line)) {
    if (line.line_class != ScanClass::kPastEnd) read = line.number;
    message_line = message_line || (!line.in_block && line.area_kind == AreaKind::kMessage &&
                                    (line.line_class == ScanClass::kHeader ||
                                     line.line_class == ScanClass::kDivisionBegin ||
                                     line.line_class == ScanClass::kDivisionEnd));
    for (; next != needs.end() && next->line == line.number; ++next) {
      Check(Meets(line, next->needs));
    }
  }
  Check(next == needs.end() && latest <= read);
  // Before the kind is known, a header hidden by a Ctrl-Z or a byte-order
  // mark is of its own kind.
  for (const Reported& finding : findings) {
    Check(kind ? finding.area_kind == *kind
               : message_line || finding.area_kind == AreaKind::kFile ||
                     finding.code == FindingCode::kCtrlZBeforeHeader ||
                     finding.code == FindingCode::kByteOrderMark);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // The dialect and the size of the reads from the first byte, which the
  // file keeps: the whole input, or in a quarter of the runs 1 to 32 bytes,
  // so that lines cross the ends of the reads.
  const uint8_t first = size > 0 ? data[0] : 0;
  const size_t buffer = (first & 6) == 6 ? 1 + (first >> 3) : std::max<size_t>(size, 1);
  const int maxver = (first & 1) != 0 ? 3 : 2;
  // The kind from two more bits: file areas, message areas, or that of the
  // first header or division line.
  const int kind_bits = (first >> 4) & 3;
  const std::optional<AreaKind> kind = kind_bits == 0   ? std::optional(AreaKind::kFile)
                                       : kind_bits == 1 ? std::optional(AreaKind::kMessage)
                                                        : std::nullopt;
  // The findings' messages and a scan of the input of its own for the
  // lines they are at cost most of a run: a quarter of the runs look at
  // them, by the input's hash, every dialect, kind and size of reads alike.
  const bool look_again = (varnock::fuzz::InputHash(data, size) >> 30) == 0;
  const Findings& findings = CheckAll(input, maxver, kind, buffer, look_again);
  if (!findings.empty()) CheckLines(findings, input, maxver, kind);
  return 0;
}
