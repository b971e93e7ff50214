// varnock areas: the areas of the control file as data, one line an area,
// tab-separated or as JSON Lines.
#include <unistd.h>

#include <string>
#include <vector>

#include "app/command_list.h"
#include "app/command_support.h"
#include "areas/area_rules.h"
#include "areas/scanner.h"
#include "base/escape.h"
#include "files/input_file.h"
#include "files/output.h"

namespace varnock {
namespace {

constexpr std::string_view kAreasUsage = "usage: varnock areas [--json] [--config FILE]\n";
constexpr std::array<OptionSpec, 3> kAreasOptions = {
    {{"--json", false}, {"--config", true}, {"--help", false}}};

// The name Maximus gives the area, as it keeps it: 63 characters.
std::string StoredName(const ScannedBlock& block) {
  return block.FullName().substr(0, kMaxAreaName);
}

// The keywords listed after the name, in the kind's order: those with a
// key of their own, each with the value Maximus stores for it (that of the
// last of its lines), or none where the block has no line of it.
template <typename Each>
void ForListed(const ScannedBlock& block, Each each) {
  const ControlKind& kind = block.kind();
  std::string value;
  for (KeywordId id = kNameKeyword + 1; id < kind.size(); ++id) {
    if (kind[id].json_key.empty()) continue;
    const std::vector<BlockValue>& lines = block.LinesOf(id);
    if (!lines.empty()) value = StoredText(kind[id], lines.back());
    each(kind[id], lines.empty() ? nullptr : &value);
  }
}

// block as one tab-separated line, appended to line.
void AppendTsv(std::string& line, const ScannedBlock& block) {
  line += std::to_string(block.header_line);
  line += '\t';
  AppendTsvField(line, StoredName(block));
  ForListed(block, [&line](const KeywordRow&, const std::string* value) {
    line += '\t';
    if (value != nullptr) AppendTsvField(line, *value);
  });
  line += '\n';
}

// block as one JSON object on a line of its own, appended to line.
void AppendJson(std::string& line, const ScannedBlock& block) {
  line += "{\"line\":";
  line += std::to_string(block.header_line);
  line += ",\"";
  line += block.kind().header().json_key;
  line += "\":";
  AppendJsonString(line, StoredName(block));
  ForListed(block, [&line](const KeywordRow& row, const std::string* value) {
    line += ",\"";
    line += row.json_key;
    line += "\":";
    if (value == nullptr) {
      line += "null";
    } else {
      AppendJsonString(line, *value);
    }
  });
  line += "}\n";
}

int Areas(const ParsedArgs& args, std::ostream& err) {
  const Config config = LoadSettings(args, err);
  InputFile file(config.ControlFilePath());
  const bool json = args.Has("--json");
  Output out(STDOUT_FILENO, "standard output", WhenReaderGone::kStop);
  std::string line;
  Scanner scanner([&](char* buf, size_t size) { return file.Read(buf, size); },
                  [&](const ScannedBlock& block) {
                    line.clear();
                    json ? AppendJson(line, block) : AppendTsv(line, block);
                    out.Write(line);
                  },
                  ScanOptions{DialectOf(config.MAXVER)});
  try {
    for (ScannedLine scanned; scanner.Next(scanned);) {
    }
    out.Flush();
  } catch (const ReaderGone&) {
    // The reader has read what it wanted (varnock areas | head): no error.
  }
  return 0;
}

}  // namespace

const Command kAreasCommand = {"areas", kAreasOptions, kAreasUsage, 0, Areas};

}  // namespace varnock
