// The rule set for area values on any five values (parted by NUL bytes in
// the input), in either dialect: a value is free of problems exactly when
// it holds what Maximus reads as typed, by a test written here on its own;
// every finding names its field and has a reason; the softer findings of
// an access level name words of the level that are neither numbers nor
// known names.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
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

// An empty directory as MAXDIR: no control file, no ACCESS.CTL.
std::string EmptyDirectory() {
  static const std::string path = [] {
    static char name[] = "/tmp/varnock-fuzz-XXXXXX";
    if (mkdtemp(name) == nullptr) return std::string("/varnock-fuzz-none/");
    std::atexit([] { rmdir(name); });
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

// Whether Maximus reads value as typed, written apart from the rule set.
bool ReadAsTyped(AreaField field, std::string_view value) {
  if (Has(value, ";%")) return false;
  switch (field) {
    case AreaField::kAreaName:
      return !value.empty() && value.size() <= 63 && IsAlnum(value[0]) && !Has(value, " \t.");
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
  config.MAXDIR = EmptyDirectory();
  config.FILECTL = "FILEAREA.CTL";
  config.MAXVER = static_cast<int16_t>((data[0] & 1) != 0 ? 3 : 2);
  varnock::AreaEntry entry;
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  for (const AreaField field : kFields) {
    const size_t end = std::min(rest.find('\0'), rest.size());
    varnock::ValueOf(entry, field) = std::string(rest.substr(0, end));
    rest.remove_prefix(std::min(end + 1, rest.size()));
  }
  const bool soft = (data[0] & 2) != 0;
  const std::vector<varnock::AreaFinding> findings = varnock::CheckArea(entry, config, soft);
  const std::vector<std::string> known = varnock::KnownAccessLevels(config);
  for (const AreaField field : kFields) {
    const std::string& value = varnock::ValueOf(entry, field);
    const bool problem = std::any_of(findings.begin(), findings.end(), [&](const auto& f) {
      return f.field == field && !f.soft;
    });
    Check(problem == !ReadAsTyped(field, value));
  }
  for (const varnock::AreaFinding& finding : findings) {
    Check(soft || !finding.soft);
    Check(finding.message.starts_with(std::string(varnock::FieldName(finding.field)) + " "));
    // A problem says what is wrong, then what Maximus makes of it.
    Check(finding.soft || finding.message.find(": ") != std::string::npos);
    if (!finding.soft || finding.field != AreaField::kAccessLevel) continue;
    // "access level 'NAME' is neither ...": NAME is a word of the level.
    const size_t open = finding.message.find('\'');
    const size_t close = finding.message.find("' is neither");
    Check(open != std::string::npos && close != std::string::npos && close > open);
    const std::string name = finding.message.substr(open + 1, close - open - 1);
    Check(!name.empty() && entry.AccessLevel.find(name) != std::string::npos);
    Check(!std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }));
    Check(std::none_of(known.begin(), known.end(), [&](const std::string& level) {
      return level.size() == name.size() &&
             std::equal(level.begin(), level.end(), name.begin(), [](char a, char b) {
               return (a | 0x20) == (b | 0x20) && ((a | 0x20) >= 'a' && (a | 0x20) <= 'z');
             });
    }));
  }
  return 0;
}
