#include "areas/access_levels.h"

#include <algorithm>
#include <limits>
#include <string_view>

#include "base/fatal_error.h"
#include "base/text.h"
#include "files/input_file.h"

namespace varnock {
namespace {

// How much of a line of ACCESS.CTL is looked at.
constexpr size_t kAccessPiece = 4096;

// The first word of text, parted by blanks and tabs; text is left after it.
std::string_view NextWord(std::string_view& text) {
  const size_t begin = std::min(text.find_first_not_of(" \t"), text.size());
  const size_t end = std::min(text.find_first_of(" \t", begin), text.size());
  const std::string_view word = text.substr(begin, end - begin);
  text.remove_prefix(end);
  return word;
}

// The NAME of a line "Access NAME" of ACCESS.CTL, else empty.
std::string_view AccessName(std::string_view line) {
  if (!EqualsIgnoringCase(NextWord(line), "Access")) return {};
  const std::string_view name = NextWord(line);
  const bool controls = std::any_of(name.begin(), name.end(),
                                    [](char c) { return static_cast<unsigned char>(c) < 0x20; });
  return controls ? std::string_view() : name;
}

}  // namespace

std::vector<std::string> ReadAccessNames(const ControlFile& control, size_t limit) {
  std::vector<std::string> names;
  try {
    InputFile file(control.maxdir + "ACCESS.CTL");
    std::string piece;
    bool ends_line = true;
    // The first piece of each line is enough for its keyword and name; the
    // rest of a longer line streams past.
    for (bool line_start = true;
         names.size() < limit && file.lines().ReadPiece(piece, kAccessPiece, ends_line);
         line_start = ends_line) {
      const std::string_view name = line_start ? AccessName(piece) : std::string_view();
      // A name that runs on past the piece is not known whole.
      const bool cut = !ends_line && name.data() + name.size() == piece.data() + piece.size();
      if (!name.empty() && !cut) names.emplace_back(name);
    }
  } catch (const FatalError&) {
    return {};
  }
  return names;
}

std::vector<std::string> StandardLevels(Dialect dialect) {
  if (dialect == Dialect::kMaximus2) {
    return {"Twit",    "Disgrace", "Limited", "Normal",    "Worthy", "Privil",
            "Favored", "Extra",    "Clerk",   "AsstSysop", "Sysop",  "Hidden"};
  }
  return {"Transient", "Demoted", "Limited", "Normal",    "Worthy", "Privil",
          "Favored",   "Extra",   "Clerk",   "AsstSysop", "Sysop",  "Hidden"};
}

std::vector<std::string> KnownAccessLevels(const ControlFile& control) {
  const Dialect dialect = control.dialect;
  std::vector<std::string> names;
  if (dialect == Dialect::kMaximus3) {
    names = ReadAccessNames(control, std::numeric_limits<size_t>::max());
  }
  return names.empty() ? StandardLevels(dialect) : names;
}

}  // namespace varnock
