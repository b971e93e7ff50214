// varnock areas: the areas of the control file as data, one line an area,
// tab-separated or as JSON Lines.
#include <unistd.h>

#include <array>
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

// The value Maximus keeps of lines: the last one's; none without a line.
const std::string* StoredValue(const std::vector<BlockValue>& lines) {
  return lines.empty() ? nullptr : &lines.back().text;
}

// The stored values of block in the order they are listed: access level,
// description, download and upload directory.
std::array<const std::string*, 4> ValuesOf(const ScannedBlock& block) {
  return {StoredValue(block.access), StoredValue(block.info), StoredValue(block.download),
          StoredValue(block.upload)};
}

// block as one tab-separated line, appended to line.
void AppendTsv(std::string& line, const ScannedBlock& block) {
  line += std::to_string(block.header_line);
  line += '\t';
  AppendTsvField(line, StoredName(block));
  for (const std::string* value : ValuesOf(block)) {
    line += '\t';
    if (value != nullptr) AppendTsvField(line, *value);
  }
  line += '\n';
}

// block as one JSON object on a line of its own, appended to line.
void AppendJson(std::string& line, const ScannedBlock& block) {
  static constexpr std::array<std::string_view, 4> kKeys = {",\"access\":", ",\"desc\":",
                                                             ",\"download\":", ",\"upload\":"};
  line += "{\"line\":";
  line += std::to_string(block.header_line);
  line += ",\"name\":";
  AppendJsonString(line, StoredName(block));
  const std::array<const std::string*, 4> values = ValuesOf(block);
  for (size_t i = 0; i < kKeys.size(); ++i) {
    line += kKeys[i];
    if (values[i] == nullptr) {
      line += "null";
    } else {
      AppendJsonString(line, *values[i]);
    }
  }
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
                  });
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
