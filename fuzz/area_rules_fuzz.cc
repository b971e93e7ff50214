// The rule set for area values on any five values (parted by NUL bytes in
// the input), in either dialect, with a control file that already has the
// areas FILES and NEWS and an ACCESS.CTL of three levels: a value is free
// of problems exactly when it holds what Maximus reads as typed, by a test
// written here on its own; a value left out (the upload, on a bit of the
// first byte) is not judged; every finding is of a value given, on line 0,
// with a text that names its field; the softer findings of an access level
// name words of the level that are neither numbers nor known names, those
// of a directory the place Maximus looks for it.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "areas/access_levels.h"
#include "areas/area_rules.h"
#include "areas/area_values.h"
#include "areas/control_kind.h"
#include "areas/findings.h"
#include "check.h"
#include "config/config.h"

namespace {

using varnock::Finding;
using varnock::FindingCode;
using varnock::KeywordId;
using varnock::Takes;
using varnock::fuzz::Check;

constexpr std::string_view kControlFile = "Area FILES\r\nEnd Area\r\n  area  news\r\n";
constexpr std::string_view kTaken[] = {"FILES", "NEWS"};
constexpr std::string_view kAccessFile =
    "Access Guest\n  Level 5\nEnd Access\naccess  member\nEnd Access\nAccess Sysop\n";
constexpr KeywordId kUploadId = 4;

void WriteFile(const std::string& path, std::string_view text) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) std::abort();
  std::fwrite(text.data(), 1, text.size(), file);
  std::fclose(file);
}

// MAXDIR: a directory of its own with the control file and ACCESS.CTL.
std::string MaxDirectory() {
  static const std::string path = [] {
    static char name[] = "/tmp/varnock-fuzz-XXXXXX";
    if (mkdtemp(name) == nullptr) std::abort();
    static const std::string control = std::string(name) + "/FILEAREA.CTL";
    static const std::string access = std::string(name) + "/ACCESS.CTL";
    WriteFile(control, kControlFile);
    WriteFile(access, kAccessFile);
    std::atexit([] {
      std::remove(control.c_str());
      std::remove(access.c_str());
      rmdir(name);
    });
    return std::string(name) + "/";
  }();
  return path;
}

bool Has(std::string_view value, std::string_view any) {
  return value.find_first_of(any) != std::string_view::npos;
}

bool IsAlnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool SameLetters(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           const bool letter = (x | 0x20) >= 'a' && (x | 0x20) <= 'z';
           return x == y || (letter && (x | 0x20) == (y | 0x20));
         });
}

// Maximus keeps 63 characters of a name: a longer one is that of a taken
// area when its first 63 are.
bool Taken(std::string_view name) {
  return std::any_of(std::begin(kTaken), std::end(kTaken), [&](std::string_view taken) {
    return SameLetters(name.substr(0, 63), taken);
  });
}

// Maximus 3's compiler takes a directory with a drive ("C:", the letter or
// digit the program's path rule takes for a drive) and no backslash as it
// is written.
bool AsWrittenWithDrive(std::string_view directory) {
  return directory.size() >= 2 && directory[1] == ':' && IsAlnum(directory[0]) &&
         !Has(directory, "\\");
}

// Whether Maximus reads value of a keyword that takes takes as typed,
// written apart from the rule set.
bool ReadAsTyped(Takes takes, bool maximus3, std::string_view value) {
  if (Has(value, ";%")) return false;
  switch (takes) {
    case Takes::kName:
      return !value.empty() && value.size() <= 63 && IsAlnum(value[0]) &&
             !Has(value, " \t.") && !Taken(value);
    case Takes::kAccessLevel:
      return !value.empty() && value.size() <= 95 && !Has(value, " \t");
    case Takes::kDirectory:
      return !value.empty() && value.size() <= 95 && !(maximus3 && AsWrittenWithDrive(value));
    default:
      return value.size() <= 95;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  varnock::Config config;
  config.MAXDIR = MaxDirectory();
  config.FILECTL = "FILEAREA.CTL";
  config.MAXVER = static_cast<int16_t>((data[0] & 1) != 0 ? 3 : 2);
  const varnock::ControlKind& kind = varnock::FileAreas(varnock::DialectOf(config.MAXVER));
  const bool maximus3 = kind.dialect == varnock::Dialect::kMaximus3;
  varnock::AreaEntry entry;
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  for (KeywordId id = 0; id <= kUploadId; ++id) {
    const size_t end = std::min(rest.find('\0'), rest.size());
    entry[id] = std::string(rest.substr(0, end));
    rest.remove_prefix(std::min(end + 1, rest.size()));
  }
  if ((data[0] & 16) != 0) entry[kUploadId].reset();  // an area that takes no uploads
  // The softer findings look at the disk: an eighth of the runs ask for them.
  const bool soft = (data[0] & 14) == 14;
  const std::vector<Finding> findings = varnock::CheckArea(entry, varnock::ControlFileOf(config), soft);
  static const std::vector<std::string> known_2 =
      varnock::StandardLevels(varnock::Dialect::kMaximus2);
  // Maximus 3 takes its levels from ACCESS.CTL; Maximus 2 has the standard ones.
  static const std::vector<std::string> known_3 = {"Guest", "member", "Sysop"};
  const std::vector<std::string>& known = maximus3 ? known_3 : known_2;
  for (KeywordId id = 0; id < kind.size(); ++id) {
    const bool problem = std::any_of(findings.begin(), findings.end(), [&](const Finding& f) {
      return f.keyword == id && !f.warning();
    });
    Check(problem == (entry[id] && !ReadAsTyped(kind[id].takes, maximus3, *entry[id])));
  }
  for (const Finding& finding : findings) {
    Check(soft || !finding.warning());
    Check(finding.line == 0 && finding.keyword < kind.size() && entry[finding.keyword]);
    // The rule set makes NameTakenFinding, the same in both dialects.
    Check(finding.dialect == kind.dialect || finding.code == FindingCode::kNameTaken);
    const std::string message = varnock::MessageOf(finding);
    Check(message.starts_with(std::string(kind[finding.keyword].field) + " "));
    // A problem says what is wrong, then what Maximus makes of it.
    Check(finding.warning() || message.find(": ") != std::string::npos);
    if (!finding.warning()) continue;
    const std::string& value = *entry[finding.keyword];
    const Takes takes = kind[finding.keyword].takes;
    if (takes == Takes::kDirectory) {
      // Where Maximus looks for a directory it takes as written is unknown.
      Check(finding.code == FindingCode::kDirectoryMissing && !value.empty() &&
            !(maximus3 && AsWrittenWithDrive(value)));
      Check(finding.values == std::vector<std::string>{varnock::MaximusDirectory(value, varnock::ControlFileOf(config))});
      continue;
    }
    // An access level's name that is a word of the level.
    Check(takes == Takes::kAccessLevel && finding.code == FindingCode::kAccessUnknown);
    Check(finding.values.size() == 1);
    const std::string& name = finding.values[0];
    Check(!name.empty() && value.find(name) != std::string::npos);
    Check(!Has(name, "|&!() \t/"));
    Check(!std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }));
    Check(std::none_of(known.begin(), known.end(),
                       [&](const std::string& level) { return SameLetters(level, name); }));
  }
  return 0;
}
