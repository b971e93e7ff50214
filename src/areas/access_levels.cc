#include "areas/access_levels.h"

#include <algorithm>
#include <limits>
#include <string_view>

#include "base/fatal_error.h"
#include "base/text.h"
#include "files/input_file.h"

namespace varnock {
namespace {

// The NAME of a line "Access NAME", else empty.
std::string_view AccessName(std::string_view line) {
  const KeywordLine words = SplitKeywordLine(line);
  if (!EqualsIgnoringCase(words.keyword, "Access")) return {};
  const std::string_view name = SplitKeywordLine(words.rest).keyword;
  const bool controls = std::any_of(name.begin(), name.end(),
                                    [](char c) { return static_cast<unsigned char>(c) < 0x20; });
  return controls ? std::string_view() : name;
}

}  // namespace

std::vector<std::string> ReadAccessNames(const Config& config, size_t limit) {
  std::vector<std::string> names;
  try {
    InputFile file(config.MAXDIR + "ACCESS.CTL");
    std::string line;
    while (names.size() < limit && file.lines().ReadLine(line)) {
      const std::string_view name = AccessName(line);
      if (!name.empty()) names.emplace_back(name);
    }
  } catch (const FatalError&) {
    return {};
  }
  return names;
}

std::vector<std::string> StandardLevels(Dialect dialect) {
  if (dialect == Dialect::kMaximus2) {
    return {"Twit", "Disgrace", "Limited", "Normal", "Worthy", "Privil",
            "Favored", "Extra", "Clerk", "AsstSysop", "Sysop", "Hidden"};
  }
  return {"Transient", "Demoted", "Limited", "Normal", "Worthy", "Privil",
          "Favored", "Extra", "Clerk", "AsstSysop", "Sysop", "Hidden"};
}

std::vector<std::string> KnownAccessLevels(const Config& config) {
  const Dialect dialect = DialectOf(config.MAXVER);
  std::vector<std::string> names;
  if (dialect == Dialect::kMaximus3) {
    names = ReadAccessNames(config, std::numeric_limits<size_t>::max());
  }
  return names.empty() ? StandardLevels(dialect) : names;
}

}  // namespace varnock
