#include "areas/area_block.h"

#include <array>
#include <string_view>

#include "config/config.h"
#include "console/console.h"

namespace varnock {
namespace {

struct Dialect {
  std::string_view area;
  std::string_view access;
  std::string_view info;
  std::string_view end;
};

constexpr Dialect kMaximus2 = {"Area ", "        FileAccess      ", "        FileInfo        ",
                               "End Area"};
constexpr Dialect kMaximus3 = {"FileArea ", "        ACS             ", "        Desc            ",
                               "End FileArea"};
constexpr std::string_view kDownload = "        Download        ";
constexpr std::string_view kUpload = "        Upload          ";

// One line of the block: a keyword text and the value behind it, if any.
struct BlockLine {
  std::string_view keyword;
  const std::string* value;
};

std::array<BlockLine, 7> LinesOf(const AreaEntry& entry, int maxver) {
  const Dialect& dialect = maxver < 3 ? kMaximus2 : kMaximus3;
  return {{{dialect.area, &entry.AreaName},
           {dialect.access, &entry.AccessLevel},
           {"", nullptr},
           {dialect.info, &entry.Description},
           {kDownload, &entry.DownloadDir},
           {kUpload, &entry.UploadDir},
           {dialect.end, nullptr}}};
}

}  // namespace

std::vector<std::string> BlockLines(const AreaEntry& entry, int maxver) {
  std::vector<std::string> lines(2);
  for (const BlockLine& line : LinesOf(entry, maxver)) {
    lines.emplace_back(line.keyword);
    if (line.value != nullptr) lines.back() += *line.value;
  }
  return lines;
}

std::string BlockText(const AreaEntry& entry, int maxver, LineEnd line_end) {
  return JoinLines(BlockLines(entry, maxver), line_end);
}

void ShowAreaBlock(Console& console, const AreaEntry& entry, const Config& config) {
  for (int i = 0; i < 3; ++i) console.PrintLine("");
  // Keyword and value are separate print items, so a long value starts a row.
  for (const BlockLine& line : LinesOf(entry, config.MAXVER)) {
    if (line.value == nullptr) {
      console.PrintLine(line.keyword);
    } else {
      console.PrintText(line.keyword);
      console.PrintLine(*line.value);
    }
  }
}

void WriteAreaBlock(Console& console, const AreaEntry& entry, const Config& config) {
  console.PrintLine("");
  console.PrintLine("Please wait ........ ");
  AppendLines(config.ControlFilePath(), BlockLines(entry, config.MAXVER));
  console.PrintLine("All Done!!!!");
  console.BusyWait(1000);
}

}  // namespace varnock
