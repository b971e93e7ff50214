// The rule set for area values on any five values (parted by NUL bytes in
// the input), in either dialect, with a control file that already has the
// areas FILES and NEWS and an ACCESS.CTL of three levels: a value is free of problems exactly when it holds
// what Maximus reads as typed, by a test written here on its own; every
// finding names its field and has a reason; the softer findings of an
// access level name words of the level that are neither numbers nor known
// names.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "areas/access_levels.h"
#include "areas/area_entry.h"
#include "areas/area_rules.h"
#include "check.h"
#include "config/config.h"

namespace {

using varnock::AreaField;
using varnock::fuzz::Check;

constexpr std::array<AreaField, 5> kFields = {AreaField::kAreaName, AreaField::kAccessLevel,
                                               AreaField::kDescription, AreaField::kDownloadDir,
                                               AreaField::kUploadDir};

constexpr std::string_view kControlFile = "Area FILES\r\nEnd Area\r\n  area  news\r\n";
constexpr std::string_view kTaken[] = {"FILES", "NEWS"};
constexpr std::string_view kAccessFile =
    "Access Guest\n  Level 5\nEnd Access\naccess  member\nEnd Access\nAccess Sysop\n";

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

// Whether Maximus reads value as typed, written apart from the rule set.
bool ReadAsTyped(AreaField field, std::string_view value) {
  if (Has(value, ";%")) return false;
  switch (field) {
    case AreaField::kAreaName:
      return !value.empty() && value.size() <= 63 && IsAlnum(value[0]) &&
             !Has(value, " \t.") && !Taken(value);
    case AreaField::kAccessLevel:
      return !value.empty() && value.size() <= 95 && !Has(value, " \t");
    case AreaField::kDescription:
      return value.size() <= 95;
    default:
      return !value.empty() && value.size() <= 95;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  varnock::Config config;
  config.MAXDIR = MaxDirectory();
  config.FILECTL = "FILEAREA.CTL";
  config.MAXVER = static_cast<int16_t>((data[0] & 1) != 0 ? 3 : 2);
  varnock::AreaEntry entry;
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  for (const AreaField field : kFields) {
    const size_t end = std::min(rest.find('\0'), rest.size());
    varnock::ValueOf(entry, field) = std::string(rest.substr(0, end));
    rest.remove_prefix(std::min(end + 1, rest.size()));
  }
  // The softer findings look at the disk: an eighth of the runs ask for them.
  const bool soft = (data[0] & 14) == 14;
  const std::vector<varnock::AreaFinding> findings = varnock::CheckArea(entry, config, soft);
  static const std::vector<std::string> known_2 =
      varnock::StandardLevels(varnock::Dialect::kMaximus2);
  // Maximus 3 takes its levels from ACCESS.CTL; Maximus 2 has the standard ones.
  static const std::vector<std::string> known_3 = {"Guest", "member", "Sysop"};
  const std::vector<std::string>& known = config.MAXVER == 3 ? known_3 : known_2;
  for (const AreaField field : kFields) {
    const std::string& value = varnock::ValueOf(entry, field);
    const bool problem = std::any_of(findings.begin(), findings.end(), [&](const auto& f) {
      return f.field == field && !f.warning;
    });
    Check(problem == !ReadAsTyped(field, value));
  }
  for (const varnock::AreaFinding& finding : findings) {
    Check(soft || !finding.warning);
    Check(finding.message.starts_with(std::string(varnock::FieldName(finding.field)) + " "));
    // A problem says what is wrong, then what Maximus makes of it.
    Check(finding.warning || finding.message.find(": ") != std::string::npos);
    if (!finding.warning || finding.field != AreaField::kAccessLevel) continue;
    // "access level 'NAME' is neither ...": NAME is a word of the level.
    const size_t open = finding.message.find('\'');
    const size_t close = finding.message.find("' is neither");
    Check(open != std::string::npos && close != std::string::npos && close > open);
    const std::string name = finding.message.substr(open + 1, close - open - 1);
    Check(!name.empty() && entry.AccessLevel.find(name) != std::string::npos);
    Check(!std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }));
    Check(std::none_of(known.begin(), known.end(),
                       [&](const std::string& level) { return SameLetters(level, name); }));
  }
  return 0;
}
